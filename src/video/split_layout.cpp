// Split-screen tiles, their boxes and reports, and the display placement of the shown picture:
// arithmetic only, so the main window's drawing and pointer handling agree on the same numbers.
#include "video/split_layout.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

cv::Size split_tile_size(int n, cv::Size window) {
  const int c = split_columns(n);
  // Integer division drops the remainder: 5 sources in a 1000 x 600 window give 333 x 200 tiles
  // and leave a 1-pixel strip at the right.
  return cv::Size(window.width / c, window.height / c);
}

int split_columns(int n) {
  // Gives the smallest square grid that holds n tiles, so the rows and columns are equal.
  if (n >= 2 && n <= 4) return 2;
  if (n >= 5 && n <= 9) return 3;
  if (n >= 10 && n <= 16) return 4;
  return 1;
}

std::vector<cv::Rect> split_tiles(int n, cv::Size window) {
  std::vector<cv::Rect> tiles;
  if (n < 1) return tiles;
  const cv::Size t = split_tile_size(n, window);
  if (t.width < 1 || t.height < 1) return tiles;
  tiles.reserve(n);
  int x = 0, y = 0;
  for (int i = 0; i < n; ++i) {
    // Checking x > 0 means the first tile of a row is always placed. With 333-wide tiles in a
    // 1000-wide window, the tile after x = 666 would end at 1332, so it starts the next row at y =
    // 200.
    if (x > 0 && x + t.width > window.width) {
      x = 0;
      y += t.height;
    }
    tiles.emplace_back(x, y, t.width, t.height);
    x += t.width;
  }
  return tiles;
}

SplitBoxes split_boxes(const cv::Rect& tile) {
  SplitBoxes b;
  // Every box is placed relative to the tile's corner. The close box is measured from the right
  // edge, so it follows the tile's width.
  b.close = cv::Rect(tile.x + tile.width - 25, tile.y + 5, 20, 20);
  b.record = cv::Rect(tile.x + 8, tile.y + 8, 14, 14);
  b.recording_mark = cv::Rect(tile.x + 10, tile.y + 10, 10, 10);
  return b;
}

int split_tile_at(const std::vector<cv::Rect>& tiles, cv::Point p) {
  // The first containing tile wins. cv::Rect::contains excludes the right and bottom edges, so a
  // point on a shared border belongs to the tile to its right or below.
  for (int i = 0; i < static_cast<int>(tiles.size()); ++i)
    if (tiles[i].contains(p)) return i;
  return -1;
}

bool SplitReporter::report(int slot, SplitSlotState state, std::FILE* out) {
  if (slot < 0) return false;
  // Newly seen slots start as kShown, so a slot's first failure writes a line and its first kShown
  // writes nothing.
  if (slot >= static_cast<int>(last_.size())) last_.resize(slot + 1, SplitSlotState::kShown);
  // A repeated state writes nothing, so a failure prints once until the slot changes state or
  // reset clears the memory.
  if (last_[slot] == state) return false;
  last_[slot] = state;
  // The new state is recorded even when out is null, so a failure first seen with no stream is not
  // printed on later frames.
  if (state == SplitSlotState::kShown || !out) return false;
  std::fprintf(out, state == SplitSlotState::kNotRunning ? "Error: %d FAILED TO STREAM\n" : "Error: %d FAILED TO GRAB\n",
               slot);
  return true;
}

DisplayPlacement display_placement(double display_width, double display_height, double scale, cv::Size window,
                                   cv::Point fixed_position) {
  DisplayPlacement p;
  const double w = display_width * scale, h = display_height * scale;
  // A size that is not finite, is 0 or negative, or is 1e6 or more becomes 0, which keeps the cast
  // to int in range.
  const int iw = std::isfinite(w) && w > 0 && w < 1e6 ? static_cast<int>(w) : 0;
  const int ih = std::isfinite(h) && h > 0 && h < 1e6 ? static_cast<int>(h) : 0;
  if (fixed_position.x >= -999999 && fixed_position.y >= -999999)
    p.rect = cv::Rect(fixed_position.x, fixed_position.y, iw, ih);
  else
    p.rect = cv::Rect(window.width / 2 - iw / 2, window.height / 2 - ih / 2, iw, ih);
  // A scale of exactly 1 uses area interpolation.
  p.interpolation = scale > 1 ? cv::INTER_CUBIC : cv::INTER_AREA;
  return p;
}

DisplayPlacement output_in_display(const DisplayPlacement& display, double display_width, double display_height,
                                   int output_width, int output_height, double scale) {
  const int dw = static_cast<int>(display_width), dh = static_cast<int>(display_height);
  // Sizes are truncated to int first. Unless the display is strictly larger than the output in
  // both directions, the display's placement comes back unchanged.
  if (output_width < 1 || output_height < 1 || dw <= output_width || dh <= output_height) return display;
  DisplayPlacement p = display;
  // For example, a 1920 x 1080 display, a 1280 x 720 output and scale 0.5 give an offset of ((960
  // - 640) * 0.5, (540 - 360) * 0.5) = (160, 90) and a size of 640 x 360.
  p.rect = cv::Rect(display.rect.x + static_cast<int>((dw / 2 - output_width / 2) * scale),
                    display.rect.y + static_cast<int>((dh / 2 - output_height / 2) * scale),
                    static_cast<int>(output_width * scale), static_cast<int>(output_height * scale));
  return p;
}
