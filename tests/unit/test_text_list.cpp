// The line list of pipe and chat sources: each stored line is drawn on its own row, and the number of
// rows that fit is worked out from the picture's height and the font size.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "fake_camera_host.h"

namespace {

// The first row with a pixel brighter than the black background, or -1.
int first_ink_row(const cv::Mat& picture) {
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x)
      if (picture.at<cv::Vec4b>(y, x)[0] > 128) return y;
  return -1;
}

TEST(TextListMode, EachLineOnItsOwnRowAndTheVisibleCountFollowsTheHeight) {
  FakeCameraHost host(240, 200);
  Camera* source = host.Add("list");
  ASSERT_NE(source, nullptr);
  source->font_size = 32;
  source->height = 200;
  source->list_mode = 1;
  cv::Mat target(200, 240, CV_8UC4);
  auto render = [&](std::vector<std::string> lines) {
    {
      std::lock_guard<std::mutex> guard(source->lines_mutex);
      source->lines = std::move(lines);
    }
    source->RenderTextToMat("the single text is not shown in list mode", target);
    return first_ink_row(target);
  };

  const int first = render({"HHHH"});
  ASSERT_GE(first, 0);
  EXPECT_EQ(source->visible_lines, (200 - 32) / 32);
  // Every line starts one font size lower than the one before.
  EXPECT_EQ(render({"", "HHHH"}), first + 32);
  EXPECT_EQ(render({"", "", "HHHH"}), first + 64);
  EXPECT_EQ(render({}), -1);
}

}  // namespace
