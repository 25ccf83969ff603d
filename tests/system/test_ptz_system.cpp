// Camera control in the real program against the fake VISCA camera: what start-up sends, the keys,
// a click and the wheel over the picture, UDP framing, a closed port and a camera that goes silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fake_visca_camera.h"
#include "program_run.h"

namespace {

const std::string kTavrik = TAVRIK_BINARY;
constexpr int kWidth = 1000, kHeight = 700;

// The capability file of the fake camera's model, so that start-up does not measure it.
void write_specs(const std::string& dir) {
  std::ofstream(dir + "/VISCA_CAMERA_20_511.specs") << "2448\n1296\n-432\n16384\n24\n20\n";
}

std::vector<std::string> ptz_args(const std::string& ptz, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--no_scan",
                                   "--no_placard",
                                   "--no_audio_scan",
                                   "--main_width=" + std::to_string(kWidth),
                                   "--main_height=" + std::to_string(kHeight),
                                   "--width=640",
                                   "--height=360",
                                   "--source=clock://1:1[alias=Main]",
                                   "--ptz=" + ptz};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The position in `names` after which every one of `wanted` has been found in order, or -1.
int find_in_order(const std::vector<std::string>& names, const std::vector<std::string>& wanted, size_t from = 0) {
  size_t at = from;
  for (const std::string& w : wanted) {
    while (at < names.size() && names[at] != w) ++at;
    if (at == names.size()) return -1;
    ++at;
  }
  return static_cast<int>(at);
}

bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += n + "\n";
  return out;
}

// Waits until the camera has received `name` after the `after`th message.
bool wait_for_after(const FakeViscaCamera& camera, const std::string& name, size_t after, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    const auto names = camera.Received();
    if (names.size() > after && std::find(names.begin() + static_cast<long>(after), names.end(), name) != names.end())
      return true;
    pause_ms(20);
  }
  return false;
}

// Start-up sends its requests in order, then the keys, a click and the wheel steer the camera of the
// displayed source (locked to the interface by its alias).
void start_up_keys_and_pointer(FakeViscaCamera::Transport transport) {
  FakeViscaCamera camera(transport);
  ASSERT_TRUE(camera.ok()) << camera.error();
  ProgramRun run;
  write_specs(run.Dir());
  std::string ptz = camera.address() + "[alias=Cam1][lock1=Main]";
  if (transport == FakeViscaCamera::Transport::Udp) ptz += "[local=127.0.0.1:" + std::to_string(camera.port() + 1) + "]";
  run.Start(kTavrik, ptz_args(ptz, {"--ptz_home"}));
  const unsigned long window = run.FindWindow("Tavrik", 30000);
  ASSERT_NE(window, 0u) << run.Err();
  ASSERT_TRUE(camera.WaitForReceived("inq_pantilt_position", 10000)) << joined(camera.Received());
  pause_ms(500);
  auto names = camera.Received();
  std::vector<std::string> start = {"if_clear", "inq_version", "dzoom 3", "backlight 3", "pantilt_home",
                                    "zoom_direct 0", "focus_direct 20000", "inq_focus", "inq_zoom",
                                    "inq_pantilt_position"};
  if (transport == FakeViscaCamera::Transport::Udp) start.insert(start.begin(), "control_reset");
  EXPECT_GE(find_in_order(names, start), 0) << joined(names);
  if (transport == FakeViscaCamera::Transport::Udp) {
    EXPECT_EQ(names.front(), "control_reset") << "the sequence is reset before any request";
    // Requests are numbered upward from each reset (the port test has its own), commands and
    // inquiries by their own types.
    long long last = -1;
    for (const auto& e : camera.Log()) {
      if (e.direction != FakeViscaCamera::Direction::Received) continue;
      if (e.name == "control_reset") {
        last = -1;
        continue;
      }
      EXPECT_GT(e.udp_sequence, last) << e.name;
      last = e.udp_sequence;
      const bool inquiry = e.name.rfind("inq_", 0) == 0;
      EXPECT_EQ(e.udp_type, inquiry ? 0x0110 : 0x0100) << e.name;
    }
  }

  size_t mark = camera.Received().size();
  run.Key(window, "Home");
  EXPECT_TRUE(wait_for_after(camera, "pantilt_home", mark, 5000)) << "Home sends the camera home";

  mark = camera.Received().size();
  run.Key(window, "KP_8");
  EXPECT_TRUE(wait_for_after(camera, "pantilt_relative 1 1 0 10", mark, 5000))
      << "keypad 8 moves up by the small-move speed\n" << joined(camera.Received());

  // A click on the picture aims the camera at that point: the offsets from the centre, tripled.
  pause_ms(300);
  mark = camera.Received().size();
  window_click(window, 600, 300);
  EXPECT_TRUE(wait_for_after(camera, "pantilt_relative 20 20 299 149", mark, 5000)) << joined(camera.Received());

  // The middle button chooses the zoom wheel; a wheel step zooms in and stops half a second later.
  pause_ms(300);
  window_click(window, 600, 300, 2);
  pause_ms(300);
  mark = camera.Received().size();
  window_click(window, 600, 300, 5);
  ASSERT_TRUE(wait_for_after(camera, "zoom_stop", mark, 5000)) << joined(camera.Received());
  long long tele_us = -1, stop_us = -1;
  const auto log = camera.Log();
  size_t received = 0;
  for (const auto& e : log) {
    if (e.direction != FakeViscaCamera::Direction::Received) continue;
    if (received++ < mark) continue;
    if (tele_us < 0 && e.name.rfind("zoom_tele_speed", 0) == 0) tele_us = e.time_us;
    if (tele_us >= 0 && stop_us < 0 && e.name == "zoom_stop") stop_us = e.time_us;
  }
  ASSERT_GE(tele_us, 0) << joined(camera.Received());
  ASSERT_GE(stop_us, 0);
  EXPECT_GE(stop_us - tele_us, 300000) << "the stop waits for the wheel to rest";
  exit_with_escape(run, window);
}

