// Screen and window capture against the test display: known windows placed on the screen and read
// back through the root window (shared memory, the protocol, the pixmap detour, the interface scale),
// the desktop picture with pointer and click circles, desktop and window sources, a covered and a
// vanished window, the client list, Window Select and Box Select.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Ours first: they bring OpenCV headers, which must precede the X11 ones.
#include "../support/fake_camera_host.h"
#include "app/my_win.h"
#include "sources/new_source_window.h"
#include "sources/source_table.h"
#include "sources/box_select.h"
#include "sources/desktop_grabber.h"
#include "sources/window_capture.h"
#include "sources/window_select.h"
#include "sources/x11_grab.h"
#include "ui/interface_scale.h"

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "sources/x11_image.h"

namespace {

using Colours = std::array<unsigned long, 4>;  // top left, top right, bottom left, bottom right
// Checks screen and window capture on a live X display. TestWindow puts windows of four coloured
// quadrants at known places, painted by the server from a pixmap; the tests then read them back
// through grab_raw_image, DesktopGrabber, WindowCapture, desktop and window sources in a
// FakeCameraHost, the window manager's client list, Window Select and Box Select, and sample
// centres and corners with expect_quadrants. The fixture skips without DISPLAY, sets interface
// scale 1 and parks the pointer in SetUp, and TearDown restores scale 1 and shared memory, so
// settings one test changes do not reach the next. Tests that need a window manager or XTest skip
// when the display lacks one.
const Colours kFour = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};
const Colours kMagenta = {0xff00ff, 0xff00ff, 0xff00ff, 0xff00ff};
const Colours kRed = {0xff0000, 0xff0000, 0xff0000, 0xff0000};

// Splits 0xRRGGBB into opaque RGBA bytes by shifting and truncating: 0xffff00 gives 255, 255, 0,
// 255.
cv::Vec4b rgba_of(unsigned long colour) {
  return cv::Vec4b(static_cast<uchar>(colour >> 16), static_cast<uchar>(colour >> 8), static_cast<uchar>(colour), 255);
}
// Runs the FLTK loop in 10 ms waits until the time is up, so X and FLTK events are handled while
// the test waits, which a plain sleep would not do.
void settle(int ms = 100) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) Fl::wait(0.01);
}

// The still picture Box Select opens about a second after it was asked for (null after 3 s).
BoxSelectWindow* wait_for_still_picture() {
  // 300 rounds of 10 ms, about 3 s; each round looks through the open FLTK windows for the Box
  // Select window.
  for (int i = 0; i < 300; ++i) {
    settle(10);
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
      if (auto* b = dynamic_cast<BoxSelectWindow*>(w)) return b;
  }
  return nullptr;
}

// A window of four coloured quadrants, painted by the server itself from a background pixmap, so
// that it needs no event handling. Placed exactly (override-redirect) unless `managed`.
class TestWindow {
 public:
  // Maps the window and waits until it is viewable, so a grab right after construction sees it;
  // managed windows go through the window manager, which may move them.
  TestWindow(int x, int y, int w, int h, const Colours& colours, bool managed = false, const std::string& title = "")
      : display_(x11_display()), w_(w), h_(h) {
    const Window root = DefaultRootWindow(display_);
    const int depth = DefaultDepth(display_, DefaultScreen(display_));
    // The pixmap has the screen's default depth so it can serve as the window's background.
    pixmap_ = XCreatePixmap(display_, root, static_cast<unsigned>(w), static_cast<unsigned>(h), static_cast<unsigned>(depth));
    GC gc = XCreateGC(display_, pixmap_, 0, nullptr);
    // For odd sizes the right and bottom quadrants take the extra pixel: w = 5 gives columns 0 to
    // 1 and 2 to 4.
    const int hw = w / 2, hh = h / 2;
    const int rects[4][4] = {{0, 0, hw, hh}, {hw, 0, w - hw, hh}, {0, hh, hw, h - hh}, {hw, hh, w - hw, h - hh}};
    for (int i = 0; i < 4; ++i) {
      // The colours go to XSetForeground as pixel values, so the pixel checks expect 0xRRGGBB to
      // be the display's pixel layout.
      XSetForeground(display_, gc, colours[i]);
      XFillRectangle(display_, pixmap_, gc, rects[i][0], rects[i][1], static_cast<unsigned>(rects[i][2]),
                     static_cast<unsigned>(rects[i][3]));
    }
    XFreeGC(display_, gc);
    XSetWindowAttributes attributes;
    // Override-redirect keeps the window manager out, so the window sits exactly at x, y; managed
    // windows are left to it.
    attributes.override_redirect = managed ? False : True;
    attributes.background_pixmap = pixmap_;
    id_ = XCreateWindow(display_, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, CopyFromParent,
                        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attributes);
    // Only titled windows get a name; untitled ones are listed as N/A.
    if (!title.empty()) XStoreName(display_, id_, title.c_str());
    if (managed) {
      XSizeHints hints{};
      // USPosition and USSize ask the window manager to keep the given place and size.
      hints.flags = USPosition | USSize;
      hints.x = x;
      hints.y = y;
      hints.width = w;
      hints.height = h;
      XSetWMNormalHints(display_, id_, &hints);
    }
    XMapRaised(display_, id_);
    // XSync sends the requests before waiting; the loop then waits up to 100 x 20 ms for the map
    // to take effect.
    XSync(display_, False);
    for (int i = 0; i < 100 && !Viewable(); ++i) settle(20);
  }
  // The window goes first, then the pixmap it uses as background.
  ~TestWindow() {
    Destroy();
    XFreePixmap(display_, pixmap_);
    XSync(display_, False);
  }
  // Clearing id_ makes a second call, including the one in the destructor, do nothing, so a test
  // can remove the window early.
  void Destroy() {
    if (!id_) return;
    XDestroyWindow(display_, id_);
    XSync(display_, False);
    id_ = 0;
  }
  // False also once the window is gone and its attributes cannot be read.
  bool Viewable() {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, id_, &a) && a.map_state == IsViewable;
  }
  unsigned long Id() const { return id_; }

 private:
  Display* display_;
  Window id_ = 0;
  Pixmap pixmap_ = 0;
  int w_, h_;
};

// The four quadrant centres and the four corners of a w x h picture hold the four colours.
template <typename At>
void expect_quadrants(At at, int w, int h, const Colours& c, const std::string& what) {
  // k = 0 samples a quadrant's centre, k = 1 its outer corner: for w = 200, x is 50 or 0 on the
  // left and 150 or 199 on the right; the colour index row * 2 + col follows the Colours order.
  const int xs[2][2] = {{w / 4, 0}, {3 * w / 4, w - 1}};
  const int ys[2][2] = {{h / 4, 0}, {3 * h / 4, h - 1}};
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col)
      for (int k = 0; k < 2; ++k)
        EXPECT_EQ(at(xs[col][k], ys[row][k], c[row * 2 + col]), true)
            << what << ": quadrant " << row * 2 + col << " at " << xs[col][k] << "," << ys[row][k];
}

