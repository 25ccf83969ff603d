// Buffered recording in the real program: a source recorded through its thumbnail's record button
// lands in "single_stream.bin" with the sound in "audio.bin"; the transition to a newly displayed
// source is recorded frame by frame; the main window can be recorded into "global.bin".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "output/raw_video.h"
#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

struct Record {
  int64_t time;
  int b, g, r;  // the middle pixel (records are blue, green, red, alpha)
};

std::vector<Record> read_records(const std::string& path, RawVideoHeader* header) {
  std::vector<Record> records;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid() || read_video_header(fd.get(), header) != RawStatus::ok) return records;
  std::vector<unsigned char> pixels(static_cast<size_t>(header->frame_bytes()));
  int64_t time = 0;
  while (read_frame(fd.get(), pixels.data(), header->frame_bytes(), &time) == RawStatus::ok) {
    const size_t middle = (static_cast<size_t>(header->height / 2) * header->width + header->width / 2) * 4;
    records.push_back({time, pixels[middle], pixels[middle + 1], pixels[middle + 2]});
  }
  return records;
}

const std::vector<std::string> kWindow = {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700",
                                          "--width=320", "--height=180", "--buffered"};

TEST(BufferedRecordingSystem, TwoTakesWriteFramesAndSoundWithoutTheStoppedTime) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  std::vector<std::string> args = kWindow;
  // The harness's pipe source, fed at real-time pace, is the one microphone.
  args.insert(args.end(), {"--no_audio_scan", "--audio_source=pipe_source", "--source=blank://0,255,0,255"});
  run.Start(kTavrik, args);
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(1000);
  for (int take = 0; take < 2; ++take) {
    press_record(window, 0);
    pause_ms(2000);
    press_record(window, 0);
    pause_ms(2000);  // stopped: this time is not in the file
  }
  exit_with_escape(run, window);

  RawVideoHeader header;
  const std::vector<Record> records = read_records(run.Dir() + "/single_stream.bin", &header);
  EXPECT_EQ(header.width, 320);
  EXPECT_EQ(header.height, 180);
  EXPECT_EQ(header.channels, 4);
  EXPECT_EQ(header.fps, 30);
  // About 4 s at no more than one record per 30 ms, in one file under one header.
  ASSERT_GT(records.size(), 80u);
  EXPECT_LE(records.size(), 150u);
  for (size_t i = 1; i < records.size(); ++i) {
    ASSERT_GE(records[i].time - records[i - 1].time, 30) << i;
    ASSERT_LT(records[i].time - records[i - 1].time, 300) << "no gap for the stopped time, record " << i;
  }
  for (const Record& r : records) ASSERT_EQ(r.g, 255);
  const double video = (records.back().time - records.front().time) / 1000.0;
  EXPECT_GT(video, 3.6);
  EXPECT_LT(video, 4.8);

  UniqueFd audio(::open((run.Dir() + "/audio.bin").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(audio.valid()) << "the sound of both takes";
  RawAudioHeader sound;
  ASSERT_EQ(read_audio_header(audio.get(), &sound), RawStatus::ok);
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.sample_rate, 44100);
  const off_t bytes = ::lseek(audio.get(), 0, SEEK_END) - kRawAudioHeaderBytes;
  const double seconds = bytes / 4.0 / 44100.0;
  std::printf("video %zu records over %.3f s, audio %.3f s\n", records.size(), video, seconds);
  EXPECT_NEAR(seconds, video, 0.2) << "the sound lasts as long as the pictures";
}

TEST(BufferedRecordingSystem, ATransitionIsRecordedFrameByFrame) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  std::vector<std::string> args = kWindow;
  args.insert(args.end(), {"--transition=blend", "--interval=0.04", "--source=blank://255,0,0,255",
                           "--source=blank://0,0,255,255"});
  run.Start(kTavrik, args);
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(1000);
  // The record button of the blue source also displays it: the blend from red runs on its frames.
  press_record(window, 1);
  pause_ms(1500);
  press_record(window, 1);
  pause_ms(300);
  exit_with_escape(run, window);

  RawVideoHeader header;
  const std::vector<Record> records = read_records(run.Dir() + "/single_stream.bin", &header);
  ASSERT_GT(records.size(), 10u);
  // The red picture being left, then ever less red, then blue.
  EXPECT_GT(records[0].r, 128) << "the take starts early in the blend";
  int mixed = 0;
  for (size_t i = 1; i < records.size(); ++i) {
    EXPECT_LE(records[i].r, records[i - 1].r) << "red only falls, record " << i;
    EXPECT_NEAR(records[i].r + records[i].b, 255, 2) << "an even blend, record " << i;
    if (records[i].r > 10 && records[i].r < 245) ++mixed;
  }
  EXPECT_GE(mixed, 3) << "the blend is seen on several records";
  EXPECT_LT(records.back().r, 5);
}

TEST(BufferedRecordingSystem, TheMainWindowIsRecordedAtItsStartSizeForAsLongAsItRan) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--record_main_window",
                      "--source=blank://255,255,0,255"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(10000);
  exit_with_escape(run, window);
  // One picture per 1/25 s, so the encoded file lasts as long as the recording ran.
  long long pictures = 0;
  double seconds = 0, rate = 0;
  const size_t line = run.Out().find("Main window recording: ");
  ASSERT_NE(line, std::string::npos) << run.Out();
  ASSERT_EQ(std::sscanf(run.Out().c_str() + line, "Main window recording: %lld pictures in %lf s (%lf", &pictures,
                        &seconds, &rate),
            3);
  std::printf("%lld pictures in %.3f s\n", pictures, seconds);
  EXPECT_GT(seconds, 10.0);
  EXPECT_NEAR(static_cast<double>(pictures), seconds * 25, 3);
  RawVideoHeader header;
  const std::vector<Record> records = read_records(run.Dir() + "/global.bin", &header);
  EXPECT_EQ(header.width, 1000);
  EXPECT_EQ(header.height, 700);
  EXPECT_EQ(header.fps, 25);
  ASSERT_GT(records.size(), 5u);
  for (const Record& r : records) ASSERT_EQ(r.time, 0);
  // The displayed yellow source fills the middle of the window.
  EXPECT_EQ(records.back().r, 255);
  EXPECT_EQ(records.back().g, 255);
  EXPECT_EQ(records.back().b, 0);
  // At shut-down the recording was encoded beside it.
  const std::string encoded = run.Dir() + "/global.mov";
  EXPECT_EQ(shell_output("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                         encoded + "'"),
            "h264,1000,700\n");
  EXPECT_EQ(shell_output("ffmpeg -v error -i '" + encoded + "' -f null - 2>&1"), "");
  const double duration =
      std::atof(shell_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + encoded + "'").c_str());
  EXPECT_NEAR(duration, seconds, 0.2);
}

}  // namespace
