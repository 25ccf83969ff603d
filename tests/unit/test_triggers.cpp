// Trigger evaluation with a given clock and detector results: arming, override and the display-follow
// hold-back, schedules (across midnight too), light and dark, the detections' 11-second hold while
// recording, and recognition asked for only when the conditions before it held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/triggers.h"

namespace {

// kinds is the trigger_kinds mask to set, want is what evaluate_triggers returns, and fired is the
// fired bits the state should hold afterwards.
struct Case {
  const char* name;
  int kinds;
  TriggerInputs in;
  int want, fired;
};

// Weekday 3 by default, the day bit 1 << 3 allows below; the hour and minute are those of the
// given clock.
TriggerInputs armed_at(int hour, int minute, int weekday = 3) {
  TriggerInputs in;
  in.armed = true;
  in.hour = hour;
  in.minute = minute;
  in.weekday = weekday;
  return in;
}

// The window runs from 13:01 up to but not including 14:00. A brightness of 70 / 255 ≈ 0.27 is
// below the darkness trigger of 0.3, so it counts as dark. Kinds are ANDed: schedule and dark at
// 0:00 fails on the schedule. With no kinds, being armed alone gives 1 and no fired bit. Override
// gives 1 even with no motion, and a hidden source under display-follow gives 0.
TEST(Triggers, ConditionsAndTheirFiredBits) {
  DetectionSettings s;
  s.schedule_start = 13 * 60 + 1;
  s.schedule_end = 14 * 60;
  s.darkness_trigger = 0.3;
  TriggerInputs unarmed = armed_at(13, 30);
  unarmed.armed = false;
  TriggerInputs overridden = armed_at(0, 0);
  overridden.override_on = true;
  TriggerInputs hidden = armed_at(13, 30);
  hidden.single_stream = hidden.follow_display = true;
  hidden.shown = false;
  TriggerInputs dark = armed_at(0, 0);
  dark.brightness = 70 / 255.0;
  // Brightness is left at its default, which the case below expects to count as not measured, so
  // it is neither dark nor light.
  TriggerInputs unknown_light = armed_at(0, 0);
  const std::vector<Case> cases = {
      {"not armed", 0, unarmed, 0, 0},
      {"record button", 0, armed_at(3, 0), 1, 0},
      {"override", kTriggerMotion, overridden, 1, 0},
      {"another source while the output follows the display", 0, hidden, 0, 0},
      {"following other sources only", kTriggerCamera, armed_at(13, 30), 0, 0},
      {"in the window", kTriggerSchedule, armed_at(13, 30), 1, kFiredSchedule},
      {"window start", kTriggerSchedule, armed_at(13, 1), 1, kFiredSchedule},
      {"window end", kTriggerSchedule, armed_at(14, 0), 0, 0},
      {"dark at 70 against 0.3", kTriggerDark, dark, 1, kFiredDark},
      {"light at 70 against 0.3", kTriggerLight, dark, 0, 0},
      {"schedule and dark", kTriggerSchedule | kTriggerDark, dark, 0, 0},
      {"light not measured yet", kTriggerDark, unknown_light, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.trigger_kinds = c.kinds;
    // A fresh state for each case, so fired bits and detection times do not leak between cases.
    TriggerState state;
    EXPECT_EQ(evaluate_triggers(s, state, c.in), c.want);
    EXPECT_EQ(state.fired, c.fired);
  }
}

// A window whose start is later than its end wraps past midnight, so 22:00 to 6:00 holds 23:00 and
// 5:59 but not 6:00. Equal start and end means no window: only the weekday mask decides, and no
// schedule bit is set. A mask of 0 allows every day. An end past 24 × 60 minutes is also no
// window.
TEST(Triggers, SchedulesByWeekdayAndAcrossMidnight) {
  struct W {
    int start, end, hour, minute, weekday, mask, want, fired;
  };
  const std::vector<W> cases = {
      {22 * 60, 6 * 60, 23, 0, 3, 0, 1, kFiredSchedule},
      {22 * 60, 6 * 60, 5, 59, 3, 0, 1, kFiredSchedule},
      {22 * 60, 6 * 60, 6, 0, 3, 0, 0, 0},
      {22 * 60, 6 * 60, 12, 0, 3, 0, 0, 0},
      {0, 0, 12, 0, 3, 0, 1, 0},              // no window: the weekday alone, no bit
      {0, 0, 12, 0, 3, 1 << 3, 1, 0},         // Wednesday allowed
      {0, 0, 12, 0, 0, 1 << 3, 0, 0},         // Sunday not
      {600, 2000, 12, 0, 3, 0, 1, 0},         // an end past the day is no window
  };
  for (const W& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end) + " at " + std::to_string(c.hour) + ":" +
                 std::to_string(c.minute));
    DetectionSettings s;
    s.trigger_kinds = kTriggerSchedule;
    s.schedule_start = c.start;
    s.schedule_end = c.end;
    s.weekday_mask = c.mask;
    TriggerState state;
    EXPECT_EQ(evaluate_triggers(s, state, armed_at(c.hour, c.minute, c.weekday)), c.want);
    EXPECT_EQ(state.fired, c.fired);
  }
}

// A past motion detection keeps the result at 1 only while recording and only up to 11 seconds
// after it: at 111 it still holds, and at 112 it does not. Object recognition is asked for through
// wants_objects only once motion was found in the same evaluation, and it records its own time in
// last_object_s.
TEST(Triggers, DetectionsHoldElevenSecondsWhileRecording) {
  DetectionSettings s;
  s.trigger_kinds = kTriggerMotion;
  TriggerState state;
  TriggerInputs in = armed_at(12, 0);
  in.now_s = 100;
  in.motion_found = true;
  EXPECT_EQ(evaluate_triggers(s, state, in), 1);
  EXPECT_EQ(state.fired, kFiredMotion);
  in.motion_found = false;
  in.now_s = 101;
  EXPECT_EQ(evaluate_triggers(s, state, in), 0) << "not recording: nothing holds";
  in.recording = true;
  in.now_s = 111;
  EXPECT_EQ(evaluate_triggers(s, state, in), 1) << "11 s after the last detection";
  in.now_s = 112;
  EXPECT_EQ(evaluate_triggers(s, state, in), 0) << "12 s after";

  // Objects keep their own time, and are looked for only once the conditions before them held.
  s.trigger_kinds = kTriggerMotion | kTriggerObject;
  // A new state, so the motion detection at 100 held in state cannot count here.
  TriggerState both;
  in.now_s = 200;
  in.recording = false;
  EXPECT_EQ(evaluate_triggers(s, both, in), 0);
  EXPECT_FALSE(both.wants_objects) << "no motion: no recognition";
  in.motion_found = true;
  // Motion alone is not enough while objects are also a chosen kind; it only requests recognition.
  EXPECT_EQ(evaluate_triggers(s, both, in), 0);
  EXPECT_TRUE(both.wants_objects);
  in.object_found = true;
  EXPECT_EQ(evaluate_triggers(s, both, in), 1);
  EXPECT_EQ(both.fired, kFiredMotion | kFiredObject);
  EXPECT_EQ(both.last_object_s, 200);
}

}  // namespace
