// Snapshots: the picture is converted and scaled (nothing for a bad scale or a huge result), files are
// written by the writer's thread, a bad extension or a missing folder is told once per name, a full
// queue drops, and what is queued is written before the writer goes.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <limits>
#include <string>

#include "analysis/snapshot_writer.h"
#include "temp_work_dir.h"

namespace {

TEST(SnapshotWriter, PicturesAreScaledAndBadScalesRefused) {
  const cv::Mat rgba(240, 320, CV_8UC4, cv::Scalar(10, 20, 30, 255));
  cv::Mat bgr;
  ASSERT_TRUE(snapshot_picture(rgba, 0.5, bgr, nullptr));
  EXPECT_EQ(bgr.size(), cv::Size(160, 120));
  EXPECT_EQ(bgr.at<cv::Vec3b>(5, 5), cv::Vec3b(30, 20, 10)) << "red and blue change places";
  for (double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 100.0}) {
    std::string why;
    EXPECT_FALSE(snapshot_picture(rgba, scale, bgr, &why)) << scale;
    EXPECT_FALSE(why.empty());
  }
  EXPECT_FALSE(snapshot_picture(cv::Mat(), 1, bgr, nullptr));
}

TEST(SnapshotWriter, WritesReportsAndDrains) {
  TempWorkDir dir;
  std::string errors;
  {
    SnapshotWriter writer;
    writer.SetErrorHook([&](const std::string& text) { errors += text + "\n"; });
    const cv::Mat bgr(120, 160, CV_8UC3, cv::Scalar(0, 0, 255));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(writer.Write("a.png", bgr));
    writer.Drain();
    EXPECT_TRUE(writer.Write("x.flv", bgr));
    writer.Drain();
    EXPECT_TRUE(writer.Write("x.flv", bgr));  // told once
    writer.Drain();
    EXPECT_TRUE(writer.Write("missing/b.png", bgr));
    writer.Drain();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: Cannot write snapshot x.flv"), std::string::npos) << err;
    EXPECT_EQ(err.find("x.flv"), err.rfind("x.flv")) << err;
    EXPECT_NE(err.find("Error: Cannot write snapshot missing/b.png"), std::string::npos) << err;
    EXPECT_EQ(writer.written(), 1);
    for (int i = 0; i < 6; ++i) writer.Write("c" + std::to_string(i) + ".png", bgr);  // some may be dropped
  }  // the writer writes what it queued before it goes
  EXPECT_EQ(errors, "Cannot write snapshot x.flv\nCannot write snapshot missing/b.png\n");
  const cv::Mat back = cv::imread("a.png");
  EXPECT_EQ(back.size(), cv::Size(160, 120));
  EXPECT_FALSE(cv::imread("c0.png").empty());
}

}  // namespace
