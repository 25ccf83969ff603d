// VISCA interfaces over serial lines, TCP and UDP (see visca_link.h).
#include "ptz/visca_link.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/clock.h"

namespace {

// Accepts one to five decimal digits only, so no sign, space or overflow reaches v: "554" gives
// 554, while "0", "65536" or "80a" fail and leave *port unchanged.
bool parse_port(const std::string& text, int* port) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 65535) return false;
  *port = v;
  return true;
}

// Only IPv4 is asked for, and AI_NUMERICSERV means the port string is never looked up as a service
// name. An empty host passes null, which without AI_PASSIVE yields the loopback address. Only the
// first address found is kept.
bool resolve(const std::string& host, int port, int socktype, sockaddr_storage* out, socklen_t* len) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = socktype;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return false;
  std::memcpy(out, found->ai_addr, found->ai_addrlen);
  *len = found->ai_addrlen;
  freeaddrinfo(found);
  return true;
}

// Waits until `fd` is ready for `events` or the stop descriptor is readable: 1 ready, 0 timeout, -1 an
// error, -2 the stop.
int wait_fd(int fd, short events, int stop_fd, int64_t deadline_us) {
  for (;;) {
    const int64_t left = deadline_us - monotonic_us();
    if (left <= 0) return 0;
    pollfd p[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
    // Milliseconds are rounded up, so a deadline 1.5 ms away polls for 2 ms rather than 1. With a
    // negative stop descriptor only the first entry is polled.
    const int n = poll(p, stop_fd >= 0 ? 2 : 1, static_cast<int>((left + 999) / 1000));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A poll timeout loops back, and the deadline check above then returns 0.
    if (n == 0) continue;
    // The stop wins when it and readiness arrive together. Any revents on fd, error or hangup
    // included, counts as ready, so the caller's read or send reports the problem.
    if (stop_fd >= 0 && (p[1].revents & POLLIN)) return -2;
    if (p[0].revents) return 1;
  }
}

}  // namespace

bool parse_visca_address(const std::string& address, const std::string& local, ViscaAddress* out, std::string* why) {
  ViscaAddress a;
  auto network = [&](const std::string& rest) {
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0) {
      *why = "no host and port";
      return false;
    }
    a.host = rest.substr(0, rest.find(':'));
    if (!parse_port(rest.substr(colon + 1), &a.port)) {
      *why = "a bad port";
      return false;
    }
    return true;
  };
  if (address.compare(0, 6, "tcp://") == 0) {
    a.transport = ViscaTransport::Tcp;
    if (!network(address.substr(6))) return false;
  } else if (address.compare(0, 6, "udp://") == 0) {
    a.transport = ViscaTransport::Udp;
    if (!network(address.substr(6))) return false;
    if (!local.empty()) {
      const size_t colon = local.rfind(':');
      a.local_host = local.substr(0, colon);
      if (colon != std::string::npos && !parse_port(local.substr(colon + 1), &a.local_port)) {
        *why = "a bad local port";
        return false;
      }
    }
  } else {
    a.transport = ViscaTransport::Serial;
    a.path = address;
    // A trailing ":1" marks a camera that is not expected to reply: "/dev/ttyUSB0:1" becomes
    // "/dev/ttyUSB0" with no_reply. The size check leaves ":1" on its own as a path.
    if (a.path.size() > 2 && a.path.compare(a.path.size() - 2, 2, ":1") == 0) {
      a.no_reply = true;
      a.path.resize(a.path.size() - 2);
    }
    if (a.path.empty()) {
      *why = "no device";
      return false;
    }
  }
  *out = a;
  return true;
}

std::unique_ptr<ViscaLink> ViscaLink::Open(const std::string& address, const std::string& local, int stop_fd,
                                           std::string* why, const ViscaTimeouts& timeouts) {
  std::unique_ptr<ViscaLink> link(new ViscaLink());
  if (!parse_visca_address(address, local, &link->address_, why)) return nullptr;
  link->text_ = address;
  link->timeouts_ = timeouts;
  link->stop_fd_ = stop_fd;
  // A first connection that fails also fails Open, with why set by Connect.
  if (!link->Connect(why)) return nullptr;
  return link;
}

ViscaLink::~ViscaLink() { CloseSocket(); }

void ViscaLink::CloseSocket() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // Dropping buffered input keeps bytes from an old connection from joining a reply on a new one.
  in_size_ = 0;
}

