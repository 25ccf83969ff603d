// Stateless frame operations. They run per frame per source, so each checks its input first (a bad
// frame gives a status, never an OpenCV exception), writes into the caller's frame where the shape
// allows, and keeps float matrices out of the caller's hands.
#include "video/image_ops.h"
#include "video/lab_fast.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#if CV_SIMD128 && !CV_SIMD128_CPP && (!defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
#define TAVRIK_VECTOR_OPS 1
#else
#define TAVRIK_VECTOR_OPS 0
#endif

namespace {

// Runs `work` and turns any library exception into the -1 status with one line on standard error.
template <class Work>
int guarded(const char* operation, Work&& work) {
  try {
    return work();
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: %s: %s\n", operation, e.err.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: %s: %s\n", operation, e.what());
  }
  return -1;
}

bool is_picture(const cv::Mat& m) { return !m.empty() && m.dims == 2 && m.depth() == CV_8U; }

bool is_colour_frame(const cv::Mat& m) { return is_picture(m) && (m.channels() == 3 || m.channels() == 4); }

// Two matrices whose pixels share memory; an operation writing one while reading the other must
// read from a copy or work strictly pixel by pixel in place.
bool overlaps(const cv::Mat& a, const cv::Mat& b) {
  return a.data && b.data && a.datastart < b.dataend && b.datastart < a.dataend;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  return a.data == b.data && a.size() == b.size() && a.type() == b.type() && a.step == b.step;
}

