// Area-averaging downscale in integers: per axis, each result pixel's exact source coverage as fixed-
// point weights; a vertical pass over whole rows into 7-bit-fraction sums, then a horizontal pass per
// result pixel, rounded once. Exact integer sums make the AVX2 and the plain code give equal bytes.
#include "video/area_resize.h"
#include "video/channel_swap.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TAVRIK_AREA_AVX2 1
#else
#define TAVRIK_AREA_AVX2 0
#endif

namespace {

constexpr int kWeightBits = 14;     // each result column's weights sum to 1 << kWeightBits
constexpr int kRowWeightBits = 13;  // each result row's weights sum to 1 << kRowWeightBits
constexpr int kRowShift = 6;        // the vertical sums keep kRowWeightBits - kRowShift = 7 fraction bits
constexpr int kRowRound = 1 << (kRowShift - 1);
constexpr int kFinalShift = kWeightBits + kRowWeightBits - kRowShift;
constexpr int kFinalHalf = 1 << (kFinalShift - 1);
// A row weight below 1 << 13 is (w >> 6) * 64 + (w & 63): two parts that fit signed bytes, whose
// byte-pair products with two source rows fit 16 bits (the high parts of all weights sum to at most
// 128, the low parts are below 64).
constexpr int kSplitShift = 6;
constexpr int kSplitMask = (1 << kSplitShift) - 1;
// The row of vertical sums is this many elements longer than the source row: wide reads of the last
// columns' zero-weight taps stay inside it.
constexpr int kRowPadding = 32;

// The weights of one axis: result pixel d covers source [d*S/D, (d+1)*S/D). Counting in units of 1/D
// of a source pixel, source pixel s covers [s*D, (s+1)*D) and d covers [d*S, (d+1)*S): the overlaps are
// whole numbers and d's weights are overlap / S. Each weight is the difference of the rounded running
// sums, so every result pixel's weights sum exactly to one (a flat picture stays flat) and no weight is
// off by more than one step, however many taps a large factor needs.
void axis_weights(int src, int dst, int bits, std::vector<int>& start, std::vector<int>& count,
                  std::vector<std::int16_t>& weights) {
  start.assign(dst, 0);
  count.assign(dst, 0);
  weights.clear();
  const std::int64_t S = src, D = dst;
  for (int d = 0; d < dst; ++d) {
    const std::int64_t lo = d * S, hi = lo + S;
    const std::int64_t first = lo / D, last = (hi - 1) / D;
    start[d] = static_cast<int>(first);
    count[d] = static_cast<int>(last - first + 1);
    std::int64_t covered = 0, before = 0;
    for (std::int64_t s = first; s <= last; ++s) {
      covered += std::min((s + 1) * D, hi) - std::max(s * D, lo);
      const std::int64_t upto = ((covered << bits) + S / 2) / S;
      weights.push_back(static_cast<std::int16_t>(upto - before));
      before = upto;
    }
  }
}

std::uint32_t pair(int w0, int w1) {
  return static_cast<std::uint32_t>(w0 & 0xffff) | static_cast<std::uint32_t>(w1 & 0xffff) << 16;
}

std::uint16_t byte_pair(int b0, int b1) { return static_cast<std::uint16_t>((b0 & 0xff) | (b1 & 0xff) << 8); }

void build(AreaResizer& c, cv::Size src, cv::Size dst, int channels) {
  c.src_size = src;
  c.dst_size = dst;
  c.channels = channels;
  const bool whole = src.width % dst.width == 0 && src.height % dst.height == 0;
  const bool halving = src.width == 2 * dst.width && src.height == 2 * dst.height;
  c.tie_to_even = whole && !halving ? 1 : 0;

  std::vector<int> x_start, x_count;
  std::vector<std::int16_t> packed;
  axis_weights(src.width, dst.width, kWeightBits, x_start, x_count, packed);
  const int most = *std::max_element(x_count.begin(), x_count.end());
  c.x_taps = (most + 1) & ~1;
  const int npairs = c.x_taps / 2, blocks = (dst.width + 3) / 4;
  c.x_weights.assign(static_cast<std::size_t>(dst.width) * c.x_taps, 0);
  for (int d = 0, k = 0; d < dst.width; ++d)
    for (int j = 0; j < x_count[d]; ++j) c.x_weights[static_cast<std::size_t>(d) * c.x_taps + j] = packed[k++];
  c.x_offset.assign(static_cast<std::size_t>(blocks) * 4, 0);
  for (int d = 0; d < dst.width; ++d) c.x_offset[d] = static_cast<std::uint32_t>(x_start[d] * channels);
  c.x_blocks.assign(static_cast<std::size_t>(blocks) * npairs * 16, 0);
  for (int d = 0; d < dst.width; ++d)
    for (int p = 0; p < npairs; ++p) {
      const std::int16_t* w = c.x_weights.data() + static_cast<std::size_t>(d) * c.x_taps + 2 * p;
      const std::size_t at = (static_cast<std::size_t>(d / 4) * npairs + p) * 16 + (d % 4) * 4;
      std::fill_n(c.x_blocks.begin() + at, 4, pair(w[0], w[1]));
    }

  axis_weights(src.height, dst.height, kRowWeightBits, c.y_start, c.y_count, c.y_weights);
  c.y_offset.resize(dst.height);
  c.y_pair_offset.resize(dst.height);
  c.y_pairs.clear();
  c.y_bytes.clear();
  int most_rows = 0;
  for (int d = 0, k = 0; d < dst.height; ++d) {
    const int n = c.y_count[d];
    c.y_offset[d] = k;
    c.y_pair_offset[d] = static_cast<int>(c.y_pairs.size());
    for (int j = 0; j < n; j += 2) {
      const int w0 = c.y_weights[k + j], w1 = j + 1 < n ? c.y_weights[k + j + 1] : 0;
      c.y_pairs.push_back(pair(w0, w1));
      c.y_bytes.push_back(byte_pair(w0 >> kSplitShift, w1 >> kSplitShift));
      c.y_bytes.push_back(byte_pair(w0 & kSplitMask, w1 & kSplitMask));
    }
    k += n;
    most_rows = std::max(most_rows, n);
  }

  c.row.assign(static_cast<std::size_t>(src.width) * channels + kRowPadding + c.x_taps * channels, 0);
  c.rows.assign((most_rows + 1) & ~1, nullptr);
}

// ---- The plain code ----

// `fixed` is the count of rows when known at compile time (0: `count`), so that the common counts
// run without an inner loop.
template <int fixed>
void vertical_rows(const std::uint8_t* const* rows, const std::int16_t* w, int count, int from, int n,
                   std::uint16_t* out) {
  if (fixed) {
    // Local copies: the stores could otherwise alias the weights (int16 and uint16 may alias).
    const std::uint8_t* r[fixed ? fixed : 1];
    std::int32_t wk[fixed ? fixed : 1];
    for (int k = 0; k < fixed; ++k) r[k] = rows[k], wk[k] = w[k];
    for (int i = from; i < n; ++i) {
      std::int32_t sum = kRowRound;
      for (int k = 0; k < fixed; ++k) sum += wk[k] * r[k][i];
      out[i] = static_cast<std::uint16_t>(sum >> kRowShift);
    }
    return;
  }
  for (int i = from; i < n; ++i) {
    std::int32_t sum = kRowRound;
    for (int k = 0; k < count; ++k) sum += w[k] * rows[k][i];
    out[i] = static_cast<std::uint16_t>(sum >> kRowShift);
  }
}

void vertical_scalar(const std::uint8_t* const* rows, const std::int16_t* w, int count, int from, int n,
                     std::uint16_t* out) {
  switch (count) {
    case 1: return vertical_rows<1>(rows, w, count, from, n, out);
    case 2: return vertical_rows<2>(rows, w, count, from, n, out);
    case 3: return vertical_rows<3>(rows, w, count, from, n, out);
    case 4: return vertical_rows<4>(rows, w, count, from, n, out);
    default: return vertical_rows<0>(rows, w, count, from, n, out);
  }
}

// One result row from the row of vertical sums; `fixed_taps` as `fixed` above. Ties round up by adding
// a half, or to even by adding half - 1 and the parity of the integer part.
template <int cn, int fixed_taps>
void horizontal_columns(const AreaResizer& c, std::uint8_t* dst) {
  // Local copies: stores through the byte pointer could otherwise alias the cache's members.
  const std::uint16_t* const row = c.row.data();
  const std::uint32_t* const offsets = c.x_offset.data();
  const std::int16_t* w = c.x_weights.data();
  const int taps = fixed_taps ? fixed_taps : c.x_taps, width = c.dst_size.width;
  const std::int32_t even = c.tie_to_even, round = kFinalHalf - even;
  for (int d = 0; d < width; ++d, w += taps, dst += cn) {
    const std::uint16_t* p = row + offsets[d];
    std::int32_t sum[cn];
#pragma GCC unroll 4
    for (int ch = 0; ch < cn; ++ch) sum[ch] = round;
#pragma GCC unroll 4
    for (int j = 0; j < taps; ++j, p += cn)
#pragma GCC unroll 4
      for (int ch = 0; ch < cn; ++ch) sum[ch] += w[j] * p[ch];
#pragma GCC unroll 4
    for (int ch = 0; ch < cn; ++ch)
      dst[ch] = static_cast<std::uint8_t>((sum[ch] + (((sum[ch] - round) >> kFinalShift) & even)) >> kFinalShift);
  }
}

template <int cn>
void horizontal_scalar(const AreaResizer& c, std::uint8_t* dst) {
  switch (c.x_taps) {
    case 2: return horizontal_columns<cn, 2>(c, dst);
    case 4: return horizontal_columns<cn, 4>(c, dst);
    default: return horizontal_columns<cn, 0>(c, dst);
  }
}

// ---- AVX2 ----

#if TAVRIK_AREA_AVX2
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

#define TAVRIK_AVX2 __attribute__((target("avx2")))

// The results for 32 columns as two vectors of the unpacked order: `low` holds columns 0-7 and 16-23,
// `high` 8-15 and 24-31. Storing the lanes separately puts them in place without a shuffle.
TAVRIK_AVX2 inline void store_unpacked(std::uint16_t* out, __m256i low, __m256i high) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm256_castsi256_si128(high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(low, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(high, 1));
}

// A result row over one source row (the vertical scale is one): the bytes with 7 fraction bits.
TAVRIK_AVX2 void vertical_copy_avx2(const std::uint8_t* src, int n, std::uint16_t* out) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_slli_epi16(v, kRowWeightBits - kRowShift));
  }
  for (; i < n; ++i) out[i] = static_cast<std::uint16_t>(src[i] << (kRowWeightBits - kRowShift));
}

