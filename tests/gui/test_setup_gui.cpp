// Setup and camera files with the real main window: what is saved comes back whole in a fresh window,
// a second save is byte-identical, keys this version does not use survive, and no bad file changes
// the running set-up.
#include "window_fixture.h"

#include <cjson/cJSON.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "audio/audio_system.h"
#include "output/output_paths.h"
#include "common/json_file.h"
#include "sources/camera.h"
#include "ui/palette.h"
#include "ui/fl_palette.h"
#include "video/shapes.h"
#include "video/sub_window.h"
#include "settings/source_keys.h"
#include <cstring>

namespace {

// Reads the whole file in binary mode, so the byte-for-byte comparisons of two saves see every
// byte, line endings included.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode writes the text unchanged, which the NUL-byte case depends on.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The text without the lines of keys that follow the clock.
std::string without_clock_lines(const std::string& text) {
  // Keys whose values follow the clock or a running timer. Any line containing one of these quoted
  // names is dropped whole, so two saves made at different moments can still be compared line by
  // line.
  static const char* const kClock[] = {"\"hour\"", "\"minute\"", "\"second\"", "\"year\"", "\"month\"",
                                       "\"day\"", "\"exit timer\"", "\"center message timer\"",
                                       "\"audio display timer\""};
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    bool clock = false;
    for (const char* k : kClock) clock = clock || line.find(k) != std::string::npos;
    if (!clock) out += line + "\n";
  }
  return out;
}

// Runs the jq tool on a file and returns its compact output, one value per line with a trailing
// newline, which is why expected texts end in "\n". The filter and the path are put inside single
// quotes, so neither may contain one. Stderr is merged, so a jq error shows up in the compared
// text instead of as empty output.
std::string jq(const std::string& filter, const std::string& file) {
  return shell_text("jq -c '" + filter + "' '" + file + "' 2>&1");
}

}  // namespace

class SetupGui : public WindowTest {
 protected:
  // Builds the main window with only the given sources and a 320 x 240 preferred size. About 0.2 s
  // of event handling (10 × 20 ms) lets it show before the test acts on it.
  MyWin* Open(std::vector<std::string> sources) {
    apply_palette_to_fltk(default_palette(false));
    StartSettings settings;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.preferred_width = 320;
    settings.preferred_height = 240;
    settings.sources = std::move(sources);
    window_ = new MyWin(640, 480, "Tavrik", settings, false);
    window_->end();
    window_->show();
    for (int i = 0; i < 10; ++i) Fl::wait(0.02);
    return window_;
  }
  // Until the window has drawn a few frames: sizes and places are those of running sources.
  void Drawn() {
    // Waits at most 200 × 20 ms = 4 s for cycle 5. It returns either way without failing, so a
    // slow display only weakens the later comparisons.
    for (int i = 0; i < 200 && window_->CycleNumber() < 5; ++i) Fl::wait(0.02);
  }
  // Deletes the current window before opening the next, so only one window exists at a time. The
  // new one starts with no sources, so everything it holds afterwards comes from the loaded file.
  MyWin* Reopen() {
    delete window_;
    window_ = nullptr;
    return Open({});
  }
  // Source paths in slot order, so a load that reorders the sources is caught.
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (int i = 0; i < window_->Sources().Count(); ++i) paths.push_back(window_->Sources().At(i)->path);
    return paths;
  }
};

