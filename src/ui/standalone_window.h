// "Standalone Display": a plain window showing one source's current picture, fitted inside the window
// with its proportions. It asks its owner for the picture every 10 ms, so it never holds a frame of a
// source that is gone, and draws again only when the picture changed: an unchanged picture is neither
// scaled nor sent to the display again.
#pragma once
#include <opencv2/core/mat.hpp>

#include <FL/Fl_Double_Window.H>

#include <cstdint>
#include <functional>

// The picture a standalone window shows and a number that changes whenever the picture may have.
struct StandalonePicture {
  const cv::Mat* frame = nullptr;  // RGBA; null when the source is gone
  long long generation = 0;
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
  long long scalings() const { return scalings_; }  // pictures scaled so far

 private:
  std::function<StandalonePicture()> picture_;
  cv::Mat scaled_;                 // reused between drawings
  long long generation_ = -1;      // of the picture last looked at
  uint64_t fingerprint_ = 0;       // of the picture last drawn
  bool has_picture_ = false;
  uint64_t scaled_fingerprint_ = 0;  // what `scaled_` shows, at which size
  cv::Size scaled_for_;
  long long scalings_ = 0;
};