// Two to four source rows (the common case), 32 columns at a time: two rows' bytes interleaved, and
// byte multiply-adds against the high and the low parts of the row pair's weights. The high products
// of all rows sum to at most 255 * 128 and the low ones to under 65536, so both stay in 16 bits, and
// hi * 64 + lo is the exact weighted sum: (hi * 64 + lo + 32) >> 6 = hi + ((lo + 32) >> 6).
template <int npairs>
TAVRIK_AVX2 void vertical_split_avx2(const std::uint8_t* const* rows, const std::uint16_t* bytes, int count, int n,
                                     std::uint16_t* out, const std::int16_t* w) {
  const __m256i round = _mm256_set1_epi16(kRowRound);
  __m256i high_w[npairs], low_w[npairs];
  for (int p = 0; p < npairs; ++p) {
    high_w[p] = _mm256_set1_epi16(static_cast<short>(bytes[2 * p]));
    low_w[p] = _mm256_set1_epi16(static_cast<short>(bytes[2 * p + 1]));
  }
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i hi_l = _mm256_setzero_si256(), lo_l = hi_l, hi_h = hi_l, lo_h = hi_l;
    for (int p = 0; p < npairs; ++p) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * p] + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * p + 1] + i));
      const __m256i ab_l = _mm256_unpacklo_epi8(a, b), ab_h = _mm256_unpackhi_epi8(a, b);
      hi_l = _mm256_add_epi16(hi_l, _mm256_maddubs_epi16(ab_l, high_w[p]));
      lo_l = _mm256_add_epi16(lo_l, _mm256_maddubs_epi16(ab_l, low_w[p]));
      hi_h = _mm256_add_epi16(hi_h, _mm256_maddubs_epi16(ab_h, high_w[p]));
      lo_h = _mm256_add_epi16(lo_h, _mm256_maddubs_epi16(ab_h, low_w[p]));
    }
    const __m256i low = _mm256_add_epi16(hi_l, _mm256_srli_epi16(_mm256_add_epi16(lo_l, round), kRowShift));
    const __m256i high = _mm256_add_epi16(hi_h, _mm256_srli_epi16(_mm256_add_epi16(lo_h, round), kRowShift));
    store_unpacked(out + i, low, high);
  }
  vertical_scalar(rows, w, count, i, n, out);
}

