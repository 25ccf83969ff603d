// The finishing thread of the main window's encoders: one at a time, in the order handed over.
#include "output/muxer_finisher.h"

#include <pthread.h>

#include "output/muxer.h"

MuxerFinisher::~MuxerFinisher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MuxerFinisher::Finish(std::shared_ptr<Muxer> muxer) {
  if (!muxer) return;
  muxer->Pause();  // no more pictures or sound are taken, whatever the finishing thread is doing
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(muxer));
  if (!thread_.joinable()) thread_ = std::thread(&MuxerFinisher::Run, this);
  work_cv_.notify_all();
}

bool MuxerFinisher::Busy(const std::string* output) const {
  if (!output) return current_ || !queue_.empty();
  if (current_ && current_->output() == *output) return true;
  for (const auto& m : queue_)
    if (m->output() == *output) return true;
  return false;
}

void MuxerFinisher::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_cv_.wait(lock, [this] { return !Busy(nullptr); });
}

void MuxerFinisher::WaitFor(const std::string& output) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_cv_.wait(lock, [&] { return !Busy(&output); });
}

int MuxerFinisher::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(queue_.size()) + (current_ ? 1 : 0);
}

void MuxerFinisher::Run() {
  pthread_setname_np(pthread_self(), "tav-finish");
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything is finished
    current_ = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    current_->Stop();
    current_->FinishMux();
    lock.lock();
    current_.reset();  // the encoder is deleted here, on this thread, unless someone still holds it
    done_cv_.notify_all();
  }
}
