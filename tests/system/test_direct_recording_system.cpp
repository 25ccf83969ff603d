// Direct recording in the real program: a take recorded through the thumbnail's record button goes
// straight to an H.264 and AAC file whose picture and sound last as long as each other; Stop then
// Record continues the same file. Judged by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

// The program under test, whose path the build supplies through the TAVRIK_BINARY macro.
const std::string kTavrik = TAVRIK_BINARY;

// Asks ffprobe for one stream's duration; atof reads the leading number and ignores the trailing
// newline, so "5.012\n" gives 5.012. Empty output, as from a file without that stream, gives -1,
// which fails every later lower bound.
double stream_duration(const std::string& file, const char* stream) {
  const std::string out = shell_output("ffprobe -v error -select_streams " + std::string(stream) +
                                       " -show_entries stream=duration -of csv=p=0 '" + file + "'");
  return out.empty() ? -1 : std::atof(out.c_str());
}

// Two takes of 2.5 s each, with a 1 s stop between them, are expected to add up to about 5 s of
// picture.
TEST(DirectRecordingSystem, TwoTakesGoToOneFileWithPictureAndSoundOfEqualLength) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--width=320",
                      "--height=180", "--no_audio_scan", "--audio_source=pipe_source",
                      "--source=blank://0,128,255,255"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(1000);
  // Each press of the record button toggles it, so the first press of a take starts it and the
  // second stops it.
  for (int take = 0; take < 2; ++take) {
    press_record(window, 0);
    pause_ms(2500);
    press_record(window, 0);
    pause_ms(1000);
  }
  exit_with_escape(run, window);

  const auto files = files_starting(run.Dir(), "muxed_video_");
  // The second take is appended to the first take's file rather than starting a new one, so
  // exactly one file must exist.
  ASSERT_EQ(files.size(), 1u) << "one file for both takes\n" << run.Err();
  const std::string file = files[0];
  // shell_output returns ffprobe's raw output, so the expected codec name includes its newline.
  EXPECT_EQ(shell_output("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 '" + file + "'"),
            "h264\n");
  EXPECT_EQ(shell_output("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 '" + file + "'"),
            "aac\n");
  const double video = stream_duration(file, "v:0"), audio = stream_duration(file, "a:0");
  std::printf("video %.3f s, audio %.3f s\n", video, audio);
  EXPECT_GT(video, 4.0) << "both takes, without the stopped time";
  EXPECT_LT(video, 6.5);
  // A 0.15 s tolerance lets picture and sound end a few frames apart but catches a take that lost
  // or doubled its sound.
  EXPECT_NEAR(audio, video, 0.15);
  EXPECT_EQ(shell_output("ffmpeg -v error -i '" + file + "' -f null - 2>&1"), "") << "decodes cleanly";
  // Written in fragments while it ran, the finished file is one whole index again.
  EXPECT_EQ(read_file(file).find("moof"), std::string::npos) << "no fragment left in the finished file";
  // The container's own duration must agree with the video stream's, which a stale or partial
  // index would not.
  const double whole = std::atof(shell_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                              file + "'").c_str());
  EXPECT_NEAR(whole, video, 0.15);
}

// The end of a stream's last packet, read packet by packet (a file cut off by a kill has no index
// telling its duration).
double packets_end(const std::string& file, const char* stream) {
  // Starts at -1, so a stream with no packets yields -1. Each line is "pts,duration", and the end
  // is their largest sum: "4.966667,0.033333" gives 5.0.
  double end = -1;
  for (const std::string& line : split_lines(shell_output("ffprobe -v error -select_streams " + std::string(stream) +
                                                          " -show_entries packet=pts_time,duration_time -of csv=p=0 '" +
                                                          file + "'"))) {
    double pts = 0, duration = 0;
    // A line with only a pts still counts, with duration left at 0. Empty lines make sscanf return
    // EOF and are skipped.
    if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) >= 1) end = std::max(end, pts + duration);
  }
  return end;
}

