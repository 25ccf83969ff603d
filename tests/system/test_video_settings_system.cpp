// "video_settings.json" across runs of the real program: "Close" in "Video Settings" writes what the
// next start restores, the file replaces the command line unless settings are disregarded, a stored
// main-window recording starts by itself, and a file that does not parse is told and changes nothing.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;
// These identifiers are given to ClickButton and ButtonPlace to find the panel's "Video Settings"
// button and the "Close" button of its window.
const std::string kPanelButton = "Video Settings|(null)|Tavrik";
const std::string kCloseButton = "Close|Video Settings";

// Starts the program with no scans and a 1000x900 main window, plus any extra options, and has it
// dump its widgets to widgets.txt; returns 0 when no window appears, otherwise waits one more
// second for the window to settle.
unsigned long start(ProgramRun& run, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--no_scan",         "--no_placard", "--no_audio_scan", "--main_width=1000",
                                   "--main_height=900", "--retain_commands"};
  args.insert(args.end(), extra.begin(), extra.end());
  run.Start(kTavrik, args, {{"TAVRIK_WIDGET_DUMP", run.Dir() + "/widgets.txt"}});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  if (window) pause_ms(1000);
  return window;
}

// Opens "Video Settings" from the command panel and presses its "Close"; true once the file is there.
bool close_video_settings(ProgramRun& run) {
  if (!run.ClickButton(kPanelButton)) return false;
  // Polls every 100 ms until the Close button has a place, giving up after about five seconds.
  for (int waited = 0; !run.ButtonPlace(kCloseButton, nullptr, nullptr, nullptr, nullptr, nullptr); waited += 100) {
    if (waited > 5000) return false;
    pause_ms(100);
  }
  // A short pause after the button appears, before it is clicked.
  pause_ms(300);
  if (!run.ClickButton(kCloseButton)) return false;
  // The file counts as written once this tab-indented key appears in it, since a file read earlier
  // in the test is written as one line without tabs.
  return run.WaitForText("video_settings.json", "\n\t\"html background\": ", 5000);
}

using JsonPtr = std::unique_ptr<cJSON, void (*)(cJSON*)>;
// Returns a null pointer when the text does not parse; cJSON_Delete frees the tree when the
// pointer goes out of scope.
JsonPtr parse(const std::string& text) { return JsonPtr(cJSON_Parse(text.c_str()), cJSON_Delete); }

// Every key of the file with a value other than its default, the format with a double quote and a
// backslash; written on one line in another order, so that the file the program writes differs.
const std::map<std::string, std::string> kStored = {
    {"output width", "640"},
    {"output height", "360"},
    {"forced fps", "12"},
    {"speed factor", "1.75"},
    {"minimum fps", "33"},
    {"stream only", "1"},
    {"audio", "0"},
    {"muxing", "0"},
    {"embed pip", "1"},
    {"tag recognized", "1"},
    {"record all", "1"},
    {"frame scaling", "0"},
    {"crop scaling", "1"},
    {"crop output", "1"},
    {"crop output x", "7"},
    {"crop output y", "9"},
    {"single stream", "0"},
    {"timestamp", "1"},
    {"timestamp format", "\"%h:%m \\\"on air\\\" C:\\\\cam\""},
    {"timestamp rr", "1"},
    {"timestamp gg", "2"},
    {"timestamp bb", "3"},
    {"timestamp aa", "4"},
    {"timestamp background rr", "250"},
    {"timestamp background gg", "251"},
    {"timestamp background bb", "252"},
    {"timestamp background aa", "253"},
    {"timestamp font sz", "31"},
    {"timestamp position x", "12"},
    {"timestamp position y", "44"},
    {"html background", "1"},
};

TEST(VideoSettingsSystem, CloseThenARestartRestoresEveryKeyOfTheFile) {
  REQUIRE_DISPLAY();
  std::string stored = "{";
  // kStored is sorted by key, so walking it backwards gives the reverse order; only the first
  // entry goes in without a leading comma.
  for (auto it = kStored.rbegin(); it != kStored.rend(); ++it)
    stored += (it == kStored.rbegin() ? "\"" : ", \"") + it->first + "\": " + it->second;
  stored += "}";
  const JsonPtr expected = parse(stored);
  ASSERT_NE(expected, nullptr) << stored;

  std::string first;
  {
    ProgramRun run;
    std::ofstream(run.Dir() + "/video_settings.json") << stored;
    const unsigned long window = start(run, {});
    ASSERT_NE(window, 0u) << run.Err();
    ASSERT_TRUE(close_video_settings(run)) << run.Err();
    first = read_file(run.Dir() + "/video_settings.json");
    exit_with_escape(run, window);
  }
  const JsonPtr written = parse(first);
  ASSERT_NE(written, nullptr) << first;
  // The count must match, so the program writes no keys beyond the ones stored.
  EXPECT_EQ(cJSON_GetArraySize(written.get()), static_cast<int>(kStored.size())) << first;
  for (const auto& [key, value] : kStored) {
    const cJSON* want = cJSON_GetObjectItemCaseSensitive(expected.get(), key.c_str());
    const cJSON* got = cJSON_GetObjectItemCaseSensitive(written.get(), key.c_str());
    ASSERT_NE(got, nullptr) << key << "\n" << first;
    // cJSON_Compare with 1 compares case-sensitively and in depth, so the timestamp format with
    // its quotes and backslash has to come back unchanged.
    EXPECT_TRUE(cJSON_Compare(want, got, 1)) << key << "\n" << first;
  }

  // Started on the file the program wrote, its settings are those of the file: with the file gone,
  // "Close" writes the same text again.
  ProgramRun run;
  std::ofstream(run.Dir() + "/video_settings.json") << first;
  const unsigned long window = start(run, {});
  ASSERT_NE(window, 0u) << run.Err();
  // The file is deleted before Close, so whatever is read afterwards was written by this run.
  ASSERT_EQ(std::remove((run.Dir() + "/video_settings.json").c_str()), 0);
  ASSERT_TRUE(close_video_settings(run)) << run.Err();
  EXPECT_EQ(read_file(run.Dir() + "/video_settings.json"), first);
  exit_with_escape(run, window);
}