void expect_bgrx_quadrants(const unsigned char* pixels, int w, int h, const Colours& c) {
  expect_quadrants(
      [&](int x, int y, unsigned long colour) {
        // Pixels are 4 bytes each, blue, green, red, unused, in rows of exactly w pixels, which
        // grab checks through the byte count.
        const unsigned char* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
        // Red 0xff0000 must read as bytes 0, 0, 255.
        return cv::Vec3b(p[0], p[1], p[2]) == cv::Vec3b(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255);
      },
      w, h, c, "grab");
}

void expect_rgba_quadrants(const cv::Mat& frame, const Colours& c, const std::string& what) {
  // A failing ASSERT here ends only this helper, not the calling test.
  ASSERT_EQ(frame.type(), CV_8UC4) << what;
  expect_quadrants([&](int x, int y, unsigned long colour) { return frame.at<cv::Vec4b>(y, x) == rgba_of(colour); },
                   frame.cols, frame.rows, c, what);
}

class ScreenCaptureGui : public ::testing::Test {
 protected:
  // fl_open_display connects FLTK before x11_display is read.
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    fl_open_display();
    display_ = x11_display();
    ASSERT_NE(display_, nullptr);
    ASSERT_TRUE(x11_screen_size(&screen_w_, &screen_h_));
    set_interface_scale(1);
    MovePointer(5, screen_h_ - 5);  // out of the way of every test picture
  }
  // Restores what individual tests change, whether they passed or not.
  void TearDown() override {
    set_interface_scale(1);
    XImageBuffer::AllowSharedMemory(true);
  }
  void MovePointer(int x, int y) {
    // Absolute root coordinates (source None); XSync makes the move take effect before the next
    // grab reads the pointer.
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
  }
  Display* display_ = nullptr;
  int screen_w_ = 0, screen_h_ = 0;
};

// w and h go in as the size asked and come back as the size read; window 0 reads the root at x, y.
// Each buffer returned must be w * h * 4 bytes at 4 bytes a pixel.
unsigned char* grab(RawGrab& g, unsigned long window, int x, int y, int& w, int& h) {
  size_t bytes = 0;
  int bytes_per_pixel = 0;
  unsigned char* p = grab_raw_image(g, window, x, y, &w, &h, &bytes, &bytes_per_pixel);
  if (p) {
    EXPECT_EQ(bytes, static_cast<size_t>(w) * h * 4);
    EXPECT_EQ(bytes_per_pixel, 4);
  }
  return p;
}

// ---- grab_raw_image ----

TEST_F(ScreenCaptureGui, RootGrabThroughSharedMemoryReadsTheWindowAtItsPlace) {
  // The window and the grab rectangle coincide, so the picture is the four quadrants edge to edge.
  TestWindow window(100, 120, 200, 100, kFour);
  RawGrab g;
  int w = 200, h = 100;
  const unsigned char* p = grab(g, 0, 100, 120, w, h);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(g.Shared());
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  expect_bgrx_quadrants(p, w, h, kFour);
}

TEST_F(ScreenCaptureGui, WithoutSharedMemoryTheProtocolGivesTheSamePixels) {
  // Turned off before the grab; TearDown turns it back on.
  XImageBuffer::AllowSharedMemory(false);
  TestWindow window(100, 120, 200, 100, kFour);
  RawGrab g;
  int w = 200, h = 100;
  const unsigned char* p = grab(g, 0, 100, 120, w, h);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(g.Shared());
  expect_bgrx_quadrants(p, w, h, kFour);
}