inline std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Integer part of a double already known to be finite, clamped to lo..hi before the cast so that no
// value is out of int range.
inline int clamped_int(double v, int lo, int hi) {
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

// A box larger than twice the picture only averages its reflections over and over, and a hostile size
// would make OpenCV size its border buffers by it.
bool acceptable_box(const cv::Mat& frame, double size) {
  return size <= 2.0 * std::max(frame.rows, frame.cols) + 1.0;
}

int hsv_scale(cv::Mat& frame, double factor, int component, int top, const char* operation) {
  if (!is_colour_frame(frame) || !std::isfinite(factor)) return -1;
  return guarded(operation, [&] {
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(clamped_int(v * factor, 0, top));
    cv::Mat hsv;
    cv::cvtColor(frame, hsv, cv::COLOR_RGB2HSV);
    for (int i = 0; i < hsv.rows; ++i) {
      std::uint8_t* p = hsv.ptr<std::uint8_t>(i) + component;
      for (int j = 0; j < hsv.cols; ++j, p += 3) *p = table[*p];
    }
    cv::cvtColor(hsv, frame, cv::COLOR_HSV2RGB, 4);
    return 0;
  });
}

#if TAVRIK_VECTOR_OPS
inline void to_floats(const cv::v_uint8x16& v, cv::v_float32x4 out[4]) {
  cv::v_uint16x8 h0, h1;
  cv::v_expand(v, h0, h1);
  cv::v_uint32x4 q[4];
  cv::v_expand(h0, q[0], q[1]);
  cv::v_expand(h1, q[2], q[3]);
  for (int i = 0; i < 4; ++i) out[i] = cv::v_cvt_f32(cv::v_reinterpret_as_s32(q[i]));
}

inline cv::v_uint8x16 truncated_bytes(const cv::v_int32x4 v[4]) {
  return cv::v_pack_u(cv::v_pack(v[0], v[1]), cv::v_pack(v[2], v[3]));
}

inline cv::v_uint8x16 rounded_bytes(const cv::v_float32x4 v[4]) {
  return cv::v_pack_u(cv::v_pack(cv::v_round(v[0]), cv::v_round(v[1])),
                      cv::v_pack(cv::v_round(v[2]), cv::v_round(v[3])));
}
#endif

// One row of channels 0..2 blended towards per-line constants: p -> p*keep + add[k], integer part.
template <int cn>
void blend_line(std::uint8_t* p, int count, float keep, const float add[3]) {
  for (int j = 0; j < count; ++j, p += cn)
    for (int k = 0; k < 3; ++k) p[k] = clamp_byte(static_cast<int>(p[k] * keep + add[k]));
}

// The same over a row of RGBA pixels with four coefficients per pixel (alpha's are 1 and 0, which
// leave it exact): `keep4` and `add4` hold one pixel's worth, or one per pixel when `per_pixel`.
void blend_line_rgba(std::uint8_t* p, int count, const float* keep4, const float* add4, bool per_pixel) {
  int j = 0;
#if TAVRIK_VECTOR_OPS
  for (; j + 4 <= count; j += 4) {
    cv::v_float32x4 f[4];
    to_floats(cv::v_load(p + j * 4), f);
    cv::v_int32x4 r[4];
    for (int q = 0; q < 4; ++q) {
      const size_t at = per_pixel ? static_cast<size_t>(j + q) * 4 : 0;
      r[q] = cv::v_trunc(f[q] * cv::v_load(keep4 + at) + cv::v_load(add4 + at));
    }
    cv::v_store(p + j * 4, truncated_bytes(r));
  }
#endif
  for (; j < count; ++j) {
    const size_t at = per_pixel ? static_cast<size_t>(j) * 4 : 0;
    for (int k = 0; k < 3; ++k) p[j * 4 + k] = clamp_byte(static_cast<int>(p[j * 4 + k] * keep4[at + k] + add4[at + k]));
  }
}

// Channels 0..2 of an RGBA row become edge*blend + p*rest (integer part), alpha the edge (0 or 255).
void edge_blend_rgba(std::uint8_t* p, const std::uint8_t* edges, int count, float blend, float rest) {
  int j = 0;
#if TAVRIK_VECTOR_OPS
  const cv::v_uint8x16 alpha_lanes = cv::v_reinterpret_as_u8(cv::v_setall_u32(0xff000000u));
  const cv::v_float32x4 vb = cv::v_setall_f32(blend), vr = cv::v_setall_f32(rest);
  for (; j + 16 <= count; j += 16) {
    // Each edge byte spread over its pixel's four channels.
    const cv::v_uint8x16 e = cv::v_load(edges + j);
    cv::v_uint8x16 e2[2], e4[4];
    cv::v_zip(e, e, e2[0], e2[1]);
    cv::v_zip(e2[0], e2[0], e4[0], e4[1]);
    cv::v_zip(e2[1], e2[1], e4[2], e4[3]);
    for (int q = 0; q < 4; ++q) {
      std::uint8_t* at = p + (j + q * 4) * 4;
      cv::v_float32x4 fp[4], fe[4];
      to_floats(cv::v_load(at), fp);
      to_floats(e4[q], fe);
      cv::v_int32x4 r[4];
      for (int k = 0; k < 4; ++k) r[k] = cv::v_trunc(fe[k] * vb + fp[k] * vr);
      cv::v_store(at, cv::v_select(alpha_lanes, e4[q], truncated_bytes(r)));
    }
  }
#endif
  for (; j < count; ++j) {
    const float e = edges[j] * blend;
    for (int k = 0; k < 3; ++k) p[j * 4 + k] = clamp_byte(static_cast<int>(e + p[j * 4 + k] * rest));
    p[j * 4 + 3] = edges[j];
  }
}

// Channels 0..2 of `frame` become frame*balance + other*(1 - balance) over `count` pixels.
void blend_pixels(std::uint8_t* f, int fcn, const std::uint8_t* o, int ocn, int count, float balance) {
  const float rest = 1.f - balance;
  int j = 0;
#if TAVRIK_VECTOR_OPS
  if (fcn == 4 && ocn == 4) {
    // Four whole pixels per vector; the alpha lanes are restored from the frame afterwards.
    const cv::v_uint8x16 alpha_lanes = cv::v_reinterpret_as_u8(cv::v_setall_u32(0xff000000u));
    const cv::v_float32x4 vb = cv::v_setall_f32(balance), vr = cv::v_setall_f32(rest);
    for (; j + 4 <= count; j += 4) {
      const cv::v_uint8x16 a = cv::v_load(f + j * 4), b = cv::v_load(o + j * 4);
      cv::v_uint16x8 a0, a1, b0, b1;
      cv::v_expand(a, a0, a1);
      cv::v_expand(b, b0, b1);
      cv::v_int32x4 r[4];
      const cv::v_uint16x8 as[2] = {a0, a1}, bs[2] = {b0, b1};
      for (int h = 0; h < 2; ++h) {
        cv::v_uint32x4 x0, x1, y0, y1;
        cv::v_expand(as[h], x0, x1);
        cv::v_expand(bs[h], y0, y1);
        r[h * 2] = cv::v_trunc(cv::v_cvt_f32(cv::v_reinterpret_as_s32(x0)) * vb +
                               cv::v_cvt_f32(cv::v_reinterpret_as_s32(y0)) * vr);
        r[h * 2 + 1] = cv::v_trunc(cv::v_cvt_f32(cv::v_reinterpret_as_s32(x1)) * vb +
                                   cv::v_cvt_f32(cv::v_reinterpret_as_s32(y1)) * vr);
      }
      const cv::v_uint8x16 mixed = cv::v_pack_u(cv::v_pack(r[0], r[1]), cv::v_pack(r[2], r[3]));
      cv::v_store(f + j * 4, cv::v_select(alpha_lanes, a, mixed));
    }
  }
#endif
  for (; j < count; ++j)
    for (int k = 0; k < 3; ++k)
      f[j * fcn + k] = clamp_byte(static_cast<int>(f[j * fcn + k] * balance + o[j * ocn + k] * rest));
}


// The key's alpha (before clamping) for colours already scaled to 0..1.
inline float key_alpha(int key_code, float r, float g, float b, float a1, float a2) {
  return 1.f - a1 * ((key_code == 0 ? g : b) - a2 * r);
}

// One row of the chroma key: in and out may be the same memory, as every pixel is read before its
// own bytes are written.
template <int cn>
void key_row(const std::uint8_t* in, std::uint8_t* out, int width, int key_code, float a1, float a2) {
  const float scale = 1.f / 255.f;
  int j = 0;
#if TAVRIK_VECTOR_OPS
  const cv::v_float32x4 vscale = cv::v_setall_f32(scale), v255 = cv::v_setall_f32(255.f);
  const cv::v_float32x4 one = cv::v_setall_f32(1.f), zero = cv::v_setzero_f32();
  const cv::v_float32x4 va1 = cv::v_setall_f32(a1), va2 = cv::v_setall_f32(a2);
  for (; j + 16 <= width; j += 16) {
    cv::v_uint8x16 r, g, b, a;
    if constexpr (cn == 4)
      cv::v_load_deinterleave(in + j * 4, r, g, b, a);
    else
      cv::v_load_deinterleave(in + j * 3, r, g, b);
    cv::v_float32x4 fr[4], fg[4], fb[4], fa[4];
    to_floats(r, fr);
    to_floats(key_code == 0 ? g : b, fg);
    to_floats(key_code == 0 ? b : g, fb);
    for (int q = 0; q < 4; ++q) {
      fr[q] = fr[q] * vscale;
      fg[q] = fg[q] * vscale;  // the keyed colour: green or blue
      fb[q] = fb[q] * vscale;  // the other one
      cv::v_float32x4 alpha = one - va1 * (fg[q] - va2 * fr[q]);
      alpha = cv::v_max(cv::v_min(alpha, one), zero);
      fr[q] = fr[q] * alpha * v255;
      fg[q] = fg[q] * alpha * v255;
      fb[q] = fb[q] * alpha * v255;
      fa[q] = alpha * v255;
    }
    const cv::v_uint8x16 kr = rounded_bytes(fr), kk = rounded_bytes(fg), ko = rounded_bytes(fb);
    const cv::v_uint8x16 ka = rounded_bytes(fa);
    if (key_code == 0)
      cv::v_store_interleave(out + j * 4, kr, kk, ko, ka);
    else
      cv::v_store_interleave(out + j * 4, kr, ko, kk, ka);
  }
#endif
  for (; j < width; ++j) {
    const std::uint8_t* p = in + j * cn;
    const float c0 = p[0] * scale, c1 = p[1] * scale, c2 = p[2] * scale;
    float alpha = key_alpha(key_code, c0, c1, c2, a1, a2);
    alpha = std::max(std::min(alpha, 1.f), 0.f);
    std::uint8_t* o = out + j * 4;
    o[0] = cv::saturate_cast<std::uint8_t>(c0 * alpha * 255.f);
    o[1] = cv::saturate_cast<std::uint8_t>(c1 * alpha * 255.f);
    o[2] = cv::saturate_cast<std::uint8_t>(c2 * alpha * 255.f);
    o[3] = cv::saturate_cast<std::uint8_t>(alpha * 255.f);
  }
}

}  // namespace

