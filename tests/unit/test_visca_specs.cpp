// Camera capability files: their reading rules, and the first-time measurement against the fake
// camera (whose drives reach their limits at once), kept only when every step succeeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "fake_visca_camera.h"
#include "ptz/visca_link.h"
#include "ptz/visca_specs.h"
#include "temp_work_dir.h"

namespace {

// Table of parse cases: only text of exactly six integer lines is accepted. The fifth and sixth
// lines map to the pan and tilt speeds, and the second case expects 5 and 99 to come back as 20
// and 24. Short, long, non-numeric, trailing-junk, empty or too-large input must fail.
TEST(ViscaSpecsFile, SixIntegersOrNothing) {
  struct Case {
    const char* text;
    bool ok;
    int pan_speed, tilt_speed;
  };
  for (const Case& c : {Case{"2448\n1296\n-432\n16384\n24\n20\n", true, 24, 20},
                        Case{"1\n2\n3\n4\n5\n99\n", true, 20, 24},
                        Case{"1\n2\n3\n4\n5\n", false, 0, 0}, Case{"1\n2\n3\n4\n5\n6\n7\n", false, 0, 0},
                        Case{"1\n2\nthree\n4\n5\n6\n", false, 0, 0}, Case{"1\n2\n3x\n4\n5\n6\n", false, 0, 0},
                        Case{"", false, 0, 0}, Case{"1\n2\n3\n4\n5\n99999999999\n", false, 0, 0}}) {
    PtzCameraRecord r;
    EXPECT_EQ(parse_specs_text(c.text, &r), c.ok) << c.text;
    // A rejected text must leave the record as it was; 24 is the default pan speed of a fresh
    // record.
    if (!c.ok) {
      EXPECT_EQ(r.max_pan_speed, 24) << "unchanged";
      continue;
    }
    EXPECT_EQ(r.max_pan_speed, c.pan_speed) << c.text;
    EXPECT_EQ(r.max_tilt_speed, c.tilt_speed) << c.text;
  }
  // The two numbers appear in the name as hex digits, so 0x20 and 0x511 give 20 and 511.
  EXPECT_EQ(specs_file_name(0x20, 0x511), "VISCA_CAMERA_20_511.specs");
  PtzCameraRecord r;
  ASSERT_TRUE(parse_specs_text("2448\n1296\n-432\n16384\n24\n20\n", &r));
  // Writing the record back must reproduce the accepted text byte for byte.
  EXPECT_EQ(specs_text(r), "2448\n1296\n-432\n16384\n24\n20\n");
}

class ViscaSpecsMeasure : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ASSERT_TRUE(camera_.ok()) << camera_.error();
    std::string why;
    link_ = ViscaLink::Open(camera_.address(), "", -1, &why, ViscaTimeouts{300, 300, 600, 1000});
    ASSERT_NE(link_, nullptr) << why;
  }
  // Measures through camera address 1 and saves files under the temp dir. The int callback is
  // ignored, and the text callback records the last message in told_.
  bool Specs(PtzCameraRecord* r) {
    return visca_specs(link_.get(), 1, r, dir_.path(), [](int) {}, [&](const std::string& text) { told_ = text; });
  }
  std::string File() {
    std::string text;
    // "(none)" marks that no specs file exists.
    return read_text_file(dir_.path() + "/VISCA_CAMERA_20_511.specs", text) ? text : "(none)";
  }
  TempWorkDir dir_;
  FakeViscaCamera camera_{FakeViscaCamera::Transport::Tcp};
  std::unique_ptr<ViscaLink> link_;
  std::string told_;
};

TEST_F(ViscaSpecsMeasure, AModelSeenFirstIsMeasuredThenReadFromItsFile) {
  PtzCameraRecord r;
  ASSERT_TRUE(Specs(&r));
  EXPECT_EQ(File(), "2448\n1296\n-432\n16384\n24\n20\n");
  EXPECT_EQ(told_, "Deriving specs for " + camera_.address());
  const std::vector<std::string> first = camera_.Received();
  // min keeps the slice inside the log if fewer than six commands arrived.
  const std::vector<std::string> start(first.begin(), first.begin() + std::min<size_t>(first.size(), 6));
  EXPECT_EQ(start, (std::vector<std::string>{"inq_version", "pantilt_home", "pantilt_absolute 20 20 0 0", "zoom_direct 0",
                                             "pantilt_drive upright 20 20", "pantilt_drive stop 20 20"}));
  EXPECT_EQ(first.back(), "pantilt_absolute 20 20 0 0") << "back home at the end";
  EXPECT_EQ(r.pan_limit, 2448);
  EXPECT_EQ(r.zoom_max, 16384);

  // The log is cleared so the second run shows only what a file-backed lookup sends.
  camera_.ClearLog();
  PtzCameraRecord again;
  ASSERT_TRUE(Specs(&again));
  EXPECT_EQ(camera_.Received(), std::vector<std::string>{"inq_version"}) << "read from the file";
  EXPECT_EQ(again.tilt_down_limit, -432);
}

TEST_F(ViscaSpecsMeasure, AFailedStepKeepsNothingAndABadFileIsMeasuredAgain) {
  // The speed inquiry is made to fail, so the whole measurement must write no file and change no
  // field.
  camera_.FailCommand("inq_pantilt_maxspeed", 0x41);
  PtzCameraRecord r;
  EXPECT_FALSE(Specs(&r));
  EXPECT_EQ(File(), "(none)");
  EXPECT_EQ(r.max_pan_speed, 24);

  // -1 lets the inquiry succeed again; the unreadable two-line file written next must be replaced
  // by a fresh measurement.
  camera_.FailCommand("inq_pantilt_maxspeed", -1);
  std::ofstream(dir_.path() + "/VISCA_CAMERA_20_511.specs") << "12\nnot a number\n";
  ASSERT_TRUE(Specs(&r));
  EXPECT_EQ(File(), "2448\n1296\n-432\n16384\n24\n20\n");

  // With the camera silent, no model is learned, so the lookup fails and the preset speed 21 must
  // survive. stderr is captured to keep the run quiet.
  camera_.SetSilent(true);
  ::testing::internal::CaptureStderr();
  PtzCameraRecord silent;
  silent.max_pan_speed = 21;
  EXPECT_FALSE(Specs(&silent)) << "no model: nothing to look up";
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(silent.max_pan_speed, 21);
}

}  // namespace
