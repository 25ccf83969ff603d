// Preset storage, the tour step, the move to a stored position as a sequence of commands, and the
// positions file, written in its fixed text form and read defensively (clamped, counted, never trusted).
#include "ptz/ptz_presets.h"

#include <cjson/cJSON.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/json_file.h"
#include "common/text_file.h"

// ---- Banks ----

PTZ_Position* PtzPresetBank::At(int interface, int slot, int index) {
  // This shares the range checks of the const overload. The const_cast is applied to a pointer
  // into this bank, which the caller reached through a non-const object.
  return const_cast<PTZ_Position*>(static_cast<const PtzPresetBank*>(this)->At(interface, slot, index));
}

const PTZ_Position* PtzPresetBank::At(int interface, int slot, int index) const {
  // Any index out of range, on any of the three axes, gives null instead of indexing the arrays.
  if (interface < 0 || interface >= kMaxPtzInterfaces || slot < 0 || slot >= kPtzCameraSlots || index < 0 ||
      index >= kPtzPresets)
    return nullptr;
  return &presets[static_cast<size_t>(interface)][static_cast<size_t>(slot)][static_cast<size_t>(index)];
}

bool PtzPresetBank::Soft(int interface, int slot) const {
  if (interface < 0 || interface >= kMaxPtzInterfaces || slot < 0 || slot >= kPtzCameraSlots) return false;
  // Any nonzero entry counts as soft. An interface or slot out of range reports false, which
  // callers treat as camera memory.
  return soft_memory[static_cast<size_t>(interface)][static_cast<size_t>(slot)] != 0;
}

int PtzPresetBank::SetCount(int interface, int slot) const {
  int count = 0;
  // Out-of-range interface or slot makes every At call null, so the count stays 0.
  for (int i = 0; i < kPtzPresets; ++i) {
    const PTZ_Position* p = At(interface, slot, i);
    if (p && p->set) ++count;
  }
  return count;
}

// ---- Tours ----

bool ptz_tour_can_start(const PtzPresetBank& bank, int interface, int slot) {
  return bank.SetCount(interface, slot) >= 2;
}

PtzTourStep ptz_tour_step(const PtzPresetBank& bank, int interface, int slot, int index, double v) {
  PtzTourStep step;
  // The index is normalised before anything else, so even a Stop step reports a valid index.
  if (index < 0 || index >= kPtzPresets) index = 0;
  step.index = index;
  step.next_index = index;
  // For Stop, next_index equals index, so the stored tour index stays where it was.
  if (!ptz_tour_can_start(bank, interface, slot)) return step;  // Stop
  // NaN or infinite v becomes 0 before clamping. Worked example: v = 0.75 gives delay 2.5 s and
  // soft speed trunc(15) = 15. v = 1 gives delay 0 and speed 20.
  if (!std::isfinite(v)) v = 0;
  v = std::min(std::max(v, 0.0), 1.0);
  // The index wraps after the last preset: 20 becomes 0.
  step.next_index = (index + 1) % kPtzPresets;
  // This cannot be null: index is in range, and a bank that passed ptz_tour_can_start has an
  // in-range interface and slot, since SetCount returns 0 otherwise.
  const PTZ_Position& p = *bank.At(interface, slot, index);
  if (!p.set) {
    step.action = PtzTourStep::Skip;
    // A short pause moves past an unset preset almost at once.
    step.delay = 0.01;
    return step;
  }
  step.position = p;
  step.delay = (1 - v) * 10;
  if (bank.Soft(interface, slot)) {
    step.action = PtzTourStep::RecallSoft;
    step.speed = static_cast<int>(std::trunc(20 * v));
  } else {
    step.action = PtzTourStep::RecallCamera;
  }
  return step;
}

// ---- Going to a stored position ----

PtzCommand PtzGoTo::Command(int code, int speed_flag, int a1, int a2, int a3, int a4) const {
  return ptz_command(window_, code, speed_flag, a1, a2, a3, a4);
}

PtzCommand PtzGoTo::Start(int speed, int pan, int tilt, int zoom, int focus) {
  // The new goal replaces any earlier one. The move counter restarts at 1 for this first absolute
  // move, and `speed` is used for both pan and tilt.
  speed_ = speed;
  pan_ = pan;
  tilt_ = tilt;
  zoom_ = zoom;
  focus_ = focus;
  phase_ = Moving;
  moves_ = 1;
  return Command(kPtzAbsolute, 4, speed_, speed_, pan_, tilt_);
}

bool PtzGoTo::Arrived(int read_pan, int read_tilt, PtzCommand* next) {
  if (phase_ != Moving) return false;
  // In 64 bits: a read-back and a target at opposite ends of the int range must not overflow.
  const bool close = std::llabs(static_cast<long long>(read_pan) - pan_) <= kTolerance &&
                     std::llabs(static_cast<long long>(read_tilt) - tilt_) <= kTolerance;
  // Both axes must be within kTolerance. For example, a target pan of 1000 read back as 1010
  // counts as arrived. After kMaxMoves (10) absolute moves, zoom and focus are sent anyway, so a
  // camera that never settles cannot loop forever.
  if (close || moves_ >= kMaxMoves) {
    phase_ = ZoomFocus;
    *next = Command(kPtzZoomAndFocusTo, 2, zoom_, focus_, 0, 0);
    return true;
  }
  // Still too far: the counter goes up and the same absolute move is repeated.
  ++moves_;
  *next = Command(kPtzAbsolute, 4, speed_, speed_, pan_, tilt_);
  return true;
}

