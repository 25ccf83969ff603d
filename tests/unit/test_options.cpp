// Command-line parsing: defaults, order rules, limits, the --ptz= modifiers and the help text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/options.h"

namespace {

// Runs only the second pass on a default-built StartSettings, so every test here sees second-pass
// results. First-pass options still reach it but are skipped, as the test of unknown options
// shows.
StartSettings parse(const std::vector<std::string>& args) {
  StartSettings s;
  parse_second_pass(args, s);
  return s;
}

// Pins the defaults that later tests compare against; for example, the order table expects 1920
// for both widths when no size option is given.
TEST(Options, DefaultsWithoutArguments) {
  StartSettings s = parse({});
  EXPECT_EQ(s.preferred_width, 1920);
  EXPECT_EQ(s.preferred_height, 1080);
  EXPECT_EQ(s.OutputWidth(), 1920);
  EXPECT_EQ(s.DisplayedHeight(), 1080);
  EXPECT_EQ(s.fps, 30);
  EXPECT_DOUBLE_EQ(s.interval, 0.01);
  EXPECT_EQ(s.container, "mov");
  EXPECT_EQ(s.audio, 1);
  EXPECT_EQ(s.buffered, 0);
  EXPECT_EQ(s.scan, 1);
  EXPECT_EQ(s.audio_scan, 1);
  EXPECT_EQ(s.single_stream, 1);
  EXPECT_EQ(s.jpeg_streaming_port, 20000);
  EXPECT_EQ(s.streaming_audio_rate, 44100);
  EXPECT_DOUBLE_EQ(s.pip_x, 0.74);
  EXPECT_DOUBLE_EQ(s.pip_y, 0.73);
  EXPECT_DOUBLE_EQ(s.pip_size, 0.25);
  EXPECT_EQ(s.pip_highlight, (std::array<int, 3>{{255, 255, 255}}));
  EXPECT_EQ(s.multipip, 0);
  EXPECT_EQ(s.desktop_area, (std::array<int, 4>{{-1, -1, -1, -1}}));
  EXPECT_DOUBLE_EQ(s.forced_scale, 1.0);
  EXPECT_TRUE(s.errors.empty());
  // DetectorFiles returns three names: the config, the weights and the class names. Slot 1, the
  // weights, is checked in the DetectorFiles test.
  auto files = s.DetectorFiles();
  EXPECT_EQ(files[0], "yolov3-openimages.cfg");
  EXPECT_EQ(files[2], "openimages.names");
}

// The first pass reads only its own options into FirstPassSettings; --source=0 belongs to the
// second pass and changes nothing here.
TEST(Options, FirstPassDefaultsAndOverrides) {
  FirstPassSettings f = parse_first_pass({});
  EXPECT_TRUE(f.html_renderer);
  EXPECT_FALSE(f.light_mode);
  EXPECT_TRUE(f.placard);
  EXPECT_EQ(f.help_count, 0);

  f = parse_first_pass({"--light_mode", "--help", "--no_placard", "--dark_mode", "--help",
                        "--message_delay=1500", "--no_html_renderer", "--source=0"});
  EXPECT_FALSE(f.light_mode);  // the last of the two modes wins
  // Each --help counts, so two of them give 2 rather than a plain true.
  EXPECT_EQ(f.help_count, 2);
  EXPECT_FALSE(f.placard);
  EXPECT_FALSE(f.html_renderer);
  EXPECT_EQ(f.message_delay_us, 1500);
}

TEST(Options, SecondPassSkipsFirstPassOptionsAndReportsUnknown) {
  // --help and --light_mode belong to the first pass and --auto_scale is a known second-pass
  // option, so only the two unknown arguments are reported. They come in command-line order, each
  // as one full line ending in a newline.
  StartSettings s = parse({"--help", "--light_mode", "--bogus", "--auto_scale", "-x"});
  ASSERT_EQ(s.errors.size(), 2u);
  EXPECT_EQ(s.errors[0], "Error: Unknown option \"--bogus\".\n");
  EXPECT_EQ(s.errors[1], "Error: Unknown option \"-x\".\n");
}

// Picture sizes outside 16..16384 are refused with a message, before any window exists; the setting
// keeps its value.
struct SizeCase {
  // The whole argument, option name included.
  const char* arg;
  // True when the value must be rejected with an error.
  bool refused;
};
// gtest prints parameters through a matching PrintTo, so a failing case shows its argument instead
// of a raw byte dump.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.arg; }

class PictureSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PictureSizes, OutsideSixteenTo16384AreRefused) {
  const SizeCase& c = GetParam();
  // A fresh default object gives the values that a refused argument must leave untouched.
  const StartSettings defaults;
  const StartSettings s = parse({c.arg});
  // Keeps everything up to and including '='. For "--width=15", find gives 7 and the prefix is
  // "--width=", so the expected message is: Error: --width= takes a size from 16 to 16384, not
  // "15".
  const std::string option = std::string(c.arg).substr(0, std::string(c.arg).find('=') + 1);
  if (c.refused) {
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_EQ(s.errors[0], "Error: " + option + " takes a size from 16 to 16384, not \"" +
                               std::string(c.arg).substr(option.size()) + "\".\n");
    EXPECT_EQ(s.preferred_width, defaults.preferred_width);
    EXPECT_EQ(s.preferred_height, defaults.preferred_height);
    EXPECT_EQ(s.OutputWidth(), defaults.OutputWidth());
    EXPECT_EQ(s.OutputHeight(), defaults.OutputHeight());
    EXPECT_EQ(s.DisplayedWidth(), defaults.DisplayedWidth());
    EXPECT_EQ(s.DisplayedHeight(), defaults.DisplayedHeight());
  } else {
    // The streamed message is only built when the check fails, so errors[0] is read only when the
    // vector has an entry.
    EXPECT_TRUE(s.errors.empty()) << s.errors[0];
  }
}

