// Encoder and muxer costs beside their references in the same run: a live 1280x720 30 fps H.264
// encode (preset veryfast) per frame against the ffmpeg command line doing the same encode from raw
// RGBA, and the RGBA to I420 picture conversion against cv::cvtColor to I420.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "output/muxer.h"
#include "output/muxer_streams.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFps = 30, kRate = 44100;
constexpr int kFramesPerRun = 60;

// A moving pattern with some detail, so the encoder has real work: kFramesPerRun pictures.
const std::vector<cv::Mat>& pictures() {
  static const std::vector<cv::Mat> frames = [] {
    std::vector<cv::Mat> out;
    cv::Mat noise(kHeight, kWidth, CV_8UC4);
    cv::randu(noise, 0, 40);
    for (int i = 0; i < kFramesPerRun; ++i) {
      cv::Mat frame(kHeight, kWidth, CV_8UC4, cv::Scalar(30, 60, 90, 255));
      cv::circle(frame, {100 + i * 15, 360}, 120, cv::Scalar(250, 200, 20, 255), -1);
      cv::rectangle(frame, cv::Rect(900 - i * 8, 100, 200, 300), cv::Scalar(20, 220, 120, 255), -1);
      frame += noise;
      out.push_back(frame);
    }
    return out;
  }();
  return frames;
}

std::string temp_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/tavrik-bench-muxer.XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

// The live path: one picture handed over and one 1/30 s sound block per frame (the block makes the
// muxer encode exactly one picture), into an H.264 + AAC mp4 file.
void BM_MuxerLive720pPerFrame(benchmark::State& state) {
  const auto& frames = pictures();
  std::vector<int16_t> block(2 * kRate / kFps, 0);
  const std::string file = temp_dir() + "/live.mp4";
  for (auto _ : state) {
    Muxer muxer(false);
    MuxerSettings settings;
    settings.output = file;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.fps = kFps;
    settings.sample_rate = kRate;
    settings.channels = 2;
    if (muxer.InitMux(settings) != 0) state.SkipWithError("cannot open the output");
    for (int i = 0; i < kFramesPerRun; ++i) {
      muxer.write_video(frames[i].data, kWidth, kHeight, static_cast<int>(frames[i].step), PixelOrder::rgba, i);
      muxer.write_audio(block.data(), kRate / kFps);
    }
    muxer.FinishMux();
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerRun);
}
BENCHMARK(BM_MuxerLive720pPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Reference: the ffmpeg command line encoding the same raw RGBA frames with the same settings.
void BM_FfmpegCommandLine720pPerFrame(benchmark::State& state) {
  const auto& frames = pictures();
  const std::string file = temp_dir() + "/cli.mp4";
  const std::string command =
      "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1280x720 -r 30 -i - -f s16le -ar 44100 -ac 2 "
      "-t 2 -i /dev/zero -c:v libx264 -preset veryfast -b:v 648000 -g 30 -c:a aac -b:a 128k -shortest '" +
      file + "'";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) state.SkipWithError("cannot start ffmpeg");
    for (int i = 0; i < kFramesPerRun; ++i) fwrite(frames[i].data, 1, frames[i].total() * 4, pipe);
    pclose(pipe);
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerRun);
}
BENCHMARK(BM_FfmpegCommandLine720pPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

AVFrame* i420_frame(int width, int height) {
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  av_frame_get_buffer(frame, 0);
  return frame;
}

void BM_PictureConverterRgbaToI420(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  cv::Mat rgba(height, width, CV_8UC4);
  cv::randu(rgba, 0, 255);
  AVFrame* frame = i420_frame(width, height);
  PictureConverter converter;
  for (auto _ : state) {
    converter.convert(rgba.data, width, height, static_cast<int>(rgba.step), PixelOrder::rgba, frame);
    benchmark::DoNotOptimize(frame->data[0][0]);
  }
  av_frame_free(&frame);
}
BENCHMARK(BM_PictureConverterRgbaToI420)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// Reference: OpenCV's conversion to I420 into a buffer kept across iterations.
void BM_CvtColorRgbaToI420(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  cv::Mat rgba(height, width, CV_8UC4);
  cv::randu(rgba, 0, 255);
  cv::Mat i420;
  for (auto _ : state) {
    cv::cvtColor(rgba, i420, cv::COLOR_RGBA2YUV_I420);
    benchmark::DoNotOptimize(i420.data);
  }
}
BENCHMARK(BM_CvtColorRgbaToI420)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

struct Cleanup {
  ~Cleanup() { std::filesystem::remove_all(temp_dir()); }
} cleanup;

}  // namespace

BENCHMARK_MAIN();
