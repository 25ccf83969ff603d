// Pixel-format conversions for network video. They run once per frame per sender or receiver, so the
// inner loops take 16 pixels at a time with AVX2 where the processor has it, else through OpenCV's
// portable SIMD types; the scalar code defines the arithmetic and finishes each row, and both vector
// versions reproduce it bit for bit.
#include "video/pixel_formats.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>

#include <cstdio>
#include <cstring>
#include <exception>

#if CV_SIMD128 && !CV_SIMD128_CPP && (!defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
#define TAVRIK_VECTOR_CONVERSIONS 1
#else
#define TAVRIK_VECTOR_CONVERSIONS 0
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TAVRIK_AVX2_CONVERSIONS 1
#else
#define TAVRIK_AVX2_CONVERSIONS 0
#endif

namespace {

constexpr const char* kUyvyPrecondition =
    "rgb.size() == yuv.size() && rgb.depth() == CV_8U && rgb.channels() == 3 && yuv.depth() == CV_8U && "
    "yuv.channels() == 2";

inline std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The single-precision formulas, evaluated left to right exactly as the vector code does, so that
// both give the same bytes; the float-to-int cast truncates toward zero.
inline int u_of(float r, float g, float b) { return static_cast<int>(-0.148f * r - 0.291f * g + 0.439f * b + 128.f); }
inline int y_of(float r, float g, float b) { return static_cast<int>(0.257f * r + 0.504f * g + 0.098f * b + 16.f); }
inline int v_of(float r, float g, float b) { return static_cast<int>(0.439f * r - 0.368f * g - 0.071f * b + 128.f); }

#if TAVRIK_VECTOR_CONVERSIONS
struct Weights {
  cv::v_float32x4 r, g, b, offset;
  Weights(float wr, float wg, float wb, float off)
      : r(cv::v_setall_f32(wr)), g(cv::v_setall_f32(wg)), b(cv::v_setall_f32(wb)), offset(cv::v_setall_f32(off)) {}
};

// Eight 8-bit samples as two vectors of floats, converted once and shared by every formula using them.
struct Lanes8 {
  cv::v_float32x4 half[2];
};

inline Lanes8 to_floats(const cv::v_uint16x8& v) {
  cv::v_uint32x4 a, b;
  cv::v_expand(v, a, b);
  return {{cv::v_cvt_f32(cv::v_reinterpret_as_s32(a)), cv::v_cvt_f32(cv::v_reinterpret_as_s32(b))}};
}

// x - y and x + (-y) are the same IEEE operation, so negative weights reproduce the scalar subtractions.
inline cv::v_int16x8 weigh8(const Lanes8& r, const Lanes8& g, const Lanes8& b, const Weights& w) {
  cv::v_int32x4 out[2];
  for (int h = 0; h < 2; ++h) {
    cv::v_float32x4 s = r.half[h] * w.r;
    s = s + g.half[h] * w.g;
    s = s + b.half[h] * w.b;
    out[h] = cv::v_trunc(s + w.offset);
  }
  return cv::v_pack(out[0], out[1]);
}
#endif

#if TAVRIK_AVX2_CONVERSIONS
// The same formulas eight lanes at a time where the processor has AVX2 (chosen at run time, as
// OpenCV chooses its own conversions). Only AVX2 is enabled, not FMA, so every product is rounded
// before its sum exactly as in the scalar formulas.
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

#define TAVRIK_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Byte k of every 32-bit lane as a float.
template <int k>
TAVRIK_AVX2 __m256 byte_lanes(__m256i w) {
  if constexpr (k == 3) return _mm256_cvtepi32_ps(_mm256_srli_epi32(w, 24));
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(w, 8 * k), _mm256_set1_epi32(0xff)));
}

