// One VISCA interface: the connection to a camera or a chain of cameras over a serial line, TCP or
// UDP, and the request/reply exchanges on it. Exchanges are serialised by the interface's own lock, so
// the worker and the interface thread never read each other's replies; every wait also ends when the
// owner's stop descriptor becomes readable, so no exchange outlives a shut-down.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ptz/visca_protocol.h"

enum class ViscaTransport { Serial = 0, Tcp = 1, Udp = 2 };

struct ViscaAddress {
  ViscaTransport transport = ViscaTransport::Serial;
  std::string path;  // serial device
  std::string host;  // TCP and UDP
  int port = 0;
  std::string local_host;  // UDP: the local address to bind ("" = any) and its port (0 = the camera's)
  int local_port = 0;
  bool no_reply = false;  // a serial path ending ":1": the camera is never waited for
};

// "tcp://HOST:PORT", "udp://HOST:PORT" or a serial device path (a trailing ":1" marks a camera that never
// replies); `local` is "ADDRESS[:PORT]" for UDP. False with the reason in *why.
bool parse_visca_address(const std::string& address, const std::string& local, ViscaAddress* out, std::string* why);

struct ViscaTimeouts {
  int answer_ms = 1000;           // an ACK, an answer or a lone completion
  int completion_ms = 1000;       // the completion after the ACK
  int long_completion_ms = 10000; // ... of a move to a position
  int connect_ms = 2000;          // TCP connect
};

class ViscaLink {
 public:
  // Opens the interface (TCP: connects; UDP: binds, then resets the camera's sequence counter; serial:
  // 9600 baud 8N1 raw). `stop_fd` may be -1. Null with the reason in *why.
  static std::unique_ptr<ViscaLink> Open(const std::string& address, const std::string& local, int stop_fd,
                                         std::string* why, const ViscaTimeouts& timeouts = ViscaTimeouts());
  ~ViscaLink();
  ViscaLink(const ViscaLink&) = delete;
  ViscaLink& operator=(const ViscaLink&) = delete;

  ViscaTransport transport() const { return address_.transport; }
  const std::string& address() const { return text_; }
  bool no_reply() const { return address_.no_reply; }

  // Each returns 0 on success and non-zero on failure (no answer in time, an error reply, a closed
  // connection, a stop), as the camera control expects.
  int Command(const visca::Message& message);  // commands, IF_Clear
  int SetAddress(int* count);                  // the broadcast address set: cameras on the chain
  int GetValue16(const visca::Message& inquiry, int* value);
  int GetPanTilt(int camera, int* pan, int* tilt);
  int GetMaxSpeed(int camera, int* pan, int* tilt);
  int GetByte(const visca::Message& inquiry, int* value);
  int GetCameraInfo(int camera, visca::CameraInfo* info);

  // Told, at most once every 10 s, that the camera did not answer (after the error line is printed);
  // the owner turns it into the status message.
  void SetSilenceHook(std::function<void(const std::string&)> hook);

 private:
  ViscaLink() = default;
  bool Connect(std::string* why);
  void CloseSocket();
  // Sends the message and waits for what its kind asks; the answer (a completion with data) is copied
  // into answer_ when `want_answer`.
  int Exchange(const visca::Message& message, bool want_answer);
  bool Send(const uint8_t* bytes, int size, uint16_t udp_type);
  // The next reply within `deadline_us` (monotonic); 1 with it in reply_, 0 on timeout, -1 when the
  // connection failed, -2 on the stop.
  int NextReply(int64_t deadline_us);
  void DropStale();
  void Silent();

  ViscaAddress address_;
  std::string text_;
  ViscaTimeouts timeouts_;
  int fd_ = -1;
  int stop_fd_ = -1;
  std::mutex mutex_;  // one exchange at a time; guards everything below
  uint32_t sequence_ = 0;
  uint8_t in_[256] = {};  // bytes read from a stream, not yet taken
  int in_size_ = 0;
  uint8_t reply_bytes_[visca::kMaxMessage] = {};
  int reply_size_ = 0;
  visca::Reply reply_;
  uint8_t answer_[visca::kMaxMessage] = {};
  visca::Reply answer_reply_;
  int64_t last_silence_us_ = -1;
  int64_t last_connect_us_ = -1;  // an attempt that has not (yet) made the connection
  std::function<void(const std::string&)> silence_hook_;
};
