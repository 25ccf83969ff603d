// What keeping "video_settings.json" costs the interface thread, which writes it at every drag of the
// output window: MyWin::SaveVideoSettings beside writing the same bytes with fopen/fwrite/fclose (the
// floor), and with an fsync added (what a write that survives a crash costs on this disk).
// Needs the test display (run under tests/harness/with_services.sh).
#include <benchmark/benchmark.h>

#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/x.H>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "temp_work_dir.h"

namespace {

struct Window {
  std::unique_ptr<TempWorkDir> work = std::make_unique<TempWorkDir>();
  MyWin* window = nullptr;
  std::string text;  // what SaveVideoSettings writes
  Window() {
    fl_open_display();
    StartSettings settings;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 640;
    settings.preferred_height = 360;
    settings.sources = {"blank://0,0,255,255"};
    window = new MyWin(1280, 720, "Tavrik", settings, false);
    window->end();
    window->MutableTimestamp().format = "%Y/%M/%D %h:%m:%s \"on air\" [%source]";
    window->SaveVideoSettings();
    std::ifstream in("video_settings.json", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  ~Window() { delete window; }
};

Window* shared_window(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs the test display");
    return nullptr;
  }
  static Window w;
  return &w;
}

void BM_SaveVideoSettings(benchmark::State& state) {
  Window* w = shared_window(state);
  if (!w) return;
  for (auto _ : state) benchmark::DoNotOptimize(w->window->SaveVideoSettings());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w->text.size()));
}
BENCHMARK(BM_SaveVideoSettings)->Unit(benchmark::kMicrosecond);

void write_plain(const std::string& text, bool sync) {
  FILE* f = std::fopen("plain_copy.json", "w");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  if (sync) {
    std::fflush(f);
    fsync(fileno(f));
  }
  std::fclose(f);
}

void BM_SameBytesFopenFwriteFclose(benchmark::State& state) {
  Window* w = shared_window(state);
  if (!w) return;
  for (auto _ : state) write_plain(w->text, false);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w->text.size()));
}
BENCHMARK(BM_SameBytesFopenFwriteFclose)->Unit(benchmark::kMicrosecond);

void BM_SameBytesWithFsync(benchmark::State& state) {
  Window* w = shared_window(state);
  if (!w) return;
  for (auto _ : state) write_plain(w->text, true);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w->text.size()));
}
BENCHMARK(BM_SameBytesWithFsync)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