// (r*wr + g*wg + b*wb) + offset, truncated, with the scalar code's order of operations.
TAVRIK_AVX2 __m256i weigh(__m256 r, __m256 g, __m256 b, float wr, float wg, float wb, float offset) {
  __m256 s = _mm256_mul_ps(r, _mm256_set1_ps(wr));
  s = _mm256_add_ps(s, _mm256_mul_ps(g, _mm256_set1_ps(wg)));
  s = _mm256_add_ps(s, _mm256_mul_ps(b, _mm256_set1_ps(wb)));
  return _mm256_cvttps_epi32(_mm256_add_ps(s, _mm256_set1_ps(offset)));
}

// Eight pixels of `cn` bytes into the eight 32-bit lanes (R, G, B in bytes 0..2). Three-byte pixels
// read 32 bytes from `p`, 8 more than the pixels hold.
template <int cn>
TAVRIK_AVX2 __m256i eight_pixels(const std::uint8_t* p) {
  const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  if constexpr (cn == 4) return raw;
  const __m256i halves = _mm256_permutevar8x32_epi32(raw, _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5));
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  return _mm256_shuffle_epi8(halves, _mm256_broadcastsi128_si256(spread));
}

// Sixteen pixels per step; returns the first pixel left for the narrower code.
template <int cn>
__attribute__((target("avx2"))) int uyvy_row_avx2(const std::uint8_t* src, std::uint8_t* dst, int width) {
  // Three-byte pixels need the 8 bytes after the last one to be in the row.
  const int last = cn == 4 ? width - 16 : width - 19;
  int j = 0;
  for (; j <= last; j += 16) {
    const __m256 v0 = _mm256_castsi256_ps(eight_pixels<cn>(src + j * cn));
    const __m256 v1 = _mm256_castsi256_ps(eight_pixels<cn>(src + j * cn + 8 * cn));
    // First and second pixels of the pairs; the lanes hold pairs 0, 1, 4, 5 | 2, 3, 6, 7.
    const __m256i first = _mm256_castps_si256(_mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i second = _mm256_castps_si256(_mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256 r = byte_lanes<0>(first), g = byte_lanes<1>(first), b = byte_lanes<2>(first);
    const __m256i u = weigh(r, g, b, -0.148f, -0.291f, 0.439f, 128.f);
    const __m256i y1 = weigh(r, g, b, 0.257f, 0.504f, 0.098f, 16.f);
    const __m256i v = weigh(r, g, b, 0.439f, -0.368f, -0.071f, 128.f);
    const __m256i y2 = weigh(byte_lanes<0>(second), byte_lanes<1>(second), byte_lanes<2>(second), 0.257f, 0.504f,
                             0.098f, 16.f);
    // Saturating packs clamp to 0..255; per 128-bit half the bytes are U x4, Y1 x4, V x4, Y2 x4.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(u, y1), _mm256_packs_epi32(v, y2));
    const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i pairs = _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(order));
    const __m256i out = _mm256_permutevar8x32_epi32(pairs, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j * 2), out);
  }
  return j;
}
#endif

