// The "Key Bindings" window: a scrolled list of commands with their keys, and one editor at a time.
#include "ui/key_bindings_window.h"
#include "ui/my_button.h"
#include "ui/scale_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Scroll.H>

namespace {

// kRow is the vertical step between rows in the scrolled list. The other two constants are the
// window's width and height.
constexpr int kWidth = 460, kHeight = 560, kRow = 24;

// Climbs parent links until it reaches the KeyBindingsWindow. This lets callbacks of widgets
// nested inside the scroll reach the window. If no ancestor is one, the result is null.
KeyBindingsWindow* owner(Fl_Widget* w) {
  Fl_Widget* p = w;
  while (p && !dynamic_cast<KeyBindingsWindow*>(p)) p = p->parent();
  return static_cast<KeyBindingsWindow*>(p);
}

// The command's index travels in the callback's user data as an intptr_t and is unpacked here.
void key_button_cb(Fl_Widget* w, void* n) { owner(w)->Edit(static_cast<int>(reinterpret_cast<intptr_t>(n))); }
// The callback fires on every change (FL_WHEN_CHANGED). TypeKey ignores any text that is not
// exactly one character, such as the empty text left after erasing.
void field_cb(Fl_Widget* w, void*) { owner(w)->TypeKey(static_cast<Fl_Input*>(w)->value()); }
// mvalue() is null while no item is chosen, so nothing is passed on in that case.
void names_cb(Fl_Widget* w, void*) {
  auto* choice = static_cast<Fl_Choice*>(w);
  if (choice->mvalue() && choice->mvalue()->label()) owner(w)->ChooseKeyName(choice->mvalue()->label());
}

}  // namespace

KeyBindingsWindow::KeyBindingsWindow() : Fl_Double_Window(kWidth, kHeight, "Key Bindings") {
  // The widgets created between this scroll and scroll_->end() become its children.
  scroll_ = new Fl_Scroll(10, 10, kWidth - 20, kHeight - 90);
  scroll_->type(Fl_Scroll::VERTICAL_ALWAYS);
  for (int i = 0; i < kCommandCount; ++i) {
    // The row for command i sits at y = 12 + i × 24; for example, command 2 is at y = 60.
    const int y = 12 + i * kRow;
    auto* title = new Fl_Box(14, y, 270, kRow - 2, command_table()[static_cast<size_t>(i)].title);
    title->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    title->labelsize(12);
    // The button starts without a label. SetKey gives it one, by way of Reset, when the window is
    // opened.
    key_buttons_[static_cast<size_t>(i)] = new MyButton(290, y, 130, kRow - 2);
    key_buttons_[static_cast<size_t>(i)]->labelsize(12);
    key_buttons_[static_cast<size_t>(i)]->callback(key_button_cb, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  }
  scroll_->end();
  field_ = new Fl_Input(80, kHeight - 72, 40, 24, "Key:");
  // The field holds a single character, which TypeKey then turns into a key code.
  field_->maximum_size(1);
  field_->when(FL_WHEN_CHANGED);
  field_->callback(field_cb);
  names_ = new Fl_Choice(200, kHeight - 72, 170, 24, "or:");
  for (const std::string& name : command_key_names()) {
    // Menu labels treat "/", "&" and "_" specially: add by index with the name escaped.
    std::string escaped;
    for (char c : name) {
      // In FLTK menu paths, "/" splits submenus, "&" marks a shortcut and "_" adds a divider.
      // Escaping keeps each of them literal: for example, "a/b" becomes "a\/b" and stays one item
      // instead of item "b" under "a".
      if (c == '/' || c == '&' || c == '_' || c == '\\') escaped += '\\';
      escaped += c;
    }
    names_->add(escaped.c_str());
  }
  names_->callback(names_cb);
  auto* reset = new MyButton(10, kHeight - 36, 100, 26, "Reset");
  reset->callback([](Fl_Widget* w, void*) { owner(w)->Reset(); });
  auto* accept = new MyButton(kWidth - 220, kHeight - 36, 100, 26, "Accept");
  accept->callback([](Fl_Widget* w, void*) { owner(w)->Accept(); });
  auto* cancel = new MyButton(kWidth - 110, kHeight - 36, 100, 26, "Cancel");
  cancel->callback([](Fl_Widget* w, void*) { owner(w)->Cancel(); });
  end();
  scale_widget_tree(this);
  // The editor stays inactive until Edit chooses a command.
  field_->deactivate();
  names_->deactivate();
  // Closing the window from its frame runs Cancel, which also clears editing_, instead of the
  // default hide.
  callback([](Fl_Widget* w, void*) { static_cast<KeyBindingsWindow*>(w)->Cancel(); });
}

// Reset copies the bindings onto the buttons and closes any editor before the window appears.
void KeyBindingsWindow::Open(const CommandKeys& keys, std::function<void(const CommandKeys&)> accept) {
  current_ = keys;
  accept_ = std::move(accept);
  Reset();
  show();
}

// copy_label is used because the name returned is a temporary string.
void KeyBindingsWindow::SetKey(int n, int code) {
  shown_[static_cast<size_t>(n)] = code;
  key_buttons_[static_cast<size_t>(n)]->copy_label(command_key_name(code).c_str());
}

// An index out of range is ignored. The field and the menu are cleared (value(-1) means no item),
// and focus moves to the field so the next typed character goes in.
void KeyBindingsWindow::Edit(int n) {
  if (n < 0 || n >= kCommandCount) return;
  editing_ = n;
  field_->activate();
  names_->activate();
  field_->value("");
  names_->value(-1);
  field_->take_focus();
}

// The character is cast to unsigned char, so codes above 127 do not become negative key codes.
void KeyBindingsWindow::TypeKey(const std::string& text) {
  if (editing_ < 0 || text.size() != 1) return;
  SetKey(editing_, static_cast<unsigned char>(text[0]));
}

// A negative code, meaning an unknown name, leaves the button as it was.
void KeyBindingsWindow::ChooseKeyName(const std::string& name) {
  if (editing_ < 0) return;
  const int code = command_key_by_name(name, true);
  if (code >= 0) SetKey(editing_, code);
}

// The shown bindings are replaced by the ones in force, which discards every edit made since the
// last Accept or Open.
void KeyBindingsWindow::Reset() {
  for (int i = 0; i < kCommandCount; ++i) SetKey(i, current_[static_cast<size_t>(i)]);
  editing_ = -1;
  field_->deactivate();
  names_->deactivate();
}

// current_ takes over the shown bindings, so a later Reset shows what was accepted. The callback
// runs after the window is hidden.
void KeyBindingsWindow::Accept() {
  current_ = shown_;
  editing_ = -1;
  hide();
  if (accept_) accept_(shown_);
}

// shown_ keeps the dropped edits, but the next Open or Reset overwrites them from current_.
void KeyBindingsWindow::Cancel() {
  editing_ = -1;
  hide();
}
