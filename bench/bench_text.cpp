// Text on a 1920x1080 frame: the time stamp with its box and a clock, and a text source's picture,
// each against the reference of one plain cairo text call of the same text.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cairo.h>

#include "fake_camera_host.h"
#include "video/text_draw.h"
#include "video/timestamp.h"

namespace {

// A black, opaque 1920x1080 picture with a cairo context that draws straight into its pixels. The
// surface wraps mat.data with the Mat's own row stride, so nothing is copied. Members are built in
// order: mat, then surface, then cr. The destructor frees the context before the surface, and the
// Mat, being a member, outlives both.
struct Frame {
  cv::Mat mat{1080, 1920, CV_8UC4, cv::Scalar(0, 0, 0, 255)};
  cairo_surface_t* surface = cairo_image_surface_create_for_data(mat.data, CAIRO_FORMAT_ARGB32, mat.cols, mat.rows,
                                                                 static_cast<int>(mat.step));
  cairo_t* cr = cairo_create(surface);
  ~Frame() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

void BM_TimestampWithClock(benchmark::State& state) {
  Frame f;
  TimestampSettings s;
  s.on = 1;
  s.format = "%Y/%M/%D %h:%m:%s (%frame) [%source] %tod";
  s.background = {0, 0, 0, 128};
  // The context is made once, outside the loop, so every iteration expands the same instant, the
  // same window and the source name "Stage".
  ExpandContext c = ExpandContext::Now();
  c.has_window = c.has_source = true;
  c.source_name = "Stage";
  TextEnvironment environment;
  for (auto _ : state) timestamp_frame(f.cr, s, c, 65, environment);
}
BENCHMARK(BM_TimestampWithClock)->Unit(benchmark::kMicrosecond);

void BM_ReferencePlainText(benchmark::State& state) {
  Frame f;
  // Font face and size are set once, so the loop times only one move and one text call per
  // iteration.
  cairo_select_font_face(f.cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(f.cr, 24);
  for (auto _ : state) {
    cairo_move_to(f.cr, 10, 56);
    cairo_show_text(f.cr, "2026/12/15 06:59:01 (000123) [Stage]");
  }
}
BENCHMARK(BM_ReferencePlainText)->Unit(benchmark::kMicrosecond);

void BM_TwentyLinesOfText(benchmark::State& state) {
  Frame f;
  std::string text;
  // Each of the 20 lines carries a colour tag, so the drawing parses markup as well as laying out
  // the lines.
  for (int i = 0; i < 20; ++i) text += "line " + std::to_string(i) + " of a chat with [color=yellow]colour\n";
  ExpandedText e;
  e.text = text;
  TextEnvironment env;
  TextDrawOptions o;
  for (auto _ : state) {
    // Declared inside the loop, so every call starts from 32.
    int size = 32;
    my_cairo_draw_text(f.cr, 0, 0, e, size, o, env);
  }
}
BENCHMARK(BM_TwentyLinesOfText)->Unit(benchmark::kMicrosecond);

}  // namespace

// A list-mode source (pipe or chat) showing 20 lines on a 1920x1080 picture.
void BM_ListModeTwentyLines(benchmark::State& state) {
  FakeCameraHost host(1920, 1080);
  Camera* source = host.Add("list");
  source->font_size = 48;
  source->height = 1080;
  source->list_mode = 1;
  // List mode draws the lines of line_list. The 20 lines are filled once, and each iteration draws
  // into the same target Mat.
  source->line_list = std::make_shared<LineList>();
  for (int i = 0; i < 20; ++i) source->line_list->lines.push_back("nick" + std::to_string(i) + ": a line of chat text number " + std::to_string(i));
  cv::Mat target(1080, 1920, CV_8UC4);
  for (auto _ : state) source->RenderTextToMat("", target);
}
BENCHMARK(BM_ListModeTwentyLines)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
