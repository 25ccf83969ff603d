// The integer area-averaging downscale of 8-bit RGBA frames beside cv::resize with INTER_AREA (what it
// replaces) and with INTER_LINEAR (the speed it aims at), same sizes, same run. OpenCV on one thread.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>

#include "video/area_resize.h"
#include "video/cubic_resize.h"

namespace {

struct Pair {
  cv::Size src, dst;
};
const Pair kPairs[] = {{{1280, 720}, {1000, 562}}, {{1920, 1080}, {1000, 562}}};

// Smooth ramps, a few solid shapes and mild noise, as a camera picture has.
cv::Mat picture(cv::Size size) {
  cv::Mat m(size, CV_8UC4);
  for (int i = 0; i < size.height; ++i)
    for (int j = 0; j < size.width; ++j)
      m.at<cv::Vec4b>(i, j) = cv::Vec4b(j * 255 / size.width, i * 255 / size.height, 128, 255);
  cv::rectangle(m, cv::Rect(size.width / 10, size.height / 7, size.width / 3, size.height / 2),
                cv::Scalar(30, 200, 40, 255), cv::FILLED);
  cv::circle(m, cv::Point(size.width * 2 / 3, size.height / 2), size.height / 4, cv::Scalar(220, 180, 160, 255),
             cv::FILLED);
  cv::Mat noise(size, CV_8UC4);
  cv::randu(noise, cv::Scalar(0, 0, 0, 0), cv::Scalar(12, 12, 12, 0));
  m += noise;
  return m;
}

void label(benchmark::State& state, const Pair& p, const char* what) {
  state.SetLabel(std::to_string(p.src.width) + "x" + std::to_string(p.src.height) + "->" +
                 std::to_string(p.dst.width) + "x" + std::to_string(p.dst.height) + " " + what);
}

void BM_AreaResize(benchmark::State& state) {
  const Pair& p = kPairs[state.range(0)];
  const AreaKernel kernel = state.range(1) ? AreaKernel::scalar : AreaKernel::fastest;
  const cv::Mat src = picture(p.src);
  AreaResizer cache;
  cv::Mat dst;
  for (auto _ : state) {
    area_resize(src, dst, p.dst, cache, kernel);
    benchmark::DoNotOptimize(dst.data);
  }
  label(state, p, state.range(1) ? "plain code" : "fastest");
}
BENCHMARK(BM_AreaResize)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_RefOpenCvResize(benchmark::State& state) {
  const Pair& p = kPairs[state.range(0)];
  const int interpolation = state.range(1) ? cv::INTER_LINEAR : cv::INTER_AREA;
  const cv::Mat src = picture(p.src);
  cv::Mat dst;
  for (auto _ : state) {
    cv::resize(src, dst, p.dst, 0, 0, interpolation);
    benchmark::DoNotOptimize(dst.data);
  }
  label(state, p, state.range(1) ? "INTER_LINEAR" : "INTER_AREA");
}
BENCHMARK(BM_RefOpenCvResize)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// Enlarging for the display: a 1280x720 picture shown 1864x1048 (a 1918x1048 window), by the fixed-point
// bicubic code and by cv::resize's INTER_CUBIC, each on one thread and on the default thread count.
void BM_CubicResize(benchmark::State& state) {
  cv::Mat src(720, 1280, CV_8UC4), dst;
  cv::randu(src, 0, 255);
  CubicResizer cache;
  for (auto _ : state) {
    cubic_resize(src, dst, cv::Size(1864, 1048), cache);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(BM_CubicResize)->Unit(benchmark::kMillisecond);

void BM_RefOpenCvCubic(benchmark::State& state) {
  const int threads = cv::getNumThreads();
  cv::setNumThreads(static_cast<int>(state.range(0)));
  cv::Mat src(720, 1280, CV_8UC4), dst;
  cv::randu(src, 0, 255);
  for (auto _ : state) {
    cv::resize(src, dst, cv::Size(1864, 1048), 0, 0, cv::INTER_CUBIC);
    benchmark::DoNotOptimize(dst.data);
  }
  state.SetLabel(state.range(0) == 1 ? "one thread" : "default threads");
  cv::setNumThreads(threads);
}
BENCHMARK(BM_RefOpenCvCubic)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
