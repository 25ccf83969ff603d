// Collects what the test sound server's pipe sink plays (TAVRIK_PULSE_SINK_FIFO, interleaved stereo
// signed 16-bit at 44100 Hz), for the tests that judge sound by what comes out.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Collects what the pipe sink plays (interleaved stereo int16) while it runs.
class SinkCapture {
 public:
  SinkCapture() {
    const char* fifo = std::getenv("TAVRIK_PULSE_SINK_FIFO");
    fd_ = fifo ? ::open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd_ < 0) return;
    running_ = true;
    reader_ = std::thread([this] {
      std::vector<char> buffer(65536);
      std::string pending;
      while (running_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n <= 0) continue;
        pending.append(buffer.data(), static_cast<size_t>(n));
        const size_t whole = pending.size() / 2 * 2;
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < whole; i += 2)
          samples_.push_back(static_cast<int16_t>(static_cast<uint8_t>(pending[i]) |
                                                  (static_cast<uint8_t>(pending[i + 1]) << 8)));
        pending.erase(0, whole);
      }
    });
  }
  ~SinkCapture() {
    running_ = false;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open() const { return fd_ >= 0; }
  std::vector<int16_t> Samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
  }
  // The number of samples collected so far, and those collected since `from` (a former count).
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.size();
  }
  std::vector<int16_t> SamplesSince(size_t from) {
    std::lock_guard<std::mutex> lock(mutex_);
    from = std::min(from, samples_.size());
    return std::vector<int16_t>(samples_.begin() + static_cast<std::ptrdiff_t>(from), samples_.end());
  }

 private:
  int fd_ = -1;
  std::atomic<bool> running_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::vector<int16_t> samples_;
};