TEST(PtzSystem, TcpStartUpKeysAndPointer) {
  REQUIRE_DISPLAY();
  start_up_keys_and_pointer(FakeViscaCamera::Transport::Tcp);
}

TEST(PtzSystem, UdpStartUpKeysAndPointer) {
  REQUIRE_DISPLAY();
  start_up_keys_and_pointer(FakeViscaCamera::Transport::Udp);
}

// A port nothing listens on: the error line, and the program starts and runs as usual.
TEST(PtzSystem, ClosedPortIsReportedAndStartUpGoesOn) {
  REQUIRE_DISPLAY();
  int port = 0;
  {
    FakeViscaCamera gone(FakeViscaCamera::Transport::Tcp);
    port = gone.port();
  }
  ProgramRun run;
  run.Start(kTavrik, ptz_args("tcp://127.0.0.1:" + std::to_string(port)));
  const unsigned long window = run.FindWindow("Tavrik", 30000);
  ASSERT_NE(window, 0u) << run.Err();
  EXPECT_NE(run.Err().find("Error: Cannot open VISCA device at: [tcp://127.0.0.1:" + std::to_string(port) + "]"),
            std::string::npos)
      << run.Err();
  exit_with_escape(run, window);
}

// A camera that stops answering holds up nothing: the clock keeps running, the keys still act, and
// the camera works again once it answers; Escape twice ends the program while a completion is withheld.
TEST(PtzSystem, SilentCameraHoldsUpNothing) {
  REQUIRE_DISPLAY();
  FakeViscaCamera camera(FakeViscaCamera::Transport::Tcp);
  ASSERT_TRUE(camera.ok()) << camera.error();
  ProgramRun run;
  write_specs(run.Dir());
  run.Start(kTavrik, ptz_args(camera.address() + "[lock1=Main]"));
  const unsigned long window = run.FindWindow("Tavrik", 30000);
  ASSERT_NE(window, 0u) << run.Err();
  ASSERT_TRUE(camera.WaitForReceived("inq_pantilt_position", 10000));
  pause_ms(500);
  auto clock_rows = [&]() { return window_area(window, 180, 820, 172, 260); };

  camera.SetSilent(true);
  for (int i = 0; i < 5; ++i) run.Key(window, "Home");
  const auto before = clock_rows();
  pause_ms(1300);
  EXPECT_NE(clock_rows(), before) << "the clock keeps changing while the camera is silent";

  camera.SendGarbage(true);
  camera.SetSilent(false);
  run.Key(window, "KP_8");
  pause_ms(1500);
  camera.SendGarbage(false);
  // Once the camera answers again, the next request goes through.
  size_t mark = camera.Received().size();
  pause_ms(2500);  // past the exchanges still waiting for their answer
  mark = camera.Received().size();
  run.Key(window, "Home");
  EXPECT_TRUE(wait_for_after(camera, "pantilt_home", mark, 8000)) << joined(camera.Received());

  camera.SetAckOnly(true);
  run.Key(window, "Home");
  ASSERT_TRUE(wait_for_after(camera, "pantilt_home", mark + 1, 5000));
  exit_with_escape(run, window);
  EXPECT_NE(run.Err().find("Error: VISCA camera at ["), std::string::npos) << run.Err();
}

