// FFTW real-to-halfcomplex transform of the mix, planned once with estimation.
#include "audio/spectrum.h"

#include <fftw3.h>

#include <mutex>

namespace {
// Planning is not thread-safe in FFTW; executing a finished plan is.
std::mutex g_plan_mutex;
}  // namespace

SpectrumAnalyser::SpectrumAnalyser(int frames, int rate) : frames_(frames > 0 ? frames : 1) {
  std::lock_guard<std::mutex> lock(g_plan_mutex);
  in_ = static_cast<double*>(fftw_malloc(sizeof(double) * frames_));
  out_ = static_cast<double*>(fftw_malloc(sizeof(double) * frames_));
  for (int i = 0; i < frames_; ++i) in_[i] = out_[i] = 0.0;
  plan_ = fftw_plan_r2r_1d(frames_, in_, out_, FFTW_R2HC, FFTW_ESTIMATE);
  bins_ = spectrum_bins(frames_, rate);
  index_count_ = spectrum_bin_indexes(bins_, indexes_);
  // Indexes beyond the transform cannot occur for sane rates; drop them for insane ones.
  int kept = 0;
  for (int i = 0; i < index_count_; ++i)
    if (indexes_[i] >= 0 && indexes_[i] < frames_) indexes_[kept++] = indexes_[i];
  index_count_ = kept;
}

SpectrumAnalyser::~SpectrumAnalyser() {
  std::lock_guard<std::mutex> lock(g_plan_mutex);
  if (plan_) fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(in_);
  fftw_free(out_);
}

void SpectrumAnalyser::Analyse(const int16_t* mix, int samples) {
  const double scale = 0.5 * (1.0 / 32768.0);
  for (int k = 0; 2 * k + 1 < samples && k < frames_; ++k) in_[k] = (mix[2 * k] + mix[2 * k + 1]) * scale;
  fftw_execute(static_cast<fftw_plan>(plan_));
  for (int i = 0; i < index_count_; ++i) values_[i] = out_[indexes_[i]];
  count_ = index_count_;
}