int scale_mat_to_fit(const cv::Mat& src, cv::Mat& dst, int width, int height) {
  if (!is_picture(src) || (src.channels() != 1 && src.channels() != 3 && src.channels() != 4)) return -1;
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return -1;
  return guarded("scale_mat_to_fit", [&] {
    // Three-channel and grey pictures become RGBA first, so that the result is always a frame.
    cv::Mat rgba = src;
    if (src.channels() != 4) cv::cvtColor(src, rgba, src.channels() == 3 ? cv::COLOR_RGB2RGBA : cv::COLOR_GRAY2RGBA);
    if (rgba.cols <= width && rgba.rows <= height) {
      if (!same_pixels(rgba, dst)) {
        if (overlaps(rgba, dst))
          dst = rgba.clone();
        else
          rgba.copyTo(dst);
      }
      return 0;
    }
    // The limiting side gets exactly the target length; the other one is scaled in one division so
    // that, for example, 2000 x 500 into 1920 x 1080 gives exactly 480 rows.
    int w, h;
    if (static_cast<long long>(width) * rgba.rows <= static_cast<long long>(height) * rgba.cols) {
      w = width;
      h = static_cast<int>(static_cast<double>(rgba.rows) * width / rgba.cols);
    } else {
      h = height;
      w = static_cast<int>(static_cast<double>(rgba.cols) * height / rgba.rows);
    }
    w = std::max(w, 1);  // a sliver of a picture still shows as one pixel
    h = std::max(h, 1);
    cv::Mat canvas;
    if (!overlaps(rgba, dst)) canvas = dst;
    canvas.create(height, width, CV_8UC4);
    cv::Mat picture = canvas(cv::Rect(0, 0, w, h));
    cv::resize(rgba, picture, picture.size(), 0, 0, cv::INTER_LINEAR);
    if (w < width) canvas(cv::Rect(w, 0, width - w, h)).setTo(cv::Scalar::all(0));
    if (h < height) canvas(cv::Rect(0, h, width, height - h)).setTo(cv::Scalar::all(0));
    dst = canvas;
    return 0;
  });
}

int crop_section(const cv::Mat& src, cv::Mat& dst, int x, int y, int w, int h) {
  if (src.empty() || src.dims != 2) return -1;
  x = std::max(x, 0);
  y = std::max(y, 0);
  // A region may reach the last column and row: it is cut at the edge, not one pixel before it.
  const long long cw = std::min<long long>(w, static_cast<long long>(src.cols) - x);
  const long long ch = std::min<long long>(h, static_cast<long long>(src.rows) - y);
  const cv::Rect region = (cw >= 1 && ch >= 1) ? cv::Rect(x, y, static_cast<int>(cw), static_cast<int>(ch))
                                               : cv::Rect(0, 0, src.cols, src.rows);
  return guarded("crop_section", [&] {
    const cv::Mat part = src(region);
    // A deep copy: a destination sharing the source's pixels gets pixels of its own.
    if (overlaps(part, dst))
      dst = part.clone();
    else
      part.copyTo(dst);
    return 0;
  });
}

int crop_mat(cv::Mat& frame, int x, int y, int w, int h) {
  if (frame.empty() || frame.dims != 2 || x < 0 || y < 0 || w < 1 || h < 1) return -1;
  if (static_cast<long long>(x) + w > frame.cols || static_cast<long long>(y) + h > frame.rows) return -1;
  return guarded("crop_mat", [&] {
    frame = frame(cv::Rect(x, y, w, h)).clone();
    return 0;
  });
}

