// The media player behind "av://" sources: plays a local file or a network location with its sound on
// the default sound output and hands its newest picture to whoever shows it. Opening, decoding, the
// sound and the timing of the pictures run on the player's own threads; every call here returns at once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace cv {
class Mat;
}

class MediaPlayer {
 public:
  struct Options {
    double volume = 0.5;           // of the media's own level, 0 to 1
    double start_delay_s = 1.0;    // the pause at the end of the media before it starts again
    double network_timeout_s = 10; // opening and reading a network location give up after this long
    bool sound = true;             // false: the sound is not played and the pictures keep their own rate
  };

  // Returns at once; opening (local file or network location) happens on the player's own thread.
  static std::unique_ptr<MediaPlayer> Create(const std::string& location, const Options& options);
  static std::unique_ptr<MediaPlayer> Create(const std::string& location) { return Create(location, Options()); }
  // Stops and joins every thread it started and releases the sound stream.
  ~MediaPlayer();
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  // Copies the newest picture into `rgba` (8-bit straight RGBA, opaque, the media's own size) when it
  // is newer than *generation, updates *generation and returns true; else leaves `rgba` alone. Cheap
  // when nothing is new; `rgba`'s buffer is reused when it has the picture's size already.
  bool TakePicture(cv::Mat& rgba, uint64_t* generation);

  // Paused: neither pictures nor sound go on; unpaused, both continue where they stopped.
  void SetPaused(bool paused);
  bool Paused() const;
  // Muted: silence goes out and the media keeps playing.
  void SetMuted(bool muted);
  bool Muted() const;
  // Moves pictures and sound to `seconds` from the start (clamped to the media); asynchronous.
  void Seek(double seconds);
  double Position() const;  // seconds from the start of the media
  double Duration() const;  // seconds; 0 when unknown (live streams) or not open yet

  // Known once the media is open: it has pictures / it has sound that is played (Options::sound).
  bool HasVideo() const;
  bool HasSound() const;

  enum class State { Opening, Playing, Failed };
  State GetState() const;
  std::string Failure() const;  // the reason once Failed: missing file, refused connection, no picture...

 private:
  struct Impl;
  explicit MediaPlayer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
