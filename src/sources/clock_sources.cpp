// Clock and timer sources: text made from the local time or the time since creation, drawn on a
// transparent canvas of the preferred size.
#include "sources/clock_sources.h"

#include <cerrno>
#include <cstdlib>

#include <cstdio>

#include "common/clock.h"
#include "common/numbers.h"
#include "sources/camera.h"
#include "sources/camera_host.h"

namespace {
// The fields end at the first line break: what follows is a note for the reader.
std::string first_line(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }
}  // namespace

bool parse_clock_argument(const std::string& full_argument, int* military, int* format) {
  const std::string argument = first_line(full_argument);
  int m = 0, f = 1;
  char tail = 0;
  const int n = std::sscanf(argument.c_str(), "%d:%d%c", &m, &f, &tail);
  if (n < 2 || n > 2) return false;
  *military = m;
  *format = f;
  return true;
}

bool parse_timer_argument(const std::string& full_argument, long long* start, long long* stop, int* format) {
  const std::string argument = first_line(full_argument);
  // START[,STOP][:FORMAT]: without a stop the timer counts up from its start; the format stays as it is
  // when none is given.
  const char* p = argument.c_str();
  char* end = nullptr;
  errno = 0;
  const long long a = std::strtoll(p, &end, 10);
  if (end == p || errno) return false;
  long long b = a;
  p = end;
  if (*p == ',') {
    b = std::strtoll(p + 1, &end, 10);
    if (end == p + 1 || errno) return false;
    p = end;
  }
  int f = *format;
  if (*p == ':') {
    const long value = std::strtol(p + 1, &end, 10);
    if (end == p + 1 || errno || value < -1000 || value > 1000) return false;
    f = static_cast<int>(value);
    p = end;
  }
  if (*p) return false;
  *start = a;
  *stop = b;
  *format = f;
  return true;
}

std::string clock_text(const std::tm& t, int military, int format) {
  int hour = t.tm_hour;
  const char* suffix = "";
  if (!military) {
    suffix = hour < 12 ? " AM" : " PM";
    if (hour >= 13) hour -= 12;
  }
  char text[64];
  if (format == 0 || format == 1) std::snprintf(text, sizeof text, "%02d:%02d:%02d%s", hour, t.tm_min, t.tm_sec, suffix);
  else if (format == 2) std::snprintf(text, sizeof text, "%02d:%02d%s", hour, t.tm_min, suffix);
  else return std::string();
  return text;
}

std::string timer_text(long long elapsed, long long start, long long stop, int format) {
  const long long value = stop < start ? start - elapsed : start + elapsed;
  const long long days = value / 86400, rest = value % 86400;
  const long long hours = rest / 3600, minutes = rest % 3600 / 60, seconds = rest % 60;
  char text[96];
  if (format == 0) std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", days, hours, minutes, seconds);
  else if (format == 1) std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", hours, minutes, seconds);
  else if (format == 2) std::snprintf(text, sizeof text, "%02lld:%02lld", hours, minutes);
  else return std::string();
  return text;
}

namespace {

// Redraws the picture when the text differs from what it shows; otherwise the picture stays.
void show_text(Camera& c, const std::string& text) {
  const int w = c.Host()->PreferredWidth(), h = c.Host()->PreferredHeight();
  if (w <= 0 || h <= 0) return;
  if (text == c.shown_text && c.drawn_text_changes == c.text_changes && !c.clean_frame.empty()) {
    c.ReuseCleanPicture();
    return;
  }
  c.shown_text = text;
  c.drawn_text_changes = c.text_changes;
  c.frame.create(h, w, CV_8UC4);
  c.RenderTextToMat(text, c.frame);
  c.PublishOwnPicture();
}

}  // namespace

void acquire_clock(Camera& c) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  show_text(c, clock_text(local, c.military_clock, c.timer_format));
}

void acquire_timer(Camera& c) {
  const long long elapsed = (monotonic_us() - c.timer_created_us) / 1000000;
  show_text(c, timer_text(elapsed, c.timer_start, c.timer_stop, c.timer_format));
}
