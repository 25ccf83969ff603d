// Single-producer, single-consumer ring of frame copies with its writer thread.
#include "output/save_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "common/clock.h"
#include "output/raw_video.h"

// Copies frames from one producer thread into a fixed ring of slots and writes them on its own
// thread as raw video records to the given descriptor. The producer calls Save, or calls
// begin_slot, fills the buffer it returns, then calls commit_slot or abandon_slot. head_ and tail_
// are counters that only ever grow, and their difference is the number of frames waiting. Only the
// producer advances tail_ and only the writer advances head_. Buffers move between the slots and a
// small spare pool, so steady recording reuses memory. stop drains the queue under a deadline that
// restarts after each successful write, then joins the thread.
SaveFIFO::SaveFIFO(int fd, int width, int height, int channels, int64_t start_time_ms)
    : SaveFIFO(fd, width, height, channels, start_time_ms, Options{}) {}

SaveFIFO::SaveFIFO(int fd, int width, int height, int channels, int64_t start_time_ms,
                   const Options& options)
    : fd_(fd),
      width_(width),
      height_(height),
      channels_(channels),
      frame_bytes_(int64_t{width > 0 ? width : 0} * (height > 0 ? height : 0) * (channels > 0 ? channels : 0)),
      start_time_ms_(start_time_ms),
      options_(options) {
  pool_.reserve(kSpareBuffers);
  // If the thread cannot start, writer_ stays unjoinable and every begin_slot reports stopped.
  try {
    writer_ = std::thread(&SaveFIFO::writer_loop, this);
  } catch (const std::system_error&) {
    std::fputs("Error: Cannot create a new thread.\n", stderr);
  }
}

SaveFIFO::~SaveFIFO() { stop(); }

int SaveFIFO::waiting() const { return static_cast<int>(tail_.load() - head_.load()); }

uint8_t* SaveFIFO::begin_slot(int64_t frame_time_ms, int64_t paused_total_ms, SaveResult* result) {
  SaveResult dummy;
  if (!result) result = &dummy;
  // A frame size of 0, from a non-positive dimension, rejects every frame; slot_open_ rejects a
  // second begin_slot before the first is committed or abandoned.
  if (stopped_.load() || !writer_.joinable() || frame_bytes_ <= 0 || slot_open_) {
    *result = SaveResult::stopped;
    return nullptr;
  }
  const uint64_t tail = tail_.load(std::memory_order_relaxed);
  // The acquire pairs with the writer's release of head_, so a slot counted as free is no longer
  // being written or returned.
  if (tail - head_.load(std::memory_order_acquire) >= static_cast<uint64_t>(kMaxWaiting)) {
    ++dropped_full_;
    *result = SaveResult::dropped_full;
    return nullptr;
  }
  // For example, a frame at 10500 ms with start 1000 and 2000 ms paused gets stamp 7500.
  const int64_t timestamp = frame_time_ms - (paused_total_ms + start_time_ms_);
  current_timestamp_ = timestamp;
  // Judged here rather than by the writer: the outcome is the same (frames are written in order),
  // and a frame that would be thrown away costs no copy.
  if (timestamp < last_kept_ + options_.min_gap_ms) {
    ++dropped_spacing_;
    *result = SaveResult::dropped_spacing;
    return nullptr;
  }
  Slot& slot = slots_[tail % kSlots];
  // A slot whose buffer went back to the pool takes a spare one or a new allocation.
  if (!slot.data) slot.data = take_buffer();
  if (!slot.data) {
    ++dropped_full_;
    *result = SaveResult::dropped_full;
    return nullptr;
  }
  slot.timestamp = timestamp;
  slot_open_ = true;
  *result = SaveResult::queued;
  return slot.data.get();
}

void SaveFIFO::commit_slot() {
  if (!slot_open_) return;
  slot_open_ = false;
  // last_kept_ moves only on commit, so an abandoned slot does not shift the spacing reference.
  last_kept_ = slots_[tail_.load(std::memory_order_relaxed) % kSlots].timestamp;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored under mutex_ so the writer cannot test its wait predicate and go to sleep between
    // this store and the notify.
    tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  work_cv_.notify_one();
}