bool ViscaLink::Connect(std::string* why) {
  CloseSocket();
  // Remembered until the connection is made: a camera that is away is tried again at most once a second.
  last_connect_us_ = monotonic_us();
  if (address_.transport == ViscaTransport::Serial) {
    // A FIFO would block the open and a file or folder is no camera: only character devices.
    struct stat st{};
    if (stat(address_.path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
      *why = "not a serial device";
      return false;
    }
    fd_ = open(address_.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      *why = std::strerror(errno);
      return false;
    }
    termios t{};
    if (tcgetattr(fd_, &t) != 0) {
      *why = "not a terminal";
      CloseSocket();
      return false;
    }
    // Raw mode at 9600 baud, 8 data bits, no parity and one stop bit. CLOCAL ignores the modem
    // lines. VMIN and VTIME of 0 make read return at once with whatever is there, which suits the
    // poll loop.
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &t);
    // Bytes queued before the new settings took effect are discarded in both directions.
    tcflush(fd_, TCIOFLUSH);
    return true;
  }
  const bool tcp = address_.transport == ViscaTransport::Tcp;
  sockaddr_storage peer{};
  socklen_t peer_len = 0;
  if (!resolve(address_.host, address_.port, tcp ? SOCK_STREAM : SOCK_DGRAM, &peer, &peer_len)) {
    *why = "unknown host";
    return false;
  }
  fd_ = socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (!tcp) {
    const int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage mine{};
    socklen_t mine_len = 0;
    // With no local port the socket binds to the camera's port number, so both sides use the same
    // port, e.g. 52381.
    const int port = address_.local_port ? address_.local_port : address_.port;
    if (!resolve(address_.local_host, port, SOCK_DGRAM, &mine, &mine_len) ||
        bind(fd_, reinterpret_cast<sockaddr*>(&mine), mine_len) != 0) {
      *why = std::string("cannot bind the local port: ") + std::strerror(errno);
      CloseSocket();
      return false;
    }
  }
  // A non-blocking TCP connect normally returns EINPROGRESS. For UDP, connect only fixes the peer,
  // so recv then takes only that peer's datagrams.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&peer), peer_len) != 0 && errno != EINPROGRESS) {
    *why = std::strerror(errno);
    CloseSocket();
    return false;
  }
  if (tcp) {
    // Writability means the handshake has ended, but not whether it succeeded; SO_ERROR tells
    // which.
    if (wait_fd(fd_, POLLOUT, stop_fd_, monotonic_us() + timeouts_.connect_ms * 1000LL) != 1) {
      *why = "no connection";
      CloseSocket();
      return false;
    }
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) {
      *why = std::strerror(error);
      CloseSocket();
      return false;
    }
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // -1 lets Exchange reconnect at once after a later loss. On every other path the connect time
    // stays set.
    last_connect_us_ = -1;
    return true;
  }
  // UDP: the camera's sequence counter starts again with ours.
  sequence_ = 0;
  const uint8_t reset = visca::kUdpResetPayload;
  if (!Send(&reset, 1, visca::kUdpControl)) {
    *why = std::strerror(errno);
    CloseSocket();
    return false;
  }
  const int64_t deadline = monotonic_us() + timeouts_.answer_ms * 1000LL;
  uint8_t d[64];
  // The reset's reply is awaited but not required: a timeout, the stop or foreign datagrams still
  // end in success.
  while (wait_fd(fd_, POLLIN, stop_fd_, deadline) == 1) {
    const ssize_t n = recv(fd_, d, sizeof d, 0);
    visca::UdpHeader h;
    const uint8_t* payload = nullptr;
    if (n > 0 && visca::udp_unwrap(d, static_cast<int>(n), &h, &payload) && h.type == visca::kUdpControlReply) break;
  }
  return true;
}

bool ViscaLink::Send(const uint8_t* bytes, int size, uint16_t udp_type) {
  if (fd_ < 0) return false;
  // UDP wraps the payload in a header carrying the current sequence number; serial and TCP send
  // the bytes unchanged.
  uint8_t out[visca::kUdpHeader + visca::kMaxMessage];
  const uint8_t* data = bytes;
  int n = size;
  if (address_.transport == ViscaTransport::Udp) {
    n = visca::udp_wrap(udp_type, sequence_, bytes, size, out);
    data = out;
  }
  int sent = 0;
  // One deadline covers the whole message, so a run of partial writes cannot stretch it.
  const int64_t deadline = monotonic_us() + timeouts_.answer_ms * 1000LL;
  while (sent < n) {
    const ssize_t w = address_.transport == ViscaTransport::Serial ? write(fd_, data + sent, n - sent)
                                                                    : send(fd_, data + sent, n - sent, MSG_NOSIGNAL);
    if (w > 0) {
      sent += static_cast<int>(w);
    } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (wait_fd(fd_, POLLOUT, stop_fd_, deadline) != 1) return false;
    } else {
      return false;
    }
  }
  return true;
}

