// The X error trap and the reusable (shared-memory) X image of screen and window capture.
#include "sources/x11_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

XErrorTrap* g_innermost_trap = nullptr;  // main thread only, like every X call of the program
bool g_shared_memory_allowed = true;

// The error of a failed attach (a display on another machine, say) must not end the program.
bool g_attach_failed = false;
int attach_error_handler(Display*, XErrorEvent*) {
  g_attach_failed = true;
  return 0;
}

bool replies_pending(Display* display) {
  return NextRequest(display) - 1 > LastKnownRequestProcessed(display);
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display)
    : display_(display), first_serial_(NextRequest(display)), outer_(g_innermost_trap) {
  previous_handler_ = XSetErrorHandler(Handler);
  g_innermost_trap = this;
}

XErrorTrap::~XErrorTrap() {
  // Errors of our requests that the server has not reported yet must still land here.
  if (replies_pending(display_)) XSync(display_, False);
  g_innermost_trap = outer_;
  XSetErrorHandler(previous_handler_);
}

bool XErrorTrap::Failed() {
  if (replies_pending(display_)) XSync(display_, False);
  return error_code_ != 0;
}

int XErrorTrap::Handler(Display* display, XErrorEvent* event) {
  XErrorTrap* outermost = nullptr;
  for (XErrorTrap* trap = g_innermost_trap; trap; trap = trap->outer_) {
    if (trap->display_ == display && event->serial >= trap->first_serial_) {
      if (trap->error_code_ == 0) trap->error_code_ = event->error_code;
      return 0;
    }
    outermost = trap;
  }
  // Not one of ours: whoever handled errors before the first trap decides.
  if (outermost && outermost->previous_handler_ && outermost->previous_handler_ != Handler)
    return outermost->previous_handler_(display, event);
  return 0;
}

bool x11_layout_is_bgrx(Display* display, Visual* visual, int depth) {
  return display && visual && (depth == 24 || depth == 32) && visual->red_mask == 0xff0000 &&
         visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff && ImageByteOrder(display) == LSBFirst;
}

void XImageBuffer::AllowSharedMemory(bool allowed) { g_shared_memory_allowed = allowed; }

XImageBuffer::~XImageBuffer() { Release(); }

void XImageBuffer::Release() {
  if (!image_) return;
  if (shared_) {
    // The segment is already marked for removal: it goes once the server has detached too.
    XShmDetach(display_, &shm_);
    image_->data = nullptr;
    XDestroyImage(image_);
    shmdt(shm_.shmaddr);
  } else {
    XDestroyImage(image_);  // frees the pixels we allocated with malloc
  }
  image_ = nullptr;
  shared_ = false;
  width_ = height_ = 0;
}

bool XImageBuffer::CreateShared(Visual* visual, int depth, int width, int height) {
  image_ = XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm_,
                           static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!image_) return false;
  shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
  if (shm_.shmid < 0) {
    XDestroyImage(image_);
    image_ = nullptr;
    return false;
  }
  shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
  shm_.readOnly = False;
  bool attached = false;
  if (shm_.shmaddr != reinterpret_cast<char*>(-1)) {
    g_attach_failed = false;
    XSync(display_, False);  // earlier errors belong to their own handler
    XErrorHandler previous = XSetErrorHandler(attach_error_handler);
    attached = XShmAttach(display_, &shm_);
    XSync(display_, False);
    XSetErrorHandler(previous);
    attached = attached && !g_attach_failed;
  }
  shmctl(shm_.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
    return false;
  }
  shared_ = true;
  return true;
}

bool XImageBuffer::Ensure(Display* display, Visual* visual, int depth, int width, int height, bool* created) {
  if (created) *created = false;
  if (!display || !visual || width <= 0 || height <= 0) return false;
  if (image_ && display_ == display && visual_ == visual && depth_ == depth && width_ == width && height_ == height)
    return true;
  Release();
  display_ = display;
  if (!(g_shared_memory_allowed && XShmQueryExtension(display) && CreateShared(visual, depth, width, height))) {
    image_ = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image_) return false;
    image_->data = static_cast<char*>(std::malloc(static_cast<size_t>(image_->bytes_per_line) * height));
    if (!image_->data) {
      XDestroyImage(image_);
      image_ = nullptr;
      return false;
    }
  }
  if (image_->bits_per_pixel != 32) {
    Release();
    return false;
  }
  visual_ = visual;
  depth_ = depth;
  width_ = width;
  height_ = height;
  if (created) *created = true;
  return true;
}

bool XImageBuffer::Read(Drawable drawable, int x, int y) {
  if (!image_) return false;
  if (shared_) return XShmGetImage(display_, drawable, image_, x, y, AllPlanes);
  // Over the protocol Xlib always hands out a new image; copy its rows into ours, which callers keep.
  XImage* read = XGetImage(display_, drawable, x, y, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                           AllPlanes, ZPixmap);
  if (!read) return false;
  const bool same_layout = read->bits_per_pixel == 32 && read->width == width_ && read->height == height_;
  if (same_layout) {
    const size_t row = std::min<size_t>(static_cast<size_t>(read->bytes_per_line), Stride());
    for (int i = 0; i < height_; ++i)
      std::memcpy(image_->data + static_cast<size_t>(i) * image_->bytes_per_line,
                  read->data + static_cast<size_t>(i) * read->bytes_per_line, row);
  }
  XDestroyImage(read);
  return same_layout;
}
