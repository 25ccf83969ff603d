// "video_settings.json" through the main window's key table: the text written, the older "frame output"
// names, keys of the wrong type, text that does not parse, a missing file and one that cannot be written.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/start_settings.h"
#include "settings/video_settings.h"
#include "settings/window_settings.h"
#include "temp_work_dir.h"
#include "video/timestamp.h"

namespace {

// The three records the file binds to, as the main window holds them.
struct Subjects {
  // These fields hold the defaults that unset keys keep. Bound points into this object, so the
  // object must stay alive and unmoved while its MainSubjects is in use.
  StartSettings start;
  WindowSettings win;
  TimestampSettings timestamp;
  MainSubjects Bound() {
    MainSubjects s;
    s.start = &start;
    s.win = &win;
    s.timestamp = &timestamp;
    return s;
  }
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes text under kVideoSettingsFile, a name relative to the current directory, and returns
// read_video_settings's code. The tests expect 0 when the text is read, −1 when it does not parse
// and 1 when the file is missing.
int read_text(const std::string& text, Subjects& subjects) {
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(kVideoSettingsFile, std::ios::binary) << text;
  MainSubjects bound = subjects.Bound();
  return read_video_settings(kVideoSettingsFile, bound);
}

// The written form uses tab-indented keys in a fixed order and doubles with six decimals (1.5 as
// 1.500000). Quotes and backslashes are escaped, and "muxing" is written as the opposite of
// buffered, so buffered 1 gives 0.
TEST(VideoSettingsFile, TextFormHasEveryKeyInOrderAndNoOlderName) {
  Subjects s;
  s.start.output_width = 1280;
  s.start.output_height = 720;
  s.start.fps = 25;
  s.start.streaming_only = 1;
  s.start.audio = 0;
  s.start.buffered = 1;
  s.start.embed_pip = 1;
  s.start.frame_scaling = 0;
  s.start.crop_output = 1;
  s.start.single_stream = 0;
  s.win.speed_factor = 1.5;
  s.win.minimum_fps = 12.25;
  s.win.tag_recognized = 1;
  s.win.record_all = 0;
  s.win.crop_scaling = 1;
  s.win.crop_output_x = 40;
  s.win.crop_output_y = -8;
  s.win.html_background = 1;
  s.timestamp.on = 1;
  s.timestamp.format = "say \"hi\"\\ %Y";
  s.timestamp.color = TextColor{1, 2, 3, 4};
  s.timestamp.background = TextColor{5, 6, 7, 8};
  s.timestamp.font_size = 30;
  s.timestamp.x = 11;
  s.timestamp.y = 44;
  MainSubjects bound = s.Bound();
  EXPECT_EQ(video_settings_text(bound),
            "{\n"
            "\t\"output width\": 1280,\n"
            "\t\"output height\": 720,\n"
            "\t\"forced fps\": 25,\n"
            "\t\"speed factor\": 1.500000,\n"
            "\t\"minimum fps\": 12.250000,\n"
            "\t\"stream only\": 1,\n"
            "\t\"audio\": 0,\n"
            "\t\"muxing\": 0,\n"
            "\t\"embed pip\": 1,\n"
            "\t\"tag recognized\": 1,\n"
            "\t\"record all\": 0,\n"
            "\t\"frame scaling\": 0,\n"
            "\t\"crop scaling\": 1,\n"
            "\t\"crop output\": 1,\n"
            "\t\"crop output x\": 40,\n"
            "\t\"crop output y\": -8,\n"
            "\t\"single stream\": 0,\n"
            "\t\"timestamp\": 1,\n"
            "\t\"timestamp format\": \"say \\\"hi\\\"\\\\ %Y\",\n"
            "\t\"timestamp rr\": 1,\n"
            "\t\"timestamp gg\": 2,\n"
            "\t\"timestamp bb\": 3,\n"
            "\t\"timestamp aa\": 4,\n"
            "\t\"timestamp background rr\": 5,\n"
            "\t\"timestamp background gg\": 6,\n"
            "\t\"timestamp background bb\": 7,\n"
            "\t\"timestamp background aa\": 8,\n"
            "\t\"timestamp font sz\": 30,\n"
            "\t\"timestamp position x\": 11,\n"
            "\t\"timestamp position y\": 44,\n"
            "\t\"html background\": 1\n"
            "}\n");
}

// Writing and then reading into fresh defaults must rebuild the same text byte for byte. This
// includes a format holding a tab, a newline, quotes, a backslash and a two-byte UTF-8 character.
TEST(VideoSettingsFile, WrittenTextReadsBackIntoFreshSettings) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  Subjects s;
  s.start.output_width = 640;
  s.start.buffered = 1;
  s.start.single_stream = 0;
  s.win.speed_factor = 0.37;
  s.win.record_all = 1;
  s.win.crop_output_x = 3;
  s.timestamp.format = "tab\there \"quoted\" back\\slash line\nend \xC3\xA9";
  s.timestamp.background = TextColor{9, 8, 7, 6};
  MainSubjects bound = s.Bound();
  ASSERT_TRUE(write_video_settings(kVideoSettingsFile, bound));
  Subjects fresh;
  MainSubjects fresh_bound = fresh.Bound();
  ASSERT_EQ(read_video_settings(kVideoSettingsFile, fresh_bound), 0);
  EXPECT_EQ(video_settings_text(fresh_bound), slurp(kVideoSettingsFile));
  EXPECT_EQ(fresh.timestamp.format, s.timestamp.format);
  EXPECT_EQ(fresh.start.buffered, 1);
  EXPECT_EQ(fresh.win.record_all, 1);
}

// Where both names are given, in either order, the "crop output" key wins. An older name on its
// own still applies, a string value is ignored, and 1.9 is cut to 1.
TEST(VideoSettingsFile, OlderFrameOutputNamesGiveWayToCropOutput) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  struct Case {
    const char* text;
    int crop_output, x, y;
  };
  // Before each case: crop output 0 at (5, 6).
  const Case cases[] = {
      {R"({"frame output": 1, "crop output": 0})", 0, 5, 6},
      {R"({"crop output": 0, "frame output": 1})", 0, 5, 6},
      {R"({"frame output x": 50})", 0, 50, 6},
      {R"({"frame output": 1, "frame output y": 70})", 1, 5, 70},
      {R"({"frame output x": 50, "crop output x": 20, "frame output y": 9, "crop output y": 4})", 0, 20, 4},
      {R"({"frame output": "1", "frame output x": 1.9})", 0, 1, 6},
  };
  for (const Case& c : cases) {
    Subjects s;
    s.start.crop_output = 0;
    s.win.crop_output_x = 5;
    s.win.crop_output_y = 6;
    ASSERT_EQ(read_text(c.text, s), 0) << c.text;
    EXPECT_EQ(s.start.crop_output, c.crop_output) << c.text;
    EXPECT_EQ(s.win.crop_output_x, c.x) << c.text;
    EXPECT_EQ(s.win.crop_output_y, c.y) << c.text;
    MainSubjects bound = s.Bound();
    // Text written back never uses the older names.
    EXPECT_EQ(video_settings_text(bound).find("frame output"), std::string::npos);
  }
}

