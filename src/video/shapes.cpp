// Drawing of rectangle shapes into frames. Erasing writes the frame directly (cairo cannot make
// pixels transparent without a change of operator), so cairo is flushed before and told after.
#include "video/shapes.h"

#include <opencv2/core.hpp>

#include <cairo.h>

#include <algorithm>

#include "video/cairo_paint.h"
#include "video/text_draw.h"

namespace {

// The clip uses 64-bit sums so that x + w cannot overflow. For example, x = -5 and w = 20 on a
// 10-wide frame clear columns 0 to 9, and a shape wholly outside the frame touches nothing.
void erase(cv::Mat& frame, cairo_t* cr, const ShapeRectangle& s) {
  const long long x0 = std::max(0, s.x), y0 = std::max(0, s.y);
  const long long x1 = std::min<long long>(static_cast<long long>(s.x) + s.w, frame.cols);
  const long long y1 = std::min<long long>(static_cast<long long>(s.y) + s.h, frame.rows);
  if (x1 <= x0 || y1 <= y0) return;
  // Cairo may still hold pending drawing for this frame. So it is flushed before the direct write
  // and told afterwards that the surface changed, which keeps earlier layers under the erased area
  // and later strokes over it.
  flush_target(cr);
  frame(cv::Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)))
      .setTo(cv::Scalar::all(0));
  mark_target_dirty(cr);
}

void outline(cairo_t* cr, const ShapeRectangle& s) {
  cairo_save(cr);
  my_cairo_set_line_style(cr, s.style, s.thickness);
  cairo_rectangle(cr, s.x, s.y, s.w, s.h);
  // cairo_fill_preserve keeps the path, so the stroke below outlines the same rectangle on top of
  // the fill.
  if (s.filled) {
    my_cairo_set_source_rgba(cr, s.fill_r, s.fill_g, s.fill_b, s.fill_a);
    cairo_fill_preserve(cr);
  }
  my_cairo_set_source_rgba(cr, s.line_r, s.line_g, s.line_b, s.line_a);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

int draw_shapes(cv::Mat& frame, cairo_t* cr, const std::vector<ShapeRectangle>& shapes) {
  if (frame.empty() || frame.type() != CV_8UC4) return 0;
  const int n = std::min<int>(static_cast<int>(shapes.size()), kMaxShapes);
  int drawn = 0;
  // Layers form the outer loop, so every layer-0 shape lies under every layer-1 shape whatever
  // their order in the list; the list is walked once per layer.
  for (int layer = 0; layer < kShapeLayers; ++layer)
    for (int i = 0; i < n; ++i) {
      const ShapeRectangle& s = shapes[i];
      if (s.hidden || s.layer != layer) continue;
      if (s.erase) {
        erase(frame, cr, s);
      } else {
        // A shape skipped here for lack of a usable context is not counted in the returned number.
        if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) continue;
        outline(cr, s);
      }
      ++drawn;
    }
  return drawn;
}
