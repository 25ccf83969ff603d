// 8-bit BGR <-> L*a*b* with OpenCV's bytes: the same fixed-point steps as its 8-bit conversion (gamma
// table, integer matrix, cube-root table, fixed shifts), with the tables checked against cvtColor once
// at start-up, eight or sixteen pixels at a time through gathers where AVX2 or AVX-512 is present.
#include "video/lab_fast.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
// GCC 12 reports its own AVX-512 intrinsics (their undefined pass-through operands) as possibly
// uninitialised wherever they are inlined; the report points into the header, so it is silenced there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define TAVRIK_LAB_AVX2 1
#else
#define TAVRIK_LAB_AVX2 0
#endif

namespace {

// ---- The fixed-point layout of the 8-bit conversions ----
// Linear light is 0..2040 (255 << 3); the matrix works with 12 fractional bits; cube roots carry 15
// fractional bits. The way back works on a lightness and chroma grid of 2^14 and a 12-bit linear light.
constexpr int kLinearMax = 255 << 3;
constexpr int kMatrixShift = 12;
constexpr int kCubeShift = 15;
constexpr int kCubeSize = 3072;  // linear light up to 1.5 times white
constexpr int kBase = 1 << 14;
constexpr int kInverseSize = 4096;
constexpr int kBackShift = 14;
constexpr int kXzLinearEnd = 3390;  // 6/29 of kBase: below it the curve is a straight line
constexpr int kXzOffset = 290;      // kBase*16/116*108/841 in integer steps

constexpr int kLightScale = (116 * 255 + 50) / 100;
constexpr int kLightShift = -((16 * 255 * (1 << kCubeShift) + 50) / 100);
constexpr int kHalfCube = 1 << (kCubeShift - 1);
constexpr int kChromaBias = (128 << kCubeShift) + kHalfCube;

// sRGB primaries to XYZ and back, and the D65 white they are divided by and multiplied with.
constexpr double kToXyz[9] = {0.412453, 0.357580, 0.180423, 0.212671, 0.715160,
                              0.072169, 0.019334, 0.119193, 0.950227};
constexpr double kFromXyz[9] = {3.240479, -1.53715, -0.498535, -0.969256, 1.875991,
                                0.041556, 0.055648, -0.204043, 1.057311};
constexpr double kWhite[3] = {0.950456, 1.0, 1.088754};

struct LabTables {
  std::int32_t gamma[256];                 // sRGB byte -> linear 0..2040
  std::int32_t cube[kCubeSize];            // linear (matrix output) -> f(t) with 15 fractional bits
  std::int32_t cube_light[kCubeSize];      // cube[i] | lightness byte << 16, for the Y row
  std::int32_t y_fy[256];                  // lightness byte -> y | f(y) << 16 on the kBase grid
  std::int32_t inverse_gamma[kInverseSize];  // 12-bit linear -> sRGB byte
  int forward[9];   // rows X, Y, Z; columns channel 0 (blue), 1, 2 (red)
  int backward[9];  // rows channel 0 (blue), 1, 2; columns x, y, z
  bool exact = false;
};

int round_even(double v) { return static_cast<int>(std::nearbyint(v)); }
int clamp_byte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

int lightness_of(int fy) { return clamp_byte((kLightScale * fy + kLightShift + kHalfCube) >> kCubeShift); }

// f(x) of a point on the xz grid of the way back.
inline int xz_of(int i) { return i <= kXzLinearEnd ? i * 108 / 841 - kXzOffset : ((i * i) >> 14) * i >> 14; }

inline void forward_indices(const LabTables& t, const std::uint8_t* px, int& xi, int& yi, int& zi) {
  const int b = t.gamma[px[0]], g = t.gamma[px[1]], r = t.gamma[px[2]];
  const int* c = t.forward;
  const int half = 1 << (kMatrixShift - 1);
  xi = (b * c[0] + g * c[1] + r * c[2] + half) >> kMatrixShift;
  yi = (b * c[3] + g * c[4] + r * c[5] + half) >> kMatrixShift;
  zi = (b * c[6] + g * c[7] + r * c[8] + half) >> kMatrixShift;
}

inline void forward_from_cube(const LabTables& t, const std::uint8_t* px, std::uint8_t* lab) {
  int xi, yi, zi;
  forward_indices(t, px, xi, yi, zi);
  const int fx = t.cube[xi], fy = t.cube[yi], fz = t.cube[zi];
  lab[0] = static_cast<std::uint8_t>(lightness_of(fy));
  lab[1] = static_cast<std::uint8_t>(clamp_byte((500 * (fx - fy) + kChromaBias) >> kCubeShift));
  lab[2] = static_cast<std::uint8_t>(clamp_byte((200 * (fy - fz) + kChromaBias) >> kCubeShift));
}

inline void backward_pixel(const LabTables& t, int l, int a, int b, std::uint8_t* out) {
  const int y = t.y_fy[l] & 0xffff, ify = t.y_fy[l] >> 16;
  const int adiv = ((a * (5 * 53687) + (1 << 7)) >> 13) - 128 * kBase / 500;
  const int bdiv = ((b * 41943 + (1 << 4)) >> 9) - 128 * kBase / 200 + 1;
  const int x = xz_of(ify + adiv), z = xz_of(ify - bdiv);
  const int* c = t.backward;
  const int half = 1 << (kBackShift - 1);
  for (int ch = 0; ch < 3; ++ch) {
    const int v = (c[ch * 3] * x + c[ch * 3 + 1] * y + c[ch * 3 + 2] * z + half) >> kBackShift;
    out[ch] = static_cast<std::uint8_t>(t.inverse_gamma[std::clamp(v, 0, kInverseSize - 1)]);
  }
  out[3] = 255;
}

// ---- Table construction ----

// The sRGB curve and its inverse in single precision with a double-precision power, the precision of
// OpenCV's tables.
float to_linear(float x) {
  const double xd = x;
  const float threshold = 809.f / 20000.f, low = 323.f / 25.f, power = 12.f / 5.f, shift = 11.f / 200.f;
  return xd <= threshold ? static_cast<float>(xd / low) : static_cast<float>(std::pow((xd + shift) / (1.0 + shift), double{power}));
}

float from_linear(float x) {
  const double xd = x;
  const float threshold = 7827.f / 2500000.f, low = 323.f / 25.f, power = 12.f / 5.f, shift = 11.f / 200.f;
  return xd <= threshold ? static_cast<float>(xd * low)
                         : static_cast<float>(std::pow(xd, 1.0 / power) * (1.0 + shift) - shift);
}

// The cube-root entry before rounding, scaled by 2^15 (exact in float: a power of two), and whether it
// lies within one float step of a rounding tie, where OpenCV's own cube root may land on the other side.
float cube_entry(int i, bool& near_tie) {
  const float x = (1.f / static_cast<float>(kLinearMax)) * static_cast<float>(i);
  near_tie = false;
  if (x < 216.f / 24389.f) return static_cast<float>(1 << kCubeShift) * std::fma(x, 841.f / 108.f, 16.f / 116.f);
  const float s = static_cast<float>(1 << kCubeShift) * cv::cubeRoot(x);
  const float tie = std::floor(s) + 0.5f;
  near_tie = std::fabs(s - tie) <= std::nextafter(s, 2 * s) - s;
  return s;
}

// A pixel whose forward bytes differ between cube[k] = lo and lo + 1 and whose other matrix outputs
// index settled entries; false if no pixel tells the two apart (then either value gives OpenCV's bytes).
bool find_witness(LabTables& t, int k, int lo, const std::vector<bool>& settled, std::uint8_t* witness) {
  const int half = 1 << (kMatrixShift - 1);
  for (int row : {1, 0, 2}) {
    const int* c = t.forward + row * 3;
    for (int b = 0; b < 256; ++b)
      for (int g = 0; g < 256; ++g) {
        const int base = t.gamma[b] * c[0] + t.gamma[g] * c[1] + half;
        // The gamma table rises with its index, so this row's output rises with red.
        if ((base >> kMatrixShift) > k || (base + kLinearMax * c[2]) >> kMatrixShift < k) continue;
        int first = 0, past = 256;
        while (first < past) {
          const int mid = (first + past) / 2;
          if ((base + t.gamma[mid] * c[2]) >> kMatrixShift < k)
            first = mid + 1;
          else
            past = mid;
        }
        for (int r = first; r < 256 && (base + t.gamma[r] * c[2]) >> kMatrixShift == k; ++r) {
          const std::uint8_t px[3] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                      static_cast<std::uint8_t>(r)};
          int idx[3];
          forward_indices(t, px, idx[0], idx[1], idx[2]);
          if (std::any_of(idx, idx + 3, [&](int i) { return i != k && !settled[i]; })) continue;
          std::uint8_t with_lo[3], with_hi[3];
          t.cube[k] = lo;
          forward_from_cube(t, px, with_lo);
          t.cube[k] = lo + 1;
          forward_from_cube(t, px, with_hi);
          if (!std::equal(with_lo, with_lo + 3, with_hi)) {
            std::copy(px, px + 3, witness);
            return true;
          }
        }
      }
  }
  return false;
}

