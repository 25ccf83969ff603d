// The V4L pad of the thumbnails and the repeat timer, in the real main window over stand-in device
// nodes: where the pad shows, what its presses and releases write, and how long holds and repeats run.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>  // OpenCV first: it must precede X11
#include <opencv2/videoio.hpp>

#include "window_fixture.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/thumbnail_panel.h"
#include "app/v4l_pad.h"
#include "common/clock.h"
#include "common/reaper.h"
#include "fake_v4l_node.h"
#include "fake_visca_camera.h"
#include "ptz/ptz_control.h"
#include "sources/camera.h"

namespace {

using Writes = std::vector<std::pair<V4lControl, int>>;
constexpr V4lControl kPan = V4lControl::PanSpeed, kTilt = V4lControl::TiltSpeed, kZoomGo = V4lControl::ZoomContinuous;
constexpr V4lControl kZoom = V4lControl::ZoomAbsolute, kFocus = V4lControl::FocusAbsolute, kAuto = V4lControl::FocusAuto;
const Writes kStop = {{kPan, 0}, {kTilt, 0}, {kZoomGo, 0}};

// A capture device standing in for a camera: a still green picture.
class StillCapture : public cv::VideoCapture {
 public:
  bool isOpened() const override { return true; }
  bool grab() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
  }
  bool retrieve(cv::OutputArray image, int) override {
    cv::Mat(90, 160, CV_8UC3, cv::Scalar(0, 160, 0)).copyTo(image);
    return true;
  }
  double get(int property) const override {
    return property == cv::CAP_PROP_FRAME_WIDTH ? 160 : property == cv::CAP_PROP_FRAME_HEIGHT ? 90 : 0;
  }
};

class V4lPadGui : public WindowTest {
 protected:
  void Open(int sources, const std::vector<PtzInterfaceSpec>& ptz = {}, const std::string& source = "blank://0,0,0,255") {
    StartSettings settings;
    settings.ptz = ptz;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 320;
    settings.preferred_height = 180;
    settings.sources.assign(sources, source);
    window_ = new MyWin(900, 600, "Tavrik", settings, false);
    window_->end();
    window_->show();
  }
  // Turns the source in `slot` into a capture device whose node is `node`.
  Camera* MakeCapture(int slot, const std::string& node) {
    Camera* c = window_->Sources().At(slot);
    c->UseCapture(std::make_unique<StillCapture>());
    c->path = node;
    return c;
  }
  // A node with every control, and a capture source on it in `slot` whose pad is shown.
  Camera* CaptureWithPad(int slot, const std::string& node, int zoom = 100, int focus = 50, int autofocus = 1) {
    fake_.Add(node, {{kPan, 0}, {kTilt, 0}, {kZoomGo, 0}, {kZoom, zoom}, {kFocus, focus}, {kAuto, autofocus}});
    Camera* c = MakeCapture(slot, node);
    Group(slot)->UpdateButtons(c);
    EXPECT_TRUE(Group(slot)->v4l_pad->visible());
    return c;
  }
  void TearDown() override {
    WindowTest::TearDown();
    // The stand-in devices' capture threads end before the next test (or the program) starts.
    for (int waited = 0; waited < 2000 && tasks_awaiting_reap() > 0; waited += 10) sleep_us(10000);
  }
  ThumbGroup* Group(int slot) { return window_->ThumbnailPanel()->groups[slot]; }
  V4L_Button* Button(int slot, V4L_Button::Action action) { return Group(slot)->v4l_pad->Button(action); }
  static void Press(V4L_Button* b) {
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    b->handle(FL_PUSH);
  }
  static void Release(V4L_Button* b) {
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    b->handle(FL_RELEASE);
  }
  // Runs the event loop (timers included) for about `ms` milliseconds.
  static void RunFor(int ms) {
    const int64_t end = monotonic_ms() + ms;
    while (monotonic_ms() < end) Fl::wait(0.005);
  }
  // Runs the event loop until `done` holds (at most 5 s); whether it came true.
  template <class F>
  static bool RunUntil(F done) {
    const int64_t end = monotonic_ms() + 5000;
    while (!done() && monotonic_ms() < end) Fl::wait(0.005);
    return done();
  }
  // The nodes opened for commands (not read-only) from log entry `from` on.
  std::set<std::string> CommandOpens(size_t from) {
    std::set<std::string> paths;
    for (size_t i = from; i < fake_.log.size(); ++i)
      if (fake_.log[i].what == "open" && (fake_.log[i].flags & O_ACCMODE) != O_RDONLY) paths.insert(fake_.log[i].path);
    return paths;
  }
  size_t WritesOf(const std::string& node, V4lControl control) {
    size_t n = 0;
    for (const auto& w : fake_.Writes(node)) n += w.first == control;
    return n;
  }

