// The shared button behaviour: first show, the right-press menu, and the two small modal windows
// that take a new shortcut or a new label.
#include "ui/my_button.h"

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "ui/button_store.h"
#include "ui/interface_scale.h"

namespace {

// The hook sits in a function-local static, so it exists at the first status call whenever that
// comes. It stays empty until set_button_status_hook fills it.
std::function<void(const std::string&, double)>& status_hook() {
  static std::function<void(const std::string&, double)> hook;
  return hook;
}

// With no hook set, the message is dropped.
void status(const std::string& text, double seconds) {
  if (status_hook()) status_hook()(text, seconds);
}

// A 10 x 10 modal window at 0, 0 that takes the next key. Under a window manager a small window may
// not get the keyboard focus, so it grabs the keyboard itself while it waits.
class ShortcutWindow : public Fl_Window {
 public:
  // Modal, so the rest of the interface gets no events while the key is awaited.
  ShortcutWindow() : Fl_Window(0, 0, 10, 10, "Assign Shortcut") {
    set_modal();
    clear_border();
    end();
  }
  // Both key events are taken. A key judged kKeepWaiting is swallowed and the window stays open.
  // Any other verdict is kept in result and hides the window, which ends the loop in Wait.
  int handle(int event) override {
    if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
      const ShortcutKeyResult r = judge_shortcut_key(Fl::event_key(), Fl::event_state());
      if (r.action == ShortcutKeyAction::kKeepWaiting) return 1;
      result = r;
      hide();
      return 1;
    }
    // Returning 1 for FL_FOCUS makes the window accept the keyboard focus.
    if (event == FL_FOCUS || event == FL_UNFOCUS) return 1;
    return Fl_Window::handle(event);
  }
  // Waits for the key; the result says what it was.
  void Wait() {
    show();
    Fl::focus(this);
    wait_for_expose();
    // The grab needs the window mapped, hence the wait for the expose first. If the grab fails,
    // the loop still runs on ordinary focus.
    const bool grabbed = XGrabKeyboard(fl_display, fl_xid(this), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    while (shown()) Fl::wait(0.1);
    // Only a grab that succeeded is released.
    if (grabbed) XUngrabKeyboard(fl_display, CurrentTime);
  }
  // Stays kCancel unless a judged key replaces it.
  ShortcutKeyResult result{ShortcutKeyAction::kCancel, 0};
};

// "Relabel": a borderless modal window at the button with the "New Label" input.
class RelabelWindow : public Fl_Window {
 public:
  // x and y are screen coordinates worked out by Relabel. Sizes go through ui_px, so they follow
  // the interface scale.
  RelabelWindow(int x, int y) : Fl_Window(x, y, ui_px(340), ui_px(40), "Relabel") {
    set_modal();
    clear_border();
    input = new Fl_Input(ui_px(70), ui_px(10), ui_px(250), ui_px(20), "New Label");
    input->labelsize(ui_px(12));
    input->textsize(ui_px(12));
    // Enter fires the callback even when the text is unchanged, so accepting the shown label still
    // closes the window.
    input->when(FL_WHEN_ENTER_KEY_ALWAYS);
    input->callback([](Fl_Widget*, void* data) {
      auto* window = static_cast<RelabelWindow*>(data);
      window->accepted = true;
      window->hide();
    }, this);
    end();
  }
  Fl_Input* input;
  // Stays false when the window is hidden by any other way, and Relabel then changes nothing.
  bool accepted = false;
};

}  // namespace

void set_button_status_hook(std::function<void(const std::string&, double)> hook) { status_hook() = std::move(hook); }