// Forward and backward of a spread of colours (every 256th of the 2^24, the greys) against cvtColor.
bool matches_opencv_on_probes(const LabTables& t) {
  const int n = 65536 + 256;
  cv::Mat colours(1, n, CV_8UC4), lab, back;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t v = i < 65536 ? (static_cast<std::uint32_t>(i) * 2654435761u) >> 8 : (i - 65536) * 0x010101u;
    colours.at<cv::Vec4b>(0, i) = cv::Vec4b(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, 255);
  }
  cv::cvtColor(colours, lab, cv::COLOR_BGR2Lab);
  cv::Mat lab_in;
  cv::cvtColor(colours, lab_in, cv::COLOR_BGRA2BGR);  // the same spread read as L, a, b
  cv::cvtColor(lab_in, back, cv::COLOR_Lab2BGR, 4);
  for (int i = 0; i < n; ++i) {
    std::uint8_t mine[4];
    forward_from_cube(t, colours.ptr<std::uint8_t>(0) + 4 * i, mine);
    if (!std::equal(mine, mine + 3, lab.ptr<std::uint8_t>(0) + 3 * i)) return false;
    const std::uint8_t* in = lab_in.ptr<std::uint8_t>(0) + 3 * i;
    backward_pixel(t, in[0], in[1], in[2], mine);
    if (!std::equal(mine, mine + 4, back.ptr<std::uint8_t>(0) + 4 * i)) return false;
  }
  return true;
}

