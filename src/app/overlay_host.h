// What the sub-window and shape widgets see of the main window: the displayed source's picture
// placement, its sub-window slots and shapes. One adapter object serves both widget kinds.
#pragma once
#include "video/image_window.h"
#include "video/shape_box.h"

class MyWin;
class Camera;

class OverlayHost : public SubWindowHost, public ShapeHost {
 public:
  explicit OverlayHost(MyWin* window) : window_(window) {}

  cv::Point2d picture_origin() const override;
  cv::Point2d display_scale() const override;
  cv::Size host_frame_size() const override;
  SubWindowState* sub_window(int slot) override;
  void delete_sub_window(int slot) override;
  void swap_sub_windows(int a, int b) override;
  int selected_sub_window() const override { return selected_; }
  void select_sub_window(int slot) override { selected_ = slot; }
  void set_image_window_button(bool on) override;
  std::string source_label(int source_id) const override;
  void request_redraw() override;

  int shown_source_id() const override;
  int shape_count() const override;
  ShapeRectangle* shape(int index) override;
  void remove_shape(int index) override;
  void choose_color(const char* title, int& r, int& g, int& b, int& a) override;

  // The displayed source changed: the selection belonged to the previous one.
  void ShownChanged() { selected_ = -1; }

 private:
  Camera* Shown() const;
  MyWin* window_;
  int selected_ = -1;
};
