// The frame-rate panel's refresh steps and its texts. Times come from the injected clock only, so the
// arithmetic can be checked with made-up times.
#include "output/frame_rate_meter.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "analysis/detection_settings.h"
#include "common/clock.h"

namespace {

// printf into a string; the panel's texts are short (a longer one is cut).
__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
  // vsnprintf returns the full length it wanted, so a 600-character text is cut to the 511
  // characters that fit.
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  const int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  // A negative return is an encoding error, which gives an empty text.
  if (n < 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// Where the trigger line starts, and how far the items after the schedule and after the light level
// or motion stand apart (from the panel's left edge).
constexpr int kTriggerLeft = 30;
constexpr int kAfterSchedule = 200;
constexpr int kItemStep = 120;

}  // namespace

FrameRateMeter::FrameRateMeter(Clock clock_us) : clock_(std::move(clock_us)) {
  // An empty clock falls back to monotonic_us, so NowUs can always call clock_.
  if (!clock_) clock_ = [] { return monotonic_us(); };
}

int64_t FrameRateMeter::NowUs() const { return clock_(); }

SourceRateMeter FrameRateMeter::NewSource() const {
  SourceRateMeter s;
  s.created_us = NowUs();
  return s;
}

// A mark of 0 only starts counting: mark 1000 and now 1250 add 250 to the total and move the mark
// to 1250. A time at or before the mark adds nothing but still moves the mark.
void FrameRateMeter::AddRecorded(int64_t now_ms, bool recording, int64_t& mark_ms, int64_t& total_ms) {
  if (!recording) {
    mark_ms = 0;
    return;
  }
  if (mark_ms != 0 && now_ms > mark_ms) total_ms += now_ms - mark_ms;
  mark_ms = now_ms;
}

void FrameRateMeter::CountRecorded(SourceRateMeter& source, bool recording) {
  // Microseconds become milliseconds by integer division.
  AddRecorded(NowUs() / 1000, recording, source.recorded_mark_ms, source.recorded_ms);
}

void FrameRateMeter::CountSingleStream(bool recording) {
  AddRecorded(NowUs() / 1000, recording, single_mark_ms_, single_recorded_ms_);
}

RefreshResult FrameRateMeter::Refresh(const RefreshRequest& request) {
  RefreshResult result;
  // Split screen, a disabled draw or no displayed source leave every measurement untouched and
  // return refreshed false.
  if (request.split_screen || !request.draw_enable || !request.displayed) return result;
  SourceRateMeter* subject = request.displayed;
  bool recording = request.displayed_recording;
  // In single-stream mode the recording source is measured even when another source is displayed.
  if (request.single_stream && request.recording_source) {
    subject = request.recording_source;
    recording = request.recording_source_recording;
  }
  const int64_t now_us = NowUs();
  const int64_t since_us = now_us - subject->previous_refresh_us;
  // 40000 us since the subject's last refresh gives 25 per second; the first refresh, or a time
  // that does not move forward, gives 0.
  result.instant_rate = subject->previous_refresh_us != 0 && since_us > 0 ? 1e6 / static_cast<double>(since_us) : 0;
  subject->previous_refresh_us = now_us;

  // The counter is raised before the check, so the refresh that crosses into a new second is
  // counted in the finished one. A source created at 0 and refreshed 24 times before 1 s, then
  // once at 1.05 s, gets measured_fps 25. Until its first whole second passes it keeps its
  // starting rate.
  ++subject->refresh_counter;
  const int64_t age_us = now_us - subject->created_us;
  const long long second = age_us > 0 ? age_us / 1000000 : 0;
  if (second != subject->counted_second) {
    subject->measured_fps = subject->refresh_counter;
    subject->counted_second = second;
    subject->refresh_counter = 0;
  }

  const int64_t now_ms = now_us / 1000;
  // This interval spans all sources, so switching the displayed source does not reset it.
  result.refresh_interval_ms = last_any_refresh_ms_ != 0 ? now_ms - last_any_refresh_ms_ : 0;
  last_any_refresh_ms_ = now_ms;

  // Single-stream mode adds to the meter's one total; otherwise the subject keeps its own.
  if (request.single_stream) {
    AddRecorded(now_ms, recording, single_mark_ms_, single_recorded_ms_);
    result.recorded_ms = single_recorded_ms_;
  } else {
    AddRecorded(now_ms, recording, subject->recorded_mark_ms, subject->recorded_ms);
    result.recorded_ms = subject->recorded_ms;
  }
  result.refreshed = true;
  result.subject = subject;
  // Hiding the status still runs every measurement and only suppresses drawing.
  result.draw = !request.hide_status;
  return result;
}

// Mask 0b0100010 (bits 1 and 5) gives "M|F"; bits above 6 are ignored, and mask 0 gives "".
std::string weekday_text(int mask) {
  static const char* const kDays[7] = {"Su", "M", "T", "W", "Th", "F", "S"};
  std::string text;
  for (int d = 0; d < 7; ++d) {
    if (!(mask & (1 << d))) continue;
    if (!text.empty()) text += "|";
    text += kDays[d];
  }
  return text;
}

PanelLines panel_lines(const PanelInput& in) {
  PanelLines out;
  // recorded_ms 125000 gives 125 seconds, shown as "002:05"; a measured rate of 0 shows 000:00.
  const long long seconds = in.measured_fps > 0 && in.recorded_ms > 0 ? in.recorded_ms / 1000 : 0;
  out.line1 = format("%06lld %03d:%02d [%06.02f : %06.02f] %6.2f %03d (%d x %d) [%03lld]", in.recorded_frames,
                     static_cast<int>(seconds / 60), static_cast<int>(seconds % 60),
                     static_cast<double>(in.measured_fps), in.instant_rate, in.fps, in.capture_fps, in.width,
                     in.height, static_cast<long long>(in.refresh_interval_ms));
  if (!in.codecs_set) return out;
  out.line2 = format("%s (%s, %s) %s", in.container.c_str(), in.video_codec.c_str(), in.audio_codec.c_str(),
                     in.newest_output.c_str());

  const PanelTriggers& t = in.triggers;
  // Schedule, light and motion stand at 30, 200 and 320; without a schedule the first item starts
  // at 30 and each later one is 120 further right.
  int x = kTriggerLeft;
  if (t.kinds & kTriggerSchedule) {
    out.triggers.push_back({format("Schedule: [%s] %02d:%02d - %02d:%02d | %02d:%02d\n", weekday_text(t.weekday_mask).c_str(),
                                   t.schedule_start / 60, t.schedule_start % 60, t.schedule_end / 60,
                                   t.schedule_end % 60, t.clock_hour, t.clock_minute),
                            x, (t.fired & kFiredSchedule) != 0});
    x = kAfterSchedule;
  }
  // When both the light and the dark bit are set, only the light item is shown.
  if (t.kinds & kTriggerLight) {
    out.triggers.push_back(
        {format("Light: %0.4f > %0.4f\n", t.light_level, t.darkness_trigger), x, (t.fired & kFiredLight) != 0});
    x += kItemStep;
  } else if (t.kinds & kTriggerDark) {
    out.triggers.push_back(
        {format("Dark: %0.4f < %0.4f\n", t.light_level, t.darkness_trigger), x, (t.fired & kFiredDark) != 0});
    x += kItemStep;
  }
  if (t.kinds & kTriggerMotion) {
    out.triggers.push_back(
        {format("Motion: %04d > %04d\n", t.motion_amount, t.motion_threshold), x, (t.fired & kFiredMotion) != 0});
    x += kItemStep;
  }
  // The object item always comes last, so x needs no further step.
  if (t.kinds & kTriggerObject)
    out.triggers.push_back({format("Object: %04d\n", t.detections), x, (t.fired & kFiredObject) != 0});
  return out;
}