void build_tables(LabTables& t) {
  for (int i = 0; i < 3; ++i) {
    t.forward[i * 3 + 0] = round_even(4096.0 * kToXyz[i * 3 + 2] / kWhite[i]);
    t.forward[i * 3 + 1] = round_even(4096.0 * kToXyz[i * 3 + 1] / kWhite[i]);
    t.forward[i * 3 + 2] = round_even(4096.0 * kToXyz[i * 3 + 0] / kWhite[i]);
    for (int j = 0; j < 3; ++j) t.backward[(2 - i) * 3 + j] = round_even(4096.0 * kFromXyz[i * 3 + j] * kWhite[j]);
  }
  for (int i = 0; i < 256; ++i)
    t.gamma[i] = round_even(static_cast<float>(kLinearMax) * to_linear(static_cast<float>(i) / 255.f));
  for (int i = 0; i < kInverseSize; ++i)
    t.inverse_gamma[i] = round_even(255.f * from_linear((1.f / kInverseSize) * static_cast<float>(i)));
  for (int i = 0; i < 256; ++i) {
    int y, ify;
    if (i <= 20) {  // the straight segment near black: y = L / 903.3, f = 7.787 y + 16/116
      y = round_even(static_cast<double>(i * kBase * 20 * 9) / (17 * 29 * 29 * 29));
      ify = round_even(kBase * (16.0 / 116.0 + static_cast<double>(i * 5) / (3 * 17 * 29)));
    } else {
      const double fy = static_cast<double>(i * 100 * kBase) / (255 * 116) + static_cast<double>(16 * kBase) / 116;
      ify = round_even(fy);
      y = round_even(fy * fy * fy / kBase / kBase);
    }
    t.y_fy[i] = y | ify << 16;
  }

  // Cube roots: rounded from OpenCV's public cube root, except that entries on a tie are asked of
  // cvtColor through a pixel that shows the difference.
  // Entries past what the matrix can reach (white times the largest row sum) are never read.
  int reach = 0;
  for (int row = 0; row < 3; ++row) {
    const int* c = t.forward + row * 3;
    reach = std::max(reach, (kLinearMax * (c[0] + c[1] + c[2]) + (1 << (kMatrixShift - 1))) >> kMatrixShift);
  }
  std::vector<bool> settled(kCubeSize, true);
  std::vector<int> doubtful;
  for (int i = 0; i < kCubeSize; ++i) {
    bool near_tie;
    t.cube[i] = round_even(cube_entry(i, near_tie));
    if (near_tie && i <= reach) {
      t.cube[i] = static_cast<int>(std::floor(cube_entry(i, near_tie)));
      settled[i] = false;
      doubtful.push_back(i);
    }
  }
  t.exact = true;
  for (int k : doubtful) {
    const int lo = t.cube[k];
    std::uint8_t witness[3];
    if (find_witness(t, k, lo, settled, witness)) {
      cv::Mat px(1, 1, CV_8UC3, cv::Scalar(witness[0], witness[1], witness[2])), lab;
      cv::cvtColor(px, lab, cv::COLOR_BGR2Lab);
      std::uint8_t mine[3];
      t.cube[k] = lo;
      forward_from_cube(t, witness, mine);
      if (!std::equal(mine, mine + 3, lab.ptr<std::uint8_t>(0))) {
        t.cube[k] = lo + 1;
        forward_from_cube(t, witness, mine);
        if (!std::equal(mine, mine + 3, lab.ptr<std::uint8_t>(0))) t.exact = false;
      }
    } else {
      bool unused;
      t.cube[k] = round_even(cube_entry(k, unused));
    }
    settled[k] = true;
  }
  for (int i = 0; i < kCubeSize; ++i) t.cube_light[i] = t.cube[i] | lightness_of(t.cube[i]) << 16;
  t.exact = t.exact && matches_opencv_on_probes(t);
  if (!t.exact) std::fprintf(stderr, "Error: lab_fast: tables differ from OpenCV; using cvtColor\n");
}