TEST_F(ScreenCaptureGui, RectangleBeyondTheScreenIsReadThroughAPixmapBlackOutside) {
  // The window's left edge is at screen_w - 100; the grab starts 50 pixels later and is 100 wide,
  // so columns 0 to 49 are the window's right half and 50 to 99 lie beyond the screen.
  TestWindow window(screen_w_ - 100, 300, 100, 100, kFour);
  RawGrab g;
  int w = 100, h = 100;
  const unsigned char* p = grab(g, 0, screen_w_ - 50, 300, w, h);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(w, 100);
  auto at = [&](int x, int y) {
    const unsigned char* q = p + (static_cast<size_t>(y) * w + x) * 4;
    return cv::Vec3b(q[0], q[1], q[2]);
  };
  // The window's right half, then nothing.
  EXPECT_EQ(at(0, 0), cv::Vec3b(0, 255, 0));
  // In the grab's blue-green-red order, 0, 255, 0 is green and 0, 255, 255 yellow.
  EXPECT_EQ(at(49, 49), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(at(0, 99), cv::Vec3b(0, 255, 255));
  EXPECT_EQ(at(49, 50), cv::Vec3b(0, 255, 255));
  for (int y : {0, 50, 99})
    for (int x : {50, 75, 99}) EXPECT_EQ(at(x, y), cv::Vec3b(0, 0, 0)) << x << "," << y;
}

TEST_F(ScreenCaptureGui, RectangleBelowTheScreenIsReadThroughAPixmapToo) {
  // A window of 120 x 60 on the bottom edge; the grab asks for 100 rows, so rows 60 to 99 are
  // below the screen.
  TestWindow window(400, screen_h_ - 60, 120, 60, kFour);
  RawGrab g;
  int w = 120, h = 100;
  const unsigned char* p = grab(g, 0, 400, screen_h_ - 60, w, h);
  ASSERT_NE(p, nullptr);
  auto at = [&](int x, int y) {
    const unsigned char* q = p + (static_cast<size_t>(y) * w + x) * 4;
    return cv::Vec3b(q[0], q[1], q[2]);
  };
  // Row 10, column 10 is the top-left quadrant, red, read as 0, 0, 255; row 59, column 110 is the
  // bottom-right, yellow.
  EXPECT_EQ(at(10, 10), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(at(110, 59), cv::Vec3b(0, 255, 255));
  EXPECT_EQ(at(10, 60), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(at(110, 99), cv::Vec3b(0, 0, 0));
}

TEST_F(ScreenCaptureGui, NegativePositionCountsAsZero) {
  TestWindow window(0, 400, 100, 100, kFour);
  RawGrab g;
  int w = 100, h = 100;
  // x = -30 is read as 0, where the window starts, so the grab shows the whole window.
  const unsigned char* p = grab(g, 0, -30, 400, w, h);
  ASSERT_NE(p, nullptr);
  expect_bgrx_quadrants(p, w, h, kFour);
}

TEST_F(ScreenCaptureGui, ResLineIsPrintedOncePerBufferSize) {
  TestWindow window(100, 120, 200, 100, kFour);
  RawGrab g;
  // The RES lines go to standard output, captured to count them.
  testing::internal::CaptureStdout();
  // Two grabs at each of two sizes print a line only when the size changes: 2 lines, not 4.
  for (auto size : {std::pair{200, 100}, std::pair{200, 100}, std::pair{100, 50}, std::pair{100, 50}}) {
    int w = size.first, h = size.second;
    EXPECT_NE(grab(g, 0, 100, 120, w, h), nullptr);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "RES: 200 100\nRES: 100 50\n");
}

TEST_F(ScreenCaptureGui, AWindowIsGrabbedAtItsOwnSize) {
  TestWindow window(150, 160, 120, 80, kFour);
  RawGrab g;
  // Sizes start at -1; the grab of a window fills in its own size, 120 x 80, with x, y 0 relative
  // to the window.
  int w = -1, h = -1;
  const unsigned char* p = grab(g, window.Id(), 0, 0, w, h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 80);
  expect_bgrx_quadrants(p, w, h, kFour);
}

TEST_F(ScreenCaptureGui, InterfaceScaleMultipliesTheRectangle) {
  TestWindow window(100, 120, 200, 100, kFour);
  // At scale 2 the rectangle 50, 60, 100 x 50 in units becomes 100, 120, 200 x 100 in pixels, the
  // window exactly.
  set_interface_scale(2);
  RawGrab g;
  int w = 100, h = 50;
  const unsigned char* p = grab(g, 0, 50, 60, w, h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  expect_bgrx_quadrants(p, w, h, kFour);
}

TEST_F(ScreenCaptureGui, AVanishedWindowGivesNothingQuietly) {
  unsigned long gone;
  {
    TestWindow window(100, 100, 50, 50, kFour);
    // The window is destroyed at the end of the block, so gone names no window.
    gone = window.Id();
  }
  RawGrab g;
  // Five failed grabs and a failed picture must write nothing to standard error.
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) {
    int w = -1, h = -1;
    EXPECT_EQ(grab(g, gone, 0, 0, w, h), nullptr);
  }
  cv::Mat rgb;
  EXPECT_FALSE(x11_grab_window_image(gone, rgb));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ScreenCaptureGui, ErrorTrapCatchesOnlyItsOwnRequests) {
  // The trap set around the bad request catches its error; the outer trap, set earlier, does not
  // see it.
  XErrorTrap outer(display_);
  {
    XErrorTrap inner(display_);
    XWindowAttributes a;
    XGetWindowAttributes(display_, 0x7ffffff0, &a);  // no such window
    EXPECT_TRUE(inner.Failed());
  }
  EXPECT_FALSE(outer.Failed());
}

// ---- the desktop picture ----

TEST_F(ScreenCaptureGui, DesktopImageAtTheAreaSizeIsOpaqueRgba) {
  TestWindow window(100, 120, 200, 100, kFour);
  DesktopGrabber desktop;
  desktop.area = {100, 120, 200, 100};
  // render_mouse 0 keeps the pointer out of the picture; Grab returns 0 for a good frame and -1
  // for a bad one.
  desktop.render_mouse = 0;
  ASSERT_EQ(desktop.Grab(1, 1920, 1080), 0);
  ASSERT_EQ(desktop.image.size(), cv::Size(200, 100));
  expect_rgba_quadrants(desktop.image, kFour, "desktop");
}

TEST_F(ScreenCaptureGui, DesktopImageKeepsItsMemoryFromGrabToGrab) {
  DesktopGrabber desktop;
  desktop.area = {0, 0, 640, 360};
  ASSERT_EQ(desktop.Grab(1, 1920, 1080), 0);
  // The buffer's address before five more grabs of the same size; it must not change.
  const uchar* memory = desktop.image.data;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(desktop.Grab(1, 1920, 1080), 0);
    EXPECT_EQ(desktop.image.data, memory) << "grab " << i;
  }
}

TEST_F(ScreenCaptureGui, FitZeroFitsTheDesktopIntoTheOutputSize) {
  TestWindow window(100, 120, 200, 100, kFour);
  DesktopGrabber desktop;
  desktop.area = {100, 120, 200, 100};
  desktop.render_mouse = 0;
  // Fit 0 into 100 x 100: the 200 x 100 area becomes 100 x 50 in the top rows, so row 12, column
  // 25 is red, row 37, column 75 yellow and row 75 transparent black.
  ASSERT_EQ(desktop.Grab(0, 100, 100), 0);
  ASSERT_EQ(desktop.image.size(), cv::Size(100, 100));
  EXPECT_EQ(desktop.image.at<cv::Vec4b>(12, 25), rgba_of(0xff0000));
  EXPECT_EQ(desktop.image.at<cv::Vec4b>(37, 75), rgba_of(0xffff00));
  EXPECT_EQ(desktop.image.at<cv::Vec4b>(75, 50), cv::Vec4b(0, 0, 0, 0));  // below the fitted picture
  // A desktop that fits is not scaled.
  ASSERT_EQ(desktop.Grab(0, 1920, 1080), 0);
  EXPECT_EQ(desktop.image.size(), cv::Size(200, 100));
}

TEST_F(ScreenCaptureGui, WithInterfaceScaleTwoTheImageHasTheAreaSizeInUnits) {
  TestWindow window(100, 120, 200, 100, kFour);
  set_interface_scale(2);
  DesktopGrabber desktop;
  desktop.area = {50, 60, 100, 50};
  desktop.render_mouse = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(desktop.Grab(1, 1920, 1080), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "RES: 200 100\n");  // twice the units in pixels
  // The image comes back at the area's size in units, 100 x 50, though 200 x 100 pixels were read.
  ASSERT_EQ(desktop.image.size(), cv::Size(100, 50));
  expect_rgba_quadrants(desktop.image, kFour, "scaled desktop");
}

TEST_F(ScreenCaptureGui, MissingAreaValuesBecomeTheWholeScreenAndAreKept) {
  DesktopGrabber desktop;
  desktop.render_mouse = 0;
  // Without an area the whole screen is read and the area is written back.
  ASSERT_EQ(desktop.Grab(1, 1920, 1080), 0);
  EXPECT_EQ(desktop.area, (std::array<int, 4>{0, 0, screen_w_, screen_h_}));
  EXPECT_EQ(desktop.image.size(), cv::Size(screen_w_, screen_h_));

  set_interface_scale(2);
  DesktopGrabber scaled;
  // -1 marks a missing value: x becomes 0 and width and height the screen size in units, half the
  // pixels at scale 2; y keeps 10.
  scaled.area = {-1, 10, -1, -1};
  scaled.render_mouse = 0;
  ASSERT_EQ(scaled.Grab(1, 1920, 1080), 0);
  EXPECT_EQ(scaled.area, (std::array<int, 4>{0, 10, screen_w_ / 2, screen_h_ / 2}));
}

// Static, so the pointer returned stays valid after the call: 4 x 2 pixels of 4 bytes.
unsigned char g_plugin_pixels[4 * 2 * 4];
// Counts calls, to show that the sources of one cycle share one grab.
int g_plugin_calls = 0;
unsigned char* plugin_picture(int* width, int* height) {
  ++g_plugin_calls;
  // Blue, green, red, unused: red, green / blue, white.
  const unsigned char bgrx[8][4] = {{0, 0, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {0, 255, 0, 0},
                                    {255, 0, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 9}, {255, 255, 255, 9}};
  // The unused byte 9 of the white pixels must not reach the alpha, which is expected as 255.
  std::memcpy(g_plugin_pixels, bgrx, sizeof bgrx);
  *width = 4;
  *height = 2;
  return g_plugin_pixels;
}
// A plug-in that gives no pixels, for the bad-frame case.
unsigned char* plugin_nothing(int*, int*) { return nullptr; }

TEST_F(ScreenCaptureGui, CapturePluginReplacesTheGrabAtItsOwnSize) {
  DesktopGrabber desktop;
  desktop.area = {100, 120, 200, 100};
  // The plug-in's picture stands in for the screen.
  desktop.capture_plugin = plugin_picture;
  desktop.render_mouse = 1;  // never painted over a plug-in's picture
  MovePointer(101, 121);
  ASSERT_EQ(desktop.Grab(1, 640, 360), 0);  // fit 1 is taken as 0
  ASSERT_EQ(desktop.image.size(), cv::Size(4, 2));
  // BGRX comes out as RGBA: top row red then green, bottom row blue then white, all with alpha
  // 255.
  EXPECT_EQ(desktop.image.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 0, 0, 255));
  EXPECT_EQ(desktop.image.at<cv::Vec4b>(0, 3), cv::Vec4b(0, 255, 0, 255));
  EXPECT_EQ(desktop.image.at<cv::Vec4b>(1, 0), cv::Vec4b(0, 0, 255, 255));
  EXPECT_EQ(desktop.image.at<cv::Vec4b>(1, 3), cv::Vec4b(255, 255, 255, 255));
}

TEST_F(ScreenCaptureGui, NoPixelsIsABadFrameAndThePreviousImageStays) {
  DesktopGrabber desktop;
  desktop.capture_plugin = plugin_picture;
  ASSERT_EQ(desktop.Grab(0, 640, 360), 0);
  // A copy, since Grab keeps writing into the same memory.
  const cv::Mat before = desktop.image.clone();
  desktop.capture_plugin = plugin_nothing;
  testing::internal::CaptureStderr();
  // A null picture gives -1 and an error line; the previous image is left untouched.
  EXPECT_EQ(desktop.Grab(0, 640, 360), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Bad Frame\n");
  ASSERT_EQ(desktop.image.size(), before.size());
  EXPECT_EQ(cv::norm(desktop.image, before, cv::NORM_INF), 0);

  // A desktop area of no size reads nothing either.
  DesktopGrabber empty;
  // Width 0: nothing to read, so -1 as well, and the image stays empty.
  empty.area = {0, 0, 0, 10};
  testing::internal::CaptureStderr();
  EXPECT_EQ(empty.Grab(1, 640, 360), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Bad Frame\n");
  EXPECT_TRUE(empty.image.empty());
}

// Pixels of `frame` that are not `colour`, as their bounding box; empty when none.
cv::Rect differing(const cv::Mat& frame, const cv::Vec4b& colour) {
  // left and top start past the last column and row, right and bottom at -1, so a frame with no
  // differing pixel leaves right at -1 and gives an empty Rect; pixels at (3, 4) and (5, 2) give
  // Rect(3, 2, 3, 3).
  int left = frame.cols, top = frame.rows, right = -1, bottom = -1;
  for (int y = 0; y < frame.rows; ++y)
    for (int x = 0; x < frame.cols; ++x)
      if (frame.at<cv::Vec4b>(y, x) != colour) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  return right < 0 ? cv::Rect() : cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

TEST_F(ScreenCaptureGui, PointerIsPaintedWithItsCornerAtThePointer) {
  TestWindow window(400, 400, 300, 300, kRed);
  DesktopGrabber desktop;
  desktop.area = {400, 400, 300, 300};
  // 550, 560 is 150, 160 inside the area at 400, 400.
  MovePointer(550, 560);
  desktop.render_mouse = 0;
  ASSERT_EQ(desktop.Grab(1, 1920, 1080), 0);
  // Without render_mouse every pixel is the window's red.
  EXPECT_TRUE(differing(desktop.image, rgba_of(0xff0000)).empty());

  cv::Mat pointer;
  // The pointer image, for its size.
  ASSERT_TRUE(x11_get_mouse_image(pointer));
  desktop.render_mouse = 1;
  ASSERT_EQ(desktop.Grab(1, 1920, 1080), 0);
  const cv::Rect painted = differing(desktop.image, rgba_of(0xff0000));
  ASSERT_FALSE(painted.empty());
  // The painted part starts at or after the pointer's place and fits within the pointer image's
  // size.
  EXPECT_GE(painted.x, 150);
  EXPECT_GE(painted.y, 160);
  EXPECT_LE(painted.br().x, 150 + pointer.cols);
  EXPECT_LE(painted.br().y, 160 + pointer.rows);
}

TEST_F(ScreenCaptureGui, TutorialModeDrawsTheClickCircleAndTheKeyText) {
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) GTEST_SKIP() << "no XTest";
  TestWindow window(400, 400, 300, 300, kRed);
  DesktopGrabber desktop;
  desktop.area = {400, 400, 300, 300};
  desktop.tutorial_mode = 1;
  MovePointer(550, 500);
  // Button 1 stays down across the first two grabs, so the circle is drawn in both, larger the
  // second time.
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XSync(display_, False);
  const int first = desktop.Grab(1, 1920, 1080);
  const cv::Mat with_circle = desktop.image.clone();
  const int second = desktop.Grab(1, 1920, 1080);
  const cv::Mat with_larger_circle = desktop.image.clone();
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  // A key press before the third grab, for its text.
  const KeyCode a = XKeysymToKeycode(display_, XK_a);
  XTestFakeKeyEvent(display_, a, True, CurrentTime);
  XSync(display_, False);
  const int third = desktop.Grab(1, 1920, 1080);
  XTestFakeKeyEvent(display_, a, False, CurrentTime);
  XSync(display_, False);
  ASSERT_EQ(first, 0);
  ASSERT_EQ(second, 0);
  ASSERT_EQ(third, 0);
  // Radius 10, then 14, left of the pointer (its image lies right of and below it), in the colour of
  // button 1 as stated.
  const cv::Vec4b circle(255, 240, 150, 255);
  // Row 100 is 500 - 400; column 140 is 150 - 10, the radius 10 left of the pointer's column 150,
  // and column 136 is 150 - 14.
  EXPECT_EQ(with_circle.at<cv::Vec4b>(100, 140), circle);
  EXPECT_NE(with_larger_circle.at<cv::Vec4b>(100, 140), circle);
  EXPECT_EQ(with_larger_circle.at<cv::Vec4b>(100, 136), circle);
  // The key's text, white near the bottom edge.
  int white = 0;
  // Rows 200 to 299 are the bottom third of the 300 x 300 area.
  for (int y = 200; y < 300; ++y)
    for (int x = 0; x < 300; ++x) white += desktop.image.at<cv::Vec4b>(y, x) == cv::Vec4b(255, 255, 255, 255);
  EXPECT_GT(white, 0);
}

// ---- window capture ----

TEST_F(ScreenCaptureGui, ACoveredWindowIsStillCaptured) {
  TestWindow window(300, 300, 200, 150, kFour);
  WindowCapture capture(window.Id());
  cv::Mat rgba;
  // Read once while nothing covers it.
  ASSERT_TRUE(capture.Grab(rgba));
  ASSERT_EQ(rgba.size(), cv::Size(200, 150));
  expect_rgba_quadrants(rgba, kFour, "uncovered");

  // The cover, 280 to 520 by 280 to 470, hides all of 300 to 500 by 300 to 450.
  TestWindow cover(280, 280, 240, 190, kMagenta);
  // The screen shows the cover there now...
  DesktopGrabber desktop;
  desktop.area = {300, 300, 200, 150};
  desktop.render_mouse = 0;
  ASSERT_EQ(desktop.Grab(1, 1920, 1080), 0);
  expect_rgba_quadrants(desktop.image, kMagenta, "screen");
  // ...but the window's own contents are what is captured.
  ASSERT_TRUE(capture.Grab(rgba));
  expect_rgba_quadrants(rgba, kFour, "covered");
}

TEST_F(ScreenCaptureGui, WindowCaptureFollowsTheWindowSize) {
  TestWindow window(300, 300, 200, 150, kFour);
  WindowCapture capture(window.Id());
  cv::Mat rgba;
  ASSERT_TRUE(capture.Grab(rgba));
  // The capture picks up the new size without being made again.
  XResizeWindow(display_, window.Id(), 120, 90);
  XSync(display_, False);
  ASSERT_TRUE(capture.Grab(rgba));
  EXPECT_EQ(rgba.size(), cv::Size(120, 90));
  EXPECT_EQ(rgba.at<cv::Vec4b>(0, 0), rgba_of(0xff0000));
}

TEST_F(ScreenCaptureGui, CaptureOfAVanishedWindowFailsQuietly) {
  // Held in unique_ptrs so the window, and after it the capture, can be destroyed mid-test.
  auto window = std::make_unique<TestWindow>(300, 300, 200, 150, kFour);
  auto capture = std::make_unique<WindowCapture>(window->Id());
  cv::Mat rgba;
  ASSERT_TRUE(capture->Grab(rgba));
  window.reset();
  testing::internal::CaptureStderr();
  // Ten failed grabs in a row, with nothing on standard error.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(capture->Grab(rgba));
  capture.reset();  // ends the redirection of a window that is gone
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A source host whose main window has a desktop picture.
class DesktopHost : public FakeCameraHost {
 public:
  DesktopHost(int w, int h) : FakeCameraHost(w, h) {}
  DesktopGrabber* Desktop() override { return &desktop; }
  DesktopGrabber desktop;
};

TEST_F(ScreenCaptureGui, WindowSourceShowsItsWindowThenThePlaceholderWhenItIsGone) {
  auto window = std::make_unique<TestWindow>(300, 300, 200, 150, kFour);
  DesktopHost host(640, 480);
  // The window's number in the address makes a Window source with a capture.
  Camera* camera = host.Add("window://" + std::to_string(window->Id()));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->kind, SourceKind::Window);
  EXPECT_EQ(camera->window_id, window->Id());
  ASSERT_NE(camera->window_capture, nullptr);
  EXPECT_EQ(camera->frame.size(), cv::Size(200, 150));  // read once at creation
  host.Cycle({camera});
  // The chain scales the picture to the source's size.
  ASSERT_EQ(camera->frame.size(), cv::Size(640, 480));
  expect_rgba_quadrants(camera->frame, kFour, "window source");

  // With the window destroyed, the following 20 cycles fall back to the placeholder.
  window.reset();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 20; ++i) host.Cycle({camera});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(camera->frame.size(), cv::Size(640, 480));
  // The placeholder: every pixel 0, 100, 200, 0 at the source size.
  EXPECT_EQ(cv::norm(camera->frame, cv::Mat(480, 640, CV_8UC4, cv::Scalar(0, 100, 200, 0)), cv::NORM_INF), 0);
}

TEST_F(ScreenCaptureGui, CoveredWindowSourceKeepsShowingItsWindow) {
  TestWindow window(300, 300, 200, 150, kFour);
  // The host size equals the window's, so the picture is not scaled.
  DesktopHost host(200, 150);
  Camera* camera = host.Add("window://" + std::to_string(window.Id()));
  ASSERT_NE(camera, nullptr);
  // Covered after the source was made and before its cycle.
  TestWindow cover(250, 250, 300, 250, kMagenta);
  host.Cycle({camera});
  expect_rgba_quadrants(camera->frame, kFour, "covered window source");
}

TEST_F(ScreenCaptureGui, WindowSourceWithoutNumberOrWithZero) {
  DesktopHost host(320, 240);
  // An address without a number still makes a source, with a message and no capture.
  Camera* missing = host.Add("window://");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Window ID Missing"});
  EXPECT_EQ(missing->window_capture, nullptr);

  // Window 0 gives no capture, and the cycle leaves the frame empty rather than showing the
  // placeholder.
  Camera* zero = host.Add("window://0");
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->window_capture, nullptr);
  host.Cycle({zero});
  EXPECT_TRUE(zero->frame.empty());  // reads nothing

  // A number that is no window at all: the placeholder at the requested size.
  Camera* none = host.Add("window://4294967290");
  ASSERT_NE(none, nullptr);
  host.Cycle({none});
  // The placeholder has the host's size, 320 x 240.
  ASSERT_EQ(none->frame.size(), cv::Size(320, 240));
  EXPECT_EQ(none->frame.at<cv::Vec4b>(10, 10), cv::Vec4b(0, 100, 200, 0));
}

// ---- desktop sources ----

TEST_F(ScreenCaptureGui, DesktopSourceCutsItsScreenAreaOutOfTheDesktopArea) {
  TestWindow window(300, 320, 200, 100, kFour);
  DesktopHost host(640, 480);
  // The desktop picture's area in screen pixels; the source's area is in screen coordinates too
  // and lies inside it.
  host.desktop.area = {100, 100, 800, 600};
  host.desktop.render_mouse = 0;
  Camera* camera = host.Add("desktop://300,320,200,100");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->kind, SourceKind::Desktop);
  EXPECT_EQ(camera->desktop_area, (std::array<int, 4>{300, 320, 200, 100}));
  // Created from the desktop fitted into the output size.
  EXPECT_EQ(camera->width, 640);
  EXPECT_EQ(camera->height, 480);
  // After one cycle the source takes the size of its cut-out, 200 x 100.
  host.Cycle({camera});
  ASSERT_EQ(camera->frame.size(), cv::Size(200, 100));
  EXPECT_EQ(camera->width, 200);
  EXPECT_EQ(camera->height, 100);
  expect_rgba_quadrants(camera->frame, kFour, "desktop source");
  // clean_frame holds the same pixels as frame.
  EXPECT_EQ(cv::norm(camera->frame, camera->clean_frame, cv::NORM_INF), 0);
}

TEST_F(ScreenCaptureGui, DesktopSourceAreasAreClipped) {
  TestWindow window(300, 320, 200, 100, kFour);
  DesktopHost host(640, 480);
  // The desktop area covers 300 to 450 by 320 to 400.
  host.desktop.area = {300, 320, 150, 80};
  host.desktop.render_mouse = 0;
  // Reaching beyond the desktop area: only the part inside it.
  Camera* partly = host.Add("desktop://350,340,400,400");
  ASSERT_NE(partly, nullptr);
  host.Cycle({partly});
  // 350 to 750 by 340 to 740, clipped to the area, gives 350 to 450 by 340 to 400: 100 x 60.
  ASSERT_EQ(partly->frame.size(), cv::Size(100, 60));
  // Row 5, column 5 is screen 355, 345, in the window's top-left quadrant (left of 400, above
  // 370): red; row 55, column 95 is 445, 395: yellow.
  EXPECT_EQ(partly->frame.at<cv::Vec4b>(5, 5), rgba_of(0xff0000));
  EXPECT_EQ(partly->frame.at<cv::Vec4b>(55, 95), rgba_of(0xffff00));
  // Wholly outside: the frame stays as it was.
  Camera* outside = host.Add("desktop://1000,900,50,50");
  ASSERT_NE(outside, nullptr);
  host.Cycle({outside});
  EXPECT_TRUE(outside->frame.empty());
}

TEST_F(ScreenCaptureGui, DesktopSourceWithoutNumbersShowsTheWholeDesktopArea) {
  TestWindow window(300, 320, 200, 100, kFour);
  DesktopHost host(640, 480);
  host.desktop.area = {300, 320, 200, 100};
  host.desktop.render_mouse = 0;
  Camera* camera = host.Add("desktop://");
  ASSERT_NE(camera, nullptr);
  // The four values are kept as -1, standing for the whole desktop area.
  EXPECT_EQ(camera->desktop_area, (std::array<int, 4>{-1, -1, -1, -1}));
  host.Cycle({camera});
  ASSERT_EQ(camera->frame.size(), cv::Size(200, 100));
  expect_rgba_quadrants(camera->frame, kFour, "whole desktop");
}

TEST_F(ScreenCaptureGui, DesktopSourceMissingTrailingNumbersTakeTheScreen) {
  DesktopHost host(640, 480);
  // Two numbers: width and height become the screen's, not reduced by x and y.
  Camera* camera = host.Add("desktop://100,120");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->desktop_area, (std::array<int, 4>{100, 120, screen_w_, screen_h_}));
  // One number: y becomes 0 as well.
  Camera* one = host.Add("desktop://7");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->desktop_area, (std::array<int, 4>{7, 0, screen_w_, screen_h_}));
}

