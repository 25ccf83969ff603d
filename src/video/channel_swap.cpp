// One shuffle per eight pixels, then the rest one by one.
#include "video/channel_swap.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIK_SWAP_AVX2 1
#else
#define TAVRIK_SWAP_AVX2 0
#endif

namespace {

#if TAVRIK_SWAP_AVX2
// The processor check runs once, on the first call, and its answer is kept in a function-local
// static.
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

__attribute__((target("avx2"))) int swap_avx2(std::uint8_t* p, int count) {
  // The byte shuffle works within each 16-byte half, so the pattern repeats for the second half:
  // every 4-byte pixel takes its bytes in the order 2, 1, 0, 3, which leaves channels 1 and 3 in
  // place.
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4,
                                         7, 10, 9, 8, 11, 14, 13, 12, 15);
  int x = 0;
  // Returns how many pixels it handled, a multiple of eight: for a count of 19 it does 16, and the
  // loop below does the last 3.
  for (; x + 8 <= count; x += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(p + x * 4);
    _mm256_storeu_si256(at, _mm256_shuffle_epi8(_mm256_loadu_si256(at), order));
  }
  return x;
}
#endif

}  // namespace

void swap_red_blue(std::uint8_t* pixels, int count, bool plain) {
  int x = 0;
#if TAVRIK_SWAP_AVX2
  if (!plain && has_avx2()) x = swap_avx2(pixels, count);
#else
  (void)plain;
#endif
  for (std::uint8_t* p = pixels + x * 4; x < count; ++x, p += 4) std::swap(p[0], p[2]);
}
