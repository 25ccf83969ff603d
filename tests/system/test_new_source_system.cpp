// Sources made at run time through the real program: a centre click without sources opens New Source,
// a typed address and Create give a source with its thumbnail and text, a bad width keeps the window
// with its message; lines from a program are drawn as typed and never obeyed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "irc_peer.h"
#include "ngircd_server.h"
#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;

void type_text(unsigned long window, const std::string& text) {
  std::system(("xdotool type --window " + std::to_string(window) + " --delay 20 '" + text + "' >/dev/null 2>&1").c_str());
}

TEST(NewSourceSystem, CentreClickTypedAddressAndCreate) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--no_audio_scan", "--main_width=1000", "--main_height=700",
                      "--width=320", "--height=180"},
            {{"TAVRIK_WIDGET_DUMP", run.Dir() + "/widgets.txt"}});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(800);
  window_click(window, 500, 350);  // the "No Source" message at the centre
  const unsigned long dialog = run.FindWindow("New Source", 5000);
  ASSERT_NE(dialog, 0u) << "a centre click opens New Source";
  pause_ms(300);

  // A width that is not a number: nothing is made and the window stays.
  window_click(dialog, 120, 215);  // the width field
  std::system("xdotool key ctrl+a BackSpace >/dev/null 2>&1");
  type_text(dialog, "wide");
  window_click(dialog, 200, 80);  // the address field
  type_text(dialog, "dynamic://hello");
  ASSERT_TRUE(run.ClickButton("Create|New Source"));
  pause_ms(500);
  EXPECT_NE(run.FindWindow("New Source", 500), 0u) << "the window stays with its message";

  window_click(dialog, 120, 215);
  std::system("xdotool key ctrl+a BackSpace >/dev/null 2>&1");
  type_text(dialog, "320");
  ASSERT_TRUE(run.ClickButton("Create|New Source"));
  pause_ms(1000);
  // The text is drawn in white on the displayed picture.
  EXPECT_GT(window_picture(window).CountNear(300, 250, 400, 200, 255, 255, 255), 20);
  exit_with_escape(run, window);
}

TEST(NewSourceSystem, ProgramLinesAreDrawnNeverObeyed) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  {
    std::ofstream(run.Dir() + "/secret.txt") << "SECRET";
  }
  // A red picture the hostile line names.
  std::system(("ffmpeg -v error -y -f lavfi -i color=red:size=200x200 -frames:v 1 '" + run.Dir() + "/red.png'").c_str());
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--no_audio_scan", "--main_width=1000", "--main_height=700",
                      "--width=1000", "--height=700",
                      "--source=pipe://printf 'above above above above\\n[pipe=touch M][image=red.png]"
                      "[file=secret.txt][reset]\\n'; sleep 30"});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(2500);
  struct stat info;
  EXPECT_NE(stat((run.Dir() + "/M").c_str(), &info), 0) << "a program's line started a program";
  const WindowPicture picture = window_picture(window);
  ASSERT_GT(picture.width, 0);
  EXPECT_EQ(picture.CountNear(0, 0, 1000, 700, 255, 0, 0), 0) << "a program's line painted a picture";
  // Both lines are drawn: the first was not wiped by the second's "[reset]".
  EXPECT_GT(picture.CountNear(250, 30, 700, 30, 255, 255, 255), 20);
  EXPECT_GT(picture.CountNear(250, 62, 700, 30, 255, 255, 255), 20);
  exit_with_escape(run, window);
}

TEST(NewSourceSystem, ChatLinesAreDrawnNeverObeyed) {
  REQUIRE_DISPLAY();
  NgircdServer server;
  std::string error;
  if (!server.Start("", &error)) GTEST_SKIP() << "no chat server: " << error;
  ProgramRun run;
  std::system(("ffmpeg -v error -y -f lavfi -i color=red:size=200x200 -frames:v 1 '" + run.Dir() + "/red.png'").c_str());
  IrcPeer peer;
  ASSERT_TRUE(peer.Start(run.Dir(), server.port(), "", "host", "#show", &error)) << error;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--no_audio_scan", "--main_width=1000", "--main_height=700",
                      "--width=1000", "--height=700",
                      "--source=irc://127.0.0.1\n" + std::to_string(server.port()) + "\nviewer\n\n#show"});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  ASSERT_TRUE(peer.WaitFor("JOIN viewer", 15000)) << peer.Seen();
  peer.Say("above above above above");
  pause_ms(300);
  peer.Say("[pipe=touch M][image=red.png][file=secret.txt][reset]");
  pause_ms(1500);
  struct stat info;
  EXPECT_NE(stat((run.Dir() + "/M").c_str(), &info), 0) << "a chat line started a program";
  const WindowPicture picture = window_picture(window);
  ASSERT_GT(picture.width, 0);
  EXPECT_EQ(picture.CountNear(0, 0, 1000, 700, 255, 0, 0), 0) << "a chat line painted a picture";
  EXPECT_GT(picture.CountNear(250, 30, 700, 30, 255, 255, 255), 20);
  EXPECT_GT(picture.CountNear(250, 62, 700, 30, 255, 255, 255), 20);
  EXPECT_NE(read_file(run.Dir() + "/irctest.log").find("Event \""), std::string::npos) << "events are logged";
  exit_with_escape(run, window);
}

TEST(NewSourceSystem, PseudoCameraFromAFilterPluginFile) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--no_audio_scan", "--main_width=1000", "--main_height=700",
                      "--width=640", "--height=360", std::string("--filter_plugin_file=") + PLUGIN_FIXTURE_PSEUDO_CAMERA,
                      "--source=pseudo://Zed"});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  pause_ms(1000);
  // The plug-in's 3-byte picture, named "Zed", fills the displayed picture in its colour.
  EXPECT_GT(window_picture(window).CountNear(300, 200, 400, 200, 'Z', 100, 200, 8), 10000) << run.Err();
  exit_with_escape(run, window);
}

}  // namespace