TEST(DirectRecordingSystem, AKilledProgramLeavesAFileThatPlaysUpToTheLastSecond) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--width=320",
                      "--height=180", "--no_audio_scan", "--audio_source=pipe_source[alias=Line In]",
                      "--select_audio=Line In", "--source=blank://255,0,255,255"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(1000);
  press_record(window, 0);
  // The take has begun when its file is there: six seconds later the program is killed.
  for (int i = 0; i < 100 && files_starting(run.Dir(), "muxed_video_").empty(); ++i) pause_ms(50);
  pause_ms(6000);
  ::kill(run.Pid(), SIGKILL);
  // Reaps the killed process before its directory is searched.
  run.Wait(5000);
  const auto files = files_starting(run.Dir(), "muxed_video_");
  ASSERT_EQ(files.size(), 1u) << run.Err();
  EXPECT_EQ(shell_output("ffmpeg -v error -i '" + files[0] + "' -f null - 2>&1"), "") << "decodes cleanly";
  const double video = packets_end(files[0], "v:0"), audio = packets_end(files[0], "a:0");
  std::printf("after the kill: video %.3f s, audio %.3f s\n", video, audio);
  EXPECT_GE(video, 5.0);
  EXPECT_GE(audio, 5.0);
}

TEST(DirectRecordingSystem, UserPasswordAndKeyOfAStreamAddressNeverShow) {
  REQUIRE_DISPLAY();
  // Both variables are needed: the address to stream to and the directory where the server stores
  // what it receives.
  const char* url = std::getenv("TAVRIK_RTMP_URL");
  const char* dir = std::getenv("TAVRIK_RTMP_DIR");
  if (!url || !dir) GTEST_SKIP() << "needs the test services (tests/harness/with_services.sh)";
  std::string address = url;  // rtmp://127.0.0.1:PORT/live
  address.insert(address.find("://") + 3, "user:pass@");
  address += "/key";
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--width=320",
                      "--height=180", "--no_audio_scan", "--audio_source=pipe_source",
                      "--streaming=" + address, "--streaming_only", "--source=blank://0,0,255,255"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(1000);
  press_record(window, 0);
  pause_ms(2500);
  press_record(window, 0);
  pause_ms(500);
  exit_with_escape(run, window);
  const std::string printed = run.Out() + run.Err();
  // Any occurrence of these words in stdout or stderr fails, including an unrelated one, so the
  // program's messages must avoid them entirely.
  for (const char* secret : {"user", "pass", "key"})
    EXPECT_EQ(printed.find(secret), std::string::npos) << secret << " appears in:\n" << printed;
  // The server names its file after the stream key, so a file starting with "key" proves the
  // stream arrived.
  EXPECT_FALSE(files_starting(dir, "key").empty()) << "the server took the stream\n" << printed;
}

TEST(DirectRecordingSystem, MultiStreamWritesOneFilePerRecordingSource) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--width=320",
                      "--height=180", "--no_audio_scan", "--audio_source=pipe_source", "--multi_stream",
                      "--source=blank://255,0,0,255", "--source=blank://0,0,255,255"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(1000);
  // Both sources start recording before the wait, so both files cover the same 2.5 s.
  press_record(window, 0);
  press_record(window, 1);
  pause_ms(2500);
  press_record(window, 0);
  press_record(window, 1);
  pause_ms(500);
  exit_with_escape(run, window);
  // Multi-stream files carry the source index in two digits after "muxed_video_", one file per
  // source.
  for (const char* index : {"00", "01"}) {
    const auto files = files_starting(run.Dir(), std::string("muxed_video_") + index + "_");
    ASSERT_EQ(files.size(), 1u) << index;
    EXPECT_GT(stream_duration(files[0], "v:0"), 1.5) << index;
    EXPECT_EQ(shell_output("ffmpeg -v error -i '" + files[0] + "' -f null - 2>&1"), "") << index;
  }
}

