// The frame cycle on screen: the status box without sources, the thumbnail panel with its pictures in
// their places, clicking a thumbnail, the wheel, and removing a source with its derived source.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

// Thumbnail panel at its built-in place (0, 75); each row is 112 high, the picture 153 x 86 at 2, 2.
int thumb_x() { return 2 + 76; }
int thumb_y(int row) { return 75 + 112 * row + 2 + 43; }
// A point of the main picture that no panel covers.
const int kPictureX = 700, kPictureY = 350;

TEST(FrameCycleSystem, NoSourceShowsTheStatusBox) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(300);
  const auto row = window_row(window, 350, 1000);
  EXPECT_GT(std::count(row.begin(), row.end(), "#C80000"), 20) << "no red status box across the middle";
  exit_with_escape(run, window);
}

TEST(FrameCycleSystem, ThumbnailsClickWheelAndRemove) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--width=640",
                      "--height=360", "--source=blank://255,0,0,255[alias=Red]",
                      "--source=blank://0,255,0,255[alias=Green]", "--source=blank://0,0,255,255[alias=Blue]",
                      "--source=sourced://Red[alias=Copy]", "--source=blank://255,255,0,255[alias=Yellow]",
                      "--source=blank://0,255,255,255[alias=Cyan]"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  window_pointer(window, thumb_x(), thumb_y(0));  // the panel shows while the pointer is over it
  pause_ms(1500);  // thumbnails refresh every 61 cycles

  const std::vector<std::string> first_five = {"#FF0000", "#00FF00", "#0000FF", "#FF0000", "#FFFF00"};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(window_pixel(window, thumb_x(), thumb_y(row)), first_five[row]) << row;
  EXPECT_EQ(window_pixel(window, kPictureX, kPictureY), "#FF0000");

  // A click on the third thumbnail displays that source.
  window_click(window, thumb_x(), thumb_y(2));
  pause_ms(300);
  EXPECT_EQ(window_pixel(window, kPictureX, kPictureY), "#0000FF");

  // The wheel over the panel scrolls it by one thumbnail each step.
  window_click(window, thumb_x(), thumb_y(1), 5);
  pause_ms(300);
  EXPECT_EQ(window_pixel(window, thumb_x(), thumb_y(0)), "#00FF00");
  EXPECT_EQ(window_pixel(window, thumb_x(), thumb_y(4)), "#00FFFF");
  window_click(window, thumb_x(), thumb_y(1), 4);
  pause_ms(300);
  EXPECT_EQ(window_pixel(window, thumb_x(), thumb_y(0)), "#FF0000");

  // "X" on the first thumbnail removes Red and the copy made from it.
  window_click(window, 4 + 8, 75 + 4 + 8);
  pause_ms(1500);
  const std::vector<std::string> after = {"#00FF00", "#0000FF", "#FFFF00", "#00FFFF"};
  for (int row = 0; row < 4; ++row) EXPECT_EQ(window_pixel(window, thumb_x(), thumb_y(row)), after[row]) << row;
  // The fifth row is gone: the window's background shows there (the picture, at its own 640 x 360
  // in the middle, ends above it); it is still the blue source that is displayed.
  EXPECT_EQ(window_pixel(window, thumb_x(), thumb_y(4)), "#000000");
  EXPECT_EQ(window_pixel(window, kPictureX, kPictureY), "#0000FF");
  exit_with_escape(run, window);
}

}  // namespace
