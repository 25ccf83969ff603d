// The interface on a small screen: on a 1280 x 720 display of its own, --auto_scale makes the main
// window and every button the widget dump lists fit on the screen, and a right press at the dumped
// centre of "Freeze" relabels it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

// An X server of the given size with a window manager, on a free display, made current for the
// process while it lives.
class SmallScreen {
 public:
  // Tries displays :150 to :199 and takes the first with neither an X socket nor a lock file in
  // /tmp. Xvfb is started in the background, and "echo $!" hands back its pid for the destructor.
  // xdpyinfo is polled up to 100 times at 100 ms, about 10 s. Only once the server answers is
  // DISPLAY switched, its old value kept, and openbox started with 800 ms to settle. If no display
  // is free or the server never answers, Ready() stays false.
  explicit SmallScreen(const std::string& size) {
    for (int n = 150; n < 200 && display_.empty(); ++n) {
      if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) continue;
      if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
      display_ = ":" + std::to_string(n);
    }
    if (display_.empty()) return;
    server_ = shell_output("Xvfb " + display_ + " -bs -noreset -nolisten tcp -screen 0 " + size +
                           " >/dev/null 2>&1 & echo $!");
    for (int i = 0; i < 100 && !ready_; ++i) {
      ready_ = std::system(("xdpyinfo -display " + display_ + " >/dev/null 2>&1").c_str()) == 0;
      if (!ready_) pause_ms(100);
    }
    if (!ready_) return;
    const char* old = std::getenv("DISPLAY");
    old_display_ = old ? old : "";
    setenv("DISPLAY", display_.c_str(), 1);
    manager_ = shell_output("openbox >/dev/null 2>&1 & echo $!");
    pause_ms(800);
  }
  ~SmallScreen() {
    if (!old_display_.empty()) setenv("DISPLAY", old_display_.c_str(), 1);
    // Kills the window manager before the server, each only if its pid was captured.
    for (const std::string& pid : {manager_, server_})
      if (!pid.empty()) std::system(("kill " + pid + " 2>/dev/null").c_str());
  }
  bool Ready() const { return ready_; }

 private:
  std::string display_, old_display_, server_, manager_;
  bool ready_ = false;
};

struct Rect {
  int x, y, w, h;
};

// The last place of every path in the dump.
std::map<std::string, Rect> dumped(const std::string& file) {
  std::map<std::string, Rect> places;
  for (const std::string& line : split_lines(read_file(file))) {
    // A line counts only with at least two tabs. The four numbers x y w h follow the last tab, and
    // the path is everything before the first. Lines whose numbers do not parse are skipped, and a
    // later line for the same path overwrites an earlier one.
    const size_t first = line.find('\t'), second = line.rfind('\t');
    if (first == std::string::npos || second == first) continue;
    std::istringstream numbers(line.substr(second + 1));
    Rect r{};
    if (numbers >> r.x >> r.y >> r.w >> r.h) places[line.substr(0, first)] = r;
  }
  return places;
}

TEST(InterfaceScaleSystem, OnA1280By720ScreenEverythingFitsAndFreezeRelabels) {
  REQUIRE_DISPLAY();
  SmallScreen screen("1280x720x24");
  ASSERT_TRUE(screen.Ready()) << "no second X server";
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--no_audio_scan", "--auto_scale", "--retain_commands",
                      "--source=blank://0,0,255,255"},
            {{"TAVRIK_WIDGET_DUMP", run.Dir() + "/widgets.txt"}});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(1500);
  const std::string geometry = shell_output("xdotool getwindowgeometry " + std::to_string(window));
  int ww = 0, wh = 0;
  const size_t at = geometry.find("Geometry: ");
  ASSERT_NE(at, std::string::npos) << geometry;
  // xdotool prints a line such as "Geometry: 1280x720", and sscanf must fill both numbers.
  ASSERT_EQ(std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &ww, &wh), 2);
  EXPECT_LE(ww, 1280);
  EXPECT_LE(wh, 720);
  // Together with the upper bounds, this means the window was scaled to the screen rather than
  // shrunk well below it.
  EXPECT_GE(ww, 1200) << "the whole screen width, in pixels";

  const auto places = dumped(run.Dir() + "/widgets.txt");
  // More than 20 entries are required, so the fit check below is not passed by an empty or
  // cut-short dump.
  ASSERT_GT(places.size(), 20u);
  for (const auto& [path, r] : places) {
    EXPECT_GE(r.x, 0) << path;
    EXPECT_GE(r.y, 0) << path;
    EXPECT_LE(r.x + r.w, 1280) << path;
    EXPECT_LE(r.y + r.h, 720) << path;
  }
  // The button is pressed with mouse button 3, the right one. The keys then take the entry two
  // down in the menu, select the old text and type the new label.
  ASSERT_TRUE(run.ClickButton("Freeze|(null)|Tavrik", 3));
  pause_ms(400);
  std::system("xdotool key Down Down Return >/dev/null 2>&1");
  pause_ms(400);
  std::system("xdotool key ctrl+a >/dev/null 2>&1; xdotool type Still >/dev/null 2>&1; xdotool key Return >/dev/null 2>&1");
  pause_ms(600);
  // The relabel file holds the button's path, a tab, the new label and a newline.
  EXPECT_EQ(read_file(run.Dir() + "/relabel.txt"), "Freeze|(null)|Tavrik\tStill\n");
  EXPECT_EQ(run.ButtonLabel("Freeze|(null)|Tavrik"), "Still");
  exit_with_escape(run, window);
}

}  // namespace