// Starts the program with the camera's interface, its first lock name on the clock source "Main" and
// the widget dump on; the main window once start-up has read the camera back, else 0.
unsigned long start_locked(ProgramRun& run, const FakeViscaCamera& camera) {
  write_specs(run.Dir());
  run.Start(kTavrik, ptz_args(camera.address() + "[lock1=Main]"), {{"TAVRIK_WIDGET_DUMP", run.Dir() + "/widgets.txt"}});
  const unsigned long window = run.FindWindow("Tavrik", 30000);
  if (window == 0 || !camera.WaitForReceived("inq_pantilt_position", 10000)) return 0;
  pause_ms(500);
  return window;
}

// The path of the shown button whose own name is `name` (the widget dump's last line for it).
std::string button_path(const ProgramRun& run, const std::string& name) {
  std::string found;
  for (const std::string& line : split_lines(read_file(run.Dir() + "/widgets.txt"))) {
    const std::string path = line.substr(0, line.find('\t'));
    if (path.rfind(name + "|", 0) == 0) found = path;
  }
  return found;
}

// Holds the button down for a while, as an operator steering the camera does.
bool hold(ProgramRun& run, const std::string& name, int ms) {
  for (int waited = 0; waited < 5000; waited += 100) {
    const std::string path = button_path(run, name);
    std::string label;
    int x, y, w, h;
    if (!path.empty() && run.ButtonPlace(path, &label, &x, &y, &w, &h)) {
      const std::string at = std::to_string(x + w / 2) + " " + std::to_string(y + h / 2);
      std::system(("xdotool mousemove --sync " + at + " mousedown 1").c_str());
      pause_ms(ms);
      std::system("xdotool mouseup 1");
      return true;
    }
    pause_ms(100);
  }
  return false;
}

bool click(ProgramRun& run, const std::string& name) {
  for (int waited = 0; waited < 5000; waited += 100) {
    const std::string path = button_path(run, name);
    if (!path.empty()) return run.ClickButton(path);
    pause_ms(100);
  }
  return false;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    out += b;
  }
  return out;
}

