// What the buttons' first show costs at start-up: reading "shortcuts.txt" and "relabel.txt" of
// 10,000 (and 100,000) lines each and looking up 300 button paths, beside only reading the two files (the floor).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "ui/button_store.h"

namespace {

struct Files {
  std::string dir;
  std::vector<std::string> paths;
  explicit Files(int lines) {
    char name[] = "/tmp/tavrik-bench-buttons-XXXXXX";
    dir = mkdtemp(name);
    std::ofstream shortcuts(dir + "/shortcuts.txt"), labels(dir + "/relabel.txt");
    for (int i = 0; i < lines; ++i) {
      const std::string path = "Button " + std::to_string(i) + "|Thumbnail " + std::to_string(i % 128) + "|Tavrik";
      shortcuts << path << "\t" << (262144 + 'a' + i % 26) << "\n";
      labels << path << "\tLabel " << i << "\n";
    }
    for (int i = 0; i < 300; ++i) paths.push_back("Button " + std::to_string(i * 33) + "|Thumbnail " +
                                                  std::to_string((i * 33) % 128) + "|Tavrik");
  }
  ~Files() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

// The files of 10,000 lines (the first-show budget) and of 100,000 (the start-up cost of huge ones).
Files& files(int lines) {
  static Files ten(10000), hundred(100000);
  return lines == 10000 ? ten : hundred;
}

void BM_ReadBothFilesOnly(benchmark::State& state) {
  for (auto _ : state) {
    std::string a, b;
    read_text_file(files(static_cast<int>(state.range(0))).dir + "/shortcuts.txt", a);
    read_text_file(files(static_cast<int>(state.range(0))).dir + "/relabel.txt", b);
    benchmark::DoNotOptimize(a.size() + b.size());
  }
}
BENCHMARK(BM_ReadBothFilesOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadAndFirstShowOf300Buttons(benchmark::State& state) {
  for (auto _ : state) {
    const Files& f = files(static_cast<int>(state.range(0)));
    ButtonStore store;
    store.Load(f.dir);
    int found = 0;
    std::string label;
    for (const std::string& path : f.paths) {
      found += store.ShortcutFor(path) != 0;
      found += store.LabelFor(path, &label);
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_LoadAndFirstShowOf300Buttons)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