// Sets distinct values of every kind, saves, checks the JSON shape with jq, and loads into a fresh
// window. It then saves twice more and compares the files with the clock lines removed.
TEST_F(SetupGui, SavedSetupLoadsIntoAFreshWindowAndSavesBackIdentically) {
  MyWin* w = Open({"blank://255,0,0,255", "blank://0,255,0,255", "blank://0,0,255,255"});
  ASSERT_EQ(w->Sources().Count(), 3);
  // Distinct values across the main window, its shared structs and every nested record kind.
  w->speed_factor = 2.5;
  w->minimum_fps = 12;
  w->crop_output_x = 17;
  w->MutableSettings().output_width = 1280;
  w->MutableSettings().output_height = 720;
  // The quote and backslash check escaping. jq prints the value back as a JSON string, so the
  // escapes reappear in the expected text.
  w->MutableSettings().streaming_url = "rtmp://127.0.0.1/live/\"quoted\\path\"";
  w->MutableSettings().coupling_mode = 2;
  w->MutableTimestamp().format = "%Y \"stamp\" \\ %frame";
  w->MutableTimestamp().color = TextColor{1, 2, 3, 4};
  w->MutableGui().hide_status = 1;
  w->OutputPaths() = {{"one", "out/%Y", true}, {"two", "rtmp://127.0.0.1/x", false}};
  Camera* first = w->Sources().At(0);
  first->alias = "Red \"one\"";
  first->effects.brightness = 0.25;
  first->effects.gains[2] = 1.5;
  first->text_color = RgbaColor{10, 20, 30, 40};
  first->fit.crop_start_x = 33;
  ColorEntry entry;
  entry.r = 200;
  entry.rep_a = 9;
  // The second entry is default-built, so the table count of 2 checks that default entries are
  // written too.
  first->color_table.assign({entry, ColorEntry()});
  MatrixState state;
  state.name = "node";
  state.frames = 7;
  state.end[2] = 3.5;
  first->instruments = {state};
  ASSERT_TRUE(w->AddFilter(first, "Edge Detect"));
  const cv::Point2d at(10, 20);
  // Shows source 1 inside source 0 at (10, 20); a negative result would mean the window was
  // refused. After the load, the link is checked against the new window's id for source 1, so it
  // must be stored by source and rebuilt, not by a raw id.
  ASSERT_GE(first->AddImageWindow(w->Sources().At(1), &at), 0);
  ShapeRectangle shape;
  shape.x = 5;
  shape.w = 40;
  shape.h = 30;
  shape.fill_r = 99;
  w->Sources().At(2)->shapes.push_back(shape);
  w->Sources().At(2)->split_names = {"a", "b"};

  // Drawn before saving so the saved sizes and places are those of running sources. The second
  // window is drawn the same way before its save, so the two files can match.
  Drawn();
  ASSERT_TRUE(w->SaveSetup("a.json"));
  EXPECT_EQ(jq("type", "a.json"), "\"object\"\n");
  // Key order of the top level: the source list first, "Cameras" last.
  EXPECT_EQ(jq("keys_unsorted | .[0], .[-1]", "a.json"), "\"source cnt\"\n\"Cameras\"\n");
  EXPECT_EQ(jq(".Cameras | length", "a.json"), "3\n");
  EXPECT_EQ(jq(".\"stream url\"", "a.json"), "\"rtmp://127.0.0.1/live/\\\"quoted\\\\path\\\"\"\n");

  w = Reopen();
  ASSERT_TRUE(w->LoadSetup("a.json"));
  ASSERT_EQ(w->Sources().Count(), 3);
  EXPECT_EQ(Paths(), (std::vector<std::string>{"blank://255,0,0,255", "blank://0,255,0,255", "blank://0,0,255,255"}));
  EXPECT_DOUBLE_EQ(w->speed_factor, 2.5);
  EXPECT_EQ(w->crop_output_x, 17);
  EXPECT_EQ(w->Settings().coupling_mode, 2);
  EXPECT_EQ(w->Timestamp()->format, "%Y \"stamp\" \\ %frame");
  EXPECT_EQ(w->Gui().hide_status, 1);
  ASSERT_EQ(w->OutputPaths().size(), 2u);
  EXPECT_TRUE(w->OutputPaths()[0].active);
  first = w->Sources().At(0);
  EXPECT_EQ(first->alias, "Red \"one\"");
  EXPECT_DOUBLE_EQ(first->effects.gains[2], 1.5);
  EXPECT_EQ(first->text_color.b, 30);
  ASSERT_EQ(first->color_table.count(), 2);
  EXPECT_EQ(first->color_table.entries()[0].r, 200);
  ASSERT_EQ(first->instruments.size(), 1u);
  EXPECT_DOUBLE_EQ(first->instruments[0].end[2], 3.5);
  ASSERT_EQ(first->filters.size(), 1u);
  EXPECT_EQ(first->filters[0].name, "Edge Detect");
  EXPECT_EQ(first->ShownSources(), std::vector<int>{w->Sources().At(1)->id});
  ASSERT_EQ(w->Sources().At(2)->shapes.size(), 1u);
  EXPECT_EQ(w->Sources().At(2)->shapes[0].fill_r, 99);
  EXPECT_EQ(w->Sources().At(2)->split_names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(w->DisplayedSlot(), 0);

  Drawn();  // as the first was: the picture has its place again
  ASSERT_TRUE(w->SaveSetup("b.json"));
  // b against a proves the load-and-save round trip. c against b proves that saving the same state
  // twice gives the same bytes.
  EXPECT_EQ(without_clock_lines(read_file("b.json")), without_clock_lines(read_file("a.json")));
  ASSERT_TRUE(w->SaveSetup("c.json"));
  EXPECT_EQ(without_clock_lines(read_file("c.json")), without_clock_lines(read_file("b.json")));
}

// The camera-control interfaces of the run are written with their names (seven lock names each), and a
// source's lock comes back with it.
TEST_F(SetupGui, CameraControlInterfacesAndLocksAreWritten) {
  StartSettings settings;
  settings.scan = 0;
  settings.audio_scan = 0;
  settings.sources = {"blank://1,2,3,255"};
  PtzInterfaceSpec spec;
  spec.path = "tcp://127.0.0.1:1";  // nothing answers: the interface stays closed, the setting stays
  spec.alias = "Left";
  spec.bind = "Stage";
  spec.locks[2] = "Main";
  settings.ptz = {spec};
  // Building a window with an interface nobody answers prints messages. They are captured and
  // thrown away so they stay out of the test log.
  testing::internal::CaptureStderr();
  window_ = new MyWin(640, 480, "Tavrik", settings, false);
  window_->end();
  testing::internal::GetCapturedStderr();
  // The lock is set directly on the source. Interface 0 is the only interface, camera 3 is an
  // arbitrary value to find again.
  window_->Sources().At(0)->ptz_lock_interface = 0;
  window_->Sources().At(0)->ptz_lock_camera = 3;
  ASSERT_TRUE(window_->SaveSetup("ptz.json"));
  // The interface lists are parallel arrays indexed by interface, with a separate count key.
  EXPECT_EQ(jq("[.\"ptz device cnt\", .\"ptz device path\"[0], .\"ptz alias\"[0], .\"ptz bind alias\"[0]]", "ptz.json"),
            "[1,\"tcp://127.0.0.1:1\",\"Left\",\"Stage\"]\n");
  // The lock list always has seven names. Only index 2 was set, so it alone must read "Main".
  EXPECT_EQ(jq(".\"ptz lock alias\" | length, .[2]", "ptz.json"), "7\n\"Main\"\n");
  EXPECT_EQ(jq(".Cameras[0] | [.\"ptz lock interface\", .\"ptz lock camera\"]", "ptz.json"), "[0,3]\n");
  MyWin* w = Reopen();
  ASSERT_TRUE(w->LoadSetup("ptz.json"));
  ASSERT_NE(w->Sources().At(0), nullptr);
  EXPECT_EQ(w->Sources().At(0)->ptz_lock_interface, 0);
  EXPECT_EQ(w->Sources().At(0)->ptz_lock_camera, 3);
}

TEST_F(SetupGui, KeysThisVersionDoesNotUseComeBackAtEveryLevel) {
  MyWin* w = Open({});
  // Keys this version does not use are placed at the top level, in a camera, in an image window,
  // in a matrix state and in a shape, each next to known keys.
  write_file("in.json", R"({
    "transmitting": 1,
    "command key": [1, 2, 3],
    "Immediate": [{"im type": 0, "sx": 1}], "immediate cnt": 1,
    "from a later version": {"nested": [1.5, "x", null, true]},
    "Cameras": [{
      "path": "blank://10,20,30,255", "alias": "kept", "width": 320, "height": 240,
      "snapshot": 1, "trigger cnt": 2, "trigger": [3, 4],
      "camera later key": 0.1,
      "image window cnt": 1,
      "Image Window": [{"source path": "blank://40,50,60,255", "dw": 80, "dh": 60, "window later key": "w"}],
      "matrix state cnt": 1,
      "Matrix State": [{"name": "n", "matrix later key": [7]}]
    }],
    "shape cnt": 1,
    "Shape": [{"xx": 1, "ww": 9, "hh": 9, "font": 3, "shape later key": -2}]
  })");
  ASSERT_TRUE(w->LoadSetup("in.json"));
  ASSERT_TRUE(w->SaveSetup("out.json"));
  for (const char* path : {".transmitting", ".\"command key\"", ".Immediate", ".\"immediate cnt\"",
                           ".\"from a later version\"", ".Cameras[0].snapshot", ".Cameras[0].trigger",
                           ".Cameras[0].\"camera later key\"", ".Cameras[0].\"Image Window\"[0].\"window later key\"",
                           ".Cameras[0].\"Matrix State\"[0].\"matrix later key\"", ".Shape[0].font",
                           ".Shape[0].\"shape later key\""}) {
    // A key missing from the output makes jq print null there but the value for the input, so each
    // dropped key fails with its path named.
    EXPECT_EQ(jq(path, "out.json"), jq(path, "in.json")) << path;
  }
  // Unknown keys of the top level come after the known ones, "Cameras" still last.
  EXPECT_EQ(jq("keys_unsorted | .[-2], .[-1]", "out.json"), "\"from a later version\"\n\"Cameras\"\n");
  ASSERT_TRUE(w->SaveSetup("again.json"));
  // A file saved from a load that kept foreign keys must itself save back the same.
  EXPECT_EQ(without_clock_lines(read_file("again.json")), without_clock_lines(read_file("out.json")));
}

