// The fake VISCA camera's decoder, its cameras' state and the one thread that serves TCP, UDP or a
// pseudo-terminal; see fake_visca_camera.h for what a test can ask of it.
#include "fake_visca_camera.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;
using State = FakeViscaCamera::State;
using Settings = FakeViscaCamera::Settings;

constexpr size_t kMaxMessage = 16;  // the longest VISCA message; input past it without a terminator is junk
constexpr int kUdpCommand = 0x0100, kUdpInquiry = 0x0110, kUdpReply = 0x0111, kUdpSetting = 0x0120;
constexpr int kUdpControl = 0x0200, kUdpControlReply = 0x0201;

// Only differences between readings matter: the values time-stamp log entries and set completion
// due times, and neither is compared with wall-clock time.
long long now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Values travel as 0p 0q 0r 0s: a byte with a high nibble set makes the message malformed.
bool nibbles(const Bytes& m, size_t at, unsigned* value) {
  *value = 0;
  // Reads m[at] to m[at+3] without a bounds check, so every caller checks the message length
  // first. For example, 00 01 02 03 gives 0x0123, while 10 01 02 03 fails because the first byte
  // has a high nibble.
  for (size_t i = at; i < at + 4; ++i) {
    if (m[i] & 0xF0) return false;
    *value = (*value << 4) | m[i];
  }
  return true;
}

// Masks to 16 bits, so a negative position such as -1 is written as 0F 0F 0F 0F. The int16_t cast
// in decode_pantilt reverses this.
void put_nibbles(Bytes& out, int value) {
  const unsigned v = static_cast<unsigned>(value) & 0xFFFF;
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(static_cast<uint8_t>((v >> shift) & 15));
}

