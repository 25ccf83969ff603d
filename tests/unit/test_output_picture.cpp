// The output-size step: the frame itself at the output size, a clamped window when cropping (a view,
// never a copy), and a bilinear resize into the caller's reused buffer, on frames of a few pixels.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <vector>

#include "output/output_picture.h"

namespace {

// A frame whose pixel (x, y) is (10 * x + y, y, x, 255): every pixel tells where it came from.
cv::Mat numbered(int w, int h) {
  cv::Mat m(h, w, CV_8UC4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.at<cv::Vec4b>(y, x) = cv::Vec4b(10 * x + y, y, x, 255);
  return m;
}

struct WindowCase {
  const char* name;
  int frame_w, frame_h;
  int out_w, out_h;
  int crop_x, crop_y;
  int expect_x, expect_y;  // the frame position of the window's top-left pixel
};

TEST(OutputPicture, CropCutsAViewOfTheFrameWithTheOriginKeptInside) {
  const WindowCase cases[] = {
      {"inside", 6, 5, 3, 2, 1, 2, 1, 2},
      {"at the origin", 6, 5, 3, 2, 0, 0, 0, 0},
      {"negative origin", 6, 5, 3, 2, -4, -1, 0, 0},
      {"past the right edge", 6, 5, 3, 2, 5, 1, 3, 1},
      {"past the bottom edge", 6, 5, 3, 2, 2, 9, 2, 3},
      {"full width, taller frame", 4, 6, 4, 3, 7, 2, 0, 2},
  };
  for (const WindowCase& c : cases) {
    const cv::Mat frame = numbered(c.frame_w, c.frame_h);
    cv::Mat scratch;
    const cv::Mat out = output_picture(frame, c.out_w, c.out_h, true, c.crop_x, c.crop_y, &scratch);
    ASSERT_EQ(out.size(), cv::Size(c.out_w, c.out_h)) << c.name;
    EXPECT_EQ(out.data, frame.ptr(c.expect_y, c.expect_x)) << c.name << ": a view into the frame";
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(10 * c.expect_x + c.expect_y, c.expect_y, c.expect_x, 255))
        << c.name;
    EXPECT_EQ(out.at<cv::Vec4b>(c.out_h - 1, c.out_w - 1),
              frame.at<cv::Vec4b>(c.expect_y + c.out_h - 1, c.expect_x + c.out_w - 1))
        << c.name;
    EXPECT_TRUE(scratch.empty()) << c.name;
  }
}

TEST(OutputPicture, FrameOfTheOutputSizeIsReturnedItself) {
  const cv::Mat frame = numbered(4, 3);
  cv::Mat scratch;
  for (bool crop : {false, true}) {
    const cv::Mat out = output_picture(frame, 4, 3, crop, 1, 1, &scratch);
    EXPECT_EQ(out.data, frame.data);
    EXPECT_EQ(out.size(), frame.size());
  }
  EXPECT_TRUE(scratch.empty());
}

struct ResizeCase {
  const char* name;
  std::vector<uint8_t> row;  // one row of red values (other channels 0, alpha 255)
  int out_w;
  bool crop;
  std::vector<uint8_t> expect;
};

// Bilinear with pixel centres: output x samples the input at (x + 0.5) * in / out - 0.5, clamped at
// the edges.
TEST(OutputPicture, ResizesBilinearlyWhenNotCroppingOrWhenTheFrameIsTooSmall) {
  const ResizeCase cases[] = {
      {"double", {0, 100}, 4, false, {0, 25, 75, 100}},
      {"halve", {10, 20, 60, 100}, 2, false, {15, 80}},
      {"too small to crop", {0, 100}, 4, true, {0, 25, 75, 100}},
      {"narrower frame", {40, 80, 120}, 6, true, {40, 50, 70, 90, 110, 120}},
  };
  for (const ResizeCase& c : cases) {
    const int in_w = static_cast<int>(c.row.size());
    cv::Mat frame(2, in_w, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < in_w; ++x) frame.at<cv::Vec4b>(y, x)[0] = c.row[x];
    cv::Mat scratch;
    const cv::Mat out = output_picture(frame, c.out_w, 2, c.crop, 0, 0, &scratch);
    ASSERT_EQ(out.size(), cv::Size(c.out_w, 2)) << c.name;
    EXPECT_EQ(out.data, scratch.data) << c.name << ": the result lives in the caller's buffer";
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < c.out_w; ++x)
        EXPECT_EQ(out.at<cv::Vec4b>(y, x), cv::Vec4b(c.expect[x], 0, 0, 255)) << c.name << " x " << x;
  }
}

TEST(OutputPicture, TheScratchBufferIsReusedFromFrameToFrame) {
  cv::Mat scratch;
  const cv::Mat first = output_picture(numbered(8, 6), 4, 3, false, 0, 0, &scratch);
  const uchar* buffer = scratch.data;
  const cv::Mat second = output_picture(numbered(6, 8), 4, 3, false, 0, 0, &scratch);
  EXPECT_EQ(scratch.data, buffer);
  EXPECT_EQ(second.data, buffer);
}

TEST(OutputPicture, NothingToBring) {
  cv::Mat scratch;
  EXPECT_TRUE(output_picture(cv::Mat(), 4, 3, false, 0, 0, &scratch).empty());
  EXPECT_TRUE(output_picture(numbered(4, 3), 0, 3, false, 0, 0, &scratch).empty());
  EXPECT_TRUE(output_picture(numbered(4, 3), 4, -1, true, 0, 0, &scratch).empty());
}

}  // namespace
