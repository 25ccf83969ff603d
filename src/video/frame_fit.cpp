// Output fitting and region copies for source frames. Intermediate pictures live in the caller's
// scratch or are written straight into the output, so a steady stream of frames allocates nothing.
#include "video/frame_fit.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "video/image_ops.h"

namespace {

bool overlaps(const cv::Mat& a, const cv::Mat& b) {
  if (a.empty() || b.empty()) return false;
  const std::uint8_t *a0, *a1, *b0, *b1;
  a0 = a.datastart;
  a1 = a.dataend;
  b0 = b.datastart;
  b1 = b.dataend;
  return a0 < b1 && b0 < a1;
}

// Makes `out` a rows x cols frame of `type` whose memory does not overlap `src`.
void create_apart(cv::Mat& out, const cv::Mat& src, int rows, int cols, int type) {
  if (overlaps(out, src)) out.release();
  out.create(rows, cols, type);
}

// The borders of frame scaling.
cv::Scalar border_colour(const cv::Mat& m) {
  return m.channels() == 3 ? cv::Scalar(0, 100, 80) : cv::Scalar(0, 0, 0, 0);
}

// Fills everything of `canvas` outside `inner` with `colour`, leaving inner for the picture.
void fill_around(cv::Mat& canvas, const cv::Rect& inner, const cv::Scalar& colour) {
  const int W = canvas.cols, H = canvas.rows;
  const cv::Rect parts[] = {cv::Rect(0, 0, W, inner.y), cv::Rect(0, inner.y + inner.height, W, H - inner.y - inner.height),
                            cv::Rect(0, inner.y, inner.x, inner.height),
                            cv::Rect(inner.x + inner.width, inner.y, W - inner.x - inner.width, inner.height)};
  for (const cv::Rect& r : parts)
    if (r.width > 0 && r.height > 0) canvas(r).setTo(colour);
}

// src copied (or resized bilinear to `inner`'s size) into `inner` of a fresh W x H canvas of `colour`.
void place_on_canvas(const cv::Mat& src, cv::Mat& out, int W, int H, const cv::Rect& inner, const cv::Scalar& colour) {
  create_apart(out, src, H, W, src.type());
  fill_around(out, inner, colour);
  cv::Mat target = out(inner);
  if (src.size() == inner.size())
    src.copyTo(target);
  else
    cv::resize(src, target, inner.size(), 0, 0, cv::INTER_LINEAR);
}

int fit(const cv::Mat& in, cv::Mat& out, int W, int H, int frame_scaling, int crop_scaling, double aspect_x,
        double aspect_y, FitState& state, FitScratch& scratch) {
  (void)frame_scaling;  // the caller fits only when one of the two modes is on; scaling is the default
  cv::Mat src = in;     // a header: keeps the input's pixels alive even when out is the input
  if (aspect_x != 1 || aspect_y != 1) {
    const double cw = std::floor(src.cols * aspect_x), ch = std::floor(src.rows * aspect_y);
    if (!(cw >= 1 && ch >= 1 && cw <= kMaxImageSide && ch <= kMaxImageSide)) return -1;
    cv::resize(src, scratch.aspect, cv::Size(static_cast<int>(cw), static_cast<int>(ch)), 0, 0, cv::INTER_LINEAR);
    src = scratch.aspect;
  }
  const int cols = src.cols, rows = src.rows;
  if (cols == W && rows == H) {
    state.offset_x = state.offset_y = 0;
    if (src.data != out.data) src.copyTo(out);
    return 0;
  }
  if (crop_scaling == 1) {
    if (cols > W && rows > H) {
      if (state.crop_start_x + W > cols) state.crop_start_x = cols - W - 1;
      if (state.crop_start_y + H > rows) state.crop_start_y = rows - H - 1;
      state.crop_start_x = std::max(state.crop_start_x, 0);
      state.crop_start_y = std::max(state.crop_start_y, 0);
      const cv::Mat part = src(cv::Rect(state.crop_start_x, state.crop_start_y, W, H));
      create_apart(out, src, H, W, src.type());
      part.copyTo(out);
      state.offset_x = -state.crop_start_x;
      state.offset_y = -state.crop_start_y;
    } else if (cols < W && rows < H) {
      int x = W / 2 - cols / 2, y = H / 2 - rows / 2;
      if (state.use_crop_start == 1) {
        x = std::max(0, std::min(state.crop_start_x, W - cols - 1));
        y = std::max(0, std::min(state.crop_start_y, H - rows - 1));
      }
      place_on_canvas(src, out, W, H, cv::Rect(x, y, cols, rows), cv::Scalar::all(0));
      state.offset_x = x;
      state.offset_y = y;
    } else {
      create_apart(out, src, H, W, src.type());
      cv::resize(src, out, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
      state.offset_x = state.offset_y = 0;
    }
    return 0;
  }
  if (static_cast<long long>(cols) * H == static_cast<long long>(rows) * W) {
    state.offset_x = state.offset_y = 0;
    if (src.data != out.data) src.copyTo(out);
    return 0;
  }
  const double s = std::min(static_cast<double>(W) / cols, static_cast<double>(H) / rows);
  const int w = std::max(1, std::min(W, static_cast<int>(cols * s)));
  const int h = std::max(1, std::min(H, static_cast<int>(rows * s)));
  const cv::Rect inner(W / 2 - w / 2, H / 2 - h / 2, w, h);
  place_on_canvas(src, out, W, H, inner, border_colour(src));
  state.offset_x = inner.x;
  state.offset_y = inner.y;
  return 0;
}

}  // namespace

int frame_image(const cv::Mat& in, cv::Mat& out, int W, int H, int frame_scaling, int crop_scaling, double aspect_x,
                double aspect_y, FitState& state, FitScratch& scratch) {
  if (in.empty() || in.dims != 2 || in.depth() != CV_8U || (in.channels() != 3 && in.channels() != 4)) return -1;
  if (W < 1 || H < 1 || W > kMaxImageSide || H > kMaxImageSide) return -1;
  if (!std::isfinite(aspect_x) || !std::isfinite(aspect_y)) return -1;
  try {
    return fit(in, out, W, H, frame_scaling, crop_scaling, aspect_x, aspect_y, state, scratch);
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: frame_image: %s\n", e.err.c_str());
  }
  return -1;
}

bool frame_fit_is_identity(cv::Size size, int W, int H, int crop_scaling, double aspect_x, double aspect_y) {
  if (aspect_x != 1 || aspect_y != 1 || size.width < 1 || size.height < 1) return false;
  if (size.width == W && size.height == H) return true;
  return crop_scaling != 1 && static_cast<long long>(size.width) * H == static_cast<long long>(size.height) * W;
}

int crop_frame(const cv::Mat& in, cv::Mat& out, int x, int y, int w, int h) {
  if (in.empty() || in.dims != 2) return -1;
  // 64-bit corners: a huge w or h must not wrap around.
  const long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(x) + w, in.cols);
  const long long y1 = std::min<long long>(static_cast<long long>(y) + h, in.rows);
  if (x1 <= x0 || y1 <= y0) return -1;
  const cv::Rect region(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
  try {
    const cv::Mat part = in(region);
    if (overlaps(part, out))
      out = part.clone();
    else
      part.copyTo(out);
    return 0;
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: crop_frame: %s\n", e.err.c_str());
  }
  return -1;
}
