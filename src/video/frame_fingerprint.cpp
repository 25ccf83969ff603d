// Four independent accumulators of 64-bit words with the well-mixed multiply-rotate round of xxHash64,
// so the hash runs near memory speed; rows are hashed one after another, so views give the same result.
#include "video/frame_fingerprint.h"

#include <opencv2/core/mat.hpp>

#include <cstring>

namespace {

constexpr uint64_t kP1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kP3 = 0x165667B19E3779F9ULL;
constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ULL;

inline uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
inline uint64_t round(uint64_t acc, uint64_t input) { return rotl(acc + input * kP2, 31) * kP1; }
inline uint64_t load(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

uint64_t frame_fingerprint(const cv::Mat& picture) {
  uint64_t a = kP1 + kP2, b = kP2, c = 0, d = 0 - kP1;
  uint64_t tail = static_cast<uint64_t>(picture.cols) << 32 ^ static_cast<uint64_t>(picture.rows) << 8 ^
                  static_cast<uint64_t>(picture.type());
  if (!picture.empty()) {
    // Row by row whether or not the rows are contiguous, so that a view and its copy agree.
    const size_t length = picture.cols * picture.elemSize();
    for (int y = 0; y < picture.rows; ++y) {
      const unsigned char* p = picture.ptr<unsigned char>(y);
      size_t i = 0;
      for (; i + 32 <= length; i += 32) {
        a = round(a, load(p + i));
        b = round(b, load(p + i + 8));
        c = round(c, load(p + i + 16));
        d = round(d, load(p + i + 24));
      }
      for (; i < length; ++i) tail = round(tail, p[i]);
    }
  }
  uint64_t h = rotl(a, 1) + rotl(b, 7) + rotl(c, 12) + rotl(d, 18);
  h = (h ^ round(0, tail)) * kP1 + kP4;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}
