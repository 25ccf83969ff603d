// The standalone window's drawing and its polling timer.
#include <opencv2/imgproc.hpp>

#include "ui/standalone_window.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "ui/palette.h"
#include "video/area_resize.h"
#include "video/cubic_resize.h"
#include "video/frame_fingerprint.h"

namespace {

// Rearms itself after each poll, so the window is polled every 10 ms from construction until the
// destructor removes the timeout.
void poll_cb(void* data) {
  static_cast<StandaloneWindow*>(data)->Poll();
  Fl::repeat_timeout(0.01, poll_cb, data);
}

}  // namespace

StandaloneWindow::StandaloneWindow(int width, int height, std::function<StandalonePicture()> picture)
    : Fl_Double_Window(std::max(16, width), std::max(16, height), "Standalone"), picture_(std::move(picture)) {
  end();
  resizable(this);
  // Closed by the window manager: hidden, to be shown again by the button.
  callback([](Fl_Widget* w, void*) { w->hide(); });
  Fl::add_timeout(0.01, poll_cb, this);
}

StandaloneWindow::~StandaloneWindow() { Fl::remove_timeout(poll_cb, this); }

// Both sides use the tighter ratio. For example, 1920x1080 in an 800x600 window gives min(0.4167,
// 0.5556), which yields an 800x450 place at the top left. Empty sizes give an empty rectangle,
// which draw treats as no picture.
cv::Rect StandaloneWindow::FittedPlace(cv::Size picture, cv::Size window) {
  if (picture.width < 1 || picture.height < 1 || window.width < 1 || window.height < 1) return cv::Rect();
  const double scale = std::min(static_cast<double>(window.width) / picture.width,
                                static_cast<double>(window.height) / picture.height);
  return cv::Rect(0, 0, std::max(1, static_cast<int>(picture.width * scale)),
                  std::max(1, static_cast<int>(picture.height * scale)));
}

// A fingerprint the owner already knows saves reading the frame; otherwise the whole frame is
// read, so `frame` must be non-null here.
uint64_t StandaloneWindow::FingerprintOf(const StandalonePicture& p) const {
  return p.fingerprint_known ? p.fingerprint : frame_fingerprint(*p.frame);
}

void StandaloneWindow::Poll() {
  // A hidden window does no work; the picture is looked at again once the window is visible.
  if (!shown() || !visible() || !picture_) return;
  const StandalonePicture p = picture_();
  const bool has = p.frame && !p.frame->empty() && p.frame->type() == CV_8UC4;
  if (!has) {
    // Only the change from a picture to none redraws. Clearing has_picture_ and generation_ makes
    // the next picture count as new.
    if (has_picture_) redraw();  // the source is gone: the window goes blank
    has_picture_ = false;
    generation_ = -1;
    return;
  }
  // The picture is read only when its owner may have changed it, and drawn only when it did.
  if (has_picture_ && !p.fingerprint_known && p.generation == generation_) return;
  // With an unknown fingerprint, a new generation leads to hashing. A hash equal to the last one
  // still skips the redraw.
  generation_ = p.generation;
  const uint64_t print = FingerprintOf(p);
  if (has_picture_ && print == fingerprint_) return;
  fingerprint_ = print;
  has_picture_ = true;
  redraw();
}

void StandaloneWindow::Scale(const cv::Mat& frame, cv::Mat& out, cv::Size size, bool server_order) {
  // The same size only converts channel order or copies. Smaller or equal in both directions uses
  // area averaging; larger in either direction uses cubic.
  if (size == frame.size()) {
    if (server_order) cv::cvtColor(frame, out, cv::COLOR_RGBA2BGRA);
    else frame.copyTo(out);
  } else if (size.width <= frame.cols && size.height <= frame.rows) {
    // The resizers are created on first need and then kept, so their cached weights carry over
    // between drawings of the same sizes.
    if (!area_) area_ = std::make_unique<AreaResizer>();
    area_resize(frame, out, size, *area_, AreaKernel::fastest, server_order);
  } else {
    if (!cubic_) cubic_ = std::make_unique<CubicResizer>();
    cubic_resize(frame, out, size, *cubic_, server_order);
  }
  ++scalings_;
}

void StandaloneWindow::draw() {
  const StandalonePicture p = picture_ ? picture_() : StandalonePicture{};
  const cv::Mat* frame = p.frame;
  const cv::Rect place = frame && !frame->empty() && frame->type() == CV_8UC4
                             ? FittedPlace(frame->size(), cv::Size(w(), h()))
                             : cv::Rect();
  // The background only where the picture is not.
  const Fl_Color background = static_cast<Fl_Color>(kSlotBackground);
  // Without a valid frame, or with an empty window, the whole window is background.
  if (place.area() == 0) {
    fl_rectf(0, 0, w(), h(), background);
    return;
  }
  // The right strip covers the full height, and the strip below covers only the picture's width,
  // so the corner is filled once.
  if (place.width < w()) fl_rectf(place.width, 0, w() - place.width, h(), background);
  if (place.height < h()) fl_rectf(0, place.height, place.width, h() - place.height, background);
  // Exposures and moves put the picture already in the buffer; only a new picture or size is scaled.
  const uint64_t print = FingerprintOf(p);
  // When blit_ offers a buffer, the picture is scaled straight into it in the server's channel
  // order. It is rescaled only when the buffer memory, the picture or the size changed.
  cv::Mat target = blit_.Buffer(place.width, place.height);
  if (!target.empty()) {
    if (target.data != filled_data_ || print != filled_fingerprint_ || place.size() != filled_size_) {
      Scale(*frame, target, place.size(), true);
      filled_data_ = target.data;
      filled_fingerprint_ = print;
      filled_size_ = place.size();
    }
    blit_.Put(0, 0);
    return;
  }
  // Without a buffer, scaled_ keeps RGBA for fl_draw_image. filled_data_ is cleared so that a
  // buffer offered later gets filled before it is put.
  if (scaled_.empty() || print != filled_fingerprint_ || place.size() != filled_size_) {
    Scale(*frame, scaled_, place.size(), false);
    filled_data_ = nullptr;
    filled_fingerprint_ = print;
    filled_size_ = place.size();
  }
  fl_draw_image(scaled_.data, 0, 0, scaled_.cols, scaled_.rows, 4);
}
