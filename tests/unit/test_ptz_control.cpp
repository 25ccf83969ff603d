// The camera control against a fake camera: what each command sends and in what order, the speeds,
// reversal, the fallbacks when the camera fails, the mailbox's dropping rules, and a worker that ends
// at once even while a camera withholds its answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_visca_camera.h"
#include "ptz/ptz_control.h"

namespace {

using Transport = FakeViscaCamera::Transport;

// Each test starts with interface 0 open on a fake TCP camera and panel 0 bound to its slot 0, so
// a command with the default window reaches the camera.
class PtzControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(camera_.ok()) << camera_.error();
    control_.SetTimeouts(ViscaTimeouts{300, 300, 1500, 1000});
    // AddInterface returns the new interface's index, counting up from 0 as the last test shows,
    // so the first one is 0.
    ASSERT_EQ(control_.AddInterface(camera_.address()), 0);
    ASSERT_TRUE(control_.OpenInterface(0));
    // A panel takes commands only when it is built and bound to an interface. The panel test below
    // shows that a panel lacking either sends nothing.
    PtzPanelState& panel = control_.Panel(0);
    panel.built = true;
    panel.interface = 0;
    panel.slot = 0;
    // This drops whatever opening the interface sent, so each test's log holds only the traffic it
    // causes.
    camera_.ClearLog();
  }
  // What the camera heard, without the read-backs that follow most commands.
  std::vector<std::string> Heard() {
    // Keeps every name not starting with "inq_". A name shorter than four characters compares
    // unequal and is kept.
    std::vector<std::string> out;
    for (const std::string& name : camera_.Received())
      if (name.compare(0, 4, "inq_") != 0) out.push_back(name);
    return out;
  }
  // The window is left at its default, which the fixture's results show reaches panel 0. Flag 0
  // uses the panel's own speeds, flag 2 takes a1 and a2 as pan and tilt speeds, and flag 4 takes
  // a1 to a4 as speeds then positions.
  PtzCommand Command(int code, int flag = 0, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0) {
    PtzCommand c;
    c.code = code;
    c.speed_flag = flag;
    c.a1 = a1;
    c.a2 = a2;
    c.a3 = a3;
    c.a4 = a4;
    return c;
  }

  // Members are built in declaration order, so the fake camera is listening before SetUp connects.
  // They are destroyed in reverse order, so the control goes first.
  FakeViscaCamera camera_{Transport::Tcp};
  PtzControl control_;
};

