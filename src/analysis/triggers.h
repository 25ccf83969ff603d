// Whether an armed source's recording conditions hold: its schedule, the light level, and motion and
// objects found by the detection thread. Pure: the clock and the detectors' results come in, so that
// the frame cycle and the tests evaluate alike.
#pragma once
#include "analysis/detection_settings.h"

// What one evaluation knows of the world.
struct TriggerInputs {
  bool armed = false, override_on = false, recording = false;
  // One output stream that follows the display (follow mode 2) records only the shown source.
  bool single_stream = false, shown = true, follow_display = false;
  int weekday = 0, hour = 0, minute = 0;  // local time
  double now_s = 0;                       // seconds, any steady origin
  double brightness = -1;                 // mean of the picture's first channel / 255; < 0 unknown
  bool motion_found = false;              // the detector reported motion since the last evaluation
  bool object_found = false;              // ... a watched object
};

struct TriggerState {
  int fired = 0;  // FiredBit bits of the last evaluation
  double last_motion_s = -1e18, last_object_s = -1e18;
  double brightness = -1;
  bool wants_objects = false;  // the conditions before the object one held: recognition may run
};

// A detection keeps a recording going this long after it was last seen.
constexpr double kTriggerHoldSeconds = 11;

// Whether [start, end) minutes holds `minute` of the day: start < end is one stretch, start > end runs
// over midnight; equal or out of 0..1439 is no window.
bool schedule_window_valid(int start, int end);
bool in_schedule_window(int start, int end, int minute_of_day);

// 1 when the source's recording conditions hold, else 0; updates the fired bits and the detection times.
int evaluate_triggers(const DetectionSettings& settings, TriggerState& state, const TriggerInputs& in);
