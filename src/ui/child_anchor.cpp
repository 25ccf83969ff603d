// The marker of a widget set's place in a group's child list.
#include "ui/child_anchor.h"

#include <FL/Fl_Box.H>

class ChildAnchor::Marker : public Fl_Box {
 public:
  explicit Marker(ChildAnchor* owner) : Fl_Box(0, 0, 0, 0), owner_(owner) {}
  // When the group deletes the marker first, this tells the anchor, so its destructor skips the
  // delete.
  ~Marker() override {
    if (owner_) owner_->marker_ = nullptr;
  }
  ChildAnchor* owner_;
};

ChildAnchor::ChildAnchor(Fl_Group* parent) : parent_(parent) {
  // Hidden and zero-sized, it only holds a place; it is added at the end of the group's children.
  marker_ = MakeDetached<Marker>(this);
  marker_->hide();
  if (parent_) parent_->add(marker_);
}

ChildAnchor::~ChildAnchor() {
  if (!marker_) return;
  marker_->owner_ = nullptr;
  delete marker_;
}

int ChildAnchor::Start() const { return parent_ && marker_ ? parent_->find(marker_) + 1 : -1; }
