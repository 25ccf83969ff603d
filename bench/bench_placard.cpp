// Sending a start-up thumbnail to the placard program (57600 lines of one byte each), against the
// reference of one formatted write per byte.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "app/placard.h"

namespace {

std::vector<uint8_t> thumbnail() {
  std::vector<uint8_t> pixels(kPlacardThumbBytes);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31);
  return pixels;
}

void BM_PlacardThumbnail(benchmark::State& state) {
  auto pixels = thumbnail();
  FILE* sink = std::fopen("/dev/null", "w");
  PlacardLink link;
  link.Attach(sink);
  for (auto _ : state) link.Thumbnail(pixels.data(), pixels.size());
  link.Close();
}
BENCHMARK(BM_PlacardThumbnail);

void BM_ReferenceFprintfPerByte(benchmark::State& state) {
  auto pixels = thumbnail();
  FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    std::fprintf(sink, "image: %zu\n", pixels.size());
    for (uint8_t v : pixels) std::fprintf(sink, "%u\n", v);
    std::fflush(sink);
  }
  std::fclose(sink);
}
BENCHMARK(BM_ReferenceFprintfPerByte);

}  // namespace

BENCHMARK_MAIN();