bool one_of(int v, std::initializer_list<int> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

// Sets how HandleMessage replies: Unknown gets error 2, IfClear completes at once, Inquiry gets an
// answer, and Command gets an ack followed by a completion.
enum class Kind { Unknown, IfClear, Command, Inquiry };

// A default-constructed Decoded is Unknown and named "unknown". Every decoder returns `{}` for
// malformed or unrecognised input, and that result ends up as an error 2 reply.
struct Decoded {
  Kind kind = Kind::Unknown;
  std::string name = "unknown";
  std::function<void(State&, const Settings&)> apply;  // commands
  std::function<Bytes(const State&, const Settings&)> answer;  // inquiries: what follows "y0 50"
};

Decoded command(std::string name, std::function<void(State&, const Settings&)> apply) {
  Decoded d;
  d.kind = Kind::Command;
  d.name = std::move(name);
  d.apply = std::move(apply);
  return d;
}

Decoded inquiry(std::string name, std::function<Bytes(const State&, const Settings&)> answer) {
  Decoded d;
  d.kind = Kind::Inquiry;
  d.name = std::move(name);
  d.answer = std::move(answer);
  return d;
}

// The protocol's speed ranges, not the reported maximum, so that the inquiry can differ from what
// is accepted and a test can see whether the program honours what it asked.
bool speeds_valid(int pan, int tilt) { return pan >= 0x01 && pan <= 0x18 && tilt >= 0x01 && tilt <= 0x17; }

// m is a whole message: the address at m[0], 0x01 at m[1], 0x06 at m[2], and the operation
// selected by m[3]. The size n includes the terminator, so each form is recognised by its exact
// length.
Decoded decode_pantilt(const Bytes& m) {
  const size_t n = m.size();
  const int what = m[3];
  if ((what == 0x04 || what == 0x05) && n == 5) {
    return command(what == 0x04 ? "pantilt_home" : "pantilt_reset", [](State& s, const Settings&) {
      s.pan = 0;
      s.tilt = 0;
    });
  }
  // Nine bytes: speeds at m[4] and m[5], the pan way at m[6] and the tilt way at m[7], each in
  // 1..3. kDirections is indexed [pp-1][tt-1], so pp=3 with tt=1 is "up" and the name becomes, for
  // example, "pantilt_drive up 5 4".
  if (what == 0x01 && n == 9) {
    const int vv = m[4], ww = m[5], pp = m[6], tt = m[7];
    if (!speeds_valid(vv, ww) || pp < 1 || pp > 3 || tt < 1 || tt > 3) return {};
    static const char* const kDirections[3][3] = {
        {"upleft", "downleft", "left"}, {"upright", "downright", "right"}, {"up", "down", "stop"}};
    const std::string name = std::string("pantilt_drive ") + kDirections[pp - 1][tt - 1] + " " + std::to_string(vv) +
                             " " + std::to_string(ww);
    // A drive moves straight to the configured limit when it completes: left to pan_min, right to
    // pan_max, up to tilt_max, down to tilt_min. A way of 3 leaves that axis where it is.
    return command(name, [=](State& s, const Settings& c) {
      s.pan_speed = vv;
      s.tilt_speed = ww;
      if (pp == 1) s.pan = c.pan_min;
      if (pp == 2) s.pan = c.pan_max;
      if (tt == 1) s.tilt = c.tilt_max;
      if (tt == 2) s.tilt = c.tilt_min;
    });
  }
  // Fifteen bytes: the speeds at 4 and 5, the pan as four nibbles at 6..9, the tilt at 10..13, and
  // the terminator at 14.
  if ((what == 0x02 || what == 0x03) && n == 15) {
    const int vv = m[4], ww = m[5];
    unsigned p = 0, t = 0;
    if (!speeds_valid(vv, ww) || !nibbles(m, 6, &p) || !nibbles(m, 10, &t)) return {};
    // The int16_t cast makes the 16-bit value signed, so 0xFFF0 becomes -16.
    const int pan = static_cast<int16_t>(p), tilt = static_cast<int16_t>(t);
    const bool relative = what == 0x03;
    const std::string name = std::string(relative ? "pantilt_relative " : "pantilt_absolute ") + std::to_string(vv) +
                             " " + std::to_string(ww) + " " + std::to_string(pan) + " " + std::to_string(tilt);
    return command(name, [=](State& s, const Settings& c) {
      s.pan_speed = vv;
      s.tilt_speed = ww;
      // A relative move adds to the state as it stands when the command completes, not when it was
      // decoded. std::clamp requires pan_min <= pan_max and tilt_min <= tilt_max.
      s.pan = std::clamp(relative ? s.pan + pan : pan, c.pan_min, c.pan_max);
      s.tilt = std::clamp(relative ? s.tilt + tilt : tilt, c.tilt_min, c.tilt_max);
    });
  }
  return {};
}

// Zoom and focus drives share their layout: stop, the two ways at standard speed, the two ways at a speed.
Decoded decode_drive(const std::string& what, const char* plus, const char* minus, int p, int State::*field,
                     int plus_end, int minus_end) {
  // end stays -1 for stop, so a stop leaves the field unchanged. Any other drive sets the field to
  // its end position on completion. A speed byte such as 0x25 is named with its low three bits,
  // giving "zoom_tele_speed 5".
  std::string name;
  int end = -1;
  if (p == 0x00) {
    name = what + "_stop";
  } else if (p == 0x02 || (p >= 0x20 && p <= 0x27)) {
    name = what + "_" + plus + (p == 0x02 ? "" : "_speed " + std::to_string(p & 7));
    end = plus_end;
  } else if (p == 0x03 || (p >= 0x30 && p <= 0x37)) {
    name = what + "_" + minus + (p == 0x03 ? "" : "_speed " + std::to_string(p & 7));
    end = minus_end;
  } else {
    return {};
  }
  // field is a pointer to member, which lets one lambda serve both zoom and focus.
  return command(name, [=](State& s, const Settings&) {
    if (end >= 0) s.*field = end;
  });
}

// A one-byte setting "8x 01 04 ss 0p FF" and its inquiry "8x 09 04 ss FF" -> "y0 50 0p FF".
Decoded decode_setting(const std::string& name, int p, std::initializer_list<int> allowed, int State::*field) {
  // A value outside the allowed list decodes as Unknown, so the reply is error 2 and the state
  // does not change.
  if (!one_of(p, allowed)) return {};
  return command(name + " " + std::to_string(p), [=](State& s, const Settings&) { s.*field = p; });
}

Decoded decode_camera(const Bytes& m) {
  const size_t n = m.size();
  const int what = m[3];
  // p is -1 when the message has no fifth byte. Every case also checks n, so -1 never reaches a
  // setting.
  const int p = n > 4 ? m[4] : -1;
  switch (what) {
    case 0x07:
      if (n != 6) break;
      return decode_drive("zoom", "tele", "wide", p, &State::zoom, FakeViscaCamera::kZoomTele,
                          FakeViscaCamera::kZoomWide);
    case 0x08:
      if (n != 6) break;
      return decode_drive("focus", "far", "near", p, &State::focus, FakeViscaCamera::kFocusFar,
                          FakeViscaCamera::kFocusNear);
    // Nine bytes carry one four-nibble value, for either zoom or focus. Thirteen bytes with 0x47
    // carry both zoom and focus. 0x48 at thirteen bytes, or any bad nibble, breaks out of the
    // switch as Unknown.
    case 0x47:
    case 0x48: {
      unsigned v = 0, f = 0;
      if (n == 9 && nibbles(m, 4, &v)) {
        const int value = static_cast<int>(v);
        if (what == 0x47) {
          return command("zoom_direct " + std::to_string(value), [=](State& s, const Settings&) { s.zoom = value; });
        }
        return command("focus_direct " + std::to_string(value), [=](State& s, const Settings&) { s.focus = value; });
      }
      if (what == 0x47 && n == 13 && nibbles(m, 4, &v) && nibbles(m, 8, &f)) {
        const int zoom = static_cast<int>(v), focus = static_cast<int>(f);
        return command("zoom_focus_direct " + std::to_string(zoom) + " " + std::to_string(focus),
                       [=](State& s, const Settings&) {
                         s.zoom = zoom;
                         s.focus = focus;
                       });
      }
      break;
    }
    case 0x38:
      if (n != 6 || !one_of(p, {0x02, 0x03, 0x10})) break;
      return command("focus_auto " + std::to_string(p), [=](State& s, const Settings&) {
        // 0x10 toggles the mode: 0x02 becomes 0x03, and any other current value becomes 0x02.
        s.focus_auto = p == 0x10 ? (s.focus_auto == 0x02 ? 0x03 : 0x02) : p;
      });
    case 0x39:
      if (n != 6) break;
      return decode_setting("ae_mode", p, {0x00, 0x03, 0x0A, 0x0B, 0x0D}, &State::ae_mode);
    case 0x33:
      if (n != 6) break;
      return decode_setting("backlight", p, {0x02, 0x03}, &State::backlight);
    case 0x06:
      if (n != 6) break;
      return decode_setting("dzoom", p, {0x02, 0x03}, &State::dzoom);
    case 0x0B:
      if (n != 6 || !one_of(p, {0x00, 0x02, 0x03})) break;
      return command("iris " + std::to_string(p), [=](State& s, const Settings&) {
        // 0x00 restores kIrisDefault, while 0x02 and 0x03 step by one within 0..17. So stepping up
        // from 17 stays at 17.
        s.iris = p == 0x00 ? State::kIrisDefault : std::clamp(s.iris + (p == 0x02 ? 1 : -1), 0, 17);
      });
    case 0x3F: {
      const int q = n > 5 ? m[5] : -1;
      // Seven bytes: p picks reset, set or recall, and q is the memory number up to 0x7F. The
      // range check on p is what makes the kNames[p] index valid.
      if (n != 7 || p < 0 || p > 2 || q < 0 || q > 0x7F) break;
      static const char* const kNames[] = {"memory_reset ", "memory_set ", "memory_recall "};
      return command(kNames[p] + std::to_string(q), [=](State& s, const Settings&) {
        if (p == 0) s.memories.erase(q);
        // memory_set stores pan, tilt, zoom and focus as they are when the command completes,
        // which may be after a delay.
        if (p == 1) s.memories[q] = {s.pan, s.tilt, s.zoom, s.focus};
        // Recalling a memory never set leaves the camera where it is.
        auto found = s.memories.find(q);
        if (p == 2 && found != s.memories.end()) {
          s.pan = found->second.pan;
          s.tilt = found->second.tilt;
          s.zoom = found->second.zoom;
          s.focus = found->second.focus;
        }
      });
    }
    default:
      break;
  }
  return {};
}

Bytes one_byte(int v) { return {static_cast<uint8_t>(v)}; }

Decoded decode_inquiry(int group, int what) {
  // The key joins group and item, so group 0x06 with item 0x12 becomes 0x0612. Each answer lambda
  // returns only the bytes that go between "y0 50" and the terminator.
  switch (group << 8 | what) {
    case 0x0002:
      return inquiry("inq_version", [](const State&, const Settings& c) {
        // Vendor, model and ROM go out two bytes each, high byte first, followed by one fixed
        // byte. This is why their setters mask to 16 bits.
        return Bytes{static_cast<uint8_t>(c.vendor >> 8), static_cast<uint8_t>(c.vendor), static_cast<uint8_t>(c.model >> 8),
                     static_cast<uint8_t>(c.model), static_cast<uint8_t>(c.rom >> 8), static_cast<uint8_t>(c.rom), 0x02};
      });
    case 0x0612:
      return inquiry("inq_pantilt_position", [](const State& s, const Settings&) {
        Bytes out;
        put_nibbles(out, s.pan);
        put_nibbles(out, s.tilt);
        return out;
      });
    case 0x0611:
      // The answer comes from Settings, independently of the wider range that speeds_valid
      // accepts.
      return inquiry("inq_pantilt_maxspeed", [](const State&, const Settings& c) {
        return Bytes{static_cast<uint8_t>(c.max_pan_speed), static_cast<uint8_t>(c.max_tilt_speed)};
      });
    case 0x0447:
    case 0x0448: {
      const bool zoom = what == 0x47;
      return inquiry(zoom ? "inq_zoom" : "inq_focus", [zoom](const State& s, const Settings&) {
        Bytes out;
        put_nibbles(out, zoom ? s.zoom : s.focus);
        return out;
      });
    }
    case 0x0438:
      return inquiry("inq_focus_auto", [](const State& s, const Settings&) { return one_byte(s.focus_auto); });
    case 0x0439:
      return inquiry("inq_ae_mode", [](const State& s, const Settings&) { return one_byte(s.ae_mode); });
    case 0x0433:
      return inquiry("inq_backlight", [](const State& s, const Settings&) { return one_byte(s.backlight); });
    case 0x0406:
      return inquiry("inq_dzoom", [](const State& s, const Settings&) { return one_byte(s.dzoom); });
    default:
      return {};
  }
}

// A whole message addressed to one camera: address byte, body, terminator.
Decoded decode(const Bytes& m) {
  const size_t n = m.size();
  // The shortest message handled is five bytes. The address byte is not checked here because
  // HandleMessage has already checked it.
  if (n < 5) return {};
  if (m[1] == 0x01) {
    if (n == 5 && m[2] == 0x00 && m[3] == 0x01) {
      Decoded d;
      d.kind = Kind::IfClear;
      d.name = "if_clear";
      return d;
    }
    if (m[2] == 0x06) return decode_pantilt(m);
    if (m[2] == 0x04) return decode_camera(m);
  } else if (m[1] == 0x09 && n == 5) {
    return decode_inquiry(m[2], m[3]);
  }
  return {};
}

// Camera 1 gives 0x90 and camera 7 gives 0xF0. Reply headers therefore carry the camera number
// plus 8 in the high nibble.
uint8_t header(int camera) { return static_cast<uint8_t>((camera + 8) << 4); }

}  // namespace