void ViscaLink::DropStale() {
  in_size_ = 0;
  uint8_t junk[256];
  // At most 64 reads of 256 bytes drain pending input, so a reply to an earlier exchange is not
  // taken for this one. On UDP each read consumes one datagram.
  for (int i = 0; i < 64; ++i) {
    const ssize_t n = read(fd_, junk, sizeof junk);
    if (n <= 0) break;
  }
}

// Returns 1 with reply_ and reply_bytes_ filled, or wait_fd's 0, -1 or -2. Serial and TCP assemble
// messages from in_ up to the terminator; UDP takes one datagram per reply.
int ViscaLink::NextReply(int64_t deadline_us) {
  for (;;) {
    if (address_.transport != ViscaTransport::Udp) {
      // Take a whole message from the bytes already read; input that runs past a message's length
      // without a terminator is thrown away.
      for (int i = 0; i < in_size_; ++i) {
        if (in_[i] == visca::kTerminator) {
          const int size = i + 1;
          std::memcpy(reply_bytes_, in_, static_cast<size_t>(size));
          reply_size_ = size;
          std::memmove(in_, in_ + size, static_cast<size_t>(in_size_ - size));
          in_size_ -= size;
          reply_ = visca::parse_reply(reply_bytes_, reply_size_);
          return 1;
        }
        // Once kMaxMessage bytes have passed without a terminator, they are discarded and the scan
        // restarts at the new start of in_.
        if (i + 1 >= visca::kMaxMessage) {
          std::memmove(in_, in_ + i + 1, static_cast<size_t>(in_size_ - i - 1));
          in_size_ -= i + 1;
          i = -1;
        }
      }
    }
    const int ready = wait_fd(fd_, POLLIN, stop_fd_, deadline_us);
    if (ready != 1) return ready;
    if (address_.transport == ViscaTransport::Udp) {
      uint8_t d[512];
      const ssize_t n = recv(fd_, d, sizeof d, 0);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        if (errno == ECONNREFUSED) continue;  // nobody listens (yet): wait on
        return -1;
      }
      visca::UdpHeader h;
      const uint8_t* payload = nullptr;
      // Only replies to the message just sent count: late ones carry an older sequence number.
      if (!visca::udp_unwrap(d, static_cast<int>(n), &h, &payload) || h.type != visca::kUdpReply ||
          h.sequence != sequence_)
        continue;
      std::memcpy(reply_bytes_, payload, h.length);
      reply_size_ = h.length;
      reply_ = visca::parse_reply(reply_bytes_, reply_size_);
      return 1;
    }
    const ssize_t n = read(fd_, in_ + in_size_, sizeof in_ - static_cast<size_t>(in_size_));
    if (n == 0) return -1;  // the peer closed (a hung-up line reads nothing while it polls readable)
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return -1;
    }
    in_size_ += static_cast<int>(n);
  }
}

void ViscaLink::Silent() {
  const int64_t now = monotonic_us();
  // At most one report every 10 s; the first silence is always reported.
  if (last_silence_us_ >= 0 && now - last_silence_us_ < 10000000) return;
  last_silence_us_ = now;
  std::fprintf(stderr, "Error: VISCA camera at [%s] did not answer.\n", text_.c_str());
  // silence_hook_ is read without taking mutex_ here, because Silent runs only inside Exchange,
  // and every caller shown holds mutex_ around Exchange.
  if (silence_hook_) silence_hook_("Error: VISCA camera did not answer");
}

void ViscaLink::SetSilenceHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  silence_hook_ = std::move(hook);
}