  FakeV4lNodes fake_;  // the device layer goes back to the system's when the test ends
};

TEST_F(V4lPadGui, ThePadShowsOnlyForCaptureDevicesWhoseNodeReadsAFocusAndAnswers) {
  Open(5);
  fake_.Add("/dev/video10", {{kFocus, 0}});
  fake_.Add("/dev/video11", {{kFocus, -1}});
  fake_.Add("/dev/video12", {{kFocus, 20}}).answers_query = false;
  fake_.Add("/dev/video13", {{kFocus, 20}});
  MakeCapture(0, "/dev/video10");
  MakeCapture(1, "/dev/video11");
  MakeCapture(2, "/dev/video12");
  window_->Sources().At(3)->path = "/dev/video13";  // a node that answers, but not a capture source
  MakeCapture(4, "/dev/video14");                    // a node that does not open
  window_->ThumbnailPanel()->UpdateAllButtons();
  const bool shown[] = {true, false, false, false, false};
  for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(Group(slot)->v4l_pad->visible() != 0, shown[slot]) << "slot " << slot;
  EXPECT_TRUE(fake_.Of("/dev/video11", "QUERYCAP").empty()) << "the focus is tested first";
  EXPECT_TRUE(fake_.Of("/dev/video13", "open").empty()) << "only capture devices are asked";
  for (const char* node : {"/dev/video10", "/dev/video11", "/dev/video12", "/dev/video13", "/dev/video14"})
    EXPECT_TRUE(fake_.Of(node, "S_CTRL").empty()) << node;
  // The pad goes when the node stops answering, and with the source.
  fake_.nodes["/dev/video10"].answers_query = false;
  Group(0)->UpdateButtons(window_->Sources().At(0));
  EXPECT_FALSE(Group(0)->v4l_pad->visible());
  fake_.nodes["/dev/video10"].answers_query = true;
  Group(0)->UpdateButtons(window_->Sources().At(0));
  EXPECT_TRUE(Group(0)->v4l_pad->visible());
  Group(0)->UpdateButtons(nullptr);
  EXPECT_FALSE(Group(0)->v4l_pad->visible());
}

