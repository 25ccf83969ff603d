// The transition between displayed sources: how many frames each kind lasts, what each draws, the two
// halves of fade to black, one step per frame cycle, frames of another size keeping it pending, and
// the kind names of the settings file and the command line.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "video/transition.h"

namespace {

using Px = cv::Vec4b;

// Every one of the four channels of every pixel holds v, so a test can check any channel, and a
// whole frame, against one number.
cv::Mat solid(int rows, int cols, uchar v) { return cv::Mat(rows, cols, CV_8UC4, cv::Scalar(v, v, v, v)); }

// Recorded by the test plug-in.
struct PluginCall {
  int width, height, channels;
  double p;
};
// Filled by recording_plugin and emptied by each test that counts calls, so the counts of one test
// are not carried into the next.
std::vector<PluginCall> g_plugin_calls;

// Records the size and progress it was given and copies only the first byte of from into to; a
// test that finds that byte in the drawn frame knows the plug-in wrote into the frame itself.
extern "C" void recording_plugin(int width, int height, int channels, unsigned char* from, unsigned char* to, double p) {
  g_plugin_calls.push_back({width, height, channels, p});
  to[0] = from[0];  // a visible mark: the first byte taken from the source being left
}

// Each step draws at the current progress and then raises it, so the count is one more than the
// number of steps. Blend goes 0, 0.1, … 1.0 for 11 frames, each wipe goes 0, 0.2, … 1.0 for 6, and
// a plug-in goes in 0.025 steps for 40. Fade to black takes 40 frames for each half. A plug-in
// kind without a plug-in, no transition and an unknown kind all take the 11 frames of blend.
TEST(Transition, FramesUntilTheTransitionEnds) {
  struct Case {
    const char* label;
    int kind;
    TransitionFn plugin;
    int frames;
  };
  const std::vector<Case> cases = {
      {"blend", kTransitionBlend, nullptr, 11},
      {"left to right wipe", kTransitionWipeLeftToRight, nullptr, 6},
      {"right to left wipe", kTransitionWipeRightToLeft, nullptr, 6},
      {"top to bottom wipe", kTransitionWipeTopToBottom, nullptr, 6},
      {"bottom to top wipe", kTransitionWipeBottomToTop, nullptr, 6},
      {"fade to black, both halves", kTransitionFadeToBlack, nullptr, 80},
      {"plug-in", kTransitionPlugin, recording_plugin, 40},
      {"plug-in kind without a plug-in", kTransitionPlugin, nullptr, 11},
      {"none", kTransitionNone, nullptr, 11},
      {"unknown kind", 42, nullptr, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_plugin_calls.clear();
    TransitionState t;
    t.kind = c.kind;
    // Any source index works here; the loop below stops on from, which reads -1 once the
    // transition is over.
    transition_begin(t, 3);
    const cv::Mat from = solid(4, 10, 100);
    int frames = 0;
    // The 200-cycle cap makes a transition that never ends fail the test instead of hanging it;
    // each cycle number is new, so every step must be taken.
    for (long long cycle = 0; cycle < 200 && t.from >= 0; ++cycle) {
      cv::Mat frame = solid(4, 10, 200);
      ASSERT_TRUE(transition_step(t, frame, from, c.plugin, cycle));
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(t.from, -1);
    // Progress is back at 0 at the end, ready for the next transition_begin.
    EXPECT_EQ(t.p, 0);
    EXPECT_EQ(t.kind, c.kind);  // the chosen kind outlives the transition
    // running is back to the chosen kind, also for fade to black, whose second half runs as
    // kTransitionFadeFromBlack, and for the unknown kind 42.
    EXPECT_EQ(t.running, c.kind);
    if (c.plugin) {
      // One plug-in call per drawn frame.
      EXPECT_EQ(g_plugin_calls.size(), 40u);
    }
  }
}

// The first half scales the source being left by 1 − p, and the second half scales the new frame
// by p. Here that means 200 at p = 0, then 200 × 0.975 = 195. After 40 frames the second half
// starts at p = 0, with from still set, and draws 100 × 0 = 0 and then 120 × 0.025 = 3.
TEST(Transition, FadeToBlackTurnsAfterFortyFrames) {
  TransitionState t;
  t.kind = kTransitionFadeToBlack;
  transition_begin(t, 0);
  const cv::Mat from = solid(2, 2, 200);
  for (int i = 0; i < 40; ++i) {
    cv::Mat frame = solid(2, 2, 100);
    transition_step(t, frame, from, nullptr, i);
    if (i == 0) {
      EXPECT_EQ(frame.at<Px>(0, 0), Px(200, 200, 200, 200)) << "starts with the old picture";
    }
    if (i == 1) {
      EXPECT_EQ(frame.at<Px>(0, 0), Px(195, 195, 195, 195)) << "0.975 of it";
    }
  }
  EXPECT_EQ(t.running, kTransitionFadeFromBlack);
  EXPECT_EQ(t.p, 0);
  // from stays set across the turn, because the transition is still going on.
  EXPECT_EQ(t.from, 0);
  cv::Mat frame = solid(2, 2, 100);
  transition_step(t, frame, from, nullptr, 40);
  EXPECT_EQ(frame.at<Px>(1, 1), Px(0, 0, 0, 0)) << "the new picture rises from black";
  frame = solid(2, 2, 120);
  transition_step(t, frame, from, nullptr, 41);
  EXPECT_EQ(frame.at<Px>(1, 1), Px(3, 3, 3, 3)) << "0.025 of it";
  // Only running changes between the halves; the chosen kind stays fade to black.
  EXPECT_EQ(t.kind, kTransitionFadeToBlack);
}

// Blend draws 0.1 × 200 + 0.9 × 100 = 110 everywhere. A wipe at 0.2 gives the new frame 0.2 × 10 =
// 2 columns or 0.2 × 5 = 1 row on its leading side, and the rest keeps the old picture.
TEST(Transition, WhatEachKindDraws) {
  // The frame is 200 everywhere, the source being left 100; ten columns, five rows; second step.
  struct Case {
    const char* label;
    int kind;
    std::vector<int> columns;  // row 0, after the second step (p = 0.1 or 0.2)
    std::vector<int> rows;     // column 0
  };
  const std::vector<Case> cases = {
      {"blend 0.1", kTransitionBlend, {110, 110, 110, 110, 110, 110, 110, 110, 110, 110}, {110, 110, 110, 110, 110}},
      {"left to right at 0.2", kTransitionWipeLeftToRight, {200, 200, 100, 100, 100, 100, 100, 100, 100, 100}, {200, 200, 200, 200, 200}},
      {"right to left at 0.2", kTransitionWipeRightToLeft, {100, 100, 100, 100, 100, 100, 100, 100, 200, 200}, {100, 100, 100, 100, 100}},
      {"top to bottom at 0.2", kTransitionWipeTopToBottom, {200, 200, 200, 200, 200, 200, 200, 200, 200, 200}, {200, 100, 100, 100, 100}},
      {"bottom to top at 0.2", kTransitionWipeBottomToTop, {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}, {100, 100, 100, 100, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TransitionState t;
    t.kind = c.kind;
    transition_begin(t, 1);
    const cv::Mat from = solid(5, 10, 100);
    cv::Mat first = solid(5, 10, 200);
    transition_step(t, first, from, nullptr, 1);
    // A largest difference of 0 means every byte of every channel equals the source being left.
    EXPECT_EQ(cv::norm(first, from, cv::NORM_INF), 0) << "p = 0 shows only the old picture";
    cv::Mat frame = solid(5, 10, 200);
    transition_step(t, frame, from, nullptr, 2);
    // Columns are read in channel 0 and rows in channel 1; all channels hold the same value, so
    // either one shows the split.
    for (int j = 0; j < 10; ++j) EXPECT_EQ(frame.at<Px>(0, j)[0], c.columns[j]) << "column " << j;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frame.at<Px>(i, 0)[1], c.rows[i]) << "row " << i;
  }
}

// A second call in the same cycle returns false, leaves both the frame and p alone, and lets the
// next cycle go on. That next cycle draws 0.1 × 200 + 0.9 × 0 = 20.
TEST(Transition, OncePerCycle) {
  TransitionState t;
  t.kind = kTransitionBlend;
  transition_begin(t, 2);
  const cv::Mat from = solid(2, 2, 0);
  cv::Mat frame = solid(2, 2, 200);
  EXPECT_TRUE(transition_step(t, frame, from, nullptr, 7));
  EXPECT_DOUBLE_EQ(t.p, 0.1);
  cv::Mat again = solid(2, 2, 200);
  EXPECT_FALSE(transition_step(t, again, from, nullptr, 7));
  EXPECT_DOUBLE_EQ(t.p, 0.1);
  EXPECT_EQ(again.at<Px>(0, 0), Px(200, 200, 200, 200));
  EXPECT_TRUE(transition_step(t, again, from, nullptr, 8));
  EXPECT_EQ(again.at<Px>(0, 0), Px(20, 20, 20, 20));
}

// A source being left that differs from the frame in columns, rows or channel count, or is empty,
// is not drawn. Each call returns false, leaves the frame as it was, and keeps from and p, so the
// transition waits instead of ending.
TEST(Transition, OtherSizesKeepItPending) {
  struct Case {
    const char* label;
    cv::Mat from;
  };
  const std::vector<Case> cases = {
      {"more columns", solid(4, 11, 0)},
      {"more rows", solid(5, 10, 0)},
      {"three channels", cv::Mat(4, 10, CV_8UC3, cv::Scalar::all(0))},
      {"no frame", cv::Mat()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TransitionState t;
    t.kind = kTransitionWipeLeftToRight;
    transition_begin(t, 5);
    for (long long cycle = 0; cycle < 30; ++cycle) {
      cv::Mat frame = solid(4, 10, 200);
      EXPECT_FALSE(transition_step(t, frame, c.from, nullptr, cycle));
      EXPECT_EQ(frame.at<Px>(3, 9), Px(200, 200, 200, 200));
    }
    EXPECT_EQ(t.from, 5);
    EXPECT_EQ(t.p, 0);
    cv::Mat frame = solid(4, 10, 200);
    // The first frame of matching size starts at p = 0, so it shows the waiting source in full.
    EXPECT_TRUE(transition_step(t, frame, solid(4, 10, 9), nullptr, 30)) << "a frame of the right size takes it up";
    EXPECT_EQ(frame.at<Px>(0, 0), Px(9, 9, 9, 9));
  }
}

// Without transition_begin there is no source to leave, so the step returns false and draws
// nothing.
TEST(Transition, NothingToLeaveDoesNothing) {
  TransitionState t;
  t.kind = kTransitionBlend;
  cv::Mat frame = solid(2, 2, 200);
  EXPECT_FALSE(transition_step(t, frame, solid(2, 2, 0), nullptr, 0));
  EXPECT_EQ(frame.at<Px>(0, 0), Px(200, 200, 200, 200));
  EXPECT_EQ(t.p, 0);
}

TEST(Transition, ANewChangeStartsAgain) {
  TransitionState t;
  t.kind = kTransitionFadeToBlack;
  transition_begin(t, 1);
  // 45 frames are more than the 40 of the first half, so the second half is running.
  for (int i = 0; i < 45; ++i) {
    cv::Mat frame = solid(2, 2, 50);
    transition_step(t, frame, solid(2, 2, 60), nullptr, i);
  }
  ASSERT_EQ(t.running, kTransitionFadeFromBlack);
  // Beginning again mid-transition resets from, running and p to a fresh first half.
  transition_begin(t, 4);
  EXPECT_EQ(t.from, 4);
  EXPECT_EQ(t.running, kTransitionFadeToBlack);
  EXPECT_EQ(t.p, 0);
  cv::Mat frame = solid(2, 2, 50);
  // Cycle 44 was already used before transition_begin; it is taken here, so beginning also forgets
  // the last cycle seen.
  EXPECT_TRUE(transition_step(t, frame, solid(2, 2, 60), nullptr, 44)) << "the cycle count starts over too";
}

// The plug-in's `to` is the frame itself: channel 0 gets the 77 it copies, and channel 1 keeps the
// frame's own 1. The plug-in gets columns as width, rows as height and 4 channels, and the third
// call sees p = 2 × 0.025 = 0.05.
TEST(Transition, PluginGetsBothFramesAndTheProgress) {
  g_plugin_calls.clear();
  TransitionState t;
  t.kind = kTransitionPlugin;
  transition_begin(t, 1);
  const cv::Mat from = solid(3, 5, 77);
  for (int i = 0; i < 3; ++i) {
    cv::Mat frame = solid(3, 5, 1);
    transition_step(t, frame, from, recording_plugin, i);
    EXPECT_EQ(frame.at<Px>(0, 0)[0], 77);
    EXPECT_EQ(frame.at<Px>(0, 0)[1], 1);
  }
  ASSERT_EQ(g_plugin_calls.size(), 3u);
  EXPECT_EQ(g_plugin_calls[2].width, 5);
  EXPECT_EQ(g_plugin_calls[2].height, 3);
  EXPECT_EQ(g_plugin_calls[2].channels, 4);
  EXPECT_DOUBLE_EQ(g_plugin_calls[2].p, 0.05);
}

// Names in the settings file are upper case, and command-line options are lower case; each lookup
// is case-sensitive and gives -1 for anything it does not know. Having no transition has a file
// name but no option. kTransitionFadeFromBlack and kTransitionPlugin have no file name.
TEST(TransitionNames, FileAndCommandLineNames) {
  struct Case {
    const char* file_name;
    const char* option;
    int kind;
  };
  const std::vector<Case> cases = {
      {"NONE", nullptr, 0},         {"BLEND", "blend", 1},       {"L2R WIPE", "wipe_l2r", 2},
      {"R2L WIPE", "wipe_r2l", 3},  {"T2B WIPE", "wipe_t2b", 4}, {"B2T WIPE", "wipe_b2t", 5},
      {"FADE TO BLACK", "fade2black", 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transition_kind_from_file_name(c.file_name), c.kind);
    EXPECT_STREQ(transition_file_name(c.kind), c.file_name);
    if (c.option) {
      EXPECT_EQ(transition_kind_from_option(c.option), c.kind);
    }
  }
  EXPECT_EQ(transition_kind_from_file_name("transition_sparkle"), -1);
  EXPECT_EQ(transition_kind_from_file_name("blend"), -1);
  EXPECT_EQ(transition_kind_from_option("BLEND"), -1);
  EXPECT_EQ(transition_kind_from_option("none"), -1);
  EXPECT_EQ(transition_file_name(kTransitionFadeFromBlack), nullptr);
  EXPECT_EQ(transition_file_name(kTransitionPlugin), nullptr);
}

}  // namespace
