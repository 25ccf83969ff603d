// The real program under the test services: help, outside libraries, the placard protocol,
// self-drawn progress, window size, the main-window recording file, the plug-in folder, and the
// two-stage Escape exit leaving nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;
// HARNESS_BIN_DIR goes first, so the placard program the harness supplies is found before anything
// in the system folders; kPathWithoutPlacard leaves it out, so the program finds no placard and
// has to report progress itself.
const std::string kPathWithPlacard = std::string(HARNESS_BIN_DIR) + ":/usr/bin:/bin";
const std::string kPathWithoutPlacard = "/usr/bin:/bin";

TEST(StartupSystem, HelpPrintsOncePerOccurrenceAndOpensNoWindow) {
  ProgramRun run;
  // No display at all: a window would fail to open.
  run.Start(kTavrik, {"--help", "--source=0", "--help"}, {{"DISPLAY", ""}, {"PATH", kPathWithPlacard}});
  // The program must end by itself with status 0; stderr is shown if it does not.
  ASSERT_EQ(run.Wait(10000), 0) << run.Err();
  const std::string out = run.Out();
  const std::string usage = "tavrik [--source=[N|URL[::BACKEND[:FOURCC]]][--width=n][--height=n][--help]\n";
  size_t first = out.find(usage);
  // The usage line must begin the output, at offset 0.
  ASSERT_EQ(first, 0u);
  // Searching again from offset 1 skips the first copy and must find the second.
  size_t second = out.find(usage, 1);
  ASSERT_NE(second, std::string::npos);
  // A third search, past the second copy, must find nothing: two --help give exactly two usage
  // lines.
  EXPECT_EQ(out.find(usage, second + 1), std::string::npos);
  EXPECT_NE(out.find("# "), std::string::npos);
  EXPECT_EQ(run.Err(), "");
}

TEST(StartupSystem, FailingNdiInitialisationEndsWithoutAWindow) {
  ProgramRun run;
  const std::string log = run.Dir() + "/outside.log";
  // FAKE_NDI_INIT=0 makes NDI initialisation fail, and every call into the outside libraries is
  // logged to the given file in order.
  run.Start(kTavrik, {},
            {{"DISPLAY", ""}, {"LD_LIBRARY_PATH", std::string(FAKE_NDI_DIR) + ":" + FAKE_HTML_DIR},
             {"FAKE_NDI_INIT", "0"}, {"FAKE_OUTSIDE_LOG", log}});
  // Failing NDI initialisation still ends with status 0, and the only thing on stderr is the one
  // error line.
  EXPECT_EQ(run.Wait(10000), 0);
  EXPECT_EQ(run.Err(), "Error: Unable to initialize NDI.\n");
  // The renderer is started first and shut down last of all, even on this path.
  EXPECT_EQ(read_file(log), "html initialize 1 1 \nndi load\nndi initialize\nhtml shutdown\n");
}

TEST(StartupSystem, HtmlRendererIsSkippedOnRequest) {
  ProgramRun run;
  const std::string log = run.Dir() + "/outside.log";
  // --no_html_renderer comes before --help, so the program exits after printing help without ever
  // touching the HTML library.
  run.Start(kTavrik, {"--no_html_renderer", "--help"},
            {{"DISPLAY", ""}, {"LD_LIBRARY_PATH", FAKE_HTML_DIR}, {"FAKE_OUTSIDE_LOG", log}});
  EXPECT_EQ(run.Wait(10000), 0);
  // An empty log means the renderer was neither initialised nor shut down.
  EXPECT_EQ(read_file(log), "");
}