// One row of `width` pixels with `cn` bytes each (R, G, B first) into width*2 bytes of UYVY.
template <int cn>
void uyvy_row(const std::uint8_t* src, std::uint8_t* dst, int width) {
  int j = 0;
#if TAVRIK_AVX2_CONVERSIONS
  if (has_avx2()) j = uyvy_row_avx2<cn>(src, dst, width);
#endif
#if TAVRIK_VECTOR_CONVERSIONS
  const Weights wu(-0.148f, -0.291f, 0.439f, 128.f);
  const Weights wy(0.257f, 0.504f, 0.098f, 16.f);
  const Weights wv(0.439f, -0.368f, -0.071f, 128.f);
  const cv::v_uint16x8 low_byte = cv::v_setall_u16(0x00ff);
  for (; j + 16 <= width; j += 16) {
    cv::v_uint8x16 r, g, b, a;
    if constexpr (cn == 4)
      cv::v_load_deinterleave(src + j * 4, r, g, b, a);
    else
      cv::v_load_deinterleave(src + j * 3, r, g, b);
    // Little-endian 16-bit lanes hold the first pixel of each pair in the low byte.
    const Lanes8 r1 = to_floats(cv::v_reinterpret_as_u16(r) & low_byte), r2 = to_floats(cv::v_reinterpret_as_u16(r) >> 8);
    const Lanes8 g1 = to_floats(cv::v_reinterpret_as_u16(g) & low_byte), g2 = to_floats(cv::v_reinterpret_as_u16(g) >> 8);
    const Lanes8 b1 = to_floats(cv::v_reinterpret_as_u16(b) & low_byte), b2 = to_floats(cv::v_reinterpret_as_u16(b) >> 8);
    const cv::v_uint8x16 uv = cv::v_pack_u(weigh8(r1, g1, b1, wu), weigh8(r1, g1, b1, wv));
    const cv::v_uint8x16 yy = cv::v_pack_u(weigh8(r1, g1, b1, wy), weigh8(r2, g2, b2, wy));
    cv::v_uint8x16 uy, vy;
    cv::v_zip(uv, yy, uy, vy);
    cv::v_uint16x8 out0, out1;
    cv::v_zip(cv::v_reinterpret_as_u16(uy), cv::v_reinterpret_as_u16(vy), out0, out1);
    cv::v_store(dst + j * 2, cv::v_reinterpret_as_u8(out0));
    cv::v_store(dst + j * 2 + 16, cv::v_reinterpret_as_u8(out1));
  }
#endif
  for (; j + 1 < width; j += 2) {
    const std::uint8_t* p = src + j * cn;
    const std::uint8_t* q = p + cn;
    std::uint8_t* o = dst + j * 2;
    o[0] = clamp_byte(u_of(p[0], p[1], p[2]));
    o[1] = clamp_byte(y_of(p[0], p[1], p[2]));
    o[2] = clamp_byte(v_of(p[0], p[1], p[2]));
    o[3] = clamp_byte(y_of(q[0], q[1], q[2]));
  }
  if (j < width) {
    // An odd last pixel is its own pair; its row ends after its U and Y, so V is not stored.
    const std::uint8_t* p = src + j * cn;
    dst[j * 2] = clamp_byte(u_of(p[0], p[1], p[2]));
    dst[j * 2 + 1] = clamp_byte(y_of(p[0], p[1], p[2]));
  }
}

// rgb has 3 or 4 channels and the size of yuv; both are checked by the callers.
void convert_to_uyvy(const cv::Mat& rgb, cv::Mat& yuv) {
  for (int i = 0; i < rgb.rows; ++i) {
    if (rgb.channels() == 4)
      uyvy_row<4>(rgb.ptr<std::uint8_t>(i), yuv.ptr<std::uint8_t>(i), rgb.cols);
    else
      uyvy_row<3>(rgb.ptr<std::uint8_t>(i), yuv.ptr<std::uint8_t>(i), rgb.cols);
  }
}

bool acceptable_side(int side) { return side >= 1 && side <= kMaxConvertedSide; }

// The frame handed to the sending conversions must match the size the caller announces to its peer.
bool sendable_frame(const cv::Mat& frame, int width, int height, const char* function) {
  if (acceptable_side(width) && acceptable_side(height) && frame.type() == CV_8UC4 && frame.cols == width &&
      frame.rows == height)
    return true;
  std::fprintf(stderr, "Error: %s: the frame is not an 8-bit 4-channel picture of %d x %d\n", function, width,
               height);
  return false;
}

inline int le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// The single-precision formulas of the 16-bit conversion; the integer division truncates toward zero.
inline void p216_pixel(int luma, int cb, int cr, std::uint8_t* out) {
  const float y = static_cast<float>(luma - 32768);
  const float u = static_cast<float>(cb - 32768);
  const float v = static_cast<float>(cr - 32768);
  out[0] = clamp_byte(static_cast<int>(y + 1.732446f * u) / 255 + 128);
  out[1] = clamp_byte(static_cast<int>(y - 0.337633f * u - 0.698001f * v) / 255 + 128);
  out[2] = clamp_byte(static_cast<int>(y + 1.370705f * v) / 255 + 128);
  out[3] = 255;
}

