// Helpers of the audio tests that use the private sound server: extra pipe sources fed at real-time
// pace, the pipe sink's captured bytes, stream listings from pactl, and small WAV files.
#pragma once
#include "../support/sink_capture.h"
#include "../support/wav_file.h"
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audio_test {

using ::write_wav;

inline bool have_sound_server() { return std::getenv("PULSE_SERVER") && std::getenv("TAVRIK_TEST_DIR"); }

inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// The blocks of `pactl list <kind>` (source-outputs, sink-inputs) whose process id is `pid`.
inline std::vector<std::string> pactl_streams(const std::string& kind, long pid) {
  const std::string all = command_output("pactl list " + kind + " 2>/dev/null");
  std::vector<std::string> blocks;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find("\n\n", start);
    if (end == std::string::npos) end = all.size();
    const std::string block = all.substr(start, end - start);
    if (block.find("application.process.id = \"" + std::to_string(pid) + "\"") != std::string::npos)
      blocks.push_back(block);
    start = end + 2;
  }
  return blocks;
}

// A pipe source module loaded for one test and unloaded at its end; `Feed` writes at real-time pace.
class PipeSource {
 public:
  PipeSource(const std::string& name, int rate = 44100, int channels = 2) : rate_(rate), channels_(channels) {
    fifo_ = std::string(std::getenv("TAVRIK_TEST_DIR")) + "/" + name + ".fifo";
    const std::string out =
        command_output("pactl load-module module-pipe-source source_name=" + name + " file=" + fifo_ +
                       " format=s16le rate=" + std::to_string(rate) + " channels=" + std::to_string(channels) +
                       " 2>/dev/null");
    module_ = std::atoi(out.c_str());
    if (!out.empty() && out[0] >= '0' && out[0] <= '9') loaded_ = true;
  }
  ~PipeSource() {
    StopFeeding();
    if (fd_ >= 0) ::close(fd_);
    if (loaded_) std::system(("pactl unload-module " + std::to_string(module_) + " >/dev/null 2>&1").c_str());
  }
  bool Loaded() const { return loaded_; }

  // Writes frames from `frame(n, channel)` in 1024-frame pieces, each when its time has come.
  void StartFeeding(std::function<int16_t(long long n, int channel)> frame) {
    fd_ = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    feeding_ = true;
    feeder_ = std::thread([this, frame] {
      const auto start = std::chrono::steady_clock::now();
      long long n = 0;
      std::vector<int16_t> piece(1024 * channels_);
      while (feeding_) {
        for (int i = 0; i < 1024; ++i)
          for (int c = 0; c < channels_; ++c) piece[i * channels_ + c] = frame(n + i, c);
        const char* p = reinterpret_cast<const char*>(piece.data());
        size_t left = piece.size() * 2;
        while (left > 0 && feeding_) {
          const ssize_t w = ::write(fd_, p, left);
          if (w <= 0) return;
          p += w;
          left -= static_cast<size_t>(w);
        }
        n += 1024;
        std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000LL / rate_));
      }
    });
  }
  void StopFeeding() {
    feeding_ = false;
    if (feeder_.joinable()) feeder_.join();
  }

 private:
  std::string fifo_;
  int rate_, channels_;
  int module_ = -1;
  bool loaded_ = false;
  int fd_ = -1;
  std::atomic<bool> feeding_{false};
  std::thread feeder_;
};

using ::SinkCapture;

// The ramp used by the exactness tests: left input 2h, right input -2h + 1, where h runs through
// -15000 .. 14999 and starts again. Halving then gives h on the left and trunc((-2h + 1) / 2) on the right.
inline int16_t ramp_half(long long n) { return static_cast<int16_t>(n % 30000 - 15000); }
inline int16_t ramp_input(long long n, int channel) {
  const int h = ramp_half(n);
  return static_cast<int16_t>(channel == 0 ? 2 * h : -2 * h + 1);
}
inline int16_t ramp_right_halved(int h) { return static_cast<int16_t>(h > 0 ? -h + 1 : -h); }
inline int16_t ramp_next(int h) { return static_cast<int16_t>(h == 14999 ? -15000 : h + 1); }

// Length in frames of the longest run of consecutive halved-ramp frames in interleaved stereo samples.
inline long long longest_ramp_run(const std::vector<int16_t>& s) {
  long long best = 0, run = 0;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    const int h = s[i];
    const bool frame_ok = s[i + 1] == ramp_right_halved(h);
    if (frame_ok && run > 0 && ramp_next(s[i - 2]) == h) ++run;
    else run = frame_ok ? 1 : 0;
    if (run > best) best = run;
  }
  return best;
}


}  // namespace audio_test
