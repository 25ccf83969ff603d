// Pixel-area averaging downscale of 8-bit 3- and 4-channel frames through fixed-point weights cached
// per size pair: the picture area shows every displayed source scaled this way, and cv::resize's
// INTER_AREA does it in float, several times slower than a bilinear scale.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// Which code scales: AVX2 where the processor has it, or the plain per-pixel code. Both give the same
// bytes; asking for AVX2 on a processor without it runs the plain code.
enum class AreaKernel { fastest, scalar };

// The weights for one (source size, result size, channel count) and the scratch rows, kept by the
// caller between frames so that nothing is computed or allocated per frame once the sizes settle.
// area_resize rebuilds it whenever the sizes differ from the ones it was made for.
struct AreaResizer {
  cv::Size src_size, dst_size;
  int channels = 0;
  // 1 when exact halves of a level round to even (whole factors other than halving both axes, as
  // OpenCV's block means do), 0 when they round up (halving both axes, and all other factors).
  int tie_to_even = 0;

  // Per result column: where its span starts in the row of vertical sums (first source column times
  // channels; zero past the last column up to a multiple of four) and `x_taps` weights (zero-padded
  // to an even count), each column's weights summing to exactly 1 << 14.
  int x_taps = 0;
  std::vector<std::uint32_t> x_offset;
  std::vector<std::int16_t> x_weights;
  // The same weights as vector operands: per block of four columns and per weight pair, each
  // column's pair (w0 | w1 << 16) four times.
  std::vector<std::uint32_t> x_blocks;

  // Per result row: the first source row and its count of rows; their weights (summing to 1 << 13)
  // start at y_offset[row]. The same weights in pairs (the last one zero-padded when the count is odd)
  // start at y_pair_offset[row]: in y_pairs as w0 | w1 << 16, and in y_bytes as two byte pairs, the
  // weights' high bits (w >> 6) and low six bits.
  std::vector<int> y_start, y_count, y_offset, y_pair_offset;
  std::vector<std::int16_t> y_weights;
  std::vector<std::uint32_t> y_pairs;
  std::vector<std::uint16_t> y_bytes;

  // One row of vertical sums (source width times channels, 7 fractional bits) with zero padding for
  // wide reads past its end, and the source row addresses of the result row in progress.
  std::vector<std::uint16_t> row;
  std::vector<const std::uint8_t*> rows;
};

// Scales `src` down to `size` by averaging the source area under each result pixel, with fractional
// weights at the area's edges (plain block means for whole factors): the result is within one level
// per channel of cv::resize(src, dst, size, 0, 0, cv::INTER_AREA). `dst` is reallocated only when its
// size or type differs. CV_8UC4 and CV_8UC3 take the fast way; any other type, a larger result on
// either axis, an empty source or an empty size go to cv::resize with INTER_AREA (which throws on
// empty input). `src` may be a view into a larger picture. With `swap_red_blue` the first and third
// channel of every result pixel change places (straight RGBA scaled into an X image's order).
void area_resize(const cv::Mat& src, cv::Mat& dst, cv::Size size, AreaResizer& cache,
                 AreaKernel kernel = AreaKernel::fastest, bool swap_red_blue = false);
