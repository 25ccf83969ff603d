// The command panel of the real program, driven by clicks on the buttons the widget dump names: the
// rule's buttons, toggling labels, a recording that ends in a playable file, and a placeholder.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

std::string path(const std::string& label) { return label + "|(null)|Tavrik"; }

// Starts the program with the command panel kept on screen and the widget dump on; the main window.
unsigned long start_with_panel(ProgramRun& run, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--no_scan",       "--no_placard",  "--no_audio_scan",  "--main_width=1000",
                                   "--main_height=900", "--width=320", "--height=180",      "--retain_commands"};
  args.insert(args.end(), extra.begin(), extra.end());
  run.Start(kTavrik, args, {{"TAVRIK_WIDGET_DUMP", run.Dir() + "/widgets.txt"}});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  if (window) pause_ms(1000);
  return window;
}

TEST(CommandPanelSystem, ButtonsActAndARecordingEndsInAPlayableFile) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  const unsigned long window = start_with_panel(run, {"--source=blank://255,0,0,255", "--source=blank://0,0,255,255"});
  ASSERT_NE(window, 0u) << run.Err();
  // The rule's buttons for an idle source are in the dump; the ones it hides are not.
  EXPECT_EQ(run.ButtonLabel(path("Record")), "Record");
  EXPECT_EQ(run.ButtonLabel(path("Split Screen")), "Split Screen");
  EXPECT_EQ(run.ButtonLabel(path("Dump Frames")), "") << "nothing recorded: not shown";
  EXPECT_EQ(run.ButtonLabel(path("Override")), "");

  ASSERT_TRUE(run.ClickButton(path("Freeze")));
  pause_ms(500);
  EXPECT_EQ(run.ButtonLabel(path("Freeze")), "Defrost");
  run.ClickButton(path("Freeze"));
  pause_ms(500);
  EXPECT_EQ(run.ButtonLabel(path("Freeze")), "Freeze");

  run.ClickButton(path("Set Interest"));
  pause_ms(500);
  EXPECT_NE(run.Err().find("Warning: Set Interest: not available yet"), std::string::npos) << run.Err();

  ASSERT_TRUE(run.ClickButton(path("Record")));
  pause_ms(500);
  EXPECT_EQ(run.ButtonLabel(path("Record")), "Stop");
  pause_ms(2000);
  run.ClickButton(path("Record"));
  pause_ms(500);
  EXPECT_EQ(run.ButtonLabel(path("Record")), "Record");
  exit_with_escape(run, window);
  const auto files = files_starting(run.Dir(), "muxed_video_");
  ASSERT_EQ(files.size(), 1u) << run.Err();
  const std::string count = shell_output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                        "stream=nb_read_frames -of csv=p=0 '" + files[0] + "'");
  EXPECT_GT(std::atoi(count.c_str()), 20) << "a playable file of about two seconds";
}

}  // namespace

namespace {

TEST(CommandPanelSystem, ForceEncodeAndResetRecordingFromThePanel) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  const unsigned long window = start_with_panel(run, {"--buffered", "--source=blank://0,255,0,255"});
  ASSERT_NE(window, 0u) << run.Err();
  EXPECT_EQ(run.ButtonLabel(path("Force Encode")), "") << "nothing recorded yet";
  ASSERT_TRUE(run.ClickButton(path("Record")));
  pause_ms(2000);
  run.ClickButton(path("Record"));
  pause_ms(500);
  // Frames are waiting: the panel offers the encode, which turns them into a file.
  ASSERT_EQ(run.ButtonLabel(path("Force Encode")), "Force Encode") << run.Err();
  run.ClickButton(path("Force Encode"));
  for (int i = 0; i < 40 && files_starting(run.Dir(), "muxed_video_").empty(); ++i) pause_ms(250);
  pause_ms(1000);
  const auto files = files_starting(run.Dir(), "muxed_video_");
  ASSERT_EQ(files.size(), 1u) << run.Err();
  const std::string count = shell_output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 '" + files[0] + "'");
  const int first = std::atoi(count.c_str());
  EXPECT_GT(first, 20);
  // Reset Recording starts afresh: the next encode holds only the take after it.
  run.ClickButton(path("Reset Recording"));
  pause_ms(1200);
  run.ClickButton(path("Record"));
  pause_ms(1000);
  run.ClickButton(path("Record"));
  pause_ms(500);
  run.ClickButton(path("Force Encode"));
  for (int i = 0; i < 40 && files_starting(run.Dir(), "muxed_video_").size() < 2; ++i) pause_ms(250);
  pause_ms(1000);
  auto after = files_starting(run.Dir(), "muxed_video_");
  ASSERT_EQ(after.size(), 2u) << run.Err();
  after.erase(std::find(after.begin(), after.end(), files[0]));
  const int second = std::atoi(shell_output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                            "stream=nb_read_frames -of csv=p=0 '" + after[0] + "'").c_str());
  EXPECT_GT(second, 5);
  EXPECT_LT(second, first) << "the first take is not in it again";
  exit_with_escape(run, window);
}

}  // namespace
