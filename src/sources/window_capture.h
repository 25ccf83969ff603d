// Reading one X window's contents through the Composite extension, so that it may be covered; the
// window is redirected once when the source is created and released when the source is deleted.
#pragma once
#include <opencv2/core/mat.hpp>

#include <memory>

class WindowCapture {
 public:
  explicit WindowCapture(unsigned long window_id);
  ~WindowCapture();
  WindowCapture(const WindowCapture&) = delete;
  WindowCapture& operator=(const WindowCapture&) = delete;

  // Reads the window as an opaque RGBA frame; false when the window is gone or empty.
  bool Grab(cv::Mat& rgba);
  unsigned long Id() const { return id_; }

  cv::Mat picture;  // where the capture step grabs into: kept, so that grabs reuse its memory

 private:
  unsigned long id_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
