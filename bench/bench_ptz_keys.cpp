// From a key press to the camera: the time from an XTest press of Home until the fake camera receives
// the home request, beside the same press to a bare toolkit window that writes one byte to a socket
// (the floor set by the X server and the toolkit). Both run as separate processes on the test display
// (run under tests/harness/with_services.sh); each press waits for the last one's work to end.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fake_visca_camera.h"
#include "program_run.h"

namespace {

// Each benchmark runs exactly this many presses through Iterations.
constexpr int kPresses = 200;

// The steady clock is monotonic, so the time differences between a press and its receipt are not
// moved by wall-clock changes.
long long now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The floor program: a bare window that writes a byte to 127.0.0.1:port for every key press.
class FloorWindow : public Fl_Window {
 public:
  // The window only uses the socket given as fd and never closes it.
  FloorWindow(int fd) : Fl_Window(400, 300, "Floor"), fd_(fd) {}
  int handle(int event) override {
    // Every key press writes one byte. Returning 1 marks the event as used.
    if (event == FL_KEYDOWN) {
      if (write(fd_, "k", 1) < 0) {
      }
      return 1;
    }
    return Fl_Window::handle(event);
  }

 private:
  int fd_;
};

// This is the child process: it connects to the parent's loopback port and returns 1 if that
// fails. Fl::run keeps it alive until the parent sends SIGTERM.
int run_floor_window(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
  FloorWindow window(fd);
  window.show();
  return Fl::run();
}

struct Presser {
  // The display opens when the Presser is constructed and closes in its destructor.
  Display* display = XOpenDisplay(nullptr);
  ~Presser() {
    if (display) XCloseDisplay(display);
  }
  void Focus(unsigned long window) {
    // --sync waits until the window is active. The pointer is then moved inside the window so that
    // the key events reach it.
    std::system(("xdotool windowactivate --sync " + std::to_string(window) + " >/dev/null 2>&1").c_str());
    std::system(("xdotool mousemove --window " + std::to_string(window) + " 5 5 >/dev/null 2>&1").c_str());
  }
  // Presses and releases Home; the time of the press.
  long long Home() {
    const KeyCode code = XKeysymToKeycode(display, XK_Home);
    // The time is taken before the press is sent, so the measured latency includes the XTest
    // request.
    const long long t = now_us();
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XFlush(display);
    // The key is released at once, so it is never held long enough to repeat.
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    return t;
  }
};

double median_ms(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // For an even count this takes the upper middle value, e.g. with 200 values it takes index 100.
  // The values are seconds and are turned into milliseconds.
  return v[v.size() / 2] * 1000;
}

std::string self_path() {
  char path[4096];
  // readlink does not add a terminator, so its returned length is used. The result is empty on
  // failure.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

void BM_KeyToByte_BareWindow(benchmark::State& state) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port is zero, so the kernel picks a free one, and getsockname reads it back.
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  ProgramRun run;
  // This starts the same binary in floor-window mode, which main handles.
  run.Start(self_path(), {"--floor-window", std::to_string(ntohs(a.sin_port))});
  // accept blocks until the child has connected, which happens before its window is searched for.
  const int peer = accept(listener, nullptr, nullptr);
  const unsigned long window = run.FindWindow("Floor", 20000);
  if (peer < 0 || window == 0) {
    state.SkipWithError("the floor window did not start");
    return;
  }
  Presser presser;
  presser.Focus(window);
  std::vector<double> seconds;
  for (auto _ : state) {
    const long long pressed = presser.Home();
    pollfd p{peer, POLLIN, 0};
    // The wait for the byte lasts at most 2000 ms.
    if (poll(&p, 1, 2000) != 1) {
      state.SkipWithError("no byte");
      break;
    }
    const long long got = now_us();
    char byte;
    if (read(peer, &byte, 1) != 1) break;
    // Because of UseManualTime, the value given to SetIterationTime is the reported time, in
    // seconds.
    seconds.push_back((got - pressed) / 1e6);
    state.SetIterationTime(seconds.back());
    usleep(20000);
  }
  state.counters["median_ms"] = median_ms(seconds);
  close(peer);
  close(listener);
  kill(run.Pid(), SIGTERM);
  run.Wait(3000);
}

void BM_KeyToByte_Camera(benchmark::State& state) {
  FakeViscaCamera camera(FakeViscaCamera::Transport::Tcp);
  ProgramRun run;
  std::ofstream(run.Dir() + "/VISCA_CAMERA_20_511.specs") << "2448\n1296\n-432\n16384\n24\n20\n";
  run.Start(TAVRIK_BINARY, {"--no_scan", "--no_placard", "--no_audio_scan", "--main_width=1000",
                            "--main_height=700", "--width=640", "--height=360", "--source=clock://1:1[alias=Main]",
                            "--ptz=" + camera.address() + "[lock1=Main]"});
  const unsigned long window = run.FindWindow("Tavrik", 30000);
  // The program's first position inquiry shows that it has reached the camera.
  if (!camera.ok() || window == 0 || !camera.WaitForReceived("inq_pantilt_position", 10000)) {
    state.SkipWithError("the program or the camera did not start");
    return;
  }
  usleep(500000);
  Presser presser;
  presser.Focus(window);
  std::vector<double> seconds;
  for (auto _ : state) {
    // Only log entries added after this press are searched.
    const size_t before = camera.Log().size();
    const long long pressed = presser.Home();
    long long got = -1;
    // The log is polled every 100 µs. waited counts only the sleeps (2,000,000 µs), so the real
    // wait can be longer.
    for (int waited = 0; waited < 2000000 && got < 0; waited += 100) {
      const auto log = camera.Log();
      for (size_t i = before; i < log.size(); ++i)
        if (log[i].direction == FakeViscaCamera::Direction::Received && log[i].name == "pantilt_home") {
          // The latency ends at the camera's own receipt time, not at the moment it was found.
          got = log[i].time_us;
          break;
        }
      if (got < 0) usleep(100);
    }
    if (got < 0) {
      state.SkipWithError("the camera heard nothing");
      break;
    }
    seconds.push_back((got - pressed) / 1e6);
    state.SetIterationTime(seconds.back());
    // The home command's zoom, focus and read-backs end before the next press.
    usleep(60000);
  }
  state.counters["median_ms"] = median_ms(seconds);
  // The program is stopped once all presses are done.
  kill(run.Pid(), SIGTERM);
  run.Wait(5000);
}

BENCHMARK(BM_KeyToByte_BareWindow)->UseManualTime()->Iterations(kPresses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToByte_Camera)->UseManualTime()->Iterations(kPresses)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Floor-window mode is checked before benchmark::Initialize, so the child process never runs
  // benchmarks.
  if (argc == 3 && std::strcmp(argv[1], "--floor-window") == 0) return run_floor_window(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
