// "Standalone Display": a plain window showing one source's current picture, fitted inside the window
// with its proportions. It asks its owner for the picture every 10 ms, so it never holds a frame of a
// source that is gone, and draws again only when the picture changed: an unchanged picture is neither
// scaled nor sent to the display again.
#pragma once
#include <opencv2/core/mat.hpp>

#include <FL/Fl_Double_Window.H>

#include <cstdint>
#include <functional>
#include <memory>

#include "ui/picture_blit.h"

struct AreaResizer;
struct CubicResizer;

// The picture a standalone window shows. Its owner may know the picture's fingerprint already (the
// frame cycle reads every shown picture once); else `generation` changes whenever the picture may have.
struct StandalonePicture {
  const cv::Mat* frame = nullptr;  // RGBA; null when the source is gone
  long long generation = 0;
  bool fingerprint_known = false;
  uint64_t fingerprint = 0;
};

class StandaloneWindow : public Fl_Double_Window {
 public:
  StandaloneWindow(int width, int height, std::function<StandalonePicture()> picture);
  ~StandaloneWindow() override;

  void draw() override;
  // Asks for the picture and redraws when it changed.
  void Poll();
  // Where the picture lies inside a window of `window` size: as large as fits, at the top left.
  static cv::Rect FittedPlace(cv::Size picture, cv::Size window);
  long long scalings() const { return scalings_; }  // pictures scaled (or converted) so far

 private:
  // The fingerprint of the picture as asked for now (read here only when its owner does not know it).
  uint64_t FingerprintOf(const StandalonePicture& p) const;
  // Scales `frame` to `size` into `out`, in the X server's channel order when `server_order`.
  void Scale(const cv::Mat& frame, cv::Mat& out, cv::Size size, bool server_order);

  std::function<StandalonePicture()> picture_;
  long long generation_ = -1;  // of the picture last looked at
  uint64_t fingerprint_ = 0;   // of the picture last looked at
  bool has_picture_ = false;
  // What the drawing buffer holds: whose picture, at which size, in which memory.
  uint64_t filled_fingerprint_ = 0;
  cv::Size filled_size_;
  const void* filled_data_ = nullptr;
  long long scalings_ = 0;
  PictureBlit blit_;
  cv::Mat scaled_;  // without the fast path: the scaled picture, reused between drawings
  std::unique_ptr<AreaResizer> area_;
  std::unique_ptr<CubicResizer> cubic_;
};
