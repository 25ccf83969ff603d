// Screen layout of the split-screen grid (tiles and their pointer boxes), the once-per-change error
// report of its slots, and where the shown picture is placed in the main window.
#pragma once
#include <opencv2/core/types.hpp>

#include <cstdio>
#include <vector>

// Tile size for n sources: 1 -> the window; 2..4 -> halves; 5..9 -> thirds; 10..16 -> quarters;
// more (or none) -> the window.
cv::Size split_tile_size(int n, cv::Size window);
// Columns of the grid for n sources (1, 2, 3, 4, or 1 when tiles are window-sized).
int split_columns(int n);

// The n tiles left to right, a new row starting when the next tile would pass the window's right
// edge.
std::vector<cv::Rect> split_tiles(int n, cv::Size window);

// The pointer boxes of a tile: the 20 x 20 close box (diagonal cross) at (right - 25, top + 5), the
// 14 x 14 record box at (left + 8, top + 8) and the filled 10 x 10 recording mark at (left + 10,
// top + 10).
struct SplitBoxes {
  cv::Rect close;
  cv::Rect record;
  cv::Rect recording_mark;
};
SplitBoxes split_boxes(const cv::Rect& tile);

// Index of the tile under (x, y), or -1.
int split_tile_at(const std::vector<cv::Rect>& tiles, cv::Point p);

enum class SplitSlotState { kShown, kNotRunning, kNoPicture };

// Reports a slot's trouble once when it begins, not on every frame: "Error: %d FAILED TO STREAM\n"
// for a source that is not running, "Error: %d FAILED TO GRAB\n" for one without a picture.
class SplitReporter {
 public:
  // Returns whether a line was written.
  bool report(int slot, SplitSlotState state, std::FILE* out = stderr);
  void reset() { last_.clear(); }

 private:
  std::vector<SplitSlotState> last_;
};

// Where and how the shown picture is drawn in the main window: the source's display size times the
// image display scale, at the fixed picture position when both its coordinates are -999999 or more,
// else centred; bicubic interpolation when the scale is above 1, area otherwise.
struct DisplayPlacement {
  cv::Rect rect;
  int interpolation = 0;  // cv::INTER_CUBIC or cv::INTER_AREA
};
DisplayPlacement display_placement(double display_width, double display_height, double scale, cv::Size window,
                                   cv::Point fixed_position);
// When the display is larger than the output in both directions, the output's place inside the
// display's: offset display / 2 - output / 2 (integer halves) in each direction, times the scale, and
// the output's size times the scale. Otherwise the display's place as it is.
DisplayPlacement output_in_display(const DisplayPlacement& display, double display_width, double display_height,
                                   int output_width, int output_height, double scale);
