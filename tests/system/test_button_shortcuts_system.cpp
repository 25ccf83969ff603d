// Shortcuts and labels the operator gives buttons in the real program: a right press on a command
// panel button, the key typed into the waiting window (modifier keys alone and Escape store nothing),
// the new label, and both still in force after a restart, a shortcut even with the panel hidden.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

std::string path(const std::string& label) { return label + "|(null)|Tavrik"; }

void keys(const std::string& sequence) {
  std::system(("xdotool " + sequence + " >/dev/null 2>&1").c_str());
  pause_ms(400);
}

std::vector<std::string> base_args() {
  return {"--no_scan", "--no_placard", "--no_audio_scan", "--main_width=1000", "--main_height=700",
          "--width=640", "--height=360", "--source=clock://1:1"};
}

TEST(ButtonShortcutsSystem, AssignedShortcutAndLabelSurviveARestart) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  ASSERT_EQ(mkdir((run.Dir() + "/Setups").c_str(), 0755), 0);
  std::ofstream(run.Dir() + "/Setups/key_definitions.txt") << "TOGGLE FROZEN\t[ctrl]\tf\n";
  const std::map<std::string, std::string> env = {{"TAVRIK_WIDGET_DUMP", run.Dir() + "/widgets.txt"}};
  auto with_panel = base_args();
  with_panel.push_back("--retain_commands");

  // First run: Ctrl+r for "Reset Camera", after Shift alone; Escape while waiting for "Flip
  // Horizontal"; a new label for "Freeze".
  run.Start(kTavrik, with_panel, env);
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(1000);
  ASSERT_TRUE(run.ClickButton(path("Reset Camera"), 3));
  pause_ms(400);
  keys("key Down Return");  // "Assign Shortcut"
  keys("keydown shift");
  keys("keyup shift");
  keys("key ctrl+r");
  EXPECT_EQ(read_file(run.Dir() + "/shortcuts.txt"), path("Reset Camera") + "\t262258\n")
      << "Shift alone does not end the wait; r with Ctrl does";

  ASSERT_TRUE(run.ClickButton(path("Flip Horizontal"), 3));
  pause_ms(400);
  keys("key Down Return");
  keys("key Escape");
  EXPECT_EQ(read_file(run.Dir() + "/shortcuts.txt"), path("Reset Camera") + "\t262258\n") << "Escape stores nothing";

  ASSERT_TRUE(run.ClickButton(path("Freeze"), 3));
  pause_ms(400);
  keys("key Down Down Return");  // "Relabel"
  keys("key ctrl+a");
  keys("type 'Hold & go'");
  keys("key Return");
  EXPECT_EQ(read_file(run.Dir() + "/relabel.txt"), path("Freeze") + "\tHold & go\n");
  pause_ms(300);
  EXPECT_EQ(run.ButtonLabel(path("Freeze")), "Hold & go");
  exit_with_escape(run, window);

  // Second run, panel hidden: f freezes the clock, Ctrl+r resets the source, which runs again.
  run.Start(kTavrik, base_args(), env);
  window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(800);
  auto text_rows = [&]() { return window_area(window, 180, 790, 172, 260); };  // the clock's text
  run.Key(window, "f");
  pause_ms(300);
  const auto frozen = text_rows();
  pause_ms(1300);
  ASSERT_EQ(text_rows(), frozen) << "frozen";
  run.Key(window, "ctrl+r");
  pause_ms(2000);
  EXPECT_NE(text_rows(), frozen) << "Ctrl+r reset the source: the clock moves again\n" << run.Err();
  exit_with_escape(run, window);

  // Third run with the panel: the label is back; F10 works "Record".
  std::remove((run.Dir() + "/widgets.txt").c_str());
  run.Start(kTavrik, with_panel, env);
  window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(1000);
  EXPECT_EQ(run.ButtonLabel(path("Freeze")), "Hold & go");
  run.Key(window, "F10");
  pause_ms(600);
  EXPECT_EQ(run.ButtonLabel(path("Record")), "Stop");
  run.Key(window, "F10");
  pause_ms(600);
  EXPECT_EQ(run.ButtonLabel(path("Record")), "Record");
  exit_with_escape(run, window);
}

}  // namespace
