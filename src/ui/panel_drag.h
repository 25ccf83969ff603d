// Moving a panel (a group inside the main window) by dragging its background: the press that no
// child took starts it, each drag moves the panel, kept inside the window (its top at least 50 pixels
// above the window's bottom), and the release ends it.
#pragma once
#include <FL/Fl.H>
#include <FL/Fl_Widget.H>

#include <algorithm>

class PanelDrag {
 public:
  void Start(const Fl_Widget& panel) {
    dx_ = Fl::event_x() - panel.x();
    dy_ = Fl::event_y() - panel.y();
    dragging_ = true;
  }
  // False when no drag runs (the event is then someone else's).
  bool Move(Fl_Widget& panel, const Fl_Widget& window) const {
    if (!dragging_) return false;
    panel.position(std::max(0, std::min(Fl::event_x() - dx_, window.w() - panel.w())),
                   std::max(0, std::min(Fl::event_y() - dy_, window.h() - 50)));
    return true;
  }
  bool End() {
    const bool was = dragging_;
    dragging_ = false;
    return was;
  }

 private:
  int dx_ = 0, dy_ = 0;
  bool dragging_ = false;
};