// Any count of rows, sixteen columns at a time: two source rows' bytes widened and interleaved, so
// that one 16-bit multiply-add applies a row pair's two weights and sums them in 32 bits.
TAVRIK_AVX2 void vertical_wide_avx2(const std::uint8_t* const* rows, const std::uint32_t* pairs, int count, int n,
                                    std::uint16_t* out, const std::int16_t* w) {
  const int npairs = (count + 1) / 2;
  const __m256i round = _mm256_set1_epi32(kRowRound);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    for (int p = 0; p < npairs; ++p) {
      const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p] + i)));
      const __m256i b =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p + 1] + i)));
      const __m256i wv = _mm256_set1_epi32(static_cast<int>(pairs[p]));
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), wv));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), wv));
    }
    lo = _mm256_srli_epi32(_mm256_add_epi32(lo, round), kRowShift);
    hi = _mm256_srli_epi32(_mm256_add_epi32(hi, round), kRowShift);
    // The unpacks split each 128-bit lane into low and high halves; the lane-wise pack restores order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi32(lo, hi));
  }
  vertical_scalar(rows, w, count, i, n, out);
}

// An odd last row is paired with itself under a zero weight (the row address array repeats it).
TAVRIK_AVX2 void vertical_avx2(const AreaResizer& c, int d, const std::uint8_t* const* rows, int n,
                               std::uint16_t* out) {
  const int count = c.y_count[d];
  const std::int16_t* w = c.y_weights.data() + c.y_offset[d];
  bool split = count <= 4;
  for (int k = 0; k < count; ++k) split = split && w[k] < (1 << kRowWeightBits);
  if (count == 1)
    vertical_copy_avx2(rows[0], n, out);
  else if (split && count <= 2)
    vertical_split_avx2<1>(rows, c.y_bytes.data() + 2 * c.y_pair_offset[d], count, n, out, w);
  else if (split)
    vertical_split_avx2<2>(rows, c.y_bytes.data() + 2 * c.y_pair_offset[d], count, n, out, w);
  else
    vertical_wide_avx2(rows, c.y_pairs.data() + c.y_pair_offset[d], count, n, out, w);
}

