// The motion detector on small grey pictures: the first pass and a change of size find nothing, a moved
// square is found in the grid cell of its corner, an area must be larger than the threshold, and the
// bounds and the marked cells choose which rectangles count.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "analysis/motion.h"

namespace {

cv::Mat picture(int w, int h, cv::Rect square = cv::Rect()) {
  cv::Mat m(h, w, CV_8UC1, cv::Scalar(0));
  if (square.area() > 0) cv::rectangle(m, square, cv::Scalar(255), cv::FILLED);
  return m;
}

// Two passes: a still picture, then the same with the square.
MotionResult moved(const cv::Rect& square, int min_area, const MotionArea& area = MotionArea(), cv::Size size = {640, 360}) {
  MotionState state;
  EXPECT_EQ(find_movement(picture(size.width, size.height), min_area, area, false, state).found, -1)
      << "the first pass has nothing to compare with";
  return find_movement(picture(size.width, size.height, square), min_area, area, false, state);
}

TEST(Motion, AMovedSquareIsFoundInTheCellOfItsCorner) {
  const MotionResult r = moved(cv::Rect(100, 100, 80, 80), 100);
  ASSERT_EQ(r.found, 1);
  ASSERT_EQ(r.counted.size(), 1u);
  const cv::Rect box = r.counted[0];
  EXPECT_TRUE(box.contains(cv::Point(100, 100)) && box.contains(cv::Point(179, 179))) << box;
  // The corner lies in column 1 (x 64..127) and row 2 (y 72..107) of 640 x 360.
  EXPECT_EQ(r.x, 64);
  EXPECT_EQ(r.y, 72);
  EXPECT_EQ(r.x2, -1);
  // Past the middle the mark moves one cell on.
  const MotionResult far = moved(cv::Rect(500, 250, 60, 60), 100);
  ASSERT_EQ(far.found, 1);
  EXPECT_EQ(far.x, 7 * 64 + 64);
  EXPECT_EQ(far.y, 6 * 36 + 36);
}

TEST(Motion, TheAreaMustExceedTheThreshold) {
  const MotionResult r = moved(cv::Rect(200, 100, 40, 40), 0);
  ASSERT_EQ(r.counted.size(), 1u);
  const int area = r.counted[0].area();
  EXPECT_EQ(moved(cv::Rect(200, 100, 40, 40), area - 1).found, 1);
  const MotionResult at = moved(cv::Rect(200, 100, 40, 40), area);
  EXPECT_EQ(at.found, -1) << "exactly the threshold does not count";
  EXPECT_EQ(at.small.size(), 1u);
}

TEST(Motion, SizeChangesAndEmptyPicturesFindNothing) {
  MotionState state;
  find_movement(picture(320, 180), 10, MotionArea(), false, state);
  EXPECT_EQ(find_movement(picture(640, 360, cv::Rect(10, 10, 50, 50)), 10, MotionArea(), false, state).found, -1)
      << "another size starts again";
  EXPECT_EQ(find_movement(picture(640, 360, cv::Rect(300, 10, 50, 50)), 10, MotionArea(), false, state).found, 1);
  EXPECT_EQ(find_movement(cv::Mat(), 10, MotionArea(), false, state).found, -1);
  EXPECT_TRUE(state.previous.empty());
  EXPECT_EQ(find_movement(cv::Mat(10, 10, CV_8UC3), 10, MotionArea(), false, state).found, -1) << "grey only";
}

TEST(Motion, BoundsAndMarkedCellsChooseWhatCounts) {
  const cv::Rect square(400, 200, 60, 60);  // centre (430, 230): cell (6, 6)
  MotionArea left_half;
  left_half.right = 320;
  EXPECT_EQ(moved(square, 10, left_half).found, -1);
  MotionArea inside;
  inside.left = 300;
  inside.top = 150;
  EXPECT_EQ(moved(square, 10, inside).found, 1);

  const std::vector<cv::Point> other = {{1, 1}, {6, 5}};
  const std::vector<cv::Point> its = {{6, 6}};
  MotionArea marked;
  marked.interest = &other;
  EXPECT_EQ(moved(square, 10, marked).found, -1);
  marked.interest = &its;
  EXPECT_EQ(moved(square, 10, marked).found, 1);
}

TEST(Motion, TheBiggerMovementWinsAndTheDebugPictureIsKept) {
  MotionState state;
  find_movement(picture(640, 360), 10, MotionArea(), true, state);
  cv::Mat two = picture(640, 360, cv::Rect(20, 20, 30, 30));
  cv::rectangle(two, cv::Rect(330, 200, 90, 90), cv::Scalar(255), cv::FILLED);
  const MotionResult r = find_movement(two, 10, MotionArea(), true, state);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.counted.size(), 2u);
  EXPECT_EQ(r.cell.x, 5 * 64) << "the larger square's cell";
  EXPECT_EQ(r.x2, 0) << "the smaller one was the best before it";
  EXPECT_EQ(state.motion_picture.size(), cv::Size(640, 360));
  EXPECT_GT(cv::countNonZero(state.motion_picture), 90 * 90);
  EXPECT_GE(state.largest_area, 90 * 90);
  // The moved picture is now the one compared with: the same again is still.
  EXPECT_EQ(find_movement(two, 10, MotionArea(), true, state).found, -1);
}

}  // namespace
