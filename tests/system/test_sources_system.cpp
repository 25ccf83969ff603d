// Sources on screen: the displayed picture read back from the X server for blank, tiled and split
// sources, a media file that plays and loops, and the start-up thumbnails sent to the placard.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;
const std::string kPathWithPlacard = std::string(HARNESS_BIN_DIR) + ":/usr/bin:/bin";

// The picture is made at the window's own size, so probe points map one to one.
const std::vector<std::string> kWindow = {"--no_scan", "--no_placard", "--width=1000", "--height=700",
                                          "--main_width=1000", "--main_height=700"};

struct Probe {
  int x, y;
  std::string colour;
};
struct ScreenCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<Probe> probes;
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class SourceOnScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(SourceOnScreen, ShowsItsExactColours) {
  REQUIRE_DISPLAY();
  std::vector<std::string> args = kWindow;
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  ProgramRun run;
  run.Start(kTavrik, args);
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const Probe& p : GetParam().probes) {
    EXPECT_EQ(window_pixel(window, p.x, p.y), p.colour) << p.x << "," << p.y;
  }
  exit_with_escape(run, window);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceOnScreen,
    ::testing::Values(
        ScreenCase{"blank", {"--source=blank://92,27,124,255"}, {{500, 350, "#5C1B7C"}, {5, 5, "#5C1B7C"}}},
        ScreenCase{"all_two_others",
                   {"--source=all://[alias=Tiles]", "--source=blank://255,0,0,255[alias=R]",
                    "--source=blank://0,255,0,255[alias=G]", "--select_camera=Tiles"},
                   {{250, 175, "#FF0000"}, {750, 175, "#00FF00"}, {250, 525, "#000000"}}},
        ScreenCase{"split_named",
                   {"--source=blank://255,0,0,255[alias=R]", "--source=blank://0,0,255,255[alias=B]",
                    "--source=split://2,1;B,R[alias=S]", "--select_camera=S"},
                   {{250, 175, "#0000FF"}, {750, 175, "#FF0000"}, {250, 525, "#000000"}}},
        ScreenCase{"select_by_alias",
                   {"--source=blank://255,0,0,255[alias=R]", "--source=blank://0,0,255,255[alias=B]",
                    "--select_camera=B"},
                   {{500, 350, "#0000FF"}}}));

TEST(SourcesSystem, MediaFilePlaysAndLoopsOnScreen) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  const std::string clip = run.Dir() + "/clip.mkv";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -f lavfi -i color=c=red:s=320x240:r=10:d=0.5 "
                         "-f lavfi -i color=c=blue:s=320x240:r=10:d=0.5 -filter_complex concat=n=2:v=1 "
                         "-c:v ffv1 -y '" + clip + "'").c_str()),
            0);
  std::vector<std::string> args = kWindow;
  args.push_back("--source=" + clip);
  run.Start(kTavrik, args, {{"PATH", kPathWithPlacard}});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  std::string changes;
  for (int i = 0; i < 40 && changes.size() < 3; ++i) {
    const std::string p = window_pixel(window, 500, 350);
    if (p.size() != 7) continue;
    const long rgb = std::strtol(p.c_str() + 1, nullptr, 16);
    const int r = (rgb >> 16) & 255, b = rgb & 255;  // the clip's colour coding rounds a little
    const char c = r > 200 && b < 60 ? 'r' : (b > 200 && r < 60 ? 'b' : 0);
    if (c && (changes.empty() || changes.back() != c)) changes.push_back(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Three changes of colour in a one-second clip: it played through and started again.
  EXPECT_GE(changes.size(), 3u) << changes;
  exit_with_escape(run, window);
}

TEST(SourcesSystem, OpenedDevicesSendAThumbnailToThePlacard) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  const std::string clip = run.Dir() + "/green.mkv";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -f lavfi -i color=c=0x00ff00:s=320x180:r=10:d=2 "
                         "-c:v ffv1 -y '" + clip + "'").c_str()),
            0);
  const std::string log = run.Dir() + "/placard.log";
  run.Start(kTavrik, {"--no_scan", "--source=" + clip + "[alias=Green clip]", "--source=blank://"},
            {{"PATH", kPathWithPlacard}, {"TAVRIK_INTRO_LOG", log}});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  ASSERT_TRUE(run.WaitForText("placard.log", "quit", 20000));
  const std::vector<std::string> lines = split_lines(read_file(log));
  size_t image = 0;
  while (image < lines.size() && lines[image] != "image: 57600") ++image;
  ASSERT_LT(image + 57600 + 2, lines.size());
  // RGBA bytes of a green picture (within the rounding of the clip's colour coding), then the
  // message naming the source.
  const int expected[4] = {0, 255, 0, 255};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(std::atoi(lines[image + 1 + i].c_str()), expected[i], 3) << i;
  EXPECT_EQ(lines[image + 57601], "Open camera:");
  EXPECT_EQ(lines[image + 57602], "Green clip");
  // Only devices send thumbnails: the blank source does not.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "image: 57600"), 1);
  exit_with_escape(run, window);
}

}  // namespace
