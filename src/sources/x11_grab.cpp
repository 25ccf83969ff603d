// Reading the X screen and windows for desktop grabs, previews and the pointer image. Every request
// about a window of another client runs inside an error trap: such a window may vanish at any time.
#include "sources/x11_grab.h"

#include <opencv2/imgproc.hpp>

#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "sources/screen_overlay.h"
#include "sources/x11_image.h"
#include "ui/interface_scale.h"

namespace {

// Each side of a grab is capped before any buffer is made, so the largest buffer is 16384 x 16384
// x 4 bytes, which is 1 GiB.
constexpr int kMaxGrabSide = 16384;
constexpr size_t kMaxListedWindows = 128;

// Remembers the answer for the last display asked and queries the server again only when a
// different display is passed; the static state fits the main-thread-only use.
bool has_xfixes(Display* display) {
  static Display* checked = nullptr;
  static bool available = false;
  if (checked != display) {
    int event_base = 0, error_base = 0;
    available = XFixesQueryExtension(display, &event_base, &error_base);
    checked = display;
  }
  return available;
}

// Reads a window property of 32-bit items; false when absent or of another type.
bool read_list_property(Display* display, Window window, Atom property, Atom type, std::vector<unsigned long>& values) {
  // Cleared first so that on any failure the caller sees an empty list rather than values from an
  // earlier call.
  values.clear();
  bool found = false;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so at most 4096 items are read. When the property has
  // another type, `actual` differs from `type` and the result is refused, but any returned data is
  // still freed below.
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual, &format, &count, &remaining,
                         &data) == Success &&
      actual == type && format == 32) {
    found = true;
    const unsigned long* items = reinterpret_cast<const unsigned long*>(data);  // Xlib widens to long
    if (data) values.assign(items, items + count);
  }
  if (data) XFree(data);
  return found;
}

}  // namespace

// The toolkit's display is checked on every call, so it wins once opened. The own connection is
// opened only the first time the fallback is reached and stays open from then on.
_XDisplay* x11_display() {
  if (fl_display) return fl_display;
  static Display* own = XOpenDisplay(nullptr);
  return own;
}

bool x11_screen_size(int* width, int* height) {
  Display* display = x11_display();
  if (!display) return false;
  if (width) *width = DisplayWidth(display, DefaultScreen(display));
  if (height) *height = DisplayHeight(display, DefaultScreen(display));
  return true;
}

// The reusable image buffer, plus the pixmap and graphics context of the detour, which are tied to
// the display that made them.
struct RawGrab::Impl {
  XImageBuffer buffer;
  // The pixmap of the detour for rectangles beyond the window, kept while its size stays.
  Display* display = nullptr;
  Pixmap pixmap = 0;
  GC gc = nullptr;
  int pixmap_w = 0, pixmap_h = 0, pixmap_depth = 0;
  unsigned long backing_store_window = 0;  // the window last asked to keep backing store

  ~Impl() { ReleasePixmap(); }
  void ReleasePixmap() {
    if (gc) XFreeGC(display, gc);
    if (pixmap) XFreePixmap(display, pixmap);
    gc = nullptr;
    pixmap = 0;
  }
  // Returns true at once when the pixmap already matches. If either creation fails it returns
  // false; whatever was made is released on the next call. Foreground 0 is what the black fill
  // below paints with.
  bool EnsurePixmap(Display* d, Window window, int w, int h, int depth) {
    if (pixmap && display == d && pixmap_w == w && pixmap_h == h && pixmap_depth == depth) return true;
    ReleasePixmap();
    display = d;
    pixmap = XCreatePixmap(d, window, static_cast<unsigned>(w), static_cast<unsigned>(h), static_cast<unsigned>(depth));
    XGCValues values;
    values.subwindow_mode = IncludeInferiors;  // child windows are part of what is on the screen
    values.graphics_exposures = False;
    values.foreground = 0;
    gc = XCreateGC(d, pixmap, GCSubwindowMode | GCGraphicsExposures | GCForeground, &values);
    pixmap_w = w;
    pixmap_h = h;
    pixmap_depth = depth;
    return pixmap && gc;
  }
};

