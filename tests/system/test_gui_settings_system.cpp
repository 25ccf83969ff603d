// The "GUI Settings" window of the real program: the command panel is dragged to a new place, the
// panel's button shows the window, Accept writes "GUI_settings.json", and the next start shows the
// panel at that place and the window in the palette the file keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/json_file.h"
#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

std::string path(const std::string& label) { return label + "|(null)|Tavrik"; }

void xdotool(const std::string& commands) {
  std::system(("xdotool " + commands + " >/dev/null 2>&1").c_str());
  pause_ms(300);
}

// The window's top left corner on the screen.
bool window_origin(unsigned long window, int* x, int* y) {
  const std::string geometry = shell_output("xdotool getwindowgeometry " + std::to_string(window));
  const size_t at = geometry.find("Position: ");
  return at != std::string::npos && std::sscanf(geometry.c_str() + at, "Position: %d,%d", x, y) == 2;
}

// Where the "Record" button of the command panel stands, relative to the main window.
bool record_place(const ProgramRun& run, unsigned long window, int* x, int* y) {
  int wx = 0, wy = 0, bx = 0, by = 0;
  if (!window_origin(window, &wx, &wy) || !run.ButtonPlace(path("Record"), nullptr, &bx, &by, nullptr, nullptr))
    return false;
  *x = bx - wx;
  *y = by - wy;
  return true;
}

int file_int(const std::string& file, const char* key) {
  JsonDoc doc;
  int v = -1000;
  if (read_json_file(file, doc) == JsonReadStatus::Ok) json_get_int(doc.get(), key, v);
  return v;
}

TEST(GuiSettingsSystem, PanelButtonShowsTheWindowAndAcceptedSettingsReturnAtTheNextStart) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  const std::string file = run.Dir() + "/GUI_settings.json";
  // The palette comes from the file; Accept must write it back as the interface holds it.
  std::ofstream(file) << "{\"color black\": [20, 40, 60], \"color dark gray\": [90, 30, 30]}\n";
  const std::vector<std::string> args = {"--no_scan",         "--no_placard", "--no_audio_scan",
                                         "--main_width=1000", "--main_height=900", "--width=320",
                                         "--height=180",      "--retain_commands", "--source=blank://255,0,0,255"};
  const std::map<std::string, std::string> env = {{"TAVRIK_WIDGET_DUMP", run.Dir() + "/widgets.txt"}};

  run.Start(kTavrik, args, env);
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(1000);
  // The command panel dragged by its background (below its buttons) 300 to the left, 30 down.
  int before_x = 0, before_y = 0;
  ASSERT_TRUE(record_place(run, window, &before_x, &before_y));
  const std::string w = std::to_string(window);
  xdotool("mousemove --window " + w + " 980 860 sleep 0.2 mousedown 1 sleep 0.2 mousemove --window " + w +
          " 800 875 sleep 0.2 mousemove --window " + w + " 680 890 sleep 0.2 mouseup 1");
  pause_ms(500);
  int moved_x = 0, moved_y = 0;
  ASSERT_TRUE(record_place(run, window, &moved_x, &moved_y));
  ASSERT_EQ(moved_x, before_x - 300) << "the panel was dragged";
  ASSERT_EQ(moved_y, before_y + 30);

  // The panel's button shows the window, over the main window.
  ASSERT_TRUE(run.ClickButton(path("GUI Settings"))) << "the command panel offers it";
  const unsigned long settings = run.FindWindow("GUI Settings", 5000);
  ASSERT_NE(settings, 0u) << "the window appears\n" << run.Err();
  pause_ms(500);

  ASSERT_TRUE(run.ClickButton("Accept|GUI Settings"));
  pause_ms(800);
  EXPECT_EQ(shell_output("xwininfo -id " + std::to_string(settings) + " 2>/dev/null").find("IsViewable"),
            std::string::npos)
      << "Accept hides the window";
  const std::string text = read_file(file);
  EXPECT_NE(text.find("\t\"color black\": [20,40,60],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t\"color dark gray\": [90,30,30],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t\"PTZ Window Position\": [],\n"), std::string::npos) << text;
  EXPECT_EQ(file_int(file, "initial button group y"), 30) << text;
  EXPECT_NE(file_int(file, "initial button group x"), -1) << text;
  EXPECT_EQ(file_int(file, "initial thumbnail group x"), -1) << "not moved: its built-in place\n" << text;
  exit_with_escape(run, window);

  // The next start: the panel where it was left, the background of the file.
  std::remove((run.Dir() + "/widgets.txt").c_str());
  run.Start(kTavrik, args, env);
  window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(1000);
  int again_x = 0, again_y = 0;
  ASSERT_TRUE(record_place(run, window, &again_x, &again_y));
  EXPECT_EQ(again_x, moved_x);
  EXPECT_EQ(again_y, moved_y);
  EXPECT_EQ(window_pixel(window, 5, 890), "#14283C") << "the background colour";
  exit_with_escape(run, window);
}

}  // namespace