// 0 on success, 1 on failure. The caller must hold mutex_.
int ViscaLink::Exchange(const visca::Message& m, bool want_answer) {
  if (address_.no_reply) {
    // Without replies, an inquiry or an address set can never succeed. Any other message counts as
    // done once it is written.
    if (want_answer || m.kind == visca::Kind::AddressSet) return 1;
    return fd_ >= 0 && Send(m.bytes, m.size, visca::udp_type_of(m)) ? 0 : 1;
  }
  if (fd_ < 0) {
    // A connection that was lost is tried again, at most once a second.
    std::string why;
    // Only TCP reconnects here.
    if (address_.transport != ViscaTransport::Tcp ||
        (last_connect_us_ >= 0 && monotonic_us() - last_connect_us_ < 1000000) || !Connect(&why))
      return 1;
  }
  DropStale();
  // One sequence number serves all UDP retries of this message, so a reply to any try matches.
  ++sequence_;
  // The low three bits of the first byte name the camera; 0 addresses all cameras.
  const int camera = m.bytes[0] & 0x07;
  const bool udp = address_.transport == ViscaTransport::Udp;
  const int tries = udp ? 3 : 1;  // UDP sends again twice when nothing came back
  bool acked = false;
  int socket = -1;
  int result = 1;
  bool silent = false;
  for (int attempt = 0; attempt < tries && result != 0; ++attempt) {
    if (!Send(m.bytes, m.size, visca::udp_type_of(m))) {
      if (address_.transport == ViscaTransport::Tcp) CloseSocket();
      return 1;
    }
    // The answer time is shared among the tries: 300 ms over UDP's 3 tries gives each 100 ms until
    // an ACK arrives.
    int64_t deadline = monotonic_us() + timeouts_.answer_ms * 1000LL / tries;
    silent = true;
    for (;;) {
      const int got = NextReply(deadline);
      if (got == -2) return 1;  // stopped: the connection stays as it is
      if (got < 0) {
        if (address_.transport == ViscaTransport::Tcp) CloseSocket();
        return 1;
      }
      if (got == 0) break;  // timeout: UDP tries again
      const visca::Reply& r = reply_;
      if (m.kind == visca::Kind::AddressSet) {
        if (r.type != visca::ReplyType::AddressSet) continue;
        answer_reply_ = r;
        return 0;
      }
      // A broadcast Clear is done at the first broadcast reply.
      if (camera == 0 && m.kind == visca::Kind::Clear) {
        if (r.type != visca::ReplyType::Broadcast) continue;
        result = 0;
        break;
      }
      if (r.type == visca::ReplyType::Bad || r.type == visca::ReplyType::AddressSet ||
          r.type == visca::ReplyType::Broadcast || r.camera != camera)
        continue;
      // A late completion or error of an earlier command carries that command's socket: an inquiry's
      // reply comes on socket 0, and a command's on the socket of its ACK.
      if (m.kind == visca::Kind::Inquiry && r.socket != 0) continue;
      if (m.kind == visca::Kind::Command && acked && r.socket != socket) continue;
      silent = false;
      if (r.type == visca::ReplyType::Error) return 1;
      if (m.kind == visca::Kind::Command && !acked) {
        if (r.type != visca::ReplyType::Ack) continue;  // a stray completion of an older request
        acked = true;
        socket = r.socket;
        const int wait = m.long_completion ? timeouts_.long_completion_ms : timeouts_.completion_ms;
        // The ACK restarts the clock with the completion time, or the long completion time when
        // the message asks for it.
        deadline = monotonic_us() + wait * 1000LL;
        silent = true;
        continue;
      }
      if (r.type != visca::ReplyType::Completion) continue;
      if (m.kind == visca::Kind::Command && r.socket != socket) continue;
      if (want_answer) {
        // answer_ keeps its own copy because the next NextReply overwrites reply_bytes_.
        // answer_reply_ is parsed from that copy.
        std::memcpy(answer_, reply_bytes_, static_cast<size_t>(reply_size_));
        answer_reply_ = visca::parse_reply(answer_, reply_size_);
      }
      result = 0;
      break;
    }
    if (acked) break;  // the camera heard it: sending again would run it twice
  }
  // An error reply, a stop or a lost connection has already returned, so only a timeout with no
  // matching reply is reported as silence.
  if (result != 0 && silent) Silent();
  return result;
}

int ViscaLink::Command(const visca::Message& m) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Exchange(m, false);
}

int ViscaLink::SetAddress(int* count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A network link counts as one camera without asking.
  if (address_.transport != ViscaTransport::Serial) {
    *count = 1;
    return 0;
  }
  if (Exchange(visca::set_address(), false) != 0) return 1;
  *count = answer_reply_.count;
  return 0;
}

int ViscaLink::GetValue16(const visca::Message& inquiry, int* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exchange(inquiry, true) != 0) return 1;
  // 0 only when the exchange succeeded and the answer decodes.
  return visca::read_value16(answer_reply_, value) ? 0 : 1;
}

int ViscaLink::GetPanTilt(int camera, int* pan, int* tilt) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exchange(visca::get_pantilt_position(camera), true) != 0) return 1;
  return visca::read_pantilt_position(answer_reply_, pan, tilt) ? 0 : 1;
}

int ViscaLink::GetMaxSpeed(int camera, int* pan, int* tilt) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exchange(visca::get_pantilt_maxspeed(camera), true) != 0) return 1;
  return visca::read_maxspeed(answer_reply_, pan, tilt) ? 0 : 1;
}

int ViscaLink::GetByte(const visca::Message& inquiry, int* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exchange(inquiry, true) != 0) return 1;
  return visca::read_byte(answer_reply_, value) ? 0 : 1;
}

int ViscaLink::GetCameraInfo(int camera, visca::CameraInfo* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exchange(visca::get_camera_info(camera), true) != 0) return 1;
  return visca::read_camera_info(answer_reply_, info) ? 0 : 1;
}