// Four result pixels per step, one per 128-bit lane of two vectors: for each weight pair, source
// pixels j and j+1 of the pixel's span with their channels interleaved (c0 of j, c0 of j+1, c1 of j,
// ...) against the pixel's weight pair repeated; three channels leave the fourth 32-bit sum at zero.
// `fixed_pairs` is the count of weight pairs when known at compile time (0: read it from the cache).
template <int cn, int fixed_pairs, bool tie_to_even>
TAVRIK_AVX2 void horizontal_avx2(const AreaResizer& c, std::uint8_t* dst) {
  // Local copies: stores through the byte pointer could otherwise alias the cache's members.
  const std::uint16_t* const row = c.row.data();
  const std::uint32_t* const starts = c.x_offset.data();
  const int npairs = fixed_pairs ? fixed_pairs : c.x_taps / 2, width = c.dst_size.width;
  const __m128i mask128 = cn == 4 ? _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15)
                                  : _mm_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1);
  const __m256i mask = _mm256_broadcastsi128_si256(mask128);
  // Ties up: + half. Ties to even: + (half - 1) + the parity of the integer part.
  const __m256i even = _mm256_set1_epi32(1), round = _mm256_set1_epi32(kFinalHalf - (tie_to_even ? 1 : 0));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m128i squeeze = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const std::uint32_t* weights = c.x_blocks.data();
  for (int d = 0; d < width; d += 4, weights += npairs * 16) {
    const std::uint16_t* p0 = row + starts[d];
    const std::uint16_t* p1 = row + starts[d + 1];
    const std::uint16_t* p2 = row + starts[d + 2];
    const std::uint16_t* p3 = row + starts[d + 3];
    __m256i a = round, b = round;
#pragma GCC unroll 4
    for (int p = 0, at = 0; p < npairs; ++p, at += 2 * cn) {
      const __m256i va = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + at))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + at)), 1);
      const __m256i vb = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + at))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3 + at)), 1);
      const __m256i* w = reinterpret_cast<const __m256i*>(weights + p * 16);
      a = _mm256_add_epi32(a, _mm256_madd_epi16(_mm256_shuffle_epi8(va, mask), _mm256_loadu_si256(w)));
      b = _mm256_add_epi32(b, _mm256_madd_epi16(_mm256_shuffle_epi8(vb, mask), _mm256_loadu_si256(w + 1)));
    }
    if (tie_to_even) {
      // The sums already hold half - 1. Their integer part has the parity of the bare sum's whenever
      // the fraction is at most a half; above it the sum has passed the next integer, and adding one
      // more cannot carry it further, so the parity taken here serves.
      a = _mm256_add_epi32(a, _mm256_and_si256(_mm256_srli_epi32(a, kFinalShift), even));
      b = _mm256_add_epi32(b, _mm256_and_si256(_mm256_srli_epi32(b, kFinalShift), even));
    }
    // Lanes hold pixels (0 | 1) and (2 | 3); after the packs the 32-bit words are 0, 2, .., 1, 3.
    const __m256i packed = _mm256_packs_epi32(_mm256_srli_epi32(a, kFinalShift), _mm256_srli_epi32(b, kFinalShift));
    __m128i px = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(packed, packed), order));
    if (cn == 3) px = _mm_shuffle_epi8(px, squeeze);
    std::uint8_t* out = dst + d * cn;
    if (d + 4 <= width) {
      if (cn == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), px);
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), px);
        const std::uint32_t tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(px, 8)));
        std::memcpy(out + 8, &tail, 4);
      }
    } else {
      alignas(16) std::uint8_t last[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(last), px);
      std::memcpy(out, last, static_cast<std::size_t>(width - d) * cn);
    }
  }
}

