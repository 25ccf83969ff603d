// Clock and timer sources: the text they show (pure, from the time given) and their capture step,
// which redraws the picture only when the text changed.
#pragma once
#include <ctime>
#include <string>

class Camera;

// "clock://MILITARY:FORMAT" and "timer://START[,STOP][:FORMAT]" (seconds; a timer without a stop
// counts up, and keeps `*format` without a format); false when malformed.
bool parse_clock_argument(const std::string& argument, int* military, int* format);
bool parse_timer_argument(const std::string& argument, long long* start, long long* stop, int* format);

// The clock's text at local time `t`: 12-hour with " AM"/" PM" unless military; format 0 and 1 show
// seconds, 2 does not; other formats show nothing.
std::string clock_text(const std::tm& t, int military, int format);
// The timer's text `elapsed` seconds after it was made: counting down from start when stop is below
// start, else up; days, hours, minutes, seconds by format 0, 1 or 2; other formats show nothing.
std::string timer_text(long long elapsed, long long start, long long stop, int format);

void acquire_clock(Camera& camera);
void acquire_timer(Camera& camera);
