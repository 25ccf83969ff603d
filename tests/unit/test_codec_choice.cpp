// The "codec.ini" file: what it reads and writes, the damaged files that must leave the choice alone,
// and the encoder names codec ids turn into with this machine's FFmpeg.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "output/codec_choice.h"
#include "output/codec_names.h"

namespace {

// Each test gets a fresh directory from mkdtemp, with codec.ini inside it. TearDown removes the
// file first because rmdir only removes an empty directory.
class CodecIniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // string literal.
    char pattern[] = "/tmp/tavrik-codec-XXXXXX";
    const char* d = mkdtemp(pattern);
    ASSERT_NE(d, nullptr);
    dir_ = d;
    path_ = dir_ + "/codec.ini";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  // Binary mode writes CR and LF bytes exactly as given, which the CRLF case depends on.
  void Write(const std::string& text) {
    std::ofstream out(path_, std::ios::binary);
    out << text;
  }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, path_;
};

// A choice unlike the defaults, so that any change made by a failed read shows.
CodecChoice sentinel() {
  CodecChoice c;
  c.container = "avi";
  c.extension = "avi";
  c.video_id = 12;
  c.audio_id = 86019;
  return c;
}

// Compares all four fields, so a partial change made by a failed load shows.
void expect_same(const CodecChoice& a, const CodecChoice& b) {
  EXPECT_EQ(a.container, b.container);
  EXPECT_EQ(a.extension, b.extension);
  EXPECT_EQ(a.video_id, b.video_id);
  EXPECT_EQ(a.audio_id, b.audio_id);
}

// The saved form is four lines: container, extension, video id and audio id, each ending in a
// newline.
TEST_F(CodecIniFile, WrittenChoiceReadsBackAsFourLines) {
  CodecChoice written;
  written.container = "matroska";
  written.extension = "mkv";
  written.video_id = 167;
  written.audio_id = 86076;
  ASSERT_TRUE(save_codec_choice(path_, written));
  EXPECT_EQ(Read(), "matroska\nmkv\n167\n86076\n");
  CodecChoice read;
  // Error starts as "stale", so a successful load must be seen to clear it.
  std::string error = "stale";
  ASSERT_TRUE(load_codec_choice(path_, &read, &error));
  EXPECT_EQ(error, "");
  expect_same(read, written);
}

TEST_F(CodecIniFile, SavingReplacesAnOlderChoice) {
  // The older file is longer and has a fifth line. An exact match after saving shows that the file
  // is replaced whole rather than partly overwritten.
  Write("a much longer older container name\nxyz\n123456\n654321\nand more\n");
  ASSERT_TRUE(save_codec_choice(path_, sentinel()));
  EXPECT_EQ(Read(), "avi\navi\n12\n86019\n");
}

// A missing file fails with an empty error. Damaged files must set one, which keeps absence apart
// from damage.
TEST_F(CodecIniFile, MissingFileLeavesTheChoiceWithoutAMessage) {
  CodecChoice choice = sentinel();
  std::string error = "stale";
  EXPECT_FALSE(load_codec_choice(path_, &choice, &error));
  EXPECT_EQ(error, "");
  expect_same(choice, sentinel());
}

TEST_F(CodecIniFile, UnwritablePlaceFails) {
  // Missing parent folders are not created, so the save fails.
  EXPECT_FALSE(save_codec_choice(dir_ + "/no/such/folder/codec.ini", sentinel()));
}

struct GoodCase {
  const char* what;
  const char* text;
  const char* container;
  const char* extension;
  int video_id;
  int audio_id;
};

class CodecIniGood : public CodecIniFile, public ::testing::WithParamInterface<GoodCase> {};

TEST_P(CodecIniGood, Reads) {
  const GoodCase& c = GetParam();
  Write(c.text);
  CodecChoice choice = sentinel();
  std::string error;
  ASSERT_TRUE(load_codec_choice(path_, &choice, &error)) << error;
  EXPECT_EQ(choice.container, c.container);
  EXPECT_EQ(choice.extension, c.extension);
  EXPECT_EQ(choice.video_id, c.video_id);
  EXPECT_EQ(choice.audio_id, c.audio_id);
}

// Accepted variations: trailing blanks and CR are cut from each line, the last newline is
// optional, lines after the fourth are ignored, and ids of zero are read as given.
INSTANTIATE_TEST_SUITE_P(
    Files, CodecIniGood,
    ::testing::Values(GoodCase{"plain", "mov\nmov\n27\n86018\n", "mov", "mov", 27, 86018},
                      GoodCase{"crlf_and_trailing_blanks", "mpegts \r\nts\t\r\n2  \r\n86016\r\n", "mpegts", "ts", 2,
                               86016},
                      GoodCase{"no_final_line_end", "matroska\nmkv\n167\n86076", "matroska", "mkv", 167, 86076},
                      GoodCase{"later_lines_ignored", "avi\navi\n12\n86017\nextra\n", "avi", "avi", 12, 86017},
                      GoodCase{"zero_means_container_default", "flv\nflv\n0\n0\n", "flv", "flv", 0, 0}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.what); });

