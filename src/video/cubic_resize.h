// Bicubic enlargement of 8-bit 4-channel frames in fixed point with weights cached per size pair: the
// picture area shows a source smaller than the window enlarged this way, and cv::resize's INTER_CUBIC
// took 25 ms for a 1280x720 picture shown 1864x1048 (most of a core at 30 pictures a second).
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// The weights for one (source size, result size) pair and the rows of horizontal results, kept by the
// caller between frames; cubic_resize rebuilds it whenever the sizes change.
struct CubicResizer {
  cv::Size src_size, dst_size;
  // Per result column: the first of its four source columns (clamped into the row) and four weights
  // summing to 1 << 11. Per result row the same for source rows.
  std::vector<int> x_index;  // 4 per column, source column of each tap
  std::vector<std::int32_t> x_weights;
  std::vector<int> y_index;  // 4 per row
  std::vector<std::int32_t> y_weights;
  // Horizontal results of four source rows (result width x 4 channels, 6 fractional bits, as 16-bit
  // numbers) and the source row each holds (-1: none).
  std::vector<std::int16_t> rows[4];
  int row_of[4] = {-1, -1, -1, -1};
};

// Enlarges the RGBA (or any 4-channel 8-bit) `src` to `size` with the bicubic kernel of cv::resize's
// INTER_CUBIC (a = -0.75, edge pixels repeated): within one level per channel of it. With
// `swap_red_blue` the first and third channel of every result pixel change places. `dst` is
// reallocated only when its size or type differs, so it may be a buffer the caller owns. Anything else
// (other types, a smaller result on either axis, empty input) goes to cv::resize with INTER_CUBIC.
// `plain` runs the per-pixel code even where AVX2 is present (both give the same bytes).
void cubic_resize(const cv::Mat& src, cv::Mat& dst, cv::Size size, CubicResizer& cache, bool swap_red_blue = false,
                  bool plain = false);
