// A hidden marker in a group's child list that keeps a set of widgets at one place in it (and so in
// the drawing and event order), for widget sets that are made and removed while the group lives.
#pragma once
#include <FL/Fl_Group.H>

#include <utility>

class ChildAnchor {
 public:
  explicit ChildAnchor(Fl_Group* parent);
  // Deletes the marker unless the group already deleted it.
  ~ChildAnchor();
  ChildAnchor(const ChildAnchor&) = delete;
  ChildAnchor& operator=(const ChildAnchor&) = delete;

  // Puts the widgets of `widgets` (null entries skipped), in order, right after the marker.
  template <class Range>
  void KeepAfter(const Range& widgets) {
    int pos = Start();
    if (pos < 0) return;
    for (auto* w : widgets)
      if (w) parent_->insert(*w, pos++);
  }

  // Makes a widget outside any current group, so that only KeepAfter decides where it goes.
  template <class W, class... Args>
  static W* MakeDetached(Args&&... args) {
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(nullptr);
    W* w = new W(std::forward<Args>(args)...);
    Fl_Group::current(current);
    return w;
  }

 private:
  class Marker;
  // The child position right after the marker; -1 without a group or marker.
  int Start() const;
  Fl_Group* parent_;
  Marker* marker_ = nullptr;
};
