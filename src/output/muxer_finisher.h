// Finishing outputs away from the interface thread: the last packets, the trailer and the rewrite of
// a fragmented file take time, and a dead network peer can hold a write for seconds. The interface
// hands finished encoders over and goes on at once.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class Muxer;

class MuxerFinisher {
 public:
  MuxerFinisher() = default;
  ~MuxerFinisher();  // Drain(), then joins the thread
  MuxerFinisher(const MuxerFinisher&) = delete;
  MuxerFinisher& operator=(const MuxerFinisher&) = delete;

  // Queues the encoder to be stopped and finished on the finishing thread; returns at once.
  void Finish(std::shared_ptr<Muxer> muxer);
  // Waits until every queued encoder is finished.
  void Drain();
  // Waits until no queued or finishing encoder writes `output` (a new take must not open a file that
  // an earlier one is still finishing).
  void WaitFor(const std::string& output);
  int Pending() const;

 private:
  void Run();
  bool Busy(const std::string* output) const;  // callers hold mutex_

  mutable std::mutex mutex_;
  std::condition_variable work_cv_, done_cv_;
  std::deque<std::shared_ptr<Muxer>> queue_;  // protected by mutex_
  std::shared_ptr<Muxer> current_;            // protected by mutex_: the one being finished
  bool stop_ = false;                         // protected by mutex_
  std::thread thread_;                        // started by the first Finish, joined by the destructor
};