void SaveFIFO::abandon_slot() { slot_open_ = false; }

SaveFIFO::Buffer SaveFIFO::take_buffer() {
  {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    if (!pool_.empty()) {
      Buffer b = std::move(pool_.back());
      pool_.pop_back();
      return b;
    }
  }
  // With nothrow new, a failed allocation gives a null buffer instead of an exception; begin_slot
  // then counts the frame as dropped_full.
  Buffer b(new (std::nothrow) uint8_t[static_cast<size_t>(frame_bytes_)]);
  if (b) ++buffers_allocated_;
  return b;
}

void SaveFIFO::return_buffer(Buffer buffer) {
  std::lock_guard<std::mutex> lock(pool_mutex_);
  if (pool_.size() < kSpareBuffers) pool_.push_back(std::move(buffer));
  // else: freed here, on the writer thread
}

SaveFIFO::SaveResult SaveFIFO::Save(const void* frame, int64_t frame_time_ms, int64_t paused_total_ms) {
  SaveResult result;
  uint8_t* slot = begin_slot(frame_time_ms, paused_total_ms, &result);
  if (!slot) return result;
  // frame must point to at least frame_bytes_ bytes.
  std::memcpy(slot, frame, static_cast<size_t>(frame_bytes_));
  commit_slot();
  return result;
}

void SaveFIFO::write_slot(Slot& slot) {
  // Where the record starts, so that a failed write can be cut off and the file stays whole records.
  off_t start = -1;
  struct stat st;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
    start = (flags >= 0 && (flags & O_APPEND)) ? st.st_size : ::lseek(fd_, 0, SEEK_CUR);
  if (write_frame(fd_, slot.data.get(), frame_bytes_, slot.timestamp) == RawStatus::ok) {
    ++frames_written_;
    return;
  }
  ++write_failures_;
  // Truncating back to the record's start keeps the file in whole records; the offset is moved
  // back only without O_APPEND.
  if (start >= 0 && ::ftruncate(fd_, start) == 0 && !(flags >= 0 && (flags & O_APPEND)))
    ::lseek(fd_, start, SEEK_SET);
}

void SaveFIFO::writer_loop() {
  for (;;) {
    uint64_t head = head_.load(std::memory_order_relaxed);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_cv_.wait(lock, [&] { return stop_requested_ || tail_.load(std::memory_order_relaxed) != head; });
      const uint64_t tail = tail_.load(std::memory_order_relaxed);
      if (tail == head) break;  // stopped and drained
      // Once the deadline has passed, whatever is still queued is counted and dropped instead of
      // written.
      if (stop_requested_ && monotonic_us() > drain_deadline_us_) {
        discarded_at_stop_ += static_cast<int64_t>(tail - head);
        head_.store(tail, std::memory_order_release);
        break;
      }
    }
    // The slot is used outside the lock; the producer does not reuse it until head_ moves past it.
    Slot& slot = slots_[head % kSlots];
    const int64_t written = frames_written_.load();
    write_slot(slot);
    return_buffer(std::move(slot.data));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      head_.store(head + 1, std::memory_order_release);
      // A slow disk that still takes frames gets all of them: the limit counts from the last success.
      if (stop_requested_ && frames_written_.load() > written)
        drain_deadline_us_ = monotonic_us() + options_.drain_limit_ms * 1000;
    }
    idle_cv_.notify_all();
  }
  // Wakes waiters once more after the loop ends, whether it drained or discarded.
  idle_cv_.notify_all();
}

void SaveFIFO::stop() {
  stopped_.store(true);
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_requested_ = true;
    // The first deadline counts from the stop request; the writer extends it after each successful
    // write.
    drain_deadline_us_ = monotonic_us() + options_.drain_limit_ms * 1000;
  }
  work_cv_.notify_one();
  writer_.join();
}

bool SaveFIFO::wait_idle(int64_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // True once the writer has caught up with every committed frame, false on timeout.
  return idle_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_relaxed);
  });
}