// Keys of the wrong JSON type keep their defaults, including true for an integer and null. For
// fps, 12.9 is cut to 12, while 7.5 stays whole for the double minimum fps. A colour of 300 is
// clamped to 255, and an unknown key does not fail the read.
TEST(VideoSettingsFile, KeysOfTheWrongTypeAreIgnoredAndFractionsCut) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  Subjects s;
  ASSERT_EQ(read_text(R"({"output width": "640", "forced fps": 12.9, "speed factor": "fast", "minimum fps": 7.5,
                          "timestamp format": 5, "timestamp": true, "muxing": 0, "single stream": null,
                          "timestamp rr": 300, "unknown key": 1})",
                      s),
            0);
  const Subjects defaults;
  EXPECT_EQ(s.start.output_width, defaults.start.output_width);
  EXPECT_EQ(s.start.fps, 12);
  EXPECT_EQ(s.win.speed_factor, defaults.win.speed_factor);
  EXPECT_EQ(s.win.minimum_fps, 7.5);
  EXPECT_EQ(s.timestamp.format, defaults.timestamp.format);
  EXPECT_EQ(s.timestamp.on, defaults.timestamp.on);
  EXPECT_EQ(s.start.buffered, 1) << "\"muxing\": 0 is buffered recording";
  EXPECT_EQ(s.start.single_stream, defaults.start.single_stream);
  EXPECT_EQ(s.timestamp.color.r, 255) << "colours are clamped into 0..255";
}

