// The arithmetic between lock window rows and camera locks, kept apart from the window so that it is
// checked without a display.
#include "ptz/ptz_lock_rows.h"

#include "ptz/ptz_limits.h"

PtzLockTarget ptz_lock_row_target(int row) {
  PtzLockTarget t;
  if (row < 0 || row >= kMaxPtzInterfaces * kPtzCameraSlots) return t;
  t.interface = row / kPtzCameraSlots;
  t.slot = row % kPtzCameraSlots;
  return t;
}

int ptz_lock_row_of(int interface, int slot, int interface_count) {
  if (interface < 0 || interface >= interface_count || interface >= kMaxPtzInterfaces || slot < 0 ||
      slot >= kPtzCameraSlots)
    return -1;
  return interface * kPtzCameraSlots + slot;
}

std::vector<PtzLockEntry> ptz_lock_apply(const std::vector<PtzLockEntry>& entries, const std::vector<int>& rows) {
  std::vector<PtzLockEntry> out = entries;
  for (size_t i = 0; i < out.size(); ++i) {
    const PtzLockTarget t = ptz_lock_row_target(i < rows.size() ? rows[i] : -1);
    out[i].interface = t.interface;
    out[i].slot = t.slot;
  }
  return out;
}
