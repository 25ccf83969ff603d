// Forwards progress to the start window of the run, if any; with TAVRIK_TRACE_STARTUP set, each step
// is also printed with the time since the process started, to find where start-up spends its time.
#include "app/progress.h"

#include <cstdio>
#include <cstdlib>

#include "app/start_window.h"
#include "common/clock.h"

void progress(const std::string& text) {
  static const bool trace = std::getenv("TAVRIK_TRACE_STARTUP") != nullptr;
  if (trace) std::printf("Startup: \"%s\" at %.3f s\n", text.c_str(), (monotonic_us() - process_start_us()) / 1e6);
  if (StartWindow* window = start_window()) window->Update(text);
}