TEST(VideoSettingsFile, ALongFormatIsCutAt4095Bytes) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  Subjects s;
  // 5000 bytes go in, and 4095 come out.
  ASSERT_EQ(read_text("{\"timestamp format\": \"" + std::string(5000, 'x') + "\"}", s), 0);
  EXPECT_EQ(s.timestamp.format, std::string(4095, 'x'));
}

// Nothing is applied when parsing fails: output width stays at its default of −1 and record all at
// 0, even though both keys come before the error.
TEST(VideoSettingsFile, TextThatDoesNotParseChangesNothing) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  Subjects s;
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_text("{\"output width\": 640, \"record all\": 1, oops}", s), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Error: JSON Error before: ", 0), 0u) << err;
  EXPECT_EQ(s.start.output_width, -1);
  EXPECT_EQ(s.win.record_all, 0);
}

// A missing file returns 1 and writes nothing to stderr.
TEST(VideoSettingsFile, AMissingFileChangesNothingQuietly) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  Subjects s;
  MainSubjects bound = s.Bound();
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_video_settings(kVideoSettingsFile, bound), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(s.start.output_width, -1);
}

// Writes cut short by the file size limit: the old file stays whole and the failure is told.
TEST(VideoSettingsFile, AFileThatCannotBeWrittenKeepsTheOldOne) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string old_text = "{\n\t\"output width\": 800\n}\n";
  std::ofstream(kVideoSettingsFile) << old_text;
  Subjects s;
  s.start.output_width = 1024;
  MainSubjects bound = s.Bound();
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // SIGXFSZ is ignored so that passing the size limit makes the write fail instead of ending the
  // process. The 64-byte limit is well below the full text, which has over thirty keys.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  testing::internal::CaptureStderr();
  const bool written = write_video_settings(kVideoSettingsFile, bound);
  const std::string err = testing::internal::GetCapturedStderr();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(err.rfind("Error: Cannot write video_settings.json: ", 0), 0u) << err;
  // The old text being intact shows that the new text was not written over the file itself.
  EXPECT_EQ(slurp(kVideoSettingsFile), old_text);
  // std::system returns the shell's wait status. The last grep exits with 1 when ls lists no other
  // file, and 1 << 8 is 256.
  EXPECT_EQ(std::system("ls | grep -v '^video_settings.json$' | grep -q ."), 256) << "no temporary file left";
}

// These cases show the bounds. Output width accepts 640 and 16384 but refuses 8 and 16385. Height
// accepts its default of −1. Font size is refused at 0 and accepted at 4096. Position x 16384 is
// accepted but y 20000 is refused, and an unknown key is always refused.
TEST(VideoSettingsFile, ControlsAcceptWhatTheFileReadsBack) {
  struct Case {
    const char* key;
    double value;
    bool accepted;
  };
  const Case cases[] = {
      {"output width", 640, true},          {"output width", 8, false},  {"output width", 16384, true},
      {"output width", 16385, false},       {"output height", -1, true}, {"timestamp font sz", 0, false},
      {"timestamp font sz", 4096, true},    {"timestamp position x", 16384, true},
      {"timestamp position y", 20000, false}, {"no such key", 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(video_setting_accepts(c.key, c.value), c.accepted) << c.key << " " << c.value;
}

}  // namespace
