// "Key Bindings": the 60 commands in table order, each with a button showing its key. A button opens
// an editor (a one-character field and the menu of key names) that puts the new key on the button;
// "Reset" shows the bindings in force again, "Accept" hands the shown bindings over, "Cancel" drops them.
#pragma once
#include <FL/Fl_Double_Window.H>

#include <array>
#include <functional>
#include <string>

#include "ui/command_keys.h"

class Fl_Button;
class Fl_Choice;
class Fl_Input;
class Fl_Scroll;

class KeyBindingsWindow : public Fl_Double_Window {
 public:
  KeyBindingsWindow();

  // Shows the window with `keys` on the buttons; `accept` gets the edited bindings.
  void Open(const CommandKeys& keys, std::function<void(const CommandKeys&)> accept);
  // The bindings the buttons show now.
  const CommandKeys& Shown() const { return shown_; }

  // Opens the editor for command `n` (closing any other).
  void Edit(int n);
  int Editing() const { return editing_; }
  // What the editor's field and menu do: a character, or a key name of the menu.
  void TypeKey(const std::string& text);
  void ChooseKeyName(const std::string& name);
  void Reset();
  void Accept();
  void Cancel();

  Fl_Button* KeyButton(int n) const { return key_buttons_[static_cast<size_t>(n)]; }

 private:
  void SetKey(int n, int code);
  Fl_Scroll* scroll_ = nullptr;
  std::array<Fl_Button*, kCommandCount> key_buttons_{};
  Fl_Input* field_ = nullptr;
  Fl_Choice* names_ = nullptr;
  CommandKeys current_{}, shown_{};
  int editing_ = -1;
  std::function<void(const CommandKeys&)> accept_;
};
