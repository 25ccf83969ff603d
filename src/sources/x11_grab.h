// Reading the X screen: rectangles of the root window or of a window, the list of client windows, a
// window's picture for previews, and the pointer image. Used by the desktop grab, Window Select, Box
// Select and the recorders of the main window. Main thread only.
#pragma once
#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display

// The display of the toolkit when it has been opened, else a connection of our own (programs and
// tests that never open the toolkit's); null when no X server is reachable.
_XDisplay* x11_display();
// Size of the default screen in pixels; false without a display.
bool x11_screen_size(int* width, int* height);

// The grab buffer of one user of grab_raw_image: kept between grabs, made anew when the size changes.
class RawGrab {
 public:
  RawGrab();
  ~RawGrab();
  RawGrab(const RawGrab&) = delete;
  RawGrab& operator=(const RawGrab&) = delete;
  // Width and height of the current buffer (0 before the first grab).
  int Width() const;
  int Height() const;
  bool Shared() const;

 private:
  friend unsigned char* grab_raw_image(RawGrab&, unsigned long, int, int, int*, int*, size_t*, int*);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Grabs the rectangle x, y, *width, *height of `window` (0: the root window) into `grab` and returns
// its pixels, 4 bytes per pixel in blue, green, red, unused order, rows without padding; null when
// nothing could be read (the buffer keeps its previous pixels). A width or height of -1 means the
// window's size in pixels; negative x or y count as 0; every other value is multiplied by the
// interface scale and rounded down after adding 0.001. A rectangle reaching beyond the window is read
// through a pixmap of its size (black where the window has no pixels). On return *width and *height
// are the grabbed size in pixels, *bytes is width x height x 4 and *bytes_per_pixel 4. "RES: %d %d\n"
// goes to standard output each time the buffer is made.
unsigned char* grab_raw_image(RawGrab& grab, unsigned long window, int x, int y, int* width, int* height,
                              size_t* bytes, int* bytes_per_pixel);

// The top-level client windows as "%lu::%s" (identifier, title or "N/A"), at most 128; returns their
// number. Without a client list on the display: the message on standard error and 0.
int x11_iterate_windows2(_XDisplay* display, std::vector<std::string>& list);

// The title of a window ("" when it has none or is gone).
std::string x11_window_title(_XDisplay* display, unsigned long window);

// Reads a window as it is drawn (without redirection) into `rgb`, 3 bytes per pixel in red, green,
// blue order, at the window's size. False when the window is gone or unreadable.
bool x11_grab_window_image(unsigned long window, cv::Mat& rgb);

// The current pointer image as RGBA (the cursor's packed alpha, red, green, blue unpacked to the frame
// order) and the pointer's screen position in pixels. False without the XFixes extension.
bool x11_get_mouse_image(cv::Mat& rgba, int* screen_x = nullptr, int* screen_y = nullptr);

// Paints the current pointer image onto an RGBA frame with its top-left corner at x, y (clipped to
// the frame). Returns 0, or -1 when there is no pointer image or nothing of it is inside the frame.
int x11_add_mouse(cv::Mat& frame, int x, int y);

// Converts 4-byte blue, green, red, unused pixels into an opaque RGBA frame of the same size (`rgba`
// keeps its memory when it already has that shape).
void bgrx_to_opaque_rgba(const cv::Mat& bgrx, cv::Mat& rgba);
