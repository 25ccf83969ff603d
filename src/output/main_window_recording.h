// Main-window recording ("record all"): pictures of the whole main window go to "global.bin" through a
// frame queue, so the interface thread never waits for the disk; stopping gives the rate to encode at.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "output/raw_video.h"
#include "output/save_fifo.h"

namespace cv {
class Mat;
}

class MainWindowRecording {
 public:
  using Clock = std::function<int64_t()>;  // monotonic milliseconds
  static constexpr int kHeaderFps = 25;

  explicit MainWindowRecording(Clock now_ms = {});  // default: the monotonic clock
  ~MainWindowRecording();                          // stop()
  MainWindowRecording(const MainWindowRecording&) = delete;
  MainWindowRecording& operator=(const MainWindowRecording&) = delete;

  // Creates or truncates `path` (mode 0666 under the umask) and writes the header: the window's
  // start-up size, 4 channels, 25 fps. False when the file cannot be made or the size is unusable.
  bool start(const std::string& path, int width, int height);
  // Queues one picture of the window (4 channels, any size; red first unless `rgba` is false) resized
  // bilinear to the start-up size, as a record with timestamp 0. False when not recording, the
  // picture is unusable or the queue is full.
  bool add_frame(const cv::Mat& picture, bool rgba = true);
  // Pictures owed at this moment: one per 1/25 s tick since start() (the first at once) that no
  // add_due_frames() call has taken yet.
  int pictures_due() const;
  // Queues `picture` (blue, green, red, alpha) `due` times, one per owed tick; a full queue drops the
  // rest, and those ticks are not owed again.
  void add_due_frames(const cv::Mat& picture, int due);
  // Writes what is queued, closes the file and returns the rate the pictures were recorded at (see
  // frame_rate()), printing the count and time. Returns 0 when nothing was recording.
  double stop();

  // Frames per second of `frames` pictures over `elapsed_ms`: frames * 1000 / elapsed_ms, or 25 when
  // under one second has passed.
  static double frame_rate(int64_t frames, int64_t elapsed_ms);

  bool is_open() const { return fd_.valid(); }
  const std::string& path() const { return path_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int64_t frames_queued() const { return frames_queued_; }
  int64_t frames_written() const;  // by the writer so far (all of them after stop())
  // Waits until the writer has written everything queued; false after `timeout_ms`.
  bool wait_written(int64_t timeout_ms);

 private:
  int64_t now() const;

  Clock now_ms_;
  UniqueFd fd_;
  std::string path_;
  int width_ = 0, height_ = 0;
  int64_t start_ms_ = 0;
  int64_t frames_queued_ = 0;
  int64_t ticks_taken_ = 0;
  int64_t frames_written_ = 0;  // kept from the queue when it stops
  std::unique_ptr<SaveFIFO> queue_;  // destroyed (drained) before fd_ closes
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
};
