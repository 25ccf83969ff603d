// Frame extents over X11; bounded so that start-up never hangs without a window manager.
#include "ui/frame_extents.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "common/clock.h"

namespace {

// Reads the _NET_FRAME_EXTENTS property, which holds four 32-bit cardinals (left, right, top,
// bottom). Xlib hands format-32 data back as an array of long, so element 2 is the top. The result
// counts only when the type, format and count all match. The returned buffer is freed in either
// case. The atom is interned once.
bool read_top_extent(Window xid, int& top) {
  static Atom extents = XInternAtom(fl_display, "_NET_FRAME_EXTENTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(fl_display, xid, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                                  &count, &remaining, &data);
  bool found = status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data;
  if (found) top = static_cast<int>(reinterpret_cast<long*>(data)[2]);
  if (data) XFree(data);
  return found;
}

}  // namespace

// The do-while tries at least once, even with a zero timeout. Fl::wait(0.01) lets the window
// manager's property change arrive between attempts. Returns 0 when the window is null or not
// shown, or when there is no display.
int title_bar_height(Fl_Window* window, int timeout_ms) {
  if (!window || !window->shown() || !fl_display) return 0;
  const int64_t deadline = monotonic_ms() + timeout_ms;
  do {
    int top = 0;
    if (read_top_extent(fl_xid(window), top)) return top;
    Fl::wait(0.01);
  } while (monotonic_ms() < deadline);
  return 0;
}
