// Sound file decoding: files of other rates and channel counts come out at the program's rate and
// channels, nothing is written past the caller's block, a file rewinds to its first frame, and a file
// that cannot be decoded is refused. Fixtures are made by the ffmpeg command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "audio/sound_file_decoder.h"
#include "temp_work_dir.h"

namespace {

std::string fixture_dir() {
  return process_temp_dir();
}

// Makes `name` from an ffmpeg lavfi expression; false when ffmpeg is missing or fails.
bool make_file(const std::string& name, const std::string& lavfi, const std::string& codec) {
  const std::string path = fixture_dir() + "/" + name;
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"" + lavfi + "\" -c:a " + codec +
                              " '" + path + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

struct DecodeCase {
  const char* name;
  const char* file;
  const char* lavfi;
  const char* codec;
  int rate, channels;      // what the program asks for
  int file_rate, file_channels;
  double seconds;
  double left, right;      // expected steady values as fractions of full scale (tolerance 3 %)
  bool steady = true;      // false: a tone, only checked for being audible
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class SoundFileDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SoundFileDecoding, ConvertsToTheProgramsLayoutWithoutOverrun) {
  const DecodeCase& c = GetParam();
  ASSERT_TRUE(make_file(c.file, c.lavfi, c.codec)) << "ffmpeg could not make the fixture";
  std::string error;
  // Open takes the path, the rate and channel count the caller wants, and an optional error
  // string; the result is tested for truth, and a false one leaves the reason in `error`.
  auto decoder = SoundFileDecoder::Open(fixture_dir() + "/" + c.file, c.rate, c.channels, &error);
  ASSERT_TRUE(decoder) << error;
  EXPECT_EQ(decoder->FileChannels(), c.file_channels);
  EXPECT_EQ(decoder->FileRate(), c.file_rate);

  // Each block holds 64 more samples than a full read of 1024 frames needs, and every sample
  // starts as the canary. Any value after `got * channels` that is no longer the canary shows a
  // write past the frames reported. The canary is non-zero, so a stray write of silence is caught
  // too.
  const int frames = 1024;
  const int16_t canary = 0x5a5a;
  std::vector<int16_t> block(frames * c.channels + 64, canary);
  long long total = 0;
  std::vector<int16_t> middle;
  // The guard caps the loop at 100000 reads, so a decoder that never returns 0 fails the test
  // instead of hanging it.
  for (int guard = 0; guard < 100000; ++guard) {
    std::fill(block.begin(), block.end(), canary);
    const int got = decoder->Read(block.data(), frames);
    ASSERT_GE(got, 0);
    for (size_t i = static_cast<size_t>(got) * c.channels; i < block.size(); ++i)
      ASSERT_EQ(block[i], canary) << "written past the frames read, at sample " << i;
    if (got == 0) break;
    // Keeps the first block read once the running total reaches a third of the expected frames.
    // Example: at 44100 Hz for 1 second the threshold is 14700; with full 1024-frame reads the
    // total is 14336 after 14 reads and 15360 after 15, so the 16th block is kept.
    if (total >= c.rate * c.seconds / 3 && middle.empty()) middle.assign(block.begin(), block.begin() + got * c.channels);
    total += got;
  }
  // The allowed error is 1 % of a second, for example 441 frames at 44100 Hz, because a rate
  // conversion may not land on the exact frame count.
  EXPECT_NEAR(static_cast<double>(total), c.rate * c.seconds, c.rate * 0.01);
  ASSERT_FALSE(middle.empty());
  if (c.steady) {
    // Dividing by 32768 turns a 16-bit sample into a fraction of full scale, which is compared
    // with the table's value within 0.03.
    EXPECT_NEAR(middle[0] / 32768.0, c.left, 0.03);
    if (c.channels == 2) {
      EXPECT_NEAR(middle[1] / 32768.0, c.right, 0.03);
    }
  } else {
    // The mp3 case has no steady value, so it only needs some sample whose magnitude is above 0.2
    // of full scale (6553.6); its sine has an amplitude of 0.3.
    int peak = 0;
    for (int16_t v : middle) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 0.2 * 32768);
  }
  // A decoder that has returned 0 must go on returning 0 on further reads.
  EXPECT_EQ(decoder->Read(block.data(), frames), 0) << "the end stays the end";
}

// In the mono-to-stereo case, one 0.25 channel shows up as 0.25 on both sides, and the 22050 Hz
// second comes out as about 44100 frames. In the stereo-on-mono case only `left` is checked,
// because the right value is read only when two channels are asked for.
INSTANTIATE_TEST_SUITE_P(
    Table, SoundFileDecoding,
    ::testing::Values(
        DecodeCase{"mono 22050 Hz on a stereo mix", "mono.wav", "aevalsrc=0.25:s=22050:d=1", "pcm_s16le", 44100, 2,
                   22050, 1, 1.0, 0.25, 0.25},
        DecodeCase{"stereo at the mix rate", "stereo.wav", "aevalsrc=0.5|-0.25:s=44100:d=1", "pcm_s16le", 44100, 2,
                   44100, 2, 1.0, 0.5, -0.25},
        DecodeCase{"six channels down to stereo", "six.wav", "aevalsrc=0.1|0.1|0.1|0.1|0.1|0.1:s=48000:d=1:c=5.1",
                   "pcm_s16le", 44100, 2, 48000, 6, 1.0, 0.1, 0.1},
        DecodeCase{"stereo on a mono mix", "tomono.wav", "aevalsrc=0.5|0.5:s=44100:d=1", "pcm_s16le", 44100, 1,
                   44100, 2, 1.0, 0.5, 0},
        DecodeCase{"flac at 48 kHz", "tone.flac", "aevalsrc=0.3:s=48000:d=1", "flac", 48000, 2, 48000, 1, 1.0, 0.3,
                   0.3},
        DecodeCase{"mp3", "tone.mp3", "aevalsrc=0.3*sin(2*PI*100*t):s=44100:d=2", "libmp3lame", 44100, 2, 44100, 1,
                   2.0, 0.0, 0.0, false}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return "case" + std::to_string(info.index); });

TEST(SoundFileDecoder, RewindStartsAgainAtTheFirstFrame) {
  ASSERT_TRUE(make_file("sine.wav", "sine=frequency=300:sample_rate=44100:duration=1", "pcm_s16le"));
  // A 300 Hz sine makes two blocks of 1024 frames in a row differ, so an equal block after Rewind
  // can only come from the start of the file.
  auto decoder = SoundFileDecoder::Open(fixture_dir() + "/sine.wav", 44100, 2);
  ASSERT_TRUE(decoder);
  std::vector<int16_t> first(2048), later(2048), again(2048);
  ASSERT_EQ(decoder->Read(first.data(), 1024), 1024);
  ASSERT_EQ(decoder->Read(later.data(), 1024), 1024);
  EXPECT_NE(first, later);
  // Rewind returns 0 on success, and that is required both in mid-file and after the end has been
  // reached.
  ASSERT_EQ(decoder->Rewind(), 0);
  ASSERT_EQ(decoder->Read(again.data(), 1024), 1024);
  EXPECT_EQ(first, again);
  // Also after the end was reached.
  while (decoder->Read(later.data(), 1024) > 0) {
  }
  ASSERT_EQ(decoder->Rewind(), 0);
  ASSERT_EQ(decoder->Read(again.data(), 1024), 1024);
  EXPECT_EQ(first, again);
}

TEST(SoundFileDecoder, TwoDecodersOfOneFileAreIndependent) {
  ASSERT_TRUE(make_file("shared.wav", "sine=frequency=500:sample_rate=44100:duration=1", "pcm_s16le"));
  auto a = SoundFileDecoder::Open(fixture_dir() + "/shared.wav", 44100, 2);
  auto b = SoundFileDecoder::Open(fixture_dir() + "/shared.wav", 44100, 2);
  ASSERT_TRUE(a && b);
  std::vector<int16_t> x(2048), y(2048);
  // `a` reads two blocks before `b` reads one, and `b`'s block must still match the first block of
  // a third, fresh decoder.
  ASSERT_EQ(a->Read(x.data(), 1024), 1024);
  ASSERT_EQ(a->Read(x.data(), 1024), 1024);
  ASSERT_EQ(b->Read(y.data(), 1024), 1024);
  std::vector<int16_t> first(2048);
  auto c = SoundFileDecoder::Open(fixture_dir() + "/shared.wav", 44100, 2);
  ASSERT_EQ(c->Read(first.data(), 1024), 1024);
  EXPECT_EQ(y, first) << "the second decoder starts at the beginning whatever the first did";
}

struct BadFileCase {
  const char* name;
  const char* file;
  std::string content;
};
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class UndecodableFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(UndecodableFile, IsRefusedWithAReason) {
  const std::string path = fixture_dir() + "/" + GetParam().file;
  // Any other content, even an empty string, is written first, so the "empty" case opens a file of
  // zero bytes.
  if (GetParam().content != "<none>") {
    std::ofstream out(path, std::ios::binary);
    out << GetParam().content;
  }
  std::string error;
  // Every bad file must be refused by Open and must leave a non-empty reason in `error`.
  EXPECT_FALSE(SoundFileDecoder::Open(path, 44100, 2, &error));
  EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, UndecodableFile,
                         ::testing::Values(BadFileCase{"missing", "missing.wav", "<none>"},
                                           BadFileCase{"empty", "empty.wav", ""},
                                           BadFileCase{"text", "text.wav", "this is not a sound file\n"},
                                           BadFileCase{"truncated header", "header.wav", "RIFF\x24\x08\x00\x00WAVEfmt "}),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

}  // namespace