const std::vector<uint8_t>& FakeViscaCamera::Garbage() {
  // Built once on first use. C++ makes initialising a function-local static thread-safe, so tests
  // and the thread can both call Garbage(). The result is 26 bytes.
  static const Bytes kGarbage = [] {
    Bytes g = {0x12, 0x34, 0x56, 0x90, 0x51, 0xFF};
    for (int i = 0; i < 20; ++i) g.push_back(static_cast<uint8_t>(0x20 + i));
    return g;
  }();
  return kGarbage;
}

FakeViscaCamera::FakeViscaCamera(Transport transport, int chain)
    : transport_(transport), chain_(transport == Transport::Serial ? chain : 1) {
  // On any failure error_ is set and the constructor returns before starting the thread. thread_
  // is then not joinable, which both the destructor and CloseConnection check.
  if (chain_ < 1 || chain_ > 7) {
    error_ = "a serial line carries 1 to 7 cameras, not " + std::to_string(chain);
    return;
  }
  cameras_.resize(static_cast<size_t>(chain_));
  // The wake pipe is non-blocking at both ends. Wake therefore never blocks on a full pipe, and
  // Run can drain the pipe until read fails.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = std::string("pipe: ") + strerror(errno);
    return;
  }
  if (transport_ == Transport::Serial) {
    if (openpty(&master_fd_, &slave_fd_, nullptr, nullptr, nullptr) != 0) {
      error_ = std::string("openpty: ") + strerror(errno);
      CloseAll();
      return;
    }
    // Raw mode stops the terminal layer from translating or holding back bytes, so VISCA messages
    // pass through unchanged. Failures of these calls are ignored.
    for (int fd : {master_fd_, slave_fd_}) {
      termios t{};
      tcgetattr(fd, &t);
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // Replies the program has not read yet must never block the thread (and with it the destructor).
    fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
    char name[128];
    // The slave's path is what address() returns for a serial fake, and it is what the program
    // under test opens.
    if (ptsname_r(master_fd_, name, sizeof name) != 0) {
      error_ = std::string("ptsname: ") + strerror(errno);
      CloseAll();
      return;
    }
    device_ = name;
    // The fake keeps its own descriptor of the slave open, so that the master never hangs up while the
    // program closes and opens the line again.
  } else {
    const bool tcp = transport_ == Transport::Tcp;
    // Sockets are non-blocking and bound to loopback with port 0, so the kernel picks a free port.
    // getsockname then reads that port back into port_.
    const int fd = socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    (tcp ? listen_fd_ : udp_fd_) = fd;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t size = sizeof a;
    // fd < 0 is tested first, so bind never sees a failed socket. The errno in the message belongs
    // to whichever step failed.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (tcp && listen(fd, 4) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
      error_ = std::string(tcp ? "tcp" : "udp") + " socket: " + strerror(errno);
      CloseAll();
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  // The thread starts only after every descriptor exists, because Run reads them as soon as it
  // takes the mutex.
  thread_ = std::thread(&FakeViscaCamera::Run, this);
}

FakeViscaCamera::~FakeViscaCamera() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop_ is set under the mutex so that Run sees it at the top of its loop. Wake then
    // interrupts a poll that might otherwise wait forever.
    stop_ = true;
  }
  Wake();
  // The join must come before CloseAll; otherwise the thread could still be polling or reading
  // descriptors that are being closed.
  if (thread_.joinable()) thread_.join();
  CloseAll();
}

