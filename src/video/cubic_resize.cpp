// Separable bicubic enlargement: each needed source row is scaled across once into 32-bit sums (four
// rows kept, as neighbouring result rows share them), then four such rows are combined per result row.
// Weights and rounding are cv::resize's fixed-point INTER_CUBIC ones (11 bits per axis, a = -0.75,
// edge pixels repeated); AVX2 where the processor has it.
#include "video/cubic_resize.h"
#include "video/channel_swap.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIK_CUBIC_AVX2 1
#else
#define TAVRIK_CUBIC_AVX2 0
#endif

namespace {

constexpr int kBits = 11;
constexpr int kScale = 1 << kBits;
// The sums across keep 6 of their 11 fractional bits, so that they fit 16 bits (at most 1.19 times 255
// times 2^6) and the rows combine with 16-bit multiply-adds; the final shift takes the rest.
constexpr int kDrop = 5;
constexpr int kFinal = 2 * kBits - kDrop;

inline std::int16_t narrow(std::int32_t sum) { return static_cast<std::int16_t>((sum + (1 << (kDrop - 1))) >> kDrop); }
inline std::int32_t pair_of(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(a) & 0xffffu) | (static_cast<std::uint32_t>(b) << 16));
}

// cv::resize's cubic weights for a fractional offset x.
void cubic_weights(double x, double w[4]) {
  const double a = -0.75;
  w[0] = ((a * (x + 1) - 5 * a) * (x + 1) + 8 * a) * (x + 1) - 4 * a;
  w[1] = ((a + 2) * x - (a + 3)) * x * x + 1;
  w[2] = ((a + 2) * (1 - x) - (a + 3)) * (1 - x) * (1 - x) + 1;
  w[3] = 1 - w[0] - w[1] - w[2];
}

void axis(int src, int dst, std::vector<int>& index, std::vector<std::int32_t>& weights) {
  index.resize(static_cast<size_t>(dst) * 4);
  weights.resize(static_cast<size_t>(dst) * 4);
  const double scale = static_cast<double>(src) / dst;
  for (int d = 0; d < dst; ++d) {
    double f = (d + 0.5) * scale - 0.5;
    const int s = static_cast<int>(std::floor(f));
    f -= s;
    double w[4];
    cubic_weights(f, w);
    for (int k = 0; k < 4; ++k) {
      index[d * 4 + k] = std::min(std::max(s + k - 1, 0), src - 1);
      weights[d * 4 + k] = static_cast<std::int32_t>(std::lround(w[k] * kScale));
    }
  }
}

void build(CubicResizer& c, cv::Size src, cv::Size dst) {
  c.src_size = src;
  c.dst_size = dst;
  axis(src.width, dst.width, c.x_index, c.x_weights);
  axis(src.height, dst.height, c.y_index, c.y_weights);
  for (int k = 0; k < 4; ++k) {
    c.rows[k].assign(static_cast<size_t>(dst.width) * 4, 0);
    c.row_of[k] = -1;
  }
}

void horizontal_scalar(const CubicResizer& c, const std::uint8_t* src, std::int16_t* out) {
  const int width = c.dst_size.width;
  for (int d = 0; d < width; ++d, out += 4) {
    const int* idx = &c.x_index[static_cast<size_t>(d) * 4];
    const std::int32_t* w = &c.x_weights[static_cast<size_t>(d) * 4];
    for (int ch = 0; ch < 4; ++ch) {
      out[ch] = narrow(w[0] * src[idx[0] * 4 + ch] + w[1] * src[idx[1] * 4 + ch] + w[2] * src[idx[2] * 4 + ch] +
                       w[3] * src[idx[3] * 4 + ch]);
    }
  }
}

inline std::uint8_t clamp_byte(std::int32_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void vertical_scalar(const std::int16_t* const rows[4], const std::int32_t* w, int from, int n, std::uint8_t* out) {
  for (int i = from; i < n; ++i) {
    const std::int32_t sum = w[0] * rows[0][i] + w[1] * rows[1][i] + w[2] * rows[2][i] + w[3] * rows[3][i];
    out[i] = clamp_byte((sum + (1 << (kFinal - 1))) >> kFinal);
  }
}

#if TAVRIK_CUBIC_AVX2
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

#define TAVRIK_AVX2 __attribute__((target("avx2")))

TAVRIK_AVX2 void horizontal_avx2(const CubicResizer& c, const std::uint8_t* src, std::int16_t* out) {
  const int width = c.dst_size.width, last = c.src_size.width - 1;
  const int* idx = c.x_index.data();
  const std::int32_t* w = c.x_weights.data();
  // Four neighbouring pixels in one load, regrouped as (tap 0, tap 1) and (tap 2, tap 3) pairs per
  // channel, so that two multiply-adds of 16-bit pairs give the four channel sums.
  const __m128i pairs = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m128i round = _mm_set1_epi32(1 << (kDrop - 1));
  for (int d = 0; d < width; ++d, idx += 4, w += 4, out += 4) {
    if (idx[0] + 3 == idx[3] && idx[3] <= last) {
      const __m128i four =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + idx[0] * 4)), pairs);
      const __m128i low = _mm_madd_epi16(_mm_cvtepu8_epi16(four), _mm_set1_epi32(pair_of(w[0], w[1])));
      const __m128i high =
          _mm_madd_epi16(_mm_cvtepu8_epi16(_mm_srli_si128(four, 8)), _mm_set1_epi32(pair_of(w[2], w[3])));
      const __m128i sum = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(low, high), round), kDrop);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(sum, sum));
      continue;
    }
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
      std::int32_t pixel;
      std::memcpy(&pixel, src + idx[k] * 4, 4);
      const __m128i channels = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(pixel));
      sum = _mm_add_epi32(sum, _mm_mullo_epi32(channels, _mm_set1_epi32(w[k])));
    }
    sum = _mm_srai_epi32(_mm_add_epi32(sum, round), kDrop);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(sum, sum));
  }
}

