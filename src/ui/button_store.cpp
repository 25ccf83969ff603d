// Reading and appending the shortcut and label files, and the rules for what the operator types.
#include "ui/button_store.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "common/text_file.h"

namespace {

// Modifier keys themselves (X keysyms): pressing one alone does not end the wait.
bool is_modifier_key(int key) { return key >= 0xffe1 && key <= 0xffea; }  // Shift, Control, Caps, Meta, Alt

// Append mode keeps earlier lines, so the newest line of a path comes last and wins on Load. True
// only when something was written and the close succeeded.
bool append_line(const std::string& file, const std::string& path, const std::string& value) {
  std::FILE* f = std::fopen(file.c_str(), "a");
  if (!f) return false;
  const bool ok = std::fprintf(f, "%s\t%s\n", path.c_str(), value.c_str()) > 0;
  return std::fclose(f) == 0 && ok;
}

std::string in_folder(const std::string& folder, const char* name) {
  return folder.empty() ? std::string(name) : folder + "/" + name;
}

}  // namespace

void ButtonTable::clear() {
  arena_.clear();
  entries_.clear();
  index_.clear();
}

// Linear probing: stops at the slot holding `key` or at the first free one. Needs a non-empty
// power-of-two index_; Set's half-full rule guarantees a free slot, so the loop ends.
size_t ButtonTable::SlotOf(std::string_view key) const {
  const size_t mask = index_.size() - 1;
  size_t slot = std::hash<std::string_view>{}(key) & mask;
  while (index_[slot] != 0 && KeyOf(entries_[index_[slot] - 1]) != key) slot = (slot + 1) & mask;
  return slot;
}

// Erased entries are re-placed too, so a later Set of their key revives the same entry.
void ButtonTable::Rebuild(size_t slots) {
  index_.assign(slots, 0);
  for (size_t i = 0; i < entries_.size(); ++i) index_[SlotOf(KeyOf(entries_[i]))] = static_cast<uint32_t>(i + 1);
}

void ButtonTable::Set(std::string_view key, std::string_view value) {
  // Keeps at most half the slots used, counting the new entry: the first Set makes 64 slots; the
  // 33rd new key (2 × 33 = 66 > 64) doubles them to 128.
  if (2 * (entries_.size() + 1) > index_.size()) Rebuild(std::max<size_t>(64, 2 * index_.size()));
  const size_t slot = SlotOf(key);
  // For a new key the value goes right after the key; for a known key, at the arena's current end.
  const uint32_t value_at = static_cast<uint32_t>(arena_.size() + (index_[slot] ? 0 : key.size()));
  // Replacing or reviving: the new value is appended and the entry repointed; the old value's
  // bytes stay in the arena until clear().
  if (index_[slot] != 0) {
    Entry& e = entries_[index_[slot] - 1];
    arena_.append(value);
    e.value_at = value_at;
    e.value_length = static_cast<uint32_t>(value.size());
    return;
  }
  const uint32_t key_at = static_cast<uint32_t>(arena_.size());
  arena_.append(key);
  arena_.append(value);
  entries_.push_back({key_at, static_cast<uint32_t>(key.size()), value_at, static_cast<uint32_t>(value.size())});
  index_[slot] = static_cast<uint32_t>(entries_.size());
}

// Only marks the entry: its slot stays taken, so the probe chains of other keys are not broken.
void ButtonTable::Erase(std::string_view key) {
  if (index_.empty()) return;
  const size_t slot = SlotOf(key);
  if (index_[slot] != 0) entries_[index_[slot] - 1].value_length = kRemoved;
}

std::optional<std::string_view> ButtonTable::Find(std::string_view key) const {
  if (index_.empty()) return std::nullopt;
  const size_t slot = SlotOf(key);
  if (index_[slot] == 0) return std::nullopt;
  const Entry& e = entries_[index_[slot] - 1];
  if (e.value_length == kRemoved) return std::nullopt;
  return std::string_view(arena_).substr(e.value_at, e.value_length);
}

bool split_button_line(std::string_view line, std::string_view* path, std::string_view* value) {
  // Only the first tab splits, so the value may hold more tabs; a tab at position 0 means an empty
  // path.
  const size_t tab = line.find('\t');
  if (tab == std::string_view::npos || tab == 0) return false;
  *path = line.substr(0, tab);
  *value = line.substr(tab + 1);
  return true;
}

