// The arithmetic of the main window's pointer handling, apart from the toolkit: the box-zoom box,
// guideline offsets, the picture menu's entries by mode, wheel zoom, the audio-display cycle, the
// resize-capture steps, the picture's corner handles and the screenshot's file name.
#pragma once
#include <opencv2/core/types.hpp>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum PointerMode { kScrollMode = 0, kRubberbandMode = 1, kRepositionMode = 2, kGuidelineMode = 3 };

// The zoom box for a drag from `a` to `b` (window coordinates): the width is the larger side
// difference rounded up to a multiple of 16, at least 320 and at most the window width; the height
// follows the output's shape. None when the box does not fit in the picture.
std::optional<cv::Rect> box_zoom_rect(cv::Point a, cv::Point b, cv::Size output, int window_width,
                                      const cv::Rect& picture);

struct Guideline {
  int vertical = 0;  // 1 vertical, 0 horizontal
  int offset = 0;    // pixels from the picture's left or top edge
  int hidden = 0;
};
inline constexpr int kMaxGuidelines = 1024;
// The offset of a guideline added by a press at `p`, or -1 when the press is outside the picture in
// that direction.
int guideline_offset(bool vertical, cv::Point p, const cv::Rect& picture);

// What the right-click menu over the picture offers.
struct MenuContext {
  int mode = kScrollMode;
  bool has_selection = false;       // rubber band
  bool has_region_commands = false;
  bool on_pasted_region = false;    // the pointer is over a pasted region command
  bool text_region = false;         // ... which is a text one
  bool clipboard_image = false;
  bool split_source = false;
};
std::vector<std::string> picture_menu_entries(const MenuContext& c);

// The digital zoom after one wheel step: up adds 0.01 (at most 4), down takes 0.1 away (at 1 or below
// it becomes 1). `reset` says the pan position goes back too.
double wheel_zoom(double zoom, bool up, bool* reset);
// The audio display mode after a wheel step: up next, down previous, going round 0..3.
int cycle_audio_display(int mode, bool up);

// One wheel step of resize-capture mode: candidates grow (factor 1.1) or shrink (0.9) from the start
// size; each one of at least 320 x 240 that fits in the window is requested through `request`, which
// answers the size the device then delivers; the steps end when that differs from the start size or
// the candidate width passes the window width (growing) or goes below 320 (shrinking). The last size
// the device reported, or the start size when nothing was requested.
cv::Size resize_capture_step(cv::Size start, cv::Size window, bool up,
                             const std::function<cv::Size(cv::Size)>& request);

// Corner handles of the displayed picture from the pointer's distance (24 units) to its corners:
// the resize (bottom-right) and bottom-left ones only when the picture is smaller than the window,
// the bottom-left one only when the displayed size differs from the source size.
struct CornerHandles {
  bool move = false, resize = false, bottom_left = false;
};
CornerHandles corner_handles(cv::Point p, const cv::Rect& picture, cv::Size window, cv::Size source);

// The split tile under `p` for a source whose picture is `picture` and whose layout has `columns` x
// `rows` tiles: column + columns x row, at most 127; -1 outside the picture.
int split_source_tile(cv::Point p, const cv::Rect& picture, int columns, int rows);

// "desktop_YYYY_MM_DD_hh_mm_ss.png" for the local time; when `taken` says that name exists already,
// "_1", "_2"... before the extension.
std::string screenshot_name(const std::tm& local, const std::function<bool(const std::string&)>& taken);