int rotate_mat(double angle, cv::Mat& frame) {
  if (frame.empty() || frame.dims != 2 || frame.channels() > 4 || !std::isfinite(angle)) return -1;
  return guarded("rotate_mat", [&] {
    const cv::Point2f centre((frame.cols - 1) / 2.f, (frame.rows - 1) / 2.f);
    cv::Mat rotation = cv::getRotationMatrix2D(centre, angle, 1.0);
    const cv::Rect2f box =
        cv::RotatedRect(cv::Point2f(), cv::Size2f(static_cast<float>(frame.cols), static_cast<float>(frame.rows)),
                        static_cast<float>(angle))
            .boundingRect2f();
    rotation.at<double>(0, 2) += box.width / 2.0 - frame.cols / 2.0;
    rotation.at<double>(1, 2) += box.height / 2.0 - frame.rows / 2.0;
    const cv::Size canvas(cvRound(box.width), cvRound(box.height));
    cv::Mat rotated;
    cv::warpAffine(frame, rotated, rotation, canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    frame = rotated;
    return 0;
  });
}

int blur_mat(cv::Mat& frame, double size) {
  if (frame.empty() || frame.dims != 2) return -1;
  if (!(size > 1)) return 0;
  if (!acceptable_box(frame, size)) return -1;
  const int k = static_cast<int>(size);
  return guarded("blur_mat", [&] {
    cv::blur(frame, frame, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_DEFAULT);
    return 0;
  });
}

namespace {

// ---- clahe_mat: contrast-limited adaptive equalisation of the lightness ----
// OpenCV's CLAHE object spends most of its time in a scalar per-pixel interpolation of four tile
// tables; this one computes the same tables and the same single-precision sums in the same order
// (so its results are OpenCV's to the bit), but reads the four table entries of a pixel as one word
// and takes eight pixels at a time where the processor allows.

constexpr int kClaheTiles = 8;  // tiles across and down
constexpr int kClaheBins = 256;

// Per-thread scratch, kept from call to call: the luma plane of a 1080p frame alone is 2 MB.
struct ClaheScratch {
  cv::Mat ab;      // the a* and b* planes of the frame, interleaved
  cv::Mat four;    // a 3-channel frame with alpha added
  cv::Mat luma;    // the lightness plane, the plane that is equalised
  cv::Mat result;  // the equalised lightness
  cv::Mat padded;  // luma extended by reflection when the tiles do not divide the picture
  std::vector<std::uint8_t> tables;     // kClaheTiles^2 tables of kClaheBins entries
  std::vector<std::uint32_t> packed;    // per column segment: the four tables a pixel blends, bytewise
  std::vector<std::int32_t> segment;    // per column: offset of its segment's packed tables
  std::vector<float> right, left;       // per column: weights of the right and left tile
  std::vector<std::uint8_t> equalised;  // one row of the equalised luma
  int columns = -1, tile_width = -1;    // what `segment`, `right` and `left` were computed for
};

ClaheScratch& clahe_scratch() {
  thread_local ClaheScratch scratch;
  return scratch;
}

// Tile t's lookup table from its histogram, clipped at `clip` counts (0: no clipping) with the
// excess spread evenly and its remainder one count at a time from the first bin.
void clahe_table(const cv::Mat& plane, cv::Rect tile, int clip, float scale, std::uint8_t* table) {
  // Four interleaved histograms: flat areas repeat one value, and one counter would make every
  // increment wait for the previous one.
  std::uint32_t counts[4][kClaheBins] = {};
  for (int i = tile.y; i < tile.y + tile.height; ++i) {
    const std::uint8_t* p = plane.ptr<std::uint8_t>(i) + tile.x;
    int j = 0;
    for (; j + 4 <= tile.width; j += 4) {
      ++counts[0][p[j]];
      ++counts[1][p[j + 1]];
      ++counts[2][p[j + 2]];
      ++counts[3][p[j + 3]];
    }
    for (; j < tile.width; ++j) ++counts[0][p[j]];
  }
  int hist[kClaheBins];
  for (int v = 0; v < kClaheBins; ++v)
    hist[v] = static_cast<int>(counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v]);
  if (clip > 0) {
    int clipped = 0;
    for (int& h : hist)
      if (h > clip) {
        clipped += h - clip;
        h = clip;
      }
    const int batch = clipped / kClaheBins;
    int residual = clipped - batch * kClaheBins;
    for (int& h : hist) h += batch;
    if (residual != 0) {
      const int step = std::max(kClaheBins / residual, 1);
      for (int v = 0; v < kClaheBins && residual > 0; v += step, --residual) ++hist[v];
    }
  }
  int sum = 0;
  for (int v = 0; v < kClaheBins; ++v) {
    sum += hist[v];
    table[v] = cv::saturate_cast<std::uint8_t>(static_cast<float>(sum) * scale);
  }
}

// The blend of one pixel, in the order of OpenCV's interpolation: across, then down.
inline std::uint8_t clahe_pixel(std::uint32_t four, float left, float right, float up, float down) {
  const float a = static_cast<float>(four & 0xff) * left + static_cast<float>((four >> 8) & 0xff) * right;
  const float b = static_cast<float>((four >> 16) & 0xff) * left + static_cast<float>(four >> 24) * right;
  return cv::saturate_cast<std::uint8_t>(a * up + b * down);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define TAVRIK_AVX2_DISPATCH 1
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

// Eight pixels per step with one gather of their packed tables. Only AVX2 is enabled here, not FMA,
// so every product is rounded before its sum exactly as in clahe_pixel.
__attribute__((target("avx2"))) int clahe_row_avx2(const std::uint8_t* luma, std::uint8_t* out, int width,
                                                   const std::uint32_t* packed, const std::int32_t* segment,
                                                   const float* left, const float* right, float up, float down) {
  const __m256i low = _mm256_set1_epi32(0xff);
  const __m256 vup = _mm256_set1_ps(up), vdown = _mm256_set1_ps(down);
  int j = 0;
  for (; j + 8 <= width; j += 8) {
    const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + j)));
    const __m256i at = _mm256_add_epi32(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(segment + j)));
    const __m256i four = _mm256_i32gather_epi32(reinterpret_cast<const int*>(packed), at, 4);
    const __m256 l = _mm256_loadu_ps(left + j), r = _mm256_loadu_ps(right + j);
    const __m256 p1a = _mm256_cvtepi32_ps(_mm256_and_si256(four, low));
    const __m256 p1b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(four, 8), low));
    const __m256 p2a = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(four, 16), low));
    const __m256 p2b = _mm256_cvtepi32_ps(_mm256_srli_epi32(four, 24));
    const __m256 a = _mm256_add_ps(_mm256_mul_ps(p1a, l), _mm256_mul_ps(p1b, r));
    const __m256 b = _mm256_add_ps(_mm256_mul_ps(p2a, l), _mm256_mul_ps(p2b, r));
    // Rounded to nearest, ties to even, as cv::saturate_cast does; a blend of bytes stays in 0..255.
    const __m256i q = _mm256_cvtps_epi32(_mm256_add_ps(_mm256_mul_ps(a, vup), _mm256_mul_ps(b, vdown)));
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(words, words));
  }
  return j;
}
#else
#define TAVRIK_AVX2_DISPATCH 0
#endif