TEST_F(ScreenCaptureGui, DesktopSourcesOfOneCycleShareOneGrab) {
  DesktopHost host(640, 480);
  host.desktop.capture_plugin = plugin_picture;
  Camera* a = host.Add("desktop://");
  Camera* b = host.Add("desktop://0,0,2,2");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Reset after making the sources, so only the cycles' calls count.
  g_plugin_calls = 0;
  host.Cycle({a, b});
  // Two sources, one plug-in call a cycle.
  EXPECT_EQ(g_plugin_calls, 1);
  host.Cycle({a, b});
  EXPECT_EQ(g_plugin_calls, 2);
  // b's 2 x 2 area is cut from the 4 x 2 plug-in picture.
  EXPECT_EQ(b->frame.size(), cv::Size(2, 2));
}

TEST_F(ScreenCaptureGui, DesktopSourceWithoutADesktopPictureStaysEmpty) {
  FakeCameraHost host(320, 240);
  Camera* camera = host.Add("desktop://0,0,100,100");
  ASSERT_NE(camera, nullptr);
  host.Cycle({camera});
  // Without a desktop picture the cycle leaves the frame empty.
  EXPECT_TRUE(camera->frame.empty());
}

// ---- client windows, Window Select, Box Select ----

// The client list is the window manager's: without one (it may have failed to start) there is none.
bool window_manager_running(Display* display) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  // A window manager announces itself with one window in _NET_SUPPORTING_WM_CHECK on the root;
  // anything else counts as none.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &remaining, &data) == Success &&
                     count == 1;
  // data is freed whenever Xlib returned it, found or not.
  if (data) XFree(data);
  return found;
}
// Used as the first statement of a test; GTEST_SKIP returns from the test body.
#define REQUIRE_WINDOW_MANAGER() \
  if (!window_manager_running(display_)) GTEST_SKIP() << "no window manager runs on the test display"

