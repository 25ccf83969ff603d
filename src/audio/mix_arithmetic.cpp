// The mixer's per-sample arithmetic, kept free of threads and devices so that it can be tested exactly.
#include "audio/mix_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/audio_constants.h"

namespace {

// Clamped in floating point first, so that the conversion is the same truncation for every value in
// range and the loops stay free of branches (the compiler can vectorise them).
inline int scaled(int16_t sample, double gain) {
  double v = sample * gain;
  v = v < -32768.0 ? -32768.0 : v;
  v = v > 32767.0 ? 32767.0 : v;
  return static_cast<int>(v);
}

}  // namespace

void mix_block(int16_t* mix, const int16_t* source, int samples, double gain_even, double gain_odd,
               bool first) {
  const int pairs = samples / 2;
  if (first) {
    for (int p = 0; p < pairs; ++p) {
      mix[2 * p] = static_cast<int16_t>(scaled(source[2 * p], gain_even));
      mix[2 * p + 1] = static_cast<int16_t>(scaled(source[2 * p + 1], gain_odd));
    }
  } else {
    for (int p = 0; p < pairs; ++p) {
      mix[2 * p] = static_cast<int16_t>((mix[2 * p] + scaled(source[2 * p], gain_even)) / 2);
      mix[2 * p + 1] = static_cast<int16_t>((mix[2 * p + 1] + scaled(source[2 * p + 1], gain_odd)) / 2);
    }
  }
  if (samples % 2) {
    const int i = samples - 1;
    const int v = scaled(source[i], gain_even);
    mix[i] = static_cast<int16_t>(first ? v : (mix[i] + v) / 2);
  }
}

double block_level(const int16_t* block, int samples, double previous) {
  if (samples <= 0) return previous;
  long long sum = 0;
  for (int i = 0; i < samples; ++i) sum += std::abs(static_cast<int>(block[i]));
  if (sum < samples) return previous;
  return static_cast<double>(sum / samples);
}

SpectrumBins spectrum_bins(int frames, int rate) {
  SpectrumBins bins;
  if (frames <= 0 || rate <= 0) return bins;
  bins.low_bin = static_cast<int>(std::ceil(20.0 * frames / rate));
  const double top = std::min(frames * 0.5, std::ceil(8000.0 * frames / rate));
  bins.span = static_cast<int>(top - bins.low_bin);
  if (bins.span < 0) bins.span = 0;
  return bins;
}

int spectrum_bin_indexes(const SpectrumBins& bins, int* indexes) {
  int count = 0, previous = -1;
  for (int j = 0; j < kSpectrumPoints; ++j) {
    const double f = j / 100.0;
    const int index = static_cast<int>(bins.span * (f * f * f * f) + bins.low_bin);
    if (index != previous) indexes[count++] = index;
    previous = index;
  }
  return count;
}
