// Recording started and stopped by what the picture shows: an armed source with its motion trigger
// records from the moment something moves until the picture has been still for eleven seconds.
// Judged by ffprobe and ffmpeg on the file the real program writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

double stream_duration(const std::string& file, const char* stream) {
  const std::string out = shell_output("ffprobe -v error -select_streams " + std::string(stream) +
                                       " -show_entries stream=duration -of csv=p=0 '" + file + "'");
  return out.empty() ? -1 : std::atof(out.c_str());
}

// The thumbnail's "M" (motion) button of the first source.
void press_motion(unsigned long window) { window_click(window, 157 + 8, 75 + 20 + 8); }

TEST(DetectionSystem, MotionStartsAndStopsTheRecording) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  // Still for 8 s, a white square crossing for 3 s, still for 20 s.
  const std::string clip = run.Dir() + "/moving.mp4";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=black:s=640x360:r=30:d=31 -f lavfi -i "
                         "color=c=white:s=80x80:r=30:d=31 -filter_complex "
                         "\"[0][1]overlay=x='100+120*(t-8)':y=140:enable='between(t,8,11)'\" -c:v libx264 "
                         "-pix_fmt yuv420p '" + clip + "'").c_str()),
            0);
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--no_audio_scan", "--main_width=1000", "--main_height=700",
                      "--width=640", "--height=360", "--retain_cameras", "--audio_source=pipe_source",
                      "--source=" + clip});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(500);
  press_motion(window);
  pause_ms(300);
  press_record(window, 0);
  pause_ms(2000);
  EXPECT_TRUE(files_starting(run.Dir(), "muxed_video_").empty()) << "armed, nothing moves: nothing records";
  // The square crosses at 8-11 s of the clip; the recording holds 11 s after the last movement.
  pause_ms(27000);
  exit_with_escape(run, window);

  const auto files = files_starting(run.Dir(), "muxed_video_");
  ASSERT_EQ(files.size(), 1u) << run.Err();
  const double video = stream_duration(files[0], "v:0"), audio = stream_duration(files[0], "a:0");
  std::printf("video %.3f s, audio %.3f s\n", video, audio);
  EXPECT_NEAR(video, 14, 2);
  EXPECT_NEAR(audio, video, 0.15);
  EXPECT_EQ(shell_output("ffmpeg -v error -i '" + files[0] + "' -f null - 2>&1"), "") << "decodes cleanly";
}

}  // namespace
