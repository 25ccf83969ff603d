// The command keys: defaults, the definitions file (with hostile lines), key names, writing the file
// back, and which command a key press with modifiers selects in and out of split screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/text_file.h"
#include "ui/command_keys.h"

namespace {

using namespace keycode;

// There are 60 commands and 77 key names. Lower-case "toggle frozen" is found, but a trailing
// space is not. The scale titles are found only when the second argument is true.
TEST(CommandKeys, TableAndNames) {
  EXPECT_EQ(command_table().size(), 60u);
  EXPECT_EQ(command_key_names().size(), 77u);
  const CommandKeys keys = default_command_keys();
  EXPECT_EQ(keys[kToggleRecord], ' ');
  EXPECT_EQ(keys[kOpenPtz], kFunction + 4);
  EXPECT_EQ(keys[kLittleMotion1 + 3], kKeypad + '4');
  EXPECT_EQ(keys[kLittleMotion1 + 4], kKeypad + '6');
  EXPECT_EQ(check_command_title("toggle frozen"), kToggleFrozen);
  EXPECT_EQ(check_command_title("SCALE VIDEO UP"), -1) << "not a title of the window";
  EXPECT_EQ(check_command_title("SCALE VIDEO UP", true), kScaleVideoUp);
  EXPECT_EQ(check_command_title("TOGGLE FROZEN "), -1);
  EXPECT_EQ(command_key_name(kPageUp), "Page Up");
  EXPECT_EQ(command_key_name(' '), "Space");
  EXPECT_EQ(command_key_name('f'), "f");
  EXPECT_EQ(command_key_name(kFunction + 5), "Function 5");
}

struct DefinitionCase {
  const char* name;
  std::string text;
  int command;
  // key is the binding expected after reading. The cases that are left alone expect the defaults,
  // '.' for kReview and kPause for kToggleFrozen.
  int key;  // expected binding afterwards
};
void PrintTo(const DefinitionCase& c, std::ostream* os) { *os << c.name; }

class Definitions : public ::testing::TestWithParam<DefinitionCase> {};

TEST_P(Definitions, BindOrLeaveAlone) {
  // Reading starts from the defaults, so a refused line must leave the default binding in place.
  CommandKeys keys = default_command_keys();
  read_command_key_definitions(GetParam().text, keys);
  EXPECT_EQ(keys[GetParam().command], GetParam().key);
}

// A line is a title and tab-separated fields. Bracketed modifier fields are skipped. "exit" in any
// case means Escape, and "function N" means a function key. The name "Space" is refused, though a
// literal space is accepted. Later lines override earlier ones. A line of over 300 characters is
// dropped whole, so the title hidden in it is not bound. A bad binary line does not stop the next
// line from being read.
INSTANTIATE_TEST_SUITE_P(
    Cases, Definitions,
    ::testing::Values(
        DefinitionCase{"modifier fields skipped", "TOGGLE RECORD\t[ctrl]\tr\n", kToggleRecord, 'r'},
        DefinitionCase{"exit in any case", "REVIEW\teXiT\n", kReview, kEscape},
        DefinitionCase{"function key", "REVIEW\tfunction 5\n", kReview, kFunction + 5},
        DefinitionCase{"Space is not a name here", "REVIEW\tSpace\n", kReview, '.'},
        DefinitionCase{"a space character is", "REVIEW\t \n", kReview, ' '},
        DefinitionCase{"unknown title", "NO SUCH\tk\n", kReview, '.'},
        DefinitionCase{"no key field", "REVIEW\n", kReview, '.'},
        DefinitionCase{"empty key", "REVIEW\t\n", kReview, '.'},
        DefinitionCase{"only modifiers", "REVIEW\t[shift]\t[alt]\n", kReview, '.'},
        DefinitionCase{"unknown key name", "REVIEW\tNo Such Key\n", kReview, '.'},
        DefinitionCase{"later lines win", "REVIEW\tk\r\nREVIEW\tm\r\n", kReview, 'm'},
        DefinitionCase{"scale titles are read", "SCALE VIDEO UP\tu\n", kScaleVideoUp, 'u'},
        DefinitionCase{"an over-long line is skipped whole",
                       "REVIEW\t" + std::string(300, 'x') + "\tTOGGLE FROZEN\tk\n", kToggleFrozen, kPause},
        DefinitionCase{"binary bytes and NUL", std::string("REVIEW\t\x01\0\xff", 6) + "\nTOGGLE FROZEN\tk\n",
                       kToggleFrozen, 'k'}));

// A missing file and a directory in the file's place both return false and leave the keys
// unchanged. With 100000 unknown lines before the one valid line, the read still succeeds.
TEST(CommandKeys, HugeAndMissingFilesAreHarmless) {
  char dir[] = "/tmp/tavrik-keys.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/Setups/key_definitions.txt";
  CommandKeys keys = default_command_keys();
  EXPECT_FALSE(read_command_key_file(path, keys)) << "missing";
  EXPECT_EQ(keys, default_command_keys());
  ASSERT_EQ(mkdir((std::string(dir) + "/Setups").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_FALSE(read_command_key_file(path, keys)) << "a directory in its place";
  ASSERT_EQ(rmdir(path.c_str()), 0);
  {
    std::ofstream out(path);
    for (int i = 0; i < 100000; ++i) out << "NOT A TITLE\tq\n";
    out << "TOGGLE FROZEN\tf\n";
  }
  EXPECT_TRUE(read_command_key_file(path, keys));
  EXPECT_EQ(keys[kToggleFrozen], 'f');
  // Removes the whole temporary tree made for this test.
  std::system(("rm -rf " + std::string(dir)).c_str());
}

// Writing creates the Setups folder, with mode 0755 checked below. The bindings read back equal,
// and a function key is written as "Function 7". An unwritable path returns false.
TEST(CommandKeys, WrittenFileReadsBackTheSameBindings) {
  char dir[] = "/tmp/tavrik-keys.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/Setups/key_definitions.txt";
  CommandKeys keys = default_command_keys();
  keys[kToggleFrozen] = 'k';
  keys[kReview] = kFunction + 7;
  keys[kExit] = ' ';
  ASSERT_TRUE(write_command_key_file(path, keys)) << "the Setups folder is made";
  struct stat st;
  ASSERT_EQ(stat((std::string(dir) + "/Setups").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  CommandKeys back = default_command_keys();
  ASSERT_TRUE(read_command_key_file(path, back));
  EXPECT_EQ(back, keys);
  std::string text;
  ASSERT_TRUE(read_text_file(path, text));
  EXPECT_NE(text.find("TOGGLE FROZEN\tk\n"), std::string::npos);
  EXPECT_NE(text.find("REVIEW\tFunction 7\n"), std::string::npos);
  EXPECT_EQ(write_command_key_file("/proc/no/such/folder/keys.txt", keys), false);
  std::system(("rm -rf " + std::string(dir)).c_str());
}

struct PressCase {
  const char* name;
  int key, modifiers;
  bool split;
  int command;
};
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class Presses : public ::testing::TestWithParam<PressCase> {};

TEST_P(Presses, SelectTheCommand) {
  const PressCase& c = GetParam();
  // -1 means no command is selected.
  EXPECT_EQ(dispatch_command_key(default_command_keys(), c.key, c.modifiers, c.split), c.command);
}

// A digit picks a thumbgroup slot, or in split screen a split selection. In split screen, shift
// with a digit and Escape select nothing. '=' needs shift. Ctrl with Tab still toggles, but shift
// with Tab does not, and alt with space does nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Presses,
    ::testing::Values(PressCase{"digit displays a slot", '3', 0, false, kDisplayThumbgroup0 + 3},
                      PressCase{"digit in split screen", '3', 0, true, kDisplaySplitSelection0 + 3},
                      PressCase{"digit with shift in split", '3', kModShift, true, -1},
                      PressCase{"escape in split", kEscape, 0, true, -1},
                      PressCase{"space records", ' ', 0, false, kToggleRecord},
                      PressCase{"space with alt", ' ', kModAlt, false, -1},
                      PressCase{"shift = zooms in", '=', kModShift, false, kLocalZoomIn},
                      PressCase{"= alone", '=', 0, false, -1},
                      PressCase{"- zooms out", '-', 0, false, kLocalZoomOut},
                      PressCase{"tab", kTab, 0, false, kToggleDisplayElements},
                      PressCase{"ctrl tab", kTab, kModCtrl, false, kToggleDisplayElements},
                      PressCase{"shift tab", kTab, kModShift, false, -1},
                      PressCase{"end resets the scale", kEnd, 0, false, kScaleVideoReset},
                      PressCase{"escape", kEscape, 0, false, kExit},
                      PressCase{"F2", kFunction + 2, 0, false, kOpenCameras},
                      PressCase{"an unbound key", 'y', 0, false, -1}));

// Both commands are bound to 'k', and kReview is returned, so it comes before kToggleFrozen in the
// dispatch order.
TEST(CommandKeys, TheEarlierCommandInTheOrderWinsASharedKey) {
  CommandKeys keys = default_command_keys();
  keys[kReview] = 'k';
  keys[kToggleFrozen] = 'k';
  EXPECT_EQ(dispatch_command_key(keys, 'k', 0, false), kReview);
}

}  // namespace
