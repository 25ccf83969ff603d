// The audio block's hot paths, each beside a reference doing the essential work in the same run:
// mixing one and eight sources (reference: copying the blocks), the spectrum (reference: FFTW's bare
// transform), the read step of file sources (reference: copying a decoded block), and a whole offline
// run of ten minutes of sound through eight sources with the spectrum.
#include <benchmark/benchmark.h>

#include <fftw3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/mix_arithmetic.h"
#include "audio/pulse_audio.h"
#include "audio/spectrum.h"
#include "wav_file.h"

namespace {

// Each block is kFrames frames of interleaved stereo, so it holds 2048 int16 samples; every mix,
// spectrum and read here works on blocks of exactly this size.
constexpr int kFrames = 1024, kChannels = 2, kSamples = kFrames * kChannels;

// The fixed seed makes each block the same from run to run, and sources(n) seeds its blocks 1..n,
// so the eight mixed sources all differ.
std::vector<int16_t> noise_block(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-32768, 32767);
  std::vector<int16_t> b(kSamples);
  for (int16_t& v : b) v = static_cast<int16_t>(d(rng));
  return b;
}

std::vector<std::vector<int16_t>> sources(int n) {
  std::vector<std::vector<int16_t>> s;
  for (int i = 0; i < n; ++i) s.push_back(noise_block(static_cast<unsigned>(i + 1)));
  return s;
}

// Resizing the seed-7 block to frames*channels samples and then copying it cyclically fills the
// file with the repeated block: sample 2048 copies sample 0, and sample 4097 copies 4097 % 2048 =
// 1.
void write_noise_wav(const std::string& path, int rate, int channels, int frames) {
  std::vector<int16_t> samples = noise_block(7);
  samples.resize(static_cast<size_t>(frames) * channels);
  for (size_t i = kSamples; i < samples.size(); ++i) samples[i] = samples[i % kSamples];
  write_wav(path, rate, channels, samples);
}

// The temporary directory is made on the first call and kept for the process; a file is written
// only when it cannot already be read, so later calls with the same name reuse it. Each file holds
// ten seconds, rate*10 frames.
std::string fixture(const char* name, int rate, int channels) {
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/tavrik-bench-audio.XXXXXX";
    dir = mkdtemp(pattern);
  }
  const std::string path = dir + "/" + name;
  if (access(path.c_str(), R_OK) != 0) write_noise_wav(path, rate, channels, rate * 10);
  return path;
}

// ---- Mixing ----