TEST_F(SetupGui, RefusedFilesChangeNothing) {
  MyWin* w = Open({"blank://1,2,3,255", "blank://4,5,6,255"});
  w->speed_factor = 3;
  std::vector<int> ids;
  for (int i = 0; i < w->Sources().Count(); ++i) ids.push_back(w->Sources().At(i)->id);
  // Each text must be refused. The NUL case passes its length, 22 bytes: `{"speed factor": 1}` is
  // 19, then the NUL, "{" and "}". The char-pointer constructor would stop at the NUL.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"truncated", "{\"speed factor\": 1, \"Cameras\": [{\"path\": \"blank://"},
      {"not JSON", "speed factor = 1"},
      {"a bare array", "[{\"path\": \"blank://\"}]"},
      {"a number", "42"},
      {"NUL bytes", std::string("{\"speed factor\": 1}\0{}", 22)},
  };
  for (const auto& c : cases) {
    write_file("bad.json", c.text);
    ::testing::internal::CaptureStderr();
    // Every refusal must return false, print a line containing "Error: " on stderr, and set the
    // same status text.
    EXPECT_FALSE(w->LoadSetup("bad.json")) << c.name;
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error: "), std::string::npos) << c.name;
    EXPECT_EQ(w->StatusMessage(), "Error: Setup not loaded.") << c.name;
  }
  // A missing file is only checked for its return value.
  EXPECT_FALSE(w->LoadSetup("missing.json"));
  // Over 64 MiB: refused without reading it whole.
  ASSERT_EQ(truncate("huge.json", 0), -1);
  write_file("huge.json", "{");
  // (64 << 20) + 1 = 67,108,865 bytes, one past 64 MiB. The tail after "{" is zero bytes made by
  // truncate, not written by the test.
  ASSERT_EQ(truncate("huge.json", (64ll << 20) + 1), 0);
  EXPECT_FALSE(w->LoadSetup("huge.json"));
  std::vector<int> after;
  for (int i = 0; i < w->Sources().Count(); ++i) after.push_back(w->Sources().At(i)->id);
  // After all the refusals, the same sources in the same order and the speed factor set before are
  // all still there.
  EXPECT_EQ(after, ids);
  EXPECT_DOUBLE_EQ(w->speed_factor, 3);
}

