// The FLTK boxes over rectangle shapes: one per shape of the shown source, laid over the main window to
// move and resize its shape, highlight it while the pointer is inside and edit it through a popup menu.
// The shapes themselves (ShapeRectangle) belong to the host; the boxes only edit them.
#pragma once
#include <opencv2/core/types.hpp>

#include <FL/Fl_Box.H>

#include <string>
#include <vector>

#include "ui/child_anchor.h"
#include "video/shapes.h"

class Fl_Group;
class ShapeBoxSet;

// What the boxes need from the main window: the picture's placement, the shape list and the dialogs.
class ShapeHost {
 public:
  virtual ~ShapeHost() = default;
  // Where the shown picture's frame pixel (0, 0) lies in the main window, and its display scale:
  // screen = origin + frame * scale, per axis.
  virtual cv::Point2d picture_origin() const = 0;
  virtual cv::Point2d display_scale() const = 0;
  // Only the shapes whose host is the shown source have a box on the screen.
  virtual int shown_source_id() const = 0;
  virtual int shape_count() const = 0;
  // Null out of range.
  virtual ShapeRectangle* shape(int index) = 0;
  // Removes the shape; later shapes move down one index.
  virtual void remove_shape(int index) = 0;
  // A colour dialog that edits r, g, b, a in place and returns when closed (my_color_chooser).
  virtual void choose_color(const char* title, int& r, int& g, int& b, int& a);
  // Asks for a line thickness (a small input dialog); false when cancelled.
  virtual bool ask_thickness(int& thickness);
  virtual void request_redraw() = 0;
};

// The shape's rectangle on the screen (origin + frame * scale), at least 1 x 1.
cv::Rect shape_screen_rect(const ShapeRectangle& s, cv::Point2d origin, cv::Point2d scale);

// The box over shape `index`. It follows whatever shape holds that index and hides itself when there
// is none, the shape is hidden or belongs to another source. The left button drags by the box's mode
// (move: the shape follows the pointer in frame units; resize: the far corner does, each side at least
// 1); the right button opens the popup menu.
class ShapeBox : public Fl_Box {
 public:
  enum Mode { kMove = 0, kResize = 1 };

  ShapeBox(ShapeHost* host, int index);
  ~ShapeBox() override;

  int index() const { return index_; }
  ShapeRectangle* shape() const;
  int mode() const { return mode_; }
  // The popup menu's labels for the shape as it is now ("Set Hollow" or "Set Filled", "Set to Draw"
  // or "Set to Erase" by its state); empty without a shape.
  std::vector<std::string> MenuLabels() const;
  // Runs the entry with this label; false for a label the menu does not offer now.
  bool Act(const std::string& label);
  // Moves and sizes the box onto its shape, or hides it.
  void Place();

  int handle(int event) override;
  // An outline in FLTK colour 70 while the shape is highlighted.
  void draw() override;

 private:
  friend class ShapeBoxSet;
  void Changed();

  ShapeHost* host_;
  int index_;
  ShapeBoxSet* set_ = nullptr;  // re-synced after a removal
  int mode_ = kMove;
  int press_x_ = 0, press_y_ = 0;
  int start_x_ = 0, start_y_ = 0, start_w_ = 0, start_h_ = 0;
  bool dragging_ = false;
};

// The boxes of all shapes, kept in a parent group (the main window) in shape order right above an
// invisible anchor added where the set is constructed. Sync makes boxes on demand and only hides unused
// ones, so it may run from inside a box's own event. The set deletes its boxes and anchor when
// destroyed; those the parent deleted first leave the set by themselves.
class ShapeBoxSet {
 public:
  ShapeBoxSet(Fl_Group* parent, ShapeHost* host);
  ~ShapeBoxSet();
  ShapeBoxSet(const ShapeBoxSet&) = delete;
  ShapeBoxSet& operator=(const ShapeBoxSet&) = delete;
  // A box for every shape (up to kMaxShapes), ordered and placed; boxes beyond the list hidden.
  void Sync();
  ShapeBox* at(int index) const;

 private:
  friend class ShapeBox;

  ShapeHost* host_;
  ChildAnchor anchor_;
  std::vector<ShapeBox*> boxes_;
  bool syncing_ = false;
};

// Outlines every highlighted, shown shape of the shown source on the screen in FLTK colour 70.
void draw_shape_highlights(ShapeHost& host);
