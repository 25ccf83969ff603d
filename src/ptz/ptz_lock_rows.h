// Which camera a video source is locked to, as the lock window shows it: one row per interface and
// camera slot (seven rows an interface), or no row for a source that is not locked.
#pragma once
#include <string>
#include <vector>

struct PtzLockEntry {
  std::string label;  // the source's alias, or its address when the alias is empty
  int interface = -1, slot = -1;  // -1, -1: not locked
};

struct PtzLockTarget {
  int interface = -1, slot = -1;
};

// Row r is interface r / 7, slot r % 7; a negative row is "not locked" (-1, -1).
PtzLockTarget ptz_lock_row_target(int row);
// The row of a lock among `interface_count` interfaces, or -1 when it has none (not locked, any slot,
// or an interface or slot out of range).
int ptz_lock_row_of(int interface, int slot, int interface_count);
// The entries with each one's lock taken from its row (rows[i] for entries[i]; -1 or a missing row
// unlocks).
std::vector<PtzLockEntry> ptz_lock_apply(const std::vector<PtzLockEntry>& entries, const std::vector<int>& rows);
