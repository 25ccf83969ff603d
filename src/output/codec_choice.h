// The container and codecs recordings are made with: the defaults, the "codec.ini" file that keeps the
// operator's choice (container name, file extension, video codec id, audio codec id, one per line), and
// the encoder names the muxer is given for those ids.
#pragma once
#include <string>

struct CodecChoice {
  std::string container = "flv";  // FFmpeg container name; files take their container from the extension
  std::string extension = "mov";  // file extension of recordings (--container=)
  int video_id = 27;              // FFmpeg codec ids: H.264
  int audio_id = 86018;           // AAC
};

// Reads "codec.ini". A missing file leaves `choice` unchanged and returns false with an empty error; a
// malformed one (fewer than four lines, a non-numeric or negative id, an empty name, an extension with a
// path separator) leaves it unchanged and returns false with a message.
bool load_codec_choice(const std::string& path, CodecChoice* choice, std::string* error);
// Writes the four lines; false when the file cannot be written.
bool save_codec_choice(const std::string& path, const CodecChoice& choice);
// The name of the encoder to open for a codec id (the software one for codecs with hardware encoders),
// empty when this FFmpeg has no encoder for it.
std::string encoder_name_for_codec(int codec_id);
