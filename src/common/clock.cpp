// Clock helpers; one place so that tests and timing agree on the clock used.
#include "common/clock.h"

#include <chrono>
#include <thread>

int64_t monotonic_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t monotonic_ms() { return monotonic_us() / 1000; }

void sleep_us(int64_t microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

namespace {
const int64_t g_process_start_us = monotonic_us();
}

int64_t process_start_us() { return g_process_start_us; }