// Equalises the 8-bit plane s.luma into s.result.
void clahe_plane(double clip_limit, ClaheScratch& s) {
  const cv::Mat& frame = s.luma;
  s.result.create(frame.size(), CV_8UC1);
  // The tiles must divide the picture: otherwise it is extended by reflection on the right and
  // bottom by what a tile lacks (a whole tile in a direction that already divides), as OpenCV does.
  const cv::Mat* tiled = &s.luma;
  if (frame.cols % kClaheTiles != 0 || frame.rows % kClaheTiles != 0) {
    cv::copyMakeBorder(s.luma, s.padded, 0, kClaheTiles - frame.rows % kClaheTiles, 0,
                       kClaheTiles - frame.cols % kClaheTiles, cv::BORDER_REFLECT_101);
    tiled = &s.padded;
  }
  const int tw = tiled->cols / kClaheTiles, th = tiled->rows / kClaheTiles;
  const int area = tw * th;
  const float scale = static_cast<float>(kClaheBins - 1) / static_cast<float>(area);
  // No tile count exceeds its area, so a larger limit clips nothing (and stays within int).
  int clip = 0;
  if (clip_limit > 0) {
    const double counts = clip_limit * area / kClaheBins;
    clip = counts >= area ? 0 : std::max(static_cast<int>(counts), 1);
  }
  s.tables.resize(kClaheTiles * kClaheTiles * kClaheBins);
  for (int ty = 0; ty < kClaheTiles; ++ty)
    for (int tx = 0; tx < kClaheTiles; ++tx)
      clahe_table(*tiled, cv::Rect(tx * tw, ty * th, tw, th), clip, scale,
                  s.tables.data() + (ty * kClaheTiles + tx) * kClaheBins);

  // Column weights: column x lies between the centres of tiles floor(x/tw - 0.5) and the next one,
  // clamped at the edges; its segment is that pair.
  const int width = frame.cols;
  if (s.columns != width || s.tile_width != tw) {
    s.segment.resize(width);
    s.right.resize(width);
    s.left.resize(width);
    const float inv_tw = 1.0f / static_cast<float>(tw);
    for (int x = 0; x < width; ++x) {
      const float txf = static_cast<float>(x) * inv_tw - 0.5f;
      const int tx1 = cvFloor(txf);
      s.right[x] = txf - static_cast<float>(tx1);
      s.left[x] = 1.0f - s.right[x];
      s.segment[x] = (tx1 + 1) * kClaheBins;
    }
    s.columns = width;
    s.tile_width = tw;
  }
  s.packed.resize((kClaheTiles + 1) * kClaheBins);
  s.equalised.resize(width);
#if TAVRIK_AVX2_DISPATCH
  const bool avx2 = has_avx2();
#endif
  const float inv_th = 1.0f / static_cast<float>(th);
  int band = -1;
  for (int y = 0; y < frame.rows; ++y) {
    const float tyf = static_cast<float>(y) * inv_th - 0.5f;
    const int ty1 = cvFloor(tyf);
    const float down = tyf - static_cast<float>(ty1), up = 1.0f - down;
    if (ty1 + 1 != band) {
      // A new band of rows between two tile centres: pack, for every column segment, the four
      // tables its pixels blend (upper left, upper right, lower left, lower right) into one word.
      band = ty1 + 1;
      const std::uint8_t* upper = s.tables.data() + std::max(ty1, 0) * kClaheTiles * kClaheBins;
      const std::uint8_t* lower = s.tables.data() + std::min(ty1 + 1, kClaheTiles - 1) * kClaheTiles * kClaheBins;
      for (int seg = 0; seg <= kClaheTiles; ++seg) {
        const int l = std::max(seg - 1, 0) * kClaheBins, r = std::min(seg, kClaheTiles - 1) * kClaheBins;
        std::uint32_t* out = s.packed.data() + seg * kClaheBins;
        for (int v = 0; v < kClaheBins; ++v)
          out[v] = static_cast<std::uint32_t>(upper[l + v]) | static_cast<std::uint32_t>(upper[r + v]) << 8 |
                   static_cast<std::uint32_t>(lower[l + v]) << 16 | static_cast<std::uint32_t>(lower[r + v]) << 24;
      }
    }
    const std::uint8_t* luma = s.luma.ptr<std::uint8_t>(y);
    int j = 0;
#if TAVRIK_AVX2_DISPATCH
    if (avx2)
      j = clahe_row_avx2(luma, s.equalised.data(), width, s.packed.data(), s.segment.data(), s.left.data(),
                         s.right.data(), up, down);
#endif
    for (; j < width; ++j)
      s.equalised[j] = clahe_pixel(s.packed[s.segment[j] + luma[j]], s.left[j], s.right[j], up, down);
    std::memcpy(s.result.ptr<std::uint8_t>(y), s.equalised.data(), static_cast<size_t>(width));
  }
}

}  // namespace

