// The fake VISCA camera checked on its own with plain sockets and a pseudo-terminal, before any test of
// the program leans on its replies, its state and its log.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fake_visca_camera.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Every wait is bounded by this value, so a fake that never answers fails the test instead of
// hanging it.
constexpr int kWaitMs = 5000;  // only a bound for a broken fake, never a measure

// Turns space-separated hex such as "90 41 FF" into bytes. An empty string gives no bytes, which
// the tables use to mean that no reply is expected.
Bytes hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoi(byte, nullptr, 16)));
  return out;
}

// Writes uppercase two-digit bytes separated by single spaces, the same form as the tables, so a
// mismatch prints both sides readably. b holds a space, two digits and the terminator.
std::string to_hex(const Bytes& bytes) {
  std::string out;
  char b[4];
  for (uint8_t c : bytes) {
    snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", c);
    out += b;
  }
  return out;
}

// One end of whichever line the fake serves: a TCP connection, a connected UDP socket or the pty slave.
class Line {
 public:
  // Owns the descriptor and closes it on destruction. Copying is deleted so that no two Lines
  // close the same descriptor.
  explicit Line(int fd) : fd_(fd) {}
  ~Line() {
    if (fd_ >= 0) close(fd_);
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Connects to the fake on the loopback address and returns -1 when the connection fails, so
  // callers can assert on fd().
  static int Socket(int type, int port) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  // Raw mode lets every byte, FF included, pass without line editing, echo or translation.
  static int Terminal(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (fd >= 0 && tcgetattr(fd, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
  }

  int fd() const { return fd_; }
  // True only when the whole message went out in one write.
  bool Write(const Bytes& bytes) { return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()); }
  // Up to `count` bytes of a byte stream; fewer only when the line stays quiet for kWaitMs or ends.
  Bytes Read(size_t count) {
    Bytes out;
    // Stops early when Next comes back empty, so a missing reply shows up as a shorter byte string
    // instead of a hang. Read(0) reads nothing at all.
    while (out.size() < count) {
      const Bytes chunk = Next(count - out.size());
      if (chunk.empty()) break;
      out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
  }
  // One read (for UDP: one datagram); empty when nothing comes within kWaitMs or the line ended.
  Bytes Next(size_t most = 2048) {
    pollfd p{fd_, POLLIN, 0};
    // No data within kWaitMs and a poll error both give an empty result.
    if (poll(&p, 1, kWaitMs) <= 0) return {};
    Bytes buffer(most);
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    // A read of 0 at end of stream and -1 on error both become an empty result.
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buffer;
  }

 private:
  int fd_;
};

// Builds an eight-byte big-endian header: two bytes of type, two of payload length, four of
// sequence. For type 0x0100, sequence 7 and a nine-byte payload, the header is 01 00 00 09 00 00
// 00 07.
Bytes datagram(int type, uint32_t sequence, const Bytes& payload) {
  Bytes d = {static_cast<uint8_t>(type >> 8),      static_cast<uint8_t>(type),
             static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size()),
             static_cast<uint8_t>(sequence >> 24), static_cast<uint8_t>(sequence >> 16),
             static_cast<uint8_t>(sequence >> 8),  static_cast<uint8_t>(sequence)};
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

// One connection walks through a fixed script in which later rows depend on the state left by
// earlier ones. Reordering or dropping a row changes the replies that follow it.
TEST(FakeViscaTcp, RequestsGetTheirRepliesAndMoveTheState) {
  // Each row holds the request, the whole reply expected for it, and the name the fake should log
  // for it.
  struct Row {
    const char *request, *reply, *name;
  } rows[] = {
      {"81 09 00 02 FF", "90 50 00 20 05 11 01 00 02 FF", "inq_version"},
      {"88 30 01 FF", "88 30 02 FF", "address_set"},
      {"88 01 00 01 FF", "88 01 00 01 FF", "if_clear"},
      {"81 01 00 01 FF", "90 50 FF", "if_clear"},
      {"81 09 06 11 FF", "90 50 18 14 FF", "inq_pantilt_maxspeed"},
      // Drives reach their limits at once; a stop leaves the head where it is.
      {"81 01 06 01 05 06 01 03 FF", "90 41 FF 90 51 FF", "pantilt_drive left 5 6"},
      {"81 01 06 01 05 06 03 01 FF", "90 41 FF 90 51 FF", "pantilt_drive up 5 6"},
      {"81 09 06 12 FF", "90 50 0F 06 07 00 00 05 01 00 FF", "inq_pantilt_position"},
      {"81 01 06 01 05 06 02 02 FF", "90 41 FF 90 51 FF", "pantilt_drive downright 5 6"},
      {"81 01 06 01 05 06 03 03 FF", "90 41 FF 90 51 FF", "pantilt_drive stop 5 6"},
      {"81 09 06 12 FF", "90 50 00 09 09 00 0F 0E 05 00 FF", "inq_pantilt_position"},
      {"81 01 06 04 FF", "90 41 FF 90 51 FF", "pantilt_home"},
      {"81 09 06 12 FF", "90 50 00 00 00 00 00 00 00 00 FF", "inq_pantilt_position"},
      {"81 01 06 02 18 14 00 01 02 0C 0F 0F 0F 06 FF", "90 41 FF 90 51 FF", "pantilt_absolute 24 20 300 -10"},
      {"81 01 06 03 01 01 0F 0F 0F 0F 00 00 00 05 FF", "90 41 FF 90 51 FF", "pantilt_relative 1 1 -1 5"},
      {"81 09 06 12 FF", "90 50 00 01 02 0B 0F 0F 0F 0B FF", "inq_pantilt_position"},
      {"81 01 06 03 01 01 07 00 00 00 00 00 00 00 FF", "90 41 FF 90 51 FF", "pantilt_relative 1 1 28672 0"},
      {"81 09 06 12 FF", "90 50 00 09 09 00 0F 0F 0F 0B FF", "inq_pantilt_position"},
      {"81 01 04 07 02 FF", "90 41 FF 90 51 FF", "zoom_tele"},
      {"81 09 04 47 FF", "90 50 04 00 00 00 FF", "inq_zoom"},
      {"81 01 04 07 00 FF", "90 41 FF 90 51 FF", "zoom_stop"},
      {"81 01 04 07 35 FF", "90 41 FF 90 51 FF", "zoom_wide_speed 5"},
      {"81 09 04 47 FF", "90 50 00 00 00 00 FF", "inq_zoom"},
      {"81 01 04 07 20 FF", "90 41 FF 90 51 FF", "zoom_tele_speed 0"},
      {"81 01 04 07 03 FF", "90 41 FF 90 51 FF", "zoom_wide"},
      {"81 01 04 47 01 02 03 04 FF", "90 41 FF 90 51 FF", "zoom_direct 4660"},
      {"81 09 04 47 FF", "90 50 01 02 03 04 FF", "inq_zoom"},
      {"81 01 04 08 02 FF", "90 41 FF 90 51 FF", "focus_far"},
      {"81 09 04 48 FF", "90 50 0F 00 00 00 FF", "inq_focus"},
      {"81 01 04 08 37 FF", "90 41 FF 90 51 FF", "focus_near_speed 7"},
      {"81 09 04 48 FF", "90 50 01 00 00 00 FF", "inq_focus"},
      {"81 01 04 08 24 FF", "90 41 FF 90 51 FF", "focus_far_speed 4"},
      {"81 01 04 08 03 FF", "90 41 FF 90 51 FF", "focus_near"},
      {"81 01 04 08 00 FF", "90 41 FF 90 51 FF", "focus_stop"},
      {"81 01 04 48 0A 0B 0C 0D FF", "90 41 FF 90 51 FF", "focus_direct 43981"},
      {"81 09 04 48 FF", "90 50 0A 0B 0C 0D FF", "inq_focus"},
      {"81 01 04 47 00 0A 0B 0C 01 02 03 04 FF", "90 41 FF 90 51 FF", "zoom_focus_direct 2748 4660"},
      {"81 09 04 47 FF", "90 50 00 0A 0B 0C FF", "inq_zoom"},
      {"81 09 04 48 FF", "90 50 01 02 03 04 FF", "inq_focus"},
      // A memory keeps pan, tilt, zoom and focus across other moves.
      {"81 01 04 3F 01 05 FF", "90 41 FF 90 51 FF", "memory_set 5"},
      {"81 01 06 05 FF", "90 41 FF 90 51 FF", "pantilt_reset"},
      {"81 01 04 47 00 00 00 00 FF", "90 41 FF 90 51 FF", "zoom_direct 0"},
      {"81 01 04 3F 02 05 FF", "90 41 FF 90 51 FF", "memory_recall 5"},
      {"81 09 06 12 FF", "90 50 00 09 09 00 0F 0F 0F 0B FF", "inq_pantilt_position"},
      {"81 09 04 47 FF", "90 50 00 0A 0B 0C FF", "inq_zoom"},
      {"81 01 04 3F 00 05 FF", "90 41 FF 90 51 FF", "memory_reset 5"},
      {"81 01 04 38 03 FF", "90 41 FF 90 51 FF", "focus_auto 3"},
      {"81 09 04 38 FF", "90 50 03 FF", "inq_focus_auto"},
      {"81 01 04 38 10 FF", "90 41 FF 90 51 FF", "focus_auto 16"},
      {"81 09 04 38 FF", "90 50 02 FF", "inq_focus_auto"},
      {"81 01 04 39 0D FF", "90 41 FF 90 51 FF", "ae_mode 13"},
      {"81 09 04 39 FF", "90 50 0D FF", "inq_ae_mode"},
      {"81 01 04 33 02 FF", "90 41 FF 90 51 FF", "backlight 2"},
      {"81 09 04 33 FF", "90 50 02 FF", "inq_backlight"},
      {"81 01 04 06 02 FF", "90 41 FF 90 51 FF", "dzoom 2"},
      {"81 09 04 06 FF", "90 50 02 FF", "inq_dzoom"},
      {"81 01 04 0B 02 FF", "90 41 FF 90 51 FF", "iris 2"},
      {"81 01 06 01 18 17 01 01 FF", "90 41 FF 90 51 FF", "pantilt_drive upleft 24 23"},
      {"81 01 06 01 01 01 02 01 FF", "90 41 FF 90 51 FF", "pantilt_drive upright 1 1"},
      {"81 01 06 01 01 01 01 02 FF", "90 41 FF 90 51 FF", "pantilt_drive downleft 1 1"},
      {"81 01 06 01 01 01 03 02 FF", "90 41 FF 90 51 FF", "pantilt_drive down 1 1"},
      {"81 01 06 01 02 03 02 03 FF", "90 41 FF 90 51 FF", "pantilt_drive right 2 3"},
      // Malformed or unknown: a syntax error, and nothing changes.
      {"81 01 7E 01 FF", "90 60 02 FF", "unknown"},
      {"81 01 06 01 19 01 03 03 FF", "90 60 02 FF", "unknown"},
      {"81 01 04 47 10 00 00 00 FF", "90 60 02 FF", "unknown"},
      {"81 01 04 3F 01 80 FF", "90 60 02 FF", "unknown"},
      {"81 01 04 39 05 FF", "90 60 02 FF", "unknown"},
      {"81 09 04 99 FF", "90 60 02 FF", "unknown"},
      // Another camera's message and what is no message at all go unanswered; the next row's reply
      // would show any stray answer.
      {"82 09 00 02 FF", "", "inq_version"},
      {"12 FF", "", "bad"},
      {"90 51 FF", "", "bad"},
      {"81 09 06 12 FF", "90 50 00 09 09 00 0F 0E 05 00 FF", "inq_pantilt_position"},
  };

  // The fake picks its own port; ok and error report whether it managed to start.
  FakeViscaCamera fake(FakeViscaCamera::Transport::Tcp);
  ASSERT_TRUE(fake.ok()) << fake.error();
  EXPECT_EQ(fake.address(), "tcp://127.0.0.1:" + std::to_string(fake.port()));
  Line line(Line::Socket(SOCK_STREAM, fake.port()));
  ASSERT_GE(line.fd(), 0);
  std::vector<std::string> names;
  int inquiries = 0;
  // Each row is written, then exactly as many bytes as its reply are read. Any extra byte from one
  // row would therefore appear at the start of the next row's reply.
  for (const Row& row : rows) {
    ASSERT_TRUE(line.Write(hex(row.request)));
    const Bytes expected = hex(row.reply);
    EXPECT_EQ(to_hex(line.Read(expected.size())), to_hex(expected)) << row.request;
    names.push_back(row.name);
    // Counts inquiry answers, meaning replies longer than three bytes whose second byte is 50. "90
    // 50 FF" from an interface clear and "90 60 02 FF" from an error are not counted.
    if (expected.size() > 3 && expected[1] == 0x50) ++inquiries;
  }
  // Received lists the logged name of every request in order, the unanswered and bad ones
  // included.
  EXPECT_EQ(fake.Received(), names);

  // Pan and tilt are where the last relative move left them. The speeds come from the last drive,
  // right 2 3.
  const FakeViscaCamera::State s = fake.GetState();
  EXPECT_EQ(s.pan, 2448);
  EXPECT_EQ(s.tilt, -432);
  EXPECT_EQ(s.pan_speed, 2);
  EXPECT_EQ(s.tilt_speed, 3);
  EXPECT_EQ(s.focus_auto, 2);
  EXPECT_EQ(s.ae_mode, 13);
  EXPECT_EQ(s.backlight, 2);
  EXPECT_EQ(s.dzoom, 2);
  // Only one iris command was sent, so the value moved one step from its default.
  EXPECT_EQ(s.iris, FakeViscaCamera::State::kIrisDefault + 1);
  // The memory set earlier was removed by memory_reset 5.
  EXPECT_TRUE(s.memories.empty());

  const std::vector<FakeViscaCamera::Entry> log = fake.Log();
  long long last = 0;
  int answers = 0;
  for (const FakeViscaCamera::Entry& e : log) {
    // Log times never decrease.
    EXPECT_GE(e.time_us, last);
    last = e.time_us;
    // Over TCP a logged message is just the VISCA bytes, with no datagram header, so udp_type
    // stays -1.
    EXPECT_EQ(e.bytes, e.visca);
    EXPECT_EQ(e.udp_type, -1);
    if (e.direction == FakeViscaCamera::Direction::Sent && e.name == "answer") ++answers;
    // A message starting 82 is logged as camera 2 even though no such camera answers. The 88
    // address message is logged as camera 0.
    if (e.visca == hex("82 09 00 02 FF")) {
      EXPECT_EQ(e.camera, 2);
    }
    if (e.visca == hex("88 30 01 FF")) {
      EXPECT_EQ(e.camera, 0);
    }
  }
  // The number of sent entries named answer equals the number of inquiry replies counted above.
  EXPECT_EQ(answers, inquiries);
  // The last row's reply, to camera 1, is the final log entry.
  EXPECT_EQ(log.back().name, "answer");
  EXPECT_EQ(log.back().camera, 1);
  // ClearLog empties the log.
  fake.ClearLog();
  EXPECT_TRUE(fake.Log().empty());
}

TEST(FakeViscaUdp, HeadersCarryTheSequenceAndBadDatagramsAreIgnored) {
  FakeViscaCamera fake(FakeViscaCamera::Transport::Udp);
  ASSERT_TRUE(fake.ok()) << fake.error();
  EXPECT_EQ(fake.address(), "udp://127.0.0.1:" + std::to_string(fake.port()));
  Line line(Line::Socket(SOCK_DGRAM, fake.port()));
  ASSERT_GE(line.fd(), 0);

  // One command yields two datagrams, the acknowledgement and the completion. Each has type
  // 0x0111, the request's sequence 7 and a payload length of three.
  ASSERT_TRUE(line.Write(datagram(0x0100, 7, hex("81 01 06 01 01 01 02 03 FF"))));
  EXPECT_EQ(to_hex(line.Next()), "01 11 00 03 00 00 00 07 90 41 FF");
  EXPECT_EQ(to_hex(line.Next()), "01 11 00 03 00 00 00 07 90 51 FF");
  // The four-byte sequence is echoed in full. The answer's length 0B counts its eleven payload
  // bytes.
  ASSERT_TRUE(line.Write(datagram(0x0110, 0xABCDEF01, hex("81 09 06 12 FF"))));
  EXPECT_EQ(to_hex(line.Next()), "01 11 00 0B AB CD EF 01 90 50 00 09 09 00 00 00 00 00 FF");
  // An interface clear sent as type 0x0120 is still answered with type 0x0111.
  ASSERT_TRUE(line.Write(datagram(0x0120, 8, hex("81 01 00 01 FF"))));
  EXPECT_EQ(to_hex(line.Next()), "01 11 00 03 00 00 00 08 90 50 FF");
  // Type 0x0200 with one byte is answered with type 0x0201, the same byte and the sequence 2A,
  // which is 42. The fake logs this as control_reset.
  ASSERT_TRUE(line.Write(datagram(0x0200, 42, {0x01})));
  EXPECT_EQ(to_hex(line.Next()), "02 01 00 01 00 00 00 2A 01");

  // Too short, a length that disagrees, an unknown type, a reply type, two messages in one: all ignored,
  // so the next datagram to come back is the answer to the last inquiry.
  for (const char* bad : {"01 10 00 00 00 00 00 05", "01 10 00 09 00 00 00 06 81 09 06 12 FF",
                          "03 00 00 05 00 00 00 07 81 09 06 12 FF", "01 11 00 03 00 00 00 07 90 51 FF",
                          "01 10 00 06 00 00 00 08 81 FF 81 09 06 FF"}) {
    // Each of these is logged as bad and gets no reply.
    ASSERT_TRUE(line.Write(hex(bad)));
  }
  // The answer to this inquiry must be the very next datagram read, which shows that none of the
  // bad ones was answered.
  ASSERT_TRUE(line.Write(datagram(0x0110, 9, hex("81 09 04 47 FF"))));
  EXPECT_EQ(to_hex(line.Next()), "01 11 00 07 00 00 00 09 90 50 00 00 00 00 FF");

  EXPECT_EQ(fake.Received(), (std::vector<std::string>{"pantilt_drive right 1 1", "inq_pantilt_position", "if_clear",
                                                        "control_reset", "bad", "bad", "bad", "bad", "bad", "inq_zoom"}));
  const std::vector<FakeViscaCamera::Entry> log = fake.Log();
  // Entries 0 to 2 are the drive and its two replies, so entry 3 is the position inquiry and entry
  // 4 is its answer.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[3].direction, FakeViscaCamera::Direction::Received);
  EXPECT_EQ(log[3].udp_type, 0x0110);
  EXPECT_EQ(log[3].udp_sequence, 0xABCDEF01LL);
  EXPECT_EQ(to_hex(log[3].visca), "81 09 06 12 FF");
  // bytes keeps the whole datagram, 8 header bytes plus 5 payload bytes, while visca keeps only
  // the payload.
  EXPECT_EQ(log[3].bytes.size(), 13u);
  EXPECT_EQ(log[4].direction, FakeViscaCamera::Direction::Sent);
  EXPECT_EQ(log[4].udp_type, 0x0111);
  EXPECT_EQ(log[4].udp_sequence, 0xABCDEF01LL);
}

TEST(FakeViscaSerial, ChainOfTwoAnswersByAddressAndOverlongInputIsDropped) {
  // A chain of 8 cameras cannot be built, while a chain of 2 can.
  EXPECT_FALSE(FakeViscaCamera(FakeViscaCamera::Transport::Serial, 8).ok());
  FakeViscaCamera fake(FakeViscaCamera::Transport::Serial, 2);
  ASSERT_TRUE(fake.ok()) << fake.error();
  // A serial fake uses its device path as its address and has no port.
  EXPECT_EQ(fake.address(), fake.device());
  EXPECT_EQ(fake.port(), 0);
  Line line(Line::Terminal(fake.device()));
  ASSERT_GE(line.fd(), 0) << fake.device();

  // Replies from camera 2 begin A0 where camera 1's begin 90. The address_set reply carries 03
  // here, against 02 for the single TCP camera. Camera 3 is beyond the chain and gets no reply.
  struct Row {
    const char *request, *reply;
  } rows[] = {
      {"88 30 01 FF", "88 30 03 FF"},
      {"88 01 00 01 FF", "88 01 00 01 FF"},
      {"82 09 06 11 FF", "A0 50 18 14 FF"},
      {"82 01 06 01 10 10 02 03 FF", "A0 41 FF A0 51 FF"},
      {"83 09 00 02 FF", ""},
      // An overlong run is dropped up to the next terminator and logged once.
      {"01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 FF", ""},
      {"81 09 06 12 FF", "90 50 00 00 00 00 00 00 00 00 FF"},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(line.Write(hex(row.request)));
    const Bytes expected = hex(row.reply);
    EXPECT_EQ(to_hex(line.Read(expected.size())), to_hex(expected)) << row.request;
  }
  // Only camera 2 was driven, so camera 1's pan is still 0.
  EXPECT_EQ(fake.GetState(2).pan, 2448);
  EXPECT_EQ(fake.GetState(1).pan, 0);

  std::vector<std::string> names;
  std::vector<int> cameras;
  for (const FakeViscaCamera::Entry& e : fake.Log()) {
    if (e.direction != FakeViscaCamera::Direction::Received) continue;
    names.push_back(e.name);
    cameras.push_back(e.camera);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"address_set", "if_clear", "inq_pantilt_maxspeed",
                                             "pantilt_drive right 16 16", "inq_version", "bad",
                                             "inq_pantilt_position"}));
  // The address and interface messages, and the dropped overlong run, are logged as camera 0.
  EXPECT_EQ(cameras, (std::vector<int>{0, 0, 2, 2, 3, 0, 1}));

  // Closing the fake's end shows up as a hang-up on the pty slave.
  fake.CloseConnection();
  pollfd p{line.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kWaitMs), 1);
  EXPECT_TRUE(p.revents & POLLHUP);
}

