// The monitor window in-process: the picture handed to it appears on screen inside a one-pixel outline
// in the foreground colour, the window follows the divisor and the menu entries, drags with the left
// button, and hides itself on Escape; before a first picture it is plain background.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdlib>
#include <memory>

#include "output/monitor_window.h"
#include "ui/fl_palette.h"
#include "ui/palette.h"

namespace {

// kW and kH both divide exactly by 4 (240 becomes 60 and 120 becomes 30), so every divisor step
// below gives whole-pixel window sizes.
constexpr int kW = 240, kH = 120;
// Expected on-screen colours in R, G, B order, which is the order fl_read_image returns.
const cv::Vec3b kRed(255, 0, 0), kBlue(0, 0, 255);

// Reads the RGB that FLTK holds for a colour index; called with palette slot numbers, so it
// reflects what apply_palette_to_fltk set in SetUp.
cv::Vec3b fltk_colour(int index) {
  unsigned char r, g, b;
  Fl::get_color(static_cast<Fl_Color>(index), r, g, b);
  return cv::Vec3b(r, g, b);
}

// Left half red, right half blue (straight RGBA).
cv::Mat two_colours(int w, int h) {
  // Starts all blue and paints columns 0 to w/2-1 red; the Scalars are straight RGBA, so for w =
  // 240 sampling at w/4 = 60 and 3w/4 = 180 lands well inside each half.
  cv::Mat m(h, w, CV_8UC4, cv::Scalar(0, 0, 255, 255));
  m(cv::Rect(0, 0, w / 2, h)).setTo(cv::Scalar(255, 0, 0, 255));
  return m;
}

// Each test gets a freshly shown MonitorWindow under the non-light default palette; hidden_ counts
// the on_hidden callbacks so hiding by menu or by Escape can be checked to fire exactly once.
class MonitorWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    apply_palette_to_fltk(default_palette(false));
    window_ = std::make_unique<MonitorWindow>(kW, kH);
    window_->on_hidden([this] { ++hidden_; });
    window_->show();
  }
  void TearDown() override {
    // The window is destroyed first, then FLTK's pushed and below-mouse widgets are cleared, since
    // the pointer() events may have left them naming the window just deleted.
    window_.reset();
    Fl::pushed(nullptr);
    Fl::belowmouse(nullptr);
  }

  // Waits until the server shows the window at its current size, then reads the colour at (x, y).
  cv::Vec3b on_screen(int x, int y) {
    MonitorWindow* w = window_.get();
    // Polls up to 200 times at 20 ms (about 4 s) until the server reports the window viewable at
    // the size FLTK holds, because a resize from SetDivisor reaches the server later; if it never
    // matches, the pixel is read anyway.
    for (int i = 0; i < 200; ++i) {
      XWindowAttributes a;
      if (w->shown() && XGetWindowAttributes(fl_display, fl_xid(w), &a) && a.map_state == IsViewable &&
          a.width == w->w() && a.height == w->h())
        break;
      Fl::wait(0.02);
    }
    // Redraw, flush and a few more event cycles so the new drawing has reached the server before
    // the single pixel is read.
    w->redraw();
    Fl::flush();
    for (int i = 0; i < 5; ++i) Fl::wait(0.02);
    w->make_current();
    unsigned char rgb[3] = {0, 0, 0};
    fl_read_image(rgb, x, y, 1, 1);
    return cv::Vec3b(rgb[0], rgb[1], rgb[2]);
  }

  // Fakes a mouse event: sets the screen and window-relative positions, the button in e_keysym and
  // the held-button state (cleared on release), then dispatches through Fl::handle as a real event
  // would be; returns the handler's result.
  int pointer(int event, int x_root, int y_root, int button) {
    Fl::e_x_root = x_root;
    Fl::e_y_root = y_root;
    Fl::e_x = x_root - window_->x();
    Fl::e_y = y_root - window_->y();
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = event == FL_RELEASE ? 0 : FL_BUTTON(button);
    return Fl::handle(event, window_.get());
  }

  std::unique_ptr<MonitorWindow> window_;
  int hidden_ = 0;
};

TEST_F(MonitorWindowGui, BeforeAFirstPictureTheWindowIsPlainBackground) {
  EXPECT_STREQ(window_->label(), "Monitor Window");
  EXPECT_EQ(window_->border(), 0);
  EXPECT_EQ(window_->divisor(), 1);
  EXPECT_EQ(window_->w(), kW);
  EXPECT_EQ(window_->h(), kH);
  // Without distinct background and foreground colours the outline checks below could pass on a
  // blank window.
  ASSERT_NE(fltk_colour(kSlotBackground), fltk_colour(kSlotForeground));
  EXPECT_EQ(on_screen(kW / 2, kH / 2), fltk_colour(kSlotBackground));
  EXPECT_EQ(on_screen(0, 0), fltk_colour(kSlotBackground));
}

