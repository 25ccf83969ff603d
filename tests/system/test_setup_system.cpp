// Setups across processes: saved by one run, loaded with --load= by the next and saved again, byte for
// byte the same; binary snapshots bring back the sources in order; a bad --load= leaves the start-up
// as it would be without it.
#include <gtest/gtest.h>

#include <sstream>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;
// The driver takes the program's own start-up arguments plus --driver_save= or --driver_snapshot=,
// and the tests read the file it names from the run's folder afterwards.
const std::string kDriver = SETUP_DRIVER;

// Shared by every run here; each caller appends its sources, --load= and driver requests to a
// fresh copy, so the extra flags always come after these.
std::vector<std::string> base_args() {
  return {"--no_scan", "--no_placard", "--no_audio_scan", "--disregard_settings", "--main_width=1000",
          "--main_height=700", "--width=320", "--height=240"};
}

// Runs the driver with `extra` arguments in `run`'s folder; its exit status.
int drive(ProgramRun& run, std::vector<std::string> extra) {
  std::vector<std::string> args = base_args();
  args.insert(args.end(), extra.begin(), extra.end());
  run.Start(kDriver, args);
  // Waits up to a minute for the driver to end; every caller asserts the result is 0, so a failing
  // or hanging driver stops that test.
  return run.Wait(60000);
}

// Two saves made at different moments differ in their time and timer values, so any line holding
// one of these keys is dropped whole before the text is compared; for example, a line with
// "minute" goes, while a line with "shape cnt" stays.
std::string without_clock_lines(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    bool clock = false;
    for (const char* k : {"\"hour\"", "\"minute\"", "\"second\"", "\"year\"", "\"month\"", "\"day\"",
                          "\"exit timer\"", "\"center message timer\"", "\"audio display timer\""})
      clock = clock || line.find(k) != std::string::npos;
    if (!clock) out += line + "\n";
  }
  return out;
}

// With -c each result is printed compact on its own line ending in a newline, so several filters
// give several lines. 2>&1 puts jq's errors into the compared text, which makes a bad filter show
// in the failure message. Filter and file sit in single quotes, so neither may contain one.
std::string jq(const std::string& filter, const std::string& file) {
  return shell_output("jq -c '" + filter + "' '" + file + "' 2>&1");
}

void write_text(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  // ASSERT_TRUE in a void helper returns only from this helper; the calling test carries on and
  // fails later when it reads the file.
  ASSERT_TRUE(f);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// Holds strings with escaped quotes and backslashes, keys the program does not know at the top,
// camera and microphone levels, filters, colour replacement, an image window, a shape, and a split
// source that names the first camera by its alias.
const char* kRichSetup = R"({
  "speed factor": 1.5,
  "stream url": "rtmp://127.0.0.1/live/a\"b\\c",
  "output path cnt": 2, "output name": ["file", "net"], "output path": ["take_%Y", "rtmp://127.0.0.1/live/x"],
  "output active": [1, 0],
  "a key of a later version": [1, {"deep": "x"}],
  "pulse microphone cnt": 1,
  "Microphones": [{"name": "pipe_source", "volume1": 0.25, "low pass": 1, "microphone later key": 3}],
  "shape cnt": 1,
  "Shape": [{"xx": 4, "yy": 5, "ww": 60, "hh": 40, "filled": 1, "background r": 200, "source slot": 1}],
  "Cameras": [
    {"path": "blank://255,0,0,255", "alias": "Red \"A\" \\ B", "width": 320, "height": 240,
     "filter cnt": 1, "filter name": ["Edge Detect"],
     "color it cnt": 1, "color it r": [255], "color it g": [0], "color it b": [0],
     "color it tolerance r": [10], "color it tolerance g": [10], "color it tolerance b": [10],
     "color it replace r": [0], "color it replace g": [0], "color it replace b": [255], "color it replace a": [255],
     "image window cnt": 1,
     "Image Window": [{"source path": "blank://0,0,255,255", "dx": 10, "dy": 10, "dw": 80, "dh": 60}],
     "snapshot": 1, "camera later key": "c"},
    {"path": "blank://0,0,255,255", "width": 320, "height": 240, "split source cnt": 2,
     "split source": ["Red \"A\" \\ B", "blank://0,0,255,255"]}
  ]
})";

}  // namespace

