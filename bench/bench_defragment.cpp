// The rewrite of a finished live file (written in half-second fragments) into one with a single index,
// beside the ffmpeg command line doing the same stream copy ("-c copy") in the same run. The file is a
// 60-second 1280x720 H.264 + AAC take made by ffmpeg in the fragments live takes use.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "output/mov_defragment.h"

namespace {

const std::string& fragmented_take() {
  static const std::string path = [] {
    char pattern[] = "/tmp/tavrik-bench-defragment.XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string file = dir + "/take.mov";
    const std::string command =
        "ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=30 -f lavfi -i sine=frequency=440:sample_rate=44100 "
        "-t 60 -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p -c:a aac "
        "-movflags +frag_keyframe+empty_moov+default_base_moof -frag_duration 500000 -y '" + file + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "Error: cannot make the fragmented take\n");
    return file;
  }();
  return path;
}

void copy_take(const std::string& to) {
  std::filesystem::copy_file(fragmented_take(), to, std::filesystem::copy_options::overwrite_existing);
}

void BM_DefragmentTake60s(benchmark::State& state) {
  const std::string work = fragmented_take() + ".work.mov";
  for (auto _ : state) {
    state.PauseTiming();
    copy_take(work);
    state.ResumeTiming();
    std::string error;
    if (!defragment_file(work, "mov", &error)) state.SkipWithError(error.c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(fragmented_take())));
}
BENCHMARK(BM_DefragmentTake60s)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the ffmpeg command line's stream copy of the same file into a plain MOV.
void BM_FfmpegCopyTake60s(benchmark::State& state) {
  const std::string work = fragmented_take() + ".work.mov";
  const std::string out = fragmented_take() + ".copy.mov";
  for (auto _ : state) {
    state.PauseTiming();
    copy_take(work);
    state.ResumeTiming();
    if (std::system(("ffmpeg -v error -i '" + work + "' -c copy -y '" + out + "'").c_str()) != 0)
      state.SkipWithError("ffmpeg failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(fragmented_take())));
}
BENCHMARK(BM_FfmpegCopyTake60s)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
