// The source effects. Contrast, channel gains and brightness each map every sample through a function
// of that sample alone, so the ones that are on are composed into one table and walk the frame once.
#include "video/video_effects.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "video/filters.h"
#include "video/image_ops.h"

namespace {

template <class Step>
void guarded(const char* name, Step&& step) {
  try {
    step();
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: %s: %s\n", name, e.err.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: %s: %s\n", name, e.what());
  }
}

// A size taken from a double: its integer part, or 0 when it is not a usable side.
int side_of(double v) {
  // The negated test also rejects NaN: 0.5 and NaN give 0, 1e9 gives kMaxImageSide.
  if (!(v >= 1)) return 0;
  if (v > kMaxImageSide) return kMaxImageSide;
  return static_cast<int>(v);
}

// The channel steps 4..6 that are on, composed into `out`; false when all three are neutral.
bool channel_steps(const EffectSettings& s, unsigned char out[256][4]) {
  // 0.5 is neutral for contrast and brightness: contrast maps to a factor of 2 × 0.5 = 1 and
  // brightness to an offset of 0.5 × 400 − 200 = 0.
  const bool contrast = s.contrast != 0.5 && std::isfinite(s.contrast);
  bool gains = false;
  for (double g : s.gains) gains = gains || g != 1;
  const bool brightness = s.brightness != 0.5 && std::isfinite(s.brightness);
  if (!contrast && !gains && !brightness) return false;
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 4; ++k) out[v][k] = static_cast<unsigned char>(v);
  unsigned char step[256][4];
  auto compose = [&out, &step] {
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 4; ++k) out[v][k] = step[out[v][k]][k];
  };
  if (contrast) {
    contrast_table(2 * s.contrast, step);
    compose();
  }
  if (gains) {
    gain_table(s.gains, step);
    compose();
  }
  if (brightness) {
    brightness_table(s.brightness * 400 - 200, step);
    compose();
  }
  return true;
}

}  // namespace

bool zoom_box_display(cv::Mat& frame, const EffectSettings& s, EffectScratch& scratch) {
  if (frame.empty()) return false;
  // Box coordinates are shifted into frame coordinates by the image origin: a box at x 100 with
  // the image at 40 starts at column 60.
  const long long x = static_cast<long long>(s.zoom_box_x) - s.image_sx;
  const long long y = static_cast<long long>(s.zoom_box_y) - s.image_sy;
  const long long x1 = std::max(x, 0LL), y1 = std::max(y, 0LL);
  // The box is clipped to the frame; a 200-wide box from column 60 on a 240-column frame keeps 180
  // columns.
  const long long x2 = std::min<long long>(x + s.zoom_box_w, frame.cols);
  const long long y2 = std::min<long long>(y + s.zoom_box_h, frame.rows);
  if (x1 >= x2 || y1 >= y2) return false;
  const int w = side_of(s.display_width), h = side_of(s.display_height);
  if (w < 1 || h < 1) return false;
  const cv::Rect box(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1), static_cast<int>(y2 - y1));
  detach_from_frame(scratch.boxed, frame);
  cv::resize(frame(box), scratch.boxed, cv::Size(w, h), 0, 0, cv::INTER_AREA);
  // frame now shares scratch.boxed's pixels at the display size.
  frame = scratch.boxed;
  return true;
}

bool digital_zoom(cv::Mat& frame, double zoom, int pan_x, int pan_y, EffectScratch& scratch) {
  if (frame.empty() || !(zoom > 1)) return false;
  const int n = frame.cols, m = frame.rows;
  // Zoom 1.5 on 1920×1080 scales to 2880×1620; sides never shrink below the frame.
  const int nw = std::max(side_of(zoom * n), n), nh = std::max(side_of(zoom * m), m);
  if (nw == n && nh == m) return false;
  detach_from_frame(scratch.zoomed, frame);
  cv::resize(frame, scratch.zoomed, cv::Size(nw, nh), 0, 0, cv::INTER_AREA);
  // The window starts centred, at 480 in that example, moves by the pan and is clamped so it stays
  // inside the scaled image.
  const long long ox = std::clamp(static_cast<long long>(nw / 2 - n / 2) + pan_x, 0LL, static_cast<long long>(nw - n));
  const long long oy = std::clamp(static_cast<long long>(nh / 2 - m / 2) + pan_y, 0LL, static_cast<long long>(nh - m));
  // Copying the window back keeps the frame at its original size.
  scratch.zoomed(cv::Rect(static_cast<int>(ox), static_cast<int>(oy), n, m)).copyTo(frame);
  return true;
}

bool video_effects(cv::Mat& frame, const EffectSettings& s, EffectScratch& scratch) {
  if (frame.empty() || frame.type() != CV_8UC4) return false;
  bool ran = false;
  // ran reports that some effect was switched on, not that it succeeded; guarded steps that throw
  // still count.
  if (s.saturation != 1) ran = true, change_saturation(frame, s.saturation);
  if (s.hue != 1) ran = true, change_hue(frame, s.hue);
  if (s.intensity != 1) ran = true, change_intensity(frame, s.intensity);
  unsigned char table[256][4];
  if (channel_steps(s, table)) ran = true, guarded("video effects", [&] { apply_channel_table(frame, table); });
  if (s.flip_horizontal || s.flip_vertical) {
    ran = true;
    // cv::flip code -1 flips both axes, 0 flips top to bottom and 1 left to right.
    const int code = s.flip_horizontal && s.flip_vertical ? -1 : (s.flip_vertical ? 0 : 1);
    // Flipping swaps pixel pairs, so it works in place.
    guarded("flip", [&] { cv::flip(frame, frame, code); });
  }
  if (s.zoom_box_display == 1) ran = true, guarded("zoom box", [&] { zoom_box_display(frame, s, scratch); });
  if (s.zoom > 1) ran = true, guarded("zoom", [&] { digital_zoom(frame, s.zoom, s.pan_x, s.pan_y, scratch); });
  return ran;
}
