// The mixer's arithmetic: the running pairwise average of source blocks, the level of a block and the
// transform bins the spectrum graph samples. Pure functions shared by the record thread, tests and
// benchmarks.
#pragma once
#include <cstdint>

// Adds one block of `samples` interleaved samples into the mix. Each source sample is scaled by its gain
// (even samples `gain_even`, odd samples `gain_odd`) and truncated toward zero. With `first` the scaled
// block replaces the mix; otherwise each mix sample becomes the truncated integer average of itself and
// the scaled sample. So contributions s1, s2, s3 end as s1/4 + s2/4 + s3/2: the mix can never clip.
void mix_block(int16_t* mix, const int16_t* source, int samples, double gain_even, double gain_odd,
               bool first);

// Mean absolute sample value of a block (|-32768| counts as 32768), by integer division; `previous`
// when the mean is below 1, so that silence leaves the level meter where it was.
double block_level(const int16_t* block, int samples, double previous);

// The part of the transform the spectrum graph shows: 20 Hz up to 8000 Hz or half the rate.
struct SpectrumBins {
  int low_bin = 0;  // ceil(20 x frames / rate)
  int span = 0;     // min(frames / 2, ceil(8000 x frames / rate)) - low_bin
};
SpectrumBins spectrum_bins(int frames, int rate);

// The distinct bins sampled on a fourth-power scale (low frequencies get most points), in order.
// `indexes` must hold kSpectrumPoints entries; returns how many were written.
int spectrum_bin_indexes(const SpectrumBins& bins, int* indexes);
