// Recordings in every container and codec pair offered in "codec.ini": the real program records a
// generated source with a real-time tone through the thumbnail's record button, and ffprobe/ffmpeg
// judge the file's container, codecs, clean decoding, the picture and sound lasting equally long and
// the sound being the fed tone.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The file's streams as "type:codec" in order, e.g. "video:h264 audio:aac". Read from the top-level
// stream list only: for MPEG-TS ffprobe lists every stream a second time under its program.
std::string stream_codecs(const std::string& file) {
  const auto lines = split_lines(shell_output("ffprobe -v error -show_entries stream=codec_type,codec_name -of flat '" +
                                              file + "'"));
  std::vector<std::string> names, types;
  for (const std::string& line : lines) {
    if (line.rfind("streams.stream.", 0) != 0) continue;
    const size_t equals = line.find("=\"");
    if (equals == std::string::npos || line.size() < equals + 3) continue;
    const std::string value = line.substr(equals + 2, line.size() - equals - 3);
    if (line.find(".codec_name=") != std::string::npos) names.push_back(value);
    if (line.find(".codec_type=") != std::string::npos) types.push_back(value);
  }
  std::string out;
  for (size_t i = 0; i < names.size() && i < types.size(); ++i) out += (i ? " " : "") + types[i] + ":" + names[i];
  return out;
}

// How long a stream lasts, from its packets: first time stamp to the end of the last packet. Some
// containers (Matroska) keep no duration per stream, so the stream header cannot be asked.
double stream_span(const std::string& file, const char* stream) {
  const auto lines = split_lines(shell_output("ffprobe -v error -select_streams " + std::string(stream) +
                                              " -show_entries packet=pts_time,duration_time -of csv=p=0 '" +
                                              file + "'"));
  double first = 0, end = 0, last_duration = 0;
  bool any = false;
  for (const std::string& line : lines) {
    // "pts,duration" (MPEG-TS adds a trailing comma and blank lines for side data); "N/A" when unknown.
    const char* text = line.c_str();
    char* after = nullptr;
    const double start = std::strtod(text, &after);
    if (after == text || *after != ',') continue;
    text = after + 1;
    const double duration = std::strtod(text, &after);
    if (after != text) last_duration = duration;
    first = any ? std::min(first, start) : start;
    end = any ? std::max(end, start + last_duration) : start + last_duration;
    any = true;
  }
  return any ? end - first : -1;
}

// The pitch of the file's sound, from the zero crossings of its middle three fifths.
double decoded_pitch(const std::string& file) {
  const std::string raw = file + ".pcm";
  shell_output("ffmpeg -v error -y -i '" + file + "' -map 0:a:0 -ac 1 -ar 48000 -f s16le '" + raw + "'");
  const std::string pcm = read_file(raw);
  const size_t count = pcm.size() / 2;
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  const size_t first = count / 5, last = count - count / 5;
  if (last <= first + 4800) return 0;
  int crossings = 0;
  for (size_t i = first + 1; i < last; ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
  return crossings * 48000.0 / static_cast<double>(last - first);
}

// The loudness (peak) of each quarter second of the sound decoded by decoded_pitch, for messages.
std::string loudness_profile(const std::string& file) {
  const std::string pcm = read_file(file + ".pcm");
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  const size_t count = pcm.size() / 2;
  std::string out;
  for (size_t start = 0; start < count; start += 12000) {
    int peak = 0;
    for (size_t i = start; i < count && i < start + 12000; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    out += std::to_string(peak) + " ";
  }
  return out;
}

struct MatrixRow {
  const char* container;
  const char* extension;
  int video_id;
  int audio_id;
  const char* video_codec;  // as ffprobe names them
  const char* audio_codec;
};

class CodecMatrix : public ::testing::TestWithParam<MatrixRow> {};

TEST_P(CodecMatrix, RecordingHoldsTheChosenCodecsWithPictureAndSoundOfEqualLength) {
  REQUIRE_DISPLAY();
  if (!std::getenv("TAVRIK_TEST_DIR") || !std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "needs the test services (tests/harness/with_services.sh)";
  const MatrixRow& row = GetParam();
  ProgramRun run;
  {
    std::FILE* f = std::fopen((run.Dir() + "/codec.ini").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s\n%s\n%d\n%d\n", row.container, row.extension, row.video_id, row.audio_id);
    std::fclose(f);
  }
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--width=320",
                      "--height=180", "--no_audio_scan", "--audio_source=pipe_source[alias=Line In]", "--select_audio=Line In",
                      "--source=clock://1:1"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(1000);
  press_record(window, 0);
  // Record arms the source; the take starts at a later scheduler tick, when the file is opened.
  bool opened = false;
  for (int i = 0; i < 100 && !opened; ++i) {
    opened = !files_starting(run.Dir(), "muxed_video_").empty();
    if (!opened) pause_ms(100);
  }
  EXPECT_TRUE(opened) << "no recording started\n" << run.Err();
  pause_ms(4000);
  press_record(window, 0);
  pause_ms(1000);
  exit_with_escape(run, window);

  const auto files = files_starting(run.Dir(), "muxed_video_");
  ASSERT_EQ(files.size(), 1u) << run.Err();
  const std::string file = files[0];
  EXPECT_TRUE(ends_with(file, std::string(".") + row.extension)) << file;
  EXPECT_EQ(stream_codecs(file), std::string("video:") + row.video_codec + " audio:" + row.audio_codec)
      << run.Err();
  EXPECT_EQ(shell_output("ffmpeg -v error -i '" + file + "' -f null - 2>&1"), "") << "decodes cleanly";
  const double video = stream_span(file, "v:0"), audio = stream_span(file, "a:0");
  std::printf("%s: video %.3f s, audio %.3f s\n", file.c_str(), video, audio);
  EXPECT_GT(video, 3.0);
  EXPECT_LT(video, 6.5);
  EXPECT_NEAR(audio, video, 0.15);
  EXPECT_NEAR(decoded_pitch(file), 440, 440 * 0.02) << "the harness's tone, fed through the pipe source\n"
                                                    << "loudness per quarter second: " << loudness_profile(file) << "\n"
                                                    << run.Err();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CodecMatrix,
    ::testing::Values(MatrixRow{"matroska", "mkv", 167, 86076, "vp9", "opus"},
                      MatrixRow{"mov", "mov", 27, 86018, "h264", "aac"},
                      MatrixRow{"mov", "mov", 12, 86017, "mpeg4", "mp3"},
                      MatrixRow{"avi", "avi", 12, 86019, "mpeg4", "ac3"},
                      MatrixRow{"mpegts", "ts", 2, 86016, "mpeg2video", "mp2"}),
    [](const ::testing::TestParamInfo<MatrixRow>& info) {
      return std::string(info.param.extension) + "_" + info.param.video_codec + "_" + info.param.audio_codec;
    });

}  // namespace
