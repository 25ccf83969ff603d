// Compositing seen on screen in the real program: filter plug-ins compiled here, split screen, the
// embedded picture-in-picture that follows the pointer over a thumbnail, and a chroma-keyed source
// dropped onto the picture as a sub-window.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

// A 1000 x 700 window showing a 640 x 360 output: the picture is 1000 x 562 at (0, 69).
const std::vector<std::string> kWindow = {"--no_scan", "--no_placard", "--no_audio_scan", "--main_width=1000",
                                          "--main_height=700", "--width=640", "--height=360"};
// The 640 x 360 picture is shown at its own size, centred in the 1000 x 700 window.
int screen_x(double frame_x) { return 180 + static_cast<int>(frame_x); }
int screen_y(double frame_y) { return 170 + static_cast<int>(frame_y); }
// The thumbnail panel at (0, 75); each row is 112 high, the picture 153 x 86 at 2, 2.
int thumb_x() { return 2 + 76; }
int thumb_y(int row) { return 75 + 112 * row + 2 + 43; }

std::vector<std::string> with(std::vector<std::string> args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more);
  return args;
}

TEST(CompositingSystem, FilterPlugInsCompiledHereRunInTheOrderGiven) {
  REQUIRE_DISPLAY();
  // Swapping red and blue, then clearing blue, gives black from red; the other way round gives blue.
  const std::string code =
      "void red_to_blue(int w, int h, int c, unsigned char* p) {\n"
      "  for (long i = 0; i < (long)w * h; ++i) { unsigned char t = p[i * c];\n"
      "    p[i * c] = p[i * c + 2]; p[i * c + 2] = t; }\n}\n"
      "void no_blue(int w, int h, int c, unsigned char* p) {\n"
      "  for (long i = 0; i < (long)w * h; ++i) p[i * c + 2] = 0;\n}\n";
  struct Case {
    const char* first;
    const char* second;
    const char* colour;
  } cases[] = {{"red_to_blue", "no_blue", "#000000"}, {"no_blue", "red_to_blue", "#0000FF"}};
  for (const Case& c : cases) {
    ProgramRun run;
    const std::string source = run.Dir() + "/filters.c", library = run.Dir() + "/libfilters.so";
    std::ofstream(source) << code;
    ASSERT_EQ(std::system(("cc -shared -fPIC -o " + library + " " + source).c_str()), 0);
    run.Start(kTavrik, with(kWindow, {"--filter_plugin_file=" + library, std::string("--filter_plugin=") + c.first,
                                      std::string("--filter_plugin=") + c.second, "--source=blank://255,0,0,255"}));
    unsigned long window = run.FindWindow("Tavrik", 20000);
    ASSERT_NE(window, 0u);
    pause_ms(800);
    EXPECT_EQ(window_pixel(window, 700, 350), c.colour) << c.first << " then " << c.second;
    exit_with_escape(run, window);
  }
}

TEST(CompositingSystem, SplitScreenShowsFourSourcesInQuarters) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, with(kWindow, {"--split", "--source=blank://255,0,0,255", "--source=blank://0,255,0,255",
                                    "--source=blank://0,0,255,255", "--source=blank://255,255,0,255"}));
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(800);
  EXPECT_EQ(window_pixel(window, 300, 175), "#FF0000");
  EXPECT_EQ(window_pixel(window, 750, 175), "#00FF00");
  EXPECT_EQ(window_pixel(window, 300, 525), "#0000FF");
  EXPECT_EQ(window_pixel(window, 750, 525), "#FFFF00");
  // Escape does nothing in split screen: a digit ends it first.
  run.Key(window, "0");
  pause_ms(300);
  exit_with_escape(run, window);
}

TEST(CompositingSystem, TheEmbeddedPictureInPictureFollowsThePointerOverAThumbnail) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, with(kWindow, {"--embed_pip", "--pip_size=0.25", "--pip_position=0.5,0.5",
                                    "--source=blank://255,0,0,255", "--source=blank://0,255,0,255"}));
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(1500);
  // The picture-in-picture is 160 x 90 with its top-left at the middle of the 640 x 360 frame.
  const int px = screen_x(320 + 80), py = screen_y(180 + 45);
  EXPECT_EQ(window_pixel(window, px, py), "#FF0000");
  window_pointer(window, thumb_x(), thumb_y(1));
  pause_ms(500);
  EXPECT_EQ(window_pixel(window, px, py), "#00FF00");
  EXPECT_EQ(window_pixel(window, screen_x(200), screen_y(100)), "#FF0000") << "outside it the host shows";
  window_pointer(window, 700, 350);
  pause_ms(500);
  EXPECT_EQ(window_pixel(window, px, py), "#FF0000") << "leaving the thumbnail removes it";
  exit_with_escape(run, window);
}

TEST(CompositingSystem, AChromaKeyedSourceDroppedOnThePictureShowsTheHostThroughItsKey) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  // Green on the left, blue on the right: the key takes the green away.
  const std::string picture = run.Dir() + "/keyed.png";
  cv::Mat bgr(360, 640, CV_8UC3, cv::Scalar(0, 255, 0));
  bgr(cv::Rect(320, 0, 320, 360)).setTo(cv::Scalar(255, 0, 0));
  ASSERT_TRUE(cv::imwrite(picture, bgr));
  run.Start(kTavrik, with(kWindow, {"--source=blank://255,0,0,255", "--source=" + picture + "[alias=Picture]",
                                    "--source=chroma://Picture[alias=Keyed]"}));
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(1500);
  // Drag the third thumbnail onto the picture: a 160 x 90 sub-window with its top-left at the drop point.
  const int drop_x = screen_x(320), drop_y = screen_y(180);
  const std::string id = std::to_string(window);
  std::system(("xdotool mousemove --window " + id + " " + std::to_string(thumb_x()) + " " +
               std::to_string(thumb_y(2)) + " mousedown 1 sleep 0.2 mousemove_relative 20 0 sleep 0.2 " +
               "mousemove --window " + id + " " + std::to_string(drop_x) + " " + std::to_string(drop_y) +
               " sleep 0.3 mouseup 1 >/dev/null 2>&1")
                  .c_str());
  window_pointer(window, 900, 650);
  EXPECT_EQ(window_pixel_becomes(window, screen_x(320 + 120), screen_y(180 + 45), "#0000FF", 3000), "#0000FF")
      << "kept half";
  EXPECT_EQ(window_pixel(window, screen_x(320 + 40), screen_y(180 + 45)), "#FF0000") << "keyed half: the host";
  EXPECT_EQ(window_pixel(window, screen_x(100), screen_y(100)), "#FF0000");
  exit_with_escape(run, window);
}

}  // namespace
