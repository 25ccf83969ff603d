// The "Pseudo Camera" list of plug-in cameras.
#include "plugins/pseudo_camera_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include <cstdint>

#include "plugins/plugin_choice.h"
#include "ui/my_button.h"
#include "ui/palette.h"
#include "ui/scale_widgets.h"

namespace {

constexpr const char* kPrefix = "camera_";
constexpr int kRowStep = 22;

}  // namespace

// Only entries with an open library and the "camera_" prefix are kept, so entries_ lines up with
// buttons_ by index.
PseudoCameraWindow::PseudoCameraWindow(const std::vector<PluginEntry>& entries)
    : DragWindow(1075, 300, 140, 42, "Pseudo Camera"), entries_(usable_plugin_entries(entries, kPrefix)) {
  color(kSlotBackground);
  int y = 10;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Fl_Button* button = new MyButton(10, y, 120, 20);
    button->copy_label(plugin_label(entries_[i].name, kPrefix).c_str());
    button->tooltip("Make the new source show the pictures of this plug-in camera.");
    button->labelsize(12);
    // The button's index travels as the callback's user data, cast through intptr_t. w->window()
    // is this list.
    button->callback([](Fl_Widget* w, void* index) {
      static_cast<PseudoCameraWindow*>(w->window())->Choose(static_cast<int>(reinterpret_cast<intptr_t>(index)));
    }, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    buttons_.push_back(button);
    y += kRowStep;
  }
  cancel_ = new MyButton(10, y, 120, 20, "Cancel");
  cancel_->tooltip("Close the list without choosing a plug-in camera.");
  cancel_->labelsize(12);
  cancel_->callback([](Fl_Widget* w, void*) { w->window()->hide(); });
  end();
  resizable(nullptr);
  // The height follows the rows. For example, three cameras give 22 * 3 + 42 = 108, with Cancel at
  // y = 76.
  size(140, kRowStep * static_cast<int>(entries_.size()) + 42);
  scale_widget_tree(this);
}

void PseudoCameraWindow::ShowList() {
  set_non_modal();
  show();
  take_focus();
}

// An index outside the buttons, or an unset on_choose, sends nothing, but the list still hides.
void PseudoCameraWindow::Choose(int i) {
  // The entry, not the button's label: the operator may have relabelled the button.
  if (i >= 0 && i < ButtonCount() && on_choose) on_choose("plugin://" + entries_[static_cast<size_t>(i)].name);
  hide();
}
