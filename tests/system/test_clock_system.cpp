// A clock source on screen: its picture changes from one second to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

TEST(ClockSystem, TheClockPictureChangesEverySecond) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--no_audio_scan", "--main_width=1000", "--main_height=700",
                      "--width=640", "--height=360", "--source=clock://1:1"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  // The text's first line, drawn white on black across the top of the picture (640 x 360 at its own
  // size, centred in the window: from 180, 170).
  auto text_rows = [&]() {
    std::vector<std::string> rows;
    for (int y = 172; y < 260; y += 3) {
      const auto row = window_row(window, y, 1000);
      rows.insert(rows.end(), row.begin() + 180, row.begin() + 820);
    }
    return rows;
  };
  const auto before = text_rows();
  EXPECT_GT(std::count(before.begin(), before.end(), "#FFFFFF"), 20) << "the time is drawn";
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_NE(text_rows(), before) << "a second later the picture differs";
  exit_with_escape(run, window);
}

}  // namespace
