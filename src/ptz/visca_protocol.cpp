// VISCA message encoding and reply decoding (see visca_protocol.h).
#include "ptz/visca_protocol.h"

#include <algorithm>
#include <initializer_list>

namespace visca {

namespace {

// Bounds v to lo..hi. Every builder below uses it so that out-of-range input never produces a byte
// outside its field; for example clamp(30, 1, 0x18) gives 24.
int clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// The address byte is 0x80 plus the camera, and the camera is clamped to 1..7. Camera 3 gives
// 0x83, while camera 0 becomes 0x81 and camera 9 becomes 0x87.
uint8_t header(int camera) { return static_cast<uint8_t>(0x80 | clamp(camera, 1, 7)); }

// Appends each body value's low byte in order, then the terminator. Nothing checks the size, so a
// body must stay within kMaxMessage - 1 bytes; the longest body here, that of drive, has eight
// values.
Message make(Kind kind, std::initializer_list<int> body) {
  Message m;
  m.kind = kind;
  for (int b : body) m.bytes[m.size++] = static_cast<uint8_t>(b);
  m.bytes[m.size++] = kTerminator;
  return m;
}

// Four nibbles of a 16-bit value, most significant first.
void put_nibbles(Message& m, int value) {
  // Masking to 16 bits turns a negative value into its two's complement: -1 becomes FFFF and is
  // sent as 0F 0F 0F 0F.
  const unsigned v = static_cast<unsigned>(value) & 0xFFFFu;
  // The shifts 12, 8, 4 and 0 put the nibbles most significant first: 0x1234 is written 01 02 03
  // 04.
  for (int shift = 12; shift >= 0; shift -= 4) m.bytes[m.size++] = static_cast<uint8_t>((v >> shift) & 0x0F);
}

// Pan is bounded to 1..0x18 and tilt to 1..0x17, so a speed of 0 is sent as 1 rather than as a
// zero byte.
int protocol_pan_speed(int s) { return clamp(s, 1, 0x18); }
int protocol_tilt_speed(int s) { return clamp(s, 1, 0x17); }

// Pan-tilt drive: 8x 01 06 01 VV WW pp tt FF; pp 01 left, 02 right, 03 stop; tt 01 up, 02 down, 03 stop.
Message drive(int camera, int pan_speed, int tilt_speed, int pan_dir, int tilt_dir) {
  // Only the speeds are clamped; pan_dir and tilt_dir are written as given, so the direction codes
  // come from the callers below.
  return make(Kind::Command, {header(camera), 0x01, 0x06, 0x01, protocol_pan_speed(pan_speed),
                              protocol_tilt_speed(tilt_speed), pan_dir, tilt_dir});
}

// Writes 8x 01 06 mode VV WW, then pan and tilt as four nibbles each, then FF: 15 bytes. The
// callers pass mode 0x02 for absolute and 0x03 for relative.
Message position(int camera, int mode, int pan_speed, int tilt_speed, int pan, int tilt) {
  Message m;
  m.kind = Kind::Command;
  // Marks the message so that the link waits the long completion timeout after the ACK.
  m.long_completion = true;
  for (int b : {static_cast<int>(header(camera)), 0x01, 0x06, mode, protocol_pan_speed(pan_speed),
                protocol_tilt_speed(tilt_speed)})
    m.bytes[m.size++] = static_cast<uint8_t>(b);
  // Pan and tilt are limited to the signed 16-bit range before the mask, so 40000 is sent as 7FFF
  // instead of wrapping to a negative position.
  put_nibbles(m, clamp(pan, -32768, 32767));
  put_nibbles(m, clamp(tilt, -32768, 32767));
  m.bytes[m.size++] = kTerminator;
  return m;
}

// Writes the header, 01, category and item, then four nibbles per value; the two-value form (zoom
// and focus) is 4 + 8 + 1 = 13 bytes. It also waits the long completion timeout, as position moves
// do.
Message value_command(int camera, int category, int item, std::initializer_list<int> values) {
  Message m;
  m.kind = Kind::Command;
  m.long_completion = true;
  for (int b : {static_cast<int>(header(camera)), 0x01, category, item}) m.bytes[m.size++] = static_cast<uint8_t>(b);
  // Here the values are unsigned and clamped to 0..0xFFFF, so a negative zoom is sent as 0000.
  for (int v : values) put_nibbles(m, clamp(v, 0, 0xFFFF));
  m.bytes[m.size++] = kTerminator;
  return m;
}

// Sends the value byte unclamped, so each caller clamps it to its own range.
Message camera_command(int camera, int item, int value) {
  return make(Kind::Command, {header(camera), 0x01, 0x04, item, value});
}

// Uses 09 where commands use 01. Kind::Inquiry makes the exchange wait for an answer and makes
// udp_type_of choose kUdpInquiry.
Message inquiry(int camera, int category, int item) {
  return make(Kind::Inquiry, {header(camera), 0x09, category, item});
}

// Clamps the channel to 0..0x7F. Only action 0x02, the one memory_recall uses, gets the long
// completion timeout.
Message memory(int camera, int action, int channel) {
  Message m = make(Kind::Command, {header(camera), 0x01, 0x04, 0x3F, action, clamp(channel, 0, 0x7F)});
  m.long_completion = action == 0x02;
  return m;
}

// Any byte above 0x0F returns -1, so a malformed answer is refused rather than misread. The bytes
// 01 02 03 04 give 0x1234.
int nibbles16(const uint8_t* d) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    if (d[i] > 0x0F) return -1;
    v = (v << 4) | d[i];
  }
  return v;
}

}  // namespace

