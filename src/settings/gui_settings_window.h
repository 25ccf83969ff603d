// The "GUI Settings" window: which panels stay on screen, panel animation, tooltips, the transparent
// interface, the side of the command panel, the interface colours and the interface font. Accept
// applies them to the main window and writes "GUI_settings.json" for the next start.
#pragma once
#include <array>
#include <string>

#include "ui/drag_window.h"

class Fl_Button;
class Fl_Hold_Browser;
class Fl_Light_Button;
class Fl_Widget;
class MyWin;

class GuiSettingsWindow : public DragWindow {
 public:
  static constexpr int kWidth = 320, kHeight = 728;
  static constexpr int kToggleCount = 10;
  static constexpr int kColourCount = 11;  // the status colour, then the ten palette colours

  // Built once, hidden; it edits the settings of `window`.
  explicit GuiSettingsWindow(MyWin* window);

  // Shows the window. The controls take the main window's values first, unless choices left in the
  // window by "Cancel" wait there.
  void Open();
  void Accept();
  void Cancel();

  // A colour button was pressed: the chooser on its colour, titled with its label. The status colour
  // is the main window's own and changes at once; the palette colours wait for Accept.
  void ChooseColour(int row);
  // An on/off button was switched ("Transparent Interface" and "Reverse Panels" act at once).
  void Toggled(int row);
  void FontChosen();

  // The controls, by their labels (null for a label the window does not have).
  Fl_Light_Button* Toggle(const std::string& label) const;
  Fl_Button* ColourButton(const std::string& label) const;
  Fl_Hold_Browser* FontList() const { return fonts_; }
  Fl_Button* AcceptButton() const { return accept_; }
  Fl_Button* CancelButton() const { return cancel_; }
  // The face of FLTK font 0 the list's selected line stands for; "" with no line selected.
  std::string SelectedFace() const;
  // Whether choices made in the window wait for Accept.
  bool ChoicesWaiting() const { return choices_waiting_; }

 protected:
  void EscapePressed() override { Cancel(); }

 private:
  struct Colour {
    int r = 0, g = 0, b = 0, a = 255;
  };
  void TakeMainWindowValues();
  void FillFontList();
  void ShowColour(int row);
  Colour ColourOf(int row) const;

  MyWin* window_;
  std::array<Fl_Light_Button*, kToggleCount> toggles_{};
  std::array<Fl_Button*, kColourCount> colour_buttons_{};
  std::array<Colour, kColourCount> colours_{};  // row 0 unused: the status colour lives in the main window
  Fl_Hold_Browser* fonts_ = nullptr;
  std::string font0_face_;  // font 0's face when the list was filled: the line that keeps the font
  Fl_Button* accept_ = nullptr;
  Fl_Button* cancel_ = nullptr;
  bool choices_waiting_ = false;
};

// "Accept": applies the window's choices to the main window, writes the settings file and hides it.
void gui_settings_cb(Fl_Widget* widget, void* window);
