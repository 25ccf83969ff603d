// Instruments of a 3-D scene source: each command's path frame by frame, the transform each type
// calls with the node's name, the command button's order, and values moved beyond their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/instruments.h"

namespace {

// One recorded transform call: which transform fired, the node name it got and the three values it
// was passed.
struct Call {
  std::string kind, node;
  double x, y, z;
};

// The callbacks capture calls by reference, so the vector must outlive every use of the returned
// InstrumentCalls; each call appends one Call in order.
InstrumentCalls recorder(std::vector<Call>& calls) {
  InstrumentCalls c;
  c.translate = [&calls](const std::string& n, double x, double y, double z) { calls.push_back({"translate", n, x, y, z}); };
  c.rotate = [&calls](const std::string& n, double x, double y, double z) { calls.push_back({"rotate", n, x, y, z}); };
  c.scale = [&calls](const std::string& n, double x, double y, double z) { calls.push_back({"scale", n, x, y, z}); };
  return c;
}

TEST(Instruments, PathsFrameByFrame) {
  struct Case {
    const char* label;
    int command, frames;
    double start, end, current;
    std::vector<double> path;  // x after each frame
  };
  // Worked numbers: "once" with 4 frames from 0 to 1 steps 0.25 per frame and holds at 1. "repeat"
  // over 2 frames goes 0.5, then drops back to the start. "cycle" goes 0.5, 1 and then runs back
  // down through 0.5 to 0.
  const std::vector<Case> cases = {
      {"set", kCommandSet, 4, 2, 6, 9, {2, 2, 2}},
      {"once", kCommandOnce, 4, 0, 1, 0, {0.25, 0.5, 0.75, 1, 1, 1}},
      {"once downwards", kCommandOnce, 2, 1, -1, 1, {0, -1, -1}},
      {"repeat", kCommandRepeat, 2, 0, 1, 0, {0.5, 0, 0.5, 0}},
      {"cycle", kCommandCycle, 2, 0, 1, 0, {0.5, 1, 0.5, 0, 0.5, 1}},
      {"frames below 1 count as 1", kCommandOnce, 0, 0, 3, 0, {3, 3}},
      {"once from beyond the end stays", kCommandOnce, 4, 0, 1, 5, {5, 5}},
      {"repeat from beyond the end starts over", kCommandRepeat, 4, 0, 1, 5, {0, 0.25}},
      {"unknown command leaves it", 9, 4, 0, 1, 0.5, {0.5, 0.5}},
  };
  // Each case starts from a fresh MatrixState and sets only axis 0, so its path is checked alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MatrixState s;
    s.command = c.command;
    s.frames = c.frames;
    s.start[0] = c.start;
    s.end[0] = c.end;
    s.current[0] = c.current;
    for (size_t f = 0; f < c.path.size(); ++f) {
      advance_instrument(s);
      EXPECT_NEAR(s.current[0], c.path[f], 1e-12) << "frame " << f + 1;
    }
    // The counter goes up once per advance for every command, even "set" and an unknown command
    // that leave the value as it is.
    EXPECT_EQ(s.counter, static_cast<long long>(c.path.size()));
  }
}

// After two frames x reaches 1, so its start and end swap to 1 and 0, while y keeps 3.
TEST(Instruments, CycleExchangesOnlyTheArrivedAxis) {
  MatrixState s;
  s.command = kCommandCycle;
  s.frames = 2;
  s.end[0] = 1;  // x travels; y and z have start == end and are always arrived
  s.start[1] = s.end[1] = 3;
  s.current[1] = 3;
  advance_instrument(s);
  advance_instrument(s);
  EXPECT_EQ(s.start[0], 1);
  EXPECT_EQ(s.end[0], 0);
  EXPECT_EQ(s.current[1], 3);
}

// z moves by -2 per frame and x by 1. The two frames past the fourth check that neither passes its
// end.
TEST(Instruments, OnceMovesEveryAxisUntilAllArrive) {
  MatrixState s;
  s.command = kCommandOnce;
  s.frames = 4;
  s.end[0] = 4;
  s.end[2] = -8;
  for (int i = 0; i < 6; ++i) advance_instrument(s);
  EXPECT_NEAR(s.current[0], 4, 1e-12);
  EXPECT_NEAR(s.current[1], 0, 1e-12);
  EXPECT_NEAR(s.current[2], -8, 1e-12);
}

// Type indexes 0, 1 and 2 are expected to call translate, rotate and scale, in the order of the
// states.
TEST(Instruments, EachTypeCallsItsTransform) {
  std::vector<MatrixState> states(4);
  const char* names[] = {"arm", "wheel", "body", "ghost"};
  for (int i = 0; i < 4; ++i) {
    states[i].name = names[i];
    states[i].type = i;  // 3 is no type
    states[i].start[0] = i + 1;
    states[i].start[1] = 10;
    states[i].start[2] = -1;
  }
  std::vector<Call> calls;
  run_instruments(states, recorder(calls));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, "translate");
  EXPECT_EQ(calls[0].node, "arm");
  EXPECT_EQ(calls[1].kind, "rotate");
  EXPECT_EQ(calls[1].node, "wheel");
  EXPECT_EQ(calls[2].kind, "scale");
  EXPECT_EQ(calls[2].node, "body");
  // The scale call gets the values set here: x is 2 + 1 = 3, y is 10 and z is -1.
  EXPECT_EQ(calls[2].x, 3);
  EXPECT_EQ(calls[2].y, 10);
  EXPECT_EQ(calls[2].z, -1);
  EXPECT_EQ(states[3].counter, 1);  // counted even without a transform
  // With a default InstrumentCalls no callback is set, yet the counters still advance to 2.
  InstrumentCalls none;
  run_instruments(states, none);  // no renderer: nothing called, nothing breaks
  EXPECT_EQ(states[0].counter, 2);
}

TEST(Instruments, CommandButtonOrder) {
  struct Case {
    int command;
    const char* name;
    int next;
  };
  // The button cycles Set, Once, Repeat, Cycle and back to Set. An unknown command shows as "Set"
  // and moves on to Set.
  const std::vector<Case> cases = {
      {kCommandSet, "Set", kCommandOnce},
      {kCommandOnce, "Once", kCommandRepeat},
      {kCommandRepeat, "Repeat", kCommandCycle},
      {kCommandCycle, "Cycle", kCommandSet},
      {17, "Set", kCommandSet},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(instrument_command_name(c.command), c.name);
    EXPECT_EQ(next_instrument_command(c.command), c.next);
  }
  EXPECT_STREQ(instrument_type_name(kInstrumentRotate), "Rotate");
  // A type index beyond the known ones gives a null name, not a string.
  EXPECT_EQ(instrument_type_name(5), nullptr);
}

}  // namespace
