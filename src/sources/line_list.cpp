// The line list rules shared by pipe and chat sources.
#include "sources/line_list.h"

void LineList::Add(std::string line) {
  {
    std::lock_guard<std::mutex> guard(mutex);
    add_list_line(lines, visible.load(), std::move(line));
  }
  ++changes;
}

std::vector<std::string> LineList::Copy() {
  std::lock_guard<std::mutex> guard(mutex);
  return lines;
}

void add_list_line(std::vector<std::string>& lines, int visible, std::string line) {
  static const char kReset[] = "[reset]";
  if (line.compare(0, sizeof kReset - 1, kReset) == 0) {
    lines.clear();
    line.erase(0, sizeof kReset - 1);
    if (line.empty()) return;
  }
  lines.push_back(std::move(line));
  const size_t keep = static_cast<size_t>(visible < 0 ? 0 : visible) + 1;
  if (lines.size() > keep) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(keep));
}

std::string clean_outside_line(const char* data, size_t size) {
  std::string line;
  line.reserve(size < kMaxListLineBytes ? size : kMaxListLineBytes);
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x20 || c == 0x7F) continue;
    line.push_back(static_cast<char>(c));
  }
  if (line.size() > kMaxListLineBytes) {
    size_t cut = kMaxListLineBytes;
    // Never end inside a character: step back over continuation bytes to the start of the last one.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.erase(cut);
  }
  return line;
}
