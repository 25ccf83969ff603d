// Sub-window geometry, wheel and drag rules, button layout, the recursion test and compositing into
// the host frame. Nothing here knows about FLTK: the window group only mirrors this state.
#include "video/sub_window.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_set>

#include "video/image_ops.h"
#include "video/text_draw.h"

namespace {

// A chain of sources deeper than there are sub-window slots cannot be a real arrangement.
constexpr int kMaxRecursionDepth = kSubWindowSlots;

// Left and right moves are blocked only by rectangles that share some vertical span; up and down
// moves need a shared horizontal span. The comparisons are strict, so rectangles that merely touch
// do not count.
bool overlaps_across(const cv::Rect2d& a, const cv::Rect2d& b, SubWindowSide side) {
  if (side == SubWindowSide::kLeft || side == SubWindowSide::kRight) return a.y < b.y + b.height && b.y < a.y + a.height;
  return a.x < b.x + b.width && b.x < a.x + a.width;
}

// rotate_mat's geometry (counter-clockwise about the centre onto a canvas holding all of the
// picture), written into a reusable destination.
void rotate_into(const cv::Mat& src, cv::Mat& dst, double angle) {
  const cv::Point2f centre((src.cols - 1) / 2.f, (src.rows - 1) / 2.f);
  cv::Mat rotation = cv::getRotationMatrix2D(centre, angle, 1.0);
  // The picture's bounding box when rotated about its centre sets the canvas size; a 100 x 50
  // picture at 90 degrees needs a 50 x 100 canvas.
  const cv::Rect2f box = cv::RotatedRect(cv::Point2f(), cv::Size2f(static_cast<float>(src.cols), static_cast<float>(src.rows)),
                                         static_cast<float>(angle))
                             .boundingRect2f();
  // Shifting the translation by half the growth moves the rotated centre to the canvas centre;
  // without the shift, the corners would fall off the canvas.
  rotation.at<double>(0, 2) += box.width / 2.0 - src.cols / 2.0;
  rotation.at<double>(1, 2) += box.height / 2.0 - src.rows / 2.0;
  cv::warpAffine(src, dst, rotation, cv::Size(cvRound(box.width), cvRound(box.height)), cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, cv::Scalar::all(0));
}

// Channels 0..2 of the picture pixels over the host become picture*alpha + host*(1 - alpha), integer
// part (16-bit fixed point: exact for alphas that are multiples of 1/65536, such as 0.5).
void mix_with_host(cv::Mat& picture, const cv::Mat& host, cv::Point place, double alpha) {
  // Only the part that overlaps the host is mixed. Picture pixels outside the host keep their own
  // values, and channel 3 is never changed.
  const cv::Rect over = cv::Rect(place, picture.size()) & cv::Rect(0, 0, host.cols, host.rows);
  if (over.empty()) return;
  // Alpha becomes a count of 1/65536ths and b is its complement. At alpha 0.5, a = b = 32768, so p
  // = 200 over h = 100 gives (200 * 32768 + 100 * 32768) >> 16 = 150. Each product is at most 255
  // * 65536, so the sum fits in 32 bits.
  const std::uint32_t a = static_cast<std::uint32_t>(std::lround(alpha * 65536.0));
  const std::uint32_t b = 65536u - a;
  for (int i = 0; i < over.height; ++i) {
    std::uint8_t* p = picture.ptr<std::uint8_t>(over.y - place.y + i) + 4 * (over.x - place.x);
    const std::uint8_t* h = host.ptr<std::uint8_t>(over.y + i) + 4 * over.x;
    for (int j = 0; j < over.width; ++j, p += 4, h += 4) {
      p[0] = static_cast<std::uint8_t>((p[0] * a + h[0] * b) >> 16);
      p[1] = static_cast<std::uint8_t>((p[1] * a + h[1] * b) >> 16);
      p[2] = static_cast<std::uint8_t>((p[2] * a + h[2] * b) >> 16);
    }
  }
}

// crop_section's rule for the region, as a view: negative x or y count as 0, the region is cut at
// the picture's edge, and an empty one keeps the whole picture.
cv::Mat crop_view(const cv::Mat& m, int x, int y, int w, int h) {
  x = std::max(x, 0);
  y = std::max(y, 0);
  // For example, x = -3 becomes 0, and w = 50 at x = 80 in a 100-column picture is cut to 20. The
  // result shares data with m.
  const long long cw = std::min<long long>(w, static_cast<long long>(m.cols) - x);
  const long long ch = std::min<long long>(h, static_cast<long long>(m.rows) - y);
  if (cw < 1 || ch < 1) return m;
  return m(cv::Rect(x, y, static_cast<int>(cw), static_cast<int>(ch)));
}

int draw(cv::Mat& host, cairo_t* cr, const cv::Mat& source, const SubWindowState& s, const cv::Scalar& text,
         SubWindowScratch& sc) {
  const double fw = std::floor(s.width), fh = std::floor(s.height);
  // Widths are floored first. NaN fails every comparison, so a NaN or out-of-range size returns 1,
  // the same skip code draw_sub_window uses.
  if (!(fw >= 1 && fh >= 1 && fw <= kMaxImageSide && fh <= kMaxImageSide)) return 1;
  const cv::Mat* src = &source;
  // A 3-channel source is converted into scratch memory, and any other type except 8-bit 4-channel
  // is an error.
  if (source.type() == CV_8UC3) {
    cv::cvtColor(source, sc.converted, cv::COLOR_RGB2RGBA);
    src = &sc.converted;
  } else if (source.type() != CV_8UC4) {
    return -1;
  }
  // The picture is resized before cropping, so the crop rectangle is in displayed pixels, not
  // source pixels.
  cv::resize(*src, sc.resized, cv::Size(static_cast<int>(fw), static_cast<int>(fh)), 0, 0, cv::INTER_LINEAR);
  // picture is only a header; pointing it at each scratch Mat carries every step's result forward
  // without copying.
  cv::Mat picture = sc.resized;
  if (s.crop_w > 0 && s.crop_h > 0) picture = crop_view(picture, s.crop_x, s.crop_y, s.crop_w, s.crop_h);
  // Rotated before the alpha mix, so the mix takes the host pixels the rotated picture really covers.
  if (std::isfinite(s.angle) && s.angle != 0) {
    rotate_into(picture, sc.rotated, s.angle);
    picture = sc.rotated;
  }
  // cv::flip takes -1 for both axes, 0 for vertical and 1 for horizontal; 2 marks no flip.
  const int flip_code = s.flip_horizontal && s.flip_vertical ? -1 : s.flip_vertical ? 0 : s.flip_horizontal ? 1 : 2;
  if (flip_code != 2) {
    cv::flip(picture, sc.flipped, flip_code);
    picture = sc.flipped;
  }
  // Negative (or non-finite) positions count as 0; far-off ones are kept within int range.
  const auto coordinate = [](double v) { return v > 0 ? static_cast<int>(std::min<double>(v, kMaxImageSide)) : 0; };
  // For example, x = -12.7 gives 0, x = 35.9 gives 35, and a NaN fails v > 0 and also gives 0.
  const cv::Point place(coordinate(s.x), coordinate(s.y));
  // A non-finite alpha counts as opaque; any other value is clamped to 0..1.
  const double alpha = std::isfinite(s.overall_alpha) ? std::min(1.0, std::max(0.0, s.overall_alpha)) : 1.0;
  // The flush comes before mix_with_host, so that the direct read of host pixels sees drawing
  // cairo has not yet written.
  flush_target(cr);
  if (alpha > 0) {
    // At alpha 1 the picture is painted as it is. At alpha 0 nothing is painted, but the frame
    // outline below is still drawn.
    if (alpha < 1) mix_with_host(picture, host, place, alpha);
    if (paint_rgba(cr, picture, place.x, place.y, sc.paint) != 0) return -1;
  }
  // The outline follows the final picture's size after crop and rotation. The dash is cleared so
  // that a dash left on the context does not apply, and save/restore returns the context's state
  // afterwards.
  if (s.frame == 1) {
    cairo_save(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_width(cr, 2);
    my_cairo_set_source_rgba(cr, static_cast<int>(text[0]), static_cast<int>(text[1]), static_cast<int>(text[2]),
                             static_cast<int>(text[3]));
    cairo_rectangle(cr, place.x, place.y, picture.cols, picture.rows);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  return 0;
}

}  // namespace

cv::Size2d sub_window_start_size(cv::Size2d source, cv::Size2d host) {
  double w = source.width, h = source.height;
  // Sixty-four halvings bring any finite picture below any usable host; the bound keeps bad input finite.
  for (int i = 0; i < 64 && !(w < host.width / 2 && h < host.height / 2); ++i) {
    w /= 2;
    h /= 2;
  }
  return cv::Size2d(w, h);
}

SubWindowState make_sub_window(int index, int host_id, int source_id, int layer, cv::Size source_size,
                               cv::Size host_size, const cv::Point2d* at) {
  SubWindowState s;
  s.index = index;
  s.host_id = host_id;
  s.source_id = source_id;
  // The layer is clamped to 0..kSubWindowLayers - 1.
  s.layer = std::max(0, std::min(layer, kSubWindowLayers - 1));
  const cv::Size2d size = sub_window_start_size(source_size, host_size);
  // orig_w and orig_h keep the start size, which sub_window_restore returns to.
  s.width = s.orig_w = s.dw = size.width;
  s.height = s.orig_h = s.dh = size.height;
  if (at) {
    s.x = at->x;
    s.y = at->y;
  } else {
    s.x = (host_size.width - size.width) / 2;
    s.y = (host_size.height - size.height) / 2;
  }
  s.dx = s.x;
  s.dy = s.y;
  return s;
}

void sub_window_restore(SubWindowState& s) {
  // The centre is kept: a 200 x 100 window at (0, 0) with an original size of 100 x 50 is restored
  // to 100 x 50 at (50, 25).
  const double cx = s.x + s.width / 2, cy = s.y + s.height / 2;
  s.width = s.orig_w;
  s.height = s.orig_h;
  s.x = cx - s.width / 2;
  s.y = cy - s.height / 2;
  // Crop, transparency and rotation are reset. Flips, layer, wheel mode and frame stay as they
  // are.
  s.crop_x = s.crop_y = s.crop_w = s.crop_h = 0;
  s.overall_alpha = 1;
  s.angle = 0;
}

void sub_window_fill_frame(SubWindowState& s, cv::Size host_size) {
  // orig_w and orig_h are not touched, so a later restore shrinks back to the start size around
  // the filled frame's centre.
  s.x = s.y = 0;
  s.width = host_size.width;
  s.height = host_size.height;
}

// Finds the nearest edge on the given side among the others that overlap across and lie wholly
// beyond that side; with none, the host border is used. Moving left from x = 300 past others whose
// right edges are 100 and 250 gives 250.
double find_edge(const cv::Rect2d& me, SubWindowSide side, const std::vector<cv::Rect2d>& others, cv::Size host_size) {
  switch (side) {
    case SubWindowSide::kLeft: {
      double edge = 0;
      for (const cv::Rect2d& o : others)
        if (overlaps_across(me, o, side) && o.x + o.width <= me.x) edge = std::max(edge, o.x + o.width);
      return edge;
    }
    case SubWindowSide::kRight: {
      double edge = host_size.width;
      for (const cv::Rect2d& o : others)
        if (overlaps_across(me, o, side) && o.x >= me.x + me.width) edge = std::min(edge, o.x);
      return edge;
    }
    case SubWindowSide::kUp: {
      double edge = 0;
      for (const cv::Rect2d& o : others)
        if (overlaps_across(me, o, side) && o.y + o.height <= me.y) edge = std::max(edge, o.y + o.height);
      return edge;
    }
    case SubWindowSide::kDown:
    default: {
      double edge = host_size.height;
      for (const cv::Rect2d& o : others)
        if (overlaps_across(me, o, side) && o.y >= me.y + me.height) edge = std::min(edge, o.y);
      return edge;
    }
  }
}

// Moves the window without resizing until the chosen side touches the found edge.
void sub_window_zip(SubWindowState& s, SubWindowSide side, const std::vector<cv::Rect2d>& others, cv::Size host_size) {
  const double edge = find_edge(cv::Rect2d(s.x, s.y, s.width, s.height), side, others, host_size);
  switch (side) {
    case SubWindowSide::kLeft: s.x = edge; break;
    case SubWindowSide::kRight: s.x = edge - s.width; break;
    case SubWindowSide::kUp: s.y = edge; break;
    case SubWindowSide::kDown: s.y = edge - s.height; break;
  }
}

// Stretches only the chosen side to the found edge and keeps the opposite side fixed: x = 300,
// width 100, left edge 250 gives x = 250, width 150.
void sub_window_grow(SubWindowState& s, SubWindowSide side, const std::vector<cv::Rect2d>& others, cv::Size host_size) {
  const double edge = find_edge(cv::Rect2d(s.x, s.y, s.width, s.height), side, others, host_size);
  switch (side) {
    case SubWindowSide::kLeft:
      s.width += s.x - edge;
      s.x = edge;
      break;
    case SubWindowSide::kRight: s.width = edge - s.x; break;
    case SubWindowSide::kUp:
      s.height += s.y - edge;
      s.y = edge;
      break;
    case SubWindowSide::kDown: s.height = edge - s.y; break;
  }
}

int sub_window_wheel(SubWindowState& s, bool up) {
  switch (s.wheel_mode) {
    case kWheelStacking: {
      // Only the neighbouring slot index is returned, a lower one for up, and the state is not
      // changed. Slot numbers outside 0..kSubWindowSlots - 1, or a negative own index, give -1.
      const int other = s.index + (up ? -1 : 1);
      return other >= 0 && other < kSubWindowSlots && s.index >= 0 ? other : -1;
    }
    case kWheelTransparency:
      // Hundredths kept whole, so that a hundred steps of 0.01 land exactly on 0 or 1.
      s.overall_alpha = std::round(s.overall_alpha * 100 + (up ? -1 : 1)) / 100;
      s.overall_alpha = std::min(1.0, std::max(0.0, s.overall_alpha));
      return -1;
    case kWheelRotate: {
      // fmod keeps the sum between -360 and 360, and a negative result is wrapped: an angle of 0
      // turned up becomes 359.
      double a = std::fmod(s.angle + (up ? -1 : 1), 360.0);
      if (a < 0) a += 360;
      s.angle = a;
      return -1;
    }
    default:
      return -1;
  }
}

bool sub_window_drag_scale(SubWindowState& s, DragEdge edge, double want_w, double want_h, bool proportional,
                           cv::Size host_size) {
  // Each side must stay above kMinSubWindowSide and must not pass the host's right or bottom edge.
  const auto width_ok = [&](double w) { return w > kMinSubWindowSide && s.x + w <= host_size.width; };
  const auto height_ok = [&](double h) { return h > kMinSubWindowSide && s.y + h <= host_size.height; };
  if (edge == DragEdge::kCorner && proportional) {
    if (!(s.width > 0 && s.height > 0)) return false;
    // The larger ratio is used, so the box keeps its aspect and reaches the pointer in both
    // directions: 200 x 100 asked for 300 x 120 gives f = 1.5 and 300 x 150.
    const double f = std::max(want_w / s.width, want_h / s.height);
    const double w = s.width * f, h = s.height * f;
    // If either side fails its check, or the size would not change, nothing changes and the result
    // is false.
    if (!std::isfinite(f) || !width_ok(w) || !height_ok(h) || (w == s.width && h == s.height)) return false;
    s.width = w;
    s.height = h;
    return true;
  }
  bool changed = false;
  // Without proportion, a right-edge drag sets only the width, a bottom-edge drag only the height,
  // and a corner drag both. The two axes are checked separately, so one can apply while the other
  // is refused.
  if (edge != DragEdge::kBottom && std::isfinite(want_w) && width_ok(want_w) && want_w != s.width) {
    s.width = want_w;
    changed = true;
  }
  if (edge != DragEdge::kRight && std::isfinite(want_h) && height_ok(want_h) && want_h != s.height) {
    s.height = want_h;
    changed = true;
  }
  return changed;
}

std::vector<cv::Rect> layout_sub_window_buttons(const std::vector<std::string>& labels, cv::Size window,
                                                const std::function<cv::Size(const std::string&)>& measure) {
  constexpr int kLeft = 280, kAbove = 160, kRightMargin = 180, kGap = 10, kRowGap = 8;
  std::vector<cv::Rect> out;
  out.reserve(labels.size());
  const int right = window.width - kRightMargin;
  int x = kLeft, y = window.height - kAbove, row_height = 0;
  for (const std::string& label : labels) {
    // Without a measure function, every button gets the padding alone, 8 x 4.
    const cv::Size text = measure ? measure(label) : cv::Size();
    const int w = text.width + 8, h = text.height + 4;
    // A button wider than a whole row fits nowhere and does not break the row it would have joined.
    if (kLeft + w > right) {
      out.emplace_back(-1, -1, w, h);
      continue;
    }
    // The row wraps to kLeft, below the tallest button of the row just finished.
    if (x + w > right) {
      x = kLeft;
      y += row_height + kRowGap;
      row_height = 0;
    }
    // Buttons that would pass the window's bottom are not placed, but later narrower or shorter
    // ones are still tried.
    if (y + h > window.height) {
      out.emplace_back(-1, -1, w, h);
      continue;
    }
    out.emplace_back(x, y, w, h);
    x += w + kGap;
    row_height = std::max(row_height, h);
  }
  return out;
}

bool check_recursion(int host_id, int shown_id, const std::function<std::vector<int>(int)>& shown_by) {
  // A source that shows itself is recursion at once.
  if (shown_id == host_id) return true;
  if (!shown_by) return false;
  // The search goes level by level through the sources each one shows. visited stops cycles that
  // do not include the host from being walked again.
  std::unordered_set<int> visited{shown_id};
  std::vector<int> level{shown_id};
  // The depth limit bounds the search even if shown_by keeps returning new ids.
  for (int depth = 0; depth < kMaxRecursionDepth && !level.empty(); ++depth) {
    std::vector<int> next;
    for (int id : level)
      for (int shown : shown_by(id)) {
        if (shown == host_id) return true;
        if (visited.insert(shown).second) next.push_back(shown);
      }
    level.swap(next);
  }
  return false;
}

int draw_sub_window(cv::Mat& host_frame, cairo_t* cr, const cv::Mat& source_frame, const SubWindowState& s,
                    const cv::Scalar& text_rgba, SubWindowScratch& scratch) {
  // 1 means there is nothing to draw: a button, a window showing its own host, or an empty or
  // non-2D source. -1 below means the host frame or cairo context cannot be drawn on.
  if (s.buttonize || s.source_id == s.host_id || source_frame.empty() || source_frame.dims != 2) return 1;
  if (host_frame.empty() || host_frame.type() != CV_8UC4 || !cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return -1;
  // An OpenCV exception is turned into a line on stderr and a result of -1.
  try {
    return draw(host_frame, cr, source_frame, s, text_rgba, scratch);
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: draw_sub_window: %s\n", e.err.c_str());
  }
  return -1;
}