// Each case clears the log, runs one command and compares the exact non-inquiry requests. The
// read-back command and an unknown code send no command at all.
TEST_F(PtzControlTest, EachCommandSendsItsRequests) {
  struct Case {
    const char* name;
    PtzCommand command;
    std::vector<std::string> heard;
  };
  // The slider's 0.5 of the fake's maximum speeds 24 and 20.
  const std::vector<Case> cases = {
      {"up", Command(kPtzUp), {"pantilt_drive up 12 10"}},
      {"down-left", Command(kPtzDownLeft), {"pantilt_drive downleft 12 10"}},
      {"given speeds", Command(kPtzRight, 2, 7, 6), {"pantilt_drive right 7 6"}},
      {"home", Command(kPtzHome), {"pantilt_home", "zoom_direct 0", "focus_direct 20000"}},
      {"pan-tilt stop", Command(kPtzPanTiltStop), {"pantilt_drive stop 12 10"}},
      {"zoom in at 20", Command(kPtzZoomIn), {"zoom_tele_speed 3"}},
      {"zoom stop", Command(kPtzZoomStop), {"zoom_stop"}},
      {"focus near", Command(kPtzFocusNear), {"focus_near_speed 2"}},
      {"relative", Command(kPtzRelative, 4, 20, 20, -30, 45), {"pantilt_relative 20 20 -30 45"}},
      {"absolute", Command(kPtzAbsolute, 4, 5, 6, 100, -100), {"pantilt_absolute 5 6 100 -100"}},
      {"aperture", Command(kPtzApertureOpen), {"iris 2"}},
      {"zoom to", Command(kPtzZoomTo, 1, 1234), {"zoom_direct 1234"}},
      {"focus to", Command(kPtzFocusTo, 1, 4321), {"focus_direct 4321"}},
      {"zoom and focus to", Command(kPtzZoomAndFocusTo, 2, 10, 20), {"zoom_focus_direct 10 20"}},
      {"no request", Command(kPtzReadBack), {}},
      {"unknown code", Command(77), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera_.ClearLog();
    control_.DoCommand(c.command);
    EXPECT_EQ(Heard(), c.heard);
  }
  // Read-backs: position after a stop, everything after home.
  camera_.ClearLog();
  // Home is run once more so that the full log, inquiries included, can be searched. State() must
  // then hold the zoom 0 and focus 20000 that home sent.
  control_.DoCommand(Command(kPtzHome));
  const std::vector<std::string> all = camera_.Received();
  EXPECT_NE(std::find(all.begin(), all.end(), "inq_focus"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "inq_zoom"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "inq_pantilt_position"), all.end());
  EXPECT_EQ(control_.State().zoom_value, 0);
  EXPECT_EQ(control_.State().focus_value, 20000);
}

TEST_F(PtzControlTest, ReversalSwapsDirectionsHorizontalFirst) {
  // With both axes reversed, up-right becomes down-left. The recorded motion is the reversed
  // direction, not the one asked for.
  control_.reverse_horizontal = control_.reverse_vertical = true;
  control_.DoCommand(Command(kPtzUpRight));
  EXPECT_EQ(Heard(), std::vector<std::string>{"pantilt_drive downleft 12 10"});
  EXPECT_EQ(control_.State().motion, kPtzDownLeft);
}

TEST_F(PtzControlTest, ZoomSpeedModeSlowsMotionByTheZoom) {
  // With zoom-speed mode on, the panel speeds 12 and 10 shrink as the zoom grows. They are halved
  // at zoom 8192 and reach 0 at 16384.
  control_.Panel(0).zoom_speed_mode = true;
  control_.DoCommand(Command(kPtzZoomTo, 1, 8192));
  // The read-back makes the control hold the zoom just set before the next move is scaled.
  control_.DoCommand(Command(kPtzReadBack));
  camera_.ClearLog();
  control_.DoCommand(Command(kPtzLeft));
  // Half way in: half of the panel's speeds 12 and 10.
  EXPECT_EQ(Heard(), std::vector<std::string>{"pantilt_drive left 6 5"});
  control_.DoCommand(Command(kPtzZoomTo, 1, 16384));
  control_.DoCommand(Command(kPtzReadBack));
  control_.DoCommand(Command(kPtzLeft));
  // At zoom 16384 both stored speeds are 0, and the drive still goes out.
  EXPECT_EQ(control_.State().use_pan_speed, 0);
  EXPECT_EQ(control_.State().use_tilt_speed, 0);
  camera_.ClearLog();
  // Flag 2 speeds bypass the zoom scaling.
  control_.DoCommand(Command(kPtzUp, 2, 9, 8));
  EXPECT_EQ(Heard(), std::vector<std::string>{"pantilt_drive up 9 8"}) << "given speeds hold in zoom-speed mode";
}

TEST_F(PtzControlTest, FailuresFallBackToTheBoundCameraAndTheNudge) {
  std::vector<std::string> v4l;
  PtzHooks hooks;
  // The hooks only record what they are asked for, with the command code they receive, so the
  // fallback path can be checked in order.
  hooks.v4l_move = [&](int, int code) {
    v4l.push_back("move " + std::to_string(code));
    return true;
  };
  hooks.v4l_repeat = [&](int, int code) {
    v4l.push_back("repeat " + std::to_string(code));
    return true;
  };
  hooks.v4l_stop = [&](int) { v4l.push_back("stop"); };
  control_.SetHooks(hooks);

  // The fake now rejects these two commands, so the drive and the zoom fall back to the hooks.
  camera_.FailCommand("pantilt_drive", 0x41);
  camera_.FailCommand("zoom_tele_speed", 0x41);
  control_.DoCommand(Command(kPtzUp));
  control_.DoCommand(Command(kPtzUpRight));  // a diagonal has no fallback
  control_.DoCommand(Command(kPtzZoomIn));
  control_.DoCommand(Command(kPtzZoomStop));  // the stop succeeds; the repeat still ends
  // Up gives a move and zoom-in gives a repeat. The diagonal gives nothing. The succeeding zoom
  // stop still calls the stop hook.
  EXPECT_EQ(v4l, (std::vector<std::string>{"move 8", "repeat 32", "stop"}));

  camera_.FailCommand("pantilt_relative", 0x41);
  camera_.FailCommand("pantilt_drive", -1);  // drives work again
  camera_.ClearLog();
  // A failed relative move becomes a short drive followed by a stop. Its direction comes from the
  // signs of the pan and tilt steps: -10 gives left and 10 gives up, hence up-left.
  control_.DoCommand(Command(kPtzRelative, 4, 1, 1, -10, 10));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"pantilt_relative 1 1 -10 10", "pantilt_drive upleft 12 10",
                                               "pantilt_drive stop 12 10"}));
}