std::string FakeViscaCamera::address() const {
  switch (transport_) {
    case Transport::Tcp:
      return "tcp://127.0.0.1:" + std::to_string(port_);
    case Transport::Udp:
      return "udp://127.0.0.1:" + std::to_string(port_);
    case Transport::Serial:
      break;
  }
  return device_;
}

void FakeViscaCamera::Wake() {
  // The write end is -1 after CloseAll or a failed pipe2, and then there is nothing to wake.
  if (wake_[1] < 0) return;
  const char c = 1;
  if (write(wake_[1], &c, 1) < 0) {
    // The pipe is full, so the thread wakes anyway.
  }
}

void FakeViscaCamera::CloseAll() {
  // Each descriptor is reset to -1, so a failed constructor followed by the destructor never
  // closes the same number twice.
  for (int* fd : {&wake_[0], &wake_[1], &listen_fd_, &conn_fd_, &udp_fd_, &master_fd_, &slave_fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void FakeViscaCamera::Run() {
  // Run holds the mutex at all times except during poll, so setters and waits from the test only
  // take effect between polls.
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stop_) return;
    if (close_requested_) {
      // The listener stays open, so a TCP client can connect again. For UDP and serial, the
      // transport is gone for the rest of the fake's life. Dropping the partial frame keeps old
      // bytes out of the next message.
      for (int* fd : {&conn_fd_, &udp_fd_, &master_fd_, &slave_fd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
      }
      frame_.clear();
      skipping_ = false;
      close_requested_ = false;
      // Wakes CloseConnection, which is waiting for close_requested_ to go back to false.
      changed_.notify_all();
    }
    // Index 0 is always the wake pipe. add returns -1 for a closed descriptor, and readable(-1) is
    // false, so closed descriptors are skipped below.
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
    auto add = [&fds](int fd) {
      if (fd < 0) return -1;
      fds.push_back({fd, POLLIN, 0});
      return static_cast<int>(fds.size()) - 1;
    };
    const int conn = add(conn_fd_), listener = add(listen_fd_), udp = add(udp_fd_), master = add(master_fd_);
    // The timeout is -1 when no completion is due, so poll sleeps until input arrives or Wake is
    // called.
    const int timeout = PollTimeoutMs();
    lock.unlock();
    const int ready = poll(fds.data(), fds.size(), timeout);
    lock.lock();
    // A failed poll, such as one interrupted by a signal, just starts the loop again, which
    // rebuilds the descriptor list.
    if (ready < 0) continue;
    auto readable = [&fds](int i) { return i >= 0 && (fds[static_cast<size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)); };
    uint8_t buffer[2048];
    if (readable(0)) {
      while (read(wake_[0], buffer, sizeof buffer) > 0) {
      }
    }
    // Completions that are due go out before any new input is handled, so they come before replies
    // to later messages.
    SendDue();
    // The old connection's last bytes go before a new connection replaces it.
    if (readable(conn)) {
      const ssize_t n = recv(conn_fd_, buffer, sizeof buffer, 0);
      if (n > 0) {
        Peer peer;
        // Stamping the connection generation lets Send drop replies meant for a connection that
        // has since been replaced.
        peer.connection = connection_;
        Feed(buffer, static_cast<size_t>(n), peer);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(conn_fd_);
        conn_fd_ = -1;
      }
    }
    if (readable(listener)) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        // An ACK and its completion go out as two writes, as a camera sends them; without this the
        // second would wait for the reader's delayed acknowledgement.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A new client replaces the old one. Incrementing connection_ disowns pending completions
        // for the old client, and clearing the frame stops half a message from being joined to the
        // new client's bytes.
        if (conn_fd_ >= 0) close(conn_fd_);
        conn_fd_ = fd;
        ++connection_;
        frame_.clear();
        skipping_ = false;
      }
    }
    if (readable(udp)) {
      sockaddr_in from{};
      socklen_t size = sizeof from;
      ssize_t n;
      // The loop drains every queued datagram and stops when the non-blocking recvfrom fails. size
      // is reset each time because recvfrom overwrites it.
      while ((n = recvfrom(udp_fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size)) >= 0) {
        HandleDatagram(buffer, static_cast<size_t>(n), from);
        size = sizeof from;
        // Stops draining once the UDP descriptor has been closed, so recvfrom is never called on
        // -1.
        if (udp_fd_ < 0) break;
      }
    }
    if (readable(master)) {
      const ssize_t n = read(master_fd_, buffer, sizeof buffer);
      if (n > 0) {
        Feed(buffer, static_cast<size_t>(n), Peer());
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // Cannot happen while the fake holds the slave open; closing keeps the loop from spinning.
        close(master_fd_);
        master_fd_ = -1;
      }
    }
  }
}

