// The output-size step of the frame cycle: the common cases (same size, a cut window) cost nothing;
// only a real resize writes pixels, into a buffer the caller keeps from frame to frame.
#include "output/output_picture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

cv::Mat output_picture(const cv::Mat& rgba, int out_w, int out_h, bool crop, int crop_x, int crop_y,
                       cv::Mat* scratch) {
  if (rgba.empty() || out_w <= 0 || out_h <= 0) return cv::Mat();
  if (rgba.cols == out_w && rgba.rows == out_h) return rgba;
  if (crop && rgba.cols >= out_w && rgba.rows >= out_h) {
    const int x = std::clamp(crop_x, 0, rgba.cols - out_w);
    const int y = std::clamp(crop_y, 0, rgba.rows - out_h);
    return rgba(cv::Rect(x, y, out_w, out_h));
  }
  cv::Mat local;
  cv::Mat& target = scratch ? *scratch : local;
  cv::resize(rgba, target, cv::Size(out_w, out_h), 0, 0, cv::INTER_LINEAR);
  return target;
}
