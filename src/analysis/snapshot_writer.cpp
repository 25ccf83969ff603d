// The snapshot writer (see snapshot_writer.h).
#include "analysis/snapshot_writer.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <pthread.h>

#include <cmath>
#include <cstdio>

// Every check comes before any conversion, so a refused frame leaves bgr untouched.
bool snapshot_picture(const cv::Mat& rgba, double scale, cv::Mat& bgr, std::string* why) {
  if (rgba.empty()) {
    if (why) *why = "no picture";
    return false;
  }
  if (!std::isfinite(scale) || scale <= 0) {
    if (why) *why = "the scale is not above 0";
    return false;
  }
  // Sizes are rounded before the checks: 1920 x 1080 at scale 0.5 gives 960 x 540, and at 0.0001
  // it rounds to 0 x 0 and is refused.
  const double w = std::round(rgba.cols * scale), h = std::round(rgba.rows * scale);
  if (w < 1 || h < 1 || w > 16384 || h > 16384) {
    if (why) *why = "the scaled picture would be " + std::to_string(static_cast<long long>(w)) + " x " +
                    std::to_string(static_cast<long long>(h));
    return false;
  }
  cv::Mat converted;
  cv::cvtColor(rgba, converted, rgba.channels() == 4 ? cv::COLOR_RGBA2BGR : cv::COLOR_RGB2BGR);
  // At scale 1 the converted picture is handed over without resizing.
  if (scale == 1) bgr = converted;
  else cv::resize(converted, bgr, cv::Size(static_cast<int>(w), static_cast<int>(h)), 0, 0, cv::INTER_LINEAR);
  return true;
}

SnapshotWriter::SnapshotWriter() {
  // The thread is started in the constructor body, after every member it reads has been
  // initialised.
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "snapshots");
    Run();
  });
}

// Run leaves its loop only once the queue is empty, so setting stop still lets every queued
// picture be written before join returns.
SnapshotWriter::~SnapshotWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SnapshotWriter::SetErrorHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  error_hook_ = std::move(hook);
}

bool SnapshotWriter::Write(const std::string& path, cv::Mat bgr) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Refused pictures are dropped rather than waited for; the warning is printed once for the
    // writer's whole life.
    if (queue_.size() >= kQueue) {
      if (!warned_full_) std::fprintf(stderr, "Warning: Snapshots come faster than they are written; some are dropped.\n");
      warned_full_ = true;
      return false;
    }
    queue_.emplace_back(path, std::move(bgr));
  }
  wake_.notify_one();
  return true;
}

void SnapshotWriter::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  // busy_ covers a picture already taken off the queue but still being written, so an empty queue
  // alone does not end the wait.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void SnapshotWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopped with nothing left
    auto [path, picture] = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Each path is reported at most once; later failures of the same name stay silent.
    const bool report = failed_.count(path) == 0;
    // The lock is released while encoding, so Write can keep queueing in the meantime.
    lock.unlock();
    bool ok = false;
    std::string reason = "unknown file type";
    try {
      // The writer is chosen by the name's extension; an unknown one would throw.
      if (cv::haveImageWriter(path)) {
        ok = cv::imwrite(path, picture);
        if (!ok) reason = "the folder is missing or not writable";
      }
    } catch (const cv::Exception& e) {
      reason = e.what();
      ok = false;
    }
    lock.lock();
    busy_ = false;
    if (ok) {
      ++written_;
    } else if (report) {
      failed_.insert(path);
      std::fprintf(stderr, "Error: Cannot write snapshot %s: %s.\n", path.c_str(), reason.c_str());
      // The hook runs with the mutex held, so it must not call Write, Drain or SetErrorHook.
      if (error_hook_) error_hook_("Cannot write snapshot " + path);
    }
    if (queue_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}