TEST(SetupSystem, ASetupSavedByOneRunIsSavedIdenticallyByTheNext) {
  REQUIRE_DISPLAY();
  ProgramRun first;
  write_text(first.Dir() + "/in.json", kRichSetup);
  ASSERT_EQ(drive(first, {"--load=in.json", "--driver_save=a.json"}), 0) << first.Err();
  const std::string a = first.Dir() + "/a.json";
  EXPECT_EQ(jq("type", a), "\"object\"\n");
  EXPECT_EQ(jq("[.Cameras[].path]", a), "[\"blank://255,0,0,255\",\"blank://0,0,255,255\"]\n");
  EXPECT_EQ(jq(".Cameras[0].\"filter name\", .Cameras[0].\"image window cnt\", .\"shape cnt\"", a),
            "[\"Edge Detect\"]\n1\n1\n");
  EXPECT_EQ(jq(".Microphones[0].name, .Microphones[0].\"low pass\"", a), "\"pipe_source\"\n1\n");
  // "snapshot" is a start request the source takes up with its first frame, not a kept value.
  for (const char* path : {".\"a key of a later version\"", ".Cameras[0].\"camera later key\"",
                           ".Microphones[0].\"microphone later key\"", ".\"stream url\"", ".Cameras[0].alias"})
    EXPECT_EQ(jq(path, a), jq(path, first.Dir() + "/in.json")) << path;

  ProgramRun second;
  // The second run starts from a copy of the first save inside its own folder, where its
  // --load=a.json is looked up.
  ASSERT_EQ(std::system(("cp '" + a + "' '" + second.Dir() + "/a.json'").c_str()), 0);
  ASSERT_EQ(drive(second, {"--load=a.json", "--driver_save=b.json"}), 0) << second.Err();
  // Apart from clock lines, the second save must match the first byte for byte, which shows that
  // loading and saving again adds, drops and reorders nothing.
  EXPECT_EQ(without_clock_lines(read_file(second.Dir() + "/b.json")), without_clock_lines(read_file(a)));
}

TEST(SetupSystem, ASnapshotShowsTheSameSourcesInTheSameOrder) {
  REQUIRE_DISPLAY();
  ProgramRun save;
  ASSERT_EQ(drive(save, {"--source=blank://255,0,0,255[alias=Red]", "--source=blank://0,0,255,255[alias=Blue]",
                         "--driver_snapshot=setup.bin"}),
            0)
      << save.Err();
  ProgramRun check;
  ASSERT_EQ(std::system(("cp '" + save.Dir() + "/setup.bin' '" + check.Dir() + "/setup.bin'").c_str()), 0);
  // The binary snapshot is loaded and saved again as JSON, so that jq can read the order of paths
  // and aliases.
  ASSERT_EQ(drive(check, {"--load=setup.bin", "--driver_save=check.json"}), 0) << check.Err();
  EXPECT_EQ(jq("[.Cameras[] | .path, .alias]", check.Dir() + "/check.json"),
            "[\"blank://255,0,0,255\",\"Red\",\"blank://0,0,255,255\",\"Blue\"]\n");

  // The program itself: the first source of the snapshot is displayed.
  ProgramRun run;
  ASSERT_EQ(std::system(("cp '" + save.Dir() + "/setup.bin' '" + run.Dir() + "/setup.bin'").c_str()), 0);
  std::vector<std::string> args = base_args();
  args.push_back("--load=setup.bin");
  run.Start(kTavrik, args);
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  // Leaves time for frames to reach the window before its picture is read.
  pause_ms(800);
  const WindowPicture picture = window_picture(window);
  // A red count above 30000 shows that the first source of the snapshot, Red, is the one
  // displayed.
  EXPECT_GT(picture.CountNear(400, 250, 200, 200, 255, 0, 0), 30000) << "red is displayed";
  exit_with_escape(run, window);
}

TEST(SetupSystem, ABadLoadAtStartLeavesTheStartSources) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  // The JSON is cut off in the middle of a value, so parsing it must fail.
  write_text(run.Dir() + "/bad.json", "{\"Cameras\": [ {\"path\": ");
  std::vector<std::string> args = base_args();
  args.push_back("--source=blank://0,255,0,255");
  args.push_back("--load=bad.json");
  run.Start(kTavrik, args);
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u);
  pause_ms(800);
  // The parse failure is reported on stderr, but the green source given on the command line must
  // still be displayed.
  EXPECT_NE(run.Err().find("Error: JSON Error before:"), std::string::npos) << run.Err();
  EXPECT_GT(window_picture(window).CountNear(400, 250, 200, 200, 0, 255, 0), 30000) << "the start source shows";
  exit_with_escape(run, window);
}
