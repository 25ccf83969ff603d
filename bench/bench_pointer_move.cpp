// What a pointer move over the main window costs the interface thread: the window's move handling
// (corner handles, panel reveal, child widgets) with 128 sources, beside the same with one source.
// The moves visit the picture, its corners, the thumbnail panel's place and the command panel's edge,
// so panels show and hide on the way. Needs the test display (run under tests/harness/with_services.sh).
#include <benchmark/benchmark.h>

#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "temp_work_dir.h"

namespace {

struct Window {
  std::unique_ptr<TempWorkDir> work = std::make_unique<TempWorkDir>();
  MyWin* window = nullptr;
  explicit Window(int sources) {
    fl_open_display();
    StartSettings settings;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 640;
    settings.preferred_height = 360;
    for (int i = 0; i < sources; ++i) settings.sources.push_back("blank://" + std::to_string(i * 2 % 256) + ",0,0,255");
    window = new MyWin(1280, 720, "Tavrik", settings, false);
    window->end();
    window->show();
    for (int i = 0; i < 50; ++i) Fl::wait(0.01);
  }
  ~Window() { delete window; }
};

void Moves(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs the test display");
    return;
  }
  Window w(static_cast<int>(state.range(0)));
  const std::vector<std::pair<int, int>> places = {{640, 360}, {322, 182}, {958, 538}, {100, 300},
                                                   {1278, 300}, {700, 100}, {320, 540}, {500, 500}};
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = places[i++ % places.size()];
    Fl::e_x = Fl::e_x_root = p.first;
    Fl::e_y = Fl::e_y_root = p.second;
    benchmark::DoNotOptimize(w.window->handle(FL_MOVE));
  }
}
BENCHMARK(Moves)->Arg(1)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