TEST(FakeViscaSwitches, SilenceGarbageFailuresWithheldCompletionsAndClosing) {
  FakeViscaCamera fake(FakeViscaCamera::Transport::Tcp);
  ASSERT_TRUE(fake.ok()) << fake.error();
  // Held by pointer so the line can be replaced after the fake closes it; replacing it closes the
  // old descriptor.
  auto line = std::make_unique<Line>(Line::Socket(SOCK_STREAM, fake.port()));
  ASSERT_GE(line->fd(), 0);
  // Writes one request and reads exactly as many bytes as its expected reply.
  auto exchange = [&](const char* request, const Bytes& reply) {
    EXPECT_TRUE(line->Write(hex(request)));
    EXPECT_EQ(to_hex(line->Read(reply.size())), to_hex(reply)) << request;
  };

  // Silence: the message is read and logged; the next reply is the next request's.
  fake.SetSilent(true);
  // No reply is read here. The next exchange passes only if the silenced request produced nothing.
  ASSERT_TRUE(line->Write(hex("81 09 00 02 FF")));
  EXPECT_TRUE(fake.WaitForReceived("inq_ver", kWaitMs));
  fake.SetSilent(false);
  exchange("81 09 06 11 FF", hex("90 50 18 14 FF"));

  fake.SendGarbage(true);
  // While garbage is switched on, the reply is Garbage() in place of the normal answer.
  exchange("81 09 06 11 FF", FakeViscaCamera::Garbage());
  fake.SendGarbage(false);

  // Failures by name or by the first words of it; a failed command does nothing.
  FakeViscaCamera::State s;
  s.pan = 100;
  fake.SetState(s);
  fake.FailCommand("pantilt_home", 0x41);
  fake.FailCommand("pantilt_drive left", 0x41);
  fake.FailCommand("pantilt", 0x03);  // a word of a name is not a prefix of it
  // A failed command answers 90 61 with the given code, and the pan of 100 set above stays
  // unchanged.
  exchange("81 01 06 04 FF", hex("90 61 41 FF"));
  exchange("81 01 06 01 01 01 01 03 FF", hex("90 61 41 FF"));
  EXPECT_EQ(fake.GetState().pan, 100);
  // Right is not failed; only left and the full home name were.
  exchange("81 01 06 01 01 01 02 03 FF", hex("90 41 FF 90 51 FF"));
  // A code of -1 removes the failure for that name.
  fake.FailCommand("pantilt_home", -1);
  exchange("81 01 06 04 FF", hex("90 41 FF 90 51 FF"));

  // A withheld completion: the command has not happened until it is released.
  fake.SetAckOnly(true);
  // Only the acknowledgement arrives, and the zoom inquiry still reads 0.
  exchange("81 01 04 07 02 FF", hex("90 41 FF"));
  exchange("81 09 04 47 FF", hex("90 50 00 00 00 00 FF"));
  fake.ReleaseCompletions();
  // Once released, the withheld completion arrives ahead of the inquiry answer, and the zoom has
  // moved.
  exchange("81 09 04 47 FF", hex("90 51 FF 90 50 04 00 00 00 FF"));
  // IF_Clear cancels what is withheld.
  exchange("81 01 04 07 03 FF", hex("90 41 FF"));
  exchange("81 01 00 01 FF", hex("90 50 FF"));
  // The clear removed the withheld wide command, so releasing sends nothing and the zoom stays
  // where tele left it.
  fake.ReleaseCompletions();
  exchange("81 09 04 47 FF", hex("90 50 04 00 00 00 FF"));
  fake.SetAckOnly(false);
  // With a delay, the full reply still arrives within the bounded read.
  fake.DelayCompletion(20);
  exchange("81 01 04 07 03 FF", hex("90 41 FF 90 51 FF"));
  fake.DelayCompletion(0);
  EXPECT_EQ(fake.GetState().zoom, FakeViscaCamera::kZoomWide);

  // Closing ends the connection; the next one is served.
  fake.CloseConnection();
  // The closed connection reads as end of stream, which gives an empty result.
  EXPECT_TRUE(line->Next().empty());
  line = std::make_unique<Line>(Line::Socket(SOCK_STREAM, fake.port()));
  fake.SetVendorModel(0x0001, 0x0617);
  fake.SetRomVersion(0x0203);
  fake.SetMaxSpeed(0x10, 0x0E);
  // The version answer carries the vendor, model and ROM version just set, and the speed inquiry
  // returns the new maximums.
  exchange("81 09 00 02 FF", hex("90 50 00 01 06 17 02 03 02 FF"));
  exchange("81 09 06 11 FF", hex("90 50 10 0E FF"));
  fake.SetLimits(-100, 100, -50, 50);
  // Driving up-left with limits set stops at the left pan limit of -100 and the upper tilt limit
  // of 50.
  exchange("81 01 06 01 01 01 01 01 FF", hex("90 41 FF 90 51 FF"));
  EXPECT_EQ(fake.GetState().pan, -100);
  EXPECT_EQ(fake.GetState().tilt, 50);
}

}  // namespace
