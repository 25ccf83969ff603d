// The desktop as a source of the real program: a four-colour window of another client placed on the
// screen, framed by --record_desktop, must appear in the right quadrants of the displayed picture; and
// no shared-memory segment of the program survives it, even when it is killed.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;
const std::string kFourColourWindow = FOUR_COLOUR_WINDOW;

// The picture is made at the window's own size, so probe points map one to one.
const std::vector<std::string> kWindow = {"--no_scan", "--no_placard", "--width=1000", "--height=700",
                                          "--main_width=1000", "--main_height=700"};

// The test window: 400 x 280 (the main window's proportions) in the bottom right part of the screen,
// away from the main window, which is moved to the top left corner.
constexpr int kX = 1400, kY = 720, kW = 400, kH = 280;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Identifiers of the shared-memory segments that process `pid` created and that still exist.
std::set<std::string> segments_of(pid_t pid) {
  std::set<std::string> ids;
  // Columns: shmid, owner, cpid, lpid.
  for (const std::string& line : split_lines(shell_output("ipcs -m -p 2>/dev/null"))) {
    std::istringstream fields(line);
    std::string shmid, owner, cpid;
    if (fields >> shmid >> owner >> cpid && cpid == std::to_string(pid)) ids.insert(shmid);
  }
  return ids;
}

bool wait_until_gone(pid_t pid, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 100) {
    if (segments_of(pid).empty()) return true;
    sleep_ms(100);
  }
  return false;
}

class ScreenCaptureSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    picture_.Start(kFourColourWindow, {std::to_string(kX), std::to_string(kY), std::to_string(kW), std::to_string(kH)});
    ASSERT_TRUE(picture_.WaitForText("stdout.txt", "ready", 10000)) << picture_.Err();
    // Nothing of the pointer inside the framed area.
    std::system("xdotool mousemove 700 900 >/dev/null 2>&1");
  }
  void TearDown() override { picture_.Wait(0); }  // ends the test window

  unsigned long StartDesktopSource(ProgramRun& run) {
    std::vector<std::string> args = kWindow;
    args.push_back("--record_desktop=" + std::to_string(kX) + "," + std::to_string(kY) + "," + std::to_string(kW) +
                   "," + std::to_string(kH));
    run.Start(kTavrik, args);
    const unsigned long window = run.FindWindow("Tavrik", 20000);
    if (window) {
      std::system(("xdotool windowmove --sync " + std::to_string(window) + " 0 0 >/dev/null 2>&1").c_str());
      sleep_ms(500);
    }
    return window;
  }

  ProgramRun picture_;
};

TEST_F(ScreenCaptureSystem, FramedWindowAppearsInTheRightQuadrants) {
  ProgramRun run;
  const unsigned long window = StartDesktopSource(run);
  ASSERT_NE(window, 0u) << run.Err();
  const struct {
    int x, y;
    const char* colour;
  } probes[] = {{250, 175, "#FF0000"}, {750, 175, "#00FF00"}, {250, 525, "#0000FF"}, {750, 525, "#FFFF00"},
                // Near the far corners (the thumbnails cover the top left one) and around the centre.
                {300, 300, "#FF0000"}, {900, 100, "#00FF00"}, {100, 600, "#0000FF"}, {900, 600, "#FFFF00"},
                {490, 340, "#FF0000"}, {510, 340, "#00FF00"}, {490, 360, "#0000FF"}, {510, 360, "#FFFF00"}};
  for (const auto& p : probes) EXPECT_EQ(window_pixel(window, p.x, p.y), p.colour) << p.x << "," << p.y;
  // The grab buffer was made once, at the area's size.
  EXPECT_NE(run.Out().find("RES: 400 280\n"), std::string::npos) << run.Out();
  EXPECT_EQ(run.Err().find("Bad Frame"), std::string::npos) << run.Err();

  run.Key(window, "Escape");
  run.Key(window, "Escape");
  EXPECT_EQ(run.Wait(10000), 0) << run.Err();
}

TEST_F(ScreenCaptureSystem, NoSharedMemorySegmentOutlivesTheProgram) {
  ProgramRun run;
  const unsigned long window = StartDesktopSource(run);
  ASSERT_NE(window, 0u) << run.Err();
  const pid_t pid = run.Pid();
  // While it runs, its segments exist (already marked for removal); the check can see them.
  EXPECT_FALSE(segments_of(pid).empty());
  run.Key(window, "Escape");
  run.Key(window, "Escape");
  EXPECT_EQ(run.Wait(10000), 0) << run.Err();
  EXPECT_TRUE(wait_until_gone(pid, 3000));
}

TEST_F(ScreenCaptureSystem, NoSharedMemorySegmentOutlivesAKilledProgram) {
  ProgramRun run;
  const unsigned long window = StartDesktopSource(run);
  ASSERT_NE(window, 0u) << run.Err();
  const pid_t pid = run.Pid();
  EXPECT_FALSE(segments_of(pid).empty());
  kill(pid, SIGKILL);
  run.Wait(5000);
  // The X server lets go of its side when it notices the client is gone.
  EXPECT_TRUE(wait_until_gone(pid, 3000)) << "left: " << segments_of(pid).size();
}

}  // namespace
