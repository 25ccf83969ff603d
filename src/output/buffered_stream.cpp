// Buffered recording of one stream: file opening and header, pause accounting and the picture
// produced straight into the queue's slot.
#include "output/buffered_stream.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/clock.h"

// Multi-stream names pad the index to at least two digits: source 3 gives "main_03.bin" and source
// 12 gives "main_12.bin". The 32-byte buffer holds the name for any int index.
std::string buffered_file_name(bool single_stream, int source_index) {
  if (single_stream) return "single_stream.bin";
  char name[32];
  std::snprintf(name, sizeof name, "main_%02d.bin", source_index);
  return name;
}

// Holds the intermediate picture that prepare_picture needs when the sizes differ. It is reused
// from frame to frame through scratch_.
struct BufferedStream::Scratch {
  cv::Mat resized;
};

namespace {

// Fits the source rate into the header's integer field by dropping the fraction: 29.97 gives 29,
// while -1 and NaN give 0. A rate at or above INT32_MAX is clamped to that value so the cast
// cannot overflow.
int truncated_fps(double fps) {
  if (!(fps >= 0)) return 0;  // negative or not a number
  if (fps >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int>(fps);
}

}  // namespace

void prepare_picture(const cv::Mat& rgba, cv::Mat& bgra, cv::Mat& scratch) {
  // With equal sizes only the channel swap runs, written straight into bgra.
  if (rgba.size() == bgra.size()) {
    cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
  } else if (rgba.total() < bgra.total()) {
    // Bilinear scaling works on each channel alone, so swapping first gives the same bytes, and the
    // swap then runs over the smaller picture.
    cv::cvtColor(rgba, scratch, cv::COLOR_RGBA2BGRA);
    // bgra already has the target size and type, so OpenCV writes into its existing memory rather
    // than allocating a new picture.
    cv::resize(scratch, bgra, bgra.size(), 0, 0, cv::INTER_LINEAR);
  } else {
    // When shrinking, the resize runs first so the swap covers only the smaller output: 1920x1080
    // into 640x360 swaps 230,400 pixels instead of 2,073,600.
    cv::resize(rgba, scratch, bgra.size(), 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(scratch, bgra, cv::COLOR_RGBA2BGRA);
  }
}

// With an empty Clock, now() falls back to monotonic_ms().
BufferedStream::BufferedStream(Clock now_ms) : now_ms_(std::move(now_ms)), scratch_(new Scratch) {}

BufferedStream::~BufferedStream() { close(); }

int64_t BufferedStream::now() const { return now_ms_ ? now_ms_() : monotonic_ms(); }

// The early return keeps the first pause start even when every paused frame calls this, so a
// resume adds the whole pause exactly once.
void BufferedStream::mark_paused() {
  if (paused_) return;
  paused_ = true;
  pause_start_ms_ = now();
}

// Clearing the flag reports each take start only once. A null at_ms just consumes it.
bool BufferedStream::TakeStarted(int64_t* at_ms) {
  if (!take_started_) return false;
  take_started_ = false;
  if (at_ms) *at_ms = take_start_ms_;
  return true;
}

// header_written_, width_ and height_ survive this, which is what makes the next open_file append.
void BufferedStream::close() {
  queue_.reset();
  fd_.reset();
}

// With header_written_ cleared, the next open_file uses O_TRUNC and writes a fresh header at the
// current output size.
void BufferedStream::reset() {
  close();
  header_written_ = false;
  width_ = height_ = 0;
}

bool BufferedStream::open_file(const std::string& path, const FrameParams& params) {
  // Read access too: appending checks the header already in the file.
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (header_written_ ? O_APPEND : O_TRUNC);
  // The 0644 mode applies only when the file is created.
  UniqueFd fd(::open(path.c_str(), flags, 0644));
  if (!fd.valid()) return false;

  bool need_header = true;
  int64_t continue_at_ms = 0;  // the first stamp of the records appended now
  appended_ = false;
  // These are reset so they describe only this file. For a new or emptied file, the first queued
  // record sets first_stamp_ms_.
  first_stamp_ms_ = -1;
  if (header_written_) {
    // Appending: the records must match the header already in the file, whatever the output size
    // is now; a last record cut short (a crash) is removed so that new records stay aligned.
    const RawVideoInfo info = inspect_raw_video(fd.get());
    // Only a valid header with 4 channels can be appended to. Otherwise the else branch empties
    // the file, and a new header is written below.
    if (info.status == RawStatus::ok && info.header.channels == 4) {
      width_ = info.header.width;
      height_ = info.header.height;
      need_header = false;
      // Cutting file_size - trailing_bytes drops a partial last record, so new records start on a
      // record boundary.
      if (info.trailing_bytes > 0 && ::ftruncate(fd.get(), info.file_size - info.trailing_bytes) != 0)
        return false;
      // The new take continues the time line of the file: one frame interval after its last record.
      int64_t last = 0;
      if (info.records > 0 && read_stamp_at(fd.get(), info.header, info.records - 1, &last)) {
        // The interval comes from the header rate: 25 fps gives 40 ms, and fps 0 is treated as 1,
        // giving 1000 ms. It never goes below kDefaultMinGapMs.
        const int64_t interval = std::max<int64_t>(SaveFIFO::kDefaultMinGapMs,
                                                   1000 / std::max<int32_t>(1, info.header.fps));
        if (last < 0 || last > kMaxPlausibleStampMs) {
          std::fprintf(stderr, "Warning: %s: the last time stamp (%lld ms) is damaged; the take continues after %lld records\n",
                       path.c_str(), static_cast<long long>(last), static_cast<long long>(info.records));
          // A damaged stamp is replaced by an estimate: 100 records at 40 ms gives 4000, so the
          // take continues at 4040.
          last = info.records * interval;
        }
        continue_at_ms = last + interval;
      }
      appended_ = info.records > 0;
      // If the first stamp cannot be read it stays -1, and the first record queued now sets it.
      if (appended_ && !read_stamp_at(fd.get(), info.header, 0, &first_stamp_ms_)) first_stamp_ms_ = -1;
    } else if (info.file_size > 0 && ::ftruncate(fd.get(), 0) != 0) {
      return false;
    }
  }
  if (need_header) {
    if (write_video_header(fd.get(), params.output_width, params.output_height, 4, truncated_fps(params.fps)) !=
        RawStatus::ok)
      return false;
    width_ = params.output_width;
    height_ = params.output_height;
    header_written_ = true;
  }

  queue_.reset();
  fd_ = std::move(fd);
  path_ = path;
  paused_ = false;
  paused_total_ms_ = 0;
  pause_start_ms_ = 0;
  // Moves the time origin back by continue_at_ms: a frame time of 50,000 with continue_at_ms 4,040
  // gives 45,960.
  start_time_ms_ = params.frame_time_ms - continue_at_ms;
  // The first committed record after opening reports a take start through TakeStarted.
  take_pending_ = true;
  take_started_ = false;
  queue_.reset(new SaveFIFO(fd_.get(), width_, height_, 4, start_time_ms_));
  return true;
}

BufferedStream::Result BufferedStream::record(const cv::Mat& rgba, const std::string& path,
                                              const FrameParams& params) {
  if (rgba.empty() || rgba.type() != CV_8UC4) return Result::bad_frame;
  if (!fd_.valid()) {
    // A bad output size is rejected only while no header is known yet.
    const bool size_ok = params.output_width >= 1 && params.output_width <= kRawMaxSide &&
                         params.output_height >= 1 && params.output_height <= kRawMaxSide;
    if (!header_written_ && !size_ok) return Result::bad_frame;
    if (!open_file(path, params)) return Result::open_failed;
  }

  // On resume, the pause length is added: paused at 10,000 and resumed at 12,500 adds 2,500. A new
  // take then begins.
  if (!params.pause_requested && paused_) {
    paused_ = false;
    paused_total_ms_ += now() - pause_start_ms_;
    take_pending_ = true;
  }

  SaveFIFO::SaveResult saved = SaveFIFO::SaveResult::stopped;
  // A null slot skips the picture and leaves the outcome in saved.
  uint8_t* slot = queue_->begin_slot(params.frame_time_ms, paused_total_ms_, &saved);
  if (slot) {
    try {
      // Wraps the slot memory without copying, so the picture is produced in place in the queue.
      cv::Mat picture(height_, width_, CV_8UC4, slot);
      prepare_picture(rgba, picture, scratch_->resized);
      queue_->commit_slot();
      if (take_pending_) {
        const int64_t stamp = queue_->current_timestamp();
        if (first_stamp_ms_ < 0) first_stamp_ms_ = stamp;
        take_pending_ = false;
        take_started_ = true;
        // The take start is measured from the file's first stamp and clamped at 0: a first stamp
        // of 1,000 and this stamp of 5,040 give 4,040.
        take_start_ms_ = std::max<int64_t>(0, stamp - first_stamp_ms_);
      }
    } catch (const cv::Exception&) {
      // If OpenCV fails, the slot is given back and the frame counts as stopped.
      queue_->abandon_slot();
      saved = SaveFIFO::SaveResult::stopped;
    }
  }

  // The pause is noted after queueing, so the frame that carries the request is still recorded.
  if (params.pause_requested) mark_paused();

  switch (saved) {
    case SaveFIFO::SaveResult::queued: return Result::queued;
    case SaveFIFO::SaveResult::dropped_full: return Result::dropped_full;
    case SaveFIFO::SaveResult::dropped_spacing: return Result::dropped_spacing;
    case SaveFIFO::SaveResult::stopped: break;
  }
  return Result::stopped;
}