#if TAVRIK_VECTOR_CONVERSIONS
// trunc(sum) / 255 (integer division toward zero) without a divide. t = trunc(sum) is a whole number
// with |t| < 2^17, i.e. t = 255k + r with |k| < 352 and |r| <= 254. Multiplied by 1/255 raised by a
// factor 1 + 2^-20, an exact multiple lands 3e-4 past k in magnitude and r = 254 still 3.6e-3 short
// of k + 1; the product's own rounding error is below 2e-5, so truncating it gives exactly k.
inline cv::v_int32x4 p216_quotient(const cv::v_float32x4& sum) {
  static constexpr float kRaisedInverse255 = static_cast<float>(1.0 / 255.0 * (1.0 + 1.0 / 1048576.0));
  return cv::v_trunc(cv::v_cvt_f32(cv::v_trunc(sum)) * cv::v_setall_f32(kRaisedInverse255));
}

// Samples minus 32768 as floats, in two halves: flipping the top bit is that subtraction.
inline void centred_floats(const cv::v_uint16x8& s, cv::v_float32x4 out[2]) {
  cv::v_int32x4 a, b;
  cv::v_expand(cv::v_reinterpret_as_s16(s ^ cv::v_setall_u16(0x8000)), a, b);
  out[0] = cv::v_cvt_f32(a);
  out[1] = cv::v_cvt_f32(b);
}

// The chroma terms of eight pairs, computed once for both pixels of each pair (the same products the
// scalar formulas form for each pixel).
struct PairTerms {
  cv::v_float32x4 bu[2], gu[2], gv[2], rv[2];
};

inline void p216_pixels(const cv::v_uint16x8& luma, const PairTerms& t, cv::v_int16x8& b, cv::v_int16x8& g,
                        cv::v_int16x8& r) {
  cv::v_float32x4 y[2];
  centred_floats(luma, y);
  cv::v_int32x4 bb[2], gg[2], rr[2];
  for (int h = 0; h < 2; ++h) {
    bb[h] = p216_quotient(y[h] + t.bu[h]);
    gg[h] = p216_quotient(y[h] - t.gu[h] - t.gv[h]);
    rr[h] = p216_quotient(y[h] + t.rv[h]);
  }
  // |quotient| <= 352, so 16-bit lanes hold it and the 128 added after packing.
  const cv::v_int16x8 offset = cv::v_setall_s16(128);
  b = cv::v_pack(bb[0], bb[1]) + offset;
  g = cv::v_pack(gg[0], gg[1]) + offset;
  r = cv::v_pack(rr[0], rr[1]) + offset;
}
#endif

#if TAVRIK_AVX2_CONVERSIONS
// trunc(sum) / 255 toward zero, as p216_quotient: rounding toward zero in the float domain is the
// integer truncation, since |sum| < 2^17.
TAVRIK_AVX2 __m256i p216_quotient_avx2(__m256 sum) {
  static constexpr float kRaisedInverse255 = static_cast<float>(1.0 / 255.0 * (1.0 + 1.0 / 1048576.0));
  const __m256 whole = _mm256_round_ps(sum, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  return _mm256_cvttps_epi32(_mm256_mul_ps(whole, _mm256_set1_ps(kRaisedInverse255)));
}

// The pixels of eight pairs given their luma (minus 32768) and the pairs' chroma terms, as BGRA
// words: pairs 0..3 in the low half, 4..7 in the high half.
TAVRIK_AVX2 __m256i p216_pixels_avx2(__m256 y, __m256 bu, __m256 gu, __m256 gv, __m256 rv) {
  const __m256i b = p216_quotient_avx2(_mm256_add_ps(y, bu));
  const __m256i g = p216_quotient_avx2(_mm256_sub_ps(_mm256_sub_ps(y, gu), gv));
  const __m256i r = p216_quotient_avx2(_mm256_add_ps(y, rv));
  // |quotient| <= 352: 16-bit lanes hold it and the 128 added; the byte pack clamps to 0..255.
  const __m256i offset = _mm256_set1_epi16(128);
  const __m256i bg = _mm256_add_epi16(_mm256_packs_epi32(b, g), offset);
  const __m256i rr = _mm256_add_epi16(_mm256_packs_epi32(r, r), offset);
  const __m256i bytes = _mm256_packus_epi16(bg, rr);  // per half: B x4, G x4, R x4, R x4
  const __m128i order = _mm_setr_epi8(0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1);
  const __m256i bgr = _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(order));
  return _mm256_or_si256(bgr, _mm256_set1_epi32(static_cast<int>(0xff000000u)));
}