TEST_F(MonitorWindowGui, ThePictureIsShownInsideTheOutlineAtEveryDivisor) {
  const cv::Vec3b outline = fltk_colour(kSlotForeground);
  ASSERT_NE(outline, kRed);
  ASSERT_NE(outline, kBlue);
  cv::Mat frame = two_colours(kW, kH);
  window_->SetFrame(frame);
  // Painting the caller's Mat green after SetFrame would show green on screen if the window shared
  // its buffer.
  frame.setTo(cv::Scalar(0, 255, 0, 255));  // the window keeps its own copy
  struct Step {
    int divisor;
    int w, h;
  };
  // Window sizes go 240x120, 120x60, 60x30 and back to 240x120; the sampled points are the two
  // corners and the top, right and bottom edges, all on the one-pixel outline.
  for (const Step& s : {Step{1, kW, kH}, Step{2, kW / 2, kH / 2}, Step{4, kW / 4, kH / 4}, Step{1, kW, kH}}) {
    window_->SetDivisor(s.divisor);
    EXPECT_EQ(window_->divisor(), s.divisor);
    EXPECT_EQ(window_->w(), s.w);
    EXPECT_EQ(window_->h(), s.h);
    EXPECT_EQ(on_screen(s.w / 4, s.h / 2), kRed) << "divisor " << s.divisor;
    EXPECT_EQ(on_screen(3 * s.w / 4, s.h / 2), kBlue) << "divisor " << s.divisor;
    for (const cv::Point& p : {cv::Point(0, 0), cv::Point(s.w - 1, s.h - 1), cv::Point(s.w / 4, 0),
                               cv::Point(s.w - 1, s.h / 2), cv::Point(3 * s.w / 4, s.h - 1)})
      EXPECT_EQ(on_screen(p.x, p.y), outline) << "divisor " << s.divisor << " at " << p;
  }
  // An unsupported divisor falls back to 1.
  window_->SetDivisor(3);  // not a size the menu offers
  EXPECT_EQ(window_->divisor(), 1);
}

TEST_F(MonitorWindowGui, ANewPictureSizeRefitsTheWindow) {
  window_->SetDivisor(2);
  // A 160x90 picture at divisor 2 gives 80x45; x = 20 and x = 60 are the quarter points of each
  // half, and y = 22 is the middle row.
  window_->SetFrame(two_colours(160, 90));
  EXPECT_EQ(window_->w(), 80);
  EXPECT_EQ(window_->h(), 45);
  EXPECT_EQ(on_screen(20, 22), kRed);
  EXPECT_EQ(on_screen(60, 22), kBlue);
}

TEST_F(MonitorWindowGui, MenuEntriesSetTheDivisorOrHide) {
  window_->SetFrame(two_colours(kW, kH));
  struct Case {
    const char* entry;
    int divisor;
  };
  // "Bigger" from full size stays at divisor 1; each entry's width is kW divided by its divisor.
  for (const Case& c : {Case{"Half Size", 2}, Case{"Quarter Size", 4}, Case{"Full Size", 1}, Case{"Bigger", 1}}) {
    window_->Choose(c.entry);
    EXPECT_EQ(window_->divisor(), c.divisor) << c.entry;
    EXPECT_EQ(window_->w(), kW / c.divisor) << c.entry;
  }
  EXPECT_TRUE(window_->shown());
  window_->Choose("Hide");
  EXPECT_FALSE(window_->shown());
  EXPECT_EQ(hidden_, 1);
}

TEST_F(MonitorWindowGui, LeftDragMovesTheWindowAndEscapeHidesIt) {
  // Waits for the window to be mapped so x() and y() are its placed position before dragging.
  on_screen(1, 1);
  const int x0 = window_->x(), y0 = window_->y();
  // Pressed at +10,+10 and released at +40,+30, a total motion of (30, 20), which the window must
  // follow exactly.
  pointer(FL_PUSH, x0 + 10, y0 + 10, FL_LEFT_MOUSE);
  pointer(FL_DRAG, x0 + 25, y0 + 14, FL_LEFT_MOUSE);
  pointer(FL_DRAG, x0 + 40, y0 + 30, FL_LEFT_MOUSE);
  pointer(FL_RELEASE, x0 + 40, y0 + 30, FL_LEFT_MOUSE);
  EXPECT_EQ(window_->x(), x0 + 30);
  EXPECT_EQ(window_->y(), y0 + 20);
  // A middle-button drag does not move it.
  pointer(FL_PUSH, x0 + 40, y0 + 30, FL_MIDDLE_MOUSE);
  pointer(FL_DRAG, x0 + 90, y0 + 90, FL_MIDDLE_MOUSE);
  pointer(FL_RELEASE, x0 + 90, y0 + 90, FL_MIDDLE_MOUSE);
  EXPECT_EQ(window_->x(), x0 + 30);

  // An ordinary key leaves the window shown; only Escape hides it and reports the event as
  // handled.
  Fl::e_keysym = 'a';
  Fl::handle(FL_KEYBOARD, window_.get());
  EXPECT_TRUE(window_->shown());
  Fl::e_keysym = FL_Escape;
  EXPECT_EQ(Fl::handle(FL_KEYBOARD, window_.get()), 1);
  EXPECT_FALSE(window_->shown());
  EXPECT_EQ(hidden_, 1);
}

}  // namespace
