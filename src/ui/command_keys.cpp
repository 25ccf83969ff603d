// The command key table, the key names, the definitions file and the dispatch order.
#include "ui/command_keys.h"

#include <algorithm>
#include <cctype>

#include "common/text_file.h"

namespace {

using namespace keycode;

// Fills all 60 slots; the thumbgroup displays and the split selections share the digit keys and
// are told apart by dispatch_command_key's split-screen mode.
std::array<CommandInfo, kCommandCount> make_table() {
  std::array<CommandInfo, kCommandCount> t{};
  t[0] = {"TOGGLE RECORD", ' '};
  t[1] = {"DELETE IMMEDIATE", kDelete};
  t[2] = {"TOGGLE PTZ JOYSTICK", 'j'};
  t[3] = {"INCREASE PTZ LITTLE SPEED", kKeypad + '+'};
  t[4] = {"DECREASE PTZ LITTLE SPEED", kKeypad + '-'};
  t[5] = {"CYCLE PTZ LITTLE MODE", kKeypadEnter};
  t[6] = {"PTZ HOME", kHome};
  t[7] = {"CYCLE DOWN THUMBGROUP", kDown};
  t[8] = {"CYCLE UP THUMBGROUP", kUp};
  static const char* const display[] = {"DISPLAY THUMBGROUP 0", "DISPLAY THUMBGROUP 1", "DISPLAY THUMBGROUP 2",
                                        "DISPLAY THUMBGROUP 3", "DISPLAY THUMBGROUP 4", "DISPLAY THUMBGROUP 5",
                                        "DISPLAY THUMBGROUP 6", "DISPLAY THUMBGROUP 7", "DISPLAY THUMBGROUP 8",
                                        "DISPLAY THUMBGROUP 9"};
  static const char* const split[] = {"DISPLAY SPLIT SELECTION 0", "DISPLAY SPLIT SELECTION 1",
                                      "DISPLAY SPLIT SELECTION 2", "DISPLAY SPLIT SELECTION 3",
                                      "DISPLAY SPLIT SELECTION 4", "DISPLAY SPLIT SELECTION 5",
                                      "DISPLAY SPLIT SELECTION 6", "DISPLAY SPLIT SELECTION 7",
                                      "DISPLAY SPLIT SELECTION 8", "DISPLAY SPLIT SELECTION 9"};
  for (int i = 0; i < 10; ++i) {
    t[kDisplayThumbgroup0 + i] = {display[i], '0' + i};
    t[kDisplaySplitSelection0 + i] = {split[i], '0' + i};
  }
  static const char* const motion[] = {"LITTLE MOTION 1", "LITTLE MOTION 2", "LITTLE MOTION 3", "LITTLE MOTION 4",
                                       "LITTLE MOTION 5", "LITTLE MOTION 6", "LITTLE MOTION 7", "LITTLE MOTION 8"};
  static const char* const other[] = {"LITTLE MOTION OTHER 1", "LITTLE MOTION OTHER 2", "LITTLE MOTION OTHER 3",
                                      "LITTLE MOTION OTHER 4", "LITTLE MOTION OTHER 5", "LITTLE MOTION OTHER 6",
                                      "LITTLE MOTION OTHER 7", "LITTLE MOTION OTHER 8"};
  // Keypad digits without 5; index i pairs keypad[i] for LITTLE MOTION i+1 with letters[i] for
  // LITTLE MOTION OTHER i+1.
  static const int keypad[] = {'1', '2', '3', '4', '6', '7', '8', '9'};
  static const int letters[] = {'w', 'a', 's', 'd', 'q', 'e', 'z', 'x'};
  for (int i = 0; i < 8; ++i) {
    t[kLittleMotion1 + i] = {motion[i], kKeypad + keypad[i]};
    t[kLittleMotionOther1 + i] = {other[i], letters[i]};
  }
  t[35] = {"REVIEW", '.'};
  t[36] = {"LOCAL ZOOM IN", '='};
  t[37] = {"LOCAL ZOOM OUT", '-'};
  t[38] = {"TOGGLE FROZEN", kPause};
  t[39] = {"SNAPSHOT", kPrint};
  t[40] = {"SNAPSHOT OTHER", 'p'};
  t[51] = {"SCALE VIDEO UP", kPageUp};
  t[52] = {"SCALE VIDEO DOWN", kPageDown};
  t[53] = {"SCALE VIDEO RESET", kEnd};
  t[54] = {"TOGGLE DISPLAY ELEMENTS", kTab};
  t[55] = {"EXIT", kEscape};
  t[56] = {"OPEN MENU", kFunction + 1};
  t[57] = {"OPEN CAMERAS", kFunction + 2};
  t[58] = {"OPEN AUDIO", kFunction + 3};
  t[59] = {"OPEN PTZ", kFunction + 4};
  return t;
}

struct KeyName {
  std::string name;
  int code;
};

// The list order is what command_key_names returns; command_key_name and command_key_by_name take
// the first match in it.
std::vector<KeyName> make_key_names() {
  std::vector<KeyName> k = {
      {"Space", ' '},          {"Alt L", 0xffe9},        {"Alt R", 0xffea},        {"Back", 0xef26},
      {"BackSpace", kBackSpace}, {"Button", 0xfee8},     {"Caps Lock", 0xffe5},    {"Control L", 0xffe3},
      {"Control R", 0xffe4},   {"Delete", kDelete},      {"Down", kDown},          {"Eisu", 0xff2f},
      {"End", kEnd},           {"Enter", kEnter},        {"Escape", kEscape},
  };
  // Function 1..12 are kFunction + n, the same codes the OPEN commands use.
  for (int i = 1; i <= 12; ++i) k.push_back({"Function " + std::to_string(i), kFunction + i});
  const std::vector<KeyName> rest = {
      {"Favorites", 0xef30}, {"Forward", 0xef27},       {"Help", 0xff68},    {"Home", kHome},
      {"Home Page", 0xef18}, {"Insert", 0xff63},        {"Iso Key", 0xff0c}, {"JIS Underscore", 0xff31},
      {"Kana", 0xff2e},
  };
  k.insert(k.end(), rest.begin(), rest.end());
  for (int i = 1; i <= 9; ++i) k.push_back({"KP " + std::to_string(i), kKeypad + '0' + i});
  const std::vector<KeyName> tail = {
      {"KP 0", kKeypad + '0'},    {"KP +", kKeypad + '+'},    {"KP -", kKeypad + '-'},    {"KP Enter", kKeypadEnter},
      {"Left", kLeft},            {"Mail", 0xef19},           {"Media Next", 0xef17},     {"Media Play", 0xef14},
      {"Media Prev", 0xef16},     {"Media Stop", 0xef15},     {"Menu", 0xff67},           {"Meta L", 0xffe7},
      {"Meta R", 0xffe8},         {"Num Lock", 0xff7f},       {"Page Down", kPageDown},   {"Page Up", kPageUp},
      {"Pause", kPause},          {"Print", kPrint},          {"Refresh", 0xef29},        {"Right", kRight},
      {"Scroll Lock", 0xff14},    {"Search", 0xef1b},         {"Shift L", 0xffe1},        {"Shift R", 0xffe2},
      {"Sleep", 0xef2f},          {"Stop", 0xef28},           {"Tab", kTab},              {"Up", kUp},
      {"Volume Down", 0xef11},    {"Volume Mute", 0xef12},    {"Volume Up", 0xef13},      {"Yen", 0xff30},
  };
  k.insert(k.end(), tail.begin(), tail.end());
  return k;
}

const std::vector<KeyName>& key_names() {
  static const std::vector<KeyName> names = make_key_names();
  return names;
}

// Case-insensitive only for single-byte letters, through std::tolower on unsigned bytes.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The order in which a key press is compared with the table (outside split screen).
const std::vector<int>& dispatch_order() {
  // First match wins: commands 0 to 18, then TOGGLE DISPLAY ELEMENTS, the 16 motion commands, then
  // the rest. Only the split selections (41 to 50) are left out, as they act only in split screen.
  static const std::vector<int> order = [] {
    std::vector<int> o;
    for (int i = 0; i <= 18; ++i) o.push_back(i);
    o.push_back(kToggleDisplayElements);
    for (int i = kLittleMotion1; i <= kLittleMotionOther1 + 7; ++i) o.push_back(i);
    for (int i : {kReview, kLocalZoomIn, kLocalZoomOut, kToggleFrozen, kScaleVideoReset, kScaleVideoUp,
                  kScaleVideoDown, kSnapshot, kSnapshotOther, kExit, kOpenMenu, kOpenCameras, kOpenAudio, kOpenPtz})
      o.push_back(i);
    return o;
  }();
  return order;
}

}  // namespace

