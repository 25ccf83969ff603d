// Command keys sent to the real program with xdotool: digits and arrows switch the displayed source,
// split screen ends on a digit and ignores Escape, and a binding from the definitions file acts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;
// The 640 x 360 picture at its own size, centred in the 1000 x 700 window; a point no panel covers.
const int kPictureX = 700, kPictureY = 350;

std::vector<std::string> four_sources(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--no_scan",     "--no_placard",   "--no_audio_scan", "--main_width=1000",
                                   "--main_height=700", "--width=640", "--height=360",
                                   "--source=blank://255,0,0,255",   "--source=blank://0,255,0,255",
                                   "--source=blank://0,0,255,255",   "--source=blank://255,255,0,255"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(CommandKeysSystem, DigitsArrowsAndSplitScreen) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, four_sources());
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(800);
  EXPECT_EQ(window_pixel(window, kPictureX, kPictureY), "#FF0000");
  run.Key(window, "3");
  pause_ms(300);
  EXPECT_EQ(window_pixel(window, kPictureX, kPictureY), "#FFFF00") << "3 shows the source in slot 3";
  run.Key(window, "Down");
  pause_ms(300);
  EXPECT_EQ(window_pixel(window, kPictureX, kPictureY), "#FF0000") << "after the last, the first";
  run.Key(window, "Up");
  pause_ms(300);
  EXPECT_EQ(window_pixel(window, kPictureX, kPictureY), "#FFFF00");
  exit_with_escape(run, window);
}

TEST(CommandKeysSystem, SplitScreenEndsOnADigitAndIgnoresEscape) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, four_sources({"--split", "--source=blank://255,0,255,255"}));
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(800);
  run.Key(window, "Escape");
  pause_ms(1500);
  EXPECT_FALSE(run.Exited()) << "Escape in split screen does nothing";
  run.Key(window, "2");
  pause_ms(300);
  EXPECT_EQ(window_pixel(window, kPictureX, kPictureY), "#0000FF") << "split screen ended on source 2";
  exit_with_escape(run, window);
}

TEST(CommandKeysSystem, ABindingFromTheDefinitionsFileFreezesAClock) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  ASSERT_EQ(mkdir((run.Dir() + "/Setups").c_str(), 0755), 0);
  std::ofstream(run.Dir() + "/Setups/key_definitions.txt") << "TOGGLE FROZEN\t[ctrl]\tf\n";
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--no_audio_scan", "--main_width=1000", "--main_height=700",
                      "--width=640", "--height=360", "--source=clock://1:1"});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(800);
  // The clock's text rows across the top of the picture.
  auto text_rows = [&]() { return window_area(window, 180, 820, 172, 260); };
  run.Key(window, "f");
  pause_ms(300);
  const auto frozen = text_rows();
  pause_ms(1300);
  EXPECT_EQ(text_rows(), frozen) << "frozen: the picture stands";
  run.Key(window, "f");
  pause_ms(1300);
  EXPECT_NE(text_rows(), frozen) << "defrosted: the clock moves on";
  exit_with_escape(run, window);
}

}  // namespace