bool PtzGoTo::Finished() {
  // A zoom-and-focus completion of some other sender must not end a move still under way.
  if (phase_ != ZoomFocus) return false;
  // Returning to Idle means a second zoom-and-focus completion reports false.
  phase_ = Idle;
  return true;
}

// ---- The positions file ----

namespace {

void append_position(std::string& out, const PTZ_Position& p) {
  // The fixed layout of one element, with tabs and newlines matching the writer's other text. Five
  // ints fit in the 256-byte buffer.
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                "\t\t{\n\t\t\t\"set\": %d,\n\t\t\t\"pan\": %d,\n\t\t\t\"tilt\": %d,\n\t\t\t\"zoom\": %d,\n"
                "\t\t\t\"focus\": %d\n\t\t}",
                p.set, p.pan, p.tilt, p.zoom, p.focus);
  out += buffer;
}

// Copies a member that is present and numeric, clamped into [low, high].
void take(const cJSON* element, const char* key, int low, int high, int& field) {
  int value = 0;
  // An absent or non-numeric member returns without touching `field`, so the earlier value
  // survives.
  if (!json_get_int(element, key, value)) return;
  field = std::min(std::max(value, low), high);
}

}  // namespace

std::string ptz_positions_text(const std::array<const PtzPresetBank*, kPtzPanels>& banks) {
  std::string out = "{\n\t\"ptz positions\": [\n";
  // `first` puts commas between elements but not after the last. If every bank is null, the list
  // is written empty.
  bool first = true;
  for (const PtzPresetBank* bank : banks) {
    if (!bank) continue;
    // This reserves room for about 96 characters per preset of this panel before appending.
    out.reserve(out.size() + static_cast<size_t>(kPtzPresetsPerPanel) * 96);
    for (const auto& slots : bank->presets)
      for (const auto& positions : slots)
        for (const PTZ_Position& p : positions) {
          if (!first) out += ",\n";
          first = false;
          append_position(out, p);
        }
  }
  // The newline before the closing bracket is added only when at least one element was written.
  if (!first) out += "\n";
  out += "\t]\n}\n";
  return out;
}

bool save_ptz_positions(const std::string& path, const std::array<const PtzPresetBank*, kPtzPanels>& banks) {
  // With no panel, the function returns false before writing, so the existing file is not touched.
  if (std::none_of(banks.begin(), banks.end(), [](const PtzPresetBank* b) { return b != nullptr; })) return false;
  return write_file_atomically(path, ptz_positions_text(banks));
}

PtzPositionsRead load_ptz_positions(const std::string& path, const std::array<PtzPresetBank*, kPtzPanels>& banks) {
  std::string text;
  if (!read_text_file(path, text)) {
    // A failed read is reported as Missing when the path does not exist, otherwise as Unreadable
    // with a message on stderr.
    if (::access(path.c_str(), F_OK) != 0) return PtzPositionsRead::Missing;
    std::fprintf(stderr, "Error: Cannot read %s\n", path.c_str());
    return PtzPositionsRead::Unreadable;
  }
  JsonDoc doc;
  if (parse_json_text(text, doc) != JsonReadStatus::Ok) {
    // Kept for the operator to look at; the next save would otherwise replace it.
    write_file_atomically(path + ".bad", text);
    return PtzPositionsRead::ParseError;
  }
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(doc.get(), "ptz positions");
  // The list is missing, or the member is not an array.
  if (!cJSON_IsArray(list)) return PtzPositionsRead::NoList;
  int element = 0;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, list) {
    // Elements beyond the last panel's share are ignored.
    if (element >= kPtzPanels * kPtzPresetsPerPanel) break;
    const int panel = element / kPtzPresetsPerPanel;
    const int within = element % kPtzPresetsPerPanel;
    // The counter advances before the skips below. Elements of absent panels, and non-object
    // items, still use up their places, so later elements land in the right preset.
    ++element;
    PtzPresetBank* bank = banks[static_cast<size_t>(panel)];
    if (!bank || !cJSON_IsObject(item)) continue;
    // Worked example with seven slots of 21 presets (147 per interface): within = 200 gives
    // interface 1, slot 200 / 21 % 7 = 2 and preset 200 % 21 = 11. Check: 147 + 42 + 11 = 200.
    const int interface = within / (kPtzCameraSlots * kPtzPresets);
    const int slot = within / kPtzPresets % kPtzCameraSlots;
    // This cannot be null, because within < kPtzPresetsPerPanel keeps all three indices in range.
    PTZ_Position& p = *bank->At(interface, slot, within % kPtzPresets);
    take(item, "set", 0, 1, p.set);
    take(item, "pan", -32768, 32767, p.pan);
    take(item, "tilt", -32768, 32767, p.tilt);
    take(item, "zoom", 0, 65535, p.zoom);
    take(item, "focus", 0, 65535, p.focus);
  }
  // An empty or short list still reports Read; the presets it does not reach keep their values.
  return PtzPositionsRead::Read;
}