int FakeViscaCamera::PollTimeoutMs() const {
  // Withheld completions have no due time, so they never shorten the timeout.
  long long first = -1;
  for (const Pending& p : pending_) {
    if (!p.withheld && (first < 0 || p.due_us < first)) first = p.due_us;
  }
  if (first < 0) return -1;
  const long long left = first - now_us();
  // The result is rounded up so poll does not wake before the due time: 1500 µs left gives 2 ms.
  // An overdue completion gives 0.
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

void FakeViscaCamera::SendDue() {
  const long long now = now_us();
  std::vector<Pending> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!it->withheld && it->due_us <= now) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // The stable sort keeps equal due times in queue order. After ReleaseCompletions sets every due
  // time to 0, completions therefore go out in the order their commands arrived.
  std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.due_us < b.due_us; });
  for (const Pending& p : due) Complete(p);
}

void FakeViscaCamera::Complete(const Pending& pending) {
  // The camera carries the command out even when the connection that sent it is gone.
  pending.apply(cameras_[static_cast<size_t>(pending.camera - 1)], settings_);
  // Send may drop the reply when the peer has gone away, but the state has already changed by
  // then.
  Send({header(pending.camera), 0x51, 0xFF}, "completion", pending.camera, pending.peer, kUdpReply);
}

