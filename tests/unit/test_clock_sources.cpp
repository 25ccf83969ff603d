// The texts of clock and timer sources, their addresses, and a timer source redrawing only when its
// text changes.
#include <gtest/gtest.h>

#include "fake_camera_host.h"
#include "sources/clock_sources.h"

namespace {

// Builds a zero-initialised std::tm with only the time of day filled in, so the date fields are
// all zero.
std::tm at(int hour, int minute, int second) {
  std::tm t{};
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Military 1 gives 24-hour text and 0 gives twelve-hour text with AM or PM. Formats 0 and 1
// include seconds, format 2 drops them, and format 3 gives empty text. Midnight reads "00:30 AM",
// not 12, while noon reads "12:00:00 PM".
TEST(ClockText, TwelveAndTwentyFourHours) {
  struct Case {
    int hour, minute, second, military, format;
    const char* text;
  } cases[] = {
      {13, 7, 5, 0, 2, "01:07 PM"}, {0, 30, 0, 0, 2, "00:30 AM"},   {12, 0, 0, 0, 1, "12:00:00 PM"},
      {13, 7, 5, 1, 1, "13:07:05"}, {23, 59, 59, 1, 0, "23:59:59"}, {9, 5, 1, 1, 2, "09:05"},
      {9, 5, 1, 1, 3, ""},
  };
  // Streaming c.text labels a failing case by its expected output.
  for (const Case& c : cases)
    EXPECT_EQ(clock_text(at(c.hour, c.minute, c.second), c.military, c.format), c.text) << c.text;
}

// Worked cases: counting up from 0, 300 s in format 2 is "00:05" (hours and minutes). Counting
// down from 3600, 300 s leaves 3300 s, "00:55:00". In format 0, 90061 s is 1 day 1 h 1 min 1 s.
// Counting down past zero, 3605 s from 3600 shows only the seconds field as negative, "00:00:-5".
// Format 7 gives empty text.
TEST(TimerText, CountsUpOrDownAndPastZero) {
  struct Case {
    long long elapsed, start, stop;
    int format;
    const char* text;
  } cases[] = {
      {300, 0, 3600, 2, "00:05"},          {300, 3600, 0, 1, "00:55:00"},
      {90061, 0, 1, 0, "01:01:01:01"},     {3605, 3600, 0, 1, "00:00:-5"},
      {0, 0, 0, 7, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(timer_text(c.elapsed, c.start, c.stop, c.format), c.text) << c.text;
}

// A clock argument is "military:format". Text that is not a number, or that has a third field, is
// refused.
TEST(ClockAddresses, ParseOrRefuse) {
  int military = -1, format = -1;
  EXPECT_TRUE(parse_clock_argument("1:2", &military, &format));
  EXPECT_EQ(military, 1);
  EXPECT_EQ(format, 2);
  EXPECT_FALSE(parse_clock_argument("x", &military, &format));
  EXPECT_FALSE(parse_clock_argument("1:2:3", &military, &format));
  struct TimerCase {
    const char* argument;
    bool ok;
    long long start, stop;
    int format;  // the format before is 1
  };
  // A timer argument is "start,stop:format". Without a comma, the one number sets both start and
  // stop. Without a format, the earlier format is kept. An empty stop, an empty format or junk
  // after the format is refused.
  const TimerCase timers[] = {
      {"0,3600:2", true, 0, 3600, 2}, {"3600,0", true, 3600, 0, 1}, {"60:0", true, 60, 60, 0},
      {"120", true, 120, 120, 1},     {"", false, 0, 0, 1},          {"x", false, 0, 0, 1},
      {"1,:2", false, 0, 0, 1},       {"1,2:", false, 0, 0, 1},      {"1,2:3x", false, 0, 0, 1},
  };
  for (const TimerCase& c : timers) {
    // Start and stop begin at -7, but they are checked only for accepted cases. Format is reset to
    // 1 in each pass so that cases which keep the format all see the same earlier value.
    long long start = -7, stop = -7;
    format = 1;
    EXPECT_EQ(parse_timer_argument(c.argument, &start, &stop, &format), c.ok) << c.argument;
    if (!c.ok) continue;
    EXPECT_EQ(start, c.start) << c.argument;
    EXPECT_EQ(stop, c.stop) << c.argument;
    EXPECT_EQ(format, c.format) << c.argument;
  }
}

// An address with no parameters still adds a source, and leaves exactly one message naming what is
// missing. A timer given a value leaves no message.
TEST(ClockAddresses, AddressesWithoutParametersSayWhatIsMissing) {
  const std::pair<const char*, const char*> cases[] = {
      {"clock://", "No Clock Parameters"},
      {"timer://", "No Timer Parameters"},
      {"vector://", "No Vector File Parameters"},
      {"timer://90", nullptr},
  };
  for (const auto& c : cases) {
    // Each case gets its own host, so messages from earlier cases cannot pile up.
    FakeCameraHost host(160, 90);
    ASSERT_NE(host.Add(c.first), nullptr) << c.first << ": stays in the table";
    if (c.second) EXPECT_EQ(host.messages, std::vector<std::string>{c.second}) << c.first;
    else EXPECT_TRUE(host.messages.empty()) << c.first;
  }
}

TEST(TimerSource, RedrawsOnlyWhenItsTextChanges) {
  FakeCameraHost host(160, 90);
  Camera* timer = host.Add("timer://0,3600:1");
  ASSERT_NE(timer, nullptr);
  ASSERT_EQ(timer->kind, SourceKind::Timer);
  host.Cycle({timer});
  EXPECT_EQ(timer->shown_text, "00:00:00");
  // The pixel pointer is kept. If the same pointer is still there after the next cycle with
  // unchanged text, the frame was not reallocated or redrawn.
  const unsigned char* drawn = timer->clean_frame.data;
  host.Cycle({timer});
  EXPECT_EQ(timer->clean_frame.data, drawn) << "same text: the picture is not drawn again";
  // An hour and a minute later.
  timer->timer_created_us -= 3660LL * 1000000;
  host.Cycle({timer});
  EXPECT_EQ(timer->shown_text, "01:01:00");
}

}  // namespace
