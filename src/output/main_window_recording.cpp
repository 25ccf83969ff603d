// Main-window recording into "global.bin": header, queued records with timestamp 0, encode rate.
#include "output/main_window_recording.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "common/clock.h"
#include "output/buffered_stream.h"

struct MainWindowRecording::Scratch {
  cv::Mat resized;
};

// The scratch matrix lives as long as the recorder, so resizing reuses its buffer from one picture
// to the next.
MainWindowRecording::MainWindowRecording(Clock now_ms) : now_ms_(std::move(now_ms)), scratch_(new Scratch) {}

MainWindowRecording::~MainWindowRecording() { stop(); }

int64_t MainWindowRecording::now() const { return now_ms_ ? now_ms_() : monotonic_ms(); }

// 250 pictures over 12500 ms give 20 per second; under one second the header's 25 is returned.
double MainWindowRecording::frame_rate(int64_t frames, int64_t elapsed_ms) {
  if (elapsed_ms < 1000) return kHeaderFps;
  return static_cast<double>(frames) * 1000.0 / static_cast<double>(elapsed_ms);
}

int64_t MainWindowRecording::frames_written() const {
  // While recording, the writer's live count is reported; after stop, the count saved from the
  // stopped queue.
  return queue_ ? queue_->frames_written() : frames_written_;
}

bool MainWindowRecording::start(const std::string& path, int width, int height) {
  // Any earlier recording is finished and closed before its fields are overwritten.
  stop();
  if (width < 1 || width > kRawMaxSide || height < 1 || height > kRawMaxSide) return false;
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return false;
  // The header always states 25 fps; the real rate is only known from stop().
  if (write_video_header(fd.get(), width, height, 4, kHeaderFps) != RawStatus::ok) return false;
  fd_ = std::move(fd);
  path_ = path;
  width_ = width;
  height_ = height;
  start_ms_ = now();
  frames_queued_ = 0;
  frames_written_ = 0;
  ticks_taken_ = 0;
  // Every picture is kept: the records carry no time, the rate comes from the count.
  SaveFIFO::Options options;
  // A gap of 0 keeps pictures that arrive close together, since the rate is computed from the
  // count.
  options.min_gap_ms = 0;
  queue_.reset(new SaveFIFO(fd_.get(), width, height, 4, 0, options));
  return true;
}

bool MainWindowRecording::add_frame(const cv::Mat& picture, bool rgba) {
  if (!queue_ || picture.empty() || picture.type() != CV_8UC4) return false;
  SaveFIFO::SaveResult result;
  // The slot is queue memory: the picture is converted straight into it, and it must be either
  // committed or abandoned.
  uint8_t* slot = queue_->begin_slot(0, 0, &result);
  if (!slot) return false;
  try {
    cv::Mat out(height_, width_, CV_8UC4, slot);
    if (rgba) prepare_picture(picture, out, scratch_->resized);
    else if (picture.size() == out.size()) picture.copyTo(out);
    else cv::resize(picture, out, out.size(), 0, 0, cv::INTER_LINEAR);
  } catch (const cv::Exception&) {
    // Giving the slot back lets a failed conversion leave no half-written record in the queue.
    queue_->abandon_slot();
    return false;
  }
  queue_->commit_slot();
  ++frames_queued_;
  return true;
}

bool MainWindowRecording::wait_written(int64_t timeout_ms) { return !queue_ || queue_->wait_idle(timeout_ms); }

int MainWindowRecording::pictures_due() const {
  if (!queue_) return 0;
  // 100 ms after start gives 100 * 25 / 1000 + 1 = 3 ticks; with 1 already taken, 2 are due,
  // clamped between 0 and the queue's waiting limit.
  const int64_t ticks = (now() - start_ms_) * kHeaderFps / 1000 + 1;
  return static_cast<int>(std::clamp<int64_t>(ticks - ticks_taken_, 0, SaveFIFO::kMaxWaiting));
}

void MainWindowRecording::add_due_frames(const cv::Mat& picture, int due) {
  if (!queue_ || due <= 0) return;
  // Ticks whose picture finds the queue full are given up, not owed again.
  ticks_taken_ += due;
  // The first picture the queue refuses ends the loop; the rest of the ticks stay taken.
  for (int k = 0; k < due; ++k)
    if (!add_frame(picture, false)) break;
}

double MainWindowRecording::stop() {
  if (!fd_.valid()) return 0;
  // The elapsed time is read before the queue drains, so waiting for the disk does not lower the
  // rate.
  const int64_t elapsed = now() - start_ms_;
  // The written count is read after stop and before the queue is destroyed, and the queue goes
  // before the file it writes to closes.
  queue_->stop();
  frames_written_ = queue_->frames_written();
  queue_.reset();
  fd_.reset();
  const double rate = frame_rate(frames_written_, elapsed);
  std::printf("Main window recording: %lld pictures in %.3f s (%.2f a second)\n",
              static_cast<long long>(frames_written_), elapsed / 1000.0, rate);
  // The flush makes the summary appear at once even when stdout is buffered.
  std::fflush(stdout);
  return rate;
}