TEST_F(PtzControlTest, NdiTargetsTakeTheNdiFormInstead) {
  std::vector<std::string> sent;
  PtzHooks hooks;
  // Every interface claims NDI here, so each command must go through the ndi hook and none over
  // VISCA.
  hooks.uses_ndi = [](int) { return true; };
  hooks.ndi = [&](int, const PtzNdiRequest& r) {
    char text[64];
    // Formatting the request kind and both values to three decimals lets the check compare
    // strings, not floats.
    std::snprintf(text, sizeof text, "%d %.3f %.3f", static_cast<int>(r.kind), r.a, r.b);
    sent.push_back(text);
  };
  control_.SetHooks(hooks);
  control_.DoCommand(Command(kPtzRight, 2, 10, 4));
  control_.DoCommand(Command(kPtzZoomOut));
  control_.DoCommand(Command(kPtzHome));
  // Right, zoom out and home arrive as kinds 0, 1 and 3 with the values shown.
  EXPECT_EQ(sent, (std::vector<std::string>{"0 -0.500 0.000", "1 -0.500 0.000", "3 0.000 0.000"}));
  EXPECT_TRUE(Heard().empty());
}

TEST_F(PtzControlTest, APanelWithoutACameraSendsNothing) {
  // Panel 1 is built but has no interface bound.
  PtzPanelState& other = control_.Panel(1);
  other.built = true;  // no interface
  // Only this default-window command reaches a bound panel. Windows 1, 4 and 9 are each refused
  // for a different reason.
  control_.DoCommand(Command(kPtzUp));
  PtzCommand c = Command(kPtzHome);
  c.window = 1;
  control_.DoCommand(c);
  c.window = 4;  // not built
  control_.DoCommand(c);
  c.window = 9;  // no such panel
  control_.DoCommand(c);
  EXPECT_EQ(Heard(), std::vector<std::string>{"pantilt_drive up 12 10"});
}

TEST_F(PtzControlTest, TheWorkerDropsMovesWhileBusyAndEndsAtOnce) {
  ASSERT_TRUE(control_.StartWorker());
  EXPECT_FALSE(control_.StartWorker()) << "a second worker ends at once";
  EXPECT_TRUE(control_.WorkerRunning());
  // Every command now takes 800 ms to complete, so the worker stays busy while the next two are
  // posted.
  camera_.DelayCompletion(800);
  control_.ViscaCommand(Command(kPtzAbsolute, 4, 5, 5, 10, 10));
  ASSERT_TRUE(camera_.WaitForReceived("pantilt_absolute", 2000));
  control_.ViscaCommand(Command(kPtzRelative, 4, 1, 1, 0, 10));  // dropped: the worker is busy
  control_.ViscaCommand(Command(kPtzLeft));                       // waits its turn
  ASSERT_TRUE(camera_.WaitForReceived("pantilt_drive left", 5000));
  const std::vector<std::string> heard = Heard();
  // The whole log is checked, so a relative move sent at any point would fail the test.
  EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                          [](const std::string& n) { return n.compare(0, 16, "pantilt_relative") == 0; }),
            0);

  camera_.DelayCompletion(0);
  // The camera now acknowledges but never completes, so the home that follows leaves the worker
  // waiting.
  camera_.SetAckOnly(true);
  control_.ViscaCommand(Command(kPtzHome));
  ASSERT_TRUE(camera_.WaitForReceived("pantilt_home", 2000));
  const auto start = std::chrono::steady_clock::now();
  control_.StopWorker();
  // Stopping must take less than a second, which is below the 1500 set in SetUp, so StopWorker
  // cannot be waiting that timeout out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "a withheld completion";
  EXPECT_FALSE(control_.WorkerRunning());

  // Command 21 ends the worker without running anything; a new one works as before.
  camera_.SetAckOnly(false);
  ASSERT_TRUE(control_.StartWorker());
  control_.ViscaCommand(Command(kPtzEndWorker));
  // The worker ends on its own thread, so this polls for up to 2 seconds (200 times 10 ms) instead
  // of checking once.
  for (int i = 0; i < 200 && control_.WorkerRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(control_.WorkerRunning());
  // Starting again after an end command must give a worker that runs commands as before.
  ASSERT_TRUE(control_.StartWorker());
  control_.ViscaCommand(Command(kPtzDown));
  EXPECT_TRUE(camera_.WaitForReceived("pantilt_drive down", 2000)) << ::testing::PrintToString(camera_.Received());
}

