// The line list of pipe and chat sources: what their reader threads append and the text drawing shows,
// with the rules that keep it bounded.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

constexpr size_t kMaxListLineBytes = 1023;

struct LineList {
  std::mutex mutex;
  std::vector<std::string> lines;   // protected by mutex
  std::atomic<int> visible{0};      // rows that fit, set by the text drawing
  std::atomic<uint64_t> changes{0};  // bumped after every change, so that the picture is drawn again

  // Appends one line by the list rules (see add_list_line) and marks the list changed.
  void Add(std::string line);
  std::vector<std::string> Copy();
};

// A line starting with "[reset]" first empties the list (the marker itself is not kept, the rest of
// the line is); the list then keeps at most `visible` + 1 lines, dropping the oldest.
void add_list_line(std::vector<std::string>& lines, int visible, std::string line);

// A line as it arrived from outside made fit to keep: cut at kMaxListLineBytes on a character boundary,
// control characters (and the carriage return of a "\r\n" ending) dropped.
std::string clean_outside_line(const char* data, size_t size);