const LabTables& tables() {
  static const LabTables t = [] {
    LabTables built;
    try {
      build_tables(built);
    } catch (const cv::Exception& e) {
      std::fprintf(stderr, "Error: lab_fast: %s\n", e.err.c_str());
      built.exact = false;
    }
    return built;
  }();
  return t;
}

// ---- Row kernels ----

void forward_row_scalar(const LabTables& t, const std::uint8_t* src, std::uint8_t* light, std::uint8_t* ab, int n,
                        int from) {
  for (int j = from; j < n; ++j) {
    int xi, yi, zi;
    forward_indices(t, src + 4 * j, xi, yi, zi);
    const int fx = t.cube[xi], fy = t.cube_light[yi] & 0xffff, fz = t.cube[zi];
    light[j] = static_cast<std::uint8_t>(t.cube_light[yi] >> 16);
    ab[2 * j] = static_cast<std::uint8_t>(clamp_byte((500 * (fx - fy) + kChromaBias) >> kCubeShift));
    ab[2 * j + 1] = static_cast<std::uint8_t>(clamp_byte((200 * (fy - fz) + kChromaBias) >> kCubeShift));
  }
}

void backward_row_scalar(const LabTables& t, const std::uint8_t* light, const std::uint8_t* ab, std::uint8_t* dst,
                         int n, int from) {
  for (int j = from; j < n; ++j) backward_pixel(t, light[j], ab[2 * j], ab[2 * j + 1], dst + 4 * j);
}

#if TAVRIK_LAB_AVX2
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

#define TAVRIK_AVX2 __attribute__((target("avx2")))

// One matrix row for eight pixels: (b c0 + g c1) through a 16-bit multiply-add of (b | g << 16), plus
// (r c2 + half) through one of (r | 1 << 16).
TAVRIK_AVX2 inline __m256i matrix_row(__m256i bg, __m256i r1, const int* c) {
  const __m256i k01 = _mm256_set1_epi32(c[0] | c[1] << 16);
  const __m256i k2 = _mm256_set1_epi32(c[2] | (1 << (kMatrixShift - 1)) << 16);
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(bg, k01), _mm256_madd_epi16(r1, k2)), kMatrixShift);
}

// L, a, b of eight BGRA pixels as 32-bit lanes (a and b not yet clamped).
TAVRIK_AVX2 inline void forward8(const LabTables& t, const std::uint8_t* src, __m256i& l, __m256i& a, __m256i& b) {
  const __m256i byte = _mm256_set1_epi32(0xff);
  const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  const __m256i gb = _mm256_i32gather_epi32(t.gamma, _mm256_and_si256(px, byte), 4);
  const __m256i gg = _mm256_i32gather_epi32(t.gamma, _mm256_and_si256(_mm256_srli_epi32(px, 8), byte), 4);
  const __m256i gr = _mm256_i32gather_epi32(t.gamma, _mm256_and_si256(_mm256_srli_epi32(px, 16), byte), 4);
  const __m256i bg = _mm256_or_si256(gb, _mm256_slli_epi32(gg, 16));
  const __m256i r1 = _mm256_or_si256(gr, _mm256_set1_epi32(1 << 16));
  const __m256i fx = _mm256_i32gather_epi32(t.cube, matrix_row(bg, r1, t.forward), 4);
  const __m256i fyl = _mm256_i32gather_epi32(t.cube_light, matrix_row(bg, r1, t.forward + 3), 4);
  const __m256i fz = _mm256_i32gather_epi32(t.cube, matrix_row(bg, r1, t.forward + 6), 4);
  const __m256i fy = _mm256_and_si256(fyl, _mm256_set1_epi32(0xffff));
  const __m256i bias = _mm256_set1_epi32(kChromaBias);
  l = _mm256_srli_epi32(fyl, 16);
  a = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(fx, fy), _mm256_set1_epi32(500)), bias),
                        kCubeShift);
  b = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(fy, fz), _mm256_set1_epi32(200)), bias),
                        kCubeShift);
}

