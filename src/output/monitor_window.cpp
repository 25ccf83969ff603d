// The monitor window: draws the last picture scaled down by the divisor through the shared-memory X
// image when the display allows it (else the toolkit's image drawing), outlined in the foreground
// colour; dragged with the left button, hidden with Escape, sized from its right-button menu.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "output/monitor_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "ui/palette.h"
#include "ui/picture_blit.h"

namespace {

const char* const kEntries[] = {"Full Size", "Half Size", "Quarter Size", "Hide"};

}  // namespace

MonitorWindow::MonitorWindow(int out_w, int out_h)
    : DragWindow(std::max(1, out_w), std::max(1, out_h), "Monitor Window"),
      base_w_(std::max(1, out_w)),
      base_h_(std::max(1, out_h)),
      blit_(std::make_unique<PictureBlit>()) {
  border(0);
  color(kSlotBackground);
  // Closing through the window manager counts as hiding it.
  callback([](Fl_Widget* w, void*) { static_cast<MonitorWindow*>(w)->HideByUser(); });
  end();
}

MonitorWindow::~MonitorWindow() = default;

void MonitorWindow::SetFrame(const cv::Mat& rgba) {
  if (rgba.empty() || rgba.type() != CV_8UC4) return;
  rgba.copyTo(picture_);  // reuses picture_'s buffer while the size stays
  scaled_stale_ = true;
  Fit();
  redraw();
}

void MonitorWindow::SetDivisor(int divisor) {
  if (divisor != 1 && divisor != 2 && divisor != 4) return;
  divisor_ = divisor;
  scaled_stale_ = true;
  Fit();
  redraw();
}

void MonitorWindow::Fit() {
  const int pw = picture_.empty() ? base_w_ : picture_.cols;
  const int ph = picture_.empty() ? base_h_ : picture_.rows;
  const int ww = std::max(1, pw / divisor_), wh = std::max(1, ph / divisor_);
  if (ww != w() || wh != h()) size(ww, wh);
}

void MonitorWindow::Choose(const std::string& entry) {
  if (entry == kEntries[0]) SetDivisor(1);
  else if (entry == kEntries[1]) SetDivisor(2);
  else if (entry == kEntries[2]) SetDivisor(4);
  else if (entry == kEntries[3]) HideByUser();
}

void MonitorWindow::HideByUser() {
  hide();
  if (on_hidden_) on_hidden_();
}

void MonitorWindow::Popup() {
  Fl_Menu_Item items[5] = {};  // the last stays empty: the end of the menu
  for (int i = 0; i < 4; ++i) items[i].label(kEntries[i]);
  const Fl_Menu_Item* chosen = items[0].popup(Fl::event_x(), Fl::event_y());
  if (chosen && chosen->label()) Choose(chosen->label());
}

void MonitorWindow::draw() {
  if (picture_.empty()) {
    fl_rectf(0, 0, w(), h(), kSlotBackground);
    return;
  }
  const cv::Size size(std::max(1, picture_.cols / divisor_), std::max(1, picture_.rows / divisor_));
  const bool same = size == picture_.size();
  if (!same && (scaled_stale_ || scaled_.size() != size)) {
    cv::resize(picture_, scaled_, size, 0, 0, cv::INTER_LINEAR);
    scaled_stale_ = false;
  }
  const cv::Mat& shown = same ? picture_ : scaled_;
  cv::Mat target = blit_->Buffer(shown.cols, shown.rows);
  if (!target.empty()) {
    // The X image holds blue, green, red: exchange the channels on the way in.
    cv::cvtColor(shown, target, cv::COLOR_RGBA2BGRA);
    blit_->Put(0, 0);
  } else {
    // Straight RGBA is continuous here (a copy or a resize result); the fourth byte is skipped.
    fl_draw_image(shown.data, 0, 0, shown.cols, shown.rows, 4, static_cast<int>(shown.step));
  }
  // Whatever the picture leaves uncovered (a window the manager made larger) stays plain.
  if (shown.cols < w()) fl_rectf(shown.cols, 0, w() - shown.cols, h(), kSlotBackground);
  if (shown.rows < h()) fl_rectf(0, shown.rows, w(), h() - shown.rows, kSlotBackground);
  fl_color(kSlotForeground);
  fl_rect(0, 0, w(), h());
}

int MonitorWindow::handle(int event) {
  // A right press offers the sizes; the rest (moving, Escape) is the tool window's.
  if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
    Popup();
    return 1;
  }
  return DragWindow::handle(event);
}