int clahe_mat(cv::Mat& frame, double clip_limit) {
  if (!is_colour_frame(frame) || !std::isfinite(clip_limit)) return -1;
  return guarded("clahe_mat", [&] {
    // OpenCV's BGR order on purpose: the lightness weights read channel 0 as blue, and the way back
    // uses the same order, so the channels return where they were.
    // The conversions give exactly OpenCV's bytes, with the planes kept apart.
    ClaheScratch& s = clahe_scratch();
    if (frame.channels() == 3) {
      cv::cvtColor(frame, s.four, cv::COLOR_BGR2BGRA);
      frame = s.four.clone();
    }
    if (bgr_to_lab_planes(frame, s.luma, s.ab) != 0) return -1;
    clahe_plane(clip_limit, s);
    return lab_planes_to_bgr(s.result, s.ab, frame) == 0 ? 0 : -1;
  });
}

int change_saturation(cv::Mat& frame, double factor) { return hsv_scale(frame, factor, 1, 255, "change_saturation"); }

// Hue is 0..179 in 8-bit HSV: a product above 179 is kept at 179 rather than stored as a value the
// way back would read as a different hue.
int change_hue(cv::Mat& frame, double factor) { return hsv_scale(frame, factor, 0, 179, "change_hue"); }

int change_intensity(cv::Mat& frame, double factor) { return hsv_scale(frame, factor, 2, 255, "change_intensity"); }

int mask_it(const cv::Mat& src, cv::Mat& dst, int n, const int* x, const int* y) {
  if (src.empty() || src.dims != 2) return -1;
  // The callers keep their points in arrays of kMaxMaskPoints: never read further.
  n = std::min(n, kMaxMaskPoints);
  if (n > 0 && (!x || !y)) return -1;
  return guarded("mask_it", [&] {
    cv::Mat outside(src.size(), CV_8UC1, cv::Scalar(255));
    if (n > 0) {
      std::vector<cv::Point> polygon(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) polygon[i] = cv::Point(x[i], y[i]);
      const cv::Point* points = polygon.data();
      cv::fillPoly(outside, &points, &n, 1, cv::Scalar(0), cv::LINE_8);
    }
    if (!same_pixels(src, dst)) {
      if (overlaps(src, dst))
        dst = src.clone();
      else
        src.copyTo(dst);
    }
    dst.setTo(cv::Scalar::all(0), outside);
    return 0;
  });
}

int color_gradient(cv::Mat& frame, int direction, const cv::Scalar& start, const cv::Scalar& end) {
  if (!is_colour_frame(frame)) return -1;
  for (int k = 0; k < 4; ++k)
    if (!std::isfinite(start[k]) || !std::isfinite(end[k])) return -1;
  if (direction != 0 && direction != 1) return 0;
  const int lines = direction == 0 ? frame.rows : frame.cols;
  cv::Scalar step;
  for (int k = 0; k < 4; ++k) step[k] = (end[k] - start[k]) / lines;
  // Per line: p*keep + add[k], with keep = 1 - alpha and add[k] = colour[k]*alpha.
  std::vector<float> keep(static_cast<size_t>(lines)), add(static_cast<size_t>(lines) * 3);
  cv::Scalar c = start;
  for (int i = 0; i < lines; ++i) {
    const double alpha = c[3] / 255.0;
    keep[i] = static_cast<float>(1.0 - alpha);
    for (int k = 0; k < 3; ++k) add[i * 3 + k] = static_cast<float>(c[k] * alpha);
    c += step;
  }
  const int cn = frame.channels();
  if (cn == 4) {
    // Four coefficients per pixel, alpha's keeping it: one set per row, or one per column.
    std::vector<float> keep4(static_cast<size_t>(lines) * 4), add4(static_cast<size_t>(lines) * 4);
    for (int i = 0; i < lines; ++i) {
      for (int k = 0; k < 3; ++k) {
        keep4[i * 4 + k] = keep[i];
        add4[i * 4 + k] = add[i * 3 + k];
      }
      keep4[i * 4 + 3] = 1.f;
      add4[i * 4 + 3] = 0.f;
    }
    for (int i = 0; i < frame.rows; ++i) {
      const size_t at = direction == 0 ? static_cast<size_t>(i) * 4 : 0;
      blend_line_rgba(frame.ptr<std::uint8_t>(i), frame.cols, &keep4[at], &add4[at], direction == 1);
    }
    return 0;
  }
  for (int i = 0; i < frame.rows; ++i) {
    std::uint8_t* row = frame.ptr<std::uint8_t>(i);
    if (direction == 0)
      blend_line<3>(row, frame.cols, keep[i], &add[i * 3]);
    else
      for (int j = 0; j < frame.cols; ++j) blend_line<3>(row + j * 3, 1, keep[j], &add[j * 3]);
  }
  return 0;
}