bool parse_shortcut_number(std::string_view text, int* shortcut) {
  // Ten digits keep the sum below 10^10, within long long; signs and any other characters fail in
  // the loop.
  if (text.empty() || text.size() > 10) return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  const long long allowed = 0xffff | kShortcutShift | kShortcutCtrl | kShortcutAlt;
  // "65601" (0x10041, Shift plus key code 0x41) passes; "65536" (Shift alone, key code 0) and
  // "2097152" (bit 21) fail.
  if ((value & ~allowed) != 0 || (value & 0xffff) == 0) return false;
  *shortcut = static_cast<int>(value);
  return true;
}

void ButtonStore::Load(const std::string& folder) {
  folder_ = folder;
  shortcuts_.clear();
  labels_.clear();
  // Set copies path and value into the arena, so these views need not outlive the line.
  std::string_view path, value;
  // The last line of a path decides: a later unusable one takes an earlier entry away.
  for_each_file_line(in_folder(folder, kShortcutsFile), kButtonLineLimit, [&](std::string_view line) {
    if (!split_button_line(line, &path, &value)) return;
    int shortcut = 0;
    if (parse_shortcut_number(value, &shortcut)) shortcuts_.Set(path, value);
    else shortcuts_.Erase(path);
  });
  for_each_file_line(in_folder(folder, kRelabelFile), kButtonLineLimit, [&](std::string_view line) {
    if (!split_button_line(line, &path, &value)) return;
    // Extra tabs and line-end characters are dropped; a value left empty erases the path.
    const std::string clean = clean_relabel(value);
    if (!clean.empty()) labels_.Set(path, clean);
    else labels_.Erase(path);
  });
}

int ButtonStore::ShortcutFor(const std::string& path) const {
  const std::optional<std::string_view> value = shortcuts_.Find(path);
  int shortcut = 0;
  if (!value || !parse_shortcut_number(*value, &shortcut)) return 0;
  return shortcut;
}

bool ButtonStore::LabelFor(const std::string& path, std::string* label) const {
  const std::optional<std::string_view> value = labels_.Find(path);
  if (!value) return false;
  *label = std::string(*value);
  return true;
}

bool ButtonStore::AddShortcut(const std::string& path, int shortcut) {
  if (path.empty()) return false;
  const std::string value = std::to_string(shortcut);
  int checked = 0;  // held to the rule the file's lines are read by
  // A negative number fails here and erases the path; the line is still appended, and Load erases
  // the path from it the same way.
  if (parse_shortcut_number(value, &checked)) shortcuts_.Set(path, value);
  else shortcuts_.Erase(path);
  return append_line(in_folder(folder_, kShortcutsFile), path, value);
}

bool ButtonStore::AddLabel(const std::string& path, const std::string& label) {
  if (path.empty()) return false;
  const std::string clean = clean_relabel(label);
  if (clean.empty()) labels_.Erase(path);
  else labels_.Set(path, clean);
  return append_line(in_folder(folder_, kRelabelFile), path, label);
}

// Built and loaded on the first call and never deleted; the static's initialisation runs once even
// under concurrent first calls.
ButtonStore& button_store() {
  static ButtonStore* store = [] {
    auto* s = new ButtonStore;
    s->Load();
    return s;
  }();
  return *store;
}

std::string clean_relabel(std::string_view typed) {
  std::string out;
  for (char c : typed)
    if (c != '\t' && c != '\r' && c != '\n') out += c;
  if (out.size() > kButtonLineLimit) out.resize(kButtonLineLimit);
  return out;
}

std::string literal_label(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    // "a@b" becomes "a@@b".
    if (c == '@') out += '@';
  }
  return out;
}

ShortcutKeyResult judge_shortcut_key(int key, int state) {
  if (key <= 0 || is_modifier_key(key)) return {ShortcutKeyAction::kKeepWaiting, 0};
  if (key == 0xff1b) return {ShortcutKeyAction::kCancel, 0};
  // Codes above 16 bits would overlap the modifier bits, so they never become shortcuts.
  if (key > 0xffff) return {ShortcutKeyAction::kKeepWaiting, 0};
  // Only Shift, Ctrl and Alt survive: key 0x61 with state 0x10000 plus other bits gives 0x10061.
  return {ShortcutKeyAction::kAssign, key | (state & (kShortcutShift | kShortcutCtrl | kShortcutAlt))};
}