RawGrab::RawGrab() : impl_(std::make_unique<Impl>()) {}
RawGrab::~RawGrab() = default;
int RawGrab::Width() const { return impl_->buffer.Width(); }
int RawGrab::Height() const { return impl_->buffer.Height(); }
bool RawGrab::Shared() const { return impl_->buffer.Shared(); }

unsigned char* grab_raw_image(RawGrab& grab, unsigned long window, int x, int y, int* width, int* height,
                              size_t* bytes, int* bytes_per_pixel) {
  Display* display = x11_display();
  if (!display || !width || !height) return nullptr;
  RawGrab::Impl& g = *grab.impl_;
  const Window root = DefaultRootWindow(display);
  const Window target = window ? window : root;

  // Every request of this grab runs inside the trap. Its destructor syncs, so late errors from an
  // early return are still caught here.
  XErrorTrap trap(display);
  int window_w, window_h, depth;
  Visual* visual;
  if (target == root) {  // known without asking the server
    const int screen = DefaultScreen(display);
    window_w = DisplayWidth(display, screen);
    window_h = DisplayHeight(display, screen);
    depth = DefaultDepth(display, screen);
    visual = DefaultVisual(display, screen);
  } else {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, target, &attributes) || trap.Failed()) return nullptr;
    window_w = attributes.width;
    window_h = attributes.height;
    depth = attributes.depth;
    visual = attributes.visual;
  }

  // At an interface scale of 1.5, a requested width of 100 becomes 150 pixels; -1 takes the
  // window's own size unscaled.
  const int w = *width == -1 ? window_w : ui_px(*width);
  const int h = *height == -1 ? window_h : ui_px(*height);
  x = ui_px(std::max(x, 0));
  y = ui_px(std::max(y, 0));
  // Checked before Ensure, so an oversized or empty request never allocates.
  if (w <= 0 || h <= 0 || w > kMaxGrabSide || h > kMaxGrabSide) return nullptr;
  if (!x11_layout_is_bgrx(display, visual, depth)) return nullptr;

  bool created = false;
  // The buffer is reused while display, visual, depth and size stay the same; `created` is true
  // only when a new image was made.
  if (!g.buffer.Ensure(display, visual, depth, w, h, &created)) return nullptr;
  if (created) {
    std::printf("RES: %d %d\n", w, h);
    std::fflush(stdout);
  }
  // Asked once per window. Switching between two windows asks again each time the window changes.
  if (target != root && window != g.backing_store_window) {
    // Covered parts of the window then still have pixels to read.
    XSetWindowAttributes keep;
    keep.backing_store = Always;
    XChangeWindowAttributes(display, target, CWBackingStore, &keep);
    g.backing_store_window = window;
  }

  bool read;
  // Widened to avoid int overflow. For a 1920-wide window, x = 1800 and w = 200 give 2000 > 1920,
  // so the pixmap route is taken.
  if (static_cast<long long>(x) + w <= window_w && static_cast<long long>(y) + h <= window_h) {
    read = g.buffer.Read(target, x, y);
  } else {
    // Reading beyond the window is an error: copy what exists into a black pixmap and read that.
    if (!g.EnsurePixmap(display, target, w, h, depth)) return nullptr;
    XFillRectangle(display, g.pixmap, g.gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    // Only the part of the rectangle that lies inside the window is copied; the rest of the pixmap
    // keeps the black fill.
    XCopyArea(display, target, g.pixmap, g.gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0);
    read = g.buffer.Read(g.pixmap, 0, 0);
  }
  // The header promises rows without padding, so a server stride other than w x 4 is refused
  // rather than handed out.
  if (!read || trap.Failed() || g.buffer.Stride() != static_cast<size_t>(w) * 4) return nullptr;

  *width = w;
  *height = h;
  if (bytes) *bytes = static_cast<size_t>(w) * h * 4;
  if (bytes_per_pixel) *bytes_per_pixel = 4;
  return g.buffer.Data();
}

