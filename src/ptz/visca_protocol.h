// VISCA messages: the bytes of every request the camera control sends, the reading of a camera's
// replies and answers, and the 8-byte header of VISCA over UDP. Pure: no I/O, no allocation, so that
// every byte string can be checked against the protocol in a table.
#pragma once
#include <cstdint>

namespace visca {

// A message is at most 16 bytes, its 0xFF terminator included.
constexpr int kMaxMessage = 16;
constexpr uint8_t kTerminator = 0xFF;

// What a request waits for: an ACK then a completion, an answer (a completion with data), the
// completion alone (IF_Clear), or the broadcast address reply.
enum class Kind { Command, Inquiry, Clear, AddressSet };

struct Message {
  uint8_t bytes[kMaxMessage] = {};
  int size = 0;
  Kind kind = Kind::Command;
  // Moves to a position may take seconds before their completion.
  bool long_completion = false;
};

// ---- Requests, named after the operations of the camera control ----
// `camera` is the camera's address on its interface, 1 to 7. Speeds and values out of the protocol's
// range are clamped into it.

Message set_address();                 // broadcast 88 30 01 FF
Message clear_broadcast();             // broadcast IF_Clear 88 01 00 01 FF
Message clear(int camera);             // IF_Clear to one camera
Message get_camera_info(int camera);   // version inquiry: vendor, model, ROM version, sockets

Message set_pantilt_up(int camera, int pan_speed, int tilt_speed);
Message set_pantilt_down(int camera, int pan_speed, int tilt_speed);
Message set_pantilt_left(int camera, int pan_speed, int tilt_speed);
Message set_pantilt_right(int camera, int pan_speed, int tilt_speed);
Message set_pantilt_upleft(int camera, int pan_speed, int tilt_speed);
Message set_pantilt_upright(int camera, int pan_speed, int tilt_speed);
Message set_pantilt_downleft(int camera, int pan_speed, int tilt_speed);
Message set_pantilt_downright(int camera, int pan_speed, int tilt_speed);
Message set_pantilt_stop(int camera, int pan_speed, int tilt_speed);
Message set_pantilt_home(int camera);
Message set_pantilt_absolute_position(int camera, int pan_speed, int tilt_speed, int pan, int tilt);
Message set_pantilt_relative_position(int camera, int pan_speed, int tilt_speed, int pan, int tilt);

// Zoom and focus speeds are the protocol's nibble, 0 to 7 (see zoom_speed_nibble below).
Message set_zoom_tele_speed(int camera, int speed);
Message set_zoom_wide_speed(int camera, int speed);
Message set_zoom_stop(int camera);
Message set_zoom_value(int camera, int zoom);
Message set_zoom_and_focus_value(int camera, int zoom, int focus);
Message set_focus_far_speed(int camera, int speed);
Message set_focus_near_speed(int camera, int speed);
Message set_focus_stop(int camera);
Message set_focus_value(int camera, int focus);
Message set_iris_up(int camera);
Message set_iris_down(int camera);

Message memory_set(int camera, int channel);
Message memory_recall(int camera, int channel);
Message memory_reset(int camera, int channel);

// Toggles: focus auto 2 on / 3 off; auto exposure 0 full auto / 3 manual (also 0x0A, 0x0B, 0x0D);
// backlight compensation and digital zoom 2 on / 3 off.
Message set_focus_auto(int camera, int value);
Message set_auto_exp_mode(int camera, int value);
Message set_backlight_comp(int camera, int value);
Message set_dzoom(int camera, int value);

Message get_pantilt_position(int camera);
Message get_pantilt_maxspeed(int camera);
Message get_zoom_value(int camera);
Message get_focus_value(int camera);
Message get_focus_auto(int camera);
Message get_auto_exp_mode(int camera);
Message get_backlight_comp(int camera);
Message get_dzoom(int camera);

// The program's zoom speed (0 to 39) and focus speed as the protocol's 0-to-7 nibble.
int zoom_speed_nibble(int speed);
int focus_speed_nibble(int speed);

// ---- Replies ----

enum class ReplyType {
  Ack,         // y0 4z FF
  Completion,  // y0 5z FF, or y0 50 <data> FF for an answer
  Error,       // y0 6z ee FF
  AddressSet,  // 88 30 0n FF: n - 1 cameras on the chain
  Broadcast,   // 88 01 00 01 FF: the broadcast IF_Clear come back round the chain
  Bad,         // anything else: no terminator where it belongs, a wrong header, a wrong length
};

struct Reply {
  ReplyType type = ReplyType::Bad;
  int camera = 0;   // who answered, 1 to 7 (0 for the broadcasts)
  int socket = 0;   // z
  int error = 0;    // ee of an error reply
  int count = 0;    // cameras on the chain, of an address reply
  const uint8_t* data = nullptr;  // the answer's bytes between "50" and FF
  int data_size = 0;
};

// Reads one message that ends with its terminator.
Reply parse_reply(const uint8_t* bytes, int size);

struct CameraInfo {
  int vendor = 0, model = 0, rom_version = 0, sockets = 0;
};

// Answers; false when the reply is not a completion with data of the expected form.
bool read_value16(const Reply& reply, int* value);  // zoom or focus: four nibbles
bool read_pantilt_position(const Reply& reply, int* pan, int* tilt);  // two signed 16-bit values
bool read_maxspeed(const Reply& reply, int* pan, int* tilt);
bool read_byte(const Reply& reply, int* value);  // the toggles' one-byte answers
bool read_camera_info(const Reply& reply, CameraInfo* info);

// ---- VISCA over UDP: type, length, sequence, then the message ----

constexpr int kUdpHeader = 8;
enum UdpType : uint16_t {
  kUdpCommand = 0x0100,
  kUdpInquiry = 0x0110,
  kUdpReply = 0x0111,
  kUdpSetting = 0x0120,
  kUdpControl = 0x0200,
  kUdpControlReply = 0x0201,
};

// The payload type a request travels as.
uint16_t udp_type_of(const Message& message);

// Writes header and payload into `out` (room for kUdpHeader + kMaxMessage); returns the size.
int udp_wrap(uint16_t type, uint32_t sequence, const uint8_t* payload, int size, uint8_t* out);

struct UdpHeader {
  uint16_t type = 0, length = 0;
  uint32_t sequence = 0;
};

// False for a datagram that is short, whose length field disagrees with its size, that carries more
// than a message, or whose type is unknown.
bool udp_unwrap(const uint8_t* datagram, int size, UdpHeader* header, const uint8_t** payload);

// The control command that resets the camera's sequence counter.
constexpr uint8_t kUdpResetPayload = 0x01;

}  // namespace visca
