// Encoder and container naming for the muxer: lookups in FFmpeg's codec registry, the hardware to
// software fallback table, container choice for network outputs, and masking of stream addresses.
#include "output/codec_names.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string url_scheme(const std::string& output) {
  const size_t colon = output.find("://");
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = output.substr(0, colon);
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

struct Preferred {
  AVCodecID id;
  const char* encoder;
};
// Software encoders chosen first for their codec; other codecs take the first usable software encoder.
constexpr Preferred kPreferred[] = {
    {AV_CODEC_ID_H264, "libx264"},    {AV_CODEC_ID_HEVC, "libx265"},   {AV_CODEC_ID_VP8, "libvpx"},
    {AV_CODEC_ID_VP9, "libvpx-vp9"},  {AV_CODEC_ID_AV1, "libaom-av1"}, {AV_CODEC_ID_MPEG4, "mpeg4"},
    {AV_CODEC_ID_MP3, "libmp3lame"},  {AV_CODEC_ID_OPUS, "libopus"},   {AV_CODEC_ID_AAC, "aac"},
    {AV_CODEC_ID_MPEG2VIDEO, "mpeg2video"}, {AV_CODEC_ID_MP2, "mp2"},  {AV_CODEC_ID_AC3, "ac3"},
};

// Each mark is matched anywhere in the encoder name, not only at its end.
constexpr const char* kHardwareMarks[] = {"_nvenc", "_vaapi", "_qsv", "_v4l2m2m", "_omx", "_amf",
                                          "_mf", "_videotoolbox", "_vulkan", "_cuvid", "_mediacodec"};

// A codec is usable when it is an encoder, is flagged neither hardware nor experimental, and
// carries no hardware mark in its name.
bool usable_software(const AVCodec* codec) {
  if (!codec || !av_codec_is_encoder(codec)) return false;
  if (codec->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_EXPERIMENTAL)) return false;
  return !is_hardware_encoder(codec->name);
}

}  // namespace

// Encoder names are tried first ("libx264" gives H.264's id), then codec names ("h264"). A codec
// name counts only when some encoder exists for its id.
int codec_by_name(const std::string& name) {
  if (name.empty()) return 0;
  if (const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str())) return encoder->id;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name.c_str());
  if (descriptor && avcodec_find_encoder(descriptor->id)) return descriptor->id;
  return 0;
}

bool is_network_output(const std::string& output) {
  const std::string scheme = url_scheme(output);
  return !scheme.empty() && scheme != "file";
}

std::string container_for_url(const std::string& output) {
  const std::string scheme = url_scheme(output);
  if (scheme == "rtmp" || scheme == "rtmps" || scheme == "rtmpt" || scheme == "rtmpe") return "flv";
  if (scheme == "srt" || scheme == "udp" || scheme == "tcp" || scheme == "rtp") return "mpegts";
  // Schemes not listed above, including unknown ones, give empty.
  return {};
}

bool is_hardware_encoder(const std::string& encoder_name) {
  for (const char* mark : kHardwareMarks)
    if (encoder_name.find(mark) != std::string::npos) return true;
  return false;
}

std::string software_encoder_for(int codec_id) {
  const auto id = static_cast<AVCodecID>(codec_id);
  // The preferred table wins when its encoder is present and usable. Otherwise the first usable
  // encoder in registry order is taken.
  for (const Preferred& p : kPreferred)
    if (p.id == id && usable_software(avcodec_find_encoder_by_name(p.encoder))) return p.encoder;
  void* iterator = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&iterator))
    if (codec->id == id && usable_software(codec)) return codec->name;
  return {};
}

std::string mask_url(const std::string& text) {
  const std::string scheme = url_scheme(text);
  if (scheme.empty()) return text;
  const size_t host_start = text.find("://") + 3;
  size_t host_end = text.find_first_of("/?#", host_start);
  if (host_end == std::string::npos) host_end = text.size();
  std::string authority = text.substr(host_start, host_end - host_start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string masked = text.substr(0, host_start) + authority;
  if (host_end < text.size()) masked += "/***";
  return masked;
}

std::vector<std::pair<std::string, std::string>> secret_pieces(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pieces;
  if (url_scheme(text).empty()) return pieces;
  auto add = [&pieces](const std::string& piece, const std::string& shown) {
    // A piece identical to its replacement is skipped as well, since masking it would change
    // nothing.
    if (piece.size() >= 3 && piece != shown) pieces.push_back({piece, shown});
  };
  add(text, mask_url(text));
  const size_t host_start = text.find("://") + 3;
  size_t host_end = text.find_first_of("/?#", host_start);
  if (host_end == std::string::npos) host_end = text.size();
  const std::string authority = text.substr(host_start, host_end - host_start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string user_info = authority.substr(0, at);
    // The address without its user part keeps the path and query, so it matches how that address
    // is written elsewhere.
    const std::string plain = text.substr(0, host_start) + authority.substr(at + 1) + text.substr(host_end);
    add(plain, mask_url(plain));
    add(user_info, "***");
    const size_t colon = user_info.find(':');
    // With no colon, substr(0, npos) is the whole user part, so this pair repeats the one above.
    add(user_info.substr(0, colon), "***");
    if (colon != std::string::npos) add(user_info.substr(colon + 1), "***");
  }
  if (host_end < text.size()) {
    const std::string path = text.substr(host_end);
    add(path, "/***");
    const size_t last = path.find_last_of('/');
    if (last != std::string::npos) add(path.substr(last + 1), "***");
  }
  return pieces;
}
