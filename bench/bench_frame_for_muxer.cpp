// The frame cycle's share of handing a 1920x1080 frame to an encoder: the output-size step (the frame
// itself, or a 1280x720 frame resized up) and the encoder's copy of the picture, beside the RGBA to
// I420 conversion of one frame measured in the same run.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "output/muxer.h"
#include "output/output_picture.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

cv::Mat random_frame(int width, int height) {
  cv::Mat frame(height, width, CV_8UC4);
  cv::randu(frame, 0, 255);
  return frame;
}

std::string temp_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/tavrik-bench-frame-for-muxer.XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

// A live encoder without sound (its own thread) at the output size. One picture a second keeps the
// encoding thread from competing with the measured copies for the two cores.
std::unique_ptr<Muxer> open_encoder(benchmark::State& state) {
  auto muxer = std::make_unique<Muxer>(false);
  MuxerSettings settings;
  settings.output = temp_dir() + "/frame_for_muxer.mkv";
  settings.width = kWidth;
  settings.height = kHeight;
  settings.fps = 1;
  settings.sample_rate = 0;
  if (muxer->InitMux(settings) != 0) state.SkipWithError("cannot open the output");
  return muxer;
}

void hand_over(benchmark::State& state, const cv::Mat& frame) {
  const std::unique_ptr<Muxer> muxer = open_encoder(state);
  cv::Mat scratch;
  double pts = 0;
  for (auto _ : state) {
    const cv::Mat picture = output_picture(frame, kWidth, kHeight, false, 0, 0, &scratch);
    if (!muxer->write_video(picture.data, picture.cols, picture.rows, static_cast<int>(picture.step),
                            PixelOrder::rgba, pts++))
      state.SkipWithError("the encoder did not take the picture");
  }
  muxer->FinishMux();
}

// A frame already at the output size: the step returns it and the encoder copies it.
void BM_FrameForMuxerSameSize1080p(benchmark::State& state) { hand_over(state, random_frame(kWidth, kHeight)); }
BENCHMARK(BM_FrameForMuxerSameSize1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1280x720 frame: resized up into the reused buffer, then copied by the encoder.
void BM_FrameForMuxerResize720pTo1080p(benchmark::State& state) { hand_over(state, random_frame(1280, 720)); }
BENCHMARK(BM_FrameForMuxerResize720pTo1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts on their own.
void BM_OutputPictureSameSize1080p(benchmark::State& state) {
  const cv::Mat frame = random_frame(kWidth, kHeight);
  cv::Mat scratch;
  for (auto _ : state) benchmark::DoNotOptimize(output_picture(frame, kWidth, kHeight, false, 0, 0, &scratch).data);
}
BENCHMARK(BM_OutputPictureSameSize1080p)->Unit(benchmark::kMicrosecond);

void BM_OutputPictureResize720pTo1080p(benchmark::State& state) {
  const cv::Mat frame = random_frame(1280, 720);
  cv::Mat scratch;
  for (auto _ : state) benchmark::DoNotOptimize(output_picture(frame, kWidth, kHeight, false, 0, 0, &scratch).data);
}
BENCHMARK(BM_OutputPictureResize720pTo1080p)->Unit(benchmark::kMillisecond);

void BM_MuxerWriteVideo1080p(benchmark::State& state) {
  const cv::Mat frame = random_frame(kWidth, kHeight);
  const std::unique_ptr<Muxer> muxer = open_encoder(state);
  double pts = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        muxer->write_video(frame.data, kWidth, kHeight, static_cast<int>(frame.step), PixelOrder::rgba, pts++));
  muxer->FinishMux();
}
BENCHMARK(BM_MuxerWriteVideo1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: one RGBA to I420 conversion of a 1080p frame into a buffer kept across iterations.
void BM_CvtColorRgbaToI420_1080p(benchmark::State& state) {
  const cv::Mat frame = random_frame(kWidth, kHeight);
  cv::Mat i420;
  for (auto _ : state) {
    cv::cvtColor(frame, i420, cv::COLOR_RGBA2YUV_I420);
    benchmark::DoNotOptimize(i420.data);
  }
}
BENCHMARK(BM_CvtColorRgbaToI420_1080p)->Unit(benchmark::kMillisecond);

struct Cleanup {
  ~Cleanup() { std::filesystem::remove_all(temp_dir()); }
} cleanup;

}  // namespace

BENCHMARK_MAIN();
