// Whole-file reading with a limit, and writes through a temporary file and a rename.
#include "common/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

// The descriptor of a regular file of at most `limit` bytes, and its size; -1 for anything else.
int open_regular_file(const std::string& path, size_t limit, size_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > limit) {
    ::close(fd);
    return -1;
  }
  *size = static_cast<size_t>(st.st_size);
  return fd;
}

}  // namespace

bool read_text_file(const std::string& path, std::string& out, size_t limit) {
  size_t size = 0;
  const int fd = open_regular_file(path, limit, &size);
  if (fd < 0) return false;
  std::string text;
  text.reserve(size + 1);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > limit) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  out.swap(text);
  return true;
}

bool write_file_atomically(const std::string& path, const std::string& text) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (slash != std::string::npos && !folder.empty()) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0755) != 0) return false;
  }
  std::vector<char> temporary(path.begin(), path.end());
  const std::string suffix = ".XXXXXX";
  temporary.insert(temporary.end(), suffix.begin(), suffix.end());
  temporary.push_back('\0');
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  size_t written = 0;
  bool ok = true;
  while (ok && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else written += static_cast<size_t>(n);
  }
  ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temporary.data(), path.c_str()) != 0) {
    ::unlink(temporary.data());
    return false;
  }
  return true;
}

bool for_each_file_line(const std::string& path, size_t max_length, const std::function<void(std::string_view)>& fn,
                        size_t limit, size_t block) {
  size_t size = 0;
  const int fd = open_regular_file(path, limit, &size);
  if (fd < 0) return false;
  std::vector<char> buffer(std::max<size_t>(1, block));
  std::string carry;        // the start of a line that goes on in the next block
  bool skipping = false;    // the line under way is over-long: dropped whole
  bool pending = false;     // a line has begun (possibly empty so far) and not ended
  size_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<size_t>(got);
    if (total > limit) break;  // grew past the limit while being read
    const char* data = buffer.data();
    const size_t n = static_cast<size_t>(got);
    size_t pos = 0;
    while (pos < n) {
      size_t end = pos;
      while (end < n && data[end] != '\n' && data[end] != '\r') ++end;
      const size_t piece = end - pos;
      if (end == n) {  // the line goes on in the next block
        if (!skipping) {
          if (carry.size() + piece > max_length) {
            skipping = true;
            carry.clear();
          } else {
            carry.append(data + pos, piece);
          }
        }
        pending = true;
        break;
      }
      if (!skipping) {
        if (carry.empty()) {
          if (piece <= max_length) fn(std::string_view(data + pos, piece));
        } else if (carry.size() + piece <= max_length) {
          carry.append(data + pos, piece);
          fn(carry);
        }
      }
      carry.clear();
      skipping = false;
      pending = false;
      pos = end + 1;
    }
  }
  ::close(fd);
  if (pending && !skipping && !carry.empty()) fn(carry);
  return true;
}
