// The queue between a recording source and its raw video file: the frame cycle hands pictures over
// without ever waiting for the disk, and one writer thread appends them as frame records.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SaveFIFO {
 public:
  static constexpr int kSlots = 128;
  static constexpr int kMaxWaiting = kSlots - 1;
  // A record is written only when its time is at least this far after the previous record's, so a
  // buffered file holds at most about 33 frames per second.
  static constexpr int64_t kDefaultMinGapMs = 30;

  struct Options {
    int64_t min_gap_ms = kDefaultMinGapMs;  // 0 keeps every frame (main-window recording)
    int64_t drain_limit_ms = 5000;          // how long stop() waits for the next queued frame to be
                                            // written before it gives the rest up (a stuck disk)
  };

  enum class SaveResult {
    queued,
    dropped_full,     // 127 frames were waiting (or no memory for the slot)
    dropped_spacing,  // less than the minimum gap after the previous kept frame
    stopped,          // the queue is stopped or has no writer
  };

  // Starts the writer thread. The descriptor stays owned by the caller and must outlive the queue;
  // the header has been written already. Each slot holds width x height x channels bytes.
  SaveFIFO(int fd, int width, int height, int channels, int64_t start_time_ms);
  SaveFIFO(int fd, int width, int height, int channels, int64_t start_time_ms, const Options& options);
  ~SaveFIFO();  // stop()
  SaveFIFO(const SaveFIFO&) = delete;
  SaveFIFO& operator=(const SaveFIFO&) = delete;

  // Producer side (one thread, normally the frame cycle). The frame's timestamp is
  // frame time - (paused total + start time), taken now and kept with the copy.
  SaveResult Save(const void* frame, int64_t frame_time_ms, int64_t paused_total_ms);
  // The same hand-off in two steps, so that the picture can be produced straight into the slot:
  // returns the slot's frame_bytes() buffer, or null with `*result` telling why the frame is dropped.
  // A non-null result must be followed by commit_slot() before the next begin_slot().
  uint8_t* begin_slot(int64_t frame_time_ms, int64_t paused_total_ms, SaveResult* result);
  void commit_slot();
  void abandon_slot();  // gives an unfilled slot back (the frame counts as not offered)

  // Writes what is queued (giving up only when no frame was written for the drain limit), then joins
  // the writer. Idempotent.
  void stop();
  // Waits until every queued frame has been handled; false after `timeout_ms`.
  bool wait_idle(int64_t timeout_ms);

  int fd() const { return fd_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return channels_; }
  int64_t frame_bytes() const { return frame_bytes_; }
  int64_t start_time_ms() const { return start_time_ms_; }
  int64_t current_timestamp() const { return current_timestamp_; }  // of the latest enqueued frame
  bool writer_running() const { return writer_.joinable(); }
  int waiting() const;

  int64_t frames_written() const { return frames_written_.load(); }
  int64_t dropped_full() const { return dropped_full_.load(); }
  int64_t dropped_spacing() const { return dropped_spacing_.load(); }
  int64_t write_failures() const { return write_failures_.load(); }
  int64_t discarded_at_stop() const { return discarded_at_stop_.load(); }
  int64_t buffers_allocated() const { return buffers_allocated_.load(); }

  // Picture buffers kept for reuse once written; a burst beyond this many is freed again by the
  // writer, so memory follows the queue's depth rather than its 128 slots.
  static constexpr size_t kSpareBuffers = 8;

 private:
  using Buffer = std::unique_ptr<uint8_t[]>;
  struct Slot {
    Buffer data;  // a picture buffer while the slot is filled or queued; back in the pool after
    int64_t timestamp = 0;
  };

  void writer_loop();
  void write_slot(Slot& slot);
  Buffer take_buffer();
  void return_buffer(Buffer buffer);

  const int fd_;
  const int width_, height_, channels_;
  const int64_t frame_bytes_;
  const int64_t start_time_ms_;
  const Options options_;

  // Slot `i % kSlots` belongs to the producer while i >= tail_, to the writer while head_ <= i < tail_.
  std::array<Slot, kSlots> slots_;
  std::atomic<uint64_t> head_{0};  // next slot to write; advanced by the writer only
  std::atomic<uint64_t> tail_{0};  // next slot to fill; advanced by the producer only, under mutex_
  bool slot_open_ = false;         // producer only: begin_slot() waiting for commit_slot()
  int64_t last_kept_ = 0;          // producer only: timestamp of the latest queued frame
  int64_t current_timestamp_ = 0;  // producer only

  std::mutex pool_mutex_;
  std::vector<Buffer> pool_;  // protected by pool_mutex_; most recently written last (warm in cache)

  std::mutex mutex_;  // pairs with the condition variables; guards stop_requested_ and drain_deadline_
  std::condition_variable work_cv_;  // the writer waits for frames or stop
  std::condition_variable idle_cv_;  // wait_idle() waits for the writer to catch up
  bool stop_requested_ = false;               // protected by mutex_
  int64_t drain_deadline_us_ = 0;             // protected by mutex_
  std::atomic<bool> stopped_{false};          // set by stop(); the producer refuses frames after it

  std::atomic<int64_t> frames_written_{0};
  std::atomic<int64_t> dropped_full_{0};
  std::atomic<int64_t> dropped_spacing_{0};
  std::atomic<int64_t> write_failures_{0};
  std::atomic<int64_t> discarded_at_stop_{0};
  std::atomic<int64_t> buffers_allocated_{0};

  std::thread writer_;  // started last, joined by stop()
};