struct BadCase {
  const char* what;
  const char* text;
};

class CodecIniBad : public CodecIniFile, public ::testing::WithParamInterface<BadCase> {};

// Every damaged file must fail and give a reason, and all four fields must stay at the sentinel:
// nothing is assigned from a file that is refused.
TEST_P(CodecIniBad, LeavesTheChoiceAndSaysWhy) {
  Write(GetParam().text);
  CodecChoice choice = sentinel();
  std::string error;
  EXPECT_FALSE(load_codec_choice(path_, &choice, &error));
  EXPECT_NE(error, "");
  expect_same(choice, sentinel());
}

// Refused: fewer than four lines or a blank fourth line. Ids must be unsigned decimal digits with
// no sign or suffix and must fit in an int. The container must not be empty or blank. The
// extension must not be empty, contain '/' or '\\', or be "..".
INSTANTIATE_TEST_SUITE_P(
    Files, CodecIniBad,
    ::testing::Values(BadCase{"empty", ""}, BadCase{"three_lines", "mov\nmov\n27\n"},
                      BadCase{"three_lines_blank_fourth", "mov\nmov\n27\n\n"},
                      BadCase{"non_numeric_video", "mov\nmov\nh264\n86018\n"},
                      BadCase{"number_then_text", "mov\nmov\n27\n86018aac\n"},
                      BadCase{"negative_audio", "mov\nmov\n27\n-86018\n"},
                      BadCase{"signed_video", "mov\nmov\n+27\n86018\n"},
                      BadCase{"id_beyond_int", "mov\nmov\n4294967323\n86018\n"},
                      BadCase{"empty_container", "\nmov\n27\n86018\n"},
                      BadCase{"blank_container", "  \r\nmov\n27\n86018\n"},
                      BadCase{"empty_extension", "mov\n\n27\n86018\n"},
                      BadCase{"extension_leaves_folder", "mov\n../x\n27\n86018\n"},
                      BadCase{"extension_backslash", "mov\na\\b\n27\n86018\n"},
                      BadCase{"extension_dot_dot", "mov\n..\n27\n86018\n"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.what); });

struct EncoderCase {
  int id;
  const char* encoder;
};

class EncoderForCodec : public ::testing::TestWithParam<EncoderCase> {};

// The expected name must match, and the machine's FFmpeg must also have an encoder by that name,
// for the same codec id, that is neither hardware nor experimental.
TEST_P(EncoderForCodec, IsASoftwareEncoderOfThatCodec) {
  const std::string name = encoder_name_for_codec(GetParam().id);
  EXPECT_EQ(name, GetParam().encoder);
  // A build of FFmpeg without one of these libraries fails here, because the lookup returns null.
  const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
  ASSERT_NE(encoder, nullptr) << name;
  EXPECT_TRUE(av_codec_is_encoder(encoder));
  EXPECT_EQ(static_cast<int>(encoder->id), GetParam().id);
  EXPECT_FALSE(is_hardware_encoder(name));
  EXPECT_EQ(encoder->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_EXPERIMENTAL), 0);
}

// h264 and mpeg2video also have nvenc/vaapi/qsv encoders listed here; opus has an experimental one.
INSTANTIATE_TEST_SUITE_P(Ids, EncoderForCodec,
                         ::testing::Values(EncoderCase{27, "libx264"}, EncoderCase{86018, "aac"},
                                           EncoderCase{167, "libvpx-vp9"}, EncoderCase{86076, "libopus"},
                                           EncoderCase{12, "mpeg4"}, EncoderCase{86017, "libmp3lame"},
                                           EncoderCase{86019, "ac3"}, EncoderCase{2, "mpeg2video"},
                                           EncoderCase{86016, "mp2"}),
                         [](const ::testing::TestParamInfo<EncoderCase>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // non-alphanumeric characters are dropped; "libvpx-vp9" becomes
                           // "libvpxvp9".
                           std::string name;
                           for (const char* c = info.param.encoder; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

TEST(EncoderForUnknownCodec, GivesNoName) {
  // An unknown id, zero and a negative id all give an empty name.
  for (int id : {999999, 0, -1}) EXPECT_EQ(encoder_name_for_codec(id), "") << id;
}

}  // namespace