TEST(VideoSettingsSystem, TheFileReplacesTheCommandLineUnlessSettingsAreDisregarded) {
  REQUIRE_DISPLAY();
  struct Case {
    bool disregard;
    int width, single_stream, timestamp, embed_pip;
  };
  // Without --disregard_settings the file's values win: width 640, single stream 1, timestamp 0,
  // embed pip 0. With it, the command line's values win: 800, then 0 because of --multi_stream,
  // then 1 and 1.
  for (const Case& c : {Case{false, 640, 1, 0, 0}, Case{true, 800, 0, 1, 1}}) {
    SCOPED_TRACE(c.disregard ? "--disregard_settings" : "settings read");
    ProgramRun run;
    std::ofstream(run.Dir() + "/video_settings.json")
        << R"({"output width": 640, "single stream": 1, "timestamp": 0, "embed pip": 0})";
    std::vector<std::string> args = {"--output_width=800", "--multi_stream", "--timestamp", "--embed_pip"};
    if (c.disregard) args.push_back("--disregard_settings");
    const unsigned long window = start(run, args);
    ASSERT_NE(window, 0u) << run.Err();
    ASSERT_TRUE(close_video_settings(run)) << run.Err();
    const JsonPtr written = parse(read_file(run.Dir() + "/video_settings.json"));
    ASSERT_NE(written, nullptr);
    auto number = [&](const char* key) {
      const cJSON* item = cJSON_GetObjectItemCaseSensitive(written.get(), key);
      // -100 marks a key that is missing or is not a number.
      return cJSON_IsNumber(item) ? item->valueint : -100;
    };
    EXPECT_EQ(number("output width"), c.width);
    EXPECT_EQ(number("single stream"), c.single_stream);
    EXPECT_EQ(number("timestamp"), c.timestamp);
    EXPECT_EQ(number("embed pip"), c.embed_pip);
    exit_with_escape(run, window);
  }
}

long long file_size(const std::string& path) {
  struct stat st{};
  // Returns -1 when stat fails, for example when the file does not exist.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

TEST(VideoSettingsSystem, AStoredMainWindowRecordingStartsByItself) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  std::ofstream(run.Dir() + "/video_settings.json") << R"({"record all": 1})";
  const unsigned long window = start(run, {});
  ASSERT_NE(window, 0u) << run.Err();
  const long long early = file_size(run.Dir() + "/global.bin");
  // The header is 16 bytes, so the file has to be at least that big by the time the window is
  // found and one second has passed.
  ASSERT_GE(early, 16) << "the file and its header are made by the first timer tick";
  pause_ms(1500);
  EXPECT_GT(file_size(run.Dir() + "/global.bin"), early) << "pictures of the window are added";
  exit_with_escape(run, window);
  // ffprobe decodes the whole video stream and reports how many frames it read; the .mov file only
  // has to exist after the program has ended.
  const std::string frames = shell_output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                          "stream=nb_read_frames -of csv=p=0 '" + run.Dir() + "/global.mov'");
  EXPECT_GT(std::atoi(frames.c_str()), 10) << "encoded when the program ends";
}

TEST(VideoSettingsSystem, AFileThatDoesNotParseIsToldAndChangesNothing) {
  REQUIRE_DISPLAY();
  ProgramRun run;
  // The text breaks off after a trailing comma, so the whole file is rejected, record all
  // included.
  std::ofstream(run.Dir() + "/video_settings.json") << R"({"record all": 1, "output width": 640,)";
  const unsigned long window = start(run, {"--output_width=800"});
  ASSERT_NE(window, 0u) << run.Err();
  EXPECT_NE(run.Err().find("Error: JSON Error before: "), std::string::npos) << run.Err();
  ASSERT_TRUE(close_video_settings(run)) << run.Err();
  const std::string text = read_file(run.Dir() + "/video_settings.json");
  // The width from the command line is kept, and recording stays off, so no global.bin is made.
  EXPECT_NE(text.find("\t\"output width\": 800,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t\"record all\": 0,\n"), std::string::npos) << text;
  EXPECT_EQ(file_size(run.Dir() + "/global.bin"), -1);
  exit_with_escape(run, window);
}

}  // namespace