// Sent from 88 to the whole chain; the 88 30 0n FF that comes back is read by parse_reply as
// AddressSet.
Message set_address() { return make(Kind::AddressSet, {0x88, 0x30, 0x01}); }
Message clear_broadcast() { return make(Kind::Clear, {0x88, 0x01, 0x00, 0x01}); }
Message clear(int camera) { return make(Kind::Clear, {header(camera), 0x01, 0x00, 0x01}); }
// Category 00, item 02; its seven-byte answer is read by read_camera_info.
Message get_camera_info(int camera) { return inquiry(camera, 0x00, 0x02); }

// The eight directions and stop differ only in the codes passed to drive (pan 01 left, 02 right,
// 03 stop; tilt 01 up, 02 down, 03 stop). Stop still carries speeds, which the clamps keep in
// range.
Message set_pantilt_up(int c, int ps, int ts) { return drive(c, ps, ts, 0x03, 0x01); }
Message set_pantilt_down(int c, int ps, int ts) { return drive(c, ps, ts, 0x03, 0x02); }
Message set_pantilt_left(int c, int ps, int ts) { return drive(c, ps, ts, 0x01, 0x03); }
Message set_pantilt_right(int c, int ps, int ts) { return drive(c, ps, ts, 0x02, 0x03); }
Message set_pantilt_upleft(int c, int ps, int ts) { return drive(c, ps, ts, 0x01, 0x01); }
Message set_pantilt_upright(int c, int ps, int ts) { return drive(c, ps, ts, 0x02, 0x01); }
Message set_pantilt_downleft(int c, int ps, int ts) { return drive(c, ps, ts, 0x01, 0x02); }
Message set_pantilt_downright(int c, int ps, int ts) { return drive(c, ps, ts, 0x02, 0x02); }
Message set_pantilt_stop(int c, int ps, int ts) { return drive(c, ps, ts, 0x03, 0x03); }

// Home also waits the long completion timeout.
Message set_pantilt_home(int camera) {
  Message m = make(Kind::Command, {header(camera), 0x01, 0x06, 0x04});
  m.long_completion = true;
  return m;
}

Message set_pantilt_absolute_position(int c, int ps, int ts, int pan, int tilt) {
  return position(c, 0x02, ps, ts, pan, tilt);
}
Message set_pantilt_relative_position(int c, int ps, int ts, int pan, int tilt) {
  return position(c, 0x03, ps, ts, pan, tilt);
}

// The speed is clamped to 0..7 and ORed into 0x20 for tele or 0x30 for wide; speed 9 becomes 0x27.
Message set_zoom_tele_speed(int c, int speed) { return camera_command(c, 0x07, 0x20 | clamp(speed, 0, 7)); }
Message set_zoom_wide_speed(int c, int speed) { return camera_command(c, 0x07, 0x30 | clamp(speed, 0, 7)); }
// Value 00 under item 07 stops the zoom; focus uses item 08 in the same way.
Message set_zoom_stop(int c) { return camera_command(c, 0x07, 0x00); }
Message set_zoom_value(int c, int zoom) { return value_command(c, 0x04, 0x47, {zoom}); }
Message set_zoom_and_focus_value(int c, int zoom, int focus) { return value_command(c, 0x04, 0x47, {zoom, focus}); }
Message set_focus_far_speed(int c, int speed) { return camera_command(c, 0x08, 0x20 | clamp(speed, 0, 7)); }
Message set_focus_near_speed(int c, int speed) { return camera_command(c, 0x08, 0x30 | clamp(speed, 0, 7)); }
Message set_focus_stop(int c) { return camera_command(c, 0x08, 0x00); }
Message set_focus_value(int c, int focus) { return value_command(c, 0x04, 0x48, {focus}); }
Message set_iris_up(int c) { return camera_command(c, 0x0B, 0x02); }
Message set_iris_down(int c) { return camera_command(c, 0x0B, 0x03); }

