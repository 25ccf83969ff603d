// "Box Select": a still picture of the screen on which a rectangle is drawn and accepted.
#include <opencv2/imgproc.hpp>

#include "sources/box_select.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sources/x11_grab.h"
#include "ui/interface_scale.h"
#include "ui/palette.h"

namespace {

struct PendingSelect {
  WindowWatches windows;
  std::function<void(const std::string&)> done;
};

void restore_windows(const WindowWatches& windows) {
  // A window deleted meanwhile has left its watch empty.
  for (const auto& watch : windows)
    if (watch && watch->widget()) static_cast<Fl_Window*>(watch->widget())->show();
}

// One second after the windows were iconified: read the screen and open the still picture.
void open_still_picture_cb(void* data) {
  std::unique_ptr<PendingSelect> pending(static_cast<PendingSelect*>(data));
  RawGrab grab;
  int width = -1, height = -1;
  size_t bytes = 0;
  int bytes_per_pixel = 0;
  // Position 0, 0 and the window's own size are the same in every interface scale.
  unsigned char* pixels = grab_raw_image(grab, 0, 0, 0, &width, &height, &bytes, &bytes_per_pixel);
  if (!pixels) {
    std::fprintf(stderr, "Error: Cannot read the screen.\n");
    restore_windows(pending->windows);
    if (pending->done) pending->done(std::string());
    return;
  }
  cv::Mat rgb;
  cv::cvtColor(cv::Mat(height, width, CV_8UC4, pixels), rgb, cv::COLOR_BGRA2RGB);
  auto* still = new BoxSelectWindow(width, height, rgb.data, std::move(pending->windows), std::move(pending->done));
  still->show();
  still->cursor(FL_CURSOR_CROSS);
}

}  // namespace

BoxSelectWindow::BoxSelectWindow(int width, int height, const unsigned char* rgb, WindowWatches restore,
                                 std::function<void(const std::string&)> done)
    : Fl_Double_Window(0, 0, width, height, "Box Select"),
      picture_(rgb, rgb + static_cast<size_t>(width) * height * 3),
      restore_(std::move(restore)),
      done_(std::move(done)) {
  border(0);
  end();
  // Closed by the window manager: given up, like Escape.
  callback([](Fl_Widget* w, void*) { static_cast<BoxSelectWindow*>(w)->Cancel(); });
}

BoxSelectWindow::~BoxSelectWindow() = default;  // the watches end here, where their type is complete

void BoxSelectWindow::Box(int& left, int& top, int& width, int& height) const {
  left = std::min(x0_, x1_);
  top = std::min(y0_, y1_);
  width = has_box_ ? std::abs(x1_ - x0_) : 0;
  height = has_box_ ? std::abs(y1_ - y0_) : 0;
}

std::string BoxSelectWindow::Address() const {
  int left, top, width, height;
  Box(left, top, width, height);
  if (width <= 0 || height <= 0) return std::string();
  // Desktop areas are in interface units; the picture is in pixels.
  char text[96];
  std::snprintf(text, sizeof(text), "desktop://%d,%d,%d,%d", ui_units(left), ui_units(top), ui_units(width),
                ui_units(height));
  return text;
}

void BoxSelectWindow::draw() {
  fl_draw_image(picture_.data(), 0, 0, w(), h(), 3);
  int left, top, width, height;
  Box(left, top, width, height);
  if (has_box_) {
    fl_color(kSlotHighlight);
    fl_rect(left, top, std::max(width, 1), std::max(height, 1));
  }
}

int BoxSelectWindow::handle(int event) {
  switch (event) {
    case FL_PUSH:
      if (Fl::event_button() == FL_LEFT_MOUSE) {
        x0_ = x1_ = Fl::event_x();
        y0_ = y1_ = Fl::event_y();
        has_box_ = drawing_ = true;
        redraw();
      } else if (Fl::event_button() == FL_RIGHT_MOUSE) {
        Accept();
      }
      return 1;
    case FL_DRAG:
    case FL_RELEASE:
      if (drawing_) {
        x1_ = std::clamp(Fl::event_x(), 0, w());
        y1_ = std::clamp(Fl::event_y(), 0, h());
        if (event == FL_RELEASE) drawing_ = false;
        redraw();
      }
      return 1;
    case FL_KEYBOARD:
      if (Fl::event_key() == FL_Escape) {
        Cancel();
        return 1;
      }
      return 0;
    default:
      return Fl_Double_Window::handle(event);
  }
}

void BoxSelectWindow::Accept() {
  const std::string address = Address();
  if (address.empty()) return;  // a box of no area is ignored: the user may draw again
  Finish(address);
}

void BoxSelectWindow::Cancel() { Finish(std::string()); }

void BoxSelectWindow::Finish(const std::string& address) {
  if (finished_) return;
  finished_ = true;
  restore_windows(restore_);
  hide();
  if (done_) done_(address);
  Fl::delete_widget(this);
}

void box_select(std::vector<Fl_Window*> windows, std::function<void(const std::string&)> done) {
  auto* pending = new PendingSelect;
  for (Fl_Window* w : windows) {
    if (w && w->shown()) {
      w->iconize();
      // Watched: the window may be deleted before the screen is read or the box is given.
      pending->windows.push_back(std::make_unique<Fl_Widget_Tracker>(w));
    }
  }
  pending->done = std::move(done);
  Fl::add_timeout(1.0, open_still_picture_cb, pending);
}

std::string box_select_wait(std::vector<Fl_Window*> windows) {
  std::string result;
  bool answered = false;
  box_select(std::move(windows), [&](const std::string& address) {
    result = address;
    answered = true;
  });
  while (!answered) Fl::wait(0.1);
  return result;
}
