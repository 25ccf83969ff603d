// The desktop grab at 1920x1080 (read, conversion to opaque RGBA, tutorial overlay, pointer) against
// its reference in the same run: one MIT-SHM read of the root window plus one OpenCV colour conversion.
// Needs an X display (run under tests/harness/with_services.sh). Also counts the allocations per grab.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cstdlib>

#include "sources/desktop_grabber.h"
#include "sources/x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

// Every malloc and posix_memalign of this program is counted (OpenCV allocates through them), so that
// a grab that allocates shows in its counters.
std::atomic<long long> g_allocations{0}, g_large_allocations{0};
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);
extern "C" void* malloc(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (size >= (1 << 20)) g_large_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (size >= (1 << 20)) g_large_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = __libc_memalign(alignment, size);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

bool screen_ready(benchmark::State& state) {
  int w = 0, h = 0;
  if (!x11_screen_size(&w, &h)) {
    state.SkipWithError("no X display (run under tests/harness/with_services.sh)");
    return false;
  }
  if (w < kWidth || h < kHeight) {
    state.SkipWithError("the screen is smaller than 1920x1080");
    return false;
  }
  return true;
}

void count_allocations(benchmark::State& state, long long before, long long large_before) {
  const double grabs = static_cast<double>(state.iterations());
  state.counters["allocs_per_grab"] = (g_allocations.load() - before) / grabs;
  state.counters["large_allocs_per_grab"] = (g_large_allocations.load() - large_before) / grabs;
}

void desktop_grab(benchmark::State& state, int render_mouse, int tutorial_mode) {
  if (!screen_ready(state)) return;
  DesktopGrabber desktop;
  desktop.area = {0, 0, kWidth, kHeight};
  desktop.render_mouse = render_mouse;
  desktop.tutorial_mode = tutorial_mode;
  if (desktop.Grab(1, kWidth, kHeight) != 0) {  // the buffers are made here, as on the first cycle
    state.SkipWithError("the grab failed");
    return;
  }
  const long long before = g_allocations.load(), large_before = g_large_allocations.load();
  for (auto _ : state) {
    desktop.Grab(1, kWidth, kHeight);
    benchmark::DoNotOptimize(desktop.image.data);
  }
  count_allocations(state, before, large_before);
}

void BM_DesktopGrabTutorialAndPointer(benchmark::State& state) { desktop_grab(state, 1, 1); }
BENCHMARK(BM_DesktopGrabTutorialAndPointer)->Unit(benchmark::kMillisecond);

void BM_DesktopGrabPointer(benchmark::State& state) { desktop_grab(state, 1, 0); }
BENCHMARK(BM_DesktopGrabPointer)->Unit(benchmark::kMillisecond);

void BM_DesktopGrabPlain(benchmark::State& state) { desktop_grab(state, 0, 0); }
BENCHMARK(BM_DesktopGrabPlain)->Unit(benchmark::kMillisecond);

// The reference, written directly against Xlib: an X shared-memory image of the screen read with
// XShmGetImage, then cv::cvtColor from blue-green-red-x to RGBA into a kept frame.
void reference(benchmark::State& state, bool convert) {
  if (!screen_ready(state)) return;
  Display* display = XOpenDisplay(nullptr);
  if (!display || !XShmQueryExtension(display)) {
    state.SkipWithError("no MIT-SHM");
    if (display) XCloseDisplay(display);
    return;
  }
  const int screen = DefaultScreen(display);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  nullptr, &shm, kWidth, kHeight);
  shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = False;
  XShmAttach(display, &shm);
  XSync(display, False);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  cv::Mat rgba(kHeight, kWidth, CV_8UC4);
  const long long before = g_allocations.load(), large_before = g_large_allocations.load();
  for (auto _ : state) {
    XShmGetImage(display, DefaultRootWindow(display), image, 0, 0, AllPlanes);
    if (convert) {
      const cv::Mat bgrx(kHeight, kWidth, CV_8UC4, image->data, static_cast<size_t>(image->bytes_per_line));
      cv::cvtColor(bgrx, rgba, cv::COLOR_BGRA2RGBA);
    }
    benchmark::DoNotOptimize(rgba.data);
  }
  count_allocations(state, before, large_before);
  XShmDetach(display, &shm);
  image->data = nullptr;
  XDestroyImage(image);
  shmdt(shm.shmaddr);
  XCloseDisplay(display);
}

void BM_ReferenceShmGetImageAndCvtColor(benchmark::State& state) { reference(state, true); }
BENCHMARK(BM_ReferenceShmGetImageAndCvtColor)->Unit(benchmark::kMillisecond);

void BM_ReferenceShmGetImageOnly(benchmark::State& state) { reference(state, false); }
BENCHMARK(BM_ReferenceShmGetImageOnly)->Unit(benchmark::kMillisecond);

// The conversion alone: ours (alpha made 255) against OpenCV's (which keeps the fourth byte).
void BM_ConvertBgrxToOpaqueRgba(benchmark::State& state) {
  cv::Mat bgrx(kHeight, kWidth, CV_8UC4), rgba;
  cv::randu(bgrx, cv::Scalar::all(0), cv::Scalar::all(255));
  for (auto _ : state) {
    bgrx_to_opaque_rgba(bgrx, rgba);
    benchmark::DoNotOptimize(rgba.data);
  }
}
BENCHMARK(BM_ConvertBgrxToOpaqueRgba)->Unit(benchmark::kMillisecond);

void BM_ReferenceCvtColorBgraToRgba(benchmark::State& state) {
  cv::Mat bgrx(kHeight, kWidth, CV_8UC4), rgba;
  cv::randu(bgrx, cv::Scalar::all(0), cv::Scalar::all(255));
  for (auto _ : state) {
    cv::cvtColor(bgrx, rgba, cv::COLOR_BGRA2RGBA);
    benchmark::DoNotOptimize(rgba.data);
  }
}
BENCHMARK(BM_ReferenceCvtColorBgraToRgba)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
