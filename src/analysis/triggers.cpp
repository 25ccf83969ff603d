// Trigger evaluation (see triggers.h).
#include "analysis/triggers.h"

bool schedule_window_valid(int start, int end) {
  return start >= 0 && start < 1440 && end >= 0 && end < 1440 && start != end;
}

bool in_schedule_window(int start, int end, int minute) {
  if (!schedule_window_valid(start, end)) return false;
  if (start < end) return minute >= start && minute < end;
  return minute >= start || minute < end;  // across midnight
}

int evaluate_triggers(const DetectionSettings& s, TriggerState& state, const TriggerInputs& in) {
  state.fired = 0;
  state.wants_objects = false;
  if (!in.armed) return 0;
  // One output stream that follows the display records the shown source only, whatever its kinds.
  if (in.single_stream && !in.shown && in.follow_display) return 0;
  const int conditions = s.trigger_kinds & (kTriggerSchedule | kTriggerLight | kTriggerDark | kTriggerMotion |
                                            kTriggerObject);
  if (s.trigger_kinds == 0 || in.override_on) return 1;
  if (conditions == 0) return 0;  // only following other sources, which the frame cycle does

  if (s.trigger_kinds & kTriggerSchedule) {
    if (s.weekday_mask != 0 && !(s.weekday_mask & (1 << (in.weekday % 7)))) return 0;
    if (schedule_window_valid(s.schedule_start, s.schedule_end)) {
      if (!in_schedule_window(s.schedule_start, s.schedule_end, in.hour * 60 + in.minute)) return 0;
      state.fired |= kFiredSchedule;
    }
  }
  if (s.trigger_kinds & (kTriggerLight | kTriggerDark)) {
    if (in.brightness < 0) return 0;
    state.brightness = in.brightness;
    if (s.trigger_kinds & kTriggerLight) {
      if (in.brightness < s.darkness_trigger) return 0;
      state.fired |= kFiredLight;
    } else {
      if (in.brightness > s.darkness_trigger) return 0;
      state.fired |= kFiredDark;
    }
  }
  // A detection holds for a while during a recording, so that a pause in the movement does not cut it.
  auto detected = [&](bool found, double& last) {
    if (found) last = in.now_s;
    return found || (in.recording && in.now_s - last <= kTriggerHoldSeconds);
  };
  if (s.trigger_kinds & kTriggerMotion) {
    if (!detected(in.motion_found, state.last_motion_s)) return 0;
    state.fired |= kFiredMotion;
  }
  if (s.trigger_kinds & kTriggerObject) {
    state.wants_objects = true;
    if (!detected(in.object_found, state.last_object_s)) return 0;
    state.fired |= kFiredObject;
  }
  return 1;
}