void BM_MixOneSource(benchmark::State& state) {
  auto s = sources(1);
  std::vector<int16_t> mix(kSamples);
  for (auto _ : state) {
    // Only the mixing call is timed against a destination reused across iterations; ClobberMemory
    // keeps the stores from being dropped as unused.
    mix_block(mix.data(), s[0].data(), kSamples, 0.5, 0.5, false);
    benchmark::DoNotOptimize(mix.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MixOneSource);

void BM_ReferenceCopyOneBlock(benchmark::State& state) {
  auto s = sources(1);
  std::vector<int16_t> mix(kSamples);
  for (auto _ : state) {
    std::memcpy(mix.data(), s[0].data(), kSamples * sizeof(int16_t));
    benchmark::DoNotOptimize(mix.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReferenceCopyOneBlock);

void BM_ReferenceSumOneBlock(benchmark::State& state) {
  auto s = sources(1);
  std::vector<int32_t> sum(kSamples);
  for (auto _ : state) {
    for (int i = 0; i < kSamples; ++i) sum[i] += s[0][i];
    benchmark::DoNotOptimize(sum.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReferenceSumOneBlock);

void BM_MixEightSources(benchmark::State& state) {
  auto s = sources(8);
  std::vector<int16_t> mix(kSamples);
  for (auto _ : state) {
    // The last argument is true only for the first source of each cycle, marking where a new mix
    // begins; the same pattern is used in the full cycle and the offline run.
    for (int k = 0; k < 8; ++k) mix_block(mix.data(), s[k].data(), kSamples, 0.5, 0.5, k == 0);
    benchmark::DoNotOptimize(mix.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MixEightSources);

void BM_ReferenceCopyEightBlocks(benchmark::State& state) {
  auto s = sources(8);
  std::vector<int16_t> mix(kSamples);
  for (auto _ : state) {
    for (int k = 0; k < 8; ++k) {
      std::memcpy(mix.data(), s[k].data(), kSamples * sizeof(int16_t));
      // Clobbering after each copy keeps all eight copies, not just the last one whose result is
      // observed.
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(mix.data());
  }
}
BENCHMARK(BM_ReferenceCopyEightBlocks);

// ---- Spectrum ----

void BM_Spectrum(benchmark::State& state) {
  auto s = sources(1);
  SpectrumAnalyser analyser(kFrames, 44100);
  for (auto _ : state) {
    analyser.Analyse(s[0].data(), kSamples);
    benchmark::DoNotOptimize(analyser.Values());
  }
}
BENCHMARK(BM_Spectrum);

void BM_ReferenceBareTransform(benchmark::State& state) {
  double* in = static_cast<double*>(fftw_malloc(sizeof(double) * kFrames));
  double* out = static_cast<double*>(fftw_malloc(sizeof(double) * kFrames));
  // FFTW_ESTIMATE plans without trial transforms, and the input is filled only after planning, so
  // the timed loop repeats one transform over a fixed period-17 ramp.
  fftw_plan plan = fftw_plan_r2r_1d(kFrames, in, out, FFTW_R2HC, FFTW_ESTIMATE);
  for (int i = 0; i < kFrames; ++i) in[i] = (i % 17) / 17.0;
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
}
BENCHMARK(BM_ReferenceBareTransform);

void BM_MixCycleEightSourcesWithSpectrum(benchmark::State& state) {
  auto s = sources(8);
  std::vector<int16_t> mix(kSamples);
  SpectrumAnalyser analyser(kFrames, 44100);
  for (auto _ : state) {
    for (int k = 0; k < 8; ++k) mix_block(mix.data(), s[k].data(), kSamples, 0.5, 0.5, k == 0);
    analyser.Analyse(mix.data(), kSamples);
    benchmark::DoNotOptimize(analyser.Values());
  }
}
BENCHMARK(BM_MixCycleEightSourcesWithSpectrum);

// ---- Reading sources ----

void read_file_source(benchmark::State& state, const std::string& path) {
  PulseAudio source(path.c_str(), 0, kFrames, 44100, kChannels);
  if (source.error) {
    state.SkipWithError("the file source did not open");
    return;
  }
  // The source repeats, so its ten-second fixture can feed any number of timed reads. Record must
  // come before the reads.
  source.repeating = 1;
  source.Record();
  for (auto _ : state) {
    read_pulse_mic(&source, 1);
    benchmark::DoNotOptimize(source.Buffer());
  }
  // A failed read does not stop the loop; it shows only after timing, through source.error.
  if (source.error) state.SkipWithError("the read failed");
}

void BM_ReadStepWavSource(benchmark::State& state) { read_file_source(state, fixture("plain.wav", 44100, 2)); }
BENCHMARK(BM_ReadStepWavSource);

void BM_ReadStepConvertedWavSource(benchmark::State& state) {
  read_file_source(state, fixture("six.wav", 48000, 6));  // resampled and mixed down to stereo
}
BENCHMARK(BM_ReadStepConvertedWavSource);

void BM_ReferenceCopyDecodedBlock(benchmark::State& state) {
  auto s = sources(1);
  std::vector<int16_t> block(kSamples);
  for (auto _ : state) {
    std::memcpy(block.data(), s[0].data(), kSamples * sizeof(int16_t));
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReferenceCopyDecodedBlock);

// ---- Ten minutes offline ----

void BM_OfflineTenMinutesEightFileSources(benchmark::State& state) {
  std::vector<std::unique_ptr<PulseAudio>> files;
  for (int k = 0; k < 8; ++k) {
    // Each of the eight sources opens the same fixture separately, and fixture writes that file
    // only once.
    files.push_back(std::make_unique<PulseAudio>(fixture("plain.wav", 44100, 2).c_str(), 0, kFrames, 44100, kChannels));
    files.back()->repeating = 1;
    files.back()->volume1 = files.back()->volume2 = 0.5;
    files.back()->Record();
  }
  std::vector<int16_t> mix(kSamples);
  SpectrumAnalyser analyser(kFrames, 44100);
  // 10*60*44100/1024 is 25839 by integer division, so the run covers 25839 blocks, just under ten
  // minutes of sound.
  const int cycles = 10 * 60 * 44100 / kFrames;
  for (auto _ : state) {
    for (int c = 0; c < cycles; ++c) {
      for (int k = 0; k < 8; ++k) {
        read_pulse_mic(files[k].get(), 1);
        mix_block(mix.data(), files[k]->Buffer(), kSamples, 0.5, 0.5, k == 0);
      }
      // The spectrum is taken once per cycle, after all eight sources are mixed into the block.
      analyser.Analyse(mix.data(), kSamples);
    }
    benchmark::DoNotOptimize(analyser.Values());
  }
  // Any source whose error is set marks the whole run as failed, after the timing has finished.
  for (auto& f : files)
    if (f->error) state.SkipWithError("a file source failed");
}
// One iteration, reported in seconds, because a single pass already processes ten minutes of
// sound.
BENCHMARK(BM_OfflineTenMinutesEightFileSources)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