int rounded_rectangle(cv::Mat& frame, cv::Point top_left, cv::Point bottom_right, const cv::Scalar& color,
                      int thickness, int line_type, int radius) {
  if (!is_colour_frame(frame) || radius < 0) return -1;
  // Coordinates this far outside any frame only risk overflow in the corner arithmetic.
  constexpr int kFar = 1 << 20;
  for (int v : {top_left.x, top_left.y, bottom_right.x, bottom_right.y, radius})
    if (v < -kFar || v > kFar) return -1;
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(color[k])) return -1;
  return guarded("rounded_rectangle", [&] {
    const int x1 = top_left.x, y1 = top_left.y, x2 = bottom_right.x, y2 = bottom_right.y, r = radius;
    const cv::Size axes(r, r);
    cv::Mat mask(frame.size(), CV_8UC3, cv::Scalar::all(0));
    cv::line(mask, cv::Point(x1 + r, y1), cv::Point(x2 - r, y1), color, thickness, line_type);
    cv::line(mask, cv::Point(x2, y1 + r), cv::Point(x2, y2 - r), color, thickness, line_type);
    cv::line(mask, cv::Point(x1 + r, y2), cv::Point(x2 - r, y2), color, thickness, line_type);
    cv::line(mask, cv::Point(x1, y1 + r), cv::Point(x1, y2 - r), color, thickness, line_type);
    cv::ellipse(mask, cv::Point(x1 + r, y1 + r), axes, 180.0, 0, 90, color, thickness, line_type);
    cv::ellipse(mask, cv::Point(x2 - r, y1 + r), axes, 270.0, 0, 90, color, thickness, line_type);
    cv::ellipse(mask, cv::Point(x2 - r, y2 - r), axes, 0.0, 0, 90, color, thickness, line_type);
    cv::ellipse(mask, cv::Point(x1 + r, y2 - r), axes, 90.0, 0, 90, color, thickness, line_type);
    cv::floodFill(mask, cv::Point(0, 0), color, nullptr, cv::Scalar(), cv::Scalar(), 4);
    cv::Mat out = frame;
    if (frame.channels() != 4) out.create(frame.size(), CV_8UC4);
    for (int i = 0; i < frame.rows; ++i) {
      const std::uint8_t* m = mask.ptr<std::uint8_t>(i);
      const std::uint8_t* in = frame.ptr<std::uint8_t>(i);
      std::uint8_t* o = out.ptr<std::uint8_t>(i);
      const int cn = frame.channels();
      for (int j = 0; j < frame.cols; ++j, m += 3, in += cn, o += 4) {
        const bool inside = (m[0] | m[1] | m[2]) == 0;
        const std::uint8_t* from = inside ? in : m;
        o[0] = from[0];
        o[1] = from[1];
        o[2] = from[2];
        o[3] = 255;
      }
    }
    frame = out;
    return 0;
  });
}

int blend_two(const cv::Mat& other, cv::Mat& frame, int x_offset, int y_offset, double balance) {
  if (!is_colour_frame(frame) || !is_colour_frame(other)) return -1;
  if (!(balance < 1)) return 0;
  if (!(balance >= -FLT_MAX)) return -1;  // the arithmetic is single precision
  // The rows and columns of `frame` whose partners lie inside `other`.
  const long long i0 = std::max(0LL, -static_cast<long long>(y_offset));
  const long long i1 = std::min<long long>(frame.rows, static_cast<long long>(other.rows) - y_offset);
  const long long j0 = std::max(0LL, -static_cast<long long>(x_offset));
  const long long j1 = std::min<long long>(frame.cols, static_cast<long long>(other.cols) - x_offset);
  if (i0 >= i1 || j0 >= j1) return 0;
  // Blending a frame with itself pixel for pixel is safe in place; with an offset, a partner could be
  // read after it was blended, so the pixels are read from a copy.
  cv::Mat source = other;
  if (overlaps(other, frame) && !(same_pixels(other, frame) && x_offset == 0 && y_offset == 0)) source = other.clone();
  const int fcn = frame.channels(), ocn = source.channels();
  for (long long i = i0; i < i1; ++i) {
    std::uint8_t* f = frame.ptr<std::uint8_t>(static_cast<int>(i)) + j0 * fcn;
    const std::uint8_t* o = source.ptr<std::uint8_t>(static_cast<int>(i + y_offset)) + (j0 + x_offset) * ocn;
    blend_pixels(f, fcn, o, ocn, static_cast<int>(j1 - j0), static_cast<float>(balance));
  }
  return 0;
}