// F4 shows the panel; its buttons move the camera while held, and its presets use the camera's memory,
// or, with soft memory, positions kept here and driven back with an absolute move, then zoom and focus.
TEST(PtzSystem, PanelButtonsAndPresets) {
  REQUIRE_DISPLAY();
  FakeViscaCamera camera(FakeViscaCamera::Transport::Tcp);
  ASSERT_TRUE(camera.ok()) << camera.error();
  FakeViscaCamera::State state;
  state.pan = 500;
  state.tilt = 200;
  state.zoom = 1000;
  state.focus = 3000;
  camera.SetState(state);
  ProgramRun run;
  const unsigned long window = start_locked(run, camera);
  ASSERT_NE(window, 0u) << run.Err() << joined(camera.Received());
  run.Key(window, "F4");

  size_t mark = camera.Received().size();
  ASSERT_TRUE(hold(run, "Up", 300)) << read_file(run.Dir() + "/widgets.txt");
  ASSERT_TRUE(wait_for_after(camera, "pantilt_drive stop 12 10", mark, 5000)) << joined(camera.Received());
  bool up_seen = false;
  for (const auto& e : camera.Log())
    if (e.direction == FakeViscaCamera::Direction::Received && e.name == "pantilt_drive up 12 10") {
      EXPECT_EQ(hex(e.visca), "81 01 06 01 0C 0A 03 01 FF ");
      up_seen = true;
    }
  EXPECT_TRUE(up_seen) << joined(camera.Received());

  // Camera memory: set, recall, clear.
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"Set Preset 3", "memory_set 2"}, {"Preset 3", "memory_recall 2"}, {"Set Preset 3", "memory_reset 2"}};
  for (const auto& [button, heard] : steps) {
    mark = camera.Received().size();
    ASSERT_TRUE(click(run, button));
    EXPECT_TRUE(wait_for_after(camera, heard, mark, 5000)) << button << "\n" << joined(camera.Received());
  }

  // Soft memory: the position read at start is kept, the camera is sent home, and the preset brings
  // it back.
  ASSERT_TRUE(click(run, "Soft Memory"));
  const FakeViscaCamera::State kept = camera.GetState();
  mark = camera.Received().size();
  ASSERT_TRUE(click(run, "Set Preset 1"));
  pause_ms(500);
  EXPECT_EQ(camera.Received().size(), mark) << "soft presets stay here\n" << joined(camera.Received());
  run.Key(window, "Home");
  ASSERT_TRUE(wait_for_after(camera, "focus_direct 20000", mark, 5000));
  pause_ms(500);
  mark = camera.Received().size();
  ASSERT_TRUE(click(run, "Preset 1"));
  ASSERT_TRUE(wait_for_after(camera, "zoom_focus_direct 1000 3000", mark, 5000)) << joined(camera.Received());
  const auto names = camera.Received();
  const std::string absolute =
      "pantilt_absolute 20 20 " + std::to_string(kept.pan) + " " + std::to_string(kept.tilt);
  EXPECT_GE(find_in_order(names, {absolute, "zoom_focus_direct 1000 3000"}, mark), 0) << joined(names);
  const auto now = camera.GetState();
  EXPECT_EQ(now.pan, kept.pan);
  EXPECT_EQ(now.tilt, kept.tilt);
  exit_with_escape(run, window);
}

// A tour over two presets recalls them in turn; each pause starts when the camera reports that it has
// arrived ((1 - 0.5) x 10 s at the panel's initial speed).
TEST(PtzSystem, TourAlternatesAfterArrival) {
  REQUIRE_DISPLAY();
  FakeViscaCamera camera(FakeViscaCamera::Transport::Tcp);
  ASSERT_TRUE(camera.ok()) << camera.error();
  ProgramRun run;
  const unsigned long window = start_locked(run, camera);
  ASSERT_NE(window, 0u) << run.Err() << joined(camera.Received());
  run.Key(window, "F4");
  ASSERT_TRUE(click(run, "Set Preset 1"));
  ASSERT_TRUE(camera.WaitForReceived("memory_set 0", 5000));
  ASSERT_TRUE(click(run, "Set Preset 2"));
  ASSERT_TRUE(camera.WaitForReceived("memory_set 1", 5000));
  // Each recall's completion comes a second after its ACK: the camera is still moving.
  camera.DelayCompletion(1000);
  ASSERT_TRUE(click(run, "Tour"));
  ASSERT_TRUE(camera.WaitForReceived("memory_recall 1", 15000)) << joined(camera.Received());
  ASSERT_TRUE(click(run, "Tour"));  // off again
  long long first = -1, second = -1;
  for (const auto& e : camera.Log()) {
    if (e.direction != FakeViscaCamera::Direction::Received) continue;
    if (e.name == "memory_recall 0" && first < 0) first = e.time_us;
    if (e.name == "memory_recall 1" && second < 0) second = e.time_us;
  }
  ASSERT_GE(first, 0) << joined(camera.Received());
  EXPECT_GE(second - first, 5500000) << "the pause follows the arrival, a second after the recall";
  pause_ms(6500);
  const auto names = camera.Received();
  EXPECT_EQ(std::count(names.begin(), names.end(), "memory_recall 0"), 1) << "the tour ended\n" << joined(names);
  exit_with_escape(run, window);
}

