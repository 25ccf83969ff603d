// Decoding of a media's pictures and sound (a file or a network location). Pictures stay in the file's
// format until a taker converts the ones it takes (one conversion, straight into RGBA), so a source shown
// only as a thumbnail does not convert the many pictures nobody looks at; sound becomes 16-bit frames.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cv {
class Mat;
}
struct AVFrame;
struct SwsContext;
struct SwrContext;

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
  // Seconds from the start of the media at which the picture is shown, and for how long.
  double time() const { return time_; }
  double duration() const { return duration_; }

 private:
  friend class MediaDecoder;
  friend class RgbaConverter;
  AVFrame* frame_;
  double time_ = 0, duration_ = 0;
};

// A decoded block of sound (a reference to the decoder's buffer), or nothing.
class MediaSound {
 public:
  MediaSound();
  ~MediaSound();
  MediaSound(const MediaSound&) = delete;
  MediaSound& operator=(const MediaSound&) = delete;
  bool empty() const;
  void clear();
  // Seconds from the start of the media at which the block's first frame is heard.
  double time() const { return time_; }

 private:
  friend class MediaDecoder;
  friend class SoundConverter;
  AVFrame* frame_;
  double time_ = 0;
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

// Converts decoded sound into interleaved signed 16-bit frames at a fixed rate and channel count
// (a mono media is heard at its own level on every channel); keeps its resampler between blocks.
class SoundConverter {
 public:
  SoundConverter(int rate, int channels);
  ~SoundConverter();
  SoundConverter(const SoundConverter&) = delete;
  SoundConverter& operator=(const SoundConverter&) = delete;
  // Appends the converted frames of `sound` to `out`; the number of frames appended, or -1 for an
  // unusable block. `out` grows only when its capacity is short.
  int Convert(const MediaSound& sound, std::vector<int16_t>& out);
  // Forgets the frames the resampler still holds (they belong to the position before a seek).
  void Reset();
  int Rate() const { return rate_; }
  int Channels() const { return channels_; }

 private:
  bool Setup(const AVFrame* frame);
  int rate_, channels_;
  SwrContext* swr_ = nullptr;
  int in_format_ = -1, in_rate_ = 0, in_channels_ = 0;
  uint64_t in_layout_mask_ = 0;
};

// How MediaDecoder::Open opens a location.
struct MediaOpenOptions {
  bool pictures = true;  // decode the best video stream
  bool sound = false;    // decode the best audio stream
  // Above 0: opening, reading and seeking give up after this long without an answer (network).
  double timeout_s = 0;
  // When it becomes true, a waiting open, read or seek gives up at once.
  const std::atomic<bool>* cancel = nullptr;
};

class MediaDecoder {
 public:
  // Opens the file's best video stream; null (with the reason in `error`) when it cannot be decoded.
  static std::unique_ptr<MediaDecoder> Open(const std::string& path, std::string* error = nullptr);
  // Opens a file or a network location ("http://...", "rtmp://..."). Either stream asked for is
  // enough; null (with the reason and the library's explanation in `error`) when there is none.
  static std::unique_ptr<MediaDecoder> Open(const std::string& location, const MediaOpenOptions& options,
                                            std::string* error = nullptr);
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  // Decodes the next picture into `picture`. False at the end of the file, or when the rest of the
  // file cannot be decoded; `picture` is then left as it was.
  bool Read(MediaPicture& picture);
  // The same, converted at once into `rgba` (see RgbaConverter).
  bool Read(cv::Mat& rgba);

  // What ReadNext gave.
  enum class Item { Picture, Sound, End };
  // Decodes whichever comes next in the media: a picture into `picture` or a block of sound into
  // `sound`. End at the end of the media or when the rest cannot be decoded; both are then untouched.
  Item ReadNext(MediaPicture& picture, MediaSound& sound);

  // Back to the first picture; false when the file cannot seek.
  bool Rewind();
  // To the last key picture at or before `seconds` from the start; false when the media cannot seek.
  bool Seek(double seconds);

  int Width() const;   // 0 without pictures
  int Height() const;
  bool HasPictures() const;
  bool HasSound() const;
  double Duration() const;  // seconds; 0 when unknown (live streams)
  // Why the last ReadNext ended early (a network error or time-out); empty at a plain end.
  std::string InputError() const;

 private:
  struct Impl;
  explicit MediaDecoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
