// Compositing at 1920x1080: a translucent sub-window, fitting frames to the output size, the
// embedded PIP and a region command, each beside a reference (a frame copy or the bare OpenCV call
// doing its core work) measured in the same run. OpenCV is held to one thread: budgets are per core.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "video/cairo_paint.h"
#include "video/frame_fit.h"
#include "video/pip.h"
#include "video/region_commands.h"
#include "video/sub_window.h"

namespace {

const int kW = 1920, kH = 1080;

// A picture with ramps and shapes, so resizing does real work.
cv::Mat picture(int w, int h) {
  cv::Mat m(h, w, CV_8UC4);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) m.at<cv::Vec4b>(i, j) = cv::Vec4b(j * 255 / w, i * 255 / h, 128, 255);
  cv::circle(m, cv::Point(w / 2, h / 2), h / 3, cv::Scalar(220, 180, 160, 255), cv::FILLED);
  return m;
}

void BM_RefFrameCopy(benchmark::State& state) {
  const cv::Mat src = picture(kW, kH);
  cv::Mat dst(kH, kW, CV_8UC4);
  for (auto _ : state) {
    src.copyTo(dst);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(BM_RefFrameCopy)->Unit(benchmark::kMillisecond);

// A 960x540 view of a 1080p source at alpha 0.5 into a 1080p host through its cairo context.
void BM_SubWindowHalfAlpha(benchmark::State& state) {
  cv::Mat host = picture(kW, kH);
  const cv::Mat source = picture(kW, kH);
  CairoOverMat cairo(host);
  SubWindowScratch scratch;
  SubWindowState s;
  s.host_id = 1;
  s.source_id = 2;
  s.x = 480;
  s.y = 270;
  s.width = 960;
  s.height = 540;
  s.overall_alpha = 0.5;
  for (auto _ : state) {
    if (draw_sub_window(host, cairo.get(), source, s, cv::Scalar::all(255), scratch) != 0) {
      state.SkipWithError("draw_sub_window failed");
      break;
    }
    flush_target(cairo.get());
    benchmark::DoNotOptimize(host.data);
  }
}
BENCHMARK(BM_SubWindowHalfAlpha)->Unit(benchmark::kMillisecond);

// The same, opaque: resize and paint only.
void BM_SubWindowOpaque(benchmark::State& state) {
  cv::Mat host = picture(kW, kH);
  const cv::Mat source = picture(kW, kH);
  CairoOverMat cairo(host);
  SubWindowScratch scratch;
  SubWindowState s;
  s.source_id = 2;
  s.x = 480;
  s.y = 270;
  s.width = 960;
  s.height = 540;
  for (auto _ : state) {
    draw_sub_window(host, cairo.get(), source, s, cv::Scalar::all(255), scratch);
    flush_target(cairo.get());
    benchmark::DoNotOptimize(host.data);
  }
}
BENCHMARK(BM_SubWindowOpaque)->Unit(benchmark::kMillisecond);

// Reference for the sub-window: the bare resize to 960x540 and OpenCV's weighted mix into the host.
void BM_RefResizeAndWeightedMix(benchmark::State& state) {
  cv::Mat host = picture(kW, kH);
  const cv::Mat source = picture(kW, kH);
  cv::Mat small;
  for (auto _ : state) {
    cv::resize(source, small, cv::Size(960, 540), 0, 0, cv::INTER_LINEAR);
    cv::Mat region = host(cv::Rect(480, 270, 960, 540));
    cv::addWeighted(small, 0.5, region, 0.5, 0, region);
    benchmark::DoNotOptimize(host.data);
  }
}
BENCHMARK(BM_RefResizeAndWeightedMix)->Unit(benchmark::kMillisecond);

// Crop scaling: a 1280x720 frame centred on a transparent 1920x1080 canvas.
void BM_FrameImagePad720pInto1080p(benchmark::State& state) {
  const cv::Mat in = picture(1280, 720);
  cv::Mat out;
  FitState fit;
  FitScratch scratch;
  for (auto _ : state) {
    frame_image(in, out, kW, kH, 0, 1, 1, 1, fit, scratch);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_FrameImagePad720pInto1080p)->Unit(benchmark::kMillisecond);

// Frame scaling: a 1280x720 frame already has the output's shape and is left alone.
void BM_FrameImageScale720pInto1080p(benchmark::State& state) {
  const cv::Mat in = picture(1280, 720);
  cv::Mat out;
  FitState fit;
  FitScratch scratch;
  for (auto _ : state) {
    frame_image(in, out, kW, kH, 1, 0, 1, 1, fit, scratch);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_FrameImageScale720pInto1080p)->Unit(benchmark::kMillisecond);

// Frame scaling of another shape: 1280x960 scaled by 1.125 to 1440x1080 between borders.
void BM_FrameImageScale4by3Into1080p(benchmark::State& state) {
  const cv::Mat in = picture(1280, 960);
  cv::Mat out;
  FitState fit;
  FitScratch scratch;
  for (auto _ : state) {
    frame_image(in, out, kW, kH, 1, 0, 1, 1, fit, scratch);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_FrameImageScale4by3Into1080p)->Unit(benchmark::kMillisecond);

void BM_RefResize4by3To1440x1080(benchmark::State& state) {
  const cv::Mat in = picture(1280, 960);
  cv::Mat out;
  for (auto _ : state) {
    cv::resize(in, out, cv::Size(1440, 1080), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_RefResize4by3To1440x1080)->Unit(benchmark::kMillisecond);

// The main PIP: a 1080p source at size 0.25 (480x270) into a 1080p host with its outline.
void BM_EmbeddedPip(benchmark::State& state) {
  cv::Mat host = picture(kW, kH);
  const cv::Mat pip = picture(kW, kH);
  PipSettings settings;
  PipScratch scratch;
  cv::Rect place;
  place_main_pip(host.size(), pip.size(), settings, place);
  for (auto _ : state) {
    draw_embedded_pip(host, pip, place, cv::Scalar(255, 255, 255), scratch);
    benchmark::DoNotOptimize(host.data);
  }
}
BENCHMARK(BM_EmbeddedPip)->Unit(benchmark::kMillisecond);

void BM_RefResizeToQuarter(benchmark::State& state) {
  const cv::Mat pip = picture(kW, kH);
  cv::Mat out;
  for (auto _ : state) {
    cv::resize(pip, out, cv::Size(480, 270), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_RefResizeToQuarter)->Unit(benchmark::kMillisecond);

// A Border command on a 1080p frame: everything outside a 960x540 region cleared.
void BM_RegionBorder(benchmark::State& state) {
  cv::Mat frame = picture(kW, kH);
  RegionCommands list;
  list.add(kBorder, 1, 480, 270, 960, 540, frame);
  RegionScratch scratch;
  CairoOverMat cairo(frame);
  for (auto _ : state) {
    apply_region_commands(list, 1, frame, cairo.get(), kW, kH, scratch);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_RegionBorder)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
