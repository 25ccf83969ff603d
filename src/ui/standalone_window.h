// "Standalone Display": a plain window showing one source's current picture, fitted inside the window
// with its proportions, redrawn every 10 ms. It asks its owner for the picture on every drawing, so it
// never holds a frame of a source that is gone.
#pragma once
#include <opencv2/core/mat.hpp>

#include <FL/Fl_Double_Window.H>

#include <functional>

class StandaloneWindow : public Fl_Double_Window {
 public:
  // `picture` returns the source's current RGBA frame (empty when there is none).
  StandaloneWindow(int width, int height, std::function<const cv::Mat*()> picture);
  ~StandaloneWindow() override;

  void draw() override;
  // Where the picture lies inside a window of `window` size: as large as fits, at the top left.
  static cv::Rect FittedPlace(cv::Size picture, cv::Size window);

 private:
  std::function<const cv::Mat*()> picture_;
  cv::Mat scaled_;  // reused between drawings
};