template <int cn>
TAVRIK_AVX2 void horizontal_dispatch_avx2(const AreaResizer& c, std::uint8_t* dst) {
  const int taps = c.x_taps;
  if (c.tie_to_even) {
    if (taps == 2) return horizontal_avx2<cn, 1, true>(c, dst);
    if (taps == 4) return horizontal_avx2<cn, 2, true>(c, dst);
    return horizontal_avx2<cn, 0, true>(c, dst);
  }
  if (taps == 2) return horizontal_avx2<cn, 1, false>(c, dst);
  if (taps == 4) return horizontal_avx2<cn, 2, false>(c, dst);
  return horizontal_avx2<cn, 0, false>(c, dst);
}
#endif

// Exchanges the first and third channel of `width` pixels in place.
template <int cn>
void swap_red_blue_row(std::uint8_t* p, int width, bool avx2) {
  if (cn == 4) return swap_red_blue(p, width, !avx2);
  for (int x = 0; x < width; ++x, p += cn) std::swap(p[0], p[2]);
}

template <int cn>
void scale(const cv::Mat& src, cv::Mat& dst, AreaResizer& c, bool avx2, bool swap_red_blue) {
  (void)avx2;
  const int n = src.cols * cn;
  std::uint16_t* row = c.row.data();
  for (int d = 0; d < c.dst_size.height; ++d) {
    const int count = c.y_count[d];
    const std::uint8_t** rows = c.rows.data();
    for (int k = 0; k < count; ++k) rows[k] = src.ptr<std::uint8_t>(c.y_start[d] + k);
    if (count & 1) rows[count] = rows[count - 1];
    std::uint8_t* out = dst.ptr<std::uint8_t>(d);
#if TAVRIK_AREA_AVX2
    if (avx2) {
      vertical_avx2(c, d, rows, n, row);
      horizontal_dispatch_avx2<cn>(c, out);
      if (swap_red_blue) swap_red_blue_row<cn>(out, c.dst_size.width, true);
      continue;
    }
#endif
    vertical_scalar(rows, c.y_weights.data() + c.y_offset[d], count, 0, n, row);
    horizontal_scalar<cn>(c, out);
    if (swap_red_blue) swap_red_blue_row<cn>(out, c.dst_size.width, false);
  }
}

}  // namespace

void area_resize(const cv::Mat& src, cv::Mat& dst, cv::Size size, AreaResizer& cache, AreaKernel kernel,
                 bool swap_red_blue) {
  // A second header keeps the source alive should `dst` be the same Mat and get reallocated.
  const cv::Mat in = src;
  const int type = in.type();
  const bool ours = (type == CV_8UC4 || type == CV_8UC3) && !in.empty() && size.width > 0 && size.height > 0 &&
                    size.width <= in.cols && size.height <= in.rows;
  if (!ours) {
    cv::resize(in, dst, size, 0, 0, cv::INTER_AREA);
    if (swap_red_blue && dst.channels() >= 3) {
      const int from_to[] = {0, 2, 1, 1, 2, 0, 3, 3};
      const cv::Mat scaled = dst.clone();
      cv::mixChannels(&scaled, 1, &dst, 1, from_to, dst.channels());
    }
    return;
  }
  if (size == in.size()) {
    if (swap_red_blue) cv::cvtColor(in, dst, type == CV_8UC4 ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGB2BGR);
    else in.copyTo(dst);
    return;
  }
  const int cn = in.channels();
  if (cache.src_size != in.size() || cache.dst_size != size || cache.channels != cn) build(cache, in.size(), size, cn);
  dst.create(size, type);
#if TAVRIK_AREA_AVX2
  const bool avx2 = kernel == AreaKernel::fastest && has_avx2();
#else
  const bool avx2 = false;
  (void)kernel;
#endif
  if (cn == 4)
    scale<4>(in, dst, cache, avx2, swap_red_blue);
  else
    scale<3>(in, dst, cache, avx2, swap_red_blue);
}
