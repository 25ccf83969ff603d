// The operator's button shortcuts and labels: reading the two files (hostile lines, last entry wins,
// exact path match), appending to them, typed labels, and what a key press does while a shortcut is
// awaited.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "ui/button_store.h"

namespace {

// One row of the table: text is a whole file's contents, path is the exact key looked up, and a
// null want means that key must end up absent.
struct LineCase {
  const char* name;
  std::string text;
  const char* path;
  const char* want;  // null: no entry
};

class ButtonLines : public ::testing::TestWithParam<LineCase> {};

// The map assignment below lets a later line replace an earlier one for the same path, and find()
// matches whole keys only, so "Reset Camera|(null)" never hits an entry for "Reset
// Camera|(null)|Tavrik".
TEST_P(ButtonLines, FindTheEntryOfAPath) {
  // The lines as the store reads them, the last one of a path winning.
  std::map<std::string, std::string> entries;
  // Lines longer than kButtonLineLimit are dropped whole: in the 300-x case, the "\tB|W\tbad" past
  // the limit must not surface as an entry of its own.
  for_each_line(GetParam().text, kButtonLineLimit, [&](std::string_view line) {
    // split_button_line cuts at the first tab only, so "A|W\tx\ty" gives the value "x\ty"; a line
    // without a tab, or with nothing before it, yields no entry.
    std::string_view path, value;
    if (split_button_line(line, &path, &value)) entries[std::string(path)] = std::string(value);
  });
  const auto it = entries.find(GetParam().path);
  if (!GetParam().want) {
    EXPECT_EQ(it, entries.end());
  } else {  // present
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(it->second, GetParam().want);
  }
}

// Rows are named by index because their names hold spaces and punctuation, which gtest does not
// allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonLines,
    ::testing::Values(
        LineCase{"plain", "Freeze|(null)|Tavrik\tStill\n", "Freeze|(null)|Tavrik", "Still"},
        LineCase{"last wins", "A|W\tone\nA|W\ttwo\n", "A|W", "two"},
        LineCase{"a longer path is another button", "Reset Camera|(null)|Tavrik\t1\n", "Reset Camera|(null)", nullptr},
        LineCase{"crlf", "A|W\tone\r\nB|W\ttwo\r\n", "A|W", "one"},
        LineCase{"no tab", "A|W one\n", "A|W one", nullptr},
        LineCase{"empty path", "\tx\n", "", nullptr},
        LineCase{"over-long line skipped whole, not read on",
                 "A|W\t" + std::string(300, 'x') + "\tB|W\tbad\nC|W\tok\n", "B|W", nullptr},
        LineCase{"line after an over-long one", "A|W\t" + std::string(300, 'x') + "\nC|W\tok\n", "C|W", "ok"},
        LineCase{"binary bytes and NUL", std::string("\0\0\tz\nA|W\tv\xff\x01\n", 13), "A|W", "v\xff\x01"},
        LineCase{"value keeps later tabs", "A|W\tx\ty\n", "A|W", "x\ty"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return "case" + std::to_string(info.index); });

// A file read in blocks gives exactly the lines of its whole text, whatever falls on a block's edge:
// CR LF split between blocks, a line longer than the limit running over several blocks, a last line
// without its end.
TEST(FileLines, BlocksGiveTheLinesOfTheWholeText) {
  // The text gathers every edge case: CR LF, an empty line, a 300-character line, a 250-character
  // line ended by "\r\r\n", and a last line with no newline.
  const std::string text = "A|W\tone\r\nB|W\ttwo\n\n" + std::string(300, 'x') + "\nC|W\t" + std::string(250, 'y') +
                           "\r\r\nD|W\tlast";
  char name[] = "/tmp/tavrik-lines-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  // The whole-string reader gives the reference lines; the block-by-block file reader must
  // reproduce them exactly.
  std::vector<std::string> whole;
  for_each_line(text, kButtonLineLimit, [&](std::string_view line) { whole.emplace_back(line); });
  // Block sizes from 1 up put the CR, the LF and the long lines across block edges at many
  // different offsets.
  for (size_t block : {1, 2, 3, 7, 64, 255, 256, 4096}) {
    std::vector<std::string> read;
    ASSERT_TRUE(for_each_file_line(name, kButtonLineLimit, [&](std::string_view line) { read.emplace_back(line); },
                                   1 << 20, block));
    EXPECT_EQ(read, whole) << "blocks of " << block;
  }
  // The file is several hundred bytes, so a limit of 100 refuses it before any line is delivered.
  EXPECT_FALSE(for_each_file_line(name, kButtonLineLimit, [](std::string_view) {}, 100)) << "over the size limit";
  EXPECT_FALSE(for_each_file_line("/nonexistent/lines", kButtonLineLimit, [](std::string_view) {}));
  unlink(name);
}

struct NumberCase {
  const char* text;
  int want;  // 0: refused
};

class ShortcutNumbers : public ::testing::TestWithParam<NumberCase> {};

// A refused text must return false; the value written to shortcut is checked only on success.
TEST_P(ShortcutNumbers, OnlyAKeyWithShiftCtrlAlt) {
  int shortcut = 0;
  const bool ok = parse_shortcut_number(GetParam().text, &shortcut);
  EXPECT_EQ(ok, GetParam().want != 0) << GetParam().text;
  if (ok) {
    EXPECT_EQ(shortcut, GetParam().want);
  }
}

// "262258" is 114 ('r') plus 262144, so the row passes only if kShortcutCtrl equals 262144; the
// negative, trailing-letter, empty and 14-digit texts must all be refused.
INSTANTIATE_TEST_SUITE_P(Table, ShortcutNumbers,
                         ::testing::Values(NumberCase{"114", 'r'}, NumberCase{"262258", 'r' | kShortcutCtrl},
                                           NumberCase{"65479", 0xffc7},
                                           NumberCase{"852082", 'r' | kShortcutShift | kShortcutCtrl | kShortcutAlt},
                                           NumberCase{"0", 0}, NumberCase{"65536", 0},
                                           NumberCase{"1048690", 0} /* meta bit */, NumberCase{"-114", 0},
                                           NumberCase{"114x", 0}, NumberCase{"", 0},
                                           NumberCase{"99999999999999", 0}));

// The first store lives in its own scope, so it is destroyed before the files are read back.
TEST(ButtonStore, AppendedEntriesAreFoundByTheNextStart) {
  char dir[] = "/tmp/tavrik-buttons-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  {
    ButtonStore store;
    store.Load(dir);
    EXPECT_EQ(store.ShortcutFor("Reset Camera|(null)|Tavrik"), 0);
    EXPECT_TRUE(store.AddShortcut("Reset Camera|(null)|Tavrik", 'r' | kShortcutCtrl));
    EXPECT_TRUE(store.AddLabel("Freeze|(null)|Tavrik", "Still"));
    EXPECT_TRUE(store.AddLabel("Freeze|(null)|Tavrik", "Hold"));
    EXPECT_FALSE(store.AddShortcut("", 'x')) << "an empty path is refused";
  }
  std::string text;
  ASSERT_TRUE(read_text_file(std::string(dir) + "/shortcuts.txt", text));
  // Each entry is written as path, tab, decimal number, newline; 262258 is 'r' | kShortcutCtrl, as
  // in the number table.
  EXPECT_EQ(text, "Reset Camera|(null)|Tavrik\t262258\n");
  ASSERT_TRUE(read_text_file(std::string(dir) + "/relabel.txt", text));
  EXPECT_EQ(text, "Freeze|(null)|Tavrik\tStill\nFreeze|(null)|Tavrik\tHold\n") << "only appended to";

