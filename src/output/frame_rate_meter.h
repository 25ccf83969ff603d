// The frame-rate panel's measurements and texts, free of the toolkit: each refresh measures the
// subject source's frame rate (the rate new encoders are opened at) and adds up recorded time; the
// panel's lines are formatted from plain values so that the drawing widget only paints them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What each source keeps for the meter. A source starts at 30 frames per second until a whole second
// of refreshes has been counted for it.
struct SourceRateMeter {
  static constexpr int kStartRate = 30;
  int64_t created_us = 0;           // the source's creation; its seconds are counted from here
  int64_t previous_refresh_us = 0;  // 0: never refreshed
  int refresh_counter = 0;          // refreshes since the counted second began
  long long counted_second = 0;
  int measured_fps = kStartRate;
  int64_t recorded_mark_ms = 0;  // multi-stream mode: last refresh while recording, 0 none
  int64_t recorded_ms = 0;       // multi-stream mode: time this source recorded
};

// What one refresh is asked to do.
struct RefreshRequest {
  bool split_screen = false;
  bool draw_enable = false;
  bool single_stream = true;
  bool hide_status = false;
  SourceRateMeter* displayed = nullptr;  // null: no displayed source
  bool displayed_recording = false;
  // Single-stream mode: the recording source when there is one (it is then the subject).
  SourceRateMeter* recording_source = nullptr;
  bool recording_source_recording = false;
};

// What one refresh measured.
struct RefreshResult {
  bool refreshed = false;  // the measurements ran (a subject, draw enable, no split screen)
  bool draw = false;       // the panel may draw (refreshed and the status is not hidden)
  SourceRateMeter* subject = nullptr;
  double instant_rate = 0;           // per second, from the time since the subject's last refresh
  int64_t refresh_interval_ms = 0;   // since the last refresh of any source (0 for the first)
  int64_t recorded_ms = 0;           // the recorded time the panel shows for this mode
};

class FrameRateMeter {
 public:
  using Clock = std::function<int64_t()>;  // monotonic microseconds
  // Without a clock the process's monotonic clock is used.
  explicit FrameRateMeter(Clock clock_us = nullptr);

  // A source's meter as it starts now.
  SourceRateMeter NewSource() const;

  // One refresh of the panel: picks the subject, measures its rate, adds up recorded time.
  RefreshResult Refresh(const RefreshRequest& request);

  // Multi-stream recorded time of one source: while it records, the time since its mark is added and
  // the mark moves to now; when it does not record the mark is cleared, so pauses add nothing. The
  // frame cycle calls this for every source each cycle, so that sources that are not displayed count
  // their own time; calling it again in the same cycle adds only the time between the calls.
  void CountRecorded(SourceRateMeter& source, bool recording);
  // The same for the one total of single-stream mode.
  void CountSingleStream(bool recording);

  // Recorded time counts afresh from the next refresh on (the time since the marks is not added).
  void ClearSingleStreamMark() { single_mark_ms_ = 0; }
  static void ClearMark(SourceRateMeter& source) { source.recorded_mark_ms = 0; }

  int64_t SingleStreamRecordedMs() const { return single_recorded_ms_; }
  int64_t NowUs() const;

 private:
  static void AddRecorded(int64_t now_ms, bool recording, int64_t& mark_ms, int64_t& total_ms);
  Clock clock_;
  int64_t last_any_refresh_ms_ = 0;  // 0: no source was refreshed yet
  int64_t single_mark_ms_ = 0;
  int64_t single_recorded_ms_ = 0;
};

// The trigger kinds a source watches and their last values, as the panel's trigger line shows them.
struct PanelTriggers {
  int kinds = 0;        // trigger kind bits of the source
  int fired = 0;        // fired bits of the last evaluation
  int weekday_mask = 0;  // bit d: weekday d, 0 Sunday
  int schedule_start = 0, schedule_end = 0;  // minutes of the day
  int clock_hour = 0, clock_minute = 0;      // the scheduler's clock
  double light_level = 0, darkness_trigger = 0.5;
  int motion_amount = 0, motion_threshold = 0;
  int detections = 0;  // stored object detections
};

// Everything the panel's text shows, as plain values.
struct PanelInput {
  long long recorded_frames = 0;  // the main window's recorded-frame counter
  int64_t recorded_ms = 0;        // the recorded time of the mode (single-stream total or the subject's)
  int measured_fps = 0;
  double instant_rate = 0;
  double fps = 0;          // the subject's frame-rate setting
  int capture_fps = 0;     // the subject's capture thread rate
  int width = 0, height = 0;
  int64_t refresh_interval_ms = 0;
  bool codecs_set = false;  // the container and codec names are known (read or chosen)
  std::string container, video_codec, audio_codec;
  std::string newest_output;  // "" when nothing was muxed yet
  PanelTriggers triggers;
};

// One item of the trigger line: its text, its left edge from the panel's left edge, and whether its
// condition held (drawn in the status colour, else in the cyan palette slot).
struct PanelItem {
  std::string text;
  int x = 0;
  bool met = false;
};

struct PanelLines {
  std::string line1;
  std::string line2;               // empty: not drawn (codec names unknown)
  std::vector<PanelItem> triggers;  // drawn only with line 2
};

// The weekday mask as the panel writes it: the selected days among "Su", "M", "T", "W", "Th", "F",
// "S", Sunday first, joined by "|".
std::string weekday_text(int mask);

PanelLines panel_lines(const PanelInput& input);
