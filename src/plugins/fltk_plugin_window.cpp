// The "FLTK Plugins" window: its buttons and the calls of the plug-ins switched on.
#include "plugins/fltk_plugin_window.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <dlfcn.h>

#include "plugins/plugin_api.h"
#include "plugins/plugin_choice.h"
#include "ui/my_button.h"
#include "ui/palette.h"
#include "ui/scale_widgets.h"

namespace {

constexpr const char* kPrefix = "fltk_";
constexpr int kWidth = 200;
constexpr int kFirstRow = 28;
constexpr int kRowHeight = 20;

}  // namespace

// entries_ is filtered once here, and buttons_ is filled in the same order, so index i of each
// refers to the same plug-in; Accept relies on this.
FltkPluginWindow::FltkPluginWindow(const std::vector<PluginEntry>& entries, void* main_window)
    : DragWindow(260, 300, kWidth, 100, "FLTK Plugins"),
      entries_(usable_plugin_entries(entries, kPrefix)),
      main_window_(main_window) {
  color(kSlotBackground);
  Fl_Box* title = new Fl_Box(2, 2, kWidth - 4, 20, "FLTK Plugins");
  title->labelcolor(kSlotForeground);
  title->labelfont(FL_HELVETICA_BOLD);
  // Rows start at 28 and step by 20. With three plug-ins, the buttons sit at 28, 48 and 68, Accept
  // and Cancel at 98, and the window is 128 high.
  int y = kFirstRow;
  for (const PluginEntry& entry : entries_) {
    Fl_Button* button = new MyLightButton(10, y, 180, kRowHeight);
    button->copy_label(plugin_label(entry.name, kPrefix).c_str());
    button->tooltip(
        "A FLTK function in the plug_in.so file. This plug-in will be passed the primary class for the program. "
        "From this class it gains access to nearly every class in the program.");
    button->clear_visible_focus();
    button->labelsize(12);
    buttons_.push_back(button);
    y += kRowHeight;
  }
  accept_ = new MyButton(10, y + 10, 80, 20, "Accept");
  accept_->tooltip("Accept the list of activated plug-ins. Selected plug-ins begin execution.");
  accept_->callback([](Fl_Widget* w, void*) { static_cast<FltkPluginWindow*>(w->window())->Accept(); });
  cancel_ = new MyButton(110, y + 10, 80, 20, "Cancel");
  cancel_->tooltip("Close the dialog.");
  cancel_->callback([](Fl_Widget* w, void*) { w->window()->hide(); });
  for (Fl_Button* b : {accept_, cancel_}) b->labelsize(12);
  end();
  resizable(nullptr);
  size(kWidth, y + 40);
  scale_widget_tree(this);
}

void FltkPluginWindow::SwitchAllOff() {
  // Only the on/off states change; nothing is called.
  for (Fl_Button* button : buttons_) button->value(0);
}

void FltkPluginWindow::Accept() {
  // The window is hidden before any plug-in runs.
  hide();
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!buttons_[i]->value()) continue;
    // The function is looked up by the entry's name in its library's handle. A name dlsym cannot
    // find is skipped, and each found function gets main_window_.
    if (void* symbol = dlsym(entries_[i].handle, entries_[i].name.c_str()))
      reinterpret_cast<FltkPluginFn>(symbol)(main_window_);
  }
}
