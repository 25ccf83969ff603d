// The output list's file format with hostile lines, its private atomic writing, the masking of stream
// secrets, and the transition choice's names, file and plug-in lookup.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/output_paths.h"
#include "output/transition_choice.h"
#include "plugins/cmdline_plugins.h"
#include "video/transition.h"

namespace {

// mkdtemp replaces the XXXXXX in the writable array and creates the folder. When it fails, the
// tests fall back to /tmp itself.
std::string temp_dir() {
  char pattern[] = "/tmp/tavrik-outputs-XXXXXX";
  const char* d = mkdtemp(pattern);
  return d ? d : "/tmp";
}

// Reads the file's bytes unchanged; binary mode keeps any \r for the tests that compare exact
// text.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Keeps only the permission bits, so 0600 compares directly; returns -1 when stat fails.
int mode_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mode & 0777;
}

// what names the case; warnings is how many lines parse_output_paths must report as skipped.
struct ParseCase {
  const char* what;
  std::string text;
  std::vector<OutputPath> expected;
  size_t warnings;
};

class OutputParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(OutputParse, ReadsTheLinesItCan) {
  std::vector<std::string> warnings;
  EXPECT_EQ(parse_output_paths(GetParam().text, &warnings), GetParam().expected);
  EXPECT_EQ(warnings.size(), GetParam().warnings);
}

// Each line is a marker ('*' for active, any other character for inactive), then [name], then the
// path. The name ends at the first ']', so the path may hold more brackets, and without a '[' the
// name is empty. A missing ']' or an empty path skips the line with one warning. A line longer
// than kMaxOutputLine is skipped whole, and the next line is still read.
INSTANTIATE_TEST_SUITE_P(
    Lines, OutputParse,
    ::testing::Values(
        ParseCase{"active and not", "*[Main]rtmp://h/live/k\n [Disk]%home/take\n",
                  {{"Main", "rtmp://h/live/k", true}, {"Disk", "%home/take", false}}, 0},
        ParseCase{"any other first character is inactive", "x[a]p\n", {{"a", "p", false}}, 0},
        ParseCase{"last line without line end, CR removed", "*[a]p\r\n [b]q", {{"a", "p", true}, {"b", "q", false}}, 0},
        ParseCase{"empty lines are skipped silently", "\n\n*[a]p\n\n", {{"a", "p", true}}, 0},
        ParseCase{"path may hold brackets", "*[a]x[b]y]\n", {{"a", "x[b]y]", true}}, 0},
        ParseCase{"no bracket: the rest is the path", "*ndi://Cam\n", {{"", "ndi://Cam", true}}, 0},
        ParseCase{"missing ] is skipped", "*[abc\n [d]e\n", {{"d", "e", false}}, 1},
        ParseCase{"empty path is skipped", "*[abc]\n", {}, 1},
        ParseCase{"a lone character is skipped", "*\n", {}, 1},
        ParseCase{"overlong line skipped whole", "*[a]" + std::string(kMaxOutputLine, 'x') + "\n [b]c\n",
                  {{"b", "c", false}}, 1}));

// 130 entries against kMaxOutputPaths: the first ones are kept, so the last is n127, and each of
// the two dropped entries gives one warning.
TEST(OutputPaths, EntriesPastTheLimitAreIgnored) {
  std::string text;
  for (int i = 0; i < 130; ++i) text += " [n" + std::to_string(i) + "]p" + std::to_string(i) + "\n";
  std::vector<std::string> warnings;
  const std::vector<OutputPath> list = parse_output_paths(text, &warnings);
  ASSERT_EQ(list.size(), kMaxOutputPaths);
  EXPECT_EQ(list.back().name, "n127");
  EXPECT_EQ(warnings.size(), 2u);
}

