// The pointer and the screenshot key in the real program: the wheel zooms the picture about its
// centre, b writes a quarter-size picture of the screen, and a click on a split-screen tile shows
// that source.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;
// The 640 x 360 picture at its own size, centred in the 1000 x 700 window.
const int kLeft = 180, kTop = 170;

std::vector<std::string> args(std::vector<std::string> extra) {
  std::vector<std::string> a = {"--no_scan",        "--no_placard", "--no_audio_scan", "--main_width=1000",
                                "--main_height=700", "--width=640",  "--height=360"};
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

TEST(PointerSystem, WheelZoomsAboutTheCentreAndBSavesAScreenshot) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  // Red on the left quarter, green elsewhere: the border at x = 160 moves outwards as the picture grows.
  const std::string picture = run.Dir() + "/stripes.png";
  cv::Mat bgr(360, 640, CV_8UC3, cv::Scalar(0, 255, 0));
  bgr(cv::Rect(0, 0, 160, 360)).setTo(cv::Scalar(0, 0, 255));
  ASSERT_TRUE(cv::imwrite(picture, bgr));
  run.Start(kTavrik, args({"--source=" + picture}));
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(1000);
  const int x = kLeft + 140, y = kTop + 180;
  EXPECT_EQ(window_pixel(window, x, y), "#FF0000");
  // 30 steps up: zoom 1.3; the border is then at 320 - 160 x 1.3 = 112 in the picture.
  for (int i = 0; i < 30; ++i) window_click(window, kLeft + 400, y, 4);
  pause_ms(500);
  EXPECT_EQ(window_pixel(window, x, y), "#00FF00") << "zoomed in about the centre";
  EXPECT_EQ(window_pixel(window, kLeft + 100, y), "#FF0000");
  // Four steps down bring it back to 1.
  for (int i = 0; i < 4; ++i) window_click(window, kLeft + 400, y, 5);
  pause_ms(500);
  EXPECT_EQ(window_pixel(window, x, y), "#FF0000");

  run.Key(window, "b");
  pause_ms(1500);
  const auto shots = files_starting(run.Dir(), "desktop_");
  ASSERT_EQ(shots.size(), 1u) << run.Err();
  const cv::Mat shot = cv::imread(shots[0]);
  EXPECT_EQ(shot.cols, 480);
  EXPECT_EQ(shot.rows, 270);
  EXPECT_NE(run.Out().find("USING: 1920 1080\n"), std::string::npos) << run.Out();
  exit_with_escape(run, window);
}

TEST(PointerSystem, AClickOnTheMiddleSplitTileShowsTheFifthSource) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, args({"--split", "--source=blank://255,0,0,255", "--source=blank://0,255,0,255",
                           "--source=blank://0,0,255,255", "--source=blank://255,255,0,255",
                           "--source=blank://255,0,255,255"}));
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(1200);
  window_click(window, 500, 350);
  pause_ms(600);
  EXPECT_EQ(window_pixel(window, 700, 350), "#FF00FF") << "the fifth source, alone";
  EXPECT_EQ(window_pixel(window, 500, 120), "#000000") << "split screen ended: outside the picture";
  exit_with_escape(run, window);
}

}  // namespace