void FakeViscaCamera::Feed(const uint8_t* data, size_t size, const Peer& peer) {
  // frame_ persists between calls, so a message split across reads is put back together.
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if (skipping_) {
      // Past an overlong run the next terminator ends the junk, not a message.
      skipping_ = c != 0xFF;
      continue;
    }
    frame_.push_back(c);
    if (c == 0xFF) {
      const Bytes message = frame_;
      frame_.clear();
      // On a byte stream the wire bytes are the message itself, and udp_type -1 marks it as not
      // coming from a datagram.
      HandleMessage(message, peer, message, -1);
    } else if (frame_.size() > kMaxMessage) {
      Entry e;
      e.bytes = frame_;
      e.visca = frame_;
      e.name = "bad";
      Append(std::move(e));
      frame_.clear();
      skipping_ = true;
    }
  }
}

void FakeViscaCamera::HandleDatagram(const uint8_t* data, size_t size, const sockaddr_in& from) {
  Entry e;
  e.bytes.assign(data, data + size);
  e.name = "bad";
  // The 8-byte header holds the type in bytes 0–1, the payload length in bytes 2–3 and the
  // sequence number in bytes 4–7. The fields are filled in even for datagrams that are rejected
  // below, so the log shows what arrived.
  if (size >= 8) {
    e.udp_type = data[0] << 8 | data[1];
    e.udp_sequence = static_cast<long long>(uint32_t{data[4]} << 24 | uint32_t{data[5]} << 16 |
                                            uint32_t{data[6]} << 8 | uint32_t{data[7]});
    e.visca.assign(data + 8, data + size);
  }
  const size_t length = size >= 4 ? static_cast<size_t>(data[2] << 8 | data[3]) : 0;
  const int type = e.udp_type;
  // A datagram is rejected if it has no payload, if its length field does not match, for example a
  // 9-byte datagram must say 1, or if its type is not one of the four accepted.
  if (size < 9 || length != size - 8 || !one_of(type, {kUdpCommand, kUdpInquiry, kUdpSetting, kUdpControl})) {
    Append(std::move(e));
    return;
  }
  Peer peer;
  peer.from = from;
  peer.sequence = static_cast<uint32_t>(e.udp_sequence);
  if (type == kUdpControl) {
    // Other control payloads (such as the error notices) need no answer.
    const bool reset = e.visca == Bytes{0x01};
    e.name = reset ? "control_reset" : "unknown";
    Append(std::move(e));
    if (reset && !Intercept("control_reset", 0, peer, kUdpControlReply)) {
      Send({0x01}, "control_reset", 0, peer, kUdpControlReply);
    }
    return;
  }
  // A datagram carries exactly one message.
  const Bytes visca = e.visca;
  // find returns the first 0xFF. The datagram passes only if that first 0xFF is the last byte,
  // which rules out a payload with no terminator and one with an early terminator.
  if (std::find(visca.begin(), visca.end(), 0xFF) != visca.end() - 1) {
    Append(std::move(e));
    return;
  }
  // The whole datagram is logged as the wire bytes, while only its payload is decoded.
  HandleMessage(visca, peer, e.bytes, type);
}

