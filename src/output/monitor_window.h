// The "Monitor Window": a borderless window showing the picture handed to the encoders, at full, half
// or quarter size, so the operator sees what is being recorded. A thin view: the frame cycle feeds it.
#pragma once
#include <opencv2/core/mat.hpp>


#include <functional>
#include <memory>
#include <string>

#include "ui/drag_window.h"

class PictureBlit;

class MonitorWindow : public DragWindow {
 public:
  // Created with the output size; shown and hidden by its owner.
  MonitorWindow(int out_w, int out_h);
  ~MonitorWindow() override;

  // Keeps a copy of the straight-RGBA picture (reusing the buffer while the size stays), fits the
  // window to the picture size divided by the divisor and redraws. Called by the frame cycle.
  void SetFrame(const cv::Mat& rgba);

  int divisor() const { return divisor_; }
  // 1, 2 or 4 (other values are ignored); refits the window.
  void SetDivisor(int divisor);
  // Applies a menu entry: "Full Size", "Half Size", "Quarter Size" or "Hide".
  void Choose(const std::string& entry);
  // Called when the window hides itself (Escape or "Hide"), so the owner can relabel its button.
  void on_hidden(std::function<void()> callback) { on_hidden_ = std::move(callback); }

  bool has_picture() const { return !picture_.empty(); }

  void draw() override;
  int handle(int event) override;

 protected:
  void EscapePressed() override { HideByUser(); }

 private:
  void Fit();
  void HideByUser();
  void Popup();

  int base_w_, base_h_;  // the size shown at divisor 1 before a first picture
  int divisor_ = 1;
  cv::Mat picture_;      // the last picture given
  cv::Mat scaled_;       // picture_ scaled down by the divisor, made on drawing
  bool scaled_stale_ = true;
  std::unique_ptr<PictureBlit> blit_;
  std::function<void()> on_hidden_;
};