// Covers both ends of the range (15 and 16, 16384 and 16385), a negative value, a number too big
// for int, text, and each of the six size options.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureSizes,
    ::testing::Values(SizeCase{"--width=-1", true}, SizeCase{"--width=15", true}, SizeCase{"--width=16", false},
                      SizeCase{"--width=16384", false}, SizeCase{"--height=16385", true},
                      SizeCase{"--height=99999999999", true}, SizeCase{"--width=abc", true},
                      SizeCase{"--output_width=0", true}, SizeCase{"--output_height=-720", true},
                      SizeCase{"--display_width=20000", true}, SizeCase{"--display_height=720", false}));

// Order rules: each case is a command line and the values it must give.
struct OrderCase {
  // One command line, in the order given to the parser.
  std::vector<std::string> args;
  // Expected audio and buffered flags, and the widths read back through OutputWidth and
  // DisplayedWidth.
  int audio, buffered, output_width, display_width;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  for (const auto& a : c.args) *os << a << ' ';
}

class OptionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OptionOrder, LaterOptionsAndTheirRules) {
  const OrderCase& c = GetParam();
  StartSettings s = parse(c.args);
  EXPECT_EQ(s.audio, c.audio);
  EXPECT_EQ(s.buffered, c.buffered);
  EXPECT_EQ(s.OutputWidth(), c.output_width);
  EXPECT_EQ(s.DisplayedWidth(), c.display_width);
}

// --no_audio clears audio only when --buffered came before it. A later --streaming turns buffered
// off and audio back on. --no_audio_scan never touches audio. --width sets both widths; a later
// --output_width or --display_width overrides only its own width, while a later --width overrides
// both.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionOrder,
    ::testing::Values(
        OrderCase{{"--no_audio"}, 1, 0, 1920, 1920},
        OrderCase{{"--no_audio", "--buffered"}, 1, 1, 1920, 1920},
        OrderCase{{"--buffered", "--no_audio"}, 0, 1, 1920, 1920},
        OrderCase{{"--buffered", "--no_audio", "--streaming=rtmp://h/app/k"}, 1, 0, 1920, 1920},
        OrderCase{{"--no_audio_scan"}, 1, 0, 1920, 1920},
        OrderCase{{"--buffered", "--no_audio_scan"}, 1, 1, 1920, 1920},
        OrderCase{{"--width=640", "--output_width=1280"}, 1, 0, 1280, 640},
        OrderCase{{"--output_width=1280", "--width=640"}, 1, 0, 640, 640},
        OrderCase{{"--display_width=800", "--width=640"}, 1, 0, 640, 640},
        OrderCase{{"--width=640", "--display_width=800"}, 1, 0, 640, 800}));