Message memory_reset(int c, int channel) { return memory(c, 0x00, channel); }
Message memory_set(int c, int channel) { return memory(c, 0x01, channel); }
Message memory_recall(int c, int channel) { return memory(c, 0x02, channel); }

// The toggle values are only bounded to 0..0x7F; a value the camera does not accept shows up as
// its error reply.
Message set_focus_auto(int c, int value) { return camera_command(c, 0x38, clamp(value, 0, 0x7F)); }
Message set_auto_exp_mode(int c, int value) { return camera_command(c, 0x39, clamp(value, 0, 0x7F)); }
Message set_backlight_comp(int c, int value) { return camera_command(c, 0x33, clamp(value, 0, 0x7F)); }
Message set_dzoom(int c, int value) { return camera_command(c, 0x06, clamp(value, 0, 0x7F)); }

Message get_pantilt_position(int c) { return inquiry(c, 0x06, 0x12); }
Message get_pantilt_maxspeed(int c) { return inquiry(c, 0x06, 0x11); }
Message get_zoom_value(int c) { return inquiry(c, 0x04, 0x47); }
Message get_focus_value(int c) { return inquiry(c, 0x04, 0x48); }
Message get_focus_auto(int c) { return inquiry(c, 0x04, 0x38); }
Message get_auto_exp_mode(int c) { return inquiry(c, 0x04, 0x39); }
Message get_backlight_comp(int c) { return inquiry(c, 0x04, 0x33); }
Message get_dzoom(int c) { return inquiry(c, 0x04, 0x06); }

// Scales 0..39 onto 0..7 with integer division: 20 gives 140/39 = 3, 39 gives 7, and 0 to 5 give
// 0.
int zoom_speed_nibble(int speed) { return clamp(speed, 0, 39) * 7 / 39; }
int focus_speed_nibble(int speed) { return clamp(speed, 0, 7); }

// Returns Bad unless the bytes are one whole message: 3 to kMaxMessage bytes, FF last and nowhere
// earlier. Because data points into the caller's buffer, a Reply is usable only while that buffer
// is unchanged.
Reply parse_reply(const uint8_t* b, int size) {
  Reply r;
  if (!b || size < 3 || size > kMaxMessage || b[size - 1] != kTerminator) return r;
  for (int i = 0; i < size - 1; ++i)
    if (b[i] == kTerminator) return r;
  // Replies from 88 are broadcasts. An address reply must be exactly four bytes with n in 1..8,
  // and count is n - 1, so 88 30 03 FF means two cameras. The echoed IF_Clear must be exactly five
  // bytes, and anything else stays Bad.
  if (b[0] == 0x88) {
    if (size == 4 && b[1] == 0x30 && b[2] >= 0x01 && b[2] <= 0x08) {
      r.type = ReplyType::AddressSet;
      r.count = b[2] - 1;
    } else if (size == 5 && b[1] == 0x01 && b[2] == 0x00 && b[3] == 0x01) {
      r.type = ReplyType::Broadcast;
    }
    return r;
  }
  // Replies come from y0 = (camera + 8) << 4, camera 1 to 7.
  if ((b[0] & 0x0F) != 0 || b[0] < 0x90 || b[0] > 0xF0) return r;
  const int camera = (b[0] >> 4) - 8;
  // In the second byte, the high nibble is the kind (4 ACK, 5 completion, 6 error) and the low
  // nibble is the socket.
  const int kind = b[1] >> 4;
  const int socket = b[1] & 0x0F;
  if (kind == 4 && size == 3) {
    r.type = ReplyType::Ack;
  } else if (kind == 5) {
    r.type = ReplyType::Completion;
    r.data = b + 2;
    r.data_size = size - 3;
  } else if (kind == 6 && size == 4) {
    r.type = ReplyType::Error;
    r.error = b[2];
  } else {
    return r;
  }
  r.camera = camera;
  r.socket = socket;
  return r;
}