// Sixteen pixels per step from 2-byte aligned planes; returns the first pixel left for the
// narrower code.
__attribute__((target("avx2"))) int p216_row_avx2(const std::uint8_t* luma, const std::uint8_t* chroma,
                                                  std::uint8_t* dst, int width) {
  const __m256i low = _mm256_set1_epi32(0xffff), centre = _mm256_set1_epi32(32768);
  int j = 0;
  for (; j + 16 <= width; j += 16) {
    // Each 32-bit lane holds one pair: its two luma samples, and its Cb and Cr.
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + j * 2));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chroma + j * 2));
    const __m256 u = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_and_si256(c, low), centre));
    const __m256 v = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(c, 16), centre));
    const __m256 bu = _mm256_mul_ps(_mm256_set1_ps(1.732446f), u);
    const __m256 gu = _mm256_mul_ps(_mm256_set1_ps(0.337633f), u);
    const __m256 gv = _mm256_mul_ps(_mm256_set1_ps(0.698001f), v);
    const __m256 rv = _mm256_mul_ps(_mm256_set1_ps(1.370705f), v);
    const __m256 y1 = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_and_si256(y, low), centre));
    const __m256 y2 = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(y, 16), centre));
    const __m256i first = p216_pixels_avx2(y1, bu, gu, gv, rv);    // pixels 0, 2, 4, 6 | 8, 10, 12, 14
    const __m256i second = p216_pixels_avx2(y2, bu, gu, gv, rv);   // pixels 1, 3, 5, 7 | 9, 11, 13, 15
    const __m256i lo = _mm256_unpacklo_epi32(first, second);       // pixels 0..3 | 8..11
    const __m256i hi = _mm256_unpackhi_epi32(first, second);       // pixels 4..7 | 12..15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j * 4), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j * 4 + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return j;
}
#endif

void p216_row(const std::uint8_t* luma, const std::uint8_t* chroma, std::uint8_t* dst, int width, bool aligned) {
  int j = 0;
#if TAVRIK_AVX2_CONVERSIONS
  // Byte loads: any alignment will do.
  if (has_avx2()) j = p216_row_avx2(luma, chroma, dst, width);
#endif
#if TAVRIK_VECTOR_CONVERSIONS
  if (aligned) {
    const auto* luma16 = reinterpret_cast<const ushort*>(luma);
    const auto* chroma16 = reinterpret_cast<const ushort*>(chroma);
    const cv::v_uint8x16 opaque = cv::v_setall_u8(255);
    for (; j + 16 <= width; j += 16) {
      cv::v_uint16x8 y_first, y_second, cb, cr;
      cv::v_load_deinterleave(luma16 + j, y_first, y_second);  // first and second pixel of each pair
      cv::v_load_deinterleave(chroma16 + j, cb, cr);           // pairs j/2 .. j/2+7
      PairTerms terms;
      cv::v_float32x4 u[2], v[2];
      centred_floats(cb, u);
      centred_floats(cr, v);
      for (int h = 0; h < 2; ++h) {
        terms.bu[h] = cv::v_setall_f32(1.732446f) * u[h];
        terms.gu[h] = cv::v_setall_f32(0.337633f) * u[h];
        terms.gv[h] = cv::v_setall_f32(0.698001f) * v[h];
        terms.rv[h] = cv::v_setall_f32(1.370705f) * v[h];
      }
      cv::v_int16x8 b1, g1, r1, b2, g2, r2;
      p216_pixels(y_first, terms, b1, g1, r1);
      p216_pixels(y_second, terms, b2, g2, r2);
      // Back to pixel order: zip the first and second pixels of the pairs, then clamp to bytes.
      cv::v_int16x8 lo, hi;
      cv::v_zip(b1, b2, lo, hi);
      const cv::v_uint8x16 b = cv::v_pack_u(lo, hi);
      cv::v_zip(g1, g2, lo, hi);
      const cv::v_uint8x16 g = cv::v_pack_u(lo, hi);
      cv::v_zip(r1, r2, lo, hi);
      const cv::v_uint8x16 r = cv::v_pack_u(lo, hi);
      cv::v_store_interleave(dst + j * 4, b, g, r, opaque);
    }
  }
#else
  (void)aligned;
#endif
  for (; j < width; ++j) {
    const std::uint8_t* c = chroma + (j / 2) * 4;
    p216_pixel(le16(luma + j * 2), le16(c), le16(c + 2), dst + j * 4);
  }
}

}  // namespace

