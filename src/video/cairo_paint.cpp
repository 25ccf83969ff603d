// Premultiplied painting of RGBA pictures through cairo, and a cairo context over a frame's pixels;
// shared by sub-windows, region commands and anything else that lays one picture over another.
#include "video/cairo_paint.h"

#include <opencv2/core.hpp>

#include <cairo.h>

#include <cstdint>

namespace {

bool usable(const cv::Mat& m) { return !m.empty() && m.dims == 2 && m.type() == CV_8UC4; }

// x*a/255 rounded, as cairo's own 8-bit arithmetic does it.
inline std::uint8_t mul_un8(unsigned x, unsigned a) {
  const unsigned t = x * a + 0x80;
  return static_cast<std::uint8_t>(((t >> 8) + t) >> 8);
}

}  // namespace

bool is_opaque_rgba(const cv::Mat& rgba) {
  if (!usable(rgba)) return false;
  for (int i = 0; i < rgba.rows; ++i) {
    const std::uint8_t* p = rgba.ptr<std::uint8_t>(i) + 3;
    unsigned all = 255;
    for (int j = 0; j < rgba.cols; ++j) all &= p[4 * j];
    if (all != 255) return false;
  }
  return true;
}

int premultiply_rgba(const cv::Mat& src, cv::Mat& dst) {
  if (!usable(src)) return -1;
  dst.create(src.rows, src.cols, CV_8UC4);
  for (int i = 0; i < src.rows; ++i) {
    const std::uint8_t* s = src.ptr<std::uint8_t>(i);
    std::uint8_t* d = dst.ptr<std::uint8_t>(i);
    for (int j = 0; j < src.cols; ++j, s += 4, d += 4) {
      const unsigned a = s[3];
      d[0] = mul_un8(s[0], a);
      d[1] = mul_un8(s[1], a);
      d[2] = mul_un8(s[2], a);
      d[3] = static_cast<std::uint8_t>(a);
    }
  }
  return 0;
}

int paint_rgba(cairo_t* cr, const cv::Mat& rgba, double x, double y, PaintScratch& scratch) {
  if (!cr || !usable(rgba) || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return -1;
  const cv::Mat* pixels = &rgba;
  if (!is_opaque_rgba(rgba)) {
    if (premultiply_rgba(rgba, scratch.premultiplied) != 0) return -1;
    pixels = &scratch.premultiplied;
  }
  // cairo only reads the pixels; the cast is the price of its C interface.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(pixels->data), CAIRO_FORMAT_ARGB32, pixels->cols, pixels->rows,
      static_cast<int>(pixels->step[0]));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return -1;
  }
  cairo_save(cr);
  cairo_set_source_surface(cr, surface, x, y);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
  return 0;
}

CairoOverMat::CairoOverMat(cv::Mat& frame) {
  if (!usable(frame)) return;
  surface_ = cairo_image_surface_create_for_data(frame.data, CAIRO_FORMAT_ARGB32, frame.cols, frame.rows,
                                                 static_cast<int>(frame.step[0]));
  cr_ = cairo_create(surface_);
}

CairoOverMat::~CairoOverMat() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

void flush_target(cairo_t* cr) {
  if (cr) cairo_surface_flush(cairo_get_target(cr));
}

void mark_target_dirty(cairo_t* cr) {
  if (cr) cairo_surface_mark_dirty(cairo_get_target(cr));
}