// A 16-bit answer must be exactly four bytes, each of them a nibble.
bool read_value16(const Reply& r, int* value) {
  if (r.type != ReplyType::Completion || r.data_size != 4) return false;
  const int v = nibbles16(r.data);
  if (v < 0) return false;
  *value = v;
  return true;
}

bool read_pantilt_position(const Reply& r, int* pan, int* tilt) {
  if (r.type != ReplyType::Completion || r.data_size != 8) return false;
  // Each value is read as four unsigned nibbles and then reinterpreted as a signed 16-bit value:
  // FFFF gives -1 and 8000 gives -32768.
  const int p = nibbles16(r.data), t = nibbles16(r.data + 4);
  if (p < 0 || t < 0) return false;
  *pan = static_cast<int16_t>(static_cast<uint16_t>(p));
  *tilt = static_cast<int16_t>(static_cast<uint16_t>(t));
  return true;
}

// Takes the two data bytes as they are, pan first.
bool read_maxspeed(const Reply& r, int* pan, int* tilt) {
  if (r.type != ReplyType::Completion || r.data_size != 2) return false;
  *pan = r.data[0];
  *tilt = r.data[1];
  return true;
}

bool read_byte(const Reply& r, int* value) {
  if (r.type != ReplyType::Completion || r.data_size != 1) return false;
  *value = r.data[0];
  return true;
}

// Vendor, model and ROM version are big-endian byte pairs, and the seventh byte is the socket
// count; for example data 00 20 ... gives vendor 0x20.
bool read_camera_info(const Reply& r, CameraInfo* info) {
  if (r.type != ReplyType::Completion || r.data_size != 7) return false;
  info->vendor = (r.data[0] << 8) | r.data[1];
  info->model = (r.data[2] << 8) | r.data[3];
  info->rom_version = (r.data[4] << 8) | r.data[5];
  info->sockets = r.data[6];
  return true;
}

// Only inquiries travel as kUdpInquiry. Commands, IF_Clear and the address set all travel as
// kUdpCommand.
uint16_t udp_type_of(const Message& m) { return m.kind == Kind::Inquiry ? kUdpInquiry : kUdpCommand; }

// The header is big-endian: type in bytes 0-1, payload length in 2-3, sequence in 4-7. A 9-byte
// command with sequence 5 starts 01 00 00 09 00 00 00 05. Because size is clamped to kMaxMessage,
// at most 24 bytes are written.
int udp_wrap(uint16_t type, uint32_t sequence, const uint8_t* payload, int size, uint8_t* out) {
  size = clamp(size, 0, kMaxMessage);
  out[0] = static_cast<uint8_t>(type >> 8);
  out[1] = static_cast<uint8_t>(type);
  out[2] = static_cast<uint8_t>(size >> 8);
  out[3] = static_cast<uint8_t>(size);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
  std::copy(payload, payload + size, out + kUdpHeader);
  return kUdpHeader + size;
}

bool udp_unwrap(const uint8_t* d, int size, UdpHeader* header, const uint8_t** payload) {
  // A valid datagram carries at least one payload byte and no more than one message.
  if (!d || size <= kUdpHeader || size > kUdpHeader + kMaxMessage) return false;
  UdpHeader h;
  h.type = static_cast<uint16_t>((d[0] << 8) | d[1]);
  h.length = static_cast<uint16_t>((d[2] << 8) | d[3]);
  h.sequence = (static_cast<uint32_t>(d[4]) << 24) | (static_cast<uint32_t>(d[5]) << 16) |
               (static_cast<uint32_t>(d[6]) << 8) | d[7];
  // The length field must equal the bytes after the header exactly, so a truncated or padded
  // datagram is refused. Header and payload are written only on success, and payload points into
  // d.
  if (h.length != size - kUdpHeader) return false;
  // Lets through only the six known types; the caller decides which of them it expects.
  switch (h.type) {
    case kUdpCommand:
    case kUdpInquiry:
    case kUdpReply:
    case kUdpSetting:
    case kUdpControl:
    case kUdpControlReply:
      break;
    default:
      return false;
  }
  *header = h;
  *payload = d + kUdpHeader;
  return true;
}

}  // namespace visca
