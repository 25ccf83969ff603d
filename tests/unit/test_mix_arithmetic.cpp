// The mixer's arithmetic: the running pairwise average with gains and truncation, the first-block rule,
// block levels, the spectrum's bins and transform, and the level meter and graph geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "audio/audio_graph.h"
#include "audio/mix_arithmetic.h"
#include "audio/pulse_devices.h"
#include "audio/pulse_audio_button.h"
#include "audio/spectrum.h"

namespace {

// ---- Mixing: one cycle is a sequence of contributions into the same block. ----

struct Contribution {
  std::vector<int16_t> block;
  // Even-indexed samples are scaled by gain_even and odd-indexed ones by gain_odd, so 1000, 1000,
  // 1000, 1000 at 1.0 and 0.25 becomes 1000, 250, 1000, 250.
  double gain_even, gain_odd;
  bool stopped;  // read but not selected: it clears the first flag without adding anything
};

// The expected block also sets the length of the mix, so each source block must hold at least that
// many samples.
struct MixCase {
  const char* name;
  std::vector<Contribution> sources;
  std::vector<int16_t> expected;
};

// Googletest prints a parameter through this overload, so a failing row is reported by its name
// rather than by its vectors.
void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

// The record thread's order: every source that was read clears the first flag; only selected ones mix.
std::vector<int16_t> run_cycle(const MixCase& c) {
  // The mix starts silent, and that silence is what remains when every source is stopped.
  std::vector<int16_t> mix(c.expected.size(), 0);
  bool first = true;
  for (const Contribution& s : c.sources) {
    // In the rows, the first mixed source is written as its gained samples and each later one is
    // averaged in as (mix + gained)/2, so sources of 4000, 8000 and 16000 give 4000, then 6000,
    // then 11000.
    if (!s.stopped) mix_block(mix.data(), s.block.data(), static_cast<int>(mix.size()), s.gain_even, s.gain_odd, first);
    // The flag is cleared after every source, stopped or not, so a stopped source in front makes
    // the next one average with silence: 1000 and -1001 become 500 and -500.
    first = false;
  }
  return mix;
}

class MixCycle : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixCycle, GivesTheTruncatedPairwiseAverage) { EXPECT_EQ(run_cycle(GetParam()), GetParam().expected); }

// Rows are named case0, case1 and so on by index, because the descriptive names contain spaces
// that test names cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Table, MixCycle,
    ::testing::Values(
        MixCase{"one source at half volume is halved, truncated toward zero",
                {{{100, -100, 7, -7, 32767, -32768}, 0.5, 0.5, false}},
                {50, -50, 3, -3, 16383, -16384}},
        MixCase{"gains apply to even and odd samples separately",
                {{{1000, 1000, 1000, 1000}, 1.0, 0.25, false}},
                {1000, 250, 1000, 250}},
        MixCase{"zero gain silences a channel",
                {{{1000, 1000}, 0.0, 1.0, false}},
                {0, 1000}},
        MixCase{"two sources average: (a/2 + b/2)/2",
                {{{1000, -1000}, 0.5, 0.5, false}, {{3000, 3000}, 0.5, 0.5, false}},
                {1000, 500}},
        MixCase{"three sources end as s1/4 + s2/4 + s3/2",
                {{{4000, 4000}, 1, 1, false}, {{8000, 8000}, 1, 1, false}, {{16000, -16000}, 1, 1, false}},
                {11000, -5000}},
        MixCase{"a stopped source before a selected one still clears the first flag",
                {{{9999, 9999}, 1, 1, true}, {{1000, -1001}, 1, 1, false}},
                {500, -500}},
        MixCase{"a stopped source after the selected one changes nothing",
                {{{1000, -1001}, 1, 1, false}, {{9999, 9999}, 1, 1, true}},
                {1000, -1001}},
        MixCase{"the average truncates toward zero at each step",
                {{{3, -3}, 1, 1, false}, {{0, 0}, 1, 1, false}},
                {1, -1}},
        MixCase{"full-scale sources of opposite sign cannot clip",
                {{{32767, -32768}, 1, 1, false}, {{32767, -32768}, 1, 1, false}},
                {32767, -32768}},
        MixCase{"a gain above one is clamped to the sample range",
                {{{30000, -30000}, 2.0, 2.0, false}},
                {32767, -32768}},
        MixCase{"nothing selected leaves silence",
                {{{5, 5}, 1, 1, true}},
                {0, 0}}),
    [](const ::testing::TestParamInfo<MixCase>& info) { return "case" + std::to_string(info.index); });

// ---- Levels: the mean absolute value, unchanged for near-silence. ----