void FakeViscaCamera::HandleMessage(const Bytes& visca, const Peer& peer, const Bytes& wire, int udp_type) {
  Entry e;
  e.bytes = wire;
  e.visca = visca;
  e.udp_type = udp_type;
  if (udp_type >= 0) e.udp_sequence = peer.sequence;
  // Replies from other devices (sender bits set) and stray bytes are not messages for a camera.
  if (visca.size() < 3 || (visca[0] & 0xF0) != 0x80 || visca.back() != 0xFF) {
    e.name = "bad";
    Append(std::move(e));
    return;
  }
  // A low nibble of 8 means a broadcast, and it is handled before decoding.
  const int target = visca[0] & 0x0F;
  if (target == 8) {
    // On a serial line the broadcasts come back round the chain, changed by the cameras they passed;
    // over the network the one camera answers them the same way.
    const bool address_set = visca == Bytes{0x88, 0x30, 0x01, 0xFF};
    const bool if_clear = visca == Bytes{0x88, 0x01, 0x00, 0x01, 0xFF};
    e.name = address_set ? "address_set" : if_clear ? "if_clear" : "unknown";
    Append(std::move(e));
    if (!address_set && !if_clear) return;
    // An interface clear drops every queued completion, withheld ones included, before Intercept.
    // This happens even when the fake is silent.
    if (if_clear) pending_.clear();
    if (Intercept(address_set ? "address_set" : "if_clear", 0, peer, kUdpReply)) return;
    if (address_set) {
      // Answers with the next free address: a chain of 3 replies 88 30 04 FF.
      Send({0x88, 0x30, static_cast<uint8_t>(chain_ + 1), 0xFF}, "address_set " + std::to_string(chain_ + 1), 0, peer,
           kUdpReply);
    } else {
      Send(visca, "if_clear", 0, peer, kUdpReply);
    }
    return;
  }
  Decoded d = decode(visca);
  e.camera = target;
  e.name = d.name;
  // The entry is logged under its decoded name before the range check. A message for a camera that
  // is not on the line still shows up in Received().
  Append(std::move(e));
  // Addressed to a camera that is not on this line: nobody answers.
  if (target < 1 || target > chain_) return;
  if (d.kind == Kind::IfClear) {
    // Clearing the interface cancels what the camera was still doing: withheld completions never come.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.camera == target; }),
                   pending_.end());
  }
  // Intercept runs after logging and after cancellation, so silence, garbage and failures change
  // only the replies.
  if (Intercept(d.name, target, peer, kUdpReply)) return;
  const uint8_t y0 = header(target);
  switch (d.kind) {
    case Kind::Unknown:
      Send({y0, 0x60, 0x02, 0xFF}, "error 2", target, peer, kUdpReply);
      break;
    case Kind::IfClear:
      Send({y0, 0x50, 0xFF}, "completion", target, peer, kUdpReply);
      break;
    case Kind::Inquiry: {
      Bytes reply = {y0, 0x50};
      // Answers from the state as it is now, so commands that have not yet completed are not
      // reflected.
      const Bytes data = d.answer(cameras_[static_cast<size_t>(target - 1)], settings_);
      reply.insert(reply.end(), data.begin(), data.end());
      reply.push_back(0xFF);
      Send(reply, "answer", target, peer, kUdpReply);
      break;
    }
    case Kind::Command: {
      Send({y0, 0x41, 0xFF}, "ack", target, peer, kUdpReply);
      Pending p;
      p.peer = peer;
      p.camera = target;
      p.apply = d.apply;
      p.withheld = ack_only_;
      // The ack is always sent first. With no delay and no withholding the command completes
      // within this call, so the completion immediately follows the ack. Otherwise it waits in
      // pending_, either until its due time or, if withheld, until ReleaseCompletions.
      p.due_us = now_us() + 1000LL * delay_ms_;
      if (ack_only_ || delay_ms_ > 0) {
        pending_.push_back(std::move(p));
      } else {
        Complete(p);
      }
      break;
    }
  }
}

bool FakeViscaCamera::Intercept(const std::string& name, int camera, const Peer& peer, int udp_reply_type) {
  // The checks run in a fixed order: silence wins over garbage, and garbage wins over configured
  // failures.
  if (silent_) return true;
  if (garbage_) {
    Send(Garbage(), "garbage", camera, peer, udp_reply_type);
    return true;
  }
  for (const auto& failure : failures_) {
    const std::string& f = failure.first;
    // A failure name matches the full name, or a prefix of it followed by a space. "pantilt_drive"
    // matches "pantilt_drive up 5 4", but "zoom_tele" does not match "zoom_tele_speed 5". The map
    // is walked in key order, so the first matching key supplies the code.
    if (name == f || (name.size() > f.size() && name.compare(0, f.size(), f) == 0 && name[f.size()] == ' ')) {
      // Broadcasts have no camera of their own; the first one answers for them.
      Send({header(camera > 0 ? camera : 1), 0x61, static_cast<uint8_t>(failure.second), 0xFF},
           "error " + std::to_string(failure.second), camera, peer, udp_reply_type);
      return true;
    }
  }
  return false;
}

void FakeViscaCamera::Send(const Bytes& visca, const std::string& name, int camera, const Peer& peer,
                           int udp_reply_type) {
  Entry e;
  e.direction = Direction::Sent;
  e.visca = visca;
  e.camera = camera;
  e.name = name;
  // A reader that does not keep up loses replies rather than stalling the fake.
  switch (transport_) {
    // TCP replies go only to the connection that sent the message. The send does not wait, and a
    // reply that fails to send is never logged.
    case Transport::Tcp:
      if (conn_fd_ < 0 || peer.connection != connection_) return;
      if (send(conn_fd_, visca.data(), visca.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) return;
      e.bytes = visca;
      break;
    case Transport::Serial:
      // If the write fails, the reply is neither sent nor logged.
      if (master_fd_ < 0) return;
      if (write(master_fd_, visca.data(), visca.size()) < 0) return;
      e.bytes = visca;
      break;
    case Transport::Udp: {
      if (udp_fd_ < 0) return;
      const uint32_t s = peer.sequence;
      // The reply header mirrors the request: the reply type, the payload length and the request's
      // sequence number, so an ack of 3 bytes carries a length of 00 03.
      e.bytes = {static_cast<uint8_t>(udp_reply_type >> 8), static_cast<uint8_t>(udp_reply_type),
                 static_cast<uint8_t>(visca.size() >> 8),    static_cast<uint8_t>(visca.size()),
                 static_cast<uint8_t>(s >> 24),              static_cast<uint8_t>(s >> 16),
                 static_cast<uint8_t>(s >> 8),               static_cast<uint8_t>(s)};
      e.bytes.insert(e.bytes.end(), visca.begin(), visca.end());
      if (sendto(udp_fd_, e.bytes.data(), e.bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&peer.from),
                 sizeof peer.from) < 0) {
        return;
      }
      e.udp_type = udp_reply_type;
      e.udp_sequence = s;
      break;
    }
  }
  // Only replies that were actually written are logged as Sent.
  Append(std::move(e));
}

