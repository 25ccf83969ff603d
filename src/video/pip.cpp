// Picture-in-picture placement and drawing. The list holds source ids, never pointers, so removing a
// source only has to clear the slots that name it.
#include "video/pip.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "video/image_ops.h"

namespace {

// (int)(fraction * n) for sane fractions; anything non-finite or far outside counts as 0.
int fraction_of(double fraction, int n) {
  // The product is taken in double so a large side times a fraction cannot overflow int, e.g. 0.25
  // * 1920 = 480.
  const double v = fraction * n;
  // NaN, infinities and negative products all give 0; products above kMaxImageSide are capped at
  // it, so the cast below always fits.
  if (!std::isfinite(v) || v < 0) return 0;
  return v > kMaxImageSide ? kMaxImageSide : static_cast<int>(v);
}

// Components pass through unchanged, so a negative one reaches draw_embedded_pip, which then draws
// no outline.
cv::Scalar outline_colour(const PipSettings& s) { return cv::Scalar(s.red, s.green, s.blue); }

}  // namespace

cv::Size pip_size(cv::Size source_size, double size) {
  return cv::Size(fraction_of(size, source_size.width), fraction_of(size, source_size.height));
}

bool place_main_pip(cv::Size host_size, cv::Size source_size, const PipSettings& settings, cv::Rect& place) {
  const cv::Size s = pip_size(source_size, settings.size);
  // Refusing a PIP larger than the host keeps the pull-back below from pushing x or y below 0.
  if (s.width < 1 || s.height < 1 || s.width > host_size.width || s.height > host_size.height) return false;
  int x = fraction_of(settings.x_position, host_size.width);
  int y = fraction_of(settings.y_position, host_size.height);
  // Example: host 1920 wide, PIP 480, x_position 0.9 gives x = 1728, overhang 288, so x becomes
  // 1440; at 0.74 (x = 1420) the overhang is negative and x stays.
  x -= std::max(0, x + s.width - host_size.width);
  y -= std::max(0, y + s.height - host_size.height);
  place = cv::Rect(x, y, s.width, s.height);
  return true;
}

PipAdd PipList::add_by_source(int host_id, int source_id, cv::Size source_size, cv::Size host_size,
                              const PipSettings& settings) {
  // A negative id is the empty-slot marker, so it could never be stored.
  if (source_id < 0 || source_id == host_id) return PipAdd::kRefused;
  // Removal comes before the size check, so a listed source is toggled off even when its picture
  // now has no size.
  if (remove_by_source(source_id) > 0) return PipAdd::kRemoved;
  Pip pip;
  pip.source_id = source_id;
  const cv::Size s = pip_size(source_size, settings.size);
  if (s.width < 1 || s.height < 1) return PipAdd::kRefused;
  pip.w = s.width;
  pip.h = s.height;
  pip.x = fraction_of(settings.x_position, host_size.width);
  pip.y = fraction_of(settings.y_position, host_size.height);
  // A PIP wider than the host is not refused here; the outer max pins it to the left edge and it
  // overhangs on the right.
  pip.x = std::max(0, pip.x - std::max(0, pip.x + pip.w - host_size.width));
  pip.y = std::max(0, pip.y - std::max(0, pip.y + pip.h - host_size.height));
  // A full list leaves every slot unchanged.
  return add(pip) >= 0 ? PipAdd::kAdded : PipAdd::kRefused;
}

int PipList::add(const Pip& pip) {
  // The first empty slot wins, so slots freed by removal are reused before later ones.
  for (int i = 0; i < kPipSlots; ++i)
    if (slots[i].empty()) {
      slots[i] = pip;
      return i;
    }
  return -1;
}

int PipList::remove_by_source(int source_id) {
  int removed = 0;
  for (Pip& p : slots)
    if (!p.empty() && p.source_id == source_id) {
      // A default Pip has source_id -1, which marks the slot empty.
      p = Pip();
      ++removed;
    }
  return removed;
}

int PipList::count() const {
  // Filled slots are counted wherever they sit; gaps between them are allowed.
  return static_cast<int>(std::count_if(slots.begin(), slots.end(), [](const Pip& p) { return !p.empty(); }));
}

// Items keep a 10-pixel margin and gap. Example: mode 2, n = 1, ph = 120 gives y = 1 * 130 + 10 =
// 140.
cv::Point pip_list_position(int mode, int n, int pw, int ph, int X, int Y) {
  switch (mode) {
    case 2:
      return cv::Point(10, n * (ph + 10) + 10);
    case 3:
      return cv::Point(n * (pw + 10) + 10, 10);
    case 4:
      return cv::Point(n * (pw + 10) + 10, Y - ph - 10);
    default:
      return cv::Point(X - pw - 10, n * (ph + 10) + 10);
  }
}

int draw_embedded_pip(cv::Mat& host, const cv::Mat& pip_frame, const cv::Rect& place, const cv::Scalar& outline,
                      PipScratch& scratch) {
  if (host.empty() || pip_frame.empty() || host.type() != CV_8UC4 || pip_frame.type() != CV_8UC4) return -1;
  // The intersection equals place only when place lies wholly inside the host.
  if (place.width < 1 || place.height < 1 || (place & cv::Rect(0, 0, host.cols, host.rows)) != place) return -1;
  try {
    cv::Mat target = host(place);
    // Straight into the host; only a PIP picture sharing the host's pixels goes through the scratch.
    const bool shared = pip_frame.datastart < host.dataend && host.datastart < pip_frame.dataend;
    if (shared) {
      cv::resize(pip_frame, scratch.resized, place.size(), 0, 0, cv::INTER_LINEAR);
      scratch.resized.copyTo(target);
    } else if (pip_frame.size() == place.size()) {
      pip_frame.copyTo(target);
    } else {
      cv::resize(pip_frame, target, place.size(), 0, 0, cv::INTER_LINEAR);
    }
    // The outline sits on place's own border pixels, over the picture's edge.
    if (outline[0] >= 0 && outline[1] >= 0 && outline[2] >= 0)
      cv::rectangle(host, place, cv::Scalar(outline[0], outline[1], outline[2], 255), 1, cv::LINE_8);
    return 0;
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: draw_embedded_pip: %s\n", e.err.c_str());
  }
  return -1;
}

int draw_pip_list_item(cv::Mat& host, const cv::Mat& pip_frame, int mode, int n, const PipSettings& settings,
                       PipScratch& scratch) {
  if (host.empty() || pip_frame.empty()) return -1;
  const cv::Size s = pip_size(pip_frame.size(), settings.size);
  // 1 means skipped, not an error, so the caller can go on with the next item.
  if (s.width < 1 || s.height < 1) return 1;
  const cv::Point at = pip_list_position(mode, n, s.width, s.height, host.cols, host.rows);
  const cv::Rect place(at, s);
  // Unlike the main PIP there is no pull-back: an item past the host's edge, such as a high n in
  // mode 2, is skipped.
  if (place.x < 0 || place.y < 0 || place.x + place.width > host.cols || place.y + place.height > host.rows) return 1;
  return draw_embedded_pip(host, pip_frame, place, outline_colour(settings), scratch);
}
