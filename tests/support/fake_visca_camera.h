// A pan-tilt-zoom camera for tests: a thread of the test process that speaks VISCA from the camera's
// side over TCP, UDP or a pseudo-terminal, logs every message and misbehaves when a test asks it to.
// Its decoder shares no code with the program's own, so that one mistake cannot hide in both.
#pragma once
#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeViscaCamera {
 public:
  enum class Transport { Tcp, Udp, Serial };
  enum class Direction { Received, Sent };

  struct Entry {
    long long time_us = 0;  // steady clock
    Direction direction = Direction::Received;
    std::vector<uint8_t> bytes;  // as on the wire: a UDP datagram whole, header included
    std::vector<uint8_t> visca;  // the VISCA message alone (on UDP the payload)
    int udp_type = -1;           // UDP header fields; -1 on TCP and serial, and on datagrams too short
    long long udp_sequence = -1;
    int camera = 0;  // the camera addressed or answering; 0 for broadcasts and undecodable input
    // Received (arguments decimal, separated by spaces): address_set, if_clear,
    // pantilt_drive <dir> <panspeed> <tiltspeed> (dir: up down left right upleft upright downleft
    // downright stop), pantilt_home, pantilt_reset, pantilt_absolute <ps> <ts> <pan> <tilt>,
    // pantilt_relative <ps> <ts> <pan> <tilt>, zoom_stop, zoom_tele, zoom_wide, zoom_tele_speed <p>,
    // zoom_wide_speed <p>, zoom_direct <v>, focus_stop, focus_far, focus_near, focus_far_speed <p>,
    // focus_near_speed <p>, focus_direct <v>, zoom_focus_direct <z> <f>, focus_auto <p>, ae_mode <p>,
    // backlight <p>, dzoom <p>, iris <p>, memory_reset <n>, memory_set <n>, memory_recall <n>,
    // inq_version, inq_pantilt_position, inq_pantilt_maxspeed, inq_zoom, inq_focus, inq_focus_auto,
    // inq_ae_mode, inq_backlight, inq_dzoom, control_reset (UDP); "bad" for what cannot be a message
    // (no address byte, overlong, a broken datagram) and "unknown" for a framed message that is no
    // known one or has an argument out of range. Messages to a camera not on the line keep their name.
    // Sent: "ack", "completion", "answer" (an inquiry's reply), "error <code>", "address_set <n>",
    // "if_clear" (the broadcast echo), "control_reset" (the UDP control reply) or "garbage".
    std::string name;
  };

  struct Memory {
    int pan = 0, tilt = 0, zoom = 0, focus = 0;
    bool operator==(const Memory& o) const {
      return pan == o.pan && tilt == o.tilt && zoom == o.zoom && focus == o.focus;
    }
  };

  struct State {
    int pan = 0, tilt = 0;               // signed 16-bit
    int zoom = 0, focus = 0;             // 0..65535
    int pan_speed = 0, tilt_speed = 0;   // of the last drive or position command
    int focus_auto = 2;                  // 2 auto, 3 manual
    int ae_mode = 0;                     // 0 full auto, 3 manual, 10 shutter, 11 iris, 13 bright
    int backlight = 3;                   // 2 on, 3 off
    int dzoom = 3;                       // 2 on, 3 off
    int iris = kIrisDefault;             // 0..17: up and down step it, reset brings it back
    std::map<int, Memory> memories;      // by memory number
    static constexpr int kIrisDefault = 8;
  };

  // What the camera is rather than what it does: its version, its speeds and how far it turns.
  struct Settings {
    int vendor = 0x0020, model = 0x0511, rom = 0x0100;
    int max_pan_speed = 0x18, max_tilt_speed = 0x14;
    int pan_min = -2448, pan_max = 2448, tilt_min = -432, tilt_max = 1296;
  };

  // Where drives end: they reach their limit at once, which keeps tests free of timing.
  static constexpr int kZoomTele = 0x4000;
  static constexpr int kZoomWide = 0;
  static constexpr int kFocusFar = 0xF000;
  static constexpr int kFocusNear = 0x1000;

  // What SendGarbage answers instead of every reply: a run without a terminator, a stray completion
  // for camera 1 and then 20 bytes without a terminator.
  static const std::vector<uint8_t>& Garbage();

  // Starts the thread. `chain` cameras (1..7) sit on a serial line; TCP and UDP have one camera. The
  // broadcasts (address set, IF_Clear) are answered on every transport, as a chain of one would.
  explicit FakeViscaCamera(Transport transport, int chain = 1);
  ~FakeViscaCamera();  // stops and joins the thread and closes everything
  FakeViscaCamera(const FakeViscaCamera&) = delete;
  FakeViscaCamera& operator=(const FakeViscaCamera&) = delete;

  bool ok() const { return error_.empty(); }  // false when set-up failed, with the reason in error()
  const std::string& error() const { return error_; }
  // "tcp://127.0.0.1:<port>", "udp://127.0.0.1:<port>" or the pseudo-terminal the program opens.
  std::string address() const;
  int port() const { return port_; }               // 0 on serial
  std::string device() const { return device_; }   // empty on TCP and UDP

  // Reads and logs but never answers.
  void SetSilent(bool silent);
  // Commands get their ACK but no completion (until ReleaseCompletions); a command's effect on the
  // state comes with its completion, so a withheld command has not happened yet. An IF_Clear drops
  // what its camera withholds (a broadcast one, everything). Inquiries and IF_Clear answer as usual.
  void SetAckOnly(bool ack_only);
  // Completions of commands follow their ACK after `ms` (0: at once).
  void DelayCompletion(int ms);
  // Sends every withheld completion now (those of AckOnly and those still delayed).
  void ReleaseCompletions();
  // Every answer is replaced by Garbage().
  void SendGarbage(bool garbage);
  // Messages whose name is `name` or starts with `name` and a space are answered "y0 61 <code> FF",
  // in place of the ACK for commands; they do nothing. A negative code forgets the name.
  void FailCommand(const std::string& name, int error_code);
  // TCP: closes the accepted connection (the next one is accepted as usual). Serial: closes the
  // pseudo-terminal, so the program sees the line hang up and the fake is done. UDP: closes the
  // socket, so datagrams to the port go nowhere and no answers come any more. Returns once done.
  void CloseConnection();
  void SetVendorModel(int vendor, int model);
  void SetRomVersion(int rom);
  void SetMaxSpeed(int pan, int tilt);
  // Where pan-tilt drives end and what relative and absolute moves are clamped to.
  void SetLimits(int pan_min, int pan_max, int tilt_min, int tilt_max);
  void SetState(const State& state, int camera = 1);
  State GetState(int camera = 1) const;

  std::vector<Entry> Log() const;
  std::vector<std::string> Received() const;  // names of received messages, in order
  // True once a received message's name starts with `name_prefix` (messages already logged count).
  bool WaitForReceived(const std::string& name_prefix, int timeout_ms) const;
  void ClearLog();

 private:
  struct Peer {
    long long connection = 0;  // TCP: which accepted connection; replies to an older one are dropped
    sockaddr_in from{};        // UDP sender
    uint32_t sequence = 0;     // UDP sequence number of the request
  };
  struct Pending {
    long long due_us = 0;
    bool withheld = false;
    Peer peer;
    int camera = 0;
    std::function<void(State&, const Settings&)> apply;  // the command's effect, with its completion
  };

  void Run();
  void Wake();
  void CloseAll();
  bool Intercept(const std::string& name, int camera, const Peer& peer, int udp_reply_type);
  void Feed(const uint8_t* data, size_t size, const Peer& peer);
  void HandleDatagram(const uint8_t* data, size_t size, const sockaddr_in& from);
  void HandleMessage(const std::vector<uint8_t>& visca, const Peer& peer, const std::vector<uint8_t>& wire,
                     int udp_type);
  void Send(const std::vector<uint8_t>& visca, const std::string& name, int camera, const Peer& peer,
            int udp_reply_type);
  void SendDue();
  void Complete(const Pending& pending);
  int PollTimeoutMs() const;
  void Append(Entry entry);

  const Transport transport_;
  const int chain_;
  std::string error_;
  int port_ = 0;
  std::string device_;

  // Owned by the thread once it runs.
  int wake_[2] = {-1, -1};
  int listen_fd_ = -1, conn_fd_ = -1, udp_fd_ = -1, master_fd_ = -1, slave_fd_ = -1;
  long long connection_ = 0;
  std::vector<uint8_t> frame_;
  bool skipping_ = false;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;
  bool close_requested_ = false;
  bool silent_ = false, ack_only_ = false, garbage_ = false;
  int delay_ms_ = 0;
  std::map<std::string, int> failures_;
  Settings settings_;
  std::vector<State> cameras_;
  std::vector<Pending> pending_;
  std::vector<Entry> log_;
  std::thread thread_;
};
