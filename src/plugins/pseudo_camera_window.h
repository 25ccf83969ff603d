// The "Pseudo Camera" list: one button per plug-in camera ("camera_" functions of the plug-in
// directory). Choosing one hands the address "plugin://camera_NAME" to whoever opened the list (the
// New Source window puts it into its address field) and hides the list.
#pragma once
#include "ui/drag_window.h"

#include <functional>
#include <string>
#include <vector>

#include "plugins/plugin_registry.h"

class Fl_Button;

class PseudoCameraWindow : public DragWindow {
 public:
  // `entries`: the camera registry; entries whose library is open get a button.
  explicit PseudoCameraWindow(const std::vector<PluginEntry>& entries);

  // Set by whoever opens the list; called with the chosen address.
  std::function<void(const std::string& address)> on_choose;
  // Shows the list, non-modal and with the keyboard focus.
  void ShowList();
  // Button `i` was chosen: "plugin://" + its function name goes to on_choose; the list hides.
  void Choose(int i);

  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  Fl_Button* Button(int i) const { return buttons_.at(static_cast<size_t>(i)); }
  Fl_Button* CancelButton() const { return cancel_; }

 private:
  std::vector<PluginEntry> entries_;  // parallel to buttons_
  std::vector<Fl_Button*> buttons_;
  Fl_Button* cancel_ = nullptr;
};
