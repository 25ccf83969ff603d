// A region command's quick text drawn into a 1920x1080 frame each cycle, plain and outlined, beside
// one frame copy and one plain cairo call showing the same text at the same size.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cairo.h>

#include "video/cairo_paint.h"
#include "video/quick_text_draw.h"

namespace {

struct Frame {
  cv::Mat mat{1080, 1920, CV_8UC4, cv::Scalar(0, 0, 0, 255)};
  CairoOverMat over{mat};
};

void BM_QuickText(benchmark::State& state) {
  Frame f;
  QuickTextSettings s;
  s.text = "Sample Text";
  s.size = 72;
  s.outline = state.range(0) != 0;
  const ExpandContext context = ExpandContext::Now();
  TextEnvironment environment;
  environment.frame = &f.mat;
  for (auto _ : state) draw_quick_text(f.over.get(), s, 200, 300, 4, context, environment);
  flush_target(f.over.get());
}
BENCHMARK(BM_QuickText)->Arg(0)->Arg(1)->ArgName("outline")->Unit(benchmark::kMicrosecond);

void BM_ReferencePlainCairoText(benchmark::State& state) {
  Frame f;
  cairo_t* cr = f.over.get();
  cairo_select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 72);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  for (auto _ : state) {
    cairo_move_to(cr, 200, 300 + 72 + 72);
    cairo_show_text(cr, "Sample Text");
  }
  flush_target(cr);
}
BENCHMARK(BM_ReferencePlainCairoText)->Unit(benchmark::kMicrosecond);

void BM_ReferenceFrameCopy(benchmark::State& state) {
  Frame f;
  cv::Mat copy(f.mat.size(), f.mat.type());
  for (auto _ : state) {
    f.mat.copyTo(copy);
    benchmark::DoNotOptimize(copy.data);
  }
}
BENCHMARK(BM_ReferenceFrameCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
