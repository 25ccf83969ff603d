// Decoding of a sound file (MP3, WAV, FLAC or anything FFmpeg reads) block by block into interleaved
// signed 16-bit frames at the program's rate and channel count. One decoder per file source.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class SoundFileDecoder {
 public:
  // Opens the file's best audio stream; null (with the reason in `error`) when it cannot be decoded.
  static std::unique_ptr<SoundFileDecoder> Open(const std::string& path, int rate, int channels,
                                                std::string* error = nullptr);
  ~SoundFileDecoder();
  SoundFileDecoder(const SoundFileDecoder&) = delete;
  SoundFileDecoder& operator=(const SoundFileDecoder&) = delete;

  // Writes up to `frames` converted frames (frames x channels samples, never more) to `out`; returns
  // the frames written, 0 at the end of the file, negative on a decoding error.
  int Read(int16_t* out, int frames);
  // Back to the first frame; 0 or -1.
  int Rewind();

  int FileChannels() const;
  int FileRate() const;

 private:
  struct Impl;
  explicit SoundFileDecoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