void FakeViscaCamera::Append(Entry entry) {
  // Called with the mutex held. The notification wakes WaitForReceived and CloseConnection.
  entry.time_us = now_us();
  log_.push_back(std::move(entry));
  changed_.notify_all();
}

// This and the other setters lock the mutex, so a change applies from the next message that Run
// handles.
void FakeViscaCamera::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

void FakeViscaCamera::SetAckOnly(bool ack_only) {
  std::lock_guard<std::mutex> lock(mutex_);
  ack_only_ = ack_only;
}

void FakeViscaCamera::DelayCompletion(int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Negative delays are treated as 0, which means the command completes at once unless ack-only is
  // set.
  delay_ms_ = std::max(0, ms);
}

void FakeViscaCamera::ReleaseCompletions() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Pending& p : pending_) {
      p.withheld = false;
      // A due time of 0 makes every queued completion overdue. Wake then ends a poll that was
      // waiting with no timeout, and SendDue sends them all.
      p.due_us = 0;
    }
  }
  Wake();
}

void FakeViscaCamera::SendGarbage(bool garbage) {
  std::lock_guard<std::mutex> lock(mutex_);
  garbage_ = garbage;
}

void FakeViscaCamera::FailCommand(const std::string& name, int error_code) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative code removes the failure. Any other code is masked to one byte, because it goes
  // into a single byte of the error reply.
  if (error_code < 0) {
    failures_.erase(name);
  } else {
    failures_[name] = error_code & 0xFF;
  }
}

void FakeViscaCamera::CloseConnection() {
  // With no thread running, nothing would ever clear close_requested_, so the call returns at once
  // instead of waiting forever.
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  close_requested_ = true;
  Wake();
  // Blocks until Run has closed the descriptors, so the test can rely on the transport being
  // closed once this returns.
  changed_.wait(lock, [this] { return !close_requested_ || stop_; });
}

void FakeViscaCamera::SetVendorModel(int vendor, int model) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept to 16 bits because the version answer carries two bytes for each field.
  settings_.vendor = vendor & 0xFFFF;
  settings_.model = model & 0xFFFF;
}

void FakeViscaCamera::SetRomVersion(int rom) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.rom = rom & 0xFFFF;
}

void FakeViscaCamera::SetMaxSpeed(int pan, int tilt) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept to one byte because the max-speed answer carries one byte for each axis.
  settings_.max_pan_speed = pan & 0xFF;
  settings_.max_tilt_speed = tilt & 0xFF;
}

void FakeViscaCamera::SetLimits(int pan_min, int pan_max, int tilt_min, int tilt_max) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The order is not checked; the clamps in decode_pantilt require each minimum to be at most its
  // maximum.
  settings_.pan_min = pan_min;
  settings_.pan_max = pan_max;
  settings_.tilt_min = tilt_min;
  settings_.tilt_max = tilt_max;
}

void FakeViscaCamera::SetState(const State& state, int camera) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A camera number outside 1..chain_ is ignored.
  if (camera >= 1 && camera <= chain_) cameras_[static_cast<size_t>(camera - 1)] = state;
}

FakeViscaCamera::State FakeViscaCamera::GetState(int camera) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Compares against cameras_.size() rather than chain_. If the constructor rejected the chain,
  // cameras_ is empty and every camera reads as a default State.
  if (camera < 1 || camera > static_cast<int>(cameras_.size())) return State();
  return cameras_[static_cast<size_t>(camera - 1)];
}

std::vector<FakeViscaCamera::Entry> FakeViscaCamera::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so the caller can read it without holding the mutex while the thread keeps
  // appending.
  return log_;
}

std::vector<std::string> FakeViscaCamera::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const Entry& e : log_) {
    if (e.direction == Direction::Received) names.push_back(e.name);
  }
  return names;
}

// Also matches entries logged before the call, so a test waiting for a new message calls ClearLog
// first. Returns false on timeout.
bool FakeViscaCamera::WaitForReceived(const std::string& name_prefix, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return std::any_of(log_.begin(), log_.end(), [&](const Entry& e) {
      return e.direction == Direction::Received && e.name.compare(0, name_prefix.size(), name_prefix) == 0;
    });
  });
}

void FakeViscaCamera::ClearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared under the mutex, so entries the thread appends afterwards are kept.
  log_.clear();
}
