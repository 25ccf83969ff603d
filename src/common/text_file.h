// Small text files the program keeps (key definitions, shortcuts, labels): read whole with a size
// limit, and written so that a crash or a full disk never leaves half a file behind.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Reads a regular file of at most `limit` bytes into `out`; false for a missing file, a directory,
// a larger file or a read error (`out` is then left as it was).
bool read_text_file(const std::string& path, std::string& out, size_t limit = 16 * 1024 * 1024);

// Writes `text` to a temporary file in the same folder and renames it over `path`; the folder is made
// (0755) when missing. False, with nothing changed at `path`, when any step fails.
bool write_file_atomically(const std::string& path, const std::string& text);

// Splits text into lines ended by CR, LF or both (views into `text`); a line longer than `max_length`
// is dropped whole (never read on as further lines).
template <typename Fn>
void for_each_line(std::string_view text, size_t max_length, Fn&& fn) {
  // A plain byte loop: several times faster than find_first_of on long files.
  const char* data = text.data();
  const size_t size = text.size();
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
    if (end - start <= max_length) fn(text.substr(start, end - start));
    start = end + 1;
  }
}

// The lines of the file at `path`, as for_each_line gives them, read in blocks of `block` bytes so
// that a file of any length costs no more memory than a block and one line. False (and no line) when
// the file is missing, not a regular file or larger than `limit`; a read error ends the lines early.
bool for_each_file_line(const std::string& path, size_t max_length, const std::function<void(std::string_view)>& fn,
                        size_t limit = 16 * 1024 * 1024, size_t block = 65536);