int edge_detect(cv::Mat& frame, int blur_size, double low_threshold, double high_threshold, double blend) {
  if (!is_picture(frame) || (frame.channels() != 1 && frame.channels() != 3 && frame.channels() != 4)) return -1;
  if (!std::isfinite(low_threshold) || !std::isfinite(high_threshold) || !std::isfinite(blend)) return -1;
  if (blend < -FLT_MAX) return -1;  // the blend is computed in single precision
  blur_size = std::max(blur_size, 1);
  if (!acceptable_box(frame, blur_size)) return -1;
  return guarded("edge_detect", [&] {
    // Canny runs on the grey picture: at 1080p the whole detection is about nine times faster than
    // blurring and edge-finding all four channels, and the edges differ only where neighbouring
    // colours have the same brightness.
    cv::Mat grey, edges;
    if (frame.channels() == 1)
      grey = frame.clone();
    else
      cv::cvtColor(frame, grey, frame.channels() == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
    if (blur_size > 1) cv::blur(grey, grey, cv::Size(blur_size, blur_size));
    cv::Canny(grey, edges, low_threshold, high_threshold, 3, false);
    if (blend >= 1) {
      const cv::Mat planes[4] = {edges, edges, edges, edges};
      cv::merge(planes, 4, frame);
      return 0;
    }
    // Single precision, as the vector code of the four-channel case computes it.
    const float b = static_cast<float>(blend), rest = 1.f - b;
    const int cn = frame.channels();
    if (cn == 4) {
      for (int i = 0; i < frame.rows; ++i) edge_blend_rgba(frame.ptr<std::uint8_t>(i), edges.ptr<std::uint8_t>(i), frame.cols, b, rest);
      return 0;
    }
    cv::Mat out(frame.size(), CV_8UC4);
    for (int i = 0; i < frame.rows; ++i) {
      const std::uint8_t* e = edges.ptr<std::uint8_t>(i);
      const std::uint8_t* in = frame.ptr<std::uint8_t>(i);
      std::uint8_t* o = out.ptr<std::uint8_t>(i);
      for (int j = 0; j < frame.cols; ++j, in += cn, o += 4) {
        const float weighted_edge = e[j] * b;
        for (int k = 0; k < 3; ++k) o[k] = clamp_byte(static_cast<int>(weighted_edge + in[cn == 1 ? 0 : k] * rest));
        o[3] = e[j];
      }
    }
    frame = out;
    return 0;
  });
}

int edge_detect_with_blend(cv::Mat& frame, double blend) { return edge_detect(frame, 3, 35, 90, blend); }

int chromakey(const cv::Mat& input, cv::Mat& output, int key_code, double a1, double a2) {
  // The arithmetic is single precision: weights beyond float range would turn into infinities.
  if (!is_colour_frame(input) || !(std::fabs(a1) <= FLT_MAX) || !(std::fabs(a2) <= FLT_MAX)) return -1;
  return guarded("chromakey", [&] {
    // The caller's frame is never turned into floats: each pixel is keyed from its bytes straight into
    // the 8-bit output, so no 33 MB float matrix exists, even as a temporary.
    cv::Mat in = input;  // keeps the input's pixels alive should `output` be the same matrix
    const bool in_place = same_pixels(in, output) && in.channels() == 4;
    if (!in_place && overlaps(in, output)) in = input.clone();
    if (!in_place) output.create(in.size(), CV_8UC4);
    if (key_code != 0 && key_code != 1) {
      output.setTo(cv::Scalar::all(0));
      return 0;
    }
    for (int i = 0; i < in.rows; ++i) {
      if (in.channels() == 4)
        key_row<4>(in.ptr<std::uint8_t>(i), output.ptr<std::uint8_t>(i), in.cols, key_code, static_cast<float>(a1),
                   static_cast<float>(a2));
      else
        key_row<3>(in.ptr<std::uint8_t>(i), output.ptr<std::uint8_t>(i), in.cols, key_code, static_cast<float>(a1),
                   static_cast<float>(a2));
    }
    return 0;
  });
}

int draw_transparency(cv::Mat& target, const cv::Mat& overlay, int x, int y) {
  if (!is_colour_frame(target) || !is_picture(overlay) || overlay.channels() != 4) return -1;
  x = std::max(x, 0);
  y = std::max(y, 0);
  // The overlay may reach the last column and row of the target; only a part outside is refused.
  if (static_cast<long long>(x) + overlay.cols > target.cols || static_cast<long long>(y) + overlay.rows > target.rows)
    return -1;
  const int cn = target.channels();
  for (int i = 0; i < overlay.rows; ++i) {
    const std::uint8_t* s = overlay.ptr<std::uint8_t>(i);
    std::uint8_t* t = target.ptr<std::uint8_t>(y + i) + static_cast<size_t>(x) * cn;
    for (int j = 0; j < overlay.cols; ++j, s += 4, t += cn) {
      if (s[3] == 0) continue;
      t[0] = s[0];
      t[1] = s[1];
      t[2] = s[2];
      if (cn == 4) t[3] = 255;
    }
  }
  return 0;
}

int matching_method(int method, const cv::Mat& image, const cv::Mat& templ, int& x, int& y) {
  if (method < cv::TM_SQDIFF || method > cv::TM_CCOEFF_NORMED) return -1;
  if (image.empty() || templ.empty() || image.dims != 2 || templ.dims != 2 || image.type() != templ.type()) return -1;
  if (image.depth() != CV_8U && image.depth() != CV_32F) return -1;
  // A template larger than the image has no position at all: say so and keep the caller's last
  // position, rather than let OpenCV swap the two pictures and report a meaningless match.
  if (templ.rows > image.rows || templ.cols > image.cols) return -1;
  return guarded("matching_method", [&] {
    cv::Mat result(image.rows - templ.rows + 1, image.cols - templ.cols + 1, CV_32FC1);
    cv::matchTemplate(image, templ, result, method);
    cv::normalize(result, result, 0, 1, cv::NORM_MINMAX, -1);
    double lowest, highest;
    cv::Point low_at(-1, -1), high_at(-1, -1);
    cv::minMaxLoc(result, &lowest, &highest, &low_at, &high_at);
    const cv::Point best = (method == cv::TM_SQDIFF || method == cv::TM_SQDIFF_NORMED) ? low_at : high_at;
    if (best.x < 0 || best.y < 0) return -1;
    x = best.x;
    y = best.y;
    return 0;
  });
}
