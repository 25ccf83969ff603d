// The "Edit Text" window of a "Text" region command: font, size, colour, style and text of the
// command's quick text. A view over the command's QuickTextSettings; it owns none of them.
#pragma once
// The settings' header brings OpenCV, which must come before the toolkit's X11 headers.
#include "video/quick_text_draw.h"

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>
#include <vector>

#include "ui/drag_window.h"

class Fl_Button;
class Fl_Check_Button;
class Fl_Hold_Browser;
class Fl_Multiline_Input;
class Fl_Value_Slider;

class TextEditWindow : public DragWindow {
 public:
  static constexpr int kWidth = 400, kHeight = 460;

  TextEditWindow();

  // The settings edited (null edits nothing); their values are shown in the widgets.
  void set_settings(QuickTextSettings* settings);
  QuickTextSettings* settings() const { return settings_; }
  // Shows the settings' values in the widgets after they were changed elsewhere.
  void reflect();
  // Called after each change written to the settings.
  void on_change(std::function<void()> callback) { on_change_ = std::move(callback); }

  // The font families of the system, in list order (line i + 1 of the list).
  const std::vector<std::string>& font_names() const { return font_names_; }

  // Escape hides the window.
  int handle(int event) override;

  Fl_Hold_Browser* font_list = nullptr;
  Fl_Value_Slider* size_slider = nullptr;
  Fl_Value_Slider* red_slider = nullptr;
  Fl_Value_Slider* green_slider = nullptr;
  Fl_Value_Slider* blue_slider = nullptr;
  Fl_Value_Slider* alpha_slider = nullptr;
  Fl_Check_Button* italic_button = nullptr;
  Fl_Check_Button* bold_button = nullptr;
  Fl_Check_Button* outline_button = nullptr;
  Fl_Multiline_Input* text_input = nullptr;
  Fl_Button* done_button = nullptr;

 private:
  void apply(Fl_Widget* changed);

  QuickTextSettings* settings_ = nullptr;
  std::vector<std::string> font_names_;
  std::function<void()> on_change_;
};
