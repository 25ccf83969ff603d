// Snapshots are written by a thread of their own: a full-size PNG takes tens of milliseconds, which the
// frame cycle cannot spare. A short queue; what does not fit is dropped with one warning, and what is
// queued is written before the writer goes.
#pragma once
#include <opencv2/core/mat.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

// The picture a snapshot writes: the frame as BGR, scaled by `scale` in both directions. False (with
// the reason) for a scale of 0 or less or not finite, an empty frame, or a result over 16384 pixels a
// side.
bool snapshot_picture(const cv::Mat& rgba, double scale, cv::Mat& bgr, std::string* why);

class SnapshotWriter {
 public:
  static constexpr size_t kQueue = 4;

  SnapshotWriter();
  ~SnapshotWriter();  // writes what is queued, then ends the thread
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;

  // Queues the picture for `path`; false when the queue is full (the picture is dropped).
  bool Write(const std::string& path, cv::Mat bgr);
  // Waits until everything queued is written.
  void Drain();
  // Told (on the writer's thread) the status message of a file that could not be written.
  void SetErrorHook(std::function<void(const std::string&)> hook);
  int written() const { return written_; }

 private:
  void Run();

  std::mutex mutex_;  // guards everything below
  std::condition_variable wake_, idle_;
  std::deque<std::pair<std::string, cv::Mat>> queue_;
  bool busy_ = false, stop_ = false, warned_full_ = false;
  std::set<std::string> failed_;  // names already reported
  std::function<void(const std::string&)> error_hook_;
  int written_ = 0;
  std::thread thread_;
};
