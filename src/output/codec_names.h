// Encoder and container naming for the muxer: codec ids by name, the software encoder that replaces
// an unusable hardware one, the container of a network output, and URL masking (stream keys are secrets).
#pragma once
#include <string>
#include <utility>
#include <vector>

// The codec id (an AVCodecID value) of the encoder or codec called `name`, 0 if there is none.
int codec_by_name(const std::string& name);

// True for "scheme://..." outputs other than file://.
bool is_network_output(const std::string& output);

// The container for a network output, from its scheme: rtmp/rtmps -> "flv"; srt/udp/tcp/rtp -> "mpegts".
// Empty for files (their container comes from the extension) and for unknown schemes.
std::string container_for_url(const std::string& output);

// True when the encoder of that name drives hardware (nvenc, vaapi, qsv, ...) and may fail to open.
bool is_hardware_encoder(const std::string& encoder_name);

// The name of a software encoder for the codec id (libx264 for h264, ...), empty if none exists.
std::string software_encoder_for(int codec_id);

// A URL with everything after the host and port replaced ("rtmp://host:1935/***"), user and password
// dropped; texts that are not URLs come back unchanged.
std::string mask_url(const std::string& text);
// What of an address must never be shown, each with what is shown instead: the address (with and
// without its user part), the user part, the user name and password, the path and its last part (the
// stream key). Pieces shorter than 3 characters are left out (they would hide ordinary words).
std::vector<std::pair<std::string, std::string>> secret_pieces(const std::string& address);
