// Reading and appending the shortcut and label files, and the rules for what the operator types.
#include "ui/button_store.h"

#include <cstdio>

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

std::unordered_map<std::string, std::string> parse_button_lines(std::string_view text) {
  std::unordered_map<std::string, std::string> entries;
  for_each_line(text, kButtonLineLimit, [&](std::string_view line) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) return;
    entries[std::string(line.substr(0, tab))] = std::string(line.substr(tab + 1));
  });
  return entries;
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
  std::string text;
  if (read_text_file(in_folder(folder, kShortcutsFile), text)) shortcuts_ = parse_button_lines(text);
  text.clear();
  if (read_text_file(in_folder(folder, kRelabelFile), text)) labels_ = parse_button_lines(text);
}

int ButtonStore::ShortcutFor(const std::string& path) const {
  const auto it = shortcuts_.find(path);
  int shortcut = 0;
  if (it == shortcuts_.end() || !parse_shortcut_number(it->second, &shortcut)) return 0;
  return shortcut;
}

bool ButtonStore::LabelFor(const std::string& path, std::string* label) const {
  const auto it = labels_.find(path);
  if (it == labels_.end()) return false;
  const std::string clean = clean_relabel(it->second);
  if (clean.empty()) return false;
  *label = clean;
  return true;
}

bool ButtonStore::AddShortcut(const std::string& path, int shortcut) {
  if (path.empty()) return false;
  const std::string value = std::to_string(shortcut);
  shortcuts_[path] = value;
  return append_line(in_folder(folder_, kShortcutsFile), path, value);
}

bool ButtonStore::AddLabel(const std::string& path, const std::string& label) {
  if (path.empty()) return false;
  labels_[path] = label;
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