// The whole start-up through the placard program, then the two-stage exit.
TEST(StartupSystem, PlacardReceivesTheProgressLinesInOrder) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  const std::string placard_log = run.Dir() + "/placard.log";
  const std::string outside_log = run.Dir() + "/outside.log";
  // No sound-device scan: the inputs found would add their own progress lines.
  run.Start(kTavrik, {"--no_scan", "--no_audio_scan", "--bogus_option", "--load=Setups/show.json", "--ptz=/dev/null[alias=A]"},
            {{"PATH", kPathWithPlacard}, {"TAVRIK_INTRO_LOG", placard_log},
             {"LD_LIBRARY_PATH", std::string(FAKE_NDI_DIR) + ":" + FAKE_HTML_DIR},
             {"FAKE_NDI_INIT", "1"}, {"FAKE_OUTSIDE_LOG", outside_log}});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  // "quit" is the last line the placard receives, so once it is in the log the whole progress
  // sequence has been written.
  ASSERT_TRUE(run.WaitForText("placard.log", "quit", 5000));

  std::vector<std::string> lines = split_lines(read_file(placard_log));
  ASSERT_FALSE(lines.empty());
  // The first log line carries the placard's process id after a four-character prefix; it is kept
  // for the kill -0 check and then removed, so that only progress lines are compared.
  const std::string placard_pid = lines[0].substr(4);
  lines.erase(lines.begin());
  // The order is exact: the unknown-option error comes right after "Starting..." and before the
  // plug-ins are opened.
  const std::vector<std::string> expected = {
      "ndi notice", "Starting...", "Error: Unknown option \"--bogus_option\".", "Opening plugins",
      "Open cameras", "Initialize command keys", "Initialize audio thumbnails", "Initialize audio",
      "Initialize main menu", "Initialize video thumbnails", "Initialize PTZ window",
      "Initialize PTZ:", "/dev/null",  // each interface as it is opened (this one is no camera)
      "Load setup",
      "Read external programs", "Initialize Source Select Window", "Initialize object menu",
      "Opening supplemental windows", "Querying CODECS", "Constructing settings windows",
      "Building select output window", "Building set output window", "Building GUI settings window",
      "Building NDI Source window", "Building audio library window", "quit"};
  EXPECT_EQ(lines, expected);
  EXPECT_NE(run.Err().find("Error: Unknown option \"--bogus_option\".\n"), std::string::npos);
  // Progress goes to the placard only: nothing printed by the start window itself.
  EXPECT_EQ(run.Err().find("Starting..."), std::string::npos);
  // The placard program is gone once it has read "quit".
  EXPECT_NE(std::system(("kill -0 " + placard_pid + " 2>/dev/null").c_str()), 0);

  exit_with_escape(run, window);
  // Compared with the failing-NDI case, a full run adds "ndi destroy" before the renderer is shut
  // down last.
  EXPECT_EQ(read_file(outside_log),
            "html initialize 1 6 --ptz=/dev/null[alias=A]\nndi load\nndi initialize\nndi destroy\nhtml shutdown\n");
}

TEST(StartupSystem, WithoutThePlacardTheStartWindowReportsProgress) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--message_delay=1000"}, {{"PATH", kPathWithoutPlacard}});
  // --message_delay=1000 slows down the progress lines; the test waits for the last one on stderr
  // before it looks for the window.
  ASSERT_TRUE(run.WaitForText("stderr.txt", "Building audio library window\n", 20000)) << run.Err();
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  // Without a placard, progress lines go to stderr in the same order, starting with these two.
  EXPECT_NE(run.Err().find("Starting...\nOpening plugins\n"), std::string::npos) << run.Err();
  exit_with_escape(run, window);
}

TEST(StartupSystem, NoPlacardShowsNoProgress) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  // First-pass options are not reported as unknown by the second pass.
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--light_mode", "--auto_scale", "--message_delay=0"},
            {{"PATH", kPathWithPlacard}, {"TAVRIK_INTRO_LOG", run.Dir() + "/p.log"}});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err() << "status " << run.Wait(0) << run.Out();
  // An empty stderr shows both that no progress was printed and that none of the first-pass
  // options was reported as unknown.
  EXPECT_EQ(run.Err(), "");
  // The placard log stays empty because no placard program was started, even though one is on
  // PATH.
  EXPECT_EQ(read_file(run.Dir() + "/p.log"), "");
  exit_with_escape(run, window);
}

TEST(StartupSystem, EscapeOnceOnlyStartsTheCountdown) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  run.Key(window, "Escape");
  // Wait returns -1 when the program is still running at the end of the timeout, which is what one
  // Escape should leave.
  EXPECT_EQ(run.Wait(1500), -1) << "one Escape must not end the program";
}

struct SizeCase {
  std::string width_option;
  int expected_width;  // -1: the screen width
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width_option; }

class MainWindowWidth : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MainWindowWidth, FollowsTheThreshold) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", GetParam().width_option, "--main_height=600"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  const std::string geometry = shell_output("xwininfo -id " + std::to_string(window));
  // xdpyinfo prints the dimensions as "WxH"; cut keeps the part before the x.
  const int screen_width = std::atoi(shell_output("xdpyinfo | awk '/dimensions/{print $2}' | cut -dx -f1").c_str());
  const size_t at = geometry.find("Width: ");
  ASSERT_NE(at, std::string::npos) << geometry;
  // The offset of 7 skips the characters of "Width: " to reach the number.
  const int width = std::atoi(geometry.c_str() + at + 7);
  if (GetParam().expected_width < 0) {
    // The window manager may take its borders off a window as wide as the screen.
    EXPECT_GE(width, screen_width - 10) << geometry;
    EXPECT_LE(width, screen_width) << geometry;
  } else {
    EXPECT_EQ(width, GetParam().expected_width) << geometry;
  }
  EXPECT_NE(geometry.find("Height: 600\n"), std::string::npos) << geometry;
  exit_with_escape(run, window);
}