TEST_F(V4lPadGui, ADirectionRunsFromPressToReleaseWhichStopsEverything) {
  Open(1);
  CaptureWithPad(0, "/dev/video20");
  struct Case {
    V4L_Button::Action action;
    const char* tooltip;
    Writes on_press;
  } cases[] = {
      {V4L_Button::Up, "Move up using v4l controls", {{kTilt, 1}}},
      {V4L_Button::UpLeft, "Move up and left using v4l controls", {{kPan, -1}, {kTilt, 1}}},
      {V4L_Button::UpRight, "Move up and right using v4l controls", {{kPan, 1}, {kTilt, 1}}},
      {V4L_Button::Left, "Move left using v4l controls", {{kPan, -1}}},
      {V4L_Button::Right, "Move right using v4l controls", {{kPan, 1}}},
      {V4L_Button::DownLeft, "Move down and left using v4l controls", {{kPan, -1}, {kTilt, -1}}},
      {V4L_Button::Down, "Move down using v4l controls", {{kTilt, -1}}},
      {V4L_Button::DownRight, "Move down and right using v4l controls", {{kPan, 1}, {kTilt, -1}}},
      {V4L_Button::ZoomIn, "Zoom in using v4l controls", {}},
      {V4L_Button::ZoomOut, "Zoom out using v4l controls", {}},
  };
  for (const Case& c : cases) {
    V4L_Button* b = Button(0, c.action);
    EXPECT_STREQ(b->tooltip(), c.tooltip);
    fake_.log.clear();
    Press(b);
    EXPECT_EQ(fake_.Writes("/dev/video20"), c.on_press) << c.tooltip;
    fake_.log.clear();
    Release(b);
    EXPECT_EQ(fake_.Writes("/dev/video20"), kStop) << c.tooltip << ": pan, tilt and zoom stop, in this order";
  }
  EXPECT_STREQ(Button(0, V4L_Button::ZoomIn)->label(), "Zoom");
  EXPECT_STREQ(Button(0, V4L_Button::FocusFar)->label(), "Focus");
  EXPECT_STREQ(Button(0, V4L_Button::FocusFar)->tooltip(), "Focus far using v4l controls");
  EXPECT_STREQ(Button(0, V4L_Button::FocusNear)->tooltip(), "Focus near using v4l controls");
  // The pad keeps clear of the thumbnail's other buttons.
  ThumbGroup* g = Group(0);
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(g->picture), static_cast<Fl_Widget*>(g->recording_button),
                       static_cast<Fl_Widget*>(g->motion_button), static_cast<Fl_Widget*>(g->objects_button),
                       static_cast<Fl_Widget*>(g->alias_button)}) {
    const bool apart = w->x() + w->w() <= g->v4l_pad->x() || g->v4l_pad->x() + g->v4l_pad->w() <= w->x() ||
                       w->y() + w->h() <= g->v4l_pad->y() || g->v4l_pad->y() + g->v4l_pad->h() <= w->y();
    EXPECT_TRUE(apart) << w->tooltip();
  }
  EXPECT_LE(g->v4l_pad->x() + g->v4l_pad->w(), g->x() + g->w());
}

TEST_F(V4lPadGui, AHeldZoomStepsUntilTheReleaseAndAQuickOneNotAtAll) {
  Open(1);
  CaptureWithPad(0, "/dev/video30", 100);
  V4L_Button* in = Button(0, V4L_Button::ZoomIn);
  Press(in);
  RunFor(100);
  Release(in);
  const int stepped = fake_.Value("/dev/video30", kZoom) - 100;
  EXPECT_GT(stepped, 2) << "several steps while held";
  RunFor(50);
  EXPECT_EQ(fake_.Value("/dev/video30", kZoom) - 100, stepped) << "the hold ends at the first run after the release";

  fake_.log.clear();
  V4L_Button* out = Button(0, V4L_Button::ZoomOut);
  Press(out);
  Release(out);  // before the first run of the timer
  RunFor(50);
  EXPECT_EQ(WritesOf("/dev/video30", kZoom), 0u);
  EXPECT_EQ(fake_.Writes("/dev/video30"), kStop);

  const int before = fake_.Value("/dev/video30", kZoom);
  Press(out);
  ASSERT_TRUE(RunUntil([&] { return fake_.Value("/dev/video30", kZoom) < before - 1; })) << "zoom out steps down";
  Release(out);
}

TEST_F(V4lPadGui, FocusStepsSwitchAutofocusOffFirstAndTheirReleaseWritesNothing) {
  Open(1);
  CaptureWithPad(0, "/dev/video40", 100, 50, 1);
  struct Case {
    V4L_Button::Action action;
    int direction;
  } cases[] = {{V4L_Button::FocusFar, -1}, {V4L_Button::FocusNear, 1}};
  for (const Case& c : cases) {
    fake_.nodes["/dev/video40"].controls[static_cast<uint32_t>(kAuto)] = 1;
    fake_.log.clear();
    V4L_Button* b = Button(0, c.action);
    const int start = fake_.Value("/dev/video40", kFocus);
    Press(b);
    ASSERT_TRUE(RunUntil([&] { return WritesOf("/dev/video40", kFocus) > 0; }));
    Release(b);
    const Writes writes = fake_.Writes("/dev/video40");
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::make_pair(kAuto, 0)) << "autofocus goes off before the first step";
    EXPECT_EQ(writes[1], std::make_pair(kFocus, start + c.direction));
    EXPECT_EQ(fake_.Value("/dev/video40", kAuto), 0);
    RunFor(50);
    EXPECT_EQ(fake_.Writes("/dev/video40"), writes) << "the release and the ended timer write nothing";
  }
}