TEST(DirectRecordingSystem, AStreamToTheLocalServerAndAFileFromTheOutputList) {
  REQUIRE_DISPLAY();
  const char* url = std::getenv("TAVRIK_RTMP_URL");
  const char* dir = std::getenv("TAVRIK_RTMP_DIR");
  if (!url || !dir) GTEST_SKIP() << "needs the test services (tests/harness/with_services.sh)";
  ProgramRun run;
  // The process id in the key keeps this run's received file apart from earlier runs in the
  // server's shared directory.
  const std::string key = "take" + std::to_string(getpid());
  {
    std::FILE* f = std::fopen((run.Dir() + "/outputs.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The list names two outputs: the server address with this run's key, and a local file named
    // local_copy.
    std::fprintf(f, "*[Live]%s/%s\n*[File]local_copy\n", url, key.c_str());
    std::fclose(f);
  }
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--width=320",
                      "--height=180", "--no_audio_scan", "--audio_source=pipe_source",
                      "--source=blank://0,255,0,255"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(1000);
  press_record(window, 0);
  pause_ms(3000);
  press_record(window, 0);
  pause_ms(500);
  exit_with_escape(run, window);
  // Only stderr is searched here, unlike the credentials test, which also searches stdout.
  EXPECT_EQ(run.Err().find(key), std::string::npos) << "the stream key never appears in messages";
  // The file output gets a ".mov" extension added to the name from the list.
  const std::string local = run.Dir() + "/local_copy.mov";
  EXPECT_GT(stream_duration(local, "v:0"), 2.0);
  const auto received = files_starting(dir, key);
  ASSERT_FALSE(received.empty()) << "the server recorded the stream";
  const std::string probe = shell_output("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                                         received.front() + "'");
  EXPECT_NE(probe.find("h264"), std::string::npos) << probe;
}

TEST(DirectRecordingSystem, WithoutASoundServerTheRecordingHasPicturesOnly) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--width=320",
                      "--height=180", "--audio_source=pipe_source", "--source=blank://255,255,0,255"},
            {{"PULSE_SERVER", "unix:/nonexistent/tavrik/native"}});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(1000);
  press_record(window, 0);
  pause_ms(2500);
  press_record(window, 0);
  pause_ms(500);
  exit_with_escape(run, window);
  const auto files = files_starting(run.Dir(), "muxed_video_");
  ASSERT_EQ(files.size(), 1u) << run.Err();
  // Exactly one line, "video", means the file holds a single stream and no audio one.
  EXPECT_EQ(shell_output("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + files[0] + "'"), "video\n");
  EXPECT_GT(stream_duration(files[0], "v:0"), 1.5);
  EXPECT_EQ(shell_output("ffmpeg -v error -i '" + files[0] + "' -f null - 2>&1"), "");
}

TEST(DirectRecordingSystem, StreamingOnlyToTheServerOfTheCommandLineWritesNoFile) {
  REQUIRE_DISPLAY();
  const char* url = std::getenv("TAVRIK_RTMP_URL");
  const char* dir = std::getenv("TAVRIK_RTMP_DIR");
  if (!url || !dir) GTEST_SKIP() << "needs the test services (tests/harness/with_services.sh)";
  ProgramRun run;
  const std::string key = "only" + std::to_string(getpid());
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--width=320",
                      "--height=180", "--no_audio_scan", "--audio_source=pipe_source",
                      "--streaming=" + std::string(url) + "/" + key, "--streaming_only",
                      "--source=blank://0,0,255,255"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(1000);
  press_record(window, 0);
  pause_ms(3000);
  press_record(window, 0);
  pause_ms(500);
  exit_with_escape(run, window);
  EXPECT_EQ(run.Err().find(key), std::string::npos) << "the stream key never appears in messages";
  // With streaming only, no local file may be written at all.
  EXPECT_TRUE(files_starting(run.Dir(), "muxed_video_").empty()) << "only the stream";
  const auto received = files_starting(dir, key);
  ASSERT_FALSE(received.empty()) << "the server recorded the stream\n" << run.Err();
  const std::string seconds = shell_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                           received.front() + "'");
  // A 3 s take must reach the server as more than 2 s of recorded stream.
  EXPECT_GT(std::atof(seconds.c_str()), 2.0) << seconds;
}

}  // namespace
