// The bytes of every VISCA request against the protocol's byte strings, the reading of replies and
// answers (good and hostile), and the UDP header.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ptz/visca_protocol.h"

namespace {

using visca::Message;

// Writes two uppercase hex digits per byte, with a space between bytes and none before the first,
// so {0x81, 0x01} gives "81 01". part holds a space, two digits and the terminator.
std::string hex(const uint8_t* b, int n) {
  std::string s;
  char part[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(part, sizeof part, i ? " %02X" : "%02X", b[i]);
    s += part;
  }
  return s;
}

// The inverse of hex: it reads two hex digits every three characters, so the text needs exactly
// one space between bytes. "90 41 FF" gives 0x90, 0x41, 0xFF.
std::vector<uint8_t> bytes(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); i += 3) out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

struct RequestCase {
  const char* name;
  Message message;
  const char* wire;
  visca::Kind kind;
};
// Gives gtest the case name to print in place of the raw bytes.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

using visca::Kind;
// The first byte is 0x80 plus the camera (0x87 for camera 7, 0x88 for all cameras). The direction
// comes as two bytes after the speeds (up 03 01, left 01 03, stop 03 03). Pan speed is held to
// 0x18 and tilt to 0x17, so 99 gives 18 17, while stop's speeds of 0 go out as 01 01. Positions go
// out one nibble per byte as 16-bit two's complement: −2448 is 0xF670, giving 0F 06 07 00, and −10
// is 0xFFF6.
const RequestCase kRequests[] = {
    {"address set", visca::set_address(), "88 30 01 FF", Kind::AddressSet},
    {"broadcast clear", visca::clear_broadcast(), "88 01 00 01 FF", Kind::Clear},
    {"clear camera 2", visca::clear(2), "82 01 00 01 FF", Kind::Clear},
    {"version inquiry", visca::get_camera_info(1), "81 09 00 02 FF", Kind::Inquiry},
    {"up", visca::set_pantilt_up(1, 12, 10), "81 01 06 01 0C 0A 03 01 FF", Kind::Command},
    {"down", visca::set_pantilt_down(1, 1, 2), "81 01 06 01 01 02 03 02 FF", Kind::Command},
    {"left", visca::set_pantilt_left(1, 24, 23), "81 01 06 01 18 17 01 03 FF", Kind::Command},
    {"right", visca::set_pantilt_right(3, 5, 5), "83 01 06 01 05 05 02 03 FF", Kind::Command},
    {"up-left", visca::set_pantilt_upleft(1, 5, 6), "81 01 06 01 05 06 01 01 FF", Kind::Command},
    {"up-right", visca::set_pantilt_upright(1, 20, 20), "81 01 06 01 14 14 02 01 FF", Kind::Command},
    {"down-left", visca::set_pantilt_downleft(1, 20, 20), "81 01 06 01 14 14 01 02 FF", Kind::Command},
    {"down-right", visca::set_pantilt_downright(1, 7, 8), "81 01 06 01 07 08 02 02 FF", Kind::Command},
    {"stop", visca::set_pantilt_stop(1, 0, 0), "81 01 06 01 01 01 03 03 FF", Kind::Command},
    {"speeds beyond the protocol's are clamped", visca::set_pantilt_up(1, 99, 99), "81 01 06 01 18 17 03 01 FF",
     Kind::Command},
    {"home", visca::set_pantilt_home(1), "81 01 06 04 FF", Kind::Command},
    {"absolute", visca::set_pantilt_absolute_position(1, 20, 20, 0, 0),
     "81 01 06 02 14 14 00 00 00 00 00 00 00 00 FF", Kind::Command},
    {"absolute, negative pan", visca::set_pantilt_absolute_position(1, 24, 20, -2448, 1296),
     "81 01 06 02 18 14 0F 06 07 00 00 05 01 00 FF", Kind::Command},
    {"relative (0, 10)", visca::set_pantilt_relative_position(1, 1, 1, 0, 10),
     "81 01 06 03 01 01 00 00 00 00 00 00 00 0A FF", Kind::Command},
    {"relative (-10, -10)", visca::set_pantilt_relative_position(1, 20, 20, -10, -10),
     "81 01 06 03 14 14 0F 0F 0F 06 0F 0F 0F 06 FF", Kind::Command},
    {"zoom tele at speed 2", visca::set_zoom_tele_speed(1, 2), "81 01 04 07 22 FF", Kind::Command},
    {"zoom wide at speed 7", visca::set_zoom_wide_speed(1, 9), "81 01 04 07 37 FF", Kind::Command},
    {"zoom stop", visca::set_zoom_stop(1), "81 01 04 07 00 FF", Kind::Command},
    {"zoom value", visca::set_zoom_value(1, 0x4000), "81 01 04 47 04 00 00 00 FF", Kind::Command},
    {"zoom value 0", visca::set_zoom_value(1, 0), "81 01 04 47 00 00 00 00 FF", Kind::Command},
    {"zoom and focus value", visca::set_zoom_and_focus_value(1, 0x1234, 0xABCD),
     "81 01 04 47 01 02 03 04 0A 0B 0C 0D FF", Kind::Command},
    {"focus far", visca::set_focus_far_speed(1, 1), "81 01 04 08 21 FF", Kind::Command},
    {"focus near", visca::set_focus_near_speed(1, 7), "81 01 04 08 37 FF", Kind::Command},
    {"focus stop", visca::set_focus_stop(1), "81 01 04 08 00 FF", Kind::Command},
    {"focus value 20000", visca::set_focus_value(1, 20000), "81 01 04 48 04 0E 02 00 FF", Kind::Command},
    {"iris up", visca::set_iris_up(1), "81 01 04 0B 02 FF", Kind::Command},
    {"iris down", visca::set_iris_down(1), "81 01 04 0B 03 FF", Kind::Command},
    {"memory set 2", visca::memory_set(1, 2), "81 01 04 3F 01 02 FF", Kind::Command},
    {"memory recall 20", visca::memory_recall(1, 20), "81 01 04 3F 02 14 FF", Kind::Command},
    {"memory reset 0", visca::memory_reset(1, 0), "81 01 04 3F 00 00 FF", Kind::Command},
    {"focus auto on", visca::set_focus_auto(1, 2), "81 01 04 38 02 FF", Kind::Command},
    {"auto exposure manual", visca::set_auto_exp_mode(1, 3), "81 01 04 39 03 FF", Kind::Command},
    {"backlight off", visca::set_backlight_comp(1, 3), "81 01 04 33 03 FF", Kind::Command},
    {"digital zoom off", visca::set_dzoom(1, 3), "81 01 04 06 03 FF", Kind::Command},
    {"position inquiry", visca::get_pantilt_position(1), "81 09 06 12 FF", Kind::Inquiry},
    {"maximum speed inquiry", visca::get_pantilt_maxspeed(1), "81 09 06 11 FF", Kind::Inquiry},
    {"zoom inquiry", visca::get_zoom_value(1), "81 09 04 47 FF", Kind::Inquiry},
    {"focus inquiry", visca::get_focus_value(7), "87 09 04 48 FF", Kind::Inquiry},
    {"focus auto inquiry", visca::get_focus_auto(1), "81 09 04 38 FF", Kind::Inquiry},
    {"auto exposure inquiry", visca::get_auto_exp_mode(1), "81 09 04 39 FF", Kind::Inquiry},
    {"backlight inquiry", visca::get_backlight_comp(1), "81 09 04 33 FF", Kind::Inquiry},
    {"digital zoom inquiry", visca::get_dzoom(1), "81 09 04 06 FF", Kind::Inquiry},
};

class ViscaRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ViscaRequests, EncodeToTheProtocolsBytes) {
  const RequestCase& c = GetParam();
  // Zoom and focus drives put 2 (tele, far) or 3 (wide, near) in the high nibble and the speed,
  // held to 7, in the low one, so wide 9 gives 0x37. A 16-bit value such as focus 20000 (0x4E20)
  // becomes 04 0E 02 00.
  EXPECT_EQ(hex(c.message.bytes, c.message.size), c.wire);
  EXPECT_EQ(c.message.kind, c.kind);
  EXPECT_LE(c.message.size, visca::kMaxMessage);
}

INSTANTIATE_TEST_SUITE_P(Table, ViscaRequests, ::testing::ValuesIn(kRequests));

TEST(ViscaRequests, MovesToAPositionWaitLongerForTheirCompletion) {
  EXPECT_TRUE(visca::set_pantilt_absolute_position(1, 1, 1, 0, 0).long_completion);
  EXPECT_TRUE(visca::set_pantilt_home(1).long_completion);
  EXPECT_TRUE(visca::memory_recall(1, 0).long_completion);
  EXPECT_FALSE(visca::set_pantilt_up(1, 1, 1).long_completion);
  EXPECT_FALSE(visca::memory_set(1, 0).long_completion);
}

