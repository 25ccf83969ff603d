// Reading and appending the shortcut and label files, and the rules for what the operator types.
#include "ui/button_store.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "common/text_file.h"

namespace {

// Modifier keys themselves (X keysyms): pressing one alone does not end the wait.
bool is_modifier_key(int key) { return key >= 0xffe1 && key <= 0xffea; }  // Shift, Control, Caps, Meta, Alt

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
  text_ = std::string_view();
  index_.clear();
  count_ = 0;
  added_.clear();
}

std::string_view ButtonTable::KeyAt(uint32_t start) const {
  const std::string_view rest = text_.substr(start);
  return rest.substr(0, rest.find('\t'));
}

size_t ButtonTable::SlotOf(std::string_view key, size_t hash) const {
  const size_t mask = index_.size() - 1;
  size_t slot = hash & mask;
  while (index_[slot] != 0 && KeyAt(index_[slot] - 1) != key) slot = (slot + 1) & mask;
  return slot;
}

void ButtonTable::Build(std::string_view text) {
  clear();
  text_ = text;
  size_t slots = 16;
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  while (slots < 2 * lines) slots *= 2;
  index_.assign(slots, 0);
  for_each_line(text, kButtonLineLimit, [&](std::string_view line) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) return;
    const std::string_view key = line.substr(0, tab);
    const size_t slot = SlotOf(key, std::hash<std::string_view>{}(key));
    if (index_[slot] == 0) ++count_;
    index_[slot] = static_cast<uint32_t>(line.data() - text.data()) + 1;  // a later line wins
  });
}

void ButtonTable::Set(const std::string& key, const std::string& value) { added_[key] = value; }

std::optional<std::string_view> ButtonTable::Find(std::string_view key) const {
  if (!added_.empty()) {
    const auto it = added_.find(std::string(key));
    if (it != added_.end()) return std::string_view(it->second);
  }
  if (index_.empty()) return std::nullopt;
  const size_t slot = SlotOf(key, std::hash<std::string_view>{}(key));
  if (index_[slot] == 0) return std::nullopt;
  const std::string_view rest = text_.substr(index_[slot] - 1 + key.size() + 1);
  return rest.substr(0, rest.find_first_of("\r\n"));
}

ButtonTable parse_button_lines(std::string_view text) {
  ButtonTable table;
  table.Build(text);
  return table;
}

bool parse_shortcut_number(std::string_view text, int* shortcut) {
  if (text.empty() || text.size() > 10) return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  const long long allowed = 0xffff | kShortcutShift | kShortcutCtrl | kShortcutAlt;
  if ((value & ~allowed) != 0 || (value & 0xffff) == 0) return false;
  *shortcut = static_cast<int>(value);
  return true;
}

void ButtonStore::Load(const std::string& folder) {
  folder_ = folder;
  shortcuts_.clear();
  labels_.clear();
  shortcuts_text_.clear();
  labels_text_.clear();
  if (read_text_file(in_folder(folder, kShortcutsFile), shortcuts_text_)) shortcuts_.Build(shortcuts_text_);
  if (read_text_file(in_folder(folder, kRelabelFile), labels_text_)) labels_.Build(labels_text_);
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
  const std::string clean = clean_relabel(*value);
  if (clean.empty()) return false;
  *label = clean;
  return true;
}

bool ButtonStore::AddShortcut(const std::string& path, int shortcut) {
  if (path.empty()) return false;
  const std::string value = std::to_string(shortcut);
  shortcuts_.Set(path, value);
  return append_line(in_folder(folder_, kShortcutsFile), path, value);
}

bool ButtonStore::AddLabel(const std::string& path, const std::string& label) {
  if (path.empty()) return false;
  labels_.Set(path, label);
  return append_line(in_folder(folder_, kRelabelFile), path, label);
}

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
    if (c == '@') out += '@';
  }
  return out;
}

ShortcutKeyResult judge_shortcut_key(int key, int state) {
  if (key <= 0 || is_modifier_key(key)) return {ShortcutKeyAction::kKeepWaiting, 0};
  if (key == 0xff1b) return {ShortcutKeyAction::kCancel, 0};
  if (key > 0xffff) return {ShortcutKeyAction::kKeepWaiting, 0};
  return {ShortcutKeyAction::kAssign, key | (state & (kShortcutShift | kShortcutCtrl | kShortcutAlt))};
}
