// Decoding of a local media file's pictures, for the capture thread of a media file source. The thread
// hands on decoded pictures in the file's own format; the capture step converts only the pictures it
// takes, straight into RGBA (one conversion, no intermediate copy), so a source shown only as a
// thumbnail does not convert the many pictures nobody looks at.
#pragma once
#include <memory>
#include <string>

namespace cv {
class Mat;
}
struct AVFrame;
struct SwsContext;

// A decoded picture (a reference to the decoder's buffer), or nothing.
class MediaPicture {
 public:
  MediaPicture();
  ~MediaPicture();
  MediaPicture(const MediaPicture&) = delete;
  MediaPicture& operator=(const MediaPicture&) = delete;
  bool empty() const;
  void swap(MediaPicture& other) noexcept;
  void clear();  // gives the buffer back to the decoder

 private:
  friend class MediaDecoder;
  friend class RgbaConverter;
  AVFrame* frame_;
};

// Converts decoded pictures into 8-bit straight RGBA, opaque, at the picture's size; keeps its scaler
// between pictures and reuses `rgba`'s buffer when it has that size already.
class RgbaConverter {
 public:
  RgbaConverter() = default;
  ~RgbaConverter();
  RgbaConverter(const RgbaConverter&) = delete;
  RgbaConverter& operator=(const RgbaConverter&) = delete;
  // False (and `rgba` unchanged in size) for an empty or unusable picture.
  bool Convert(const MediaPicture& picture, cv::Mat& rgba);

 private:
  SwsContext* sws_ = nullptr;
};

class MediaDecoder {
 public:
  // Opens the file's best video stream; null (with the reason in `error`) when it cannot be decoded.
  static std::unique_ptr<MediaDecoder> Open(const std::string& path, std::string* error = nullptr);
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  // Decodes the next picture into `picture`. False at the end of the file, or when the rest of the
  // file cannot be decoded; `picture` is then left as it was.
  bool Read(MediaPicture& picture);
  // The same, converted at once into `rgba` (see RgbaConverter).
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
