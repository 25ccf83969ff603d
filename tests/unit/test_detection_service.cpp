// The detection threads: a handed picture is looked at for motion and light, every n-th goes on to
// recognition, results are taken once per detection, and a forgotten source leaves nothing behind.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <vector>

#include "analysis/detection_service.h"

namespace {

TEST(DetectionService, MotionLightAndRecognitionEveryNthPicture) {
  std::atomic<int> calls{0};
  // Counts recognizer calls and returns one fixed object and box, so every object result can be
  // traced to this lambda.
  DetectionService service([&](const cv::Mat& rgba, const DetectionJob& job, std::vector<DetectedObject>* kept,
                               cv::Rect* box) {
    ++calls;
    EXPECT_EQ(rgba.size(), cv::Size(640, 360));
    EXPECT_EQ(job.threshold, 0.25);
    kept->push_back(DetectedObject{cv::Rect(1, 2, 3, 4), 0, 0.9});
    *box = cv::Rect(1, 2, 3, 4);
    return 0;
  });
  DetectionJob job;
  job.motion = job.light = job.objects = true;
  job.min_area = 50;
  job.interval = 2;
  job.threshold = 0.25;
  // 51 in channel 0 with the other colour channels at 0 gives the expected brightness of 0.2,
  // which is 51/255.
  const cv::Mat still(360, 640, CV_8UC4, cv::Scalar(51, 0, 0, 255));
  cv::Mat moved = still.clone();
  // A filled 60 x 60 white square covers 3600 pixels, far above min_area 50, and yields exactly
  // one motion box.
  cv::rectangle(moved, cv::Rect(100, 100, 60, 60), cv::Scalar(255, 255, 255, 255), cv::FILLED);

  DetectionResult r;
  EXPECT_FALSE(service.Take(7, &r)) << "nothing handed yet";
  service.Hand(7, still, job);
  // Results are taken only after Settle, so each Take sees the work for every picture handed
  // before it.
  service.Settle();
  ASSERT_TRUE(service.Take(7, &r));
  EXPECT_FALSE(r.motion_found) << "the first picture has nothing to compare with";
  EXPECT_NEAR(r.brightness, 0.2, 1e-9);
  EXPECT_EQ(calls, 0);

  service.Hand(7, moved, job);
  service.Settle();
  ASSERT_TRUE(service.Take(7, &r));
  EXPECT_TRUE(r.motion_found);
  EXPECT_EQ(r.motion_boxes.size(), 1u);
  EXPECT_TRUE(r.object_found) << "the second picture went on to recognition";
  EXPECT_EQ(r.object_class, 0);
  EXPECT_EQ(r.object_union, cv::Rect(1, 2, 3, 4));
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(service.Take(7, &r));
  EXPECT_FALSE(r.motion_found) << "a detection is told once";
  EXPECT_FALSE(r.object_found);

  // With interval 2, two more pictures cause exactly one more recognizer call, for two in all.
  service.Hand(7, moved, job);
  service.Hand(7, moved, job);
  service.Settle();
  EXPECT_EQ(calls, 2);
  // Forget drops the source's results, so a Take that would otherwise succeed now fails.
  service.Forget(7);
  EXPECT_FALSE(service.Take(7, &r));
}

TEST(DetectionService, WithoutARecognizerOnlyMotionAndLight) {
  // A default-constructed service has no recognizer, so objects requested in the job are never
  // found.
  DetectionService service;
  EXPECT_FALSE(service.CanRecognize());
  DetectionJob job;
  job.light = true;
  job.objects = true;
  service.Hand(1, cv::Mat(20, 20, CV_8UC4, cv::Scalar(255, 0, 0, 255)), job);
  service.Hand(2, cv::Mat(20, 20, CV_8UC4, cv::Scalar(0, 0, 0, 255)), job);
  service.Settle();
  DetectionResult a, b;
  ASSERT_TRUE(service.Take(1, &a));
  ASSERT_TRUE(service.Take(2, &b));
  // The two sources are kept apart: full channel 0 reads as brightness 1 and black reads as 0.
  EXPECT_EQ(a.brightness, 1.0);
  EXPECT_EQ(b.brightness, 0.0);
  EXPECT_FALSE(a.object_found);
}

}  // namespace