TAVRIK_AVX2 void vertical_avx2(const std::int16_t* const rows[4], const std::int32_t* w, int n, std::uint8_t* out) {
  const __m256i w01 = _mm256_set1_epi32(pair_of(w[0], w[1])), w23 = _mm256_set1_epi32(pair_of(w[2], w[3]));
  const __m256i round = _mm256_set1_epi32(1 << (kFinal - 1));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[0] + i));
    const __m256i r1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[1] + i));
    const __m256i r2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2] + i));
    const __m256i r3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[3] + i));
    // Within each 128-bit lane: the low halves give elements 0-3, the high halves 4-7.
    __m256i low = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(r0, r1), w01),
                                   _mm256_madd_epi16(_mm256_unpacklo_epi16(r2, r3), w23));
    __m256i high = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(r0, r1), w01),
                                    _mm256_madd_epi16(_mm256_unpackhi_epi16(r2, r3), w23));
    low = _mm256_srai_epi32(_mm256_add_epi32(low, round), kFinal);
    high = _mm256_srai_epi32(_mm256_add_epi32(high, round), kFinal);
    const __m256i words = _mm256_packs_epi32(low, high);  // elements 0-7 | 8-15, in order
    const __m256i bytes = _mm256_packus_epi16(words, words);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
  }
  vertical_scalar(rows, w, i, n, out);
}

#endif

}  // namespace

void cubic_resize(const cv::Mat& src, cv::Mat& dst, cv::Size size, CubicResizer& cache, bool swap_red_blue,
                  bool plain) {
  const cv::Mat in = src;  // keeps the source alive should `dst` be the same Mat
  const bool ours = in.type() == CV_8UC4 && !in.empty() && size.width >= in.cols && size.height >= in.rows &&
                    size.width > 0 && size.height > 0;
  if (!ours) {
    cv::resize(in, dst, size, 0, 0, cv::INTER_CUBIC);
    if (swap_red_blue && dst.channels() == 4) cv::cvtColor(dst, dst, cv::COLOR_RGBA2BGRA);
    return;
  }
  if (cache.src_size != in.size() || cache.dst_size != size) build(cache, in.size(), size);
  dst.create(size, CV_8UC4);
#if TAVRIK_CUBIC_AVX2
  const bool avx2 = !plain && has_avx2();
#else
  const bool avx2 = false;
  (void)plain;
#endif
  // Rows kept from an earlier picture hold that picture's sums.
  for (int k = 0; k < 4; ++k) cache.row_of[k] = -1;
  const int n = size.width * 4;
  for (int d = 0; d < size.height; ++d) {
    const int* need = &cache.y_index[static_cast<size_t>(d) * 4];
    const std::int16_t* rows[4];
    bool used[4] = {false, false, false, false};
    // Rows already scaled across are kept; the others take slots no tap of this row uses.
    for (int k = 0; k < 4; ++k)
      for (int slot = 0; slot < 4; ++slot)
        if (cache.row_of[slot] == need[k]) used[slot] = true;
    for (int k = 0; k < 4; ++k) {
      int slot = 0;
      while (slot < 4 && cache.row_of[slot] != need[k]) ++slot;
      if (slot == 4) {
        slot = 0;
        while (used[slot]) ++slot;
        used[slot] = true;
        cache.row_of[slot] = need[k];
        const std::uint8_t* line = in.ptr<std::uint8_t>(need[k]);
#if TAVRIK_CUBIC_AVX2
        if (avx2) horizontal_avx2(cache, line, cache.rows[slot].data());
        else
#endif
          horizontal_scalar(cache, line, cache.rows[slot].data());
      }
      rows[k] = cache.rows[slot].data();
    }
    std::uint8_t* out = dst.ptr<std::uint8_t>(d);
    const std::int32_t* w = &cache.y_weights[static_cast<size_t>(d) * 4];
#if TAVRIK_CUBIC_AVX2
    if (avx2) vertical_avx2(rows, w, n, out);
    else
#endif
      vertical_scalar(rows, w, 0, n, out);
    if (swap_red_blue) ::swap_red_blue(out, size.width, !avx2);
  }
}
