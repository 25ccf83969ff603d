// The "FLTK Plugins" window: one on/off button per interface plug-in ("fltk_" functions of the plug-in
// directory). Accept calls every plug-in whose button is on with the main window, once per Accept.
#pragma once
#include "ui/drag_window.h"

#include <vector>

#include "plugins/plugin_registry.h"

class Fl_Button;

class FltkPluginWindow : public DragWindow {
 public:
  // `entries`: the FLTK plug-in registry (entries whose library is open get a button);
  // `main_window` is what each plug-in is called with.
  FltkPluginWindow(const std::vector<PluginEntry>& entries, void* main_window);

  // Hides the window, then calls the plug-ins whose buttons are on, in registry order.
  void Accept();
  void SwitchAllOff();

  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  Fl_Button* Button(int i) const { return buttons_.at(static_cast<size_t>(i)); }
  Fl_Button* AcceptButton() const { return accept_; }
  Fl_Button* CancelButton() const { return cancel_; }

 private:
  std::vector<PluginEntry> entries_;  // parallel to buttons_
  std::vector<Fl_Button*> buttons_;
  Fl_Button* accept_ = nullptr;
  Fl_Button* cancel_ = nullptr;
  void* main_window_;
};
