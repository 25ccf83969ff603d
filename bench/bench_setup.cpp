// What saving and loading a setup costs with 16 running sources (12 generated, 4 media files):
// SaveSetup beside writing the same bytes with stdio (the floor of any writer), and LoadSetup up to
// the first frame drawn beside "Reset Cameras" of the same sources (the floor of taking a set-up down
// and opening it again). Needs the test display (run under tests/harness/with_services.sh).
#include <benchmark/benchmark.h>

#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "temp_work_dir.h"

namespace {

struct Window {
  std::unique_ptr<TempWorkDir> work = std::make_unique<TempWorkDir>();
  MyWin* window = nullptr;
  Window() {
    fl_open_display();
    for (int i = 0; i < 4; ++i) {
      const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p media" +
                              std::to_string(i) + ".mp4";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "ffmpeg failed\n");
    }
    StartSettings settings;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 640;
    settings.preferred_height = 360;
    for (int i = 0; i < 12; ++i) {
      if (i % 3 == 0) settings.sources.push_back("blank://" + std::to_string(i * 20) + ",0,0,255");
      else if (i % 3 == 1) settings.sources.push_back("clock://");
      else settings.sources.push_back("dynamic://Source " + std::to_string(i) + " %s");
    }
    for (int i = 0; i < 4; ++i) settings.sources.push_back("media" + std::to_string(i) + ".mp4");
    window = new MyWin(1280, 720, "Tavrik", settings, false);
    window->end();
    window->StartupDone();
    window->show();
    for (int i = 0; i < 50; ++i) Fl::wait(0.01);
    window->SaveSetup("bench.json");
  }
  ~Window() { delete window; }
  // Runs the frame cycle until one more frame was drawn.
  void FirstFrame() {
    const long long start = window->CycleNumber();
    while (window->CycleNumber() == start) Fl::wait(0.001);
  }
};

Window& shared() {
  static Window w;
  return w;
}

void BM_SaveSetup(benchmark::State& state) {
  Window& w = shared();
  for (auto _ : state) benchmark::DoNotOptimize(w.window->SaveSetup("save.json"));
}
BENCHMARK(BM_SaveSetup)->Unit(benchmark::kMillisecond);

void BM_WriteSameBytesWithStdio(benchmark::State& state) {
  Window& w = shared();
  const std::string text = w.window->SetupText();
  for (auto _ : state) {
    FILE* f = std::fopen("plain.json", "w");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}
BENCHMARK(BM_WriteSameBytesWithStdio)->Unit(benchmark::kMillisecond);

void BM_LoadSetupToFirstFrame(benchmark::State& state) {
  Window& w = shared();
  for (auto _ : state) {
    w.window->LoadSetup("bench.json");
    w.FirstFrame();
  }
}
BENCHMARK(BM_LoadSetupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ResetCamerasToFirstFrame(benchmark::State& state) {
  Window& w = shared();
  for (auto _ : state) {
    w.window->ResetCameras();
    w.FirstFrame();
  }
}
BENCHMARK(BM_ResetCamerasToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
