// The New Source window: an address field with a pop-up of the address syntax, the alias, size, font
// and colour fields, and a column of source-kind buttons that fill in the address. "Create" makes the
// source; opened for editing, "Accept" changes the displayed source.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "sources/builder_windows.h"
#include "sources/new_source_layout.h"
#include "ui/drag_window.h"
#include "ui/widget_actions.h"

class Camera;
class Fl_Box;
class Fl_Button;
class Fl_Hold_Browser;
class Fl_Input;
class Fl_Multiline_Input;
class MySlider;
class MyWin;

class NewSourceWindow : public DragWindow {
 public:
  explicit NewSourceWindow(MyWin* window);
  ~NewSourceWindow() override;

  // Opens for creating (0) or for editing the displayed source (1).
  void Show(int edit);
  bool Editing() const { return edit_ != 0; }
  // "Create" and "Accept". True when a source was made or changed (the window then closes).
  bool Create();
  bool AcceptEdit();
  void Cancel();
  // What source-kind button `i` of the layout table does; the button of a label.
  void KindPressed(int i);
  void KindPressed(const std::string& label);
  Fl_Button* KindButton(const std::string& label) const;
  // The pop-up menu's entry `i` put into the field.
  void MenuChosen(int i);
  bool BlueKey() const { return blue_key_; }

  // The fields.
  std::string Address() const;
  void SetAddress(const std::string& text);
  Fl_Multiline_Input* address_field() const { return address_; }
  Fl_Input *alias, *width, *height, *font_size;
  MySlider* sliders[8];
  Fl_Hold_Browser* fonts;
  Fl_Button* create_button;
  std::string Message() const { return message_text_; }

  // The builder windows it opens (built with it, hidden).
  SpecifyIRCWindow* IrcWindow() const { return irc_.get(); }
  SpecifyURLWindow* UrlWindow() const { return url_.get(); }
  TimerSetupWindow* TimerWindow() const { return timer_.get(); }
  AlertSetupWindow* AlertWindow() const { return alert_.get(); }
  SourceSelectWindow* SplitWindow() const { return split_.get(); }

  int handle(int event) override;

 private:
  void Say(const std::string& text);
  void Layout();
  void UpdateSwatches();
  void ClearAfterUse();
  // Asks for a file (or directory) for a kind button with an empty field; "" when cancelled.
  std::string Choose(const new_source_layout::KindButton& button, bool directory);
  bool Offered(const new_source_layout::KindButton& button) const;
  // Creates from the fields; the new slot or -1 (with the message said).
  int CreateFromFields(bool display);

  MyWin* win_;
  int edit_ = 0;
  bool blue_key_ = false;
  Fl_Multiline_Input* address_;
  Fl_Box *swatch_background_, *swatch_text_, *message_;
  Fl_Button* cancel_button_;
  std::vector<Fl_Button*> kind_buttons_;
  std::string message_text_;
  std::string edit_shown_address_;  // what Edit Source put into the field (a chat password masked)
  std::unique_ptr<SpecifyIRCWindow> irc_;
  std::unique_ptr<SpecifyURLWindow> url_;
  std::unique_ptr<TimerSetupWindow> timer_;
  std::unique_ptr<AlertSetupWindow> alert_;
  std::unique_ptr<SourceSelectWindow> split_;
  WidgetActions actions_;
};

// A chat address with its password line shown as stars (other addresses as they are).
std::string mask_irc_password(const std::string& address);