  // A fresh store reading the same files must see the shortcut, and for the label the second
  // appended line, "Hold", wins.
  ButtonStore next;
  next.Load(dir);
  EXPECT_EQ(next.ShortcutFor("Reset Camera|(null)|Tavrik"), 'r' | kShortcutCtrl);
  std::string label;
  ASSERT_TRUE(next.LabelFor("Freeze|(null)|Tavrik", &label));
  EXPECT_EQ(label, "Hold");
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// Directories standing where the two files belong make Load read nothing and make every append
// fail, yet the shortcut added is still kept in memory for this run.
TEST(ButtonStore, UnwritableAndHostileFilesAreHarmless) {
  char dir[] = "/tmp/tavrik-buttons-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  // Directories in place of the files: nothing read, appends fail.
  ASSERT_EQ(mkdir((d + "/shortcuts.txt").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((d + "/relabel.txt").c_str(), 0755), 0);
  ButtonStore store;
  store.Load(d);
  EXPECT_FALSE(store.AddShortcut("A|W", 'a'));
  EXPECT_FALSE(store.AddLabel("A|W", "x"));
  EXPECT_EQ(store.ShortcutFor("A|W"), 'a') << "kept for this run";
  // The directories are removed here so the junk file below can be created under the same name.
  std::system(("rm -rf '" + d + "/shortcuts.txt' '" + d + "/relabel.txt'").c_str());

  // 100,000 lines of junk and one good line at the end.
  {
    std::ofstream out(d + "/shortcuts.txt", std::ios::binary);
    // Every junk value is either "12x" or "-5", both refused by the number parser; every seventh
    // line ends in CR LF.
    for (int i = 0; i < 100000; ++i) out << "Button " << i << "|W\t" << (i % 3 ? "12x" : "-5") << (i % 7 ? "\n" : "\r\n");
    // The NUL bytes and the tab with an empty value must be skipped; the final line's 97 is 'a'.
    out << std::string("\0\0\t\n", 4) << "A|W\t97\n";
  }
  const auto t0 = std::chrono::steady_clock::now();
  ButtonStore big;
  big.Load(d);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(big.ShortcutFor("A|W"), 'a');
  // Button 3 has i % 3 == 0, so its value is "-5"; being refused, it leaves no shortcut and the
  // lookup gives 0.
  EXPECT_EQ(big.ShortcutFor("Button 3|W"), 0);
  EXPECT_LT(took, 5.0);  // generous: only guards against a pathological reader
  std::system(("rm -rf '" + d + "'").c_str());
}

TEST(ButtonStore, TypedLabelsAreCleanedAndShownLiterally) {
  // Tabs, CR and LF are removed because they would break the file's tab-and-newline format; when
  // nothing is left, the empty result means the label is refused.
  EXPECT_EQ(clean_relabel("Go\tnow\r\n"), "Gonow");
  EXPECT_EQ(clean_relabel("\t\r\n"), "") << "refused";
  // literal_label doubles each '@' and leaves '&' as it is.
  EXPECT_EQ(literal_label("R&D @home"), "R&D @@home");
  EXPECT_EQ(literal_label("@>"), "@@>");
}

struct KeyCase {
  int key, state;
  ShortcutKeyAction action;
  int shortcut;
};

class ShortcutKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ShortcutKeys, EndOrContinueTheWait) {
  // Modifier keys pressed alone keep the wait going; any other key is assigned together with the
  // Shift, Ctrl and Alt bits of state, and other state bits such as 0x20000 are dropped.
  const ShortcutKeyResult r = judge_shortcut_key(GetParam().key, GetParam().state);
  EXPECT_EQ(r.action, GetParam().action);
  if (r.action == ShortcutKeyAction::kAssign) {
    EXPECT_EQ(r.shortcut, GetParam().shortcut);
  }
}

// The last row shows that 0xff1b with Ctrl held cancels the wait rather than being assigned.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortcutKeys,
    ::testing::Values(KeyCase{0xffe1, kShortcutShift, ShortcutKeyAction::kKeepWaiting, 0},  // Shift alone
                      KeyCase{0xffe4, kShortcutCtrl, ShortcutKeyAction::kKeepWaiting, 0},   // right Control
                      KeyCase{0xffea, kShortcutAlt, ShortcutKeyAction::kKeepWaiting, 0},    // right Alt
                      KeyCase{'a', kShortcutShift, ShortcutKeyAction::kAssign, 'a' | kShortcutShift},
                      KeyCase{'r', kShortcutCtrl | 0x20000 /* caps lock */, ShortcutKeyAction::kAssign,
                              'r' | kShortcutCtrl},
                      KeyCase{0xffc7, 0, ShortcutKeyAction::kAssign, 0xffc7},  // F10
                      KeyCase{0xff1b, kShortcutCtrl, ShortcutKeyAction::kCancel, 0}));

}  // namespace
