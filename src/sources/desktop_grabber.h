// The shared desktop picture: one grab of the screen area per capture of any desktop source, with the
// pointer (and, in tutorial mode, clicks and keys) painted in; desktop sources cut their areas from it.
#pragma once
#include <opencv2/core/mat.hpp>

#include <array>
#include <memory>
#include <string>

#include "plugins/plugin_api.h"

class DesktopGrabber {
 public:
  DesktopGrabber();
  ~DesktopGrabber();
  DesktopGrabber(const DesktopGrabber&) = delete;
  DesktopGrabber& operator=(const DesktopGrabber&) = delete;

  // Refreshes the desktop image. fit 1: scaled to the area's size; fit 0: fitted into the output size.
  // Returns 0, or -1 when nothing could be grabbed (the previous image stays).
  int Grab(int fit, int output_width, int output_height);
  // Grab(1, ...) at most once per frame cycle: every desktop source (and thumbnail) of a cycle cuts
  // its area from the same picture. A negative cycle always grabs.
  int GrabForCycle(long long cycle, int output_width, int output_height);

  std::array<int, 4> area{{-1, -1, -1, -1}};  // x, y, w, h in interface units; -1 until completed
  int render_mouse = 1;
  int tutorial_mode = 0;
  CaptureFn capture_plugin = nullptr;  // replaces the built-in grab when set
  cv::Mat image;                       // the latest desktop picture, RGBA

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  long long image_cycle_ = -1;  // the cycle whose area-sized grab `image` holds, or -1
};
