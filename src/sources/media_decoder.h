// Decoding of a local media file's pictures straight into RGBA frames, for the capture thread of a
// media file source: one conversion from the file's own pixel format instead of one to blue-green-red
// and another to RGBA, and no intermediate copy.
#pragma once
#include <memory>
#include <string>

namespace cv {
class Mat;
}

class MediaDecoder {
 public:
  // Opens the file's best video stream; null (with the reason in `error`) when it cannot be decoded.
  static std::unique_ptr<MediaDecoder> Open(const std::string& path, std::string* error = nullptr);
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  // Decodes the next picture into `rgba`: 8-bit straight RGBA, opaque, at the stream's size. Its buffer
  // is reused when it already has that size and type. False at the end of the file, or when the rest
  // of the file cannot be decoded; `rgba` is then left as it was.
  bool Read(cv::Mat& rgba);
  // Back to the first picture; false when the file cannot seek.
  bool Rewind();

  int Width() const;
  int Height() const;

 private:
  struct Impl;
  explicit MediaDecoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