TEST_F(SetupGui, HostileValuesAreClampedOrIgnored) {
  MyWin* w = Open({});
  std::string cameras;
  // 200 cameras. The check below expects 128 sources after the load.
  for (int i = 0; i < 200; ++i) cameras += std::string(i ? "," : "") + "{\"path\": \"blank://\", \"width\": 64, \"height\": 48}";
  std::string windows;
  for (int i = 0; i < 10000; ++i) windows += std::string(i ? "," : "") + "{\"source path\": \"blank://\"}";
  const std::string long_text(5000, 'x');
  // Each value is out of range or of the wrong shape. Speed 1e999 overflows to infinity and must
  // be ignored. Minimum fps becomes 20, output width -1, follow mode 7 gives coupling mode 0, and
  // status red 900 becomes 255. The audio list [1, "b"] becomes {"", "b"}, the 5000-character
  // format is cut to 4095, and the output lists of lengths 1, 0 and 1 give none.
  write_file("hostile.json", "{\"speed factor\": 1e999, \"minimum fps\": -1e308, \"output width\": 99999,"
                             " \"follow mode\": 7, \"status color r\": 900, \"source cnt\": -5, \"source\": [\"a\"],"
                             " \"audio source cnt\": 100000, \"audio source\": [1, \"b\"],"
                             " \"timestamp format\": \"" + long_text + "\","
                             " \"output path cnt\": 3, \"output name\": [\"n\"], \"output path\": [], \"output active\": [1],"
                             " \"Cameras\": [" + cameras + "], \"shape cnt\": 5000,"
                             " \"Shape\": [{\"xx\": 1}]}");
  // Read before the load because the infinite value must leave it as it was.
  const double speed = w->speed_factor;
  ASSERT_TRUE(w->LoadSetup("hostile.json"));
  EXPECT_EQ(w->Sources().Count(), 128);
  EXPECT_DOUBLE_EQ(w->speed_factor, speed);
  EXPECT_DOUBLE_EQ(w->minimum_fps, 20);
  EXPECT_EQ(w->Settings().output_width, -1);
  EXPECT_EQ(w->Settings().coupling_mode, 0);
  EXPECT_EQ(w->Gui().status_color_r, 255);
  EXPECT_EQ(w->Settings().audio_sources, (std::vector<std::string>{"", "b"}));
  EXPECT_EQ(w->Timestamp()->format.size(), 4095u);
  EXPECT_TRUE(w->OutputPaths().empty());  // the shortest list decides
  // 10,000 sub-windows of a camera: at most the slots a source has.
  write_file("windows.json", "{\"Cameras\": [{\"path\": \"blank://9,9,9,255\", \"image window cnt\": 10000,"
                             " \"Image Window\": [" + windows + "]}]}");
  ASSERT_TRUE(w->LoadSetup("windows.json"));
  ASSERT_GE(w->Sources().Count(), 1);
  int shown = 0;
  // Counts the filled sub-window slots of the first source. Ten thousand entries must not fill
  // more slots than a source has.
  for (const auto& sw : w->Sources().At(0)->sub_windows) shown += sw ? 1 : 0;
  EXPECT_LE(shown, kSubWindowSlots);
}

