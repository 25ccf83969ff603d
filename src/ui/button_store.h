// What the operator gave the interface's buttons: shortcuts ("shortcuts.txt") and labels
// ("relabel.txt") in the working directory, one "path<TAB>value" line each, appended to and read
// once at start. Also the decisions of the two small windows that set them, kept apart from the
// toolkit so that they can be tested without a display.
#pragma once
#include <string>
#include <string_view>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr const char* kShortcutsFile = "shortcuts.txt";
inline constexpr const char* kRelabelFile = "relabel.txt";
// Lines longer than this are skipped whole; paths are cut to it.
inline constexpr size_t kButtonLineLimit = 255;

// The toolkit's state bits a shortcut may carry besides the key code (Shift, Ctrl, Alt).
inline constexpr int kShortcutShift = 0x00010000, kShortcutCtrl = 0x00040000, kShortcutAlt = 0x00080000;

// "path<TAB>value" lines: a line belongs to a path only when the tab directly follows it; the last
// line of a path wins; lines over the limit, without a tab, or with an empty path are skipped. The
// entries are views into `text`, which must outlive them.
// One "path<TAB>value" line: it belongs to a path only when the tab directly follows it; lines
// without a tab or with an empty path give nothing (false). Longer lines than kButtonLineLimit are
// skipped by the line reader, and of several lines of a path the last one wins.
bool split_button_line(std::string_view line, std::string_view* path, std::string_view* value);

// A stored shortcut: a key code (1..0xffff) plus any of the Shift, Ctrl and Alt bits; anything
// else (other bits, signs, trailing text) is refused with false.
bool parse_shortcut_number(std::string_view text, int* shortcut);

// Path-to-value entries kept in one arena with an open-addressed index of them, so that a file of
// 100,000 usable lines costs no allocation per line.
class ButtonTable {
 public:
  void clear();
  void Set(std::string_view key, std::string_view value);  // a later value replaces an earlier one
  void Erase(std::string_view key);
  std::optional<std::string_view> Find(std::string_view key) const;  // valid until the next Set

 private:
  struct Entry {
    uint32_t key_at, key_length, value_at, value_length;  // into arena_; value_length kRemoved: erased
  };
  static constexpr uint32_t kRemoved = 0xffffffffu;
  std::string_view KeyOf(const Entry& e) const { return std::string_view(arena_).substr(e.key_at, e.key_length); }
  size_t SlotOf(std::string_view key) const;  // where `key` is, or the free slot where it would go
  void Rebuild(size_t slots);
  std::string arena_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> index_;  // entry number + 1, 0 for a free slot; a power of two, under half full
};

class ButtonStore {
 public:
  ButtonStore() = default;
  ButtonStore(const ButtonStore&) = delete;
  ButtonStore& operator=(const ButtonStore&) = delete;
  // Reads both files of `folder` ("" for the working directory); missing or unreadable files store
  // nothing.
  void Load(const std::string& folder = "");
  // 0 when the path has no valid shortcut.
  int ShortcutFor(const std::string& path) const;
  // False when the path has no label.
  bool LabelFor(const std::string& path, std::string* label) const;
  // Appends a line to the file and remembers it; false when the file cannot be opened or the path is
  // empty (the entry is still remembered for this run unless the path is empty).
  bool AddShortcut(const std::string& path, int shortcut);
  bool AddLabel(const std::string& path, const std::string& label);

 private:
  std::string folder_;
  // What the files hold, checked as they are read: only usable entries are kept, so that files of
  // junk cost no memory.
  ButtonTable shortcuts_, labels_;
};

// The store every button of this run consults (loaded from the working directory on first use).
ButtonStore& button_store();

// A new label as typed: tabs, carriage returns and line feeds removed. Empty means refused.
std::string clean_relabel(std::string_view typed);
// The text to give the toolkit so that the label shows literally ("@" would start a symbol).
std::string literal_label(std::string_view text);

// Waiting for the key of a new shortcut: what a key press does.
enum class ShortcutKeyAction { kKeepWaiting, kCancel, kAssign };
struct ShortcutKeyResult {
  ShortcutKeyAction action;
  int shortcut;  // for kAssign: key code plus the Shift, Ctrl and Alt bits of `state`
};
// `key` is the toolkit's key code, `state` its event state bits.
ShortcutKeyResult judge_shortcut_key(int key, int state);
