// The FLTK views over sub-windows: one group per shown sub-window laid over the main window to move,
// scale, crop and rotate it with the pointer, its popup menu, the buttons of hidden sub-windows and the
// on-screen outlines. They edit the SubWindowState slots of a host source and own none of that state.
#pragma once
#include <opencv2/core/types.hpp>

#include <FL/Fl_Group.H>

#include <array>
#include <string>
#include <vector>

#include "ui/child_anchor.h"
#include "video/sub_window.h"

class ImageWindowSet;

// What the widgets need from the source whose frame the sub-windows are drawn into (the shown source)
// and from the main window that displays it. The main window implements it.
class SubWindowHost {
 public:
  virtual ~SubWindowHost() = default;
  // Where the host picture's frame pixel (0, 0) lies in the main window, and its display scale:
  // screen = origin + frame * scale, per axis.
  virtual cv::Point2d picture_origin() const = 0;
  virtual cv::Point2d display_scale() const = 0;
  // The host frame's size in pixels.
  virtual cv::Size host_frame_size() const = 0;
  // Slot 0..kSubWindowSlots-1, null when empty or out of range.
  virtual SubWindowState* sub_window(int slot) = 0;
  // Empties the slot; a selection of that slot becomes -1.
  virtual void delete_sub_window(int slot) = 0;
  // Exchanges the contents of two slots (either may be empty), sets each moved state's `index` to its
  // new slot, and keeps the selection on the sub-window it named.
  virtual void swap_sub_windows(int a, int b) = 0;
  // The selected slot, or -1.
  virtual int selected_sub_window() const = 0;
  virtual void select_sub_window(int slot) = 0;
  // "image window button": set by a press that restored a buttonized sub-window; the main window's
  // following release clears it and does nothing else.
  virtual void set_image_window_button(bool on) = 0;
  // The label of a buttonized sub-window: the shown source's alias, or its address without one.
  virtual std::string source_label(int source_id) const = 0;
  virtual void request_redraw() = 0;
};

// "transform", the gesture in progress; the crop rectangle's value is kTransformCropDrag.
enum SubWindowTransform { kTransformNone = 0, kTransformMove = 1, kTransformScale = 2, kTransformRotate = 4 };

// The picture a sub-window draws, in host frame coordinates: at (max(0, x), max(0, y)), the scaled
// size or the crop region cut at the picture's edge, grown to the rotated picture's bounding box.
cv::Rect sub_window_frame_rect(const SubWindowState& s);
// The same rectangle on the screen (origin + frame * scale), at least 1 x 1.
cv::Rect sub_window_screen_rect(const SubWindowState& s, cv::Point2d origin, cv::Point2d scale);

// A point of the main window in the scaled picture's coordinates (the crop coordinates), ignoring
// rotation and flips; the current crop region's offset is added back.
cv::Point2d sub_window_picture_point(const SubWindowState& s, cv::Point2d origin, cv::Point2d scale, int wx, int wy);

// The group over one slot's sub-window. It follows whatever state the slot holds and hides itself when
// the slot is empty or buttonized.
//
// Left button: a press selects; dragging then acts by the pointer mode: move (the drag in frame
// units), resize (a press in the right quarter drags the right edge, in the bottom quarter the bottom
// edge, elsewhere the corner; proportional with Shift), crop (a rectangle from the press to the
// pointer, see below), rotate (one degree per pixel of horizontal drag, wrapping within 0..359).
// Right button: the popup menu. Wheel: by the wheel mode (stacking swaps slots through the host).
//
// While a crop rectangle is dragged, "transform" is kTransformCropDrag, crop w and h are 0 (the whole
// scaled picture shows), crop x/y hold the corner where the drag began and trim x/y the far corner,
// all in the scaled picture's coordinates; the release turns them into the crop region (one smaller
// than 2 x 2 clears the crop).
class ImageWindow : public Fl_Group {
 public:
  // Labels of the popup menu, in order.
  static const std::vector<std::string>& MenuLabels();

  ImageWindow(SubWindowHost* host, int slot);
  ~ImageWindow() override;

  int slot() const { return slot_; }
  SubWindowState* state() const;
  // Moves and sizes the group onto its sub-window's picture, or hides it.
  void Place();
  // Runs the popup menu entry with this label; false for a label that is not in the menu or when the
  // slot is empty.
  bool Act(const std::string& label);

  int handle(int event) override;
  void draw() override;

 private:
  void Press(SubWindowState& s);
  void Drag(SubWindowState& s);
  void Release(SubWindowState& s);
  void Wheel(SubWindowState& s, bool up);
  void Popup();
  void Changed();
  std::vector<cv::Rect2d> Others() const;

  friend class ImageWindowSet;

  SubWindowHost* host_;
  int slot_;
  ImageWindowSet* set_ = nullptr;  // re-synced after actions that change slots
  // The gesture: where it began (main window coordinates) and the geometry then.
  int press_x_ = 0, press_y_ = 0;
  double start_x_ = 0, start_y_ = 0, start_w_ = 0, start_h_ = 0, start_angle_ = 0;
  DragEdge edge_ = DragEdge::kCorner;
  bool dragging_ = false;
};

// The groups of all slots of one host, kept in a parent group (the main window) in slot order right
// above an invisible anchor added where the set is constructed, so that higher slots take the pointer
// first as they are drawn on top. Sync makes groups on demand and only hides unused ones, so it may
// run from inside a group's own event. The set deletes its groups and anchor when destroyed; those the
// parent deleted first leave the set by themselves.
class ImageWindowSet {
 public:
  ImageWindowSet(Fl_Group* parent, SubWindowHost* host);
  ~ImageWindowSet();
  ImageWindowSet(const ImageWindowSet&) = delete;
  ImageWindowSet& operator=(const ImageWindowSet&) = delete;
  // Makes a group for every filled slot, orders and places them all.
  void Sync();
  ImageWindow* at(int slot) const;

 private:
  friend class ImageWindow;

  SubWindowHost* host_;
  ChildAnchor anchor_;
  std::array<ImageWindow*, kSubWindowSlots> windows_{};
  bool syncing_ = false;
};

// Lays the buttons of the host's buttonized sub-windows out (slot order, the button font) in a main
// window of this size and stores each place in the state's buttonized x/y/w/h (-1 when it does not fit).
void place_sub_window_buttons(SubWindowHost& host, cv::Size window);
// Lays out as above and draws each placed button in FLTK colour 70 with an outline, labelled.
void draw_sub_window_buttons(SubWindowHost& host, cv::Size window);
// A press at (x, y) in the main window on a laid-out button shows that sub-window as a picture again
// (buttonize off) and sets "image window button". Returns whether a button took the press.
bool press_sub_window_button(SubWindowHost& host, int x, int y);

// Outlines every shown sub-window except the selected one in FLTK colour 70 on the screen and stores
// each outline in the state's `highlight`.
void draw_sub_window_highlights(SubWindowHost& host);
// Outlines the selected sub-window in FLTK colour 69 (for when its picture is not drawn).
void draw_selected_sub_window_outline(SubWindowHost& host);

// Strokes the crop rectangle being dragged (transform kTransformCropDrag) into the host frame in
// (255, 255, 128) with a 2-pixel line; nothing otherwise.
void draw_crop_drag_rectangle(cairo_t* cr, const SubWindowState& s);