const std::array<CommandInfo, kCommandCount>& command_table() {
  static const std::array<CommandInfo, kCommandCount> table = make_table();
  return table;
}

CommandKeys default_command_keys() {
  CommandKeys keys{};
  // A copy, so callers may rebind without touching the table.
  for (int i = 0; i < kCommandCount; ++i) keys[i] = command_table()[i].default_key;
  return keys;
}

int check_command_title(std::string_view title, bool with_scale_titles) {
  // The titles measured once: a definitions file may hold many thousand lines.
  static const std::vector<std::string_view> titles = [] {
    std::vector<std::string_view> t;
    for (int i = 0; i < kCommandCount; ++i) t.emplace_back(command_table()[i].title);
    return t;
  }();
  for (int i = 0; i < kCommandCount; ++i) {
    // Commands 51 to 53 are skipped unless asked for, so the default lookup never returns them.
    const bool scale = i >= kScaleVideoUp && i <= kScaleVideoReset;
    if (scale && !with_scale_titles) continue;
    // Example: "exit" matches "EXIT" and gives 55.
    if (same_text(title, titles[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

std::string command_key_name(int code) {
  for (const KeyName& k : key_names())
    if (k.code == code) return k.name;
  // Unnamed codes below 0x80 show as their character; others as hex, 0x1234 giving "0x1234".
  if (code > 0 && code < 0x80) return std::string(1, static_cast<char>(code));
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(code));
  return text;
}

int command_key_by_name(std::string_view name, bool allow_space) {
  // Checked before the table, so "Exit" gives Escape although no table name is "Exit".
  if (same_text(name, "Exit")) return kEscape;
  for (const KeyName& k : key_names()) {
    // Space is skipped by default, so "Space" gives -1 unless `allow_space`.
    if (k.code == ' ' && !allow_space) continue;
    if (same_text(name, k.name)) return k.code;
  }
  return -1;
}

std::vector<std::string> command_key_names() {
  std::vector<std::string> names;
  for (const KeyName& k : key_names()) names.push_back(k.name);
  return names;
}

namespace {

// One line of the definitions: a title, modifier fields, then the key. True when it set a binding.
bool read_command_key_line(std::string_view line, CommandKeys& keys) {
  // Without a tab there is no title field, and the line is skipped.
  const size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return false;
  // With scale titles allowed, the file may bind the three SCALE VIDEO commands.
  const int command = check_command_title(line.substr(0, tab), true);
  if (command < 0) return false;
  // Fields after the title; modifier fields are skipped, the first other one is the key.
  size_t start = tab + 1;
  // The <= lets a trailing tab yield one last, empty field, which is then refused.
  while (start <= line.size()) {
    size_t end = line.find('\t', start);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view field = line.substr(start, end - start);
    const auto starts_with = [&](std::string_view prefix) {
      return field.size() >= prefix.size() && same_text(field.substr(0, prefix.size()), prefix);
    };
    // Prefix match in any case: "[Ctrl]" and "[shift]x" are both skipped, and the modifier never
    // reaches `keys`.
    if (!starts_with("[shift]") && !starts_with("[alt]") && !starts_with("[ctrl]")) {
      if (field.empty()) return false;
      // One character is taken as its own byte, case kept, so "A" binds 'A' and " " binds the
      // space; longer fields go through the name table, where "Space" is refused.
      const int code = field.size() == 1 ? static_cast<unsigned char>(field[0]) : command_key_by_name(field);
      if (code < 0) return false;  // an unknown name keeps the binding
      keys[command] = code;
      // The first non-modifier field decides; later fields are never read.
      return true;
    }
    start = end + 1;
  }
  return false;
}

constexpr size_t kKeyLineLimit = 254;

}  // namespace

int read_command_key_definitions(const std::string& text, CommandKeys& keys) {
  int taken = 0;
  // Each line adds 1 when it set a binding, so a title bound on two lines counts twice.
  for_each_line(text, kKeyLineLimit, [&](std::string_view line) { taken += read_command_key_line(line, keys); });
  return taken;
}

// Returns what for_each_file_line returns; the per-line results are not counted.
bool read_command_key_file(const std::string& path, CommandKeys& keys) {
  // Read line by line: a huge file costs no more memory than a line.
  return for_each_file_line(path, kKeyLineLimit, [&](std::string_view line) { read_command_key_line(line, keys); });
}

std::string write_command_key_definitions(const CommandKeys& keys) {
  std::string text;
  for (int i = 0; i < kCommandCount; ++i) {
    text += command_table()[i].title;
    text += '\t';
    // The space is written as itself because reading "Space" back is refused (no allow_space),
    // while a one-character field is its own code.
    text += keys[i] == ' ' ? std::string(" ") : command_key_name(keys[i]);
    text += '\n';
  }
  return text;
}

bool write_command_key_file(const std::string& path, const CommandKeys& keys) {
  return write_file_atomically(path, write_command_key_definitions(keys));
}

int dispatch_command_key(const CommandKeys& keys, int key, int modifiers, bool split_screen) {
  // Only these three bits take part; anything else in `modifiers` is ignored.
  const int mods = modifiers & (kModShift | kModCtrl | kModAlt);
  if (split_screen) {
    // Any modifier ends the lookup; among the ten selections the lowest one bound to `key` wins.
    if (mods != 0) return -1;
    for (int i = kDisplaySplitSelection0; i < kDisplaySplitSelection0 + 10; ++i)
      if (keys[i] == key) return i;
    return -1;
  }
  for (int command : dispatch_order()) {
    // A command whose key matches but whose modifiers do not is passed over, so a later command
    // with the same key can still take the press.
    if (keys[command] != key) continue;
    if (command == kLocalZoomIn) {
      // Zoom in needs Shift exactly: key '=' with Shift gives 36; '=' alone goes on and, under the
      // defaults, ends at -1.
      if (mods == kModShift) return command;
    } else if (command == kToggleDisplayElements) {
      // Accepts Ctrl or no modifier: Ctrl+Tab and Tab both give 54 by default.
      if (mods == kModCtrl || mods == 0) return command;
    } else if (mods == 0) {
      return command;
    }
  }
  return -1;
}
