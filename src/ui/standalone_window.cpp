// The standalone window's drawing and its redraw timer.
#include <opencv2/imgproc.hpp>

#include "ui/standalone_window.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "ui/palette.h"

namespace {

void redraw_cb(void* data) {
  auto* window = static_cast<StandaloneWindow*>(data);
  if (window->shown() && window->visible()) window->redraw();
  Fl::repeat_timeout(0.01, redraw_cb, data);
}

}  // namespace

StandaloneWindow::StandaloneWindow(int width, int height, std::function<const cv::Mat*()> picture)
    : Fl_Double_Window(std::max(16, width), std::max(16, height), "Standalone"), picture_(std::move(picture)) {
  end();
  resizable(this);
  // Closed by the window manager: hidden, to be shown again by the button.
  callback([](Fl_Widget* w, void*) { w->hide(); });
  Fl::add_timeout(0.01, redraw_cb, this);
}

StandaloneWindow::~StandaloneWindow() { Fl::remove_timeout(redraw_cb, this); }

cv::Rect StandaloneWindow::FittedPlace(cv::Size picture, cv::Size window) {
  if (picture.width < 1 || picture.height < 1 || window.width < 1 || window.height < 1) return cv::Rect();
  const double scale = std::min(static_cast<double>(window.width) / picture.width,
                                static_cast<double>(window.height) / picture.height);
  return cv::Rect(0, 0, std::max(1, static_cast<int>(picture.width * scale)),
                  std::max(1, static_cast<int>(picture.height * scale)));
}

void StandaloneWindow::draw() {
  fl_rectf(0, 0, w(), h(), static_cast<Fl_Color>(kSlotBackground));
  const cv::Mat* frame = picture_ ? picture_() : nullptr;
  if (!frame || frame->empty() || frame->type() != CV_8UC4) return;
  const cv::Rect place = FittedPlace(frame->size(), cv::Size(w(), h()));
  if (place.area() == 0) return;
  if (place.size() == frame->size()) {
    if (frame->isContinuous()) fl_draw_image(frame->data, 0, 0, frame->cols, frame->rows, 4);
    return;
  }
  cv::resize(*frame, scaled_, place.size(), 0, 0, place.width < frame->cols ? cv::INTER_AREA : cv::INTER_LINEAR);
  fl_draw_image(scaled_.data, 0, 0, scaled_.cols, scaled_.rows, 4);
}