// The two mappings differ. Focus passes 0 to 7 through and clamps outside that range, so 20 and
// 400 give 7 and −3 gives 0. Zoom gives 0 up to 5, 1 at 6, 3 at 20 and 7 from 39 up.
TEST(ViscaRequests, SpeedsBecomeTheProtocolsNibbles) {
  struct Case {
    int speed, zoom, focus;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{5, 0, 5}, Case{6, 1, 6}, Case{20, 3, 7}, Case{39, 7, 7},
                        Case{-3, 0, 0}, Case{400, 7, 7}}) {
    EXPECT_EQ(visca::zoom_speed_nibble(c.speed), c.zoom) << c.speed;
    EXPECT_EQ(visca::focus_speed_nibble(c.speed), c.focus) << c.speed;
  }
}

struct ReplyCase {
  const char* name;
  const char* wire;
  visca::ReplyType type;
  int camera, socket, error, count;
};
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

using visca::ReplyType;
// A reply's first byte is 0x80 plus 16 times the camera, so 0x90 is camera 1 and 0xA0 is camera 2.
// The low nibble of the next byte is the socket: 0x41 is an ACK on socket 1 and 0x52 a completion
// on socket 2. 0x50 with data is an inquiry answer on socket 0, and an address set of 03 gives a
// count of 2.
const ReplyCase kReplies[] = {
    {"ACK", "90 41 FF", ReplyType::Ack, 1, 1, 0, 0},
    {"completion", "90 51 FF", ReplyType::Completion, 1, 1, 0, 0},
    {"completion from camera 2", "A0 52 FF", ReplyType::Completion, 2, 2, 0, 0},
    {"answer", "90 50 00 00 00 00 FF", ReplyType::Completion, 1, 0, 0, 0},
    {"syntax error", "90 60 02 FF", ReplyType::Error, 1, 0, 2, 0},
    {"not executable", "90 61 41 FF", ReplyType::Error, 1, 1, 0x41, 0},
    {"address set, two cameras", "88 30 03 FF", ReplyType::AddressSet, 0, 0, 0, 2},
    {"broadcast clear", "88 01 00 01 FF", ReplyType::Broadcast, 0, 0, 0, 0},
    {"no terminator", "90 41 00", ReplyType::Bad, 0, 0, 0, 0},
    {"terminator inside", "90 FF 41 FF", ReplyType::Bad, 0, 0, 0, 0},
    {"too short", "41 FF", ReplyType::Bad, 0, 0, 0, 0},
    {"sender is a controller", "81 41 FF", ReplyType::Bad, 0, 0, 0, 0},
    {"low nibble set in the sender", "91 41 FF", ReplyType::Bad, 0, 0, 0, 0},
    {"unknown reply kind", "90 71 FF", ReplyType::Bad, 0, 0, 0, 0},
    {"ACK with data", "90 41 00 FF", ReplyType::Bad, 0, 0, 0, 0},
    {"error without code", "90 60 FF", ReplyType::Bad, 0, 0, 0, 0},
    {"address set beyond a chain of seven", "88 30 09 FF", ReplyType::Bad, 0, 0, 0, 0},
    {"over 16 bytes", "90 50 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF", ReplyType::Bad, 0, 0, 0, 0},
};

class ViscaReplies : public ::testing::TestWithParam<ReplyCase> {};

// Refused replies lack a single final FF, are shorter than 3 or longer than 16 bytes, or come from
// an address with a low nibble set or a controller's 0x81. Others carry data their kind does not
// allow: any data on an ACK, no code on an error, or an address of 09 past a chain of seven.
TEST_P(ViscaReplies, AreReadOrRefused) {
  const ReplyCase& c = GetParam();
  const std::vector<uint8_t> b = bytes(c.wire);
  const visca::Reply r = visca::parse_reply(b.data(), static_cast<int>(b.size()));
  EXPECT_EQ(r.type, c.type);
  // For a refused reply, the other fields are not checked.
  if (c.type == ReplyType::Bad) return;
  EXPECT_EQ(r.camera, c.camera);
  EXPECT_EQ(r.socket, c.socket);
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(r.count, c.count);
}

INSTANTIATE_TEST_SUITE_P(Table, ViscaReplies, ::testing::ValuesIn(kReplies));

visca::Reply reply(const std::vector<uint8_t>& b) { return visca::parse_reply(b.data(), static_cast<int>(b.size())); }