// find_option matches flags by their whole name, so --no_audio is not taken as a prefix of
// --no_audio_scan. Names ending in '=' match any argument that starts with them, and unknown names
// give nullptr.
TEST(Options, NoAudioScanIsItsOwnOption) {
  StartSettings s = parse({"--buffered", "--no_audio_scan"});
  EXPECT_EQ(s.audio_scan, 0);
  EXPECT_EQ(s.audio, 1);
  EXPECT_EQ(find_option("--no_audio_scan")->name, std::string("--no_audio_scan"));
  EXPECT_EQ(find_option("--no_audio")->name, std::string("--no_audio"));
  EXPECT_EQ(find_option("--transition_plugin_file=x")->name, std::string("--transition_plugin_file="));
  EXPECT_EQ(find_option("--filter_plugin=x")->name, std::string("--filter_plugin="));
  EXPECT_EQ(find_option("--nothing"), nullptr);
}

// read picks one field out of the parsed settings as a double, so one table can check fields of
// different types.
struct ValueCase {
  std::string arg;
  double (*read)(const StartSettings&);
  double expected;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.arg; }

class OptionValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OptionValues, Reads) {
  StartSettings s = parse({GetParam().arg});
  EXPECT_DOUBLE_EQ(GetParam().read(s), GetParam().expected) << GetParam().arg;
}

// Out-of-range --forced_scale values (1000, 0.001) fall back to 1.0, while 100 is kept. Numeric
// options read the leading number: "25fps" gives 25 and "abc" gives 0. The JPEG port is the number
// after the last colon, also after a bracketed IPv6 address. --lock_panels sets the four retain
// flags so that their sum is 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionValues,
    ::testing::Values(
        ValueCase{"--forced_scale=1000", [](const StartSettings& s) { return s.forced_scale; }, 1.0},
        ValueCase{"--forced_scale=0.001", [](const StartSettings& s) { return s.forced_scale; }, 1.0},
        ValueCase{"--forced_scale=1.5", [](const StartSettings& s) { return s.forced_scale; }, 1.5},
        ValueCase{"--forced_scale=100", [](const StartSettings& s) { return s.forced_scale; }, 100.0},
        ValueCase{"--streaming_audio_quality=good", [](const StartSettings& s) { return double(s.streaming_audio_rate); }, 11025},
        ValueCase{"--streaming_audio_quality=better", [](const StartSettings& s) { return double(s.streaming_audio_rate); }, 22050},
        ValueCase{"--streaming_audio_quality=excellent", [](const StartSettings& s) { return double(s.streaming_audio_rate); }, 44100},
        ValueCase{"--multipip=left", [](const StartSettings& s) { return double(s.multipip); }, 2},
        ValueCase{"--multipip=top", [](const StartSettings& s) { return double(s.multipip); }, 3},
        ValueCase{"--multipip=bottom", [](const StartSettings& s) { return double(s.multipip); }, 4},
        ValueCase{"--multipip=diagonal", [](const StartSettings& s) { return double(s.multipip); }, 1},
        ValueCase{"--fps=25fps", [](const StartSettings& s) { return double(s.fps); }, 25},
        ValueCase{"--fps=abc", [](const StartSettings& s) { return double(s.fps); }, 0},
        ValueCase{"--interval=0.04s", [](const StartSettings& s) { return s.interval; }, 0.04},
        ValueCase{"--jpeg_streaming=host.example:2345", [](const StartSettings& s) { return double(s.jpeg_streaming_port); }, 2345},
        ValueCase{"--jpeg_streaming=[::1]:7000", [](const StartSettings& s) { return double(s.jpeg_streaming_port); }, 7000},
        ValueCase{"--flip=horizontal", [](const StartSettings& s) { return double(s.flip); }, 1},
        ValueCase{"--pip_size=0.5", [](const StartSettings& s) { return s.pip_size; }, 0.5},
        ValueCase{"--display_recording_camera", [](const StartSettings& s) { return double(s.coupling_mode); }, 1},
        ValueCase{"--recording_follows_display", [](const StartSettings& s) { return double(s.coupling_mode); }, 2},
        ValueCase{"--multi_stream", [](const StartSettings& s) { return double(s.single_stream); }, 0},
        ValueCase{"--lock_panels", [](const StartSettings& s) { return double(s.retain_commands + s.retain_cameras + s.retain_audio + s.retain_ptz); }, 4}));

