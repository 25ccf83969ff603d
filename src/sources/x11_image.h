// The X11 building blocks of screen and window capture: a trap for the errors that reading other
// clients' windows provokes, and a reusable X image (shared memory when the server offers it).
// Brings the Xlib headers: include OpenCV headers before this one.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstddef>

// Collects the X errors of the requests made while it lives instead of letting them reach the
// toolkit's handler (a log line each) or Xlib's default one (which ends the program). Errors of
// requests made before it, or on another display, still go to the previous handler. Traps nest.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits for the server to have handled every request so far; true when any of them failed.
  bool Failed();
  int ErrorCode() const { return error_code_; }

 private:
  static int Handler(Display* display, XErrorEvent* event);
  Display* display_;
  unsigned long first_serial_;
  int error_code_ = 0;
  XErrorHandler previous_handler_;
  XErrorTrap* outer_;
};

// One X image of a fixed size and format, read from drawables again and again without new memory.
// Through MIT-SHM the server writes the pixels straight into our memory; the segment is marked for
// removal as soon as both sides have attached it, so none survives the program, even `kill -9`.
// Without the extension (a remote display) the image is read over the protocol into a buffer of ours.
class XImageBuffer {
 public:
  XImageBuffer() = default;
  ~XImageBuffer();
  XImageBuffer(const XImageBuffer&) = delete;
  XImageBuffer& operator=(const XImageBuffer&) = delete;

  // Makes the image width x height in the given format unless it already is; true when it is usable.
  // `created` is set when a new image had to be made.
  bool Ensure(Display* display, Visual* visual, int depth, int width, int height, bool* created = nullptr);
  // Reads the image's size from `drawable` at x, y. Callers hold an XErrorTrap: a vanished drawable
  // gives false.
  bool Read(Drawable drawable, int x, int y);
  void Release();

  // 4 bytes per pixel in the server's order (blue, green, red, unused on the usual little-endian
  // true-colour screens); null before the first Ensure.
  unsigned char* Data() const { return image_ ? reinterpret_cast<unsigned char*>(image_->data) : nullptr; }
  size_t Stride() const { return image_ ? static_cast<size_t>(image_->bytes_per_line) : 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Shared() const { return shared_; }
  Display* GetDisplay() const { return display_; }

  // Off: every image is read over the protocol even where MIT-SHM exists (for tests of that path).
  static void AllowSharedMemory(bool allowed);

 private:
  bool CreateShared(Visual* visual, int depth, int width, int height);
  Display* display_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shared_ = false;
  Visual* visual_ = nullptr;
  int depth_ = 0, width_ = 0, height_ = 0;
};

// True when the server's pixels can be taken as 4-byte blue, green, red, unused (the layout every
// grab converts from); other layouts are refused rather than shown in wrong colours.
bool x11_layout_is_bgrx(Display* display, Visual* visual, int depth);
