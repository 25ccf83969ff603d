// The motion detector (see motion.h).
#include "analysis/motion.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

void grey_of_rgba(const cv::Mat& rgba, cv::Mat& grey) {
  // Empty input also empties grey, so find_movement on it resets the state.
  if (rgba.empty()) {
    grey.release();
    return;
  }
  cv::cvtColor(rgba, grey, rgba.channels() == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
}

MotionResult find_movement(const cv::Mat& grey, int min_area, const MotionArea& area, bool keep_picture,
                           MotionState& state) {
  MotionResult result;
  state.largest_area = 0;
  // An empty or non-8-bit-grey picture forgets the previous one, so the next good picture is a
  // first pass again.
  if (grey.empty() || grey.type() != CV_8UC1) {
    state.Reset();
    return result;
  }
  cv::blur(grey, state.blurred, cv::Size(7, 7));
  // A picture of another size has nothing to be compared with: it starts again.
  if (state.previous.empty() || state.previous.size() != state.blurred.size()) {
    state.blurred.copyTo(state.previous);
    return result;
  }
  cv::absdiff(state.blurred, state.previous, state.difference);
  // A pixel whose blurred grey value changed by more than 25 becomes 255; every other pixel
  // becomes 0.
  cv::threshold(state.difference, state.difference, 25, 255, cv::THRESH_BINARY);
  if (keep_picture) state.difference.copyTo(state.motion_picture);
  // Outer contours only, so a moving region with a hole counts once.
  cv::findContours(state.difference, state.contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);

  const int width = grey.cols, height = grey.rows;
  const int left = area.left < 0 ? 0 : area.left, top = area.top < 0 ? 0 : area.top;
  const int right = area.right < 0 ? width : area.right, bottom = area.bottom < 0 ? height : area.bottom;
  // The grid cell 0..9 of a coordinate: v 1000 on width 1920 gives 10000 / 1920 = 5. The product
  // is taken in long long so it cannot overflow int.
  auto cell_of = [](int v, int size) { return std::clamp(static_cast<int>(static_cast<long long>(v) * 10 / size), 0, 9); };
  std::array<long long, 100> sums{};
  for (const auto& contour : state.contours) {
    cv::approxPolyDP(contour, state.polygon, 3, true);
    const cv::Rect r = cv::boundingRect(state.polygon);
    // Taken over every contour, before the bounds, cell and min_area tests filter it.
    state.largest_area = std::max(state.largest_area, r.area());
    if (r.x < left || r.y < top || r.x + r.width > right || r.y + r.height > bottom) continue;
    if (area.interest && !area.interest->empty()) {
      const cv::Point centre(cell_of(r.x + r.width / 2, width), cell_of(r.y + r.height / 2, height));
      if (std::find(area.interest->begin(), area.interest->end(), centre) == area.interest->end()) continue;
    }
    if (r.area() > min_area) {
      // Summed by the cell of the top-left corner, while the interest test above uses the centre.
      sums[static_cast<size_t>(cell_of(r.x, width) * 10 + cell_of(r.y, height))] += r.area();
      result.counted.push_back(r);
    } else if (r.area() > 0) {
      result.small.push_back(r);
    }
  }
  // The cell with the most movement (columns first, the first maximum kept).
  long long best = 0;
  int best_column = -1, best_row = -1;
  const int cell_w = width / 10, cell_h = height / 10;
  // Example on width 1920: cells are 192 wide, so column 6 gives 1152. That is past 960, so the
  // mark moves on to 1344.
  auto place = [&](int column, int row, int* x, int* y) {
    *x = column * cell_w;
    *y = row * cell_h;
    // Past the middle the mark moves one cell on, toward the movement's side.
    if (*x > width / 2) *x += cell_w;
    if (*y > height / 2) *y += cell_h;
  };
  for (int column = 0; column < 10; ++column)
    for (int row = 0; row < 10; ++row) {
      const long long s = sums[static_cast<size_t>(column * 10 + row)];
      if (s > best) {
        // x2, y2 take the best cell so far whenever a larger sum is met. With 50 at (2,3) and then
        // 80 at (4,1), they end at the place of (2,3).
        if (best_column >= 0) place(best_column, best_row, &result.x2, &result.y2);
        best = s;
        best_column = column;
        best_row = row;
      }
    }
  // Keeps this blurred picture for the next pass and makes the old one scratch, without copying;
  // this runs whether or not anything was found.
  std::swap(state.previous, state.blurred);
  if (best_column < 0) return result;
  place(best_column, best_row, &result.x, &result.y);
  // Cell sizes use integer division, so on width 1925 cells are 192 pixels wide.
  result.cell = cv::Rect(best_column * cell_w, best_row * cell_h, cell_w, cell_h);
  result.found = 1;
  return result;
}