TEST_F(SetupGui, EmptyObjectRebuildsWithTheSameSettings) {
  MyWin* w = Open({"blank://1,2,3,255"});
  w->crop_output_y = 44;
  write_file("empty.json", "{}");
  // An empty object is a valid setup: it leaves no sources, and keys it does not name keep their
  // current values.
  ASSERT_TRUE(w->LoadSetup("empty.json"));
  EXPECT_EQ(w->Sources().Count(), 0);
  EXPECT_EQ(w->crop_output_y, 44);
  // A width given as text counts as 0: the source is made at the preferred size.
  write_file("w.json", "{\"Cameras\": [{\"path\": \"blank://7,7,7,255\", \"width\": \"640\"}]}");
  ASSERT_TRUE(w->LoadSetup("w.json"));
  ASSERT_EQ(w->Sources().Count(), 1);
  // 320 is the preferred width set by Open.
  EXPECT_EQ(w->Sources().At(0)->width, 320);
}

TEST_F(SetupGui, CameraFilesAddTheDisplayedSourceAgain) {
  MyWin* w = Open({"blank://90,80,70,255"});
  w->Sources().At(0)->effects.flip_vertical = 1;
  w->Sources().At(0)->alias = "cam";
  // Saves the displayed source, here the only one.
  ASSERT_TRUE(w->SaveCamera("cam.json"));
  EXPECT_EQ(jq(".path, .alias, .\"flip vertical\"", "cam.json"), "\"blank://90,80,70,255\"\n\"cam\"\n1\n");
  // Loading a camera file adds a new source, and it becomes the displayed one in slot 1.
  ASSERT_TRUE(w->LoadCamera("cam.json"));
  ASSERT_EQ(w->Sources().Count(), 2);
  EXPECT_EQ(w->Sources().At(1)->effects.flip_vertical, 1);
  EXPECT_EQ(w->DisplayedSlot(), 1);
  write_file("bad.json", "[1]");
  EXPECT_FALSE(w->LoadCamera("bad.json"));
  EXPECT_EQ(w->Sources().Count(), 2);
  // An unwritable place keeps nothing half written and says so.
  EXPECT_FALSE(w->SaveCamera("/dev/null/cam.json"));
  EXPECT_EQ(w->StatusMessage(), "Error: File did not open.");
  EXPECT_FALSE(w->SaveSetup("/dev/null/setup.json"));
  EXPECT_EQ(w->StatusMessage(), "Error: Unable to open file.");
}

