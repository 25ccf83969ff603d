// Window capture through the Composite extension: the server keeps the window's contents in a pixmap
// of its own, which stays right while other windows cover it. Redirecting once for the life of the
// source matters: a redirection made at grab time starts from what is on the screen, covers included.
#include "sources/window_capture.h"

#include <opencv2/core.hpp>

#include <X11/extensions/Xcomposite.h>

#include "sources/x11_grab.h"
#include "sources/x11_image.h"

namespace {

bool has_composite(Display* display) {
  static Display* checked = nullptr;
  static bool available = false;
  if (checked != display) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // Naming a window's pixmap came with version 0.2.
    available = XCompositeQueryExtension(display, &event_base, &error_base) &&
                XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2);
    checked = display;
  }
  return available;
}

}  // namespace

struct WindowCapture::Impl {
  Display* display = nullptr;
  bool composite = false;
  bool redirected = false;
  XImageBuffer buffer;  // at the window's size, made anew when it changes
};

WindowCapture::WindowCapture(unsigned long window_id) : id_(window_id), impl_(std::make_unique<Impl>()) {
  Display* display = x11_display();
  impl_->display = display;
  if (!display || !id_) return;
  impl_->composite = has_composite(display);
  if (!impl_->composite) return;
  XErrorTrap trap(display);
  XCompositeRedirectWindow(display, id_, CompositeRedirectAutomatic);
  impl_->redirected = !trap.Failed();
}

WindowCapture::~WindowCapture() {
  Display* display = impl_->display;
  if (!display) return;
  impl_->buffer.Release();
  if (impl_->redirected) {
    XErrorTrap trap(display);  // the window may be gone by now
    XCompositeUnredirectWindow(display, id_, CompositeRedirectAutomatic);
    trap.Failed();
  }
}

bool WindowCapture::Grab(cv::Mat& rgba) {
  Display* display = impl_->display;
  if (!display || !id_) return false;
  XErrorTrap trap(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, id_, &attributes) || trap.Failed()) return false;
  if (attributes.width <= 0 || attributes.height <= 0 || attributes.map_state != IsViewable) return false;
  if (!x11_layout_is_bgrx(display, attributes.visual, attributes.depth)) return false;
  if (!impl_->buffer.Ensure(display, attributes.visual, attributes.depth, attributes.width, attributes.height))
    return false;

  bool read;
  if (impl_->redirected) {
    // The pixmap includes the border; the picture starts inside it.
    const Pixmap pixmap = XCompositeNameWindowPixmap(display, id_);
    read = impl_->buffer.Read(pixmap, attributes.border_width, attributes.border_width);
    XFreePixmap(display, pixmap);
  } else {
    // No Composite on this server: what is on the screen, covered parts included.
    read = impl_->buffer.Read(id_, 0, 0);
  }
  if (!read || trap.Failed()) return false;
  const cv::Mat bgrx(impl_->buffer.Height(), impl_->buffer.Width(), CV_8UC4, impl_->buffer.Data(),
                     impl_->buffer.Stride());
  bgrx_to_opaque_rgba(bgrx, rgba);
  return true;
}
