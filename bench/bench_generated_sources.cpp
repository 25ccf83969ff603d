// Capture steps of generated sources at 1920x1080 against a frame copy: unchanged dynamic, alert and
// list texts; a frame file written at 60 pictures a second (pictures taken per second); and the worst
// capture step of a slideshow of 4000x3000 JPEG pictures against the median.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

#include "common/clock.h"
#include "fake_camera_host.h"
#include "sources/line_list.h"
#include "temp_work_dir.h"

namespace {

void BM_FrameCopy(benchmark::State& state) {
  cv::Mat a(1080, 1920, CV_8UC4, cv::Scalar(1, 2, 3, 4)), b;
  a.copyTo(b);
  for (auto _ : state) {
    a.copyTo(b);
    benchmark::DoNotOptimize(b.data);
  }
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond);

// An unchanged text source of each kind, captured once per iteration (a new cycle each time).
void capture_unchanged(benchmark::State& state, const std::string& address, bool list) {
  TempWorkDir dir;
  std::ofstream("alert.txt") << "an alert\nwith two lines";
  FakeCameraHost host(1920, 1080);
  Camera* source = host.Add(address);
  if (list) {
    source->list_mode = 1;
    source->line_list = std::make_shared<LineList>();
    for (int i = 0; i < 20; ++i) source->line_list->Add("nick" + std::to_string(i) + ": a line of chat " + std::to_string(i));
  }
  host.Cycle({source});
  for (auto _ : state) host.Cycle({source});
}
void BM_CaptureUnchangedDynamicText(benchmark::State& state) { capture_unchanged(state, "dynamic://Title %Y", false); }
void BM_CaptureUnchangedAlert(benchmark::State& state) { capture_unchanged(state, "alert://alert.txt:0:0:-1:1:", false); }
void BM_CaptureUnchangedList(benchmark::State& state) { capture_unchanged(state, "list", true); }
BENCHMARK(BM_CaptureUnchangedDynamicText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureUnchangedAlert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureUnchangedList)->Unit(benchmark::kMicrosecond);

// A writer puts a 1080p picture into the frame file 60 times a second (when the last was taken); the
// source's capture step runs every 10 ms as the frame cycle would. Reports pictures taken per second.
void BM_FrameFileSixtyPerSecond(benchmark::State& state) {
  TempWorkDir dir;
  const int w = 1920, h = 1080;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4, 77);
  {
    std::ofstream out("f.sff", std::ios::binary);
    const int32_t header[4] = {0, w, h, 4};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  }
  FakeCameraHost host(w, h);
  Camera* source = host.Add("sff://f.sff");
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
      const int fd = ::open("f.sff", O_RDWR);
      int64_t next = monotonic_us();
      while (!stop) {
        int32_t flag = 1;
        if (::pread(fd, &flag, 4, 0) == 4 && flag == 0 &&
            ::pwrite(fd, pixels.data(), pixels.size(), 16) == static_cast<ssize_t>(pixels.size())) {
          flag = 1;
          if (::pwrite(fd, &flag, 4, 0) == 4) ++written;
        }
        next += 1000000 / 60;
        const int64_t wait = next - monotonic_us();
        if (wait > 0) sleep_us(wait);
      }
      ::close(fd);
    });
    const uint64_t before = source->CleanPicture();
    const int64_t start = monotonic_us();
    while (monotonic_us() - start < 5000000) {
      host.Cycle({source});
      sleep_us(10000);
    }
    stop = true;
    writer.join();
    state.counters["taken_per_s"] = (source->CleanPicture() - before) / 5.0;
    state.counters["written_per_s"] = written / 5.0;
  }
}
BENCHMARK(BM_FrameFileSixtyPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

// Capture steps while a slideshow of 4000x3000 JPEG pictures changes picture every 0.3 s.
void BM_SlideshowLargePictures(benchmark::State& state) {
  TempWorkDir dir;
  cv::Mat picture(3000, 4000, CV_8UC3);
  cv::randu(picture, 0, 255);
  cv::imwrite("a.jpg", picture);
  picture.setTo(cv::Scalar(10, 200, 30));
  cv::imwrite("b.jpg", picture);
  std::ofstream("list.txt") << "a.jpg:0.3\nb.jpg:0.3\n";
  FakeCameraHost host(1920, 1080);
  Camera* source = host.Add("slideshow://list.txt");
  for (auto _ : state) {
    std::vector<double> steps;
    const int64_t start = monotonic_us();
    while (monotonic_us() - start < 4000000) {
      const int64_t t = monotonic_us();
      host.Cycle({source});
      steps.push_back(static_cast<double>(monotonic_us() - t));
      sleep_us(10000);
    }
    std::sort(steps.begin(), steps.end());
    const double median = steps[steps.size() / 2];
    state.counters["median_us"] = median;
    state.counters["max_us"] = steps.back();
    state.counters["max_over_median"] = steps.back() / std::max(1.0, median);
  }
}
BENCHMARK(BM_SlideshowLargePictures)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