// --record_desktop is a flag that also takes an optional list. Given values fill desktop_area from
// the front, missing ones stay -1, and values past the fourth are dropped.
TEST(Options, RecordDesktopArea) {
  StartSettings s = parse({"--record_desktop=10,20"});
  EXPECT_EQ(s.record_desktop, 1);
  EXPECT_EQ(s.desktop_area, (std::array<int, 4>{{10, 20, -1, -1}}));
  s = parse({"--record_desktop", "--record_desktop=1,2,3,4,5"});
  EXPECT_EQ(s.record_desktop, 1);  // a flag: one desktop source however often it is given
  EXPECT_EQ(s.desktop_area, (std::array<int, 4>{{1, 2, 3, 4}}));
  s = parse({"--record_desktop"});
  EXPECT_EQ(s.desktop_area, (std::array<int, 4>{{-1, -1, -1, -1}}));
}

// 130 sources, 12 PTZ ports and 1030 filter plug-ins exceed the caps of 128, 9 and 1024. The first
// entries are kept and later ones are dropped, so the last source is clip127 and the last port is
// /dev/ttyUSB8.
TEST(Options, ListsAreCapped) {
  std::vector<std::string> args;
  for (int i = 0; i < 130; ++i) args.push_back("--source=clip" + std::to_string(i) + ".mp4");
  for (int i = 0; i < 12; ++i) args.push_back("--ptz=/dev/ttyUSB" + std::to_string(i));
  for (int i = 0; i < 1030; ++i) args.push_back("--filter_plugin=f" + std::to_string(i));
  StartSettings s = parse(args);
  ASSERT_EQ(s.sources.size(), 128u);
  EXPECT_EQ(s.sources.back(), "clip127.mp4");
  ASSERT_EQ(s.ptz.size(), 9u);
  EXPECT_EQ(s.ptz.back().path, "/dev/ttyUSB8");
  EXPECT_EQ(s.filter_plugins.size(), 1024u);
}

TEST(Options, ContainerNameIsLimited) {
  // A 300-character container name is cut to 254 characters.
  StartSettings s = parse({"--container=" + std::string(300, 'x')});
  EXPECT_EQ(s.container.size(), 254u);
}

// COCO selects yolov3.weights. The three explicit files replace the default set only when all
// three are given, and then they win over --yolo_model.
TEST(Options, DetectorFiles) {
  StartSettings s = parse({"--yolo_model=COCO"});
  EXPECT_EQ(s.DetectorFiles()[1], "yolov3.weights");
  s = parse({"--yolo_cfg=a.cfg", "--yolo_weights=a.w"});  // not all three: defaults
  EXPECT_EQ(s.DetectorFiles()[0], "yolov3-openimages.cfg");
  s = parse({"--yolo_cfg=a.cfg", "--yolo_weights=a.w", "--yolo_names=a.n", "--yolo_model=coco"});
  EXPECT_EQ(s.DetectorFiles(), (std::array<std::string, 3>{{"a.cfg", "a.w", "a.n"}}));
}

// Expected result of parse_ptz_argument for one --ptz= value.
struct PtzCase {
  const char* value;
  std::string path, alias, bind;
  // Zero-based slot expected to hold lock_name, or -1 when every slot must stay empty.
  int lock_slot;
  std::string lock_name;
  int ndi;
  // Defaults to empty, so only the case using [local=...] has to give it.
  std::string local = "";
};

void PrintTo(const PtzCase& c, std::ostream* os) { *os << c.value; }

class PtzArgument : public ::testing::TestWithParam<PtzCase> {};

TEST_P(PtzArgument, Parses) {
  const PtzCase& c = GetParam();
  PtzInterfaceSpec spec = parse_ptz_argument(c.value);
  EXPECT_EQ(spec.path, c.path);
  EXPECT_EQ(spec.alias, c.alias);
  EXPECT_EQ(spec.bind, c.bind);
  EXPECT_EQ(spec.ndi, c.ndi);
  EXPECT_EQ(spec.local, c.local);
  // Checks all kPtzLockSlots slots, so a lock landing in the wrong slot fails too.
  for (int i = 0; i < kPtzLockSlots; ++i) {
    EXPECT_EQ(spec.locks[i], i == c.lock_slot ? c.lock_name : "") << "slot " << i;
  }
}