// Waits until the window manager lists `window`; returns its entry or "".
std::string listed_entry(Display* display, unsigned long window) {
  // Entries have the form id::title; polls up to 100 x 30 ms for the window manager to list the
  // window.
  const std::string prefix = std::to_string(window) + "::";
  for (int i = 0; i < 100; ++i) {
    std::vector<std::string> list;
    x11_iterate_windows2(display, list);
    for (const std::string& line : list)
      if (line.compare(0, prefix.size(), prefix) == 0) return line;
    settle(30);
  }
  return std::string();
}

TEST_F(ScreenCaptureGui, ClientWindowsAreListedWithTheirTitles) {
  REQUIRE_WINDOW_MANAGER();
  // A title with spaces and @ must come back unchanged.
  TestWindow titled(200, 200, 160, 120, kFour, true, "Capture list @ test");
  TestWindow untitled(400, 200, 160, 120, kFour, true);
  EXPECT_EQ(listed_entry(display_, titled.Id()), std::to_string(titled.Id()) + "::Capture list @ test");
  EXPECT_EQ(listed_entry(display_, untitled.Id()), std::to_string(untitled.Id()) + "::N/A");
  EXPECT_EQ(x11_window_title(display_, titled.Id()), "Capture list @ test");
}

TEST_F(ScreenCaptureGui, WithoutAWindowManagerThereIsNoClientList) {
  if (window_manager_running(display_)) GTEST_SKIP() << "a window manager runs: its list exists";
  // Filled beforehand, to show that the list is cleared.
  std::vector<std::string> list{"stale"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(x11_iterate_windows2(display_, list), 0);
  EXPECT_TRUE(list.empty());
  bool answered = false;
  // With no client list, window_select opens no list and never calls back.
  EXPECT_EQ(window_select("anything", [&](const std::string&) { answered = true; }), nullptr);
  EXPECT_FALSE(answered);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Cannot get client list properties. \n(_NET_CLIENT_LIST or _WIN_CLIENT_LIST)\n"),
            std::string::npos);
}