// Answers pack values as nibbles: 04 00 00 00 is 0x4000. The position nibbles 0F 06 07 00 and 00
// 05 01 00 read as signed 16-bit −2448 and 1296, while maximum speeds and toggles are whole bytes.
// The version answer packs vendor 0x0020, model 0x0511, ROM 0x0100 and 2 sockets into byte pairs.
TEST(ViscaAnswers, ValuesPositionsSpeedsTogglesAndVersion) {
  int v = -1, pan = 0, tilt = 0;
  const auto zoom = bytes("90 50 04 00 00 00 FF");
  EXPECT_TRUE(visca::read_value16(reply(zoom), &v));
  EXPECT_EQ(v, 0x4000);
  const auto position = bytes("90 50 0F 06 07 00 00 05 01 00 FF");
  ASSERT_TRUE(visca::read_pantilt_position(reply(position), &pan, &tilt));
  EXPECT_EQ(pan, -2448);
  EXPECT_EQ(tilt, 1296);
  const auto speeds = bytes("90 50 18 14 FF");
  ASSERT_TRUE(visca::read_maxspeed(reply(speeds), &pan, &tilt));
  EXPECT_EQ(pan, 24);
  EXPECT_EQ(tilt, 20);
  const auto toggle = bytes("90 50 02 FF");
  ASSERT_TRUE(visca::read_byte(reply(toggle), &v));
  EXPECT_EQ(v, 2);
  visca::CameraInfo info;
  const auto version = bytes("90 50 00 20 05 11 01 00 02 FF");
  ASSERT_TRUE(visca::read_camera_info(reply(version), &info));
  EXPECT_EQ(info.vendor, 0x20);
  EXPECT_EQ(info.model, 0x511);
  EXPECT_EQ(info.rom_version, 0x100);
  EXPECT_EQ(info.sockets, 2);
}

// These are refused: an ACK with no data, an answer one nibble short of four, a byte of 0x10 where
// a nibble must be, and an error reply. A failed read leaves its outputs at 7.
TEST(ViscaAnswers, OfTheWrongFormAreRefused) {
  int v = 7, pan = 7, tilt = 7;
  visca::CameraInfo info;
  const auto ack = bytes("90 41 FF");
  const auto short_value = bytes("90 50 04 00 00 FF");
  const auto byte_not_nibble = bytes("90 50 04 10 00 00 FF");
  const auto error = bytes("90 60 02 FF");
  EXPECT_FALSE(visca::read_value16(reply(ack), &v));
  EXPECT_FALSE(visca::read_value16(reply(short_value), &v));
  EXPECT_FALSE(visca::read_value16(reply(byte_not_nibble), &v));
  EXPECT_FALSE(visca::read_pantilt_position(reply(short_value), &pan, &tilt));
  EXPECT_FALSE(visca::read_byte(reply(error), &v));
  EXPECT_FALSE(visca::read_maxspeed(reply(short_value), &pan, &tilt));
  EXPECT_FALSE(visca::read_camera_info(reply(short_value), &info));
  EXPECT_EQ(v, 7);
  EXPECT_EQ(pan, 7);
  EXPECT_EQ(tilt, 7);
}

// The UDP header is 8 bytes: a 2-byte type (0x0100 for a command), a 2-byte payload length (9
// here) and a 4-byte sequence, all big-endian, followed by the message. Unwrap reads 01 11 as a
// reply with length 3 and sequence 5.
TEST(ViscaOverUdp, HeaderCarriesTypeLengthAndSequence) {
  const Message up = visca::set_pantilt_up(1, 12, 10);
  uint8_t out[visca::kUdpHeader + visca::kMaxMessage];
  const int n = visca::udp_wrap(visca::udp_type_of(up), 0x01020304u, up.bytes, up.size, out);
  EXPECT_EQ(hex(out, n), "01 00 00 09 01 02 03 04 81 01 06 01 0C 0A 03 01 FF");
  EXPECT_EQ(visca::udp_type_of(visca::get_zoom_value(1)), visca::kUdpInquiry);

  visca::UdpHeader h;
  const uint8_t* payload = nullptr;
  const auto answer = bytes("01 11 00 03 00 00 00 05 90 51 FF");
  ASSERT_TRUE(visca::udp_unwrap(answer.data(), static_cast<int>(answer.size()), &h, &payload));
  EXPECT_EQ(h.type, visca::kUdpReply);
  EXPECT_EQ(h.sequence, 5u);
  EXPECT_EQ(hex(payload, h.length), "90 51 FF");

  // These are refused: a header cut to seven bytes, a length of 4 or 2 against a 3-byte payload,
  // an unknown type 0x0777, and a zero length with no payload.
  for (const char* hostile : {"01 11 00 03 00 00 00", "01 11 00 04 00 00 00 05 90 51 FF",
                              "01 11 00 02 00 00 00 05 90 51 FF", "07 77 00 03 00 00 00 05 90 51 FF",
                              "01 11 00 00 00 00 00 05"}) {
    const auto d = bytes(hostile);
    EXPECT_FALSE(visca::udp_unwrap(d.data(), static_cast<int>(d.size()), &h, &payload)) << hostile;
  }
}

}  // namespace