struct LevelCase {
  const char* name;
  std::vector<int16_t> block;
  // This value comes back unchanged when the block is empty or its integer mean magnitude is zero.
  double previous;
  double expected;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class BlockLevel : public ::testing::TestWithParam<LevelCase> {};

// {100, -300, 200, -400} has magnitudes summing to 1000, and 1000/4 gives 250; {1, 0, 0, 1} gives
// 2/4, which truncates to zero and so keeps 55.
TEST_P(BlockLevel, IsTheIntegerMeanOfMagnitudes) {
  const LevelCase& c = GetParam();
  // An exact comparison of doubles works here because every expected level is a whole number.
  EXPECT_EQ(block_level(c.block.data(), static_cast<int>(c.block.size()), c.previous), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlockLevel,
    ::testing::Values(LevelCase{"mean of magnitudes", {100, -300, 200, -400}, 7, 250},
                      LevelCase{"integer division", {1, 2, 2, 2}, 7, 1},
                      LevelCase{"minus full scale counts as 32768", {-32768, -32768}, 0, 32768},
                      LevelCase{"silence keeps the previous level", {0, 0, 0, 0}, 1234, 1234},
                      LevelCase{"a mean below one keeps the previous level", {1, 0, 0, 1}, 55, 55},
                      LevelCase{"an empty block keeps the previous level", {}, 9, 9}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return "case" + std::to_string(info.index); });

// ---- Spectrum bins and transform. ----

struct BinsCase {
  int frames, rate;
  // The expected bins run from low_bin to low_bin + span. At 1024 frames and 44100 Hz a bin is
  // about 43 Hz wide, so 20 Hz lands in bin 1 and 8 kHz near bin 185.8, giving 1 and 185.
  int low_bin, span;
};
void PrintTo(const BinsCase& c, std::ostream* os) { *os << c.frames << " frames at " << c.rate << " Hz"; }

class SpectrumBinsTable : public ::testing::TestWithParam<BinsCase> {};

TEST_P(SpectrumBinsTable, CoverTwentyHertzToEightKilohertzOrHalfTheRate) {
  const BinsCase& c = GetParam();
  const SpectrumBins bins = spectrum_bins(c.frames, c.rate);
  EXPECT_EQ(bins.low_bin, c.low_bin);
  EXPECT_EQ(bins.span, c.span);
  int indexes[kSpectrumPoints];
  const int count = spectrum_bin_indexes(bins, indexes);
  ASSERT_GT(count, 0);
  EXPECT_LE(count, kSpectrumPoints);
  EXPECT_EQ(indexes[0], c.low_bin);
  for (int i = 1; i < count; ++i) EXPECT_GT(indexes[i], indexes[i - 1]) << "duplicates are removed";
  EXPECT_LE(indexes[count - 1], c.low_bin + c.span);
  // A real transform of frames samples has frames/2 + 1 bins, 513 at 1024 frames. At 8000 Hz, half
  // the rate is bin 512, which is 3 + 509.
  EXPECT_LT(indexes[count - 1], c.frames / 2 + 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SpectrumBinsTable,
                         ::testing::Values(BinsCase{1024, 44100, 1, 185}, BinsCase{1024, 48000, 1, 170},
                                           BinsCase{1024, 8000, 3, 509}, BinsCase{1024, 11025, 2, 510},
                                           BinsCase{1024, 192000, 1, 42}),
                         [](const ::testing::TestParamInfo<BinsCase>& info) {
                           // Each rate appears once in the table, so naming rows by rate keeps the
                           // names unique.
                           return "rate" + std::to_string(info.param.rate);
                         });

TEST(Spectrum, LowFrequenciesGetMostPoints) {
  int indexes[kSpectrumPoints];
  const int count = spectrum_bin_indexes(spectrum_bins(1024, 44100), indexes);
  int below_half = 0;
  // 1 + 185/2 is bin 93, the middle of the 44100 Hz range, and more than half the points must fall
  // below it.
  for (int i = 0; i < count; ++i) below_half += indexes[i] < 1 + 185 / 2;
  EXPECT_GT(below_half, count / 2);
}

TEST(Spectrum, ACosineOnABinShowsItsRealPartThere) {
  const int frames = 1024, rate = 44100, bin = 10;
  SpectrumAnalyser analyser(frames, rate);
  std::vector<int16_t> block(2 * frames);
  for (int k = 0; k < frames; ++k) {
    // Bin 10 of 1024 frames completes exactly ten cycles in the block, so apart from rounding the
    // energy falls on that bin alone.
    const auto v = static_cast<int16_t>(std::lround(16384 * std::cos(2 * M_PI * bin * k / frames)));
    block[2 * k] = v;
    block[2 * k + 1] = v;
  }
  analyser.Analyse(block.data(), static_cast<int>(block.size()));
  int indexes[kSpectrumPoints];
  const int count = spectrum_bin_indexes(analyser.Bins(), indexes);
  ASSERT_EQ(analyser.Count(), count);
  bool seen = false;
  for (int i = 0; i < count; ++i) {
    if (indexes[i] == bin) {
      seen = true;
      // With 16384 being half of full scale 32768, a cosine of amplitude 0.5 on a bin gives a real
      // part of 0.5 × 1024/2 = 256.
      EXPECT_NEAR(analyser.Values()[i], frames / 2 * 0.5, 1.0);
    } else {
      EXPECT_NEAR(analyser.Values()[i], 0.0, 1.0) << "bin " << indexes[i];
    }
  }
  EXPECT_TRUE(seen);
}

TEST(Spectrum, StereoChannelsAreAveraged) {
  SpectrumAnalyser analyser(1024, 44100);
  std::vector<int16_t> block(2048);
  for (int k = 0; k < 1024; ++k) {
    const auto v = static_cast<int16_t>(std::lround(16384 * std::cos(2 * M_PI * 10 * k / 1024)));
    block[2 * k] = v;
    // Left plus right is exactly zero in every frame, so the averaged input is silent and the
    // tolerance can be far below one.
    block[2 * k + 1] = static_cast<int16_t>(-v);  // opposite phases cancel
  }
  analyser.Analyse(block.data(), 2048);
  for (int i = 0; i < analyser.Count(); ++i) EXPECT_NEAR(analyser.Values()[i], 0.0, 1e-9);
}

// ---- Level meter and graph geometry. ----

struct MeterCase {
  int w;
  double v1, v2, level;
  // pixels and red are the expected results for width w, the two volumes and the level.
  int pixels, red;
};
void PrintTo(const MeterCase& c, std::ostream* os) {
  *os << "w " << c.w << " volumes " << c.v1 << "," << c.v2 << " level " << c.level;
}

class LevelMeter : public ::testing::TestWithParam<MeterCase> {};

TEST_P(LevelMeter, ScalesTheWeightedLevelToTheWidth) {
  const MeterCase& c = GetParam();
  // The rows fit w × |level| × (v1 + v2) / 32768, truncated: 150 × 16384 × 1 / 32768 = 75. There
  // is no cap at w, since full level at full volume gives 300.
  EXPECT_EQ(level_meter_pixels(c.w, c.v1, c.v2, c.level), c.pixels);
  // The rows fit 255 × |level| × (v1 + v2) / 32768, truncated and kept to its low eight bits:
  // 127.5 gives 127, and 8192 at volumes 0 and 1 gives 63.75, so 63.
  EXPECT_EQ(level_meter_red(c.v1, c.v2, c.level), c.red);
}

INSTANTIATE_TEST_SUITE_P(Table, LevelMeter,
                         ::testing::Values(MeterCase{150, 0.5, 0.5, 16384, 75, 127},
                                           MeterCase{150, 1.0, 1.0, 16384, 150, 255},
                                           MeterCase{150, 1.0, 1.0, 32768, 300, 254},  // 510 & 255
                                           MeterCase{150, 0.5, 0.5, 0, 0, 0},
                                           MeterCase{150, 0.5, 0.5, -16384, 75, 127},
                                           MeterCase{100, 0.0, 1.0, 8192, 25, 63}));

TEST(AudioGraph, BarHeightsClampAndSkipNegativeValues) {
  // Heights scale by 64, so 0.5 gives 32. A small positive value still shows one pixel, values
  // above one stop at 64, and zero or negative values draw nothing.
  EXPECT_EQ(spectrum_bar_height(0.5), 32);
  EXPECT_EQ(spectrum_bar_height(0.01), 1);
  EXPECT_EQ(spectrum_bar_height(7.0), 64);
  EXPECT_EQ(spectrum_bar_height(0.0), 0);
  EXPECT_EQ(spectrum_bar_height(-3.0), 0);
}

TEST(AudioGraph, LineColoursAlternateGreenAndBlueByBar) {
  // Both colours keep red at 30 and put 90 in green for bar 0 and in blue for bar 1.
  const GraphColour even = spectrum_line_colour(0, 10), odd = spectrum_line_colour(1, 10);
  EXPECT_EQ(even.r, 30);
  EXPECT_EQ(even.g, 90);
  EXPECT_EQ(even.b, 0);
  EXPECT_EQ(odd.r, 30);
  EXPECT_EQ(odd.g, 0);
  EXPECT_EQ(odd.b, 90);
}

TEST(DeviceProbe, OffersInputsBelowOneHundredMilliseconds) {
  // The argument is in microseconds, so 100000 is the hundred-millisecond limit itself and is
  // refused, as is -1.
  EXPECT_TRUE(input_latency_acceptable(0));
  EXPECT_TRUE(input_latency_acceptable(99999));
  EXPECT_FALSE(input_latency_acceptable(100000));
  EXPECT_FALSE(input_latency_acceptable(371000));
  EXPECT_FALSE(input_latency_acceptable(-1)) << "no measurement, no offer";
}

}  // namespace