TEST_F(SetupGui, ChoosersAskWithTheirTitlesAndNeverMoveTheWorkingDirectory) {
  MyWin* w = Open({"blank://5,5,5,255"});
  std::vector<std::string> asked;
  // The chooser is replaced by one that records title, pattern and starting place, and always
  // answers a name without an extension inside Setups.
  w->ask_file = [&](const char* title, const char* pattern, const char* directory, bool) {
    asked.push_back(std::string(title) + "|" + pattern + "|" + directory);
    return std::string(work_->path() + "/Setups/named");
  };
  char before[4096];
  ASSERT_TRUE(getcwd(before, sizeof before));
  // Both calls take no file name, so each must go through the chooser.
  w->SaveSetup();
  w->LoadSetup();
  char after[4096];
  ASSERT_TRUE(getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);
  ASSERT_EQ(asked.size(), 2u);
  // The save chooser starts on a default file name, while the load chooser starts on the folder
  // and has its own title text.
  EXPECT_EQ(asked[0], "Select a setup file|*.json|./Setups/sample.json");
  EXPECT_EQ(asked[1], "Select a setup file,|*.json|./Setups");
  // The name without an extension was saved with ".json"; the folder was made.
  EXPECT_EQ(access("Setups/named.json", R_OK), 0);
}

TEST_F(SetupGui, SnapshotBringsBackTheSourcesInOrder) {
  MyWin* w = Open({"blank://1,1,1,255", "blank://2,2,2,255"});
  w->Sources().At(1)->alias = "second";
  w->crop_output_x = 5;
  // The snapshot is a binary start file, loaded with LoadStartFile rather than LoadSetup.
  ASSERT_TRUE(w->SaveSnapshot("setup.bin"));
  w = Reopen();
  ASSERT_TRUE(w->LoadStartFile("setup.bin"));
  EXPECT_EQ(Paths(), (std::vector<std::string>{"blank://1,1,1,255", "blank://2,2,2,255"}));
  EXPECT_EQ(w->Sources().At(1)->alias, "second");
  EXPECT_EQ(w->crop_output_x, 5);
  // Wrong tag, short file: refused, nothing changes.
  const std::string good = read_file("setup.bin");
  std::string wrong = good;
  // Changes byte 4 of the tag and leaves the rest of the file as saved.
  wrong[4] = 'X';
  // The cases are the changed tag, half the file, the first 2 bytes, and a 4-byte text given with
  // its length because it contains NULs.
  const std::string cases[] = {wrong, good.substr(0, good.size() / 2), good.substr(0, 2), std::string("\x7f\0\0\0", 4)};
  for (const std::string& bad : cases) {
    write_file("bad.bin", bad);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(w->LoadStartFile("bad.bin"));
    ::testing::internal::GetCapturedStderr();
    // After each refused file, the two sources loaded before are still there.
    EXPECT_EQ(w->Sources().Count(), 2);
  }
}

namespace {

// A value of its own for entry `i`, inside the entry's range, written through its binding.
void set_distinct(const KeyDesc& d, const FieldRef& f, int i) {
  // Bounds beyond ±1e6 are treated as open. The low end then becomes 0 and the high end 100,000
  // above it. Example: lo = -1e9, hi = 1e9, i = 3 gives span 0..100000 and whole = 0 + (5 %
  // 100001) = 5. With lo = 0 and hi = 10, i = 3 also gives 5 % 11 = 5.
  const double span_lo = d.lo < -1e6 ? 0 : d.lo;
  const double span_hi = d.hi > 1e6 ? span_lo + 100000 : d.hi;
  const double whole = span_lo + ((i + 2) % static_cast<int>(span_hi - span_lo + 1));
  if (f.i) *f.i = static_cast<int>(whole);
  if (f.b) *f.b = true;
  if (f.l) *f.l = 1000 + i;
  if (f.d || f.f) {
    // Steps of 0.125 are exact in binary, so the text round-trips without rounding. Example: lo =
    // 0, hi = 1, i = 10 gives 1.375, which is over the top, so the middle 0.5 is used instead.
    double v = span_lo + 0.125 * (i + 1);
    if (v > span_hi) v = span_lo + (span_hi - span_lo) * 0.5;
    if (f.d) *f.d = v;
    if (f.f) *f.f = static_cast<float>(v);
  }
  // Strings and lists carry a quote and a backslash so escaping is checked on every string key.
  if (f.s) *f.s = "t" + std::to_string(i) + " \"q\" \\";
  if (f.sl) *f.sl = {"a" + std::to_string(i), "b\"" + std::to_string(i)};
  if (f.il) *f.il = {i, i + 1};
  if (f.dl) *f.dl = {i + 0.5};
  if (f.rgb) *f.rgb = Rgb{i % 256, (i * 3) % 256, (i * 7) % 256};
}

// The value as the writer would put it in the file, whatever its type. Comparing these texts
// compares every kind of field the same way.
std::string value_text(const KeyDesc& d, const FieldRef& f) {
  JsonWriter out;
  write_key(out, d, f);
  return out.Finish();
}

// Keys whose value starts work or follows the clock or the window: set elsewhere in the tests.
bool plain_key(const KeyDesc& d) {
  // Keys that are kept, derived, timed, creating, legacy or not written to a setup are skipped.
  // Their values cannot be expected to come back unchanged.
  if (d.flags & (kKept | kDerived | kTimeDependent | kCreates | kLegacy | kNotInSetup)) return false;
  // "trigger" holds slots of sources, which a load of one source cannot keep.
  for (const char* busy : {"record all", "triggers requested", "record desktop", "split", "disregard settings", "trigger"})
    if (std::strcmp(d.key, busy) == 0) return false;
  return true;
}

}  // namespace