int rgb_to_yuv422_uyvy(const cv::Mat& rgb, cv::Mat& yuv) {
  if (rgb.size() != yuv.size() || rgb.depth() != CV_8U || rgb.channels() != 3 || yuv.depth() != CV_8U ||
      yuv.channels() != 2 || rgb.dims > 2 || yuv.dims > 2) {
    std::fprintf(stderr, "Error: %s\n", kUyvyPrecondition);
    return -1;
  }
  if (rgb.empty()) return -1;
  convert_to_uyvy(rgb, yuv);
  return 0;
}

int BGRA_UYVY(const cv::Mat& frame, cv::Mat& output, int width, int height) {
  if (!sendable_frame(frame, width, height, "BGRA_UYVY")) return -1;
  try {
    // Converting straight from four channels skips the 3-channel copy; the bytes are the same.
    output.create(height, width, CV_8UC2);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: BGRA_UYVY: %s\n", e.what());
    return -1;
  }
  convert_to_uyvy(frame, output);
  return 0;
}

int BGRA_UYVA(const cv::Mat& frame, std::vector<std::uint8_t>& buffer, int width, int height) {
  if (!sendable_frame(frame, width, height, "BGRA_UYVA")) return -1;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  try {
    buffer.resize(pixels * 3);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: BGRA_UYVA: %s\n", e.what());
    return -1;
  }
  // The UYVY rows are written straight into the buffer: no temporary picture per frame.
  cv::Mat uyvy(height, width, CV_8UC2, buffer.data());
  convert_to_uyvy(frame, uyvy);
  std::memset(buffer.data() + pixels * 2, 255, pixels);
  return 0;
}

int P216_BGR(cv::Mat& output, const std::uint8_t* data, std::size_t byte_length, std::size_t stride, int width,
             int height) {
  if (!data || !acceptable_side(width) || !acceptable_side(height)) return -1;
  // A chroma row holds a (Cb, Cr) pair for every two pixels, an odd last pixel having its own pair;
  // it is never shorter than the luma row, so one stride serves both planes.
  const std::size_t chroma_row = static_cast<std::size_t>((width + 1) / 2) * 4;
  if (stride < chroma_row || stride > byte_length) return -1;
  // The last chroma row may end without padding: the data spans 2*height - 1 strides and one row.
  const std::size_t strides = static_cast<std::size_t>(height) * 2 - 1;
  if (byte_length < chroma_row || (byte_length - chroma_row) / strides < stride) return -1;
  try {
    output.create(height, width, CV_8UC4);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: P216_BGR: %s\n", e.what());
    return -1;
  }
  const bool aligned = (reinterpret_cast<std::uintptr_t>(data) % 2 == 0) && (stride % 2 == 0);
  const std::uint8_t* chroma = data + stride * static_cast<std::size_t>(height);
  for (int i = 0; i < height; ++i)
    p216_row(data + stride * i, chroma + stride * i, output.ptr<std::uint8_t>(i), width, aligned);
  return 0;
}
