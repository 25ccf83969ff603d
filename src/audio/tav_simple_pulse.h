// A blocking PulseAudio stream (record or playback) on a threaded main loop of its own. It stands in
// for the library's simple API so that a read can give up on a stalled device (11 wake-ups in a row
// without data) and any waiting call can be interrupted when the stream's owner goes away.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

struct PulseBufferAttr {
  uint32_t maxlength = 0, tlength = 0, prebuf = 0, minreq = 0, fragsize = 0;
};

struct PulseStreamParams {
  bool record = true;
  std::string application = "webcam";
  std::string stream_name = "record";
  std::string device;  // empty: the server's default device
  int rate = 44100;
  int channels = 2;
  bool use_attr = false;  // false: the server's default buffering
  PulseBufferAttr attr;
};

class TavSimple {
 public:
  // Connects to the default server and waits until the stream is ready. Null on failure, with the
  // reason in `error`. Never waits for a server that cannot be reached.
  static std::unique_ptr<TavSimple> Open(const PulseStreamParams& params, std::string* error = nullptr);
  ~TavSimple();
  TavSimple(const TavSimple&) = delete;
  TavSimple& operator=(const TavSimple&) = delete;

  // Reads exactly `length` bytes; -1 when the stream fails, is interrupted, or 11 wake-ups in a row
  // bring no data. Holds the main-loop lock except while waiting.
  int Read(void* data, size_t length);
  // Writes all of `data`, waiting while the server's buffer is full; -1 on failure or interruption.
  int Write(const void* data, size_t length);
  // Discards what is buffered: playback data not yet played, or recorded data not yet read.
  int Flush();
  // The stream's latency in microseconds (0 when negative), or -1.
  int64_t LatencyUs();
  // Makes every waiting and later Read, Write and Flush return -1 at once. Any thread but the
  // stream's own.
  void Interrupt();

  // Called by the library's callbacks on the main-loop thread.
  void Signal();

 private:
  TavSimple() = default;
  bool WaitStep();  // waits once; false when interrupted

  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool record_ = true;
  // The read cursor: the fragment held from the last peek (protected by the main-loop lock).
  const uint8_t* read_data_ = nullptr;
  size_t read_index_ = 0, read_length_ = 0;
  std::atomic<bool> interrupted_{false};
};

// The blocking read of a record connection (see TavSimple::Read); returns 0 or -1. `error` is not
// written.
int tav_simple_read(TavSimple* connection, void* data, size_t length, int* error);
