// Monotonic and wall clocks in the units the program counts in (microseconds, milliseconds).
#pragma once
#include <cstdint>

int64_t monotonic_us();
int64_t monotonic_ms();
void sleep_us(int64_t microseconds);

// Monotonic time at which the program was loaded (before main).
int64_t process_start_us();
