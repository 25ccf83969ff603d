// Pointer arithmetic of the main window (see the header).
#include "ui/pointer_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ui/interface_scale.h"

// The width is the larger of the two drag extents, rounded up to a multiple of 16, at least 320
// and at most window_width. The height follows the output's aspect ratio. For example, a 100 x 50
// drag gives 112, then 320; with a 1920 x 1080 output the height is 320*1080/1920 = 180.
std::optional<cv::Rect> box_zoom_rect(cv::Point a, cv::Point b, cv::Size output, int window_width,
                                      const cv::Rect& picture) {
  if (output.width <= 0 || output.height <= 0) return std::nullopt;
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  int width = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
  width = (width + 15) / 16 * 16;
  width = std::max(width, 320);
  width = std::min(width, window_width);
  // The product is taken in long long so that it cannot overflow int.
  const int height = static_cast<int>(static_cast<long long>(width) * output.height / output.width);
  const cv::Rect box(left, top, width, height);
  // A box that pokes out of the picture anywhere yields nothing. So does a window width of zero or
  // less.
  if (width <= 0 || height <= 0 || (box & picture) != box) return std::nullopt;
  return box;
}

// Counts from the picture's left or top edge. With picture.x 100 and width 640, x 100 gives 0 and
// x 740 gives -1.
int guideline_offset(bool vertical, cv::Point p, const cv::Rect& picture) {
  const int offset = vertical ? p.x - picture.x : p.y - picture.y;
  const int limit = vertical ? picture.width : picture.height;
  return offset >= 0 && offset < limit ? offset : -1;
}

// The entries come back in menu order.
std::vector<std::string> picture_menu_entries(const MenuContext& c) {
  std::vector<std::string> e;
  auto paste_clipboard = [&] {
    if (c.clipboard_image) e.push_back("Paste from Clipboard");
  };
  auto blank = [&] {
    if (c.split_source) e.push_back("Blank");
  };
  switch (c.mode) {
    case kRepositionMode:
      paste_clipboard();
      e.insert(e.end(), {"Load", "Rubberband Mode", "Guideline Mode", "Scroll Mode"});
      blank();
      break;
    case kGuidelineMode:
      paste_clipboard();
      e.insert(e.end(), {"Horizontal", "Vertical", "Hide Guidelines", "Show Guidelines", "Remove Guidelines", "Load",
                         "Rubberband Mode", "Reposition Mode", "Scroll Mode"});
      blank();
      break;
    case kRubberbandMode:
      // A selection replaces the whole list, so no paste or Blank entries are added.
      if (c.has_selection) {
        e = {"Dynamic Copy", "Static Copy", "Copy to Clipboard", "Source Camera", "Select All", "Cut Out", "Fill", "Crop",
             "Text", "Rectangle", "Magnify", "Border", "Save", "Scroll Mode", "Reposition Mode", "Guideline Mode"};
        break;
      }
      if (c.has_region_commands) {
        if (c.on_pasted_region) {
          if (c.text_region) e.push_back("Edit Text");
          e.insert(e.end(), {"Move", "Remove", "Remove All", "Resize"});
        } else {
          e.insert(e.end(), {"Paste", "Clear Rubberband Commands"});
        }
      }
      paste_clipboard();
      e.insert(e.end(), {"Load", "Select All", "Scroll Mode", "Reposition Mode", "Guideline Mode"});
      break;
    // Covers every mode other than the three named above.
    default:
      paste_clipboard();
      e.insert(e.end(), {"Load", "Rubberband Mode", "Guideline Mode", "Reposition Mode"});
      blank();
      break;
  }
  return e;
}

// Steps are uneven: up adds 0.01 and caps at 4.0, down subtracts 0.1. Going down from 1.05 gives
// 0.95, which becomes 1 and sets *reset. reset may be null.
double wheel_zoom(double zoom, bool up, bool* reset) {
  if (reset) *reset = false;
  if (up) return std::min(4.0, zoom + 0.01);
  zoom -= 0.1;
  if (zoom <= 1) {
    if (reset) *reset = true;
    return 1;
  }
  return zoom;
}

int cycle_audio_display(int mode, bool up) {
  // Normalises negative input first: -1 becomes 3. Stepping up from 3 gives 0; stepping down from
  // 0 gives 3.
  const int m = ((mode % 4) + 4) % 4;
  return up ? (m + 1) % 4 : (m + 3) % 4;
}

// Each step scales by 10 percent and floors. Every candidate that fits is offered to request until
// the reported size differs from start. For example, 640 x 480 going down offers 576 x 432 first.
// If that is refused, it offers 518 x 388. When no candidate is offered, start comes back.
cv::Size resize_capture_step(cv::Size start, cv::Size window, bool up,
                             const std::function<cv::Size(cv::Size)>& request) {
  cv::Size reported = start;
  if (!up && start.width <= 320) return reported;
  const double factor = up ? 1.1 : 0.9;
  double w = start.width, h = start.height;
  for (int steps = 0; steps < 200; ++steps) {
    w = std::floor(w * factor);
    h = std::floor(h * factor);
    const cv::Size candidate(static_cast<int>(w), static_cast<int>(h));
    if (up && candidate.width >= window.width) break;
    if (!up && candidate.width < 320) break;
    if (candidate.width < 320 || candidate.height < 240) continue;
    if (candidate.width > window.width || candidate.height > window.height) continue;
    reported = request(candidate);
    if (reported != start) break;
  }
  return reported;
}

CornerHandles corner_handles(cv::Point p, const cv::Rect& picture, cv::Size window, cv::Size source) {
  CornerHandles h;
  const int reach = ui_px(24);  // an interface distance: it follows the interface scale
  auto near = [&](int x, int y) { return std::abs(p.x - x) <= reach && std::abs(p.y - y) <= reach; };
  // The move handle is checked in any case. resize needs the picture to be smaller than the window
  // in either dimension, and bottom_left also needs its size to differ from the source.
  h.move = near(picture.x, picture.y);
  const bool smaller = picture.width < window.width || picture.height < window.height;
  if (smaller) {
    h.resize = near(picture.x + picture.width, picture.y + picture.height);
    h.bottom_left = picture.size() != source && near(picture.x, picture.y + picture.height);
  }
  return h;
}

// Tiles are numbered row by row and capped at 127. In a 2 x 2 grid over a 200 x 100 picture at
// 0,0, the point 150,60 is column 1, row 1, so tile 3.
int split_source_tile(cv::Point p, const cv::Rect& picture, int columns, int rows) {
  if (!picture.contains(p) || columns < 1 || rows < 1) return -1;
  const int column = (p.x - picture.x) * columns / picture.width;
  const int row = (p.y - picture.y) * rows / picture.height;
  return std::min(127, column + columns * row);
}

std::string screenshot_name(const std::tm& local, const std::function<bool(const std::string&)>& taken) {
  char stem[64];
  std::snprintf(stem, sizeof(stem), "desktop_%04d_%02d_%02d_%02d_%02d_%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string name = std::string(stem) + ".png";
  // Adds _1, _2 and so on while taken reports the name as used, stopping at _9999, which is
  // returned even if taken. With no taken function, the plain name is returned.
  for (int n = 1; taken && taken(name) && n < 10000; ++n) name = std::string(stem) + "_" + std::to_string(n) + ".png";
  return name;
}
