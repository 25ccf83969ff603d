// Placard link: the writing side of the placard protocol.
#include "app/placard.h"

#include <unistd.h>

#include "common/process.h"

bool PlacardLink::Start(const char* program) {
  int to_child = -1;
  pid_ = spawn_with_pipes({program}, &to_child, &from_child_);
  if (pid_ < 0) return false;
  stream_ = fdopen(to_child, "w");
  if (!stream_) {
    ::close(to_child);
    Close();
    Reap(1000);
    return false;
  }
  return true;
}

void PlacardLink::Line(const std::string& text) {
  if (!stream_) return;
  std::fprintf(stream_, "%s\n", text.c_str());
  std::fflush(stream_);
}

void PlacardLink::Thumbnail(const uint8_t* rgba, size_t bytes) {
  if (!stream_) return;
  // Formatted by hand into one buffer: 57600 separate fprintf calls cost more than the whole frame.
  std::string text = "image: " + std::to_string(bytes) + "\n";
  text.reserve(text.size() + bytes * 4);
  char digits[4];
  for (size_t i = 0; i < bytes; ++i) {
    unsigned v = rgba[i];
    int n = 0;
    if (v >= 100) digits[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) digits[n++] = static_cast<char>('0' + (v / 10) % 10);
    digits[n++] = static_cast<char>('0' + v % 10);
    text.append(digits, n);
    text.push_back('\n');
  }
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fflush(stream_);
}

void PlacardLink::Quit() {
  Line("quit");
  Close();
  // The placard ends on "quit"; reap it now so it does not linger as a zombie for the whole run.
  Reap(500);
}

void PlacardLink::Close() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (from_child_ >= 0) ::close(from_child_);
  from_child_ = -1;
}

void PlacardLink::Reap(int timeout_ms) {
  reap_child_later(pid_, timeout_ms);
  pid_ = -1;
}
