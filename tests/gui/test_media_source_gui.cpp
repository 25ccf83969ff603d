// A media source in the main window: its pictures, its tone on the sound output, the thumbnail's
// "Pause" and "Mute", and the progress strip under the picture that seeks.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>  // OpenCV first: it must precede X11

#include "window_fixture.h"

#include <FL/Fl_Button.H>

#include <cmath>

#include "app/thumbnail_panel.h"
#include "sink_capture.h"
#include "sources/camera.h"
#include "sources/media_player.h"
#include "sources/media_source.h"
#include "ui/progress_scrubber.h"

namespace {

// The loudness of the last `frames` stereo frames of the sink.
double recent_level(SinkCapture& sink, size_t since) {
  const std::vector<int16_t> s = sink.SamplesSince(since);
  if (s.empty()) return 0;
  double sum = 0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(s.size()));
}

class MediaSourceGui : public WindowTest {
 protected:
  void Open(const std::string& address) {
    StartSettings settings;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 320;
    settings.preferred_height = 180;
    settings.sources = {address};
    window_ = new MyWin(900, 600, "Tavrik", settings, false);
    window_->end();
    window_->show();
  }
  // Frame cycles for `ms` milliseconds.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 20) {
      window_->make_current();
      window_->draw();
      Fl::wait(0.02);
    }
  }
};

TEST_F(MediaSourceGui, PlaysWithSoundAndItsButtonsPauseMuteAndSeek) {
  const std::string clip = std::string(work_->path()) + "/clip.mkv";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -f lavfi -i color=red:size=160x90:rate=25:duration=6 "
                         "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=6,volume=8 -c:v ffv1 -c:a pcm_s16le -y '" +
                         clip + "'").c_str()),
            0);
  SinkCapture sink;
  if (!sink.Open()) GTEST_SKIP() << "needs the sound server of the test services";
  Open("av://" + clip);
  Camera* source = window_->Sources().At(0);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->kind, SourceKind::Media);
  MediaPlayer* player = media_player_of(*source);
  ASSERT_NE(player, nullptr);
  Run(1500);
  ASSERT_FALSE(source->frame.empty());
  EXPECT_EQ(source->frame.cols, 160);
  const cv::Vec4b centre = source->frame.at<cv::Vec4b>(45, 80);
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[1], 60);
  size_t mark = sink.Count();
  Run(600);
  EXPECT_GT(recent_level(sink, mark), 2000) << "the tone is heard";

  // The strip under the picture shows the position.
  ProgressScrubber* strip = window_->Scrubber();
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->visible());
  EXPECT_GT(strip->Position(), 0);

  ThumbGroup* g = window_->ThumbnailPanel()->groups[0];
  ASSERT_TRUE(g->pause_button->visible());
  g->pause_button->do_callback();
  EXPECT_TRUE(player->Paused());
  EXPECT_STREQ(g->pause_button->label(), "Resume");
  Run(400);
  mark = sink.Count();
  Run(600);
  EXPECT_LT(recent_level(sink, mark), 300) << "paused: silent";
  g->pause_button->do_callback();
  EXPECT_FALSE(player->Paused());
  g->mute_button->do_callback();
  EXPECT_TRUE(player->Muted());
  EXPECT_STREQ(g->mute_button->label(), "Unmute");
  Run(400);
  mark = sink.Count();
  Run(600);
  EXPECT_LT(recent_level(sink, mark), 300) << "muted: silent";

  // A press on the strip's right end seeks near the end.
  strip->on_seek(0.9);
  Run(300);
  EXPECT_GT(player->Position(), 4.5);
}

TEST_F(MediaSourceGui, AMissingMediaSaysSoAndShowsItsAddress) {
  Open("av:///no/such/clip.mp4");
  Camera* source = window_->Sources().At(0);
  ASSERT_NE(source, nullptr);
  for (int i = 0; i < 100 && window_->StatusMessage().empty(); ++i) Run(50);
  EXPECT_FALSE(window_->StatusMessage().empty());
  Run(100);
  EXPECT_FALSE(source->frame.empty()) << "the address is drawn";
}

}  // namespace