// [lockN=...] counts from 1, so [lock3] fills slot 2 and [lock7] slot 6, while [lock], [lock0] and
// [lock9] all fill slot 0. The path ends at the first '[' and keeps its spaces, and text between
// modifiers is dropped. An unclosed [alias= takes the rest of the value, but an unclosed [ndi does
// not set ndi. A value starting with '[' gives an empty path.
INSTANTIATE_TEST_SUITE_P(
    Cases, PtzArgument,
    ::testing::Values(
        PtzCase{"/dev/ttyUSB0[lock3=Stage][alias=Left][ndi]", "/dev/ttyUSB0", "Left", "", 2, "Stage", 1},
        PtzCase{"/dev/ttyUSB0", "/dev/ttyUSB0", "", "", -1, "", 0},
        PtzCase{"tcp:192.168.0.10:5678:1[bind=Cam 2]", "tcp:192.168.0.10:5678:1", "", "Cam 2", -1, "", 0},
        PtzCase{"/dev/ttyS1[lock=Desk]", "/dev/ttyS1", "", "", 0, "Desk", 0},
        PtzCase{"/dev/ttyS1[lock0=Desk]", "/dev/ttyS1", "", "", 0, "Desk", 0},
        PtzCase{"/dev/ttyS1[lock9=Desk]", "/dev/ttyS1", "", "", 0, "Desk", 0},
        PtzCase{"/dev/ttyS1[lock7=Desk]", "/dev/ttyS1", "", "", 6, "Desk", 0},
        PtzCase{"/dev/ttyS1 junk[alias=A]x[ndi", "/dev/ttyS1 junk", "A", "", -1, "", 0},
        PtzCase{"/dev/ttyS1[alias=unterminated", "/dev/ttyS1", "unterminated", "", -1, "", 0},
        PtzCase{"[alias=OnlyAlias]", "", "OnlyAlias", "", -1, "", 0},
        PtzCase{"udp://10.0.0.9:52381[local=10.0.0.2:6000][alias=U]", "udp://10.0.0.9:52381", "U", "", -1, "", 0,
                "10.0.0.2:6000"}));

// Captures show_help in memory with POSIX open_memstream. fclose settles the buffer and size, and
// the buffer is freed once copied into a string.
TEST(Options, HelpHasUsageExamplesAndABlockPerOption) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  show_help(out);
  std::fclose(out);
  std::string help(buffer, size);
  free(buffer);
  // rfind from position 0 is a starts-with test: the help must open with the usage line, then
  // "examples:".
  EXPECT_EQ(help.rfind("tavrik [--source=[N|URL[::BACKEND[:FOURCC]]][--width=n][--height=n][--help]\nexamples:\n", 0), 0u);
  for (const OptionSpec& spec : option_table()) {
    std::string name = spec.name;
    // Each option's example must stand on its own line, as "tavrik " plus the example, followed by
    // a blank line.
    EXPECT_NE(help.find("\ntavrik " + std::string(spec.example) + "\n\n"), std::string::npos) << name;
    // The option name, minus a trailing '=', must appear in its own example; for instance,
    // "--width=" must be found as "--width".
    EXPECT_NE(std::string(spec.example).find(name.substr(0, name.size() - (name.back() == '=' ? 1 : 0))),
              std::string::npos)
        << "the example of " << name << " does not use it";
  }
  // Every line is a comment, an example, the usage lines or blank.
  size_t pos = 0;
  while (pos < help.size()) {
    size_t end = help.find('\n', pos);
    std::string line = help.substr(pos, end - pos);
    // Lines starting with "# " are comments, and lines starting with "tavrik " are usage or
    // example lines.
    EXPECT_TRUE(line.empty() || line.rfind("# ", 0) == 0 || line.rfind("tavrik ", 0) == 0 || line == "examples:")
        << line;
    pos = end + 1;
  }
}

}  // namespace

namespace {

// The README shows the help text; it must be the program's own.
TEST(Options, ReadmeShowsTheCurrentHelp) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  show_help(out);
  std::fclose(out);
  std::string help(buffer, size);
  free(buffer);
  // A README that cannot be opened reads as an empty string, so the check below fails with its
  // message.
  std::ifstream in(README_PATH);
  std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!help.empty() && help.back() == '\n') help.pop_back();
  // The help's trailing newlines were stripped above, so it must sit in the README exactly between
  // an opening "```" line and a closing "```".
  EXPECT_NE(readme.find("```\n" + help + "\n```"), std::string::npos)
      << "README.md: paste the output of `tavrik --help` into the Options section";
}

}  // namespace