// Reads the UTF-8 _NET_WM_NAME first, up to 1024 32-bit units. Only when that gives nothing does
// it fall back to XFetchName. Any error in the trap discards even a title already read.
std::string x11_window_title(_XDisplay* display, unsigned long window) {
  if (!display || !window) return std::string();
  XErrorTrap trap(display);
  std::string title;
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &actual, &format, &count, &remaining,
                         &data) == Success &&
      actual == utf8 && format == 8 && data) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) title = name;
    if (name) XFree(name);
  }
  if (trap.Failed()) return std::string();
  return title;
}

// Tries _NET_CLIENT_LIST (type WINDOW) first, then _WIN_CLIENT_LIST (type CARDINAL). For example,
// window 4194311 with no title becomes "4194311::N/A".
int x11_iterate_windows2(_XDisplay* display, std::vector<std::string>& list) {
  list.clear();
  if (!display) return 0;
  const Window root = DefaultRootWindow(display);
  std::vector<unsigned long> clients;
  if (!read_list_property(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW, clients) &&
      !read_list_property(display, root, XInternAtom(display, "_WIN_CLIENT_LIST", False), XA_CARDINAL, clients)) {
    std::fprintf(stderr, "Cannot get client list properties. \n(_NET_CLIENT_LIST or _WIN_CLIENT_LIST)\n");
    return 0;
  }
  for (unsigned long id : clients) {
    if (list.size() >= kMaxListedWindows) break;
    const std::string title = x11_window_title(display, id);
    list.push_back(std::to_string(id) + "::" + (title.empty() ? "N/A" : title));
  }
  return static_cast<int>(list.size());
}

// Only mapped, viewable windows within the size cap are read, over the protocol with a fresh
// XImage on each call.
bool x11_grab_window_image(unsigned long window, cv::Mat& rgb) {
  Display* display = x11_display();
  if (!display || !window) return false;
  XErrorTrap trap(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || trap.Failed()) return false;
  if (attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0 ||
      attributes.width > kMaxGrabSide || attributes.height > kMaxGrabSide)
    return false;
  if (!x11_layout_is_bgrx(display, attributes.visual, attributes.depth)) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (trap.Failed() || !image) {
    if (image) XDestroyImage(image);
    return false;
  }
  bool ok = image->bits_per_pixel == 32;
  if (ok) {
    // Wraps the X pixels without copying, using bytes_per_line as the row step. cvtColor writes
    // into `rgb` and drops the fourth byte, so the image can be destroyed afterwards.
    const cv::Mat bgrx(image->height, image->width, CV_8UC4, image->data, static_cast<size_t>(image->bytes_per_line));
    cv::cvtColor(bgrx, rgb, cv::COLOR_BGRA2RGB);
  }
  XDestroyImage(image);
  return ok;
}

bool x11_get_mouse_image(cv::Mat& rgba, int* screen_x, int* screen_y) {
  Display* display = x11_display();
  if (!display || !has_xfixes(display)) return false;
  XErrorTrap trap(display);
  XFixesCursorImage* cursor = XFixesGetCursorImage(display);
  if (!cursor) return false;
  // On a refused size, `rgba` and the position outputs are left untouched and false is returned.
  bool ok = cursor->width > 0 && cursor->height > 0 && cursor->width <= 1024 && cursor->height <= 1024;
  if (ok) {
    rgba.create(cursor->height, cursor->width, CV_8UC4);
    // Each pixel is packed alpha, red, green, blue in the low 32 bits of a long.
    const unsigned long* source = cursor->pixels;
    for (int i = 0; i < rgba.rows; ++i) {
      uint8_t* out = rgba.ptr<uint8_t>(i);
      for (int j = 0; j < rgba.cols; ++j, ++source, out += 4) {
        const unsigned long p = *source;
        // For example, p = 0x80FF0000 gives red 0xFF, green 0, blue 0 and alpha 0x80.
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
        out[3] = static_cast<uint8_t>(p >> 24);
      }
    }
    if (screen_x) *screen_x = cursor->x;
    if (screen_y) *screen_y = cursor->y;
  }
  XFree(cursor);
  return ok;
}

