// Text on screen: colours of text commands land where written, the time stamp appears with its box,
// a text after a non-ASCII character still draws, and a command inside fetched text does not run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

// Counts the pixels of a window area whose colour is near the given one.
int count_near(unsigned long window, int x0, int y0, int w, int h, int r, int g, int b) {
  int n = 0;
  for (int y = y0; y < y0 + h; y += 2) {
    const std::vector<std::string> row = window_row(window, y, x0 + w);
    for (int x = x0; x < x0 + w && x < static_cast<int>(row.size()); ++x) {
      const long v = std::strtol(row[x].c_str() + 1, nullptr, 16);
      const int pr = (v >> 16) & 255, pg = (v >> 8) & 255, pb = v & 255;
      if (std::abs(pr - r) < 40 && std::abs(pg - g) < 40 && std::abs(pb - b) < 40) ++n;
    }
  }
  return n;
}

const std::vector<std::string> kWindow = {"--no_scan", "--no_placard", "--width=1000", "--height=700",
                                          "--main_width=1000", "--main_height=700"};

TEST(TextSystem, CommandColoursAndNonAsciiText) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  std::vector<std::string> args = kWindow;
  // Long lines: the thumbnail panel covers their start.
  args.push_back("--source=[color=red]RED RED RED RED RED RED RED RED\\n[color=blue]BLUE BLUE BLUE BLUE BLUE BLUE\\n"
                 "Caf\xC3\xA9 [color=lime]GREEN GREEN GREEN GREEN GREEN");
  run.Start(kTavrik, args);
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // Lines are 32 pixels apart; red above blue above green, none with red and blue exchanged.
  EXPECT_GT(count_near(window, 300, 40, 400, 26, 255, 0, 0), 30);
  EXPECT_EQ(count_near(window, 300, 40, 400, 26, 0, 0, 255), 0);
  EXPECT_GT(count_near(window, 300, 74, 400, 26, 0, 0, 255), 30);
  EXPECT_EQ(count_near(window, 300, 74, 400, 26, 255, 0, 0), 0);
  EXPECT_GT(count_near(window, 300, 106, 500, 26, 0, 255, 0), 30);
  exit_with_escape(run, window);
}

TEST(TextSystem, TimestampWithItsBox) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  std::vector<std::string> args = kWindow;
  args.push_back("--source=blank://0,0,80,255");
  args.push_back("--timestamp");
  run.Start(kTavrik, args);
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // The stamp's colour (255, 240, 128) near the top-left, nowhere near the bottom.
  EXPECT_GT(count_near(window, 0, 30, 500, 50, 255, 240, 128), 30);
  EXPECT_EQ(count_near(window, 0, 600, 500, 50, 255, 240, 128), 0);
  exit_with_escape(run, window);
}

TEST(TextSystem, FetchedTextRunsNoCommands) {
  REQUIRE_DISPLAY();
  const char* base = std::getenv("TAVRIK_HTTP_URL");
  const char* dir = std::getenv("TAVRIK_HTTP_DIR");
  if (!base || !dir) GTEST_SKIP() << "needs the HTTP server of the test services";
  ProgramRun run;
  const std::string marker = run.Dir() + "/ran";
  std::ofstream(std::string(dir) + "/evil.txt") << "[pipe=touch " << marker << "][color=red]fetched";
  std::vector<std::string> args = kWindow;
  args.push_back("--source=[curl=" + std::string(base) + "/evil.txt] [file=" + std::string(dir) + "/evil.txt]");
  run.Start(kTavrik, args);
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  struct stat st;
  EXPECT_NE(stat(marker.c_str(), &st), 0) << "a command inside fetched or file text ran";
  exit_with_escape(run, window);
}

}  // namespace