// Sets every plain key of the main window and of its one source to a value of its own. It saves,
// loads into a fresh window, and compares each key's written text.
TEST_F(SetupGui, EveryPlainKeyOfTheWindowAndTheSourceSurvivesASaveAndALoad) {
  MyWin* w = Open({"blank://12,34,56,255"});
  MainSubjects subjects = w->SetupSubjects();
  std::vector<std::pair<const MainKey*, std::string>> main_values;
  int i = 0;
  for (const MainKey* e : main_file_keys(0)) {
    if (!plain_key(e->d) || !e->bind) continue;
    // The counter runs on across main and source keys, so no two entries get the same value.
    set_distinct(e->d, e->bind(subjects), i++);
    main_values.emplace_back(e, value_text(e->d, e->bind(subjects)));
  }
  SourceSubjects source{w->Sources().At(0), nullptr};
  std::vector<std::pair<const SourceKey*, std::string>> source_values;
  for (const SourceKey* e : source_keys()) {
    if (!plain_key(e->d) || !e->bind) continue;
    set_distinct(e->d, e->bind(source), i++);
    source_values.emplace_back(e, value_text(e->d, e->bind(source)));
  }
  // Lower bounds on the key counts, so the loop cannot pass after checking almost nothing.
  ASSERT_GT(main_values.size(), 60u);
  ASSERT_GT(source_values.size(), 40u);
  ASSERT_TRUE(w->SaveSetup("all.json"));

  w = Reopen();
  ASSERT_TRUE(w->LoadSetup("all.json"));
  // The bindings must be taken again from the new window, since the old one was deleted by Reopen.
  subjects = w->SetupSubjects();
  for (const auto& [e, text] : main_values) EXPECT_EQ(value_text(e->d, e->bind(subjects)), text) << e->d.key;
  ASSERT_EQ(w->Sources().Count(), 1);
  // The same goes for the source, which is now the new window's first source.
  source.camera = w->Sources().At(0);
  for (const auto& [e, text] : source_values) EXPECT_EQ(value_text(e->d, e->bind(source)), text) << e->d.key;
}

namespace {

// Threads of this process, less the encoders' finishing worker, which starts with the first finished
// file and serves the whole run.
int task_count() {
  // Counts the entries of /proc/self/task, skipping "." and "..", and reads each thread's name. A
  // thread that ends before its name is read gives an empty name and is still counted.
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      n += name != "tav-finish";
    }
    closedir(d);
  }
  return n;
}

}  // namespace

// Records from a real window with two sources and one audio source named through its alias. The
// small 64 x 36 size keeps encoding cheap.
class SetupLoadWhileRecording : public WindowTest {
 protected:
  MyWin* Open() {
    StartSettings settings;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 64;
    settings.preferred_height = 36;
    settings.audio_sources = {"pipe_source[alias=Line In]"};
    settings.sources = {"blank://0,255,0,255", "blank://0,0,255,255"};
    window_ = new MyWin(800, 600, "Tavrik", settings, false);
    window_->end();
    window_->Audio()->SelectAudio({"Line In"});
    window_->show();
    return window_;
  }
  // Drives frames by hand for `ms` of wall time: schedule, draw into the window's context, then
  // handle events for up to 5 ms.
  void Cycles(int ms) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
      window_->Scheduled();
      window_->make_current();
      window_->draw();
      Fl::wait(0.005);
    }
  }
  // Frames the window's own timer draws in `ms`, nothing driven by hand.
  long long TimerFrames(int ms) {
    const long long first = window_->CycleNumber();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) Fl::wait(0.01);
    return window_->CycleNumber() - first;
  }
};

