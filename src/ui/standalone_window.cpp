// The standalone window's drawing and its polling timer.
#include <opencv2/imgproc.hpp>

#include "ui/standalone_window.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "ui/palette.h"
#include "video/frame_fingerprint.h"

namespace {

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

cv::Rect StandaloneWindow::FittedPlace(cv::Size picture, cv::Size window) {
  if (picture.width < 1 || picture.height < 1 || window.width < 1 || window.height < 1) return cv::Rect();
  const double scale = std::min(static_cast<double>(window.width) / picture.width,
                                static_cast<double>(window.height) / picture.height);
  return cv::Rect(0, 0, std::max(1, static_cast<int>(picture.width * scale)),
                  std::max(1, static_cast<int>(picture.height * scale)));
}

void StandaloneWindow::Poll() {
  if (!shown() || !visible() || !picture_) return;
  const StandalonePicture p = picture_();
  const bool has = p.frame && !p.frame->empty() && p.frame->type() == CV_8UC4;
  if (!has) {
    if (has_picture_) redraw();  // the source is gone: the window goes blank
    has_picture_ = false;
    generation_ = -1;
    return;
  }
  // The picture is read only when its owner may have changed it, and drawn only when it did.
  if (has_picture_ && p.generation == generation_) return;
  generation_ = p.generation;
  const uint64_t print = frame_fingerprint(*p.frame);
  if (has_picture_ && print == fingerprint_) return;
  fingerprint_ = print;
  has_picture_ = true;
  redraw();
}

void StandaloneWindow::draw() {
  fl_rectf(0, 0, w(), h(), static_cast<Fl_Color>(kSlotBackground));
  const StandalonePicture p = picture_ ? picture_() : StandalonePicture{};
  const cv::Mat* frame = p.frame;
  if (!frame || frame->empty() || frame->type() != CV_8UC4) return;
  const cv::Rect place = FittedPlace(frame->size(), cv::Size(w(), h()));
  if (place.area() == 0) return;
  if (place.size() == frame->size()) {
    if (frame->isContinuous()) fl_draw_image(frame->data, 0, 0, frame->cols, frame->rows, 4);
    return;
  }
  // Exposures and moves draw the picture already scaled; only a new picture or size is scaled again.
  const uint64_t print = has_picture_ ? fingerprint_ : frame_fingerprint(*frame);
  if (scaled_.empty() || print != scaled_fingerprint_ || scaled_for_ != place.size()) {
    cv::resize(*frame, scaled_, place.size(), 0, 0, place.width < frame->cols ? cv::INTER_AREA : cv::INTER_LINEAR);
    scaled_fingerprint_ = print;
    scaled_for_ = place.size();
    ++scalings_;
  }
  fl_draw_image(scaled_.data, 0, 0, scaled_.cols, scaled_.rows, 4);
}
