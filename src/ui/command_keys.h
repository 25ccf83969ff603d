// The command keys of the main window: the 60 commands with their default keys and the modifier each
// needs, the names of special keys, the definitions file, and the dispatch of one key press to a
// command. Pure: key codes are the toolkit's (printable keys by character, others by X keysym).
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

constexpr int kCommandCount = 60;

// The commands by number (the titles of the definitions file and the "Key Bindings" window).
enum Command {
  kToggleRecord = 0,
  kDeleteImmediate = 1,
  kTogglePtzJoystick = 2,
  kIncreasePtzLittleSpeed = 3,
  kDecreasePtzLittleSpeed = 4,
  kCyclePtzLittleMode = 5,
  kPtzHomeCommand = 6,
  kCycleDownThumbgroup = 7,
  kCycleUpThumbgroup = 8,
  kDisplayThumbgroup0 = 9,    // to 18
  kLittleMotion1 = 19,        // to 26
  kLittleMotionOther1 = 27,   // to 34
  kReview = 35,
  kLocalZoomIn = 36,
  kLocalZoomOut = 37,
  kToggleFrozen = 38,
  kSnapshot = 39,
  kSnapshotOther = 40,
  kDisplaySplitSelection0 = 41,  // to 50
  kScaleVideoUp = 51,
  kScaleVideoDown = 52,
  kScaleVideoReset = 53,
  kToggleDisplayElements = 54,
  kExit = 55,
  kOpenMenu = 56,
  kOpenCameras = 57,
  kOpenAudio = 58,
  kOpenPtz = 59,
};

// Modifier bits as the dispatch sees them (caps lock and num lock never count).
enum KeyModifier { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// Key codes of the special keys the defaults use (X keysyms, as the toolkit reports them).
namespace keycode {
constexpr int kBackSpace = 0xff08, kTab = 0xff09, kEnter = 0xff0d, kPause = 0xff13, kEscape = 0xff1b;
constexpr int kHome = 0xff50, kLeft = 0xff51, kUp = 0xff52, kRight = 0xff53, kDown = 0xff54;
constexpr int kPageUp = 0xff55, kPageDown = 0xff56, kEnd = 0xff57, kPrint = 0xff61, kDelete = 0xffff;
constexpr int kKeypad = 0xff80, kKeypadEnter = 0xff8d, kFunction = 0xffbd;  // + digit / + n
}  // namespace keycode

struct CommandInfo {
  const char* title;
  int default_key;
};
const std::array<CommandInfo, kCommandCount>& command_table();

// The key bound to each command.
using CommandKeys = std::array<int, kCommandCount>;
CommandKeys default_command_keys();

// The command number for a title, without regard to letter case; -1 for an unknown title. The three
// "SCALE VIDEO" titles are known only when `with_scale_titles` (the definitions file takes them too).
int check_command_title(std::string_view title, bool with_scale_titles = false);
// The key's name from the key-name table ("Space", "Page Up", "Function 5"...), or the character.
std::string command_key_name(int code);
// The key code for a name of the table (any letter case; "Exit" is Escape; "Space" only when
// `allow_space`), or -1.
int command_key_by_name(std::string_view name, bool allow_space = false);
// The names of the key-name table, in its order.
std::vector<std::string> command_key_names();

// Reads a definitions file's text into `keys`: one binding per line ("TITLE\t[ctrl]\tKEY", modifier
// fields skipped), lines of at most 254 characters (longer lines are skipped whole); unknown titles,
// missing or empty keys and unknown key names leave the binding as it was. Later lines win. Returns
// the number of bindings taken.
int read_command_key_definitions(const std::string& text, CommandKeys& keys);
// The same from a file; false when it cannot be read (the keys stay as they are).
bool read_command_key_file(const std::string& path, CommandKeys& keys);
// The file's text for `keys`: "TITLE\tKEY" per command in table order, special keys by name and the
// space as itself.
std::string write_command_key_definitions(const CommandKeys& keys);
// Writes it through a temporary file in the same folder and a rename (the folder is made, 0755, when
// missing). False when that fails.
bool write_command_key_file(const std::string& path, const CommandKeys& keys);

// The command a key press selects, or -1: in split screen only the split selections (no modifier);
// otherwise the table in the dispatch order, each command with the modifiers it needs.
int dispatch_command_key(const CommandKeys& keys, int key, int modifiers, bool split_screen);
