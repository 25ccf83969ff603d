// Shared-memory X images for the displayed picture. The segment is marked for removal as soon as
// both sides have attached it, so none can outlive the program.
#include "ui/picture_blit.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>

namespace {

// Swallows the error of a failed shared-memory attach (a remote display, say) instead of ending.
bool g_attach_failed = false;
int attach_error_handler(Display*, XErrorEvent*) {
  g_attach_failed = true;
  return 0;
}

}  // namespace

struct PictureBlit::Impl {
  int checked = 0;  // 0 not yet, 1 usable, -1 not usable
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shared = false;
  int width = 0, height = 0;

  void Release() {
    if (!image) return;
    if (shared) {
      XShmDetach(fl_display, &shm);
      XSync(fl_display, False);
      image->data = nullptr;
      XDestroyImage(image);
      shmdt(shm.shmaddr);
    } else {
      XDestroyImage(image);  // frees the data we allocated with malloc
    }
    image = nullptr;
    shared = false;
  }

  bool Create(int w, int h) {
    Release();
    Visual* visual = fl_visual ? fl_visual->visual : DefaultVisual(fl_display, fl_screen);
    const int depth = fl_visual ? fl_visual->depth : DefaultDepth(fl_display, fl_screen);
    if (XShmQueryExtension(fl_display)) {
      image = XShmCreateImage(fl_display, visual, depth, ZPixmap, nullptr, &shm, w, h);
      if (image) {
        shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
        if (shm.shmid >= 0) {
          shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
          shm.readOnly = False;
          g_attach_failed = false;
          XErrorHandler previous = XSetErrorHandler(attach_error_handler);
          const bool attached = shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(fl_display, &shm);
          XSync(fl_display, False);
          XSetErrorHandler(previous);
          shmctl(shm.shmid, IPC_RMID, nullptr);
          if (attached && !g_attach_failed) {
            shared = true;
          } else {
            if (shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
          }
        } else {
          image->data = nullptr;
          XDestroyImage(image);
          image = nullptr;
        }
      }
    }
    if (!image) {
      char* data = static_cast<char*>(malloc(static_cast<size_t>(w) * h * 4));
      if (!data) return false;
      image = XCreateImage(fl_display, visual, depth, ZPixmap, 0, data, w, h, 32, 0);
      if (!image) {
        free(data);
        return false;
      }
    }
    width = w;
    height = h;
    return true;
  }
};

PictureBlit::PictureBlit() : impl_(std::make_unique<Impl>()) {}

PictureBlit::~PictureBlit() {
  if (fl_display) impl_->Release();
}

bool PictureBlit::Available() {
  if (impl_->checked == 0) {
    impl_->checked = -1;
    if (fl_display) {
      Visual* visual = fl_visual ? fl_visual->visual : DefaultVisual(fl_display, fl_screen);
      const int depth = fl_visual ? fl_visual->depth : DefaultDepth(fl_display, fl_screen);
      // Only the common layout: 24 or 32 bit true colour, red in the high byte, little-endian order.
      if ((depth == 24 || depth == 32) && visual->red_mask == 0xff0000 && visual->green_mask == 0x00ff00 &&
          visual->blue_mask == 0x0000ff && ImageByteOrder(fl_display) == LSBFirst) {
        impl_->checked = 1;
      }
    }
  }
  return impl_->checked == 1;
}

cv::Mat PictureBlit::Buffer(int width, int height) {
  if (!Available() || width <= 0 || height <= 0) return cv::Mat();
  if ((!impl_->image || impl_->width != width || impl_->height != height) && !impl_->Create(width, height)) {
    impl_->checked = -1;
    return cv::Mat();
  }
  if (impl_->image->bits_per_pixel != 32) {
    impl_->checked = -1;
    return cv::Mat();
  }
  return cv::Mat(height, width, CV_8UC4, impl_->image->data, impl_->image->bytes_per_line);
}

void PictureBlit::Put(int x, int y) {
  if (!impl_->image) return;
  if (impl_->shared) {
    XShmPutImage(fl_display, fl_window, fl_gc, impl_->image, 0, 0, x, y, impl_->width, impl_->height, False);
  } else {
    XPutImage(fl_display, fl_window, fl_gc, impl_->image, 0, 0, x, y, impl_->width, impl_->height);
  }
  // The next cycle writes into the same memory: the server must have read it by then.
  XSync(fl_display, False);
}
