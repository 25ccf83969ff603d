// Reading and writing "codec.ini" (container, extension, video and audio codec ids), checked line by
// line so that a damaged file never half-changes the choice, and the encoder name behind a codec id.
#include "output/codec_choice.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "output/codec_names.h"

namespace {

constexpr int kLines = 4;

std::string trim_end(std::string line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
  line.resize(end);
  return line;
}

std::string trim_start(const std::string& text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  return text.substr(start);
}

// A decimal id of at most INT_MAX, digits only (no sign, no trailing text).
bool parse_id(const std::string& line, int* id) {
  const std::string text = trim_start(line);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value > INT_MAX) return false;
  *id = static_cast<int>(value);
  return true;
}

bool valid_extension(const std::string& extension) {
  if (extension.empty() || extension == "." || extension == "..") return false;
  return extension.find_first_of("/\\") == std::string::npos;
}

}  // namespace

bool load_codec_choice(const std::string& path, CodecChoice* choice, std::string* error) {
  error->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<std::string> lines;
  std::string line;
  while (static_cast<int>(lines.size()) < kLines && std::getline(in, line)) lines.push_back(trim_end(line));
  if (static_cast<int>(lines.size()) < kLines) {
    *error = path + ": fewer than four lines (container, extension, video codec id, audio codec id)";
    return false;
  }
  CodecChoice read;
  read.container = trim_start(lines[0]);
  read.extension = trim_start(lines[1]);
  if (read.container.empty()) {
    *error = path + ": empty container name";
    return false;
  }
  if (!valid_extension(read.extension)) {
    *error = path + ": invalid file extension \"" + read.extension + "\"";
    return false;
  }
  if (!parse_id(lines[2], &read.video_id)) {
    *error = path + ": invalid video codec id \"" + lines[2] + "\"";
    return false;
  }
  if (!parse_id(lines[3], &read.audio_id)) {
    *error = path + ": invalid audio codec id \"" + lines[3] + "\"";
    return false;
  }
  *choice = read;
  return true;
}

bool save_codec_choice(const std::string& path, const CodecChoice& choice) {
  // Written beside the file and renamed over it, so a failed write never leaves a truncated choice.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << choice.container << '\n'
        << choice.extension << '\n'
        << choice.video_id << '\n'
        << choice.audio_id << '\n';
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::string encoder_name_for_codec(int codec_id) {
  if (codec_id <= 0) return {};
  std::string name = software_encoder_for(codec_id);
  if (!name.empty()) return name;
  // FFmpeg's default encoder, unless it drives hardware (listed here, but failing to open) or is
  // experimental (the muxer opens encoders without lowering the strictness).
  const AVCodec* encoder = avcodec_find_encoder(static_cast<AVCodecID>(codec_id));
  if (!encoder || is_hardware_encoder(encoder->name)) return {};
  if (encoder->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_EXPERIMENTAL)) return {};
  return encoder->name;
}