// The threshold lies between 959 and 960: a requested width below 960 gives a window as wide as
// the screen, and from 960 up the width is kept as given.
INSTANTIATE_TEST_SUITE_P(Cases, MainWindowWidth,
                         ::testing::Values(SizeCase{"--main_width=959", -1}, SizeCase{"--main_width=960", 960},
                                           SizeCase{"--main_width=1280", 1280}));

TEST(StartupSystem, MainWindowRecordingFileIsAPlainDataFile) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--record_main_window", "--main_width=1000", "--main_height=700"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  struct stat st{};
  ASSERT_EQ(stat((run.Dir() + "/global.bin").c_str(), &st), 0);
  // umask can only be read by setting it, so it is set to 0 and then restored right away.
  const mode_t umask_now = umask(0);
  umask(umask_now);
  // The recording file must have the permission bits of a plain file made under the current umask,
  // with no execute bits.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~umask_now);
  const std::string header = read_file(run.Dir() + "/global.bin").substr(0, 16);
  ASSERT_EQ(header.size(), 16u);
  int32_t values[4];
  // The first 16 bytes are read as four 32-bit integers in host byte order; the first two are the
  // main window's width and height from the options.
  std::memcpy(values, header.data(), 16);
  EXPECT_EQ(values[0], 1000);
  EXPECT_EQ(values[1], 700);
  EXPECT_EQ(values[2], 4);
  EXPECT_EQ(values[3], 25);
  exit_with_escape(run, window);
}

TEST(StartupSystem, ANegativeOrHugePictureSizeIsRefusedAndTheProgramRuns) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--width=-1",
                      "--height=99999", "--source=blank://255,0,0,255"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  // Both bad sizes are reported with the allowed range of 16 to 16384, and the program keeps
  // running with the window open.
  EXPECT_NE(run.Err().find("Error: --width= takes a size from 16 to 16384, not \"-1\"."), std::string::npos) << run.Err();
  EXPECT_NE(run.Err().find("Error: --height= takes a size from 16 to 16384, not \"99999\"."), std::string::npos);
  // The program is kept running for a second with the refused sizes before it is made to exit.
  pause_ms(1000);
  exit_with_escape(run, window);
}

TEST(StartupSystem, PluginFolderIsScannedAndBadSettingsAreReported) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  // 1.so is a real plug-in library from the fixture, and 2.so is a text file, so the scan has to
  // load one file and reject the other.
  std::system(("mkdir -p '" + run.Dir() + "/Plugins' && cp '" PLUGIN_FIXTURE_ALL "' '" + run.Dir() +
               "/Plugins/1.so' && echo 'not a library' > '" + run.Dir() + "/Plugins/2.so'")
                  .c_str());
  // This GUI settings file stops in the middle of an object, so it cannot be parsed.
  std::ofstream(run.Dir() + "/GUI_settings.json") << "{ \"hide status\": 1, broken";
  run.Start(kTavrik, {"--no_scan", "--no_placard"});
  unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  // A loaded plug-in announces its filter on stdout, while the rejected file is named on stderr.
  EXPECT_NE(run.Out().find("FILTER: filter_"), std::string::npos) << run.Out();
  EXPECT_NE(run.Err().find("2.so"), std::string::npos) << run.Err();
  EXPECT_NE(run.Err().find("Error: JSON Error before: "), std::string::npos) << run.Err();
  exit_with_escape(run, window);
}

}  // namespace

namespace {

// Without a window manager nobody publishes frame extents: start-up must not wait for them.
TEST(StartupSystem, StartsWithoutAWindowManager) {
  REQUIRE_DISPLAY();
  ProgramRun server;
  const std::string display_file = server.Dir() + "/display";
  // Xvfb picks a free display itself and writes its number to descriptor 3.
  ASSERT_EQ(std::system(("cd '" + server.Dir() + "' && (Xvfb -displayfd 3 -bs -nolisten tcp -screen 0 1280x720x24 3>display "
                         ">/dev/null 2>&1 & echo $! > xvfb.pid)")
                            .c_str()),
            0);
  ASSERT_TRUE(server.WaitForText("display", "\n", 10000));
  // The display name is ":" followed by the number Xvfb wrote.
  const std::string display = ":" + split_lines(read_file(display_file))[0];
  const std::string xvfb_pid = split_lines(read_file(server.Dir() + "/xvfb.pid"))[0];

  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_audio_scan"},
            {{"PATH", kPathWithoutPlacard}, {"DISPLAY", display}, {"TAVRIK_TRACE_STARTUP", "1"}});
  // TAVRIK_TRACE_STARTUP makes the program print this line once the first frame is drawn; seeing
  // it shows that start-up did not stall waiting for frame extents.
  EXPECT_TRUE(run.WaitForText("stdout.txt", "Startup: first frame drawn after", 15000)) << run.Err();
  EXPECT_TRUE(run.Exited() == false);
  run.Wait(0);
  // The program is not sent Escape here; the private X server is killed directly.
  std::system(("kill " + xvfb_pid).c_str());
}

}  // namespace
