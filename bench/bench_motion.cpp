// The motion detector at 1080p with a square moving across a still picture: the detector's pass beside
// the same OpenCV calls (blur, difference, threshold, contours, polygons, rectangles) in a bare loop,
// which is what the pass cannot go below.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "analysis/motion.h"

namespace {

constexpr int kW = 1920, kH = 1080, kFrames = 16;

// Grey pictures of a textured background with an 80 x 80 white square a step further each time.
const std::vector<cv::Mat>& frames() {
  static const std::vector<cv::Mat> all = [] {
    std::vector<cv::Mat> v;
    cv::Mat background(kH, kW, CV_8UC1);
    cv::randu(background, 40, 60);
    for (int i = 0; i < kFrames; ++i) {
      cv::Mat f = background.clone();
      cv::rectangle(f, cv::Rect(200 + 40 * i, 400 + 10 * i, 80, 80), cv::Scalar(255), cv::FILLED);
      v.push_back(f);
    }
    return v;
  }();
  return all;
}

void BM_FindMovement(benchmark::State& state) {
  MotionState motion;
  size_t i = 0;
  for (auto _ : state) {
    MotionResult r = find_movement(frames()[i++ % kFrames], 100, MotionArea(), false, motion);
    benchmark::DoNotOptimize(r.found);
  }
}

void BM_BareOpenCvCalls(benchmark::State& state) {
  cv::Mat blurred, previous, difference;
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Point> polygon;
  size_t i = 0;
  for (auto _ : state) {
    cv::blur(frames()[i++ % kFrames], blurred, cv::Size(7, 7));
    if (!previous.empty()) {
      cv::absdiff(blurred, previous, difference);
      cv::threshold(difference, difference, 25, 255, cv::THRESH_BINARY);
      cv::findContours(difference, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
      int area = 0;
      for (const auto& c : contours) {
        cv::approxPolyDP(c, polygon, 3, true);
        area += cv::boundingRect(polygon).area();
      }
      benchmark::DoNotOptimize(area);
    }
    cv::swap(previous, blurred);
  }
}

BENCHMARK(BM_FindMovement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOpenCvCalls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);  // one thread, as the detection thread runs it
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
