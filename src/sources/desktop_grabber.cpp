// The desktop grab: one read of the screen area per capture (or the capture plug-in's picture), the
// pointer and the tutorial overlay painted in, then scaled to the area's size or fitted into the output.
#include "sources/desktop_grabber.h"

#include <opencv2/imgproc.hpp>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sources/screen_overlay.h"
#include "sources/x11_grab.h"
#include "ui/interface_scale.h"
#include "video/image_ops.h"

namespace {

constexpr int kMaxDesktopSide = 16384;


}  // namespace

struct DesktopGrabber::Impl {
  RawGrab raw;
  cv::Mat converted;  // the grab as RGBA when it still has to be scaled; kept between grabs
  cv::Mat pointer;    // the pointer image, kept between grabs
  TutorialState tutorial;
  std::vector<unsigned long> keysyms;

  Impl() { keysyms.reserve(256); }

  // Pointer, click circles and key text; origin_x, origin_y: the grabbed area's corner in pixels.
  void Overlay(Display* display, cv::Mat& rgba, int origin_x, int origin_y, bool tutorial_mode) {
    int pointer_x = 0, pointer_y = 0;
    const bool have_pointer = x11_get_mouse_image(pointer, &pointer_x, &pointer_y);
    if (tutorial_mode) {
      Window root_return = 0, child = 0;
      int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
      unsigned int mask = 0;
      if (XQueryPointer(display, DefaultRootWindow(display), &root_return, &child, &root_x, &root_y, &window_x,
                        &window_y, &mask)) {
        pointer_x = root_x;
        pointer_y = root_y;
      }
      unsigned buttons = 0;
      if (mask & Button1Mask) buttons |= kTutorialButton1;
      if (mask & Button2Mask) buttons |= kTutorialButton2;
      if (mask & Button3Mask) buttons |= kTutorialButton3;

      char keys[32] = {};
      XQueryKeymap(display, keys);
      keysyms.clear();
      for (int code = 0; code < 256; ++code) {
        if (keys[code / 8] & (1 << (code % 8)))
          keysyms.push_back(XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0));
      }
      unsigned int indicators = 0;  // bit 0 caps lock, bit 1 num lock
      XkbGetIndicatorState(display, XkbUseCoreKbd, &indicators);
      const std::string key_text = tutorial_key_text(keysyms, indicators & 1u, indicators & 2u);
      draw_tutorial(rgba, tutorial, pointer_x - origin_x, pointer_y - origin_y, buttons, key_text);
    }
    if (have_pointer) paint_pointer(rgba, pointer, pointer_x - origin_x, pointer_y - origin_y);
  }
};

DesktopGrabber::DesktopGrabber() : impl_(std::make_unique<Impl>()) {}
DesktopGrabber::~DesktopGrabber() = default;

int DesktopGrabber::Grab(int fit, int output_width, int output_height) {
  Display* display = x11_display();
  image_cycle_ = -1;  // whatever happens, `image` is no longer a given cycle's grab

  // Values not given take the whole screen, in interface units; they are kept for the next grab.
  if (area[0] == -1) area[0] = 0;
  if (area[1] == -1) area[1] = 0;
  int screen_w = 0, screen_h = 0;
  if (x11_screen_size(&screen_w, &screen_h)) {
    if (area[2] == -1) area[2] = ui_units(screen_w);
    if (area[3] == -1) area[3] = ui_units(screen_h);
  }

  const bool plugin = capture_plugin != nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  if (plugin) {
    pixels = capture_plugin(&w, &h);
    fit = 0;  // the plug-in's picture has its own size
  } else if (display && area[2] > 0 && area[3] > 0) {
    w = area[2];
    h = area[3];
    size_t bytes = 0;
    int bytes_per_pixel = 0;
    pixels = grab_raw_image(impl_->raw, 0, area[0], area[1], &w, &h, &bytes, &bytes_per_pixel);
  }
  if (!pixels || w <= 0 || h <= 0 || w > kMaxDesktopSide || h > kMaxDesktopSide) {
    std::fprintf(stderr, "ERROR: Bad Frame\n");
    return -1;
  }

  try {
    const cv::Mat bgrx(h, w, CV_8UC4, pixels);
    // At the area's own size (interface scale 1) the conversion writes the desktop image itself.
    const bool unscaled = fit == 1 && w == area[2] && h == area[3];
    cv::Mat& rgba = unscaled ? image : impl_->converted;
    bgrx_to_opaque_rgba(bgrx, rgba);
    if (render_mouse && !plugin) impl_->Overlay(display, rgba, ui_px(std::max(area[0], 0)), ui_px(std::max(area[1], 0)), tutorial_mode);
    if (fit == 1) {
      if (!unscaled) cv::resize(rgba, image, cv::Size(area[2], area[3]), 0, 0, cv::INTER_LINEAR);
    } else if (scale_mat_to_fit(rgba, image, output_width, output_height) != 0) {
      std::fprintf(stderr, "ERROR: Bad Frame\n");
      return -1;
    }
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: desktop grab: %s\n", e.what());
    return -1;
  }
  return 0;
}

int DesktopGrabber::GrabForCycle(long long cycle, int output_width, int output_height) {
  if (cycle >= 0 && cycle == image_cycle_ && !image.empty()) return 0;
  const int status = Grab(1, output_width, output_height);
  image_cycle_ = status == 0 ? cycle : -1;
  return status;
}