// Sixteen pixels per step; returns the first pixel left for the scalar code.
TAVRIK_AVX2 int forward_row_avx2(const LabTables& t, const std::uint8_t* src, std::uint8_t* light, std::uint8_t* ab,
                                 int n) {
  // Within each 128-bit half: a0..a7 b0..b7 -> a0 b0 a1 b1 ...
  const __m256i interleave =
      _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    __m256i l0, a0, b0, l1, a1, b1;
    forward8(t, src + 4 * j, l0, a0, b0);
    forward8(t, src + 4 * j + 32, l1, a1, b1);
    // packs works within 128-bit halves; the permute puts the sixteen words in pixel order.
    const __m256i lw = _mm256_permute4x64_epi64(_mm256_packs_epi32(l0, l1), 0xd8);
    const __m256i aw = _mm256_permute4x64_epi64(_mm256_packs_epi32(a0, a1), 0xd8);
    const __m256i bw = _mm256_permute4x64_epi64(_mm256_packs_epi32(b0, b1), 0xd8);
    const __m256i lb = _mm256_permute4x64_epi64(_mm256_packus_epi16(lw, lw), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(light + j), _mm256_castsi256_si128(lb));
    const __m256i abb = _mm256_shuffle_epi8(_mm256_packus_epi16(aw, bw), interleave);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ab + 2 * j), abb);
  }
  return j;
}

// f(x) of eight points on the xz grid: the cube (i i >> 14) i >> 14 above the straight segment,
// i 108 / 841 truncated towards zero there. The quotient is taken in single precision through the
// reciprocal: for |i 108| < 2^20 its error stays below 1.3e-4 while a quotient that is not a whole
// number lies at least 1/841 from one, so pushing it 1/2048 away from zero before truncating lands
// every whole quotient on its own side and moves no other across a whole number.
TAVRIK_AVX2 inline __m256i xz8(__m256i i) {
  const __m256i cube = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(i, i), 14), i), 14);
  const __m256 n = _mm256_mul_ps(_mm256_cvtepi32_ps(i), _mm256_set1_ps(108.f));
  const __m256 push = _mm256_or_ps(_mm256_and_ps(n, _mm256_set1_ps(-0.f)), _mm256_set1_ps(1.f / 2048));
  const __m256 q = _mm256_add_ps(_mm256_mul_ps(n, _mm256_set1_ps(1.f / 841)), push);
  const __m256i line = _mm256_sub_epi32(_mm256_cvttps_epi32(q), _mm256_set1_epi32(kXzOffset));
  return _mm256_blendv_epi8(cube, line, _mm256_cmpgt_epi32(_mm256_set1_epi32(kXzLinearEnd + 1), i));
}

TAVRIK_AVX2 inline __m256i back_channel(const LabTables& t, __m256i x, __m256i y1, __m256i z, const int* c) {
  const __m256i ky = _mm256_set1_epi32((c[1] & 0xffff) | (1 << (kBackShift - 1)) << 16);
  __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(c[0])), _mm256_madd_epi16(y1, ky));
  v = _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_mullo_epi32(z, _mm256_set1_epi32(c[2]))), kBackShift);
  v = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(kInverseSize - 1));
  return _mm256_i32gather_epi32(t.inverse_gamma, v, 4);
}