TEST(OutputPaths, WritesTheExactLineFormat) {
  // Active entries start with '*' and inactive ones with a space; an empty name still writes "[]".
  EXPECT_EQ(format_output_paths({{"Main", "rtmp://h/a/k", true}, {"", "take", false}}),
            "*[Main]rtmp://h/a/k\n []take\n");
  // What cannot survive a line is mended so that the list reads back as written.
  const std::vector<OutputPath> awkward = {{"a]b\nc", "x\ry", true}};
  // A ']' in a name becomes ')', and line breaks or CRs become spaces, so the written list parses
  // back to the mended values.
  EXPECT_EQ(format_output_paths(awkward), "*[a)b c]x y\n");
  EXPECT_EQ(parse_output_paths(format_output_paths(awkward)),
            (std::vector<OutputPath>{{"a)b c", "x y", true}}));
}

// The file starts world-readable (0644) with other content. Writing must replace it with mode 0600
// and exactly the new lines.
TEST(OutputPaths, FileRoundTripIsPrivateAndReplacesAWorldReadableFile) {
  const std::string dir = temp_dir();
  const std::string file = dir + "/outputs.txt";
  spit(file, " [old]stale\n");
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  const std::vector<OutputPath> list = {{"YT", "rtmp://a.example/live2/abcd-efgh", true}, {"Disk", "rec_%Y", false}};
  ASSERT_TRUE(write_output_paths(file, list));
  EXPECT_EQ(mode_of(file), 0600);
  EXPECT_EQ(slurp(file), "*[YT]rtmp://a.example/live2/abcd-efgh\n [Disk]rec_%Y\n");
  std::vector<OutputPath> back;
  ASSERT_TRUE(read_output_paths(file, &back));
  EXPECT_EQ(back, list);
  // No temporary file is left beside it.
  EXPECT_EQ(std::system(("test $(ls -A " + dir + " | wc -l) -eq 1").c_str()), 0);
  std::system(("rm -rf " + dir).c_str());
}

TEST(OutputPaths, ReadingTightensAnOpenFileAndAMissingFileIsEmpty) {
  const std::string dir = temp_dir();
  const std::string file = dir + "/outputs.txt";
  std::vector<OutputPath> list = {{"x", "y", true}};
  // A missing file returns false and leaves the list empty, even though it held an entry before.
  EXPECT_FALSE(read_output_paths(file, &list));
  EXPECT_TRUE(list.empty());
  spit(file, "*[k]rtmp://h/app/secret\n");
  // The file is made group-writable so that reading must tighten it to 0600.
  ASSERT_EQ(chmod(file.c_str(), 0664), 0);
  ASSERT_TRUE(read_output_paths(file, &list));
  EXPECT_EQ(mode_of(file), 0600);
  EXPECT_EQ(list.size(), 1u);
  std::system(("rm -rf " + dir).c_str());
}

TEST(OutputPaths, WritingIntoAMissingFolderFails) {
  // There is no folder to create the file in, so writing returns false.
  EXPECT_FALSE(write_output_paths("/nonexistent-tavrik-dir/outputs.txt", {{"a", "b", true}}));
}

struct MaskCase {
  const char* in;
  const char* out;
};

class OutputMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(OutputMask, HidesSecrets) { EXPECT_EQ(mask_output_secrets(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Urls, OutputMask,
    ::testing::Values(MaskCase{"%home/take_%Y", "%home/take_%Y"},
                      MaskCase{"rtmp://a.example/live2/abcd-efgh", "rtmp://a.example/live2/****"},
                      MaskCase{"RTMPS://h:443/app/key/", "RTMPS://h:443/app/****"},
                      MaskCase{"rtmp://user:pw@h/app/key", "rtmp://****@h/app/****"},
                      MaskCase{"rtmp://h", "rtmp://h"},
                      MaskCase{"http://u:p@h:8080/path/file.ts", "http://****@h:8080/path/file.ts"},
                      MaskCase{"srt://h:9000?passphrase=s3cret&mode=caller", "srt://h:9000?****"},
                      MaskCase{"ndi://Studio", "ndi://Studio"}));

// kind is 0 for a file, 1 for a network URL and 2 for NDI, as the cases below use them.
struct KindCase {
  const char* path;
  int kind;
};

class OutputKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(OutputKind, ClassifiesTheExpandedPath) { EXPECT_EQ(output_path_kind(GetParam().path), GetParam().kind); }

// The NDI prefix matches in either case and with a format suffix. A [file=...] value without a
// scheme stays a file, and a bracket inside the scheme still gives a network URL.
INSTANTIATE_TEST_SUITE_P(Paths, OutputKind,
                         ::testing::Values(KindCase{"take_%Y", 0}, KindCase{"rtmp://h/a/k", 1},
                                           KindCase{"NDI_I420://cam", 2}, KindCase{"ndi://", 2},
                                           KindCase{"[file=/etc/hostname]x", 0},
                                           KindCase{"srt[file=/x]://h", 1}));

// Two stand-in plug-in functions that mark the picture differently.
void plugin_a(int, int, int, unsigned char*, unsigned char* to, double) { to[0] = 1; }
// Each function writes a different first byte, so the output alone tells which one was chosen.
void plugin_b(int, int, int, unsigned char*, unsigned char* to, double) { to[0] = 2; }
// The plug-in names and functions passed to the choice functions; the names carry the transition_
// prefix.
const std::vector<NamedTransition> kPlugins = {{"transition_a", plugin_a}, {"transition_swirl", plugin_b}};

// line is the text read from the file, and saved is what transition_choice_line must write back.
struct LineCase {
  std::string line;
  int kind;
  std::string plugin_name;
  TransitionFn fn;
  std::string saved;
};

class TransitionLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(TransitionLine, MapsBackAndSavesAsRead) {
  const TransitionChoice c = transition_choice_from_line(GetParam().line, kPlugins);
  EXPECT_EQ(c.kind, GetParam().kind);
  EXPECT_EQ(c.plugin_name, GetParam().plugin_name);
  EXPECT_EQ(c.plugin, GetParam().fn);
  EXPECT_EQ(transition_choice_line(c), GetParam().saved);
}

// Built-in names match only in upper case. Any other line is a plug-in name, completed with
// transition_ when that prefix is missing: "swirl" becomes transition_swirl, and lower-case
// "blend" becomes the unknown plug-in transition_blend. An empty line reads as NONE.
INSTANTIATE_TEST_SUITE_P(
    Lines, TransitionLine,
    ::testing::Values(LineCase{"NONE", kTransitionNone, "", nullptr, "NONE"},
                      LineCase{"BLEND", kTransitionBlend, "", nullptr, "BLEND"},
                      LineCase{"L2R WIPE", kTransitionWipeLeftToRight, "", nullptr, "L2R WIPE"},
                      LineCase{"R2L WIPE", kTransitionWipeRightToLeft, "", nullptr, "R2L WIPE"},
                      LineCase{"T2B WIPE", kTransitionWipeTopToBottom, "", nullptr, "T2B WIPE"},
                      LineCase{"B2T WIPE", kTransitionWipeBottomToTop, "", nullptr, "B2T WIPE"},
                      LineCase{"FADE TO BLACK", kTransitionFadeToBlack, "", nullptr, "FADE TO BLACK"},
                      LineCase{"transition_swirl", kTransitionPlugin, "transition_swirl", plugin_b, "transition_swirl"},
                      LineCase{"swirl", kTransitionPlugin, "transition_swirl", plugin_b, "transition_swirl"},
                      // Unknown plug-ins keep their name so that the file is written back unchanged.
                      LineCase{"transition_gone", kTransitionPlugin, "transition_gone", nullptr, "transition_gone"},
                      LineCase{"blend", kTransitionPlugin, "transition_blend", nullptr, "transition_blend"},
                      LineCase{"", kTransitionNone, "", nullptr, "NONE"}));

// value is the text after the command-line option.
struct OptionCase {
  const char* value;
  int kind;
  TransitionFn fn;
};

class TransitionOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(TransitionOption, MapsCommandLineValues) {
  const TransitionChoice c = transition_choice_from_option(GetParam().value, kPlugins);
  EXPECT_EQ(c.kind, GetParam().kind);
  EXPECT_EQ(c.plugin, GetParam().fn);
}

// Option values are the lower-case names, and "a" finds transition_a through the added prefix.
// "BLEND" is not an option name, so it becomes a plug-in that is not found.
INSTANTIATE_TEST_SUITE_P(Values, TransitionOption,
                         ::testing::Values(OptionCase{"blend", kTransitionBlend, nullptr},
                                           OptionCase{"wipe_l2r", kTransitionWipeLeftToRight, nullptr},
                                           OptionCase{"wipe_r2l", kTransitionWipeRightToLeft, nullptr},
                                           OptionCase{"wipe_t2b", kTransitionWipeTopToBottom, nullptr},
                                           OptionCase{"wipe_b2t", kTransitionWipeBottomToTop, nullptr},
                                           OptionCase{"fade2black", kTransitionFadeToBlack, nullptr},
                                           OptionCase{"a", kTransitionPlugin, plugin_a},
                                           OptionCase{"BLEND", kTransitionPlugin, nullptr}));

TEST(TransitionChoiceFile, SavesAndLoadsTheFirstLine) {
  const std::string dir = temp_dir();
  const std::string file = dir + "/transition.ini";
  TransitionChoice c;
  // A missing file returns false and leaves c at its default kind, none.
  EXPECT_FALSE(load_transition_choice(file, kPlugins, &c));
  EXPECT_EQ(c.kind, kTransitionNone);

  // The file holds one line: the name followed by a newline.
  ASSERT_TRUE(save_transition_choice(file, {kTransitionFadeToBlack, "", nullptr}));
  EXPECT_EQ(slurp(file), "FADE TO BLACK\n");
  ASSERT_TRUE(load_transition_choice(file, kPlugins, &c));
  EXPECT_EQ(c.kind, kTransitionFadeToBlack);

  // Only the first line counts and its CR is dropped, so the BLEND line is ignored.
  spit(file, "transition_a\r\nBLEND\n");
  ASSERT_TRUE(load_transition_choice(file, kPlugins, &c));
  EXPECT_EQ(c.kind, kTransitionPlugin);
  EXPECT_EQ(c.plugin, &plugin_a);
  std::system(("rm -rf " + dir).c_str());
}

TEST(TransitionChoiceFile, FindsTheExportedTransitionsOfTheLoadedLibraries) {
  CommandLinePlugins plugins;
  // RTLD_NOW resolves all of the library's symbols when it is opened.
  void* handle = dlopen(PLUGIN_FIXTURE_ALL, RTLD_NOW);
  ASSERT_NE(handle, nullptr);
  plugins.transition_files.push_back({PLUGIN_FIXTURE_ALL, handle});
  // A library entry whose file is not a library adds nothing.
  plugins.transition_files.push_back({"/nonexistent/transition.so", dlopen(PLUGIN_FIXTURE_ALL, RTLD_NOW)});
  const std::vector<NamedTransition> found = collect_transition_functions(plugins, nullptr);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "transition_wipe");
  // The collected pointer must be the library's own exported symbol.
  EXPECT_EQ(reinterpret_cast<void*>(found[0].fn), dlsym(handle, "transition_wipe"));
  TransitionChoice c;
  // A short name without the transition_ prefix is enough to select it.
  EXPECT_TRUE(choose_transition_plugin(found, "wipe", &c));
  EXPECT_EQ(c.plugin, found[0].fn);
  plugins.Close();  // closes both handles
}

}  // namespace
