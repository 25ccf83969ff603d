// What a source records by itself on and how it takes snapshots: the trigger kinds with their
// schedule, light level and detection thresholds, the watched object classes, and the snapshot
// settings. Plain data kept in each source, stored in setups and camera files.
#pragma once
#include <string>
#include <vector>

// Trigger kinds (bits); none means the source records when the Record button arms it.
enum TriggerKind : int {
  kTriggerSchedule = 1,
  kTriggerLight = 2,
  kTriggerDark = 4,
  kTriggerMotion = 8,
  kTriggerObject = 16,
  kTriggerCamera = 32,  // follows the recording of the sources in its list
};

// Bits of the conditions met in the last evaluation.
enum FiredBit : int { kFiredSchedule = 1, kFiredDark = 2, kFiredLight = 4, kFiredMotion = 8, kFiredObject = 16 };

// When snapshots are taken.
enum SnapshotCondition : int { kSnapshotOnButton = 0, kSnapshotOnStart = 1, kSnapshotOnRecord = 2, kSnapshotContinuous = 3 };

struct DetectionSettings {
  int trigger_kinds = 0;
  int weekday_mask = 0;                    // bit d: weekday d (0 Sunday) allowed; 0 every day
  int schedule_start = 0, schedule_end = 0;  // minutes since midnight; a window only when end > 0
  double darkness_trigger = 0.5;           // light level 0..1
  int motion_threshold = 100;              // moving area (pixels) that counts, strictly above
  double recognition_threshold = 0.5;      // confidence an object needs, strictly above
  int recognize_interval = 10;             // objects are looked for on every n-th handed picture
  std::vector<std::string> classes;        // names of the watched object classes

  std::string snapshot_format;  // file name with the text codes; empty: no snapshot
  int snapshot_initial_delay = 0, snapshot_repeat_delay = 0;  // seconds
  int snapshot_condition = kSnapshotOnButton;
  double snapshot_scale = 1;
  int snapshot_request = 0;  // "snapshot": a start request (1 once, 3 continuous) for the next frame
};
