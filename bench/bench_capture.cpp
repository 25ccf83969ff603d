// The capture step of an untouched 1920x1080 capture source, against its reference: one BGR to RGBA
// conversion plus one frame copy, measured side by side; and the same step for a media file, whose
// pictures arrive already in RGBA, against one frame copy.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "sources/camera.h"
#include "sources/camera_host.h"
#include "sources/source_table.h"

// Reaches the device of a source so that frames can be handed over without a real capture thread.
struct CameraAccess {
  static std::shared_ptr<CaptureDevice>& Device(Camera& c) { return c.device_; }
};

namespace {

class BenchHost : public CameraHost {
 public:
  int PreferredWidth() const override { return 1920; }
  int PreferredHeight() const override { return 1080; }
  double FrameRateSetting() const override { return 30; }
  SourceTable& Sources() override { return table; }
  long long CycleNumber() const override { return cycle; }
  void SetErrorMessage(const std::string&, double) override {}
  bool ScanForDuplicateCameras(const std::string&) override { return false; }
  SourceTable table;
  long long cycle = 0;
};

cv::Mat camera_picture() {
  cv::Mat bgr(1080, 1920, CV_8UC3);
  cv::randu(bgr, cv::Scalar::all(0), cv::Scalar::all(255));
  return bgr;
}

// Makes `camera` a capture source whose capture thread is "running": frames are handed over by the
// benchmark through the returned device.
std::shared_ptr<CaptureDevice> attach_device(Camera& camera) {
  camera.kind = SourceKind::Capture;
  auto device = std::make_shared<CaptureDevice>();
  device->opened = true;
  device->state = 1;
  CameraAccess::Device(camera) = device;
  return device;
}

void BM_CaptureStepUntouchedSource(benchmark::State& state) {
  BenchHost host;
  Camera camera(&host, 0, "blank://", -1, 30, 1920, 1080, {}, {255, 255, 255, 255}, 0);
  const std::shared_ptr<CaptureDevice> device = attach_device(camera);
  const cv::Mat picture = camera_picture();
  for (auto _ : state) {
    cv::Mat incoming = picture;  // a header over the same pixels: nothing is copied here
    device->Publish(incoming);   // a fresh frame, as the thread leaves it
    ++host.cycle;
    camera.Capture(0);
    benchmark::DoNotOptimize(camera.frame.data);
  }
  device->state = 0;
  if (camera.kind != SourceKind::Capture || camera.frame.size() != cv::Size(1920, 1080)) {
    state.SkipWithError("the source did not stay an untouched capture source");
  }
}
BENCHMARK(BM_CaptureStepUntouchedSource)->Unit(benchmark::kMillisecond);

void BM_CaptureStepUntouchedMediaPicture(benchmark::State& state) {
  BenchHost host;
  Camera camera(&host, 0, "blank://", -1, 30, 1920, 1080, {}, {255, 255, 255, 255}, 0);
  const std::shared_ptr<CaptureDevice> device = attach_device(camera);
  cv::Mat rgba;
  cv::cvtColor(camera_picture(), rgba, cv::COLOR_BGR2RGBA);
  // Two pictures taking turns, as the decoder fills the buffer the capture step gave back.
  cv::Mat pictures[2] = {rgba, rgba.clone()};
  int turn = 0;
  for (auto _ : state) {
    cv::Mat incoming = pictures[turn ^= 1];
    device->Publish(incoming, true);
    ++host.cycle;
    camera.Capture(0);
    benchmark::DoNotOptimize(camera.frame.data);
  }
  device->state = 0;
  if (!camera.FrameIsClean() || camera.frame.size() != cv::Size(1920, 1080)) {
    state.SkipWithError("the source did not stay an untouched capture source");
  }
}
BENCHMARK(BM_CaptureStepUntouchedMediaPicture)->Unit(benchmark::kMillisecond);

void BM_ReferenceCopy(benchmark::State& state) {
  cv::Mat rgba, copy;
  cv::cvtColor(camera_picture(), rgba, cv::COLOR_BGR2RGBA);
  for (auto _ : state) {
    rgba.copyTo(copy);
    benchmark::DoNotOptimize(copy.data);
  }
}
BENCHMARK(BM_ReferenceCopy)->Unit(benchmark::kMillisecond);

void BM_ReferenceConvertAndCopy(benchmark::State& state) {
  cv::Mat bgr = camera_picture(), rgba, copy;
  for (auto _ : state) {
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    rgba.copyTo(copy);
    benchmark::DoNotOptimize(copy.data);
  }
}
BENCHMARK(BM_ReferenceConvertAndCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
