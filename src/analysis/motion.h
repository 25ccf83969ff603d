// The motion detector: the difference of a source's blurred grey pictures, the moving rectangles it
// holds, and the cell of a 10 x 10 grid where most of the movement is. Pure (OpenCV only), so that the
// detection thread and the tests run it alike; the state keeps every buffer between passes.
#pragma once
#include <opencv2/core/mat.hpp>

#include <vector>

// The last picture and the scratch of one source's detector.
struct MotionState {
  cv::Mat previous;        // the last blurred grey picture; empty before the first pass
  cv::Mat motion_picture;  // the last thresholded difference, kept only when asked (motion debug)
  int largest_area = 0;    // the largest moving rectangle of the last pass
  // Scratch, reused from pass to pass.
  cv::Mat blurred, difference;
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Point> polygon;
  void Reset() {
    previous.release();
    largest_area = 0;
  }
};

// Where to look: rectangles must lie inside [left, right) x [top, bottom) (-1: the frame's edge), and,
// when cells are marked, have their centre in one of them (column, row 0..9).
struct MotionArea {
  int left = -1, top = -1, right = -1, bottom = -1;
  const std::vector<cv::Point>* interest = nullptr;
};

struct MotionResult {
  int found = -1;       // 1 when some cell gathered movement, else -1
  int x = -1, y = -1;   // the winning cell's place in frame pixels
  int x2 = -1, y2 = -1; // the previous best cell met during the scan, -1 when none
  cv::Rect cell;        // the winning cell (frame pixels)
  std::vector<cv::Rect> counted, small;  // rectangles above the threshold and the smaller ones
};

// One pass over a grey picture (CV_8UC1): blurs it 7 x 7, compares it with the previous one (a
// difference above 25 moves), and sums the areas of the moving rectangles larger than `min_area` per
// grid cell of their top-left corner. The first pass, a pass after a change of size and an empty
// picture find nothing (-1). `keep_picture` keeps the thresholded difference for display.
MotionResult find_movement(const cv::Mat& grey, int min_area, const MotionArea& area, bool keep_picture,
                           MotionState& state);

// The grey picture of an RGBA frame, into `grey` (reused).
void grey_of_rgba(const cv::Mat& rgba, cv::Mat& grey);
