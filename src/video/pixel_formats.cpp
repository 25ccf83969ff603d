// Pixel-format conversions for network video. They run once per frame per sender or receiver, so the
// inner loops take 16 pixels at a time through OpenCV's portable SIMD types; the scalar code defines
// the arithmetic and finishes each row, and the vector code reproduces it bit for bit.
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

// x - y and x + (-y) are the same IEEE operation, so negative weights reproduce the scalar subtractions.
inline cv::v_int32x4 weigh4(const cv::v_uint32x4& r, const cv::v_uint32x4& g, const cv::v_uint32x4& b,
                            const Weights& w) {
  cv::v_float32x4 s = cv::v_cvt_f32(cv::v_reinterpret_as_s32(r)) * w.r;
  s = s + cv::v_cvt_f32(cv::v_reinterpret_as_s32(g)) * w.g;
  s = s + cv::v_cvt_f32(cv::v_reinterpret_as_s32(b)) * w.b;
  return cv::v_trunc(s + w.offset);
}

inline cv::v_int16x8 weigh8(const cv::v_uint16x8& r, const cv::v_uint16x8& g, const cv::v_uint16x8& b,
                            const Weights& w) {
  cv::v_uint32x4 r0, r1, g0, g1, b0, b1;
  cv::v_expand(r, r0, r1);
  cv::v_expand(g, g0, g1);
  cv::v_expand(b, b0, b1);
  return cv::v_pack(weigh4(r0, g0, b0, w), weigh4(r1, g1, b1, w));
}
#endif

// One row of `width` pixels with `cn` bytes each (R, G, B first) into width*2 bytes of UYVY.
template <int cn>
void uyvy_row(const std::uint8_t* src, std::uint8_t* dst, int width) {
  int j = 0;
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
    const cv::v_uint16x8 r1 = cv::v_reinterpret_as_u16(r) & low_byte, r2 = cv::v_reinterpret_as_u16(r) >> 8;
    const cv::v_uint16x8 g1 = cv::v_reinterpret_as_u16(g) & low_byte, g2 = cv::v_reinterpret_as_u16(g) >> 8;
    const cv::v_uint16x8 b1 = cv::v_reinterpret_as_u16(b) & low_byte, b2 = cv::v_reinterpret_as_u16(b) >> 8;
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
// The true quotient of an integer below 2^24 by 255 is either whole or at least 1/255 from the next
// whole number, far more than a float division's rounding error: truncating it is the integer division.
inline cv::v_int32x4 scaled_channel(const cv::v_float32x4& sum) {
  return cv::v_trunc(cv::v_cvt_f32(cv::v_trunc(sum)) / cv::v_setall_f32(255.f)) + cv::v_setall_s32(128);
}

// Four pixels sharing lanes with their chroma: returns B, G and R before clamping.
inline void p216_lanes(const cv::v_int32x4& luma, const cv::v_int32x4& cb, const cv::v_int32x4& cr,
                       cv::v_int32x4& b, cv::v_int32x4& g, cv::v_int32x4& r) {
  const cv::v_float32x4 y = cv::v_cvt_f32(luma), u = cv::v_cvt_f32(cb), v = cv::v_cvt_f32(cr);
  b = scaled_channel(y + cv::v_setall_f32(1.732446f) * u);
  g = scaled_channel(y - cv::v_setall_f32(0.337633f) * u - cv::v_setall_f32(0.698001f) * v);
  r = scaled_channel(y + cv::v_setall_f32(1.370705f) * v);
}

// Samples minus 32768 as signed 16-bit values: flipping the top bit is that subtraction.
inline cv::v_int16x8 centred(const cv::v_uint16x8& s) {
  return cv::v_reinterpret_as_s16(s ^ cv::v_setall_u16(0x8000));
}

// Eight pixels (the first or second four of each half) -> B, G, R of 8 lanes, clamped to 16 bits.
inline void p216_half(const cv::v_int16x8& y, const cv::v_int16x8& u, const cv::v_int16x8& v, cv::v_int16x8& b,
                      cv::v_int16x8& g, cv::v_int16x8& r) {
  cv::v_int32x4 y0, y1, u0, u1, v0, v1, b0, b1, g0, g1, r0, r1;
  cv::v_expand(y, y0, y1);
  cv::v_expand(u, u0, u1);
  cv::v_expand(v, v0, v1);
  p216_lanes(y0, u0, v0, b0, g0, r0);
  p216_lanes(y1, u1, v1, b1, g1, r1);
  b = cv::v_pack(b0, b1);
  g = cv::v_pack(g0, g1);
  r = cv::v_pack(r0, r1);
}
#endif

void p216_row(const std::uint8_t* luma, const std::uint8_t* chroma, std::uint8_t* dst, int width, bool aligned) {
  int j = 0;
#if TAVRIK_VECTOR_CONVERSIONS
  if (aligned) {
    const auto* luma16 = reinterpret_cast<const ushort*>(luma);
    const auto* chroma16 = reinterpret_cast<const ushort*>(chroma);
    const cv::v_uint8x16 opaque = cv::v_setall_u8(255);
    for (; j + 16 <= width; j += 16) {
      cv::v_uint16x8 y_first, y_second, cb, cr;
      cv::v_load_deinterleave(luma16 + j, y_first, y_second);  // first and second pixel of each pair
      cv::v_load_deinterleave(chroma16 + j, cb, cr);           // pairs j/2 .. j/2+7
      cv::v_int16x8 b1, g1, r1, b2, g2, r2;
      p216_half(centred(y_first), centred(cb), centred(cr), b1, g1, r1);
      p216_half(centred(y_second), centred(cb), centred(cr), b2, g2, r2);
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
