// Capture of FFmpeg's log lines in memory (the last 128) for the codec log window; FFmpeg calls the
// handler from any thread, so every piece of state here is protected by log_mutex.
#include "output/ffmpeg_log.h"

#include "output/codec_names.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdarg>
#include <ctime>
#include <deque>
#include <mutex>

namespace {

std::mutex log_mutex;
std::deque<std::string> log_lines;     // protected by log_mutex
std::string log_partial;               // protected by log_mutex: text after the last line end
// Secret texts and what they are stored as, longest first; protected by log_mutex.
std::vector<std::pair<std::string, std::string>> log_secrets;
uint64_t log_count = 0;                // protected by log_mutex
int log_print_prefix = 1;              // protected by log_mutex: FFmpeg's line-start state

void keep_line_locked(std::string line) {
  // Secrets first: the addresses hold at-signs of their own.
  for (const auto& secret : log_secrets)
    for (size_t at = line.find(secret.first); at != std::string::npos; at = line.find(secret.first, at + secret.second.size()))
      line.replace(at, secret.first.size(), secret.second);
  for (char& c : line)
    if (c == '@') c = '_';
  log_lines.push_back(std::to_string(static_cast<long>(std::time(nullptr))) + ": " + line);
  while (log_lines.size() > kFfmpegLogLines) log_lines.pop_front();
  ++log_count;
}

void add_text_locked(const char* text) {
  for (const char* c = text; *c; ++c) {
    if (*c == '\n' || *c == '\r') {
      if (!log_partial.empty()) keep_line_locked(std::move(log_partial));
      log_partial.clear();
    } else {
      log_partial += *c;
    }
  }
}

void logging_callback(void* avcl, int level, const char* format, va_list arguments) {
  // Our own level, not FFmpeg's global one: other users of FFmpeg in the process (the capture library
  // opening a camera) lower that to errors only, and the codec log would lose its information lines.
  if (level > AV_LOG_INFO) return;
  std::lock_guard<std::mutex> lock(log_mutex);
  char line[1024];
  va_list copy;
  va_copy(copy, arguments);
  av_log_format_line2(avcl, level, format, copy, line, sizeof line, &log_print_prefix);
  va_end(copy);
  add_text_locked(line);
}

}  // namespace

void ffmpeg_log_install() {
  static std::once_flag installed;
  std::call_once(installed, [] { av_log_set_callback(logging_callback); });
}

void ffmpeg_log_text(const std::string& text) {
  std::lock_guard<std::mutex> lock(log_mutex);
  add_text_locked(text.c_str());
}

void ffmpeg_log_add_secret(const std::string& secret) {
  if (secret.empty() || mask_url(secret) == secret) return;
  std::lock_guard<std::mutex> lock(log_mutex);
  for (const auto& piece : secret_pieces(secret)) {
    bool known = false;
    for (const auto& entry : log_secrets) known = known || entry.first == piece.first;
    if (!known) log_secrets.push_back(piece);
  }
  std::stable_sort(log_secrets.begin(), log_secrets.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

std::vector<std::string> ffmpeg_log_lines() {
  std::lock_guard<std::mutex> lock(log_mutex);
  return {log_lines.begin(), log_lines.end()};
}

uint64_t ffmpeg_log_generation() {
  std::lock_guard<std::mutex> lock(log_mutex);
  return log_count;
}

void ffmpeg_log_clear() {
  std::lock_guard<std::mutex> lock(log_mutex);
  log_lines.clear();
  log_partial.clear();
}