TAVRIK_AVX2 inline __m256i backward8(const LabTables& t, const std::uint8_t* light, const std::uint8_t* ab) {
  const __m256i l = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(light)));
  const __m256i abw = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ab)));
  const __m256i a = _mm256_and_si256(abw, _mm256_set1_epi32(0xffff));
  const __m256i b = _mm256_srli_epi32(abw, 16);
  const __m256i yf = _mm256_i32gather_epi32(t.y_fy, l, 4);
  const __m256i ify = _mm256_srli_epi32(yf, 16);
  // y | 1 << 16, ready for the multiply-add that also adds the rounding half.
  const __m256i y1 = _mm256_or_si256(_mm256_and_si256(yf, _mm256_set1_epi32(0xffff)), _mm256_set1_epi32(1 << 16));
  const __m256i adiv = _mm256_sub_epi32(
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(5 * 53687)), _mm256_set1_epi32(1 << 7)), 13),
      _mm256_set1_epi32(128 * kBase / 500));
  const __m256i bdiv = _mm256_sub_epi32(
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(b, _mm256_set1_epi32(41943)), _mm256_set1_epi32(1 << 4)), 9),
      _mm256_set1_epi32(128 * kBase / 200 - 1));
  const __m256i x = xz8(_mm256_add_epi32(ify, adiv));
  const __m256i z = xz8(_mm256_sub_epi32(ify, bdiv));
  const __m256i c0 = back_channel(t, x, y1, z, t.backward);
  const __m256i c1 = back_channel(t, x, y1, z, t.backward + 3);
  const __m256i c2 = back_channel(t, x, y1, z, t.backward + 6);
  return _mm256_or_si256(_mm256_or_si256(c0, _mm256_slli_epi32(c1, 8)),
                         _mm256_or_si256(_mm256_slli_epi32(c2, 16), _mm256_set1_epi32(static_cast<int>(0xff000000u))));
}

TAVRIK_AVX2 int backward_row_avx2(const LabTables& t, const std::uint8_t* light, const std::uint8_t* ab,
                                  std::uint8_t* dst, int n) {
  int j = 0;
  for (; j + 8 <= n; j += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * j), backward8(t, light + j, ab + 2 * j));
  return j;
}
bool has_avx512() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return yes;
}

// The same steps as the AVX2 code, sixteen pixels per vector.
#define TAVRIK_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))

TAVRIK_AVX512 inline __m512i matrix_row16(__m512i bg, __m512i r1, const int* c) {
  const __m512i k01 = _mm512_set1_epi32(c[0] | c[1] << 16);
  const __m512i k2 = _mm512_set1_epi32(c[2] | (1 << (kMatrixShift - 1)) << 16);
  return _mm512_srli_epi32(_mm512_add_epi32(_mm512_madd_epi16(bg, k01), _mm512_madd_epi16(r1, k2)), kMatrixShift);
}

TAVRIK_AVX512 int forward_row_avx512(const LabTables& t, const std::uint8_t* src, std::uint8_t* light,
                                     std::uint8_t* ab, int n) {
  const __m512i byte = _mm512_set1_epi32(0xff), zero = _mm512_setzero_si512();
  const __m512i bias = _mm512_set1_epi32(kChromaBias);
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m512i px = _mm512_loadu_si512(src + 4 * j);
    const __m512i gb = _mm512_i32gather_epi32(_mm512_and_si512(px, byte), t.gamma, 4);
    const __m512i gg = _mm512_i32gather_epi32(_mm512_and_si512(_mm512_srli_epi32(px, 8), byte), t.gamma, 4);
    const __m512i gr = _mm512_i32gather_epi32(_mm512_and_si512(_mm512_srli_epi32(px, 16), byte), t.gamma, 4);
    const __m512i bg = _mm512_or_si512(gb, _mm512_slli_epi32(gg, 16));
    const __m512i r1 = _mm512_or_si512(gr, _mm512_set1_epi32(1 << 16));
    const __m512i fx = _mm512_i32gather_epi32(matrix_row16(bg, r1, t.forward), t.cube, 4);
    const __m512i fyl = _mm512_i32gather_epi32(matrix_row16(bg, r1, t.forward + 3), t.cube_light, 4);
    const __m512i fz = _mm512_i32gather_epi32(matrix_row16(bg, r1, t.forward + 6), t.cube, 4);
    const __m512i fy = _mm512_and_si512(fyl, _mm512_set1_epi32(0xffff));
    const __m512i a = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(fx, fy), _mm512_set1_epi32(500)), bias), kCubeShift);
    const __m512i b = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(fy, fz), _mm512_set1_epi32(200)), bias), kCubeShift);
    // Below zero is clamped here, above 255 by the saturating narrowing.
    const __m128i a8 = _mm512_cvtusepi32_epi8(_mm512_max_epi32(a, zero)), b8 = _mm512_cvtusepi32_epi8(_mm512_max_epi32(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(light + j), _mm512_cvtepi32_epi8(_mm512_srli_epi32(fyl, 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ab + 2 * j), _mm_unpacklo_epi8(a8, b8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ab + 2 * j + 16), _mm_unpackhi_epi8(a8, b8));
  }
  return j;
}

