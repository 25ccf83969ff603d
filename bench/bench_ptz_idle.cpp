// What an idle camera-control worker costs: the CPU time of the "ptz worker" thread (from procfs)
// while an interface to the fake camera stays open and no command comes, beside a thread that polls
// every 10 ms doing nothing else (what a polling worker would cost). PTZ_IDLE_SECONDS sets the length
// of each look (60 by default).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fake_visca_camera.h"
#include "ptz/ptz_control.h"

namespace {

int idle_seconds() {
  const char* s = std::getenv("PTZ_IDLE_SECONDS");
  return s && std::atoi(s) > 0 ? std::atoi(s) : 60;
}

// User and system time of the thread named `name`, in clock ticks; -1 when there is none.
long long thread_ticks(const std::string& name) {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  long long ticks = -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    std::string comm;
    std::getline(std::ifstream(base + "/comm"), comm);
    if (comm != name) continue;
    std::string stat;
    std::getline(std::ifstream(base + "/stat"), stat);
    // The fields after the name in parentheses: utime and stime are the 12th and 13th of them.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
      if (i == 12) utime = std::atoll(field.c_str());
      if (i == 13) stime = std::atoll(field.c_str());
    }
    ticks = utime + stime;
  }
  closedir(dir);
  return ticks;
}

void report(benchmark::State& state, long long ticks, double seconds) {
  state.counters["cpu_percent"] = 100.0 * ticks / sysconf(_SC_CLK_TCK) / seconds;
}

void BM_IdleWorker(benchmark::State& state) {
  FakeViscaCamera camera(FakeViscaCamera::Transport::Tcp);
  PtzControl control;
  control.AddInterface(camera.address());
  if (!camera.ok() || !control.OpenInterface(0) || !control.StartWorker()) {
    state.SkipWithError("no camera");
    return;
  }
  for (auto _ : state) {
    const long long before = thread_ticks("ptz worker");
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds()));
    report(state, thread_ticks("ptz worker") - before, idle_seconds());
  }
  control.StopWorker();
}

void BM_PollingReference(benchmark::State& state) {
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    pthread_setname_np(pthread_self(), "poller");
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  for (auto _ : state) {
    const long long before = thread_ticks("poller");
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds()));
    report(state, thread_ticks("poller") - before, idle_seconds());
  }
  stop = true;
  poller.join();
}

BENCHMARK(BM_IdleWorker)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PollingReference)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
