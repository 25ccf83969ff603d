// Sub-windows: live views of another source drawn into a source's frame (up to 128 per source). The
// state and every geometric operation are pure; draw_sub_window composites one view into the host.
#pragma once
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <functional>
#include <string>
#include <vector>

#include "settings/key_table.h"
#include "video/cairo_paint.h"

constexpr int kSubWindowSlots = 128;
constexpr int kSubWindowLayers = 8;
// Scaling by dragging keeps each side above this many pixels.
constexpr double kMinSubWindowSide = 50;

enum SubWindowPointerMode { kSubWindowMove = 0, kSubWindowResize = 1, kSubWindowCrop = 2, kSubWindowRotate = 3 };
enum SubWindowWheelMode { kWheelStacking = 0, kWheelTransparency = 1, kWheelRotate = 2 };
// "transform" while a crop rectangle is being dragged.
constexpr int kTransformCropDrag = 3;

// One sub-window. Geometry is in the host's FRAME coordinates (x, y = top-left in the host frame).
struct SubWindowState {
  int index = -1;      // its slot, 0..127; higher slots are drawn later (on top)
  int host_id = -1;    // the source whose frame it is drawn into
  int source_id = -1;  // the source it shows
  int layer = 0;       // 0..7
  int transform = 0;   // the gesture in progress
  int mode = kSubWindowMove;
  double x = 0, y = 0;
  double width = 0, height = 0;
  double orig_w = 0, orig_h = 0;         // size at creation
  double dx = 0, dy = 0, dw = 0, dh = 0;  // geometry at creation
  int buttonize = 0;                     // 1 = hidden, shown as a labelled button
  int buttonized_x = -1, buttonized_y = -1, buttonized_w = -1, buttonized_h = -1;
  int crop_x = 0, crop_y = 0, crop_w = 0, crop_h = 0;  // region of the scaled picture; w or h 0 = none
  int trim_x = 0, trim_y = 0;                          // far corner of a crop rectangle being dragged
  double overall_alpha = 1;                            // 0..1, 1 = opaque
  double angle = 0;                                    // degrees, 0..359
  int frame = 0;                                       // 1 = 2-pixel outline
  int flip_horizontal = 0, flip_vertical = 0;
  int wheel_mode = kWheelStacking;
  cv::Rect highlight;  // the outline last drawn on the screen by highlighting (screen coordinates)
  KeptJson kept;       // keys of its saved record that this version does not use
};

// The source's size halved (both sides together) until both are below half the host's width and
// height.
cv::Size2d sub_window_start_size(cv::Size2d source, cv::Size2d host);

// A new sub-window in slot `index`: start size as above, top-left at `at` when given, else centred on
// the host frame; orig and d* fields record the starting geometry.
SubWindowState make_sub_window(int index, int host_id, int source_id, int layer, cv::Size source_size,
                               cv::Size host_size, const cv::Point2d* at = nullptr);

// Back to the starting size, centred where the sub-window sits now; crop cleared, alpha 1, angle 0.
void sub_window_restore(SubWindowState& s);
// The whole host frame.
void sub_window_fill_frame(SubWindowState& s, cv::Size host_size);

enum class SubWindowSide { kLeft, kRight, kUp, kDown };

// The nearest edge in direction `side` that the sub-window would meet moving that way: the facing
// edge of another sub-window that lies ahead of it and overlaps it across the movement, else the
// host frame's edge (0, or its width or height).
double find_edge(const cv::Rect2d& me, SubWindowSide side, const std::vector<cv::Rect2d>& others, cv::Size host_size);
// Zip: move to that edge, keeping the size. Grow: extend that side to it, keeping the opposite side.
void sub_window_zip(SubWindowState& s, SubWindowSide side, const std::vector<cv::Rect2d>& others, cv::Size host_size);
void sub_window_grow(SubWindowState& s, SubWindowSide side, const std::vector<cv::Rect2d>& others, cv::Size host_size);

// Mouse wheel (up = toward the user's screen top). Stacking: returns the slot to exchange with
// (index - 1 up, index + 1 down), or -1 outside 0..127; the caller swaps the slots. Transparency:
// alpha -0.01 up, +0.01 down, within 0..1. Rotate: -1 degree up, +1 down, wrapping within 0..359.
// Returns -1 for the last two.
int sub_window_wheel(SubWindowState& s, bool up);

enum class DragEdge { kRight, kBottom, kCorner };
// Scaling by dragging an edge to a wanted width/height: each side stays above 50 pixels and the
// sub-window inside the host frame; a side that would break either stays as it is. Proportional
// corner dragging scales both sides by the larger of the two factors, or not at all. Returns whether
// anything changed.
bool sub_window_drag_scale(SubWindowState& s, DragEdge edge, double want_w, double want_h, bool proportional,
                           cv::Size host_size);

// Places the buttons of buttonized sub-windows in the main window: from x = 280, y = window height -
// 160, each text width + 8 by text height + 4, 10 pixels apart, a new row 8 pixels below the last
// when the next would pass window width - 180. A button that does not fit gets x = y = -1.
std::vector<cv::Rect> layout_sub_window_buttons(const std::vector<std::string>& labels, cv::Size window,
                                                const std::function<cv::Size(const std::string&)>& measure);

// True when host `host_id` may not show `shown_id`: it is the host itself, or shows the host through
// its own sub-windows, followed recursively. `shown_by(id)` lists the sources shown by id's
// sub-windows. Each source is visited once and the depth is bounded, so a cycle never hangs.
bool check_recursion(int host_id, int shown_id, const std::function<std::vector<int>(int)>& shown_by);

// Caller-owned pictures for draw_sub_window, kept between frames.
struct SubWindowScratch {
  cv::Mat converted, resized, rotated, flipped;
  PaintScratch paint;
};

// Composites one sub-window into its host frame: the source frame is resized to the sub-window's
// size (bilinear), cut to the crop region when crop w and h are positive, rotated, flipped, mixed
// with the host under it by overall alpha (channels 0..2: picture*alpha + host*(1 - alpha), integer
// part), painted onto `cr` (a context over host_frame) at (max(0, x), max(0, y)) with the picture's
// own alpha, and outlined with a 2-pixel line in text_rgba (r, g, b, a 0..255) when frame is 1.
// Alpha 0 leaves the host as it was. Returns 0 when drawn, 1 when there was nothing to draw (a
// buttonized sub-window, the host itself, an empty source, no size), -1 on errors (reported).
int draw_sub_window(cv::Mat& host_frame, cairo_t* cr, const cv::Mat& source_frame, const SubWindowState& s,
                    const cv::Scalar& text_rgba, SubWindowScratch& scratch);