TEST_F(SetupLoadWhileRecording, ABadLoadChangesNothingAndAGoodOneFinishesTheTake) {
  MyWin* w = Open();
  Cycles(300);
  ASSERT_TRUE(w->SaveSetup("same.json"));
  // Taken before recording starts, so threads made by the take must be gone again by the end.
  const int base_tasks = task_count();
  Camera* source = w->Sources().At(0);
  w->RecordOn(source);
  Cycles(1200);
  ASSERT_EQ(source->recording, 1);
  // Adds the frame timer only if it is not already set, so there is exactly one.
  if (!Fl::has_timeout(my_window_cb, w)) Fl::add_timeout(0.0, my_window_cb, w);
  // The rate while recording is the reference for the rate after the load, and must be above 5
  // frames a second.
  const long long recording_rate = TimerFrames(1000);
  ASSERT_GT(recording_rate, 5);
  write_file("bad.json", "{\"Cameras\": [");
  ::testing::internal::CaptureStderr();
  // A truncated file while recording must be refused, leaving the same source object and its
  // recording running.
  EXPECT_FALSE(w->LoadSetup("bad.json"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(w->Sources().At(0), source);
  EXPECT_EQ(source->recording, 1);
  Cycles(300);

  // Loading a good setup ends the take: nothing records afterwards, and its single muxed file
  // decodes to more than 20 frames.
  ASSERT_TRUE(w->LoadSetup("same.json"));
  EXPECT_EQ(w->Sources().Count(), 2);
  EXPECT_EQ(w->recording_active, 0);
  // The take's file was finished: it is whole and plays for the time recorded.
  const std::vector<std::string> files = Files("muxed_video_");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(decoded_frame_count(files[0]), 20);
  // One timer, and no thread left behind: the count comes back to what it was before the take.
  Cycles(500);
  int tasks = task_count();
  // Gives threads up to 60 × 50 ms more to end before comparing counts.
  for (int i = 0; i < 60 && tasks != base_tasks; ++i) {
    Cycles(50);
    tasks = task_count();
  }
  // On failure, prints the names of all threads of the process.
  EXPECT_EQ(tasks, base_tasks) << shell_text("cat /proc/" + std::to_string(getpid()) + "/task/*/comm");
  // The frame timer runs on once, as before: not stopped, not doubled, not slowed by anything left over.
  ASSERT_TRUE(Fl::has_timeout(my_window_cb, w));
  const long long loaded_rate = TimerFrames(1000);
  // The rate must stay within half and 1.5 times (+2) of the recording rate. For 30 frames, 15 to
  // 47 pass.
  EXPECT_GE(loaded_rate * 2, recording_rate) << loaded_rate << " frames a second after the load";
  EXPECT_LE(loaded_rate, recording_rate * 3 / 2 + 2) << loaded_rate << " frames a second after the load";
}

TEST_F(SetupGui, CameraFileTextMatchesTheGoldenFile) {
  // The alias comes from the bracket suffix of the source string and contains quotes, so escaping
  // shows in the golden text.
  MyWin* w = Open({"blank://10,20,30,255[alias=Golden \"cam\"]"});
  Camera* c = w->Sources().At(0);
  c->effects.brightness = 0.75;
  c->split_names = {"x\\y"};
  // Drawn a few times, so that the sizes and the place on screen are those of a running source.
  for (int i = 0; i < 200 && w->CycleNumber() < 5; ++i) Fl::wait(0.02);
  ASSERT_TRUE(w->SaveCamera("golden.json"));
  const std::string golden = std::string(SETUP_FIXTURE_DIR) + "/camera_golden.json";
  // With the variable set, the golden file is rewritten from this run, and the comparison after it
  // passes trivially.
  if (std::getenv("TAVRIK_WRITE_GOLDEN")) write_file(golden, read_file("golden.json"));
  EXPECT_EQ(read_file("golden.json"), read_file(golden));
}
