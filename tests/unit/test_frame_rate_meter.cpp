// The frame-rate meter on a made-up clock: the measured rate per whole second of a source's life, the
// recorded time of single-stream and multi-stream takes (pauses add nothing, every recording source
// counts its own), when a refresh does nothing, and the panel's lines as they are printed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/detection_settings.h"
#include "output/frame_rate_meter.h"

namespace {

// A clock the test moves by hand; it starts well above 0 (0 stands for "no mark").
struct FakeClock {
  int64_t now_us = 5'000'000;
  FrameRateMeter::Clock Fn() {
    // The lambda captures `this`, so the clock must outlive any meter holding the function. Each
    // test keeps both in one scope.
    return [this] { return now_us; };
  }
};

struct RateCase {
  const char* name;
  int64_t interval_us;   // between refreshes
  int64_t created_at_us;  // the source's creation, relative to the first refresh
  int64_t run_ms;         // how long the refreshes run
  int expected;
};

TEST(FrameRateMeter, MeasuredRateIsTheRefreshesCountedInTheLastWholeSecondOfTheSourcesLife) {
  const RateCase cases[] = {
      {"20 per second", 50'000, 0, 4'000, 20},
      {"40 per second", 25'000, 0, 4'000, 40},
      {"25 per second", 40'000, 0, 4'000, 25},
      {"once a second", 1'000'000, 0, 5'000, 1},
      {"not yet a whole second", 50'000, 0, 900, 30},
      // Seconds count from the source's creation, not from the first refresh: its first second ended
      // 0.27 s after the first refresh, and the refreshes at 0, 0.05, ..., 0.30 s were counted.
      {"created 0.73 s before", 50'000, -730'000, 300, 7},
      {"created 0.73 s before, later", 50'000, -730'000, 4'000, 20},
  };
  for (const RateCase& c : cases) {
    FakeClock clock;
    FrameRateMeter meter(clock.Fn());
    // Moving the clock around `NewSource` creates the source `created_at_us` away from the loop's
    // start, 0.73 s earlier for the negative cases. The clock is then set back.
    clock.now_us += c.created_at_us;
    SourceRateMeter source = meter.NewSource();
    clock.now_us -= c.created_at_us;
    EXPECT_EQ(source.measured_fps, 30) << c.name << ": a new source starts at 30";
    RefreshRequest request;
    request.draw_enable = true;
    request.displayed = &source;
    // The end is included, so 50 ms steps over 4 s make 81 refreshes, at 0, 0.05, ... 4.00 s.
    const int64_t end = clock.now_us + c.run_ms * 1000;
    RefreshResult last;
    for (; clock.now_us <= end; clock.now_us += c.interval_us) last = meter.Refresh(request);
    // Until a whole second of the source's life has passed, the rate stays at the starting 30, as
    // the 0.9 s case expects.
    EXPECT_EQ(source.measured_fps, c.expected) << c.name;
    EXPECT_TRUE(last.refreshed) << c.name;
    EXPECT_EQ(last.subject, &source) << c.name;
    // The instant rate is one second over the last interval: 1e6 / 50,000 = 20.
    EXPECT_DOUBLE_EQ(last.instant_rate, 1e6 / static_cast<double>(c.interval_us)) << c.name;
    EXPECT_EQ(last.refresh_interval_ms, c.interval_us / 1000) << c.name;
  }
}

TEST(FrameRateMeter, RefreshDoesNothingInSplitScreenUnaskedOrWithoutADisplayedSourceAndMeasuresWhenHidden) {
  struct Case {
    const char* name;
    bool split, enable, has_displayed, hide;
    bool refreshed, draw;
  };
  const Case cases[] = {
      {"asked", false, true, true, false, true, true},
      {"status hidden: measured, not drawn", false, true, true, true, true, false},
      {"split screen", true, true, true, false, false, false},
      {"draw enable off", false, false, true, false, false, false},
      {"no displayed source", false, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    FrameRateMeter meter(clock.Fn());
    SourceRateMeter source = meter.NewSource();
    RefreshRequest request;
    request.split_screen = c.split;
    request.draw_enable = c.enable;
    request.hide_status = c.hide;
    request.displayed = c.has_displayed ? &source : nullptr;
    RefreshResult r;
    // 50 refreshes 50 ms apart span 2.45 s, long enough to measure 20. A refresh that does nothing
    // leaves the starting 30.
    for (int i = 0; i < 50; ++i, clock.now_us += 50'000) r = meter.Refresh(request);
    EXPECT_EQ(r.refreshed, c.refreshed) << c.name;
    EXPECT_EQ(r.draw, c.draw) << c.name;
    EXPECT_EQ(source.measured_fps, c.refreshed ? 20 : 30) << c.name;
  }
}

// Time spans in milliseconds from the take's start, both ends included.
struct Span {
  int64_t from_ms, to_ms;
};
// This is true when t falls in any span, with both ends included.
bool inside(const std::vector<Span>& spans, int64_t t) {
  for (const Span& s : spans)
    if (t >= s.from_ms && t <= s.to_ms) return true;
  return false;
}

struct RecordedCase {
  const char* name;
  bool single_stream;
  std::vector<Span> a_records, b_records;
  bool b_displayed;
  // These are the expected totals: the single-stream total and each source's own recorded time.
  int64_t single_ms, a_ms, b_ms;
  const char* shown;  // minutes and seconds as line 1 shows the recorded time of the mode
};

TEST(FrameRateMeter, RecordedTimeGrowsWhileRecordingOneTotalInSingleStreamOnePerSourceOtherwise) {
  const RecordedCase cases[] = {
      {"single stream, 90 s", true, {{0, 90'000}}, {}, false, 90'000, 0, 0, "001:30"},
      {"single stream, a pause of 10 s adds nothing", true, {{0, 30'000}, {40'000, 70'000}}, {}, false, 60'000, 0, 0,
       "001:00"},
      // The subject is the recording source even when another one is displayed.
      {"single stream, recording source not displayed", true, {}, {{0, 20'000}}, false, 20'000, 0, 0, "000:20"},
      {"single stream, the take moves between sources", true, {{0, 10'000}}, {{10'050, 30'000}}, false, 30'000, 0, 0,
       "000:30"},
      {"multi stream, each recording source counts its own", false, {{0, 40'000}}, {{10'000, 30'000}}, false, 0,
       40'000, 20'000, "000:40"},
      {"multi stream, the displayed one shows its own", false, {{0, 40'000}}, {{10'000, 30'000}}, true, 0, 40'000,
       20'000, "000:20"},
      {"multi stream, a pause adds nothing", false, {{0, 20'000}, {30'000, 40'000}}, {}, false, 0, 30'000, 0,
       "000:30"},
  };
  // The loop refreshes every 50 ms from 0 to 100 s inclusive.
  constexpr int64_t kCycleMs = 50;
  for (const RecordedCase& c : cases) {
    FakeClock clock;
    FrameRateMeter meter(clock.Fn());
    SourceRateMeter a = meter.NewSource(), b = meter.NewSource();
    const int64_t start_us = clock.now_us;
    RefreshResult r;
    for (int64_t t = 0; t <= 100'000; t += kCycleMs) {
      clock.now_us = start_us + t * 1000;
      const bool a_rec = inside(c.a_records, t), b_rec = inside(c.b_records, t);
      RefreshRequest request;
      request.draw_enable = true;
      request.single_stream = c.single_stream;
      request.displayed = c.b_displayed ? &b : &a;
      request.displayed_recording = c.b_displayed ? b_rec : a_rec;
      if (a_rec || b_rec) {
        // When both sources record, a is given as the recording source.
        request.recording_source = a_rec ? &a : &b;
        request.recording_source_recording = true;
      }
      r = meter.Refresh(request);
      // In multi-stream mode the test counts each source after the refresh. The single-stream
      // total comes from `Refresh` alone, since this loop never calls `CountSingleStream`.
      if (!c.single_stream) {
        meter.CountRecorded(a, a_rec);
        meter.CountRecorded(b, b_rec);
      }
    }
    // In the handover case, a gives 10 s and b gives 10.05–30 s, which is 19.95 s. The 50 ms step
    // between them also counts, so the total is 30 s.
    EXPECT_EQ(meter.SingleStreamRecordedMs(), c.single_ms) << c.name;
    EXPECT_EQ(a.recorded_ms, c.a_ms) << c.name;
    EXPECT_EQ(b.recorded_ms, c.b_ms) << c.name;
    PanelInput in;
    in.recorded_ms = r.recorded_ms;
    in.measured_fps = r.subject->measured_fps;
    // line1 starts with a six-digit frame count and a space, so the recorded time is the six
    // characters from offset 7, e.g. "001:30".
    EXPECT_EQ(panel_lines(in).line1.substr(7, 6), c.shown) << c.name;
  }
}

TEST(FrameRateMeter, ClearedMarksLeaveOutTheTimeSinceTheLastRefresh) {
  FakeClock clock;
  FrameRateMeter meter(clock.Fn());
  SourceRateMeter a = meter.NewSource();
  // The first count only sets a mark; 2 s later, 2,000 ms are added.
  meter.CountRecorded(a, true);
  meter.CountSingleStream(true);
  clock.now_us += 2'000'000;
  meter.CountRecorded(a, true);
  meter.CountSingleStream(true);
  clock.now_us += 5'000'000;
  // Clearing after the 5 s gap makes the next count set a fresh mark instead of adding 5,000 ms.
  // The last second then brings both totals to 3,000.
  FrameRateMeter::ClearMark(a);
  meter.ClearSingleStreamMark();
  meter.CountRecorded(a, true);
  meter.CountSingleStream(true);
  clock.now_us += 1'000'000;
  meter.CountRecorded(a, true);
  meter.CountSingleStream(true);
  EXPECT_EQ(a.recorded_ms, 3'000);
  EXPECT_EQ(meter.SingleStreamRecordedMs(), 3'000);
}

TEST(FrameRateMeter, WeekdaysAreWrittenSundayFirst) {
  const std::pair<int, const char*> cases[] = {
      {0, ""}, {1, "Su"}, {(1 << 1) | (1 << 4), "M|Th"}, {64, "S"}, {127, "Su|M|T|W|Th|F|S"}};
  for (const auto& [mask, text] : cases) EXPECT_EQ(weekday_text(mask), text) << mask;
}

PanelInput sample_input() {
  PanelInput in;
  in.recorded_frames = 1234;
  // 90.5 s is shown as 001:30, so the seconds are truncated.
  in.recorded_ms = 90'500;
  in.measured_fps = 20;
  in.instant_rate = 19.96;
  in.fps = 30;
  in.capture_fps = 29;
  in.width = 640;
  in.height = 360;
  in.refresh_interval_ms = 50;
  return in;
}

TEST(FrameRateMeter, PanelLinesAreFormattedFromTheirValues) {
  struct Case {
    const char* name;
    PanelInput input;
    std::string line1, line2;
    std::vector<PanelItem> triggers;
  };
  std::vector<Case> cases;
  {
    // line1 holds the frame count, recorded time, measured and instant rates in brackets, fps,
    // capture fps, size and refresh interval.
    Case c{"rates and size, no codec names", sample_input(), "001234 001:30 [020.00 : 019.96]  30.00 029 (640 x 360) [050]",
           "", {}};
    c.input.triggers.kinds = kTriggerMotion;  // no trigger line without line 2
    cases.push_back(c);
  }
  {
    Case c{"no measured rate: no recorded time", sample_input(),
           "001234 000:00 [000.00 : 019.96]  30.00 029 (640 x 360) [050]", "", {}};
    // With a measured rate of 0, the recorded time shows 000:00 even though 90.5 s is set.
    c.input.measured_fps = 0;
    cases.push_back(c);
  }
  {
    Case c{"codec names and the newest output", sample_input(),
           "001234 001:30 [020.00 : 019.96]  30.00 029 (640 x 360) [050]", "mp4 (libx264, aac) take_001.mp4", {}};
    c.input.codecs_set = true;
    c.input.container = "mp4";
    c.input.video_codec = "libx264";
    c.input.audio_codec = "aac";
    c.input.newest_output = "take_001.mp4";
    cases.push_back(c);
  }
  {
    // With no newest output, line2 ends with a space after the codecs. Light and Dark are both
    // set, yet only a Light item is expected. The `met` flags follow the fired bits.
    Case c{"every trigger kind", sample_input(), "001234 001:30 [020.00 : 019.96]  30.00 029 (640 x 360) [050]",
           "mkv (mpeg4, mp3) ",
           {{"Schedule: [M|Th] 13:01 - 14:00 | 13:30\n", 30, true},
            {"Light: 0.2500 > 0.5000\n", 200, false},
            {"Motion: 0150 > 0100\n", 320, true},
            {"Object: 0003\n", 440, false}}};
    c.input.codecs_set = true;
    c.input.container = "mkv";
    c.input.video_codec = "mpeg4";
    c.input.audio_codec = "mp3";
    PanelTriggers& t = c.input.triggers;
    t.kinds = kTriggerSchedule | kTriggerLight | kTriggerDark | kTriggerMotion | kTriggerObject;
    t.fired = kFiredSchedule | kFiredMotion;
    // Monday and Thursday, printed as M|Th.
    t.weekday_mask = (1 << 1) | (1 << 4);
    // Minutes after midnight: 781 is 13:01.
    t.schedule_start = 13 * 60 + 1;
    t.schedule_end = 14 * 60;
    t.clock_hour = 13;
    t.clock_minute = 30;
    t.light_level = 0.25;
    t.darkness_trigger = 0.5;
    t.motion_amount = 150;
    t.motion_threshold = 100;
    t.detections = 3;
    cases.push_back(c);
  }
  {
    // Here the Object item sits at x 150 instead of 440, so an item's position depends on the
    // items before it.
    Case c{"dark, then object", sample_input(), "001234 001:30 [020.00 : 019.96]  30.00 029 (640 x 360) [050]",
           "mkv (mpeg4, mp3) ", {{"Dark: 0.2000 < 0.3000\n", 30, true}, {"Object: 0000\n", 150, true}}};
    c.input.codecs_set = true;
    c.input.container = "mkv";
    c.input.video_codec = "mpeg4";
    c.input.audio_codec = "mp3";
    c.input.triggers.kinds = kTriggerDark | kTriggerObject;
    c.input.triggers.fired = kFiredDark | kFiredObject;
    c.input.triggers.light_level = 0.2;
    c.input.triggers.darkness_trigger = 0.3;
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    const PanelLines lines = panel_lines(c.input);
    EXPECT_EQ(lines.line1, c.line1) << c.name;
    EXPECT_EQ(lines.line2, c.line2) << c.name;
    ASSERT_EQ(lines.triggers.size(), c.triggers.size()) << c.name;
    for (size_t i = 0; i < c.triggers.size(); ++i) {
      EXPECT_EQ(lines.triggers[i].text, c.triggers[i].text) << c.name;
      EXPECT_EQ(lines.triggers[i].x, c.triggers[i].x) << c.name;
      EXPECT_EQ(lines.triggers[i].met, c.triggers[i].met) << c.name;
    }
  }
}

}  // namespace
