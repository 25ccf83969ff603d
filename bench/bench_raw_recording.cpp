// Buffered recording: the frame-cycle side of one recorded 1920x1080 frame (scaling, channel swap and
// hand-off to the queue) beside a bare cv::cvtColor and a frame copy, and the writer thread keeping
// up with 30 s of 1280x720 at 33 fps into a file in /tmp, beside plain write() calls of the same
// bytes. OpenCV is held to one thread: the budgets are per core.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/clock.h"
#include "output/buffered_stream.h"
#include "output/raw_video.h"
#include "output/save_fifo.h"

namespace {

cv::Mat rgba_picture(int w, int h) {
  cv::Mat m(h, w, CV_8UC4);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) m.at<cv::Vec4b>(i, j) = cv::Vec4b(j * 255 / w, i * 255 / h, 128, 255);
  cv::Mat noise(h, w, CV_8UC4);
  cv::randu(noise, cv::Scalar(0, 0, 0, 0), cv::Scalar(12, 12, 12, 0));
  return m + noise;
}

// ---- Producer side, per recorded 1920x1080 frame ----

// The stream writes to /dev/null so that only the frame cycle's share is measured; every frame is
// 40 ms after the previous one, so none is thinned out.
void producer(benchmark::State& state, int src_w, int src_h) {
  const cv::Mat frame = rgba_picture(src_w, src_h);
  int64_t clock = 0;
  BufferedStream stream([&clock] { return clock; });
  BufferedStream::FrameParams p;
  p.output_width = 1920;
  p.output_height = 1080;
  p.fps = 25;
  int64_t queued = 0, dropped = 0;
  for (auto _ : state) {
    p.frame_time_ms = clock;
    clock += 40;
    const BufferedStream::Result r = stream.record(frame, "/dev/null", p);
    if (r == BufferedStream::Result::queued) ++queued;
    else if (r != BufferedStream::Result::dropped_spacing) ++dropped;  // the first frame is spaced out
  }
  stream.close();
  state.counters["queued"] = static_cast<double>(queued);
  state.counters["dropped"] = static_cast<double>(dropped);
}

void BM_RecordFrame1080pFrom720p(benchmark::State& state) { producer(state, 1280, 720); }
BENCHMARK(BM_RecordFrame1080pFrom720p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordFrame1080pFrom1440x1080(benchmark::State& state) { producer(state, 1440, 1080); }
BENCHMARK(BM_RecordFrame1080pFrom1440x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordFrame1080pSameSize(benchmark::State& state) { producer(state, 1920, 1080); }
BENCHMARK(BM_RecordFrame1080pSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefCvtColor1080p(benchmark::State& state) {
  const cv::Mat frame = rgba_picture(1920, 1080);
  cv::Mat out(1080, 1920, CV_8UC4);
  for (auto _ : state) {
    cv::cvtColor(frame, out, cv::COLOR_RGBA2BGRA);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_RefCvtColor1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scaling alone, as bare OpenCV does it: what the 720p case cannot go below.
void BM_RefResize720pTo1080p(benchmark::State& state) {
  const cv::Mat frame = rgba_picture(1280, 720);
  cv::Mat out(1080, 1920, CV_8UC4);
  for (auto _ : state) {
    cv::resize(frame, out, out.size(), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_RefResize720pTo1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefFrameCopy1080p(benchmark::State& state) {
  const cv::Mat frame = rgba_picture(1920, 1080);
  cv::Mat out(1080, 1920, CV_8UC4);
  for (auto _ : state) {
    std::memcpy(out.data, frame.data, frame.total() * 4);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_RefFrameCopy1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Writer side: 990 frames of 1280x720 at 33 fps ----

constexpr int kWriterW = 1280, kWriterH = 720, kWriterFrames = 990;

std::string writer_path() { return "/tmp/tavrik_bench_raw_" + std::to_string(::getpid()) + ".bin"; }

// The frame cycle's pace: frame i is handed over at i * 1000 / 33 ms after the start.
void BM_WriterKeepsUpAt33Fps(benchmark::State& state) {
  const cv::Mat frame = rgba_picture(kWriterW, kWriterH);
  const std::string path = writer_path();
  for (auto _ : state) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
    if (write_video_header(fd.get(), kWriterW, kWriterH, 4, 33) != RawStatus::ok) {
      state.SkipWithError("cannot create the file in /tmp");
      break;
    }
    SaveFIFO fifo(fd.get(), kWriterW, kWriterH, 4, 0);
    const int64_t start = monotonic_us();
    int max_waiting = 0;
    for (int i = 0; i < kWriterFrames; ++i) {
      const int64_t due = start + int64_t{i} * 1000000 / 33;
      sleep_us(due - monotonic_us());
      const int waiting = fifo.waiting();
      if (waiting > max_waiting) max_waiting = waiting;
      fifo.Save(frame.data, 30 + int64_t{i} * 1000 / 33, 0);
    }
    fifo.stop();
    const double seconds = (monotonic_us() - start) / 1e6;
    const RawVideoInfo info = inspect_raw_video(fd.get());
    state.counters["records"] = static_cast<double>(info.records);
    state.counters["drops"] = static_cast<double>(fifo.dropped_full() + fifo.dropped_spacing());
    state.counters["max_waiting"] = max_waiting;
    state.counters["MB/s"] = info.file_size / 1e6 / seconds;
    if (info.records != kWriterFrames || info.trailing_bytes != 0)
      state.SkipWithError("records missing from the file");
    fd.reset();
    std::remove(path.c_str());
  }
}
BENCHMARK(BM_WriterKeepsUpAt33Fps)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Reference: the same 990 records written by plain write() calls as fast as the disk takes them.
void BM_RefPlainWrites(benchmark::State& state) {
  const cv::Mat frame = rgba_picture(kWriterW, kWriterH);
  const std::string path = writer_path();
  for (auto _ : state) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    write_video_header(fd.get(), kWriterW, kWriterH, 4, 33);
    const int64_t start = monotonic_us();
    for (int i = 0; i < kWriterFrames; ++i) write_frame(fd.get(), frame.data, int64_t{kWriterW} * kWriterH * 4, i);
    ::fdatasync(fd.get());
    const double seconds = (monotonic_us() - start) / 1e6;
    state.counters["MB/s"] = (16 + kWriterFrames * (8 + int64_t{kWriterW} * kWriterH * 4)) / 1e6 / seconds;
    fd.reset();
    std::remove(path.c_str());
  }
}
BENCHMARK(BM_RefPlainWrites)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
