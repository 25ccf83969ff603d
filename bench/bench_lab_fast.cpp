// The exact L*a*b* conversions at 1920x1080, each way and round trip, beside the two cv::cvtColor calls
// they replace and a plain frame copy, in the same run. OpenCV is held to one thread: budgets are per core.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "video/lab_fast.h"

namespace {

const int kW = 1920, kH = 1080;

// Smooth ramps, solid shapes and mild noise, as a camera picture has.
const cv::Mat& picture() {
  // The frame is built once, on the first call, and then shared by every benchmark. Whichever
  // benchmark calls this first pays for the build inside its first timed iteration.
  static const cv::Mat frame = [] {
    cv::Mat m(kH, kW, CV_8UC4);
    for (int i = 0; i < kH; ++i)
      for (int j = 0; j < kW; ++j) m.at<cv::Vec4b>(i, j) = cv::Vec4b(j * 255 / kW, i * 255 / kH, 128, 255);
    cv::rectangle(m, cv::Rect(200, 150, 700, 600), cv::Scalar(30, 200, 40, 255), cv::FILLED);
    cv::circle(m, cv::Point(1300, 500), 300, cv::Scalar(220, 180, 160, 255), cv::FILLED);
    cv::Mat noise(kH, kW, CV_8UC4);
    // The upper bound of randu is exclusive, so the first three channels get noise of 0 to 11. The
    // fourth channel's range is 0 to 0, so alpha gains nothing.
    cv::randu(noise, cv::Scalar(0, 0, 0, 0), cv::Scalar(12, 12, 12, 0));
    // The uchar addition saturates, so a pixel value of 250 with noise 11 stops at 255 instead of
    // wrapping.
    m += noise;
    return m;
  }();
  return frame;
}

const char* kernel_name(LabKernel kernel) {
  // The names are indexed by the kernel value, which is 0, 1 or 2 as DenseRange passes it.
  const char* names[] = {"fastest", "avx2", "scalar"};
  return names[static_cast<int>(kernel)];
}

void BM_LabForward(benchmark::State& state) {
  const LabKernel kernel = static_cast<LabKernel>(state.range(0));
  cv::Mat lightness, ab;
  for (auto _ : state) {
    bgr_to_lab_planes(picture(), lightness, ab, kernel);
    benchmark::DoNotOptimize(ab.data);
  }
  state.SetLabel(kernel_name(kernel));
}
// DenseRange(0, 2) registers three instances, one for each kernel value.
BENCHMARK(BM_LabForward)->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

void BM_LabBackward(benchmark::State& state) {
  const LabKernel kernel = static_cast<LabKernel>(state.range(0));
  cv::Mat lightness, ab, out;
  // The planes are made once, before the loop, so that only the backward conversion is timed.
  bgr_to_lab_planes(picture(), lightness, ab);
  for (auto _ : state) {
    lab_planes_to_bgr(lightness, ab, out, kernel);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetLabel(kernel_name(kernel));
}
BENCHMARK(BM_LabBackward)->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

// What the lightness equalisation does around its work: there and back into the frame.
void BM_LabRoundTrip(benchmark::State& state) {
  // The clone keeps the shared picture intact. Each iteration converts the previous iteration's
  // result back into the same frame.
  cv::Mat frame = picture().clone(), lightness, ab;
  for (auto _ : state) {
    bgr_to_lab_planes(frame, lightness, ab);
    lab_planes_to_bgr(lightness, ab, frame);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_LabRoundTrip)->Unit(benchmark::kMillisecond);

void BM_RefCvtColorForward(benchmark::State& state) {
  cv::Mat lab;
  for (auto _ : state) {
    // The input has four channels, and the result is a three-channel Lab picture.
    cv::cvtColor(picture(), lab, cv::COLOR_BGR2Lab);
    benchmark::DoNotOptimize(lab.data);
  }
}
BENCHMARK(BM_RefCvtColorForward)->Unit(benchmark::kMillisecond);

void BM_RefCvtColorBackward(benchmark::State& state) {
  cv::Mat lab, out;
  cv::cvtColor(picture(), lab, cv::COLOR_BGR2Lab);
  for (auto _ : state) {
    // The 4 asks for four output channels, the same as the source frame.
    cv::cvtColor(lab, out, cv::COLOR_Lab2BGR, 4);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_RefCvtColorBackward)->Unit(benchmark::kMillisecond);

void BM_RefCvtColorRoundTrip(benchmark::State& state) {
  cv::Mat frame = picture().clone(), lab;
  for (auto _ : state) {
    cv::cvtColor(frame, lab, cv::COLOR_BGR2Lab);
    cv::cvtColor(lab, frame, cv::COLOR_Lab2BGR, 4);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_RefCvtColorRoundTrip)->Unit(benchmark::kMillisecond);

void BM_RefFrameCopy(benchmark::State& state) {
  // The copy is allocated up front with the picture's size and type, so copyTo does no allocation
  // in the loop.
  cv::Mat copy(kH, kW, CV_8UC4);
  for (auto _ : state) {
    picture().copyTo(copy);
    benchmark::DoNotOptimize(copy.data);
  }
}
BENCHMARK(BM_RefFrameCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
