// Capture of FFmpeg's log for the codec log window: the last 128 lines, stamped with the time,
// collected under one lock because FFmpeg logs from the encoding, mixer and interface threads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kFfmpegLogLines = 128;

// Installs the capture as FFmpeg's log handler (once; later calls do nothing). Nothing is printed.
void ffmpeg_log_install();
// Adds one piece of log text as FFmpeg hands it over: pieces are joined up to each line end, at-signs
// become underscores, secrets become their masked form, and each line is kept as "%ld: %s".
void ffmpeg_log_text(const std::string& text);
// Every later occurrence of `secret` (a stream address) is stored as mask_url(secret).
void ffmpeg_log_add_secret(const std::string& secret);
// The kept lines, oldest first, and a number that grows with each new line (for polling windows).
std::vector<std::string> ffmpeg_log_lines();
uint64_t ffmpeg_log_generation();
void ffmpeg_log_clear();
