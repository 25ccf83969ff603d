// The coarse spectrum of the mix that the main window draws over the displayed picture: one real
// transform of the block's frames (channels averaged), sampled at up to 100 bins from 20 Hz to 8 kHz.
#pragma once
#include <cstdint>
#include <vector>

#include "audio/audio_constants.h"
#include "audio/mix_arithmetic.h"

class SpectrumAnalyser {
 public:
  SpectrumAnalyser(int frames, int rate);
  ~SpectrumAnalyser();
  SpectrumAnalyser(const SpectrumAnalyser&) = delete;
  SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

  // Transforms a mix block of `samples` interleaved values: input k is the average of samples 2k and
  // 2k + 1 scaled to +-1, for every k with 2k < samples.
  void Analyse(const int16_t* mix, int samples);

  int Count() const { return count_; }
  const double* Values() const { return values_; }
  const SpectrumBins& Bins() const { return bins_; }

 private:
  int frames_;
  double* in_ = nullptr;   // fftw_malloc'd, frames_ values
  double* out_ = nullptr;  // halfcomplex result
  void* plan_ = nullptr;   // fftw_plan
  SpectrumBins bins_;
  int indexes_[kSpectrumPoints];
  int index_count_ = 0;
  double values_[kSpectrumPoints] = {};
  int count_ = 0;
};