// ready_ is set before the work, so this runs once per button. The later calls from FL_SHOW and
// draw return at once. For example, path_label "Zoom" on a button with a parent gives "Zoom|"
// followed by the parent's path.
void ButtonMemory::Ensure(Fl_Widget* button, const std::string& path_label) {
  if (ready_ || !button) return;
  ready_ = true;
  if (path_label.empty() || !button->parent()) {
    dump_.path = path_label.empty() ? create_path_to_widget(button) : path_label;
  } else {
    // The stated name in place of the label, then the enclosing widgets.
    dump_.path = path_label + "|" + create_path_to_widget(button->parent());
  }
  // Shortcuts and labels are stored and looked up under this cut path. Two paths that agree in
  // their first kButtonLineLimit characters therefore share one entry.
  if (dump_.path.size() > kButtonLineLimit) dump_.path.resize(kButtonLineLimit);
  const ButtonStore& store = button_store();
  // A zero from ShortcutFor means nothing is stored. Only Fl_Button kinds take the shortcut.
  if (const int shortcut = store.ShortcutFor(dump_.path)) {
    if (auto* b = dynamic_cast<Fl_Button*>(button)) b->shortcut(shortcut);
  }
  std::string label;
  if (store.LabelFor(dump_.path, &label)) SetCustomLabel(button, label);
}

void ButtonMemory::SetCustomLabel(Fl_Widget* button, const std::string& label) {
  custom_label_ = label;
  // copy_label makes the widget own its copy of the text. The parent is redrawn too, in case the
  // old label was drawn outside the button.
  button->copy_label(literal_label(label).c_str());
  button->redraw();
  if (button->parent()) button->parent()->redraw();
}

bool ButtonMemory::HandleRightPress(Fl_Button* button, const std::string& path_label) {
  if (Fl::event_button() != FL_RIGHT_MOUSE) return false;
  // The path must exist before AssignShortcut or Relabel store anything under it.
  Ensure(button, path_label);
  static Fl_Menu_Item items[] = {{"Assign Shortcut", 0, nullptr, nullptr, 0, FL_NORMAL_LABEL, FL_HELVETICA, 9, 0},
                                 {"Relabel", 0, nullptr, nullptr, 0, FL_NORMAL_LABEL, FL_HELVETICA, 9, 0},
                                 {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};
  // The items are static and reused, so their size is set again on each press to follow the
  // current interface scale.
  items[0].labelsize(ui_px(9));
  items[1].labelsize(ui_px(9));
  const Fl_Menu_Item* chosen = items->popup(Fl::event_x(), Fl::event_y());
  if (chosen == &items[0]) AssignShortcut(button);
  else if (chosen == &items[1]) Relabel(button);
  // The press counts as taken even when the menu closes with no choice.
  return true;
}

void ButtonMemory::AssignShortcut(Fl_Button* button) {
  // The hour-long time keeps the message up until it is cleared on cancel or replaced by the
  // outcome.
  status("Waiting on a keystroke.", 3600);
  ShortcutWindow window;
  window.Wait();
  if (window.result.action != ShortcutKeyAction::kAssign) {
    status("", 0);
    return;
  }
  // The button takes the shortcut even when storing it fails; the message tells which happened.
  button->shortcut(window.result.shortcut);
  const bool stored = button_store().AddShortcut(dump_.path, window.result.shortcut);
  status(stored ? "Waiting on a keystroke - Satisfied." : "Waiting on a keystroke - Failed.", 3);
}

void ButtonMemory::Relabel(Fl_Button* button) {
  const Fl_Window* top = button->top_window();
  int x = button->x(), y = button->y();
  // Adds the offsets of any nested subwindows below the top window, then the top window's screen
  // position. The result is the button's place on the screen.
  for (const Fl_Window* w = button->window(); w && w != top; w = w->window()) x += w->x(), y += w->y();
  if (top) x += top->x_root(), y += top->y_root();
  RelabelWindow window(x, y);
  // Prefilled with the operator's label, else the widget's label, else empty.
  window.input->value(custom_label_.empty() ? (button->label() ? button->label() : "") : custom_label_.c_str());
  window.show();
  window.input->take_focus();
  while (window.shown()) Fl::wait(0.1);
  if (!window.accepted) return;
  const std::string label = clean_relabel(window.input->value());
  // If clean_relabel leaves nothing, the current label stays.
  if (label.empty()) return;
  SetCustomLabel(button, label);
  if (!button_store().AddLabel(dump_.path, label)) status("Relabel - Failed.", 3);
}

void name_repeated_group(Fl_Widget* group, const std::string& name) {
  group->copy_label(name.c_str());
  // The name is copied, so the caller's string need not outlive the call.
  group->labeltype(FL_NO_LABEL);
}
