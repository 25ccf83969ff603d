// The interface's buttons. Each remembers its path (built the first time it is shown) and takes the
// shortcut and label the operator stored for that path; a right press offers "Assign Shortcut" and
// "Relabel"; with TAVRIK_WIDGET_DUMP set each shown button reports where it is.
#pragma once
#include <FL/Fl_Button.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Repeat_Button.H>
#include <FL/Fl_Toggle_Button.H>

#include <functional>
#include <string>

#include "ui/widget_dump.h"

// Where the buttons' messages go (the main window's status line); null prints nothing.
void set_button_status_hook(std::function<void(const std::string& text, double seconds)> hook);

// The state every button class shares, and the behaviour around it.
class ButtonMemory {
 public:
  // Builds the path the first time and applies what is stored for it. `path_label` names the
  // button in its path (its label when empty).
  void Ensure(Fl_Widget* button, const std::string& path_label = "");
  const std::string& Path() const { return dump_.path; }
  bool Ready() const { return ready_; }
  // The label the operator gave (unescaped); empty when none.
  const std::string& CustomLabel() const { return custom_label_; }
  void SetCustomLabel(Fl_Widget* button, const std::string& label);
  void Dump(const Fl_Widget* button) { dump_widget(button, dump_); }

  // The right-press menu and its two actions. True when the event was taken.
  bool HandleRightPress(Fl_Button* button, const std::string& path_label);
  void AssignShortcut(Fl_Button* button);
  void Relabel(Fl_Button* button);

 private:
  WidgetDumpState dump_;
  std::string custom_label_;
  bool ready_ = false;
};

template <class Base>
class MyButtonBase : public Base {
 public:
  MyButtonBase(int x, int y, int w, int h, const char* label = nullptr) : Base(x, y, w, h, label) {
    // "&" in a label is shown, not taken as an underlined shortcut letter.
    this->clear_flag(Fl_Widget::SHORTCUT_LABEL);
  }
  int handle(int event) override {
    if (event == FL_SHOW) memory_.Ensure(this, PathLabel());
    if (event == FL_PUSH && memory_.HandleRightPress(this, PathLabel())) return 1;
    return Base::handle(event);
  }
  void draw() override {
    memory_.Ensure(this, PathLabel());
    memory_.Dump(this);
    Base::draw();
  }
  // Builds the path and takes the stored shortcut and label now if that has not happened yet.
  void EnsureStored() { memory_.Ensure(this, PathLabel()); }
  const std::string& Path() const { return memory_.Path(); }
  const std::string& CustomLabel() const { return memory_.CustomLabel(); }
  ButtonMemory& Memory() { return memory_; }

 protected:
  // The name of the button in its path; by default its label at first show.
  virtual std::string PathLabel() const { return std::string(); }

 private:
  ButtonMemory memory_;
};

class MyButton : public MyButtonBase<Fl_Button> {
 public:
  using MyButtonBase<Fl_Button>::MyButtonBase;
};
class MyToggleButton : public MyButtonBase<Fl_Toggle_Button> {
 public:
  using MyButtonBase<Fl_Toggle_Button>::MyButtonBase;
};
class MyLightButton : public MyButtonBase<Fl_Light_Button> {
 public:
  using MyButtonBase<Fl_Light_Button>::MyButtonBase;
};
class MyRepeatButton : public MyButtonBase<Fl_Repeat_Button> {
 public:
  using MyButtonBase<Fl_Repeat_Button>::MyButtonBase;
};

// Gives a group that repeats (a thumbnail slot, an audio source, an output row) a label that is never
// drawn, so that the paths of the buttons inside differ from row to row.
void name_repeated_group(Fl_Widget* group, const std::string& name);