int x11_add_mouse(cv::Mat& frame, int x, int y) {
  // Being static, it keeps its memory between calls; paint_pointer's result is returned as is.
  static cv::Mat pointer;  // main thread only; reused from call to call
  if (!x11_get_mouse_image(pointer)) return -1;
  return paint_pointer(frame, pointer, x, y);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// One row with AVX2 byte shuffles, eight pixels at a time; chosen at run time where the processor has it.
__attribute__((target("avx2"))) void row_bgrx_to_rgba_avx2(const uint8_t* s, uint8_t* d, int n) {
  // The byte shuffle works inside each 128-bit half, so the pattern repeats for both halves. Each
  // pixel's bytes 0,1,2,3 (blue, green, red, unused) become 2,1,0,3, and the OR with `opaque` then
  // sets the fourth byte to 255.
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                         2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
  int j = 0;
  // Thirty-two bytes, that is eight pixels, per pass; the rest go through the scalar tail. With n
  // = 13, eight pixels take the vector path and five the tail.
  for (; j + 8 <= n; j += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * j));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * j), _mm256_or_si256(_mm256_shuffle_epi8(p, order), opaque));
  }
  for (; j < n; ++j) {
    d[4 * j] = s[4 * j + 2];
    d[4 * j + 1] = s[4 * j + 1];
    d[4 * j + 2] = s[4 * j];
    d[4 * j + 3] = 255;
  }
}
#endif

// The same for any processor: whole pixels as words, four at a time where SSE2 exists.
void row_bgrx_to_rgba(const uint8_t* source, uint8_t* destination, int n) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // On little-endian machines a pixel read as a word is 0xXXRRGGBB. Swapping its lowest and third
  // bytes and setting the top one to 0xff turns 0x00112233 into 0xff332211, stored as the bytes
  // 0x11, 0x22, 0x33, 0xff.
  const uint32_t* s = reinterpret_cast<const uint32_t*>(source);
  uint32_t* d = reinterpret_cast<uint32_t*>(destination);
  int j = 0;
#if defined(__SSE2__)
  // Four pixels per pass: blue moves up 16 bits, red moves down 16 bits, and green stays in place.
  const __m128i low_byte = _mm_set1_epi32(0xff), green = _mm_set1_epi32(0xff00);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
  for (; j + 4 <= n; j += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
    const __m128i blue = _mm_slli_epi32(_mm_and_si128(p, low_byte), 16);
    const __m128i red = _mm_and_si128(_mm_srli_epi32(p, 16), low_byte);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j),
                     _mm_or_si128(_mm_or_si128(blue, red), _mm_or_si128(_mm_and_si128(p, green), opaque)));
  }
#endif
  for (; j < n; ++j) {
    const uint32_t p = s[j];
    d[j] = 0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
  }
#else
  // Where the byte order is unknown or big-endian, each pixel is handled byte by byte, which holds
  // for any byte order.
  for (int j = 0; j < n; ++j, source += 4, destination += 4) {
    const uint8_t blue = source[0];
    destination[0] = source[2];
    destination[1] = source[1];
    destination[2] = blue;
    destination[3] = 255;
  }
#endif
}

}  // namespace

void bgrx_to_opaque_rgba(const cv::Mat& bgrx, cv::Mat& rgba) {
  // Requires 4-channel 8-bit input. Working row by row keeps padded, non-continuous matrices
  // correct.
  CV_Assert(bgrx.type() == CV_8UC4);
  rgba.create(bgrx.size(), CV_8UC4);
#if defined(__x86_64__) && defined(__GNUC__)
  // The processor check is done once per process; every later call reuses its answer.
  static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
  for (int i = 0; i < bgrx.rows; ++i) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (avx2) {
      row_bgrx_to_rgba_avx2(bgrx.ptr<uint8_t>(i), rgba.ptr<uint8_t>(i), bgrx.cols);
      continue;
    }
#endif
    row_bgrx_to_rgba(bgrx.ptr<uint8_t>(i), rgba.ptr<uint8_t>(i), bgrx.cols);
  }
}