TEST_F(ScreenCaptureGui, WindowPictureForPreviewsIsRgb) {
  TestWindow window(200, 200, 160, 120, kFour);
  cv::Mat rgb;
  // Unlike the grabs' 4-byte blue-green-red, this picture is 3-channel RGB: red reads 255, 0, 0.
  ASSERT_TRUE(x11_grab_window_image(window.Id(), rgb));
  ASSERT_EQ(rgb.type(), CV_8UC3);
  ASSERT_EQ(rgb.size(), cv::Size(160, 120));
  EXPECT_EQ(rgb.at<cv::Vec3b>(10, 10), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(rgb.at<cv::Vec3b>(10, 150), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(rgb.at<cv::Vec3b>(110, 10), cv::Vec3b(0, 0, 255));
}

TEST_F(ScreenCaptureGui, WindowSelectByExactTitleAnswersAtOnce) {
  REQUIRE_WINDOW_MANAGER();
  TestWindow window(200, 200, 160, 120, kFour, true, "Select me @ once");
  ASSERT_FALSE(listed_entry(display_, window.Id()).empty());
  const std::string address = "window://" + std::to_string(window.Id());
  EXPECT_EQ(window_address_by_title("Select me @ once"), address);
  EXPECT_EQ(window_address_by_title("window://Select me @ once"), address);
  EXPECT_EQ(window_address_by_title("Select me"), "");
  EXPECT_EQ(window_address_by_title(""), "");
  std::string answer;
  // An exact match answers through the callback at once and opens no list, so nullptr comes back.
  EXPECT_EQ(window_select("Select me @ once", [&](const std::string& a) { answer = a; }), nullptr);
  EXPECT_EQ(answer, address);
}

TEST_F(ScreenCaptureGui, WindowSelectListsTheWindowsAndHandsOutTheChosenOne) {
  REQUIRE_WINDOW_MANAGER();
  TestWindow window(200, 200, 160, 120, kFour, true, "Pick me@home");
  ASSERT_FALSE(listed_entry(display_, window.Id()).empty());
  std::string answer = "none";
  // No title matches, so the list window opens.
  WindowSelectWindow* list = window_select("No window has this title", [&](const std::string& a) { answer = a; });
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->shown());
  // Fixed width, height no more than kMaxHeight.
  EXPECT_EQ(list->w(), WindowSelectWindow::kWidth);
  EXPECT_LE(list->h(), WindowSelectWindow::kMaxHeight);
  int index = -1;
  for (int i = 0; i < list->EntryCount(); ++i)
    if (list->EntryAt(i).window == window.Id()) index = i;
  ASSERT_GE(index, 0);
  EXPECT_EQ(list->EntryAt(index).title, "Pick me@home");
  // The list label has '@' replaced by '_' while the title keeps it.
  EXPECT_EQ(list->EntryAt(index).label, "Pick me_home");
  settle(50);
  // Choose calls back with the window's address.
  list->Choose(index);
  EXPECT_EQ(answer, "window://" + std::to_string(window.Id()));
  settle(50);  // the list deletes itself

  answer = "none";
  list = window_select("No window has this title", [&](const std::string& a) { answer = a; });
  ASSERT_NE(list, nullptr);
  // Escape calls back with an empty answer.
  Fl::e_keysym = FL_Escape;
  list->handle(FL_KEYBOARD);
  EXPECT_EQ(answer, "");
  settle(50);
}

// Sets FLTK's current event position and keysym and calls handle directly, with no X event; FLTK
// reports the button as e_keysym minus FL_Button, so button carries FL_LEFT_MOUSE or
// FL_RIGHT_MOUSE.
void press(Fl_Window& w, int event, int x, int y, int button) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_keysym = FL_Button + button;
  w.handle(event);
}

