// Puts an RGBA picture into the window being drawn through a shared-memory X image, converting the
// channel order on the way; several times faster than the toolkit's general image drawing.
#pragma once
#include <opencv2/core/mat.hpp>

#include <memory>

class PictureBlit {
 public:
  PictureBlit();
  ~PictureBlit();
  PictureBlit(const PictureBlit&) = delete;
  PictureBlit& operator=(const PictureBlit&) = delete;

  // A picture of `width` x `height` in the X server's pixel layout (4 bytes per pixel, blue, green,
  // red, unused) to write into; empty when the fast path is not available on this display.
  cv::Mat Buffer(int width, int height);
  // Draws the buffer at x, y of the current drawing target and waits until the server has read it.
  void Put(int x, int y);
  bool Available();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
