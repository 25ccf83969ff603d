// PTZ presets without any view: the 21 stored positions of every interface and camera slot of a panel,
// the tour's step rule, the steps that drive a camera to a stored position, and "ptz_positions.json".
#pragma once
#include <array>
#include <string>

#include "ptz/ptz_control.h"
#include "ptz/ptz_limits.h"

constexpr int kPtzPresets = 21;
constexpr int kPtzPresetsPerPage = 7;
constexpr int kPtzPresetPages = kPtzPresets / kPtzPresetsPerPage;
// Presets per panel in the positions file.
constexpr int kPtzPresetsPerPanel = kMaxPtzInterfaces * kPtzCameraSlots * kPtzPresets;

// One preset: pan and tilt as the camera reports them (signed 16-bit), zoom and focus values.
struct PTZ_Position {
  int set = 0, pan = 0, tilt = 0, zoom = 0, focus = 0;

  void Set(int new_pan, int new_tilt, int new_zoom, int new_focus) {
    set = 1;
    pan = new_pan;
    tilt = new_tilt;
    zoom = new_zoom;
    focus = new_focus;
  }
  void UnSet() { set = pan = tilt = zoom = focus = 0; }
  bool operator==(const PTZ_Position& o) const {
    return set == o.set && pan == o.pan && tilt == o.tilt && zoom == o.zoom && focus == o.focus;
  }
};

// The presets of one panel.
struct PtzPresetBank {
  std::array<std::array<std::array<PTZ_Position, kPtzPresets>, kPtzCameraSlots>, kMaxPtzInterfaces> presets{};
  // Per interface and slot: 1 when presets are kept here and driven back with absolute moves, 0 when
  // they live in the camera's own memory.
  std::array<std::array<int, kPtzCameraSlots>, kMaxPtzInterfaces> soft_memory{};
  int page = 0;        // 0 to kPtzPresetPages - 1; shows presets page * 7 to page * 7 + 6
  int tour_index = 0;  // 0 to kPtzPresets - 1

  // The preset, or null when any index is out of range.
  PTZ_Position* At(int interface, int slot, int index);
  const PTZ_Position* At(int interface, int slot, int index) const;
  bool Soft(int interface, int slot) const;
  // Set presets of an interface and slot (0 when out of range).
  int SetCount(int interface, int slot) const;
};

// ---- Tours ----

struct PtzTourStep {
  enum Action {
    Stop,          // fewer than two presets are set: the tour ends
    RecallSoft,    // drive to `position` (PtzGoTo) at `speed`
    RecallCamera,  // recall camera memory `index`
    Skip,          // preset `index` is not set
  };
  Action action = Stop;
  int index = 0;  // the preset recalled or skipped
  int speed = 0;  // RecallSoft: trunc(20 * v)
  PTZ_Position position;
  int next_index = 0;  // the tour index for the next step
  // Seconds until the next step: (1 - v) * 10 after a recall, 0.01 after a skip. After a recall the
  // caller counts the pause from the moment the camera reports arrival (the completion of the last
  // command of the recall), not from when the recall was sent.
  double delay = 0;
};

// A tour may start only with at least two set presets.
bool ptz_tour_can_start(const PtzPresetBank& bank, int interface, int slot);
// What the tour does now at preset `index` with the panel's speed slider at `v` (0 to 1). The tour keeps
// the interface and slot it started on; the caller stores `next_index` as the bank's tour index.
PtzTourStep ptz_tour_step(const PtzPresetBank& bank, int interface, int slot, int index, double v);

// ---- Going to a stored position ----

// Drives a camera to a soft preset without waiting: each completed absolute move is followed by a
// read-back, handed to Arrived, which tells the next command. Up to kMaxMoves absolute moves to the
// stored pan and tilt until the read-back is within kTolerance in both axes, then one zoom-and-focus
// command. Starting again abandons the previous goal (a completion still arriving from the old move is
// then judged against the new target, which at worst costs one more move).
class PtzGoTo {
 public:
  static constexpr int kMaxMoves = 10;
  static constexpr int kTolerance = 16;
  enum Phase { Idle, Moving, ZoomFocus };

  explicit PtzGoTo(int window = 0) : window_(window) {}

  // The first absolute move (code 29, speed flag 4, pan and tilt speed `speed`, the stored pan and tilt).
  PtzCommand Start(int speed, int pan, int tilt, int zoom, int focus);
  // After a completed absolute move, with the position read back then: true and the next command in
  // `next` (another absolute move, or code 31 with speed flag 2, zoom and focus) while Moving; false
  // otherwise.
  bool Arrived(int read_pan, int read_tilt, PtzCommand* next);
  // After the zoom-and-focus command completed: true when it ended a move to a position (the camera
  // has arrived; a tour's pause starts now), and Idle afterwards; otherwise false and nothing changes.
  bool Finished();
  void Cancel() { phase_ = Idle; }

  Phase phase() const { return phase_; }
  int moves() const { return moves_; }  // absolute moves sent for the current goal

 private:
  PtzCommand Command(int code, int speed_flag, int a1, int a2, int a3, int a4) const;

  int window_;
  Phase phase_ = Idle;
  int moves_ = 0;
  int speed_ = 0, pan_ = 0, tilt_ = 0, zoom_ = 0, focus_ = 0;
};

// ---- The positions file ----

// The text of the positions file for the given panels (null: the panel does not exist): every preset of
// every existing panel in the order panel, interface, slot, preset.
std::string ptz_positions_text(const std::array<const PtzPresetBank*, kPtzPanels>& banks);
// Writes the file through a temporary file and a rename; nothing is written (false) when no panel
// exists, so that a run without camera control leaves the file as it was. A file that cannot be written
// is skipped without a message.
bool save_ptz_positions(const std::string& path, const std::array<const PtzPresetBank*, kPtzPanels>& banks);

enum class PtzPositionsRead { Missing, Unreadable, ParseError, NoList, Read };
// Reads the file into the existing panels. Elements of the "ptz positions" list are taken in the
// writer's order; those of absent panels are counted and skipped, those beyond six panels ignored.
// Numeric members present are copied and clamped (set 0 or 1, pan and tilt to 16-bit signed, zoom and
// focus 0 to 65535); absent or mistyped members leave the value as it was. A file that does not parse
// prints "Error: JSON Error before: ..." and is copied to path + ".bad"; the presets are then unchanged.
PtzPositionsRead load_ptz_positions(const std::string& path, const std::array<PtzPresetBank*, kPtzPanels>& banks);
