// The reaper's thread: polls its tasks every 10 ms while it has any, and sleeps otherwise.
#include "common/reaper.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/clock.h"

namespace {

class Reaper {
 public:
  // Runs during static destruction with a zero bound, so the remaining nudges fire at once and
  // unfinished tasks are abandoned.
  ~Reaper() { Stop(0); }

  void Add(ReapTask task) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry entry{std::move(task), monotonic_ms(), 0};
    // Nudges are sorted by delay, so a single count of those already run says which one is next.
    std::sort(entry.task.nudges.begin(), entry.task.nudges.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    tasks_.push_back(std::move(entry));
    // The thread is started lazily. After Stop has joined it, it is no longer joinable, so the
    // next task starts a fresh thread, with stopping_ cleared first.
    if (!thread_.joinable()) {
      stopping_ = false;
      thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
  }

  int Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(tasks_.size());
  }

  void Stop(int bound_ms) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!thread_.joinable()) return;
      stop_at_ = monotonic_ms() + bound_ms;
      stopping_ = true;
      wake_.notify_one();
    }
    // The join happens outside the lock, so Run can take the mutex and finish.
    thread_.join();
  }

 private:
  struct Entry {
    ReapTask task;
    int64_t handed_ms;
    size_t nudged;  // how many nudges ran
  };

  void Run() {
    // The mutex stays held while done, finish, nudges and abandon run. A callback must not call
    // back into the reaper, because std::mutex is not recursive.
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const int64_t now = monotonic_ms();
      for (size_t i = 0; i < tasks_.size();) {
        Entry& e = tasks_[i];
        // A task without `done` is treated as done on its first pass.
        if (!e.task.done || e.task.done()) {
          if (e.task.finish) e.task.finish();
          tasks_.erase(tasks_.begin() + static_cast<long>(i));
          continue;
        }
        // While stopping, every nudge falls due within the bound.
        auto& nudges = e.task.nudges;
        // With k nudges left, a stopping task fires the next one 20·k ms before stop_at_. For
        // example, with a 100 ms bound and SIGTERM and SIGKILL pending, SIGTERM goes from about 60
        // ms and SIGKILL from about 80 ms, before abandon at 100 ms.
        while (e.nudged < nudges.size() &&
               (now - e.handed_ms >= nudges[e.nudged].first ||
                (stopping_ && now >= stop_at_ - static_cast<int64_t>(nudges.size() - e.nudged) * 20))) {
          if (nudges[e.nudged].second) nudges[e.nudged].second();
          ++e.nudged;
        }
        ++i;
      }
      // Stopping ends when every task is done or the bound has passed. Tasks still left get
      // `abandon`, never `finish`.
      if (stopping_ && (tasks_.empty() || now >= stop_at_)) {
        for (Entry& e : tasks_)
          if (e.task.abandon) e.task.abandon();
        tasks_.clear();
        return;
      }
      // With no tasks, the thread sleeps until work or a stop arrives. Otherwise it polls every 10
      // ms.
      if (tasks_.empty()) wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      else wake_.wait_for(lock, std::chrono::milliseconds(10));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Entry> tasks_;  // protected by mutex_
  bool stopping_ = false;     // protected by mutex_
  int64_t stop_at_ = 0;       // protected by mutex_
  std::thread thread_;
};

Reaper& reaper() {
  static Reaper instance;
  return instance;
}

}  // namespace

void reap_later(ReapTask task) { reaper().Add(std::move(task)); }

void join_later(std::thread thread, std::function<bool()> ended) {
  if (!thread.joinable()) return;
  // The thread is moved into a shared_ptr because std::function needs a copyable callable. finish
  // runs only after `ended` is true, so its join returns promptly.
  auto shared = std::make_shared<std::thread>(std::move(thread));
  ReapTask task;
  task.done = std::move(ended);
  task.finish = [shared] { shared->join(); };
  task.abandon = [shared] { shared->detach(); };
  reap_later(std::move(task));
}

bool start_thread(std::thread& thread, std::function<void()> body) {
  try {
    // std::thread throws std::system_error when the system cannot start a thread. `thread` is then
    // left as it was.
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    std::fprintf(stderr, "Error: Cannot create a new thread.\n");
    return false;
  }
}

int tasks_awaiting_reap() { return reaper().Pending(); }

void stop_reaper(int bound_ms) { reaper().Stop(bound_ms); }
