// The line protocol spoken to the placard program "intro": progress lines, "ndi notice",
// "image: %d" thumbnails (one decimal byte per line) and "quit".
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

constexpr int kPlacardThumbWidth = 160;
constexpr int kPlacardThumbHeight = 90;
constexpr size_t kPlacardThumbBytes = kPlacardThumbWidth * kPlacardThumbHeight * 4;  // 57600

class PlacardLink {
 public:
  PlacardLink() = default;
  ~PlacardLink() {
    Close();
    Reap(1000);
  }
  PlacardLink(const PlacardLink&) = delete;
  PlacardLink& operator=(const PlacardLink&) = delete;

  // Starts `program` with a pipe to its standard input. False when it cannot be started.
  bool Start(const char* program);
  // Adopts an already open stream (tests).
  void Attach(FILE* stream) { stream_ = stream; }
  bool IsOpen() const { return stream_ != nullptr; }

  void Line(const std::string& text);
  void Thumbnail(const uint8_t* rgba, size_t bytes);
  // Writes "quit" and closes the pipe; the program ends by itself.
  void Quit();
  void Close();
  // Hands the program to the reaper (ended when it is still running `timeout_ms` later); never blocks.
  void Reap(int timeout_ms);

 private:
  FILE* stream_ = nullptr;
  pid_t pid_ = -1;
  int from_child_ = -1;
};