// w * h * 3 bytes, all 90: a plain grey picture.
std::vector<unsigned char> grey_picture(int w, int h) { return std::vector<unsigned char>(static_cast<size_t>(w) * h * 3, 90); }

TEST_F(ScreenCaptureGui, BoxSelectGivesTheNormalisedBox) {
  struct Case {
    int x0, y0, x1, y1;
    double scale;
    std::string address;
  };
  // Drag start, drag end, interface scale and expected address; at scale 2, pixels 10, 20 to 110,
  // 70 become units 5, 10, 50 x 25.
  const Case cases[] = {{10, 20, 110, 70, 1, "desktop://10,20,100,50"},
                        {110, 70, 10, 20, 1, "desktop://10,20,100,50"},  // drawn up and to the left
                        {110, 20, 10, 70, 1, "desktop://10,20,100,50"},
                        {10, 20, 110, 70, 2, "desktop://5,10,50,25"}};
  for (const Case& c : cases) {
    // The scale is set before the window is made.
    set_interface_scale(c.scale);
    const auto picture = grey_picture(200, 100);
    std::string answer = "none";
    auto* box = new BoxSelectWindow(200, 100, picture.data(), {}, [&](const std::string& a) { answer = a; });
    box->show();
    settle(30);
    press(*box, FL_PUSH, c.x0, c.y0, FL_LEFT_MOUSE);
    press(*box, FL_DRAG, (c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2, FL_LEFT_MOUSE);
    press(*box, FL_RELEASE, c.x1, c.y1, FL_LEFT_MOUSE);
    // Address reflects the box before it is confirmed; the right click confirms it and hands it to
    // the callback.
    EXPECT_EQ(box->Address(), c.address);
    press(*box, FL_PUSH, 0, 0, FL_RIGHT_MOUSE);
    EXPECT_EQ(answer, c.address);
    settle(30);  // the window deletes itself
  }
}

TEST_F(ScreenCaptureGui, BoxSelectIgnoresABoxOfNoSizeAndEscapeGivesUp) {
  const auto picture = grey_picture(200, 100);
  std::string answer = "none";
  auto* box = new BoxSelectWindow(200, 100, picture.data(), {}, [&](const std::string& a) { answer = a; });
  box->show();
  settle(30);
  press(*box, FL_PUSH, 0, 0, FL_RIGHT_MOUSE);  // nothing drawn yet
  EXPECT_EQ(answer, "none");
  press(*box, FL_PUSH, 40, 40, FL_LEFT_MOUSE);
  press(*box, FL_RELEASE, 40, 80, FL_LEFT_MOUSE);  // no width
  press(*box, FL_PUSH, 0, 0, FL_RIGHT_MOUSE);
  EXPECT_EQ(answer, "none");
  // Ignored boxes leave the window open.
  EXPECT_TRUE(box->shown());
  Fl::e_keysym = FL_Escape;
  box->handle(FL_KEYBOARD);
  EXPECT_EQ(answer, "");
  settle(30);
}

TEST_F(ScreenCaptureGui, BoxSelectHidesTheProgramWindowsShowsTheScreenAndBringsThemBack) {
  // Held in a unique_ptr so it can be destroyed while the still picture is up.
  auto marker = std::make_unique<TestWindow>(600, 500, 100, 100, kFour);
  Fl_Window own(100, 100, 200, 150, "Box Select owner");
  own.end();
  own.show();
  settle(200);
  std::string answer = "none";
  // box_select hides the given windows, reads the screen about a second later and shows it as a
  // still, full-screen BoxSelectWindow.
  box_select({&own}, [&](const std::string& a) { answer = a; });
  BoxSelectWindow* still = wait_for_still_picture();
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->w(), screen_w_);
  EXPECT_EQ(still->h(), screen_h_);
  settle(200);
  // The still picture covers the screen and shows what was on it: the marker at its place, even
  // once the marker itself is gone.
  marker->Destroy();
  settle(200);
  Window child;
  int sx = -1, sy = -1;
  // The still lies at root 0, 0.
  XTranslateCoordinates(display_, fl_xid(still), DefaultRootWindow(display_), 0, 0, &sx, &sy, &child);
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(sy, 0);
  // Root pixel 610, 510 lies in the marker's top-left quadrant; with the marker destroyed, its red
  // comes from the still picture.
  XImage* shown = XGetImage(display_, DefaultRootWindow(display_), 610, 510, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(XGetPixel(shown, 0, 0) & 0xffffff, 0xff0000u);
  XDestroyImage(shown);
  // A drag from 600, 500 to 700, 600 boxes exactly the marker.
  press(*still, FL_PUSH, 600, 500, FL_LEFT_MOUSE);
  press(*still, FL_RELEASE, 700, 600, FL_LEFT_MOUSE);
  press(*still, FL_PUSH, 0, 0, FL_RIGHT_MOUSE);
  EXPECT_EQ(answer, "desktop://600,500,100,100");
  settle(200);
  // The owner's window is shown again after the answer.
  EXPECT_TRUE(own.shown());
  EXPECT_TRUE(own.visible());
}

TEST_F(ScreenCaptureGui, BoxSelectAtAnyInterfaceScaleGivesASourceOfExactlyTheBoxedPixels) {
  // Scale 0.667 is the one where reading a screen place as units and back loses a pixel unless the
  // units are rounded up.
  TestWindow marker(600, 500, 100, 100, kFour);
  struct Case {
    double scale;
    std::string address;
    cv::Size picture;  // the area in units
  };
  // Scale 2: 600, 500 and 100 pixels become 300, 250 and 50 units; scale 0.667: 600 / 0.667 =
  // 899.6 gives 900, 500 / 0.667 = 749.6 gives 750 and 100 / 0.667 = 149.9 gives 150, rounded up
  // so no pixel of the marker is lost.
  for (const Case& c : {Case{2, "desktop://300,250,50,50", {50, 50}}, Case{0.667, "desktop://900,750,150,150", {150, 150}}}) {
    set_interface_scale(c.scale);
    Fl_Window own(100, 100, 200, 150, "Box Select owner");
    own.end();
    own.show();
    settle(100);
    std::string answer = "none";
    box_select({&own}, [&](const std::string& a) { answer = a; });
    BoxSelectWindow* still = wait_for_still_picture();
    ASSERT_NE(still, nullptr);
    settle(100);
    press(*still, FL_PUSH, 600, 500, FL_LEFT_MOUSE);
    press(*still, FL_DRAG, 650, 550, FL_LEFT_MOUSE);
    press(*still, FL_RELEASE, 700, 600, FL_LEFT_MOUSE);
    press(*still, FL_PUSH, 0, 0, FL_RIGHT_MOUSE);
    EXPECT_EQ(answer, c.address) << "scale " << c.scale;
    settle(200);
    DesktopGrabber desktop;
    // The address is parsed back into a grabber's area; all four numbers must be read.
    ASSERT_EQ(std::sscanf(answer.c_str(), "desktop://%d,%d,%d,%d", &desktop.area[0], &desktop.area[1], &desktop.area[2],
                          &desktop.area[3]),
              4);
    desktop.render_mouse = 0;
    ASSERT_EQ(desktop.Grab(1, 1920, 1080), 0);
    // The image has the area's size in units.
    ASSERT_EQ(desktop.image.size(), c.picture);
    // Its corners are the marker's own: not one column or row of what lies beside it.
    expect_rgba_quadrants(desktop.image, kFour, "scale " + std::to_string(c.scale));
  }
}

TEST_F(ScreenCaptureGui, AWindowDeletedWhileBoxSelectWaitsIsNotTouchedAgain) {
  auto* own = new Fl_Window(100, 100, 200, 150, "Box Select owner");
  own->end();
  own->show();
  settle(200);
  std::string answer = "none";
  box_select({own}, [&](const std::string& a) { answer = a; });
  delete own;  // within the second before the screen is read
  BoxSelectWindow* still = wait_for_still_picture();
  ASSERT_NE(still, nullptr);
  // Giving up shows the watched windows again: the deleted one is skipped.
  still->Cancel();
  // Cancel gives up with an empty answer.
  EXPECT_EQ(answer, "");
  settle(100);
}

// ---- through the New Source window ----

TEST_F(ScreenCaptureGui, NewSourceWindowAndBoxSelectMakeSourcesShowingTheWindow) {
  REQUIRE_WINDOW_MANAGER();
  TestWindow window(300, 300, 200, 150, kFour, true, "Four colours for New Source");
  // The start settings of the recording tests' Open, with a source size equal to the window's 200
  // x 150.
  StartSettings settings;
  settings.scan = 0;
  settings.audio_scan = 0;
  settings.disregard_settings = 1;
  settings.preferred_width = 200;
  settings.preferred_height = 150;
  auto main_window = std::make_unique<MyWin>(400, 300, "Tavrik", settings, false);
  main_window->end();
  main_window->ShowNewSource(0);
  NewSourceWindow* ns = main_window->NewSource();
  ASSERT_NE(ns, nullptr);
  ns->width->value("200");
  ns->height->value("150");

  // "Window Select" with the window's exact title in the field.
  ns->SetAddress("Four colours for New Source");
  // Window Select with the exact title fills in the address at once.
  ns->KindPressed("Window Select");
  EXPECT_EQ(ns->Address(), "window://" + std::to_string(window.Id()));
  ASSERT_TRUE(ns->Create()) << ns->Message();
  Camera* from_window = main_window->Sources().At(0);
  ASSERT_EQ(from_window->kind, SourceKind::Window);
  // Slot 0 is read once before its frame is checked.
  main_window->Sources().At(0)->Capture(0);
  expect_rgba_quadrants(from_window->frame, kFour, "window source from New Source");

  // "Box Select" over the window's place on the screen (where the window manager put it).
  int wx = 0, wy = 0;
  Window child;
  // The window manager may have moved the window, so its place on the root is read back for the
  // box.
  XTranslateCoordinates(display_, window.Id(), DefaultRootWindow(display_), 0, 0, &wx, &wy, &child);
  ns->Show(0);
  ns->position(1150, 350);  // clear of the window, which the desktop source reads off the screen
  ns->KindPressed("Box Select");
  BoxSelectWindow* still = wait_for_still_picture();
  ASSERT_NE(still, nullptr);
  settle(100);
  // At scale 1 the drag from wx, wy to wx + 200, wy + 150 boxes exactly the window's 200 x 150.
  press(*still, FL_PUSH, wx, wy, FL_LEFT_MOUSE);
  press(*still, FL_DRAG, wx + 100, wy + 50, FL_LEFT_MOUSE);
  press(*still, FL_RELEASE, wx + 200, wy + 150, FL_LEFT_MOUSE);
  press(*still, FL_PUSH, 0, 0, FL_RIGHT_MOUSE);
  settle(200);
  EXPECT_EQ(ns->Address(), "desktop://" + std::to_string(wx) + "," + std::to_string(wy) + ",200,150");
  ASSERT_TRUE(ns->Create()) << ns->Message();
  Camera* from_box = main_window->Sources().At(1);
  ASSERT_EQ(from_box->kind, SourceKind::Desktop);
  for (int i = 0; i < 3; ++i) {
    from_box->Capture(1);
    settle(20);
  }
  from_box->Capture(1);
  expect_rgba_quadrants(from_box->frame, kFour, "desktop source from Box Select");
}

}  // namespace