// Switches, memories and read-backs queue behind the pending mailbox command, run in the order posted
// and are never dropped, however busy the worker is.
TEST_F(PtzControlTest, QueuedJobsFollowTheMailboxInOrder) {
  ASSERT_TRUE(control_.StartWorker());
  // A 300 ms completion keeps the worker busy, so the switches and memories posted next pile up
  // behind the absolute move.
  camera_.DelayCompletion(300);
  control_.ViscaCommand(Command(kPtzAbsolute, 4, 5, 5, 10, 10));
  ASSERT_TRUE(camera_.WaitForReceived("pantilt_absolute", 2000));
  control_.SetToggle(0, kToggleFocusAuto, false);
  control_.Memory(0, PtzControl::kMemorySet, 3);
  control_.ViscaCommand(Command(kPtzLeft));  // the mailbox goes before the queue
  int recalled = -1;
  // The callback receives the recall's result, checked to be 0 below.
  control_.Memory(0, PtzControl::kMemoryRecall, 3, [&](int result) { recalled = result; });
  control_.SetToggle(0, kToggleBacklight, true);
  // The backlight switch was posted last, so its arrival means every earlier job has run. On
  // failure the whole log is printed.
  ASSERT_TRUE(camera_.WaitForReceived("backlight 2", 5000)) << ::testing::PrintToString(camera_.Received());
  // This waits until no job is pending, so the read-backs after the last switch have finished
  // before the state is read.
  for (int i = 0; i < 200 && control_.Pending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<std::string> want = {"pantilt_absolute 5 5 10 10", "pantilt_drive left 12 10", "focus_auto 3",
                                         "memory_set 3", "memory_recall 3", "backlight 2"};
  // The left drive was posted after the first switch and memory, yet it runs straight after the
  // absolute move.
  EXPECT_EQ(Heard(), want);
  EXPECT_EQ(recalled, 0);
  std::array<int, 4> toggles;
  {
    // The worker writes the panel's switches, so they are copied under the state mutex.
    std::lock_guard<std::mutex> lock(control_.StateMutex());
    toggles = control_.Panel(0).toggles;
  }
  // Read back after the last switch: focus manual, exposure full auto, backlight on, no digital zoom.
  EXPECT_EQ(toggles, (std::array<int, 4>{{0, 1, 1, 0}}));

  // A camera that does not answer leaves the switches unknown.
  camera_.SetSilent(true);
  control_.RefreshToggles(0);
  // This allows up to 5 seconds, since a silent camera holds each read-back until its timeout
  // ends.
  for (int i = 0; i < 500 && control_.Pending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The lock is held until the end of the test while the switches are compared.
  std::lock_guard<std::mutex> lock(control_.StateMutex());
  EXPECT_EQ(control_.Panel(0).toggles, (std::array<int, 4>{{-1, -1, -1, -1}}));
}

TEST(PtzControl, AnInterfaceThatIsNoCameraIsLeftOut) {
  PtzControl control;
  control.SetTimeouts(ViscaTimeouts{200, 200, 200, 500});
  std::string status;
  control.SetStatusHook([&](const std::string& text) { status = text; });
  // Adding only registers the address and gives its index. Whether a camera answers shows only
  // when the interface is opened.
  ASSERT_EQ(control.AddInterface("tcp://127.0.0.1:1"), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(control.OpenInterface(0));
  // The full message, address included, goes to stderr, while the status hook gets the text
  // without the address.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: Cannot open VISCA device at: [tcp://127.0.0.1:1]\n");
  EXPECT_EQ(status, "Error: Cannot open VISCA device");
  // Failed interfaces still take their index, so slots 1 onward fill up to kMaxPtzInterfaces and
  // the next add returns -1.
  for (int i = 1; i < kMaxPtzInterfaces; ++i) EXPECT_EQ(control.AddInterface("tcp://127.0.0.1:1"), i);
  EXPECT_EQ(control.AddInterface("tcp://127.0.0.1:1"), -1) << "nine at most";
}

}  // namespace