TAVRIK_AVX512 inline __m512i xz16(__m512i i) {
  const __m512i cube = _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(_mm512_mullo_epi32(i, i), 14), i), 14);
  const __m512 n = _mm512_mul_ps(_mm512_cvtepi32_ps(i), _mm512_set1_ps(108.f));
  const __m512i sign = _mm512_and_si512(_mm512_castps_si512(n), _mm512_set1_epi32(static_cast<int>(0x80000000u)));
  const __m512 push = _mm512_castsi512_ps(_mm512_or_si512(sign, _mm512_castps_si512(_mm512_set1_ps(1.f / 2048))));
  const __m512 q = _mm512_add_ps(_mm512_mul_ps(n, _mm512_set1_ps(1.f / 841)), push);
  const __m512i line = _mm512_sub_epi32(_mm512_cvttps_epi32(q), _mm512_set1_epi32(kXzOffset));
  return _mm512_mask_blend_epi32(_mm512_cmple_epi32_mask(i, _mm512_set1_epi32(kXzLinearEnd)), cube, line);
}

TAVRIK_AVX512 inline __m512i back_channel16(const LabTables& t, __m512i x, __m512i y1, __m512i z, const int* c) {
  const __m512i ky = _mm512_set1_epi32((c[1] & 0xffff) | (1 << (kBackShift - 1)) << 16);
  __m512i v = _mm512_add_epi32(_mm512_mullo_epi32(x, _mm512_set1_epi32(c[0])), _mm512_madd_epi16(y1, ky));
  v = _mm512_srai_epi32(_mm512_add_epi32(v, _mm512_mullo_epi32(z, _mm512_set1_epi32(c[2]))), kBackShift);
  v = _mm512_min_epi32(_mm512_max_epi32(v, _mm512_setzero_si512()), _mm512_set1_epi32(kInverseSize - 1));
  return _mm512_i32gather_epi32(v, t.inverse_gamma, 4);
}

TAVRIK_AVX512 int backward_row_avx512(const LabTables& t, const std::uint8_t* light, const std::uint8_t* ab,
                                      std::uint8_t* dst, int n) {
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m512i l = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(light + j)));
    const __m512i abw = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ab + 2 * j)));
    const __m512i a = _mm512_and_si512(abw, _mm512_set1_epi32(0xffff));
    const __m512i b = _mm512_srli_epi32(abw, 16);
    const __m512i yf = _mm512_i32gather_epi32(l, t.y_fy, 4);
    const __m512i ify = _mm512_srli_epi32(yf, 16);
    const __m512i y1 = _mm512_or_si512(_mm512_and_si512(yf, _mm512_set1_epi32(0xffff)), _mm512_set1_epi32(1 << 16));
    const __m512i adiv = _mm512_sub_epi32(
        _mm512_srai_epi32(_mm512_add_epi32(_mm512_mullo_epi32(a, _mm512_set1_epi32(5 * 53687)), _mm512_set1_epi32(1 << 7)), 13),
        _mm512_set1_epi32(128 * kBase / 500));
    const __m512i bdiv = _mm512_sub_epi32(
        _mm512_srai_epi32(_mm512_add_epi32(_mm512_mullo_epi32(b, _mm512_set1_epi32(41943)), _mm512_set1_epi32(1 << 4)), 9),
        _mm512_set1_epi32(128 * kBase / 200 - 1));
    const __m512i x = xz16(_mm512_add_epi32(ify, adiv));
    const __m512i z = xz16(_mm512_sub_epi32(ify, bdiv));
    const __m512i c0 = back_channel16(t, x, y1, z, t.backward);
    const __m512i c1 = back_channel16(t, x, y1, z, t.backward + 3);
    const __m512i c2 = back_channel16(t, x, y1, z, t.backward + 6);
    const __m512i out = _mm512_or_si512(_mm512_or_si512(c0, _mm512_slli_epi32(c1, 8)),
                                        _mm512_or_si512(_mm512_slli_epi32(c2, 16), _mm512_set1_epi32(static_cast<int>(0xff000000u))));
    _mm512_storeu_si512(dst + 4 * j, out);
  }
  return j;
}
#endif

