// The main window as host of the sub-window and shape widgets: everything is the displayed source's.
#include "app/overlay_host.h"

#include <utility>

#include "app/my_win.h"
#include "sources/camera.h"

// The source at the displayed slot, or null when that slot is empty. Every accessor below checks
// for null and then returns a neutral value.
Camera* OverlayHost::Shown() const { return window_->Sources().At(window_->DisplayedSlot()); }

cv::Point2d OverlayHost::picture_origin() const {
  const cv::Rect p = window_->PictureRect();
  return cv::Point2d(p.x, p.y);
}

cv::Point2d OverlayHost::display_scale() const {
  const Camera* c = Shown();
  const cv::Rect p = window_->PictureRect();
  // Falls back to 1,1 when there is no frame yet or the picture rectangle is empty, which avoids
  // dividing by zero.
  if (!c || c->frame.empty() || p.width <= 0 || p.height <= 0) return cv::Point2d(1, 1);
  // Scale is picture size over frame size per axis. A 960×540 picture of a 1920×1080 frame gives
  // 0.5, 0.5.
  return cv::Point2d(static_cast<double>(p.width) / c->frame.cols, static_cast<double>(p.height) / c->frame.rows);
}

cv::Size OverlayHost::host_frame_size() const {
  const Camera* c = Shown();
  if (!c) return cv::Size();
  // Before the first frame arrives, the source's configured width and height stand in for the
  // frame size.
  return c->frame.empty() ? cv::Size(c->width, c->height) : c->frame.size();
}

SubWindowState* OverlayHost::sub_window(int slot) {
  Camera* c = Shown();
  if (!c || slot < 0 || slot >= static_cast<int>(c->sub_windows.size())) return nullptr;
  return c->sub_windows[slot].get();
}

void OverlayHost::delete_sub_window(int slot) {
  Camera* c = Shown();
  if (!c || slot < 0 || slot >= static_cast<int>(c->sub_windows.size())) return;
  // The pointer is reset rather than erased, so the other sub-windows keep their slots and
  // indices. The selection is cleared if it pointed here.
  c->sub_windows[slot].reset();
  if (selected_ == slot) selected_ = -1;
}

void OverlayHost::swap_sub_windows(int a, int b) {
  Camera* c = Shown();
  const int n = c ? static_cast<int>(c->sub_windows.size()) : 0;
  if (a < 0 || b < 0 || a >= n || b >= n || a == b) return;
  std::swap(c->sub_windows[a], c->sub_windows[b]);
  // The swapped objects get their new slot numbers, and the selection moves with the selected
  // sub-window. Empty slots are skipped.
  if (c->sub_windows[a]) c->sub_windows[a]->index = a;
  if (c->sub_windows[b]) c->sub_windows[b]->index = b;
  if (selected_ == a) selected_ = b;
  else if (selected_ == b) selected_ = a;
}

void OverlayHost::set_image_window_button(bool on) { window_->image_window_button = on ? 1 : 0; }

std::string OverlayHost::source_label(int source_id) const {
  const Camera* c = window_->Sources().FindById(source_id);
  return c ? c->Label() : std::string();
}

void OverlayHost::request_redraw() { window_->redraw(); }

int OverlayHost::shown_source_id() const {
  const Camera* c = Shown();
  return c ? c->id : -1;
}

int OverlayHost::shape_count() const {
  const Camera* c = Shown();
  return c ? static_cast<int>(c->shapes.size()) : 0;
}

ShapeRectangle* OverlayHost::shape(int index) {
  Camera* c = Shown();
  if (!c || index < 0 || index >= static_cast<int>(c->shapes.size())) return nullptr;
  return &c->shapes[index];
}

void OverlayHost::remove_shape(int index) {
  Camera* c = Shown();
  if (!c || index < 0 || index >= static_cast<int>(c->shapes.size())) return;
  // Erasing shifts every later shape down by one index.
  c->shapes.erase(c->shapes.begin() + index);
}

void OverlayHost::choose_color(const char* title, int& r, int& g, int& b, int& a) {
  // Without a colour callback nothing happens, and r, g, b and a keep the caller's values.
  if (window_->ask_color) window_->ask_color(title, r, g, b, a);
}