// The repeat timer runs until the code is cleared, and never on a removed source.
TEST_F(V4lPadGui, TheRepeatTimerRunsUntilTheCodeIsClearedOrTheSourceGoes) {
  Open(3);
  fake_.Add("/dev/video50", {{kZoom, 100}, {kFocus, 50}, {kAuto, 1}});
  fake_.Add("/dev/video51", {{kZoom, 100}});
  fake_.Add("/dev/video52", {{kZoom, 100}});
  Camera* a = MakeCapture(0, "/dev/video50");
  Camera* b = MakeCapture(1, "/dev/video51");
  Camera* c = MakeCapture(2, "/dev/video52");
  a->V4L_RepeatCommand(kV4lZoomInStep);
  b->V4L_RepeatCommand(kV4lZoomOutStep);
  // Removed before its timer first ran: its node is never written.
  window_->RemoveCamera(b);
  ASSERT_TRUE(RunUntil([&] { return fake_.Value("/dev/video50", kZoom) > 102; }));
  EXPECT_EQ(CommandOpens(0), std::set<std::string>{"/dev/video50"});

  // A new code takes over at once; a cleared one ends the repetition (the worker clears it).
  a->V4L_RepeatCommand(kV4lFocusFarStep);
  ASSERT_TRUE(RunUntil([&] { return fake_.Value("/dev/video50", kFocus) < 48; }));
  EXPECT_EQ(fake_.Value("/dev/video50", kAuto), 0);
  std::thread([&] { a->v4l_repeat_code = 0; }).join();
  RunFor(30);
  const size_t written = fake_.Writes("/dev/video50").size();
  RunFor(50);
  EXPECT_EQ(fake_.Writes("/dev/video50").size(), written);

  // Removed while its timer runs: the timer goes with it.
  c->V4L_RepeatCommand(kV4lZoomInStep);
  ASSERT_TRUE(RunUntil([&] { return fake_.Value("/dev/video52", kZoom) > 101; }));
  window_->RemoveCamera(c);
  const size_t mark = fake_.log.size();
  RunFor(50);
  EXPECT_EQ(CommandOpens(mark), std::set<std::string>{});
}

// A camera that refuses a move hands it to the panel's bound source, when that source is a capture
// device whose node answers: its own speed control moves it; the stop goes there too.
TEST_F(V4lPadGui, AMoveTheCameraRefusesGoesToTheBoundCaptureSource) {
  FakeViscaCamera camera(FakeViscaCamera::Transport::Tcp);
  ASSERT_TRUE(camera.ok()) << camera.error();
  PtzInterfaceSpec spec;
  spec.path = camera.address();
  spec.bind = "Stage";
  // The camera's capabilities are known, so that start-up does not measure them.
  std::ofstream("VISCA_CAMERA_20_511.specs") << "2448\n1296\n-432\n16384\n24\n20\n";
  // The bound source, named by the interface's bind name.
  Open(1, {spec}, "blank://0,0,0,255[alias=Stage]");
  ASSERT_NE(window_->Ptz(), nullptr);
  fake_.Add("/dev/video60", {{kPan, 0}, {kTilt, 0}, {kZoomGo, 0}, {kZoom, 100}, {kFocus, 50}, {kAuto, 1}});
  MakeCapture(0, "/dev/video60");
  camera.FailCommand("pantilt_drive up", 0x41);
  PtzCommand up;
  up.code = kPtzUp;
  window_->Ptz()->ViscaCommand(up);
  ASSERT_TRUE(RunUntil([&] { return WritesOf("/dev/video60", kTilt) > 0; }));
  EXPECT_EQ(fake_.Writes("/dev/video60").front(), std::make_pair(kTilt, 1)) << "up: the tilt speed +1";
  PtzCommand stop;
  stop.code = kPtzPanTiltStop;
  window_->Ptz()->ViscaCommand(stop);
  ASSERT_TRUE(RunUntil([&] { return WritesOf("/dev/video60", kZoomGo) > 0; }));
  const Writes all = fake_.Writes("/dev/video60");
  const Writes after(all.begin() + 1, all.end());
  EXPECT_EQ(after, kStop);
}

}  // namespace