// The widest code the processor and the caller's choice allow.
enum class Width { scalar, avx2, avx512 };

Width width_for(LabKernel kernel) {
#if TAVRIK_LAB_AVX2
  if (kernel == LabKernel::fastest && has_avx512()) return Width::avx512;
  if (kernel != LabKernel::scalar && has_avx2()) return Width::avx2;
#else
  (void)kernel;
#endif
  return Width::scalar;
}

template <class Work>
int guarded(const char* operation, Work&& work) {
  try {
    return work();
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: %s: %s\n", operation, e.err.c_str());
  }
  return -1;
}

}  // namespace

bool lab_tables_match_opencv() { return tables().exact; }

int bgr_to_lab_planes(const cv::Mat& bgra, cv::Mat& lightness, cv::Mat& ab, LabKernel kernel) {
  if (bgra.empty() || bgra.dims != 2 || bgra.type() != CV_8UC4) return -1;
  return guarded("bgr_to_lab_planes", [&] {
    const LabTables& t = tables();
    lightness.create(bgra.size(), CV_8UC1);
    ab.create(bgra.size(), CV_8UC2);
    if (!t.exact) {
      cv::Mat lab;
      cv::cvtColor(bgra, lab, cv::COLOR_BGR2Lab);
      cv::Mat planes[] = {lightness, ab};
      const int from_to[] = {0, 0, 1, 1, 2, 2};
      cv::mixChannels(&lab, 1, planes, 2, from_to, 3);
      return 0;
    }
    const bool whole = bgra.isContinuous() && lightness.isContinuous() && ab.isContinuous();
    const int rows = whole ? 1 : bgra.rows, n = whole ? bgra.rows * bgra.cols : bgra.cols;
    const Width width = width_for(kernel);
    for (int i = 0; i < rows; ++i) {
      const std::uint8_t* src = bgra.ptr<std::uint8_t>(i);
      std::uint8_t* l = lightness.ptr<std::uint8_t>(i);
      std::uint8_t* c = ab.ptr<std::uint8_t>(i);
      int j = 0;
#if TAVRIK_LAB_AVX2
      if (width == Width::avx512) j = forward_row_avx512(t, src, l, c, n);
      if (width != Width::scalar) j += forward_row_avx2(t, src + 4 * j, l + j, c + 2 * j, n - j);
#else
      (void)width;
#endif
      forward_row_scalar(t, src, l, c, n, j);
    }
    return 0;
  });
}

int lab_planes_to_bgr(const cv::Mat& lightness, const cv::Mat& ab, cv::Mat& bgra, LabKernel kernel) {
  if (lightness.empty() || lightness.dims != 2 || lightness.type() != CV_8UC1 || ab.type() != CV_8UC2 ||
      ab.size() != lightness.size())
    return -1;
  return guarded("lab_planes_to_bgr", [&] {
    const LabTables& t = tables();
    bgra.create(lightness.size(), CV_8UC4);
    if (!t.exact) {
      cv::Mat lab(lightness.size(), CV_8UC3);
      const cv::Mat planes[] = {lightness, ab};
      const int from_to[] = {0, 0, 1, 1, 2, 2};
      cv::mixChannels(planes, 2, &lab, 1, from_to, 3);
      cv::cvtColor(lab, bgra, cv::COLOR_Lab2BGR, 4);
      return 0;
    }
    const bool whole = bgra.isContinuous() && lightness.isContinuous() && ab.isContinuous();
    const int rows = whole ? 1 : bgra.rows, n = whole ? bgra.rows * bgra.cols : bgra.cols;
    const Width width = width_for(kernel);
    for (int i = 0; i < rows; ++i) {
      const std::uint8_t* l = lightness.ptr<std::uint8_t>(i);
      const std::uint8_t* c = ab.ptr<std::uint8_t>(i);
      std::uint8_t* dst = bgra.ptr<std::uint8_t>(i);
      int j = 0;
#if TAVRIK_LAB_AVX2
      if (width == Width::avx512) j = backward_row_avx512(t, l, c, dst, n);
      if (width != Width::scalar) j += backward_row_avx2(t, l + j, c + 2 * j, dst + 4 * j, n - j);
#else
      (void)width;
#endif
      backward_row_scalar(t, l, c, dst, n, j);
    }
    return 0;
  });
}
