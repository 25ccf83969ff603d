// The camera motor controls of a V4L node against stand-in nodes: the writes of each motion and move
// code in their order, steps read from the node, interrupted calls, probes and the open-failure line.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <utility>
#include <vector>

#include "fake_camera_host.h"
#include "fake_v4l_node.h"
#include "ptz/v4l_control.h"
#include "sources/camera.h"

namespace {

using Writes = std::vector<std::pair<V4lControl, int>>;
// Short names for the six controls, kept in the order the tests list writes.
constexpr V4lControl kPan = V4lControl::PanSpeed, kTilt = V4lControl::TiltSpeed, kZoomGo = V4lControl::ZoomContinuous;
constexpr V4lControl kZoom = V4lControl::ZoomAbsolute, kFocus = V4lControl::FocusAbsolute, kAuto = V4lControl::FocusAuto;
const char* const kNode = "/dev/video4";

// A node with every control this system uses.
FakeV4lNodes::Node& full_node(FakeV4lNodes& fake, int zoom = 3, int focus = 50, int autofocus = 1) {
  // Speeds start at 0; zoom, focus and autofocus start at values that a step or toggle reads and
  // changes.
  return fake.Add(kNode, {{kPan, 0}, {kTilt, 0}, {kZoomGo, 0}, {kZoom, zoom}, {kFocus, focus}, {kAuto, autofocus}});
}

// Motion flags are bits: 1 and 2 set pan to +1 and −1, 8 and 4 set tilt to +1 and −1, and 0x20 and
// 0x10 set zoom speed to +1 and −1. Flags of 0 stop all three. Writes always come in pan, tilt,
// zoom order with + before −, even when both bits of a pair are set. Every call, including one
// with no known flag, opens the node once write-only, closes it once and reads nothing.
TEST(V4lControl, MotionWritesEachFlagInItsOrderOnOneOpenNode) {
  struct Case {
    int flags;
    Writes writes;
  } cases[] = {
      {0, {{kPan, 0}, {kTilt, 0}, {kZoomGo, 0}}},
      {1, {{kPan, 1}}},
      {2, {{kPan, -1}}},
      {8, {{kTilt, 1}}},
      {4, {{kTilt, -1}}},
      {0x20, {{kZoomGo, 1}}},
      {0x10, {{kZoomGo, -1}}},
      {10, {{kPan, -1}, {kTilt, 1}}},
      {9, {{kPan, 1}, {kTilt, 1}}},
      {6, {{kPan, -1}, {kTilt, -1}}},
      {5, {{kPan, 1}, {kTilt, -1}}},
      {0x3f, {{kPan, 1}, {kPan, -1}, {kTilt, 1}, {kTilt, -1}, {kZoomGo, 1}, {kZoomGo, -1}}},
      {0x40, {}},  // no known flag: nothing written
  };
  for (const Case& c : cases) {
    FakeV4lNodes fake;
    full_node(fake);
    V4lOpenNotice notice;
    v4l_motion(kNode, notice, c.flags);
    EXPECT_EQ(fake.Writes(kNode), c.writes) << "flags " << c.flags;
    const auto opens = fake.Of(kNode, "open");
    ASSERT_EQ(opens.size(), 1u) << "flags " << c.flags;
    EXPECT_EQ(opens[0].flags, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(fake.Of(kNode, "close").size(), 1u);
    EXPECT_TRUE(fake.Of(kNode, "G_CTRL").empty());
  }
}

// Move codes are single values, not bits. The codes 0, 1, 2, 4 and 8 write speeds. 16 and 32 read
// the zoom and write it −1 or +1, and nothing clamps the result, so 0 becomes −1. 64 and 128 first
// turn autofocus off and then step focus down or up. 256 reads autofocus and writes 0 when it is
// non-zero, or 1 when it is 0. Combinations such as 3 and 48, unknown codes and negative codes
// neither open the node nor print anything.
TEST(V4lControl, MoveCodesWriteTheirStepsInOrder) {
  struct Case {
    int code;
    int zoom, focus, autofocus;  // what the node holds before
    Writes writes;
  } cases[] = {
      {0, 3, 50, 1, {{kPan, 0}, {kTilt, 0}, {kZoomGo, 0}}},
      {1, 3, 50, 1, {{kPan, 1}}},
      {2, 3, 50, 1, {{kPan, -1}}},
      {4, 3, 50, 1, {{kTilt, -1}}},
      {8, 3, 50, 1, {{kTilt, 1}}},
      {16, 3, 50, 1, {{kZoom, 2}}},
      {32, 3, 50, 1, {{kZoom, 4}}},
      {16, 0, 50, 1, {{kZoom, -1}}},  // nothing clamps a step
      {64, 3, 50, 1, {{kAuto, 0}, {kFocus, 49}}},
      {128, 3, 50, 1, {{kAuto, 0}, {kFocus, 51}}},
      {128, 3, 50, 0, {{kAuto, 0}, {kFocus, 51}}},
      {256, 3, 50, 1, {{kAuto, 0}}},
      {256, 3, 50, 0, {{kAuto, 1}}},
      {256, 3, 50, 3, {{kAuto, 0}}},  // any non-zero value counts as on
      {3, 3, 50, 1, {}},
      {48, 3, 50, 1, {}},
      {512, 3, 50, 1, {}},
      {-8, 3, 50, 1, {}},
  };
  for (const Case& c : cases) {
    FakeV4lNodes fake;
    full_node(fake, c.zoom, c.focus, c.autofocus);
    V4lOpenNotice notice;
    testing::internal::CaptureStderr();
    v4l_command(kNode, notice, c.code);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "code " << c.code;
    EXPECT_EQ(fake.Writes(kNode), c.writes) << "code " << c.code;
    // Codes outside the table do not even open the node.
    EXPECT_EQ(fake.Of(kNode, "open").size(), c.writes.empty() ? 0u : 1u) << "code " << c.code;
    // Every open is matched by a close.
    EXPECT_EQ(fake.Of(kNode, "open").size(), fake.Of(kNode, "close").size());
  }
  // The steps read their value first; the speed writes never read.
  FakeV4lNodes fake;
  full_node(fake);
  V4lOpenNotice notice;
  v4l_command(kNode, notice, 64);
  ASSERT_EQ(fake.log.size(), 5u);  // open, autofocus off, focus read, focus write, close
  EXPECT_EQ(fake.log[1].what, "S_CTRL");  // autofocus off before the focus is read
  EXPECT_EQ(fake.log[2].what, "G_CTRL");
  EXPECT_EQ(fake.log[2].id, static_cast<uint32_t>(kFocus));
  EXPECT_EQ(fake.Value(kNode, kFocus), 49);
  EXPECT_EQ(fake.Value(kNode, kAuto), 0);
}

// When the read of a step's value fails nothing is written after it, but the focus steps have
// already turned autofocus off. The toggle reads first, so it writes nothing.
TEST(V4lControl, AStepWhoseValueDoesNotReadWritesNothingMore) {
  struct Case {
    int code;
    Writes writes;
  } cases[] = {
      {16, {}},
      {32, {}},
      {64, {{kAuto, 0}}},
      {128, {{kAuto, 0}}},
      {256, {}},
  };
  for (const Case& c : cases) {
    FakeV4lNodes fake;
    fake.Add(kNode, {});  // a node without any of the controls
    V4lOpenNotice notice;
    v4l_command(kNode, notice, c.code);
    EXPECT_EQ(fake.Writes(kNode), c.writes) << "code " << c.code;
  }
}

// An interrupted call is issued again up to 100 attempts in all: 99 interrupts let the 100th
// attempt through, while 100 interrupts, or a node that interrupts every call (-1), leave pan at
// 0. The node is closed once in every case.
TEST(V4lControl, AnInterruptedCallIsIssuedAgainButNotForEver) {
  struct Case {
    int interrupts;
    size_t attempts;
    int value_after;  // pan speed
  } cases[] = {
      {0, 1, 1},
      {3, 4, 1},
      {99, 100, 1},
      {100, 100, 0},
      {-1, 100, 0},  // a node that interrupts every call
  };
  for (const Case& c : cases) {
    FakeV4lNodes fake;
    full_node(fake).interrupts = c.interrupts;
    V4lOpenNotice notice;
    v4l_command(kNode, notice, kV4lRight);
    EXPECT_EQ(fake.Of(kNode, "S_CTRL").size(), c.attempts) << c.interrupts << " interrupts";
    EXPECT_EQ(fake.Value(kNode, kPan), c.value_after) << c.interrupts << " interrupts";
    EXPECT_EQ(fake.Of(kNode, "close").size(), 1u);
  }
  // The limit counts per call: after an endless run, the next write of the motion still goes out.
  FakeV4lNodes fake;
  full_node(fake).interrupts = 100;
  V4lOpenNotice notice;
  v4l_motion(kNode, notice, kV4lPanRight | kV4lTiltUp);
  EXPECT_EQ(fake.Value(kNode, kPan), 0);
  EXPECT_EQ(fake.Value(kNode, kTilt), 1);
}

// The pan write fails on the node with no pan control, yet tilt and zoom are still written, and
// nothing is printed.
TEST(V4lControl, AFailedWriteIsIgnoredAndTheRestGoesOn) {
  FakeV4lNodes fake;
  fake.Add(kNode, {{kTilt, 5}, {kZoomGo, 5}});  // no pan speed
  V4lOpenNotice notice;
  testing::internal::CaptureStderr();
  v4l_motion(kNode, notice, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(fake.Writes(kNode), (Writes{{kPan, 0}, {kTilt, 0}, {kZoomGo, 0}}));
  EXPECT_EQ(fake.Value(kNode, kTilt), 0);
  EXPECT_EQ(fake.Value(kNode, kZoomGo), 0);
}

// Every command tries to open again, but each V4lOpenNotice lets through at most one error line
// per second. The three failures of the first source, which come well inside a second, give one
// line; the second source has its own notice and its own line. A node that never opened is never
// written to or closed.
TEST(V4lControl, ANodeThatDoesNotOpenIsReportedAtMostOnceASecondPerSource) {
  FakeV4lNodes fake;
  fake.Add("/dev/video5", {}).opens = false;
  V4lOpenNotice first, second;
  testing::internal::CaptureStderr();
  v4l_command("/dev/video5", first, kV4lUp);
  v4l_motion("/dev/video5", first, 0);
  v4l_command("/dev/video5", first, kV4lZoomInStep);
  v4l_command("/dev/video6", second, kV4lFocusFarStep);  // not listed: does not open either
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Camera at [/dev/video5] failed to open for V4L commands.\n"
            "Error: Camera at [/dev/video6] failed to open for V4L commands.\n");
  EXPECT_EQ(fake.Of("/dev/video5", "open").size(), 3u) << "every command tries again";
  EXPECT_TRUE(fake.Of("/dev/video5", "S_CTRL").empty());
  EXPECT_TRUE(fake.Of("/dev/video5", "close").empty());
}

// The first call is always allowed. After that a call is allowed only when it comes at least 1000
// ms after the last allowed one, and refused calls do not move that mark: −4001 is 999 ms after
// −5000 and is refused, and 1000 is allowed because it is measured from 0, not from the refused
// 999.
TEST(V4lControl, TheNoticeAllowsOneLinePerSecond) {
  V4lOpenNotice notice;
  struct Step {
    int64_t at_ms;
    bool allowed;
  } steps[] = {{-5000, true}, {-4001, false}, {-4000, true}, {0, true}, {1, false}, {999, false},
               {1000, true}, {1999, false}, {5000, true}};
  for (const Step& s : steps) EXPECT_EQ(notice.Allow(s.at_ms), s.allowed) << "at " << s.at_ms;
}

// The focus probe holds only when the focus control reads and is not negative, and the query probe
// only when the node answers the capability query. Each probe opens the node read-only once and
// closes it, so a node that opens gets two closes. Probes never write and never print.
TEST(V4lControl, ProbesReadTheFocusAndAskForTheCapabilities) {
  struct Case {
    const char* what;
    bool opens, answers, has_focus;
    int focus;
    bool focus_test, query_test;
  } cases[] = {
      {"focus 0", true, true, true, 0, true, true},
      {"focus 120", true, true, true, 120, true, true},
      {"negative focus", true, true, true, -1, false, true},
      {"no focus control", true, true, false, 0, false, true},
      {"refuses the query", true, false, true, 10, true, false},
      {"does not open", false, true, true, 10, false, false},
  };
  for (const Case& c : cases) {
    FakeV4lNodes fake;
    FakeV4lNodes::Node& node = fake.Add(kNode, {});
    if (c.has_focus) node.controls[static_cast<uint32_t>(kFocus)] = c.focus;
    node.opens = c.opens;
    node.answers_query = c.answers;
    testing::internal::CaptureStderr();
    EXPECT_EQ(v4l_focus_test(kNode), c.focus_test) << c.what;
    EXPECT_EQ(v4l_answers_query(kNode), c.query_test) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "probes say nothing: " << c.what;
    for (const auto& open : fake.Of(kNode, "open")) EXPECT_EQ(open.flags, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_TRUE(fake.Of(kNode, "S_CTRL").empty());
    EXPECT_EQ(fake.Of(kNode, "close").size(), c.opens ? 2u : 0u);
  }
  FakeV4lNodes fake;
  fake.Add(kNode, {{V4lControl::ExposureAuto, 3}, {kAuto, 1}});
  int value = 0;
  // v4l_read_control fills value from the control and returns false when the node has no such
  // control.
  EXPECT_TRUE(v4l_read_control(kNode, V4lControl::ExposureAuto, value));
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(v4l_read_control(kNode, kZoom, value));
}

// A source steers the node at its address; only capture devices whose node answers serve the PTZ
// fallback.
TEST(V4lControl, SourcesSteerTheirNodeAndOnlyAnsweringCaptureDevicesServeTheFallback) {
  FakeV4lNodes fake;
  full_node(fake);
  FakeCameraHost host;
  Camera* source = host.Add("blank://0,0,0,255");
  ASSERT_NE(source, nullptr);
  source->path = kNode;
  EXPECT_FALSE(v4l_fallback_ok(*source)) << "not a capture device";
  source->kind = SourceKind::Capture;
  EXPECT_TRUE(v4l_fallback_ok(*source));
  EXPECT_TRUE(source->V4L_Test());
  EXPECT_TRUE(source->V4L_Test2());
  source->V4L_Command(kV4lZoomInStep);
  source->V4L_Motion(kV4lTiltDown);
  EXPECT_EQ(fake.Writes(kNode), (Writes{{kZoom, 4}, {kTilt, -1}}));
  fake.nodes[kNode].answers_query = false;
  EXPECT_FALSE(v4l_fallback_ok(*source));
  source->path = "/tmp/no-such-node";
  EXPECT_FALSE(v4l_fallback_ok(*source));
  source->kind = SourceKind::Blank;  // the host closes it as what it was made as
}

}  // namespace