// On a serial chain of two cameras the camera buttons choose which one the panel steers.
TEST(PtzSystem, SerialChainCameraButtons) {
  REQUIRE_DISPLAY();
  FakeViscaCamera camera(FakeViscaCamera::Transport::Serial, 2);
  ASSERT_TRUE(camera.ok()) << camera.error();
  ProgramRun run;
  write_specs(run.Dir());
  run.Start(kTavrik, ptz_args(camera.address() + "[lock1=Main]"), {{"TAVRIK_WIDGET_DUMP", run.Dir() + "/widgets.txt"}});
  const unsigned long window = run.FindWindow("Tavrik", 30000);
  ASSERT_NE(window, 0u) << run.Err();
  ASSERT_TRUE(camera.WaitForReceived("inq_pantilt_position", 10000)) << joined(camera.Received());
  EXPECT_GE(find_in_order(camera.Received(), {"address_set"}), 0);
  pause_ms(500);
  run.Key(window, "F4");
  ASSERT_TRUE(click(run, "Camera 2")) << read_file(run.Dir() + "/widgets.txt");
  pause_ms(300);
  const size_t mark = camera.Log().size();
  ASSERT_TRUE(hold(run, "Up", 300));
  ASSERT_TRUE(camera.WaitForReceived("pantilt_drive stop", 5000));
  pause_ms(300);
  const auto log = camera.Log();
  bool seen = false;
  for (size_t i = mark; i < log.size(); ++i)
    if (log[i].direction == FakeViscaCamera::Direction::Received && log[i].name.rfind("pantilt_drive up", 0) == 0) {
      EXPECT_EQ(log[i].camera, 2);
      EXPECT_EQ(log[i].visca.front(), 0x82);
      seen = true;
    }
  EXPECT_TRUE(seen) << joined(camera.Received());
  exit_with_escape(run, window);
}

// The positions file: written at shut-down with every preset of the six panels, read back at start
// (so a file written before comes back the same), and left alone by a run without camera control.
TEST(PtzSystem, PositionsFileRoundTripsAndIsLeftAloneWithoutCameras) {
  REQUIRE_DISPLAY();
  FakeViscaCamera camera(FakeViscaCamera::Transport::Tcp);
  ASSERT_TRUE(camera.ok()) << camera.error();
  ProgramRun run;
  write_specs(run.Dir());
  run.Start(kTavrik, ptz_args(camera.address()));
  unsigned long window = run.FindWindow("Tavrik", 30000);
  ASSERT_NE(window, 0u) << run.Err();
  exit_with_escape(run, window);
  const std::string path = run.Dir() + "/ptz_positions.json";
  std::string text = read_file(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(0, 111),
            "{\n\t\"ptz positions\": [\n\t\t{\n\t\t\t\"set\": 0,\n\t\t\t\"pan\": 0,\n\t\t\t\"tilt\": 0,\n"
            "\t\t\t\"zoom\": 0,\n\t\t\t\"focus\": 0\n\t\t},\n\t\t{\n\t\t\t\"set\"");
  size_t entries = 0;
  for (size_t at = text.find("\"set\""); at != std::string::npos; at = text.find("\"set\"", at + 1)) ++entries;
  EXPECT_EQ(entries, 7938u);
  EXPECT_EQ(text.substr(text.size() - 10), "\n\t\t}\n\t]\n}\n");

  // A preset stored by hand (the 2nd of panel 0, interface 0, camera 1) survives a run.
  const size_t second = text.find("\"set\": 0", text.find("\"set\"") + 1);
  text.replace(second, 8, "\"set\": 1");
  const size_t pan = text.find("\"pan\": 0", second);
  text.replace(pan, 8, "\"pan\": -1234");
  std::ofstream(path) << text;
  run.Start(kTavrik, ptz_args(camera.address()));
  window = run.FindWindow("Tavrik", 30000);
  ASSERT_NE(window, 0u) << run.Err();
  exit_with_escape(run, window);
  // Compared whole, without a diff of eight thousand entries.
  EXPECT_TRUE(read_file(path) == text) << read_file(path).substr(0, 400);
  EXPECT_FALSE(file_exists(path + ".bad"));

  // Without --ptz the file is not touched.
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--no_audio_scan", "--source=blank://"});
  window = run.FindWindow("Tavrik", 30000);
  ASSERT_NE(window, 0u) << run.Err();
  exit_with_escape(run, window);
  EXPECT_TRUE(read_file(path) == text);
}

}  // namespace
