// The per-source steps at 1920x1080 beside one frame copy measured in the same run: the chain with
// every setting neutral, each built-in filter, dynamic colouring with 8 and 128 entries, and one source
// with saturation, hue, contrast, a flip and digital zoom. OpenCV is held to one thread.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "video/color_it.h"
#include "video/filters.h"
#include "video/transition.h"
#include "video/video_effects.h"

namespace {

const int kW = 1920, kH = 1080;

// Smooth ramps, solid shapes and mild noise, as a camera picture has.
const cv::Mat& picture() {
  static const cv::Mat frame = [] {
    cv::Mat m(kH, kW, CV_8UC4);
    for (int i = 0; i < kH; ++i)
      for (int j = 0; j < kW; ++j) m.at<cv::Vec4b>(i, j) = cv::Vec4b(j * 255 / kW, i * 255 / kH, 128, 255);
    cv::rectangle(m, cv::Rect(200, 150, 700, 600), cv::Scalar(30, 200, 40, 255), cv::FILLED);
    cv::circle(m, cv::Point(1300, 500), 300, cv::Scalar(220, 180, 160, 255), cv::FILLED);
    cv::Mat noise(kH, kW, CV_8UC4);
    cv::randu(noise, cv::Scalar(0, 0, 0, 0), cv::Scalar(12, 12, 12, 0));
    m += noise;
    return m;
  }();
  return frame;
}

FilterContext sources() {
  return FilterContext{[](const std::string&) -> const cv::Mat* { return &picture(); }};
}

// Reference: the frame copy every steps' figure is set against.
void BM_RefFrameCopy(benchmark::State& state) {
  cv::Mat frame = picture().clone();
  for (auto _ : state) {
    picture().copyTo(frame);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_RefFrameCopy)->Unit(benchmark::kMillisecond);

// Filters at their neutral values and effects at theirs, as an untouched source runs them.
void BM_NeutralChain(benchmark::State& state) {
  std::vector<FilterParams> list;
  for (const char* name : {"Brightness", "Contrast", "Hue", "Blur", "Color Intensity", "Scale", "Crop"}) {
    list.emplace_back();
    make_filter_params(name, {}, list.back());
  }
  cv::Mat frame = picture().clone();
  FilterScratch filter_scratch;
  EffectScratch effect_scratch;
  const EffectSettings neutral;
  const FilterContext ctx = sources();
  for (auto _ : state) {
    run_filters(frame, list, ctx, filter_scratch);
    video_effects(frame, neutral, effect_scratch);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_NeutralChain)->Unit(benchmark::kMillisecond);

// Each built-in filter at changed settings, on a fresh copy of the picture (the copy is timed too).
void BM_Filter(benchmark::State& state) {
  const FilterDescriptor& d = filter_table()[static_cast<size_t>(state.range(0))];
  FilterParams f;
  make_filter_params(d.name, {"other"}, f);
  const std::string name = d.name;
  if (name == "Brightness" || name == "Contrast") f.p[0] = 0.6;
  if (name == "Hue" || name == "Saturation") f.p[0] = 1.2;
  if (name == "Color Intensity") f.p[0] = 0.8;
  if (name == "Blur") f.p[0] = 5;
  if (name == "Crop") f.p[0] = 0.25;
  if (name == "Scale") f.p[0] = f.p[1] = 0.5;
  if (name == "Gradient") f.p[3] = 64;
  state.SetLabel(name);
  cv::Mat frame = picture().clone();
  FilterScratch scratch;
  const FilterContext ctx = sources();
  for (auto _ : state) {
    picture().copyTo(frame);
    run_filters(frame, {f}, ctx, scratch);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_Filter)->DenseRange(0, 15)->Unit(benchmark::kMillisecond);

// Dynamic colouring with entries spread over the picture's colours (the copy is timed too).
void BM_ColorIt(benchmark::State& state) {
  ColorTable table;
  const int count = static_cast<int>(state.range(0));
  for (int k = 0; k < count; ++k) {
    ColorEntry e;
    e.r = static_cast<uint8_t>(k * 2);
    e.g = static_cast<uint8_t>(255 - k);
    e.b = static_cast<uint8_t>(128 + (k % 3) - 1);
    e.tol_r = e.tol_g = e.tol_b = 12;
    e.rep_a = 255;
    table.push(e);
  }
  cv::Mat frame = picture().clone();
  ColorItScratch scratch;
  for (auto _ : state) {
    picture().copyTo(frame);
    color_it(frame, table, scratch);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_ColorIt)->Arg(8)->Arg(128)->Unit(benchmark::kMillisecond);

// One source with saturation, hue, contrast, a horizontal flip and 1.5 times zoom (copy timed too).
void BM_BusySourceEffects(benchmark::State& state) {
  EffectSettings s;
  s.saturation = 1.3;
  s.hue = 0.9;
  s.contrast = 0.6;
  s.flip_horizontal = 1;
  s.zoom = 1.5;
  s.pan_x = 40;
  cv::Mat frame = picture().clone();
  EffectScratch scratch;
  for (auto _ : state) {
    picture().copyTo(frame);
    video_effects(frame, s, scratch);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_BusySourceEffects)->Unit(benchmark::kMillisecond);

// The busy source's effects one at a time (copy timed too): 0 saturation, 1 hue, 2 contrast, 3 flip,
// 4 zoom.
void BM_SingleEffect(benchmark::State& state) {
  EffectSettings s;
  const char* labels[] = {"saturation", "hue", "contrast", "flip", "zoom"};
  switch (state.range(0)) {
    case 0: s.saturation = 1.3; break;
    case 1: s.hue = 0.9; break;
    case 2: s.contrast = 0.6; break;
    case 3: s.flip_horizontal = 1; break;
    default: s.zoom = 1.5; break;
  }
  state.SetLabel(labels[state.range(0)]);
  cv::Mat frame = picture().clone();
  EffectScratch scratch;
  for (auto _ : state) {
    picture().copyTo(frame);
    video_effects(frame, s, scratch);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_SingleEffect)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// A blend transition frame (copy timed too).
void BM_BlendTransition(benchmark::State& state) {
  cv::Mat from = picture().clone();
  cv::flip(from, from, 1);
  cv::Mat frame = picture().clone();
  TransitionState t;
  t.kind = kTransitionBlend;
  long long cycle = 0;
  for (auto _ : state) {
    if (t.from < 0) transition_begin(t, 1);
    picture().copyTo(frame);
    transition_step(t, frame, from, nullptr, cycle++);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_BlendTransition)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
