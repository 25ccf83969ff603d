// Geometry and masks on small frames: scaling to fit, the two crops, rotation, box blur, the polygon
// mask, drawing an overlay and template matching, each with its bad input.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "video/image_ops.h"

namespace {

// Formats the four channels of a pixel as "(a,b,c,d)" so that failure messages show readable
// numbers instead of raw bytes.
std::string px(const cv::Vec4b& p) {
  return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]) + ")";
}

// Pixel (row i, column j) holds (j, i, 100 + j + 10*i, 255): every value tells where it came from.
cv::Mat position_frame(int rows, int cols) {
  // Each value passes through an unsigned char, so it names its origin only while it stays below
  // 256. The largest frame here is 6 x 4, where channel 2 tops out at 100 + 5 + 30 = 135 and no
  // two pixels share 10*i + j.
  cv::Mat m(rows, cols, CV_8UC4);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) m.at<cv::Vec4b>(i, j) = cv::Vec4b(j, i, 100 + j + 10 * i, 255);
  return m;
}

// Size and type are compared first because cv::norm needs two matrices of the same shape. Two
// empty matrices count as identical without calling it, and a NORM_INF of 0 means that no element
// differs at all.
bool identical(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

// ---- scale_mat_to_fit ----

struct FitCase {
  // This also becomes the test's name through the lambda at the end of the table, so it must stay
  // a plain identifier.
  const char* name;
  // cv::Size is width then height, so {8, 2} is eight columns by two rows.
  cv::Size source;
  // An OpenCV type code. The tests build sources with one, three or four 8-bit channels.
  int type;
  cv::Size target;
  // The size scale_mat_to_fit must give the destination: the source's own size when it already
  // fits, otherwise the whole target box.
  cv::Size result;
  cv::Size picture;  // the part of the result that holds the (solid) picture; the rest is 0
};

// Lets GoogleTest print a failing parameter by its name and sizes instead of dumping the struct's
// bytes.
void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name << ": " << c.source << " into " << c.target;
}

class ScaleToFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ScaleToFit, ShrinksIntoTheTopLeftCorner) {
  const FitCase& c = GetParam();
  // The channel count of the source type decides both the fill and the colour the result must
  // show.
  const int cn = CV_MAT_CN(c.type);
  // A solid source keeps the check independent of interpolation, because any resize of one colour
  // gives that colour back. A three-channel Mat ignores the fourth scalar value.
  const cv::Mat src(c.source, c.type, cn == 1 ? cv::Scalar(90) : cv::Scalar(10, 20, 30, 40));
  // The expected RGBA: grey 90 is spread over three channels, sources without alpha come back
  // opaque at 255, and a four-channel source keeps its alpha of 40.
  const cv::Vec4b colour = cn == 1 ? cv::Vec4b(90, 90, 90, 255) : cv::Vec4b(10, 20, 30, cn == 4 ? 40 : 255);
  // A 1 x 1 destination holding 7 everywhere shows that the result is resized and that none of the
  // old contents survives.
  cv::Mat dst(1, 1, CV_8UC4, cv::Scalar::all(7));
  // The target is passed as width, then height.
  ASSERT_EQ(scale_mat_to_fit(src, dst, c.target.width, c.target.height), 0);
  ASSERT_EQ(dst.type(), CV_8UC4);
  ASSERT_EQ(dst.size(), c.result);
  int wrong = 0;
  for (int i = 0; i < dst.rows; ++i)
    for (int j = 0; j < dst.cols; ++j) {
      const bool in_picture = i < c.picture.height && j < c.picture.width;
      // Mismatches are counted rather than asserted one by one, so a wrong 1920 x 1080 result
      // gives one failure and not two million.
      wrong += dst.at<cv::Vec4b>(i, j) != (in_picture ? colour : cv::Vec4b(0, 0, 0, 0));
    }
  EXPECT_EQ(wrong, 0);
}

// The picture keeps its aspect ratio and uses the smaller of the two factors. 8 x 2 into 4 x 4
// uses min(4/8, 4/2) = 0.5 and gives 4 x 1. 2000 x 500 into 1920 x 1080 uses 0.96 and gives 1920 x
// 480. 4 x 10 into 8 x 5 uses 0.5 and gives 2 x 5. 1000 x 1 into 10 x 10 would give 10 x 0.01,
// which is kept at one row.
INSTANTIATE_TEST_SUITE_P(
    Table, ScaleToFit,
    ::testing::Values(FitCase{"SmallerIsCopiedUnscaled", {2, 3}, CV_8UC4, {4, 4}, {2, 3}, {2, 3}},
                      FitCase{"ExactFitIsCopied", {4, 4}, CV_8UC4, {4, 4}, {4, 4}, {4, 4}},
                      FitCase{"WideIsHalved", {8, 2}, CV_8UC4, {4, 4}, {4, 4}, {4, 1}},
                      FitCase{"TallIsHalved", {2, 8}, CV_8UC4, {4, 4}, {4, 4}, {1, 4}},
                      FitCase{"FourTimesWiderThanHighInto1080p", {2000, 500}, CV_8UC4, {1920, 1080}, {1920, 1080}, {1920, 480}},
                      FitCase{"TooTallOnly", {4, 10}, CV_8UC4, {8, 5}, {8, 5}, {2, 5}},
                      FitCase{"ASliverStaysOnePixel", {1000, 1}, CV_8UC4, {10, 10}, {10, 10}, {10, 1}},
                      FitCase{"ThreeChannelsBecomeRgba", {2, 2}, CV_8UC3, {4, 4}, {2, 2}, {2, 2}},
                      FitCase{"ThreeChannelsScaledBecomeRgba", {8, 8}, CV_8UC3, {4, 4}, {4, 4}, {4, 4}},
                      FitCase{"GreyBecomesRgba", {6, 2}, CV_8UC1, {3, 3}, {3, 3}, {3, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleToFitFrames, SourceAndDestinationMayBeTheSameFrame) {
  // Eight columns by four rows into a 4 x 4 box: the factor of 0.5 leaves a 4 x 2 picture above
  // two cleared rows.
  cv::Mat frame(4, 8, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  ASSERT_EQ(scale_mat_to_fit(frame, frame, 4, 4), 0);
  ASSERT_EQ(frame.size(), cv::Size(4, 4));
  // at<> takes row then column. Row 1 lies in the picture, and row 2 lies in the cleared part
  // below it.
  EXPECT_EQ(frame.at<cv::Vec4b>(1, 3), cv::Vec4b(1, 2, 3, 4));
  EXPECT_EQ(frame.at<cv::Vec4b>(2, 0), cv::Vec4b(0, 0, 0, 0));

  // A source that already fits is copied onto itself and keeps its 2 x 2 size and its pixels.
  cv::Mat small(2, 2, CV_8UC4, cv::Scalar(5, 6, 7, 8));
  ASSERT_EQ(scale_mat_to_fit(small, small, 4, 4), 0);
  EXPECT_EQ(small.size(), cv::Size(2, 2));
  EXPECT_EQ(small.at<cv::Vec4b>(1, 1), cv::Vec4b(5, 6, 7, 8));
}

TEST(ScaleToFitFrames, ADestinationOfTheRightShapeIsFilledInPlace) {
  // Twenty columns by ten rows into 5 x 5 scale by 0.25 to a picture five wide and about two rows
  // high, so row 4 lies outside it.
  const cv::Mat src(10, 20, CV_8UC4, cv::Scalar(9, 9, 9, 9));
  cv::Mat dst(5, 5, CV_8UC4, cv::Scalar::all(200));
  // The buffer address before the call. An unchanged address shows that the existing 5 x 5 RGBA
  // buffer was written rather than replaced.
  const std::uint8_t* before = dst.data;
  ASSERT_EQ(scale_mat_to_fit(src, dst, 5, 5), 0);
  EXPECT_EQ(dst.data, before);
  EXPECT_EQ(dst.at<cv::Vec4b>(4, 4), cv::Vec4b(0, 0, 0, 0)) << "the old contents below the picture are cleared";
}

struct FitRefusal {
  const char* name;
  cv::Mat src;
  int width, height;
};

void PrintTo(const FitRefusal& c, std::ostream* os) { *os << c.name; }

class ScaleToFitRefusals : public ::testing::TestWithParam<FitRefusal> {};

// Every refusal must return -1 and leave the 1 x 1 destination with its size and its (1, 2, 3, 4)
// pixel.
TEST_P(ScaleToFitRefusals, LeaveTheDestination) {
  const FitRefusal& c = GetParam();
  cv::Mat dst(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  EXPECT_EQ(scale_mat_to_fit(c.src, dst, c.width, c.height), -1);
  EXPECT_EQ(dst.size(), cv::Size(1, 1));
  EXPECT_EQ(dst.at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 4));
}

// The refused inputs are an empty source, two channels, 16-bit depth, a target with a zero or
// negative side, and an INT_MAX by INT_MAX target. The last is refused even though the 8 x 8
// source would fit inside it.
INSTANTIATE_TEST_SUITE_P(Table, ScaleToFitRefusals,
                         ::testing::Values(FitRefusal{"Empty", cv::Mat(), 4, 4},
                                           FitRefusal{"TwoChannels", cv::Mat(8, 8, CV_8UC2), 4, 4},
                                           FitRefusal{"SixteenBit", cv::Mat(8, 8, CV_16UC4), 4, 4},
                                           FitRefusal{"ZeroWidth", cv::Mat(8, 8, CV_8UC4), 0, 4},
                                           FitRefusal{"NegativeHeight", cv::Mat(8, 8, CV_8UC4), 4, -4},
                                           FitRefusal{"HostileSize", cv::Mat(8, 8, CV_8UC4), INT_MAX, INT_MAX}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- crop_section and crop_mat on a 6 x 4 frame whose pixels tell their position ----

struct CropCase {
  const char* name;
  int x, y, w, h;
  // cv::Rect is x, y, width, height, so the test compares the crop with src(expected).
  cv::Rect expected;  // the region of the source the result must equal
};

void PrintTo(const CropCase& c, std::ostream* os) {
  *os << c.name << " (" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ")";
}

class CropSection : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropSection, CopiesTheClippedRegion) {
  const CropCase& c = GetParam();
  // position_frame takes rows first, so this frame is six columns by four rows.
  const cv::Mat src = position_frame(4, 6);
  cv::Mat dst;
  ASSERT_EQ(crop_section(src, dst, c.x, c.y, c.w, c.h), 0);
  // On failure, channels 0 and 1 of the first pixel tell the column and row where the crop began.
  EXPECT_TRUE(identical(dst, src(c.expected))) << "got " << dst.size() << " from " << px(dst.at<cv::Vec4b>(0, 0));
}

// A negative x moves to column 0 and keeps its width before the cut, so -5 with width 3 gives
// columns 0..2, and with width 10 it gives all six. A start at the right edge, a zero or negative
// side, or INT_MAX everywhere falls back to a copy of the whole frame. INT_MAX sizes from (1, 1)
// are cut to 5 x 3 without overflowing.
INSTANTIATE_TEST_SUITE_P(
    Table, CropSection,
    ::testing::Values(CropCase{"Inside", 1, 1, 2, 2, {1, 1, 2, 2}},
                      CropCase{"NegativeXStartsAtColumnZero", -5, 0, 3, 2, {0, 0, 3, 2}},
                      CropCase{"NegativeXKeepsItsWidthAndIsCutAtTheEdge", -5, 0, 10, 10, {0, 0, 6, 4}},
                      // A region reaching exactly the right and bottom edges keeps its last column and row.
                      CropCase{"ReachingTheEdgesKeepsTheLastColumnAndRow", 2, 1, 4, 3, {2, 1, 4, 3}},
                      CropCase{"PastTheEdgesIsCut", 4, 2, 10, 10, {4, 2, 2, 2}},
                      CropCase{"TheLastPixelAlone", 5, 3, 1, 1, {5, 3, 1, 1}},
                      CropCase{"StartingPastTheRightEdgeCopiesTheWhole", 6, 0, 2, 2, {0, 0, 6, 4}},
                      CropCase{"ZeroWidthCopiesTheWhole", 1, 1, 0, 2, {0, 0, 6, 4}},
                      CropCase{"NegativeHeightCopiesTheWhole", 1, 1, 2, -3, {0, 0, 6, 4}},
                      CropCase{"HugeNumbersDoNotOverflow", INT_MAX, INT_MAX, INT_MAX, INT_MAX, {0, 0, 6, 4}},
                      CropCase{"HugeSizeIsCut", 1, 1, INT_MAX, INT_MAX, {1, 1, 5, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CropSectionCopies, AreDeepEvenWhenTheDestinationSharesTheSource) {
  cv::Mat src = position_frame(4, 6);
  cv::Mat dst = src;  // a header on the same pixels
  // A zero-size request copies the whole frame into dst.
  ASSERT_EQ(crop_section(src, dst, 0, 0, 0, 0), 0);
  // Clearing the copy must leave src alone, so the copy has pixels of its own even though dst
  // shared them before the call.
  dst.setTo(cv::Scalar::all(0));
  // Row 2, column 3 holds (3, 2, 100 + 3 + 20, 255).
  EXPECT_EQ(src.at<cv::Vec4b>(2, 3), cv::Vec4b(3, 2, 123, 255));

  cv::Mat same = position_frame(4, 6);
  // Cropping a frame into itself must still read the region before the destination is replaced.
  ASSERT_EQ(crop_section(same, same, 1, 1, 2, 2), 0);
  EXPECT_TRUE(identical(same, position_frame(4, 6)(cv::Rect(1, 1, 2, 2))));
}

TEST(CropSectionCopies, EmptySourceIsRefused) {
  cv::Mat dst(1, 1, CV_8UC4, cv::Scalar::all(3));
  // An empty source is refused, and the destination keeps its pixel of 3s.
  EXPECT_EQ(crop_section(cv::Mat(), dst, 0, 0, 1, 1), -1);
  EXPECT_EQ(dst.at<cv::Vec4b>(0, 0), cv::Vec4b(3, 3, 3, 3));
}

struct CropMatCase {
  const char* name;
  int x, y, w, h;
  // Whether crop_mat must return 0 and crop, or return -1 and leave the frame as it was.
  bool accepted;
};

void PrintTo(const CropMatCase& c, std::ostream* os) {
  *os << c.name << " (" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ")";
}

class CropMat : public ::testing::TestWithParam<CropMatCase> {};

// crop_mat crops the frame in place and, unlike crop_section, neither clips nor falls back to the
// whole frame. It takes only a region of positive size that lies wholly inside.
TEST_P(CropMat, TakesOnlyRegionsInside) {
  const CropMatCase& c = GetParam();
  const cv::Mat original = position_frame(4, 6);
  cv::Mat frame = original.clone();
  ASSERT_EQ(crop_mat(frame, c.x, c.y, c.w, c.h), c.accepted ? 0 : -1);
  if (c.accepted)
    EXPECT_TRUE(identical(frame, original(cv::Rect(c.x, c.y, c.w, c.h))));
  else
    EXPECT_TRUE(identical(frame, original));
}

// On the 6 x 4 frame, (3, 2) with size 3 x 2 ends exactly at column 6 and row 4 and is taken,
// while one more column or row is refused. With x = 1, a width of INT_MAX makes x + w overflow an
// int, and the call must still refuse it.
INSTANTIATE_TEST_SUITE_P(Table, CropMat,
                         ::testing::Values(CropMatCase{"Inside", 1, 1, 2, 2, true},
                                           CropMatCase{"Whole", 0, 0, 6, 4, true},
                                           CropMatCase{"ReachingTheEdges", 3, 2, 3, 2, true},
                                           CropMatCase{"OneColumnPastTheEdge", 3, 2, 4, 2, false},
                                           CropMatCase{"OneRowPastTheEdge", 3, 2, 3, 3, false},
                                           CropMatCase{"NegativeX", -1, 0, 2, 2, false},
                                           CropMatCase{"ZeroHeight", 0, 0, 2, 0, false},
                                           CropMatCase{"HugeNumbersDoNotOverflow", 1, 1, INT_MAX, INT_MAX, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CropMatFrames, EmptyFrameIsRefused) {
  cv::Mat frame;
  EXPECT_EQ(crop_mat(frame, 0, 0, 1, 1), -1);
}

// ---- rotate_mat ----

TEST(RotateMat, QuarterTurnIsCounterClockwiseOntoATurnedCanvas) {
  // 4 x 2 becomes 2 x 4: the top-right pixel goes to the top-left, the top-left to the bottom-left.
  const cv::Mat original = position_frame(2, 4);
  cv::Mat frame = original.clone();
  ASSERT_EQ(rotate_mat(90, frame), 0);
  ASSERT_EQ(frame.size(), cv::Size(2, 4));
  int wrong = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) wrong += frame.at<cv::Vec4b>(i, j) != original.at<cv::Vec4b>(j, 3 - i);
  EXPECT_EQ(wrong, 0);
}

TEST(RotateMat, HalfTurnAndNoTurnKeepTheSize) {
  const cv::Mat original = position_frame(3, 5);
  cv::Mat frame = original.clone();
  // Zero degrees leaves the frame unchanged.
  ASSERT_EQ(rotate_mat(0, frame), 0);
  EXPECT_TRUE(identical(frame, original));
  ASSERT_EQ(rotate_mat(180, frame), 0);
  ASSERT_EQ(frame.size(), original.size());
  // On a five-wide, three-high frame, a half turn maps (r, c) to (2 - r, 4 - c), so (1, 1) takes
  // the pixel from (1, 3).
  EXPECT_EQ(frame.at<cv::Vec4b>(0, 0), original.at<cv::Vec4b>(2, 4));
  EXPECT_EQ(frame.at<cv::Vec4b>(2, 4), original.at<cv::Vec4b>(0, 0));
  EXPECT_EQ(frame.at<cv::Vec4b>(1, 1), original.at<cv::Vec4b>(1, 3));
}

TEST(RotateMat, EighthTurnHoldsThePictureWithTransparentCorners) {
  // A solid opaque square, so every pixel inside the turned picture keeps its exact colour.
  cv::Mat frame(10, 10, CV_8UC4, cv::Scalar(200, 100, 50, 255));
  ASSERT_EQ(rotate_mat(45, frame), 0);
  ASSERT_EQ(frame.size(), cv::Size(14, 14));  // 10 * sqrt(2) = 14.1
  // The corners of the canvas lie outside the turned square and stay transparent black.
  EXPECT_EQ(frame.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 0, 0));
  EXPECT_EQ(frame.at<cv::Vec4b>(13, 13), cv::Vec4b(0, 0, 0, 0));
  EXPECT_EQ(frame.at<cv::Vec4b>(7, 7), cv::Vec4b(200, 100, 50, 255));
  // Row 7, column 3 is four columns left of the centre, inside a turned square whose corners reach
  // about 7.07 from the centre.
  EXPECT_EQ(frame.at<cv::Vec4b>(7, 3), cv::Vec4b(200, 100, 50, 255)) << "the left corner reaches near the canvas edge";
  // (2, 2) is five rows and five columns from the centre, 10 in sum, which is beyond the 7.07 the
  // diamond reaches.
  EXPECT_EQ(frame.at<cv::Vec4b>(2, 2)[3], 0) << "between the corners the canvas stays transparent";
}

TEST(RotateMat, BadInputIsRefused) {
  cv::Mat empty;
  EXPECT_EQ(rotate_mat(30, empty), -1);
  const cv::Mat original = position_frame(3, 3);
  // NaN and infinite angles must both return -1 and leave the frame as it was.
  for (double angle : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    cv::Mat frame = original.clone();
    EXPECT_EQ(rotate_mat(angle, frame), -1);
    EXPECT_TRUE(identical(frame, original));
  }
}

// ---- blur_mat ----

struct BlurCase {
  const char* name;
  // Passed to blur_mat as a double. The table shows it truncated to an int, and values below 2
  // leave the frame as it is.
  double size;
  int result;  // 0 or -1
  std::uint8_t corner, edge, centre;  // channel 0 of a 3 x 3 frame with 90 in the middle
};

void PrintTo(const BlurCase& c, std::ostream* os) { *os << c.name << " (size " << c.size << ")"; }

class BlurMat : public ::testing::TestWithParam<BlurCase> {};

TEST_P(BlurMat, BoxBlurWithReflectedBorders) {
  const BlurCase& c = GetParam();
  // A black, opaque 3 x 3 frame with only channel 0 of the centre set, so each blurred value
  // counts how often the centre falls in a pixel's box.
  cv::Mat frame(3, 3, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  frame.at<cv::Vec4b>(1, 1)[0] = 90;
  EXPECT_EQ(blur_mat(frame, c.size), c.result);
  EXPECT_EQ(frame.at<cv::Vec4b>(0, 0)[0], c.corner);
  EXPECT_EQ(frame.at<cv::Vec4b>(0, 1)[0], c.edge);
  EXPECT_EQ(frame.at<cv::Vec4b>(2, 1)[0], c.edge);
  EXPECT_EQ(frame.at<cv::Vec4b>(1, 1)[0], c.centre);
  // Every alpha is 255, so averaging any box of them must still give 255.
  EXPECT_EQ(frame.at<cv::Vec4b>(2, 2)[3], 255);
}

// Reflect-101 borders: the 3 x 3 box around a corner holds the centre four times (360 / 9 = 40),
// around an edge pixel twice (20); the centre's box holds it once (10).
INSTANTIATE_TEST_SUITE_P(Table, BlurMat,
                         ::testing::Values(BlurCase{"Three", 3, 0, 40, 20, 10},
                                           BlurCase{"FractionIsTruncated", 3.9, 0, 40, 20, 10},
                                           BlurCase{"OneDoesNothing", 1, 0, 0, 0, 90},
                                           BlurCase{"FractionBelowTwoDoesNothing", 1.5, 0, 0, 0, 90},
                                           BlurCase{"NegativeDoesNothing", -4, 0, 0, 0, 90},
                                           BlurCase{"NotANumberDoesNothing", std::nan(""), 0, 0, 0, 90},
                                           BlurCase{"HostileSizeIsRefused", 1e12, -1, 0, 0, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlurMatFrames, EmptyFrameIsRefused) {
  cv::Mat empty;
  EXPECT_EQ(blur_mat(empty, 3), -1);
}

// ---- mask_it ----

struct MaskCase {
  const char* name;
  // Vertices as (x, y), given to mask_it as two separate int arrays.
  std::vector<cv::Point> polygon;
  // Pixels that must keep the source colour, and pixels that must come out as (0, 0, 0, 0).
  std::vector<cv::Point> kept, cleared;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name << " (" << c.polygon.size() << " points)"; }

class MaskIt : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskIt, KeepsTheInsideAndClearsTheOutside) {
  const MaskCase& c = GetParam();
  const cv::Mat src(6, 6, CV_8UC4, cv::Scalar(10, 20, 30, 40));
  // mask_it takes a count and separate x and y arrays, so the points are split here.
  std::vector<int> xs, ys;
  for (const cv::Point& p : c.polygon) {
    xs.push_back(p.x);
    ys.push_back(p.y);
  }
  cv::Mat dst;
  ASSERT_EQ(mask_it(src, dst, static_cast<int>(xs.size()), xs.data(), ys.data()), 0);
  ASSERT_EQ(dst.size(), src.size());
  // at<>(Point) reads column p.x and row p.y.
  for (const cv::Point& p : c.kept) EXPECT_EQ(dst.at<cv::Vec4b>(p), cv::Vec4b(10, 20, 30, 40)) << p;
  for (const cv::Point& p : c.cleared) EXPECT_EQ(dst.at<cv::Vec4b>(p), cv::Vec4b(0, 0, 0, 0)) << p;
}

// The square keeps its border pixels (1, 1) and (4, 4), so the polygon's edges count as inside. In
// the triangle, (4, 4) lies past the edge x + y = 5. No points at all gives a fully cleared frame
// and still returns 0. A polygon around the whole frame keeps every pixel. INT_MAX and INT_MIN
// vertices need only return 0, and no pixel is checked.
INSTANTIATE_TEST_SUITE_P(
    Table, MaskIt,
    ::testing::Values(
        MaskCase{"SquareKeepsItsEdges", {{1, 1}, {4, 1}, {4, 4}, {1, 4}}, {{1, 1}, {4, 4}, {2, 3}}, {{0, 0}, {5, 5}, {0, 3}, {5, 2}}},
        MaskCase{"Triangle", {{0, 0}, {5, 0}, {0, 5}}, {{0, 0}, {4, 0}, {1, 1}, {0, 5}}, {{5, 5}, {4, 4}, {5, 1}}},
        MaskCase{"NoPointsClearsEverything", {}, {}, {{0, 0}, {3, 3}, {5, 5}}},
        MaskCase{"PolygonBeyondTheFrameKeepsAll", {{-10, -10}, {20, -10}, {20, 20}, {-10, 20}}, {{0, 0}, {5, 5}}, {}},
        MaskCase{"HostileCoordinates", {{INT_MAX, INT_MAX}, {INT_MIN, 0}, {0, INT_MIN}}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MaskItPoints, SourceAndDestinationMayBeTheSameFrame) {
  cv::Mat frame(4, 4, CV_8UC4, cv::Scalar(1, 1, 1, 1));
  // The square from (0, 0) to (1, 1).
  const int xs[] = {0, 1, 1, 0}, ys[] = {0, 0, 1, 1};
  ASSERT_EQ(mask_it(frame, frame, 4, xs, ys), 0);
  // (1, 1) is a vertex and is kept, while (3, 3) lies outside and is cleared, even though source
  // and destination are one matrix.
  EXPECT_EQ(frame.at<cv::Vec4b>(1, 1), cv::Vec4b(1, 1, 1, 1));
  EXPECT_EQ(frame.at<cv::Vec4b>(3, 3), cv::Vec4b(0, 0, 0, 0));
}

TEST(MaskItPoints, NeverReadsPastItsPointLimit) {
  // Each array fills one page exactly and is followed by an inaccessible page: reading point 1024
  // would crash. A count above the limit uses the first 1024 points.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Exactly kMaxMaskPoints ints per array.
  const std::size_t bytes = kMaxMaskPoints * sizeof(int);
  // Rounds the bytes up to whole pages and adds one page for the guard. For example, 4096 bytes of
  // points with 4096-byte pages give a span of 8192.
  const std::size_t span = (bytes + page - 1) / page * page + page;
  int* arrays[2];
  std::uint8_t* bases[2];
  for (int a = 0; a < 2; ++a) {
    // A private anonymous mapping gives each array pages of its own, so the guard page can be set
    // without touching other memory.
    void* base = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(base, MAP_FAILED);
    bases[a] = static_cast<std::uint8_t*>(base);
    // The last page loses all access, so any read past the array faults at once.
    ASSERT_EQ(mprotect(bases[a] + span - page, page, PROT_NONE), 0);
    // The array is placed so that it ends exactly where the guard page begins.
    arrays[a] = reinterpret_cast<int*>(bases[a] + span - page - bytes);
  }
  // The square (1,1)-(4,4), its last corner repeated up to the end of the arrays.
  const cv::Point corners[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
  // Indices past 3 repeat (1, 4), so the extra points add only zero-length edges and the shape
  // stays the square.
  for (int i = 0; i < kMaxMaskPoints; ++i) {
    arrays[0][i] = corners[std::min(i, 3)].x;
    arrays[1][i] = corners[std::min(i, 3)].y;
  }
  const cv::Mat src(6, 6, CV_8UC4, cv::Scalar(10, 20, 30, 40));
  // The limit itself, one above it and INT_MAX must each return 0 and mask with the same square.
  for (int n : {kMaxMaskPoints, kMaxMaskPoints + 1, INT_MAX}) {
    cv::Mat dst;
    ASSERT_EQ(mask_it(src, dst, n, arrays[0], arrays[1]), 0) << n;
    EXPECT_EQ(dst.at<cv::Vec4b>(2, 2), cv::Vec4b(10, 20, 30, 40));
    EXPECT_EQ(dst.at<cv::Vec4b>(5, 5), cv::Vec4b(0, 0, 0, 0));
  }
  for (std::uint8_t* base : bases) munmap(base, span);
}

TEST(MaskItPoints, BadInputIsRefused) {
  const int xs[] = {0, 1, 1}, ys[] = {0, 0, 1};
  cv::Mat dst(1, 1, CV_8UC4, cv::Scalar::all(5));
  // An empty source, a null x array or a null y array is refused each time, and dst keeps its 1 x
  // 1 pixel of 5s.
  EXPECT_EQ(mask_it(cv::Mat(), dst, 3, xs, ys), -1);
  EXPECT_EQ(mask_it(cv::Mat(4, 4, CV_8UC4), dst, 3, nullptr, ys), -1);
  EXPECT_EQ(mask_it(cv::Mat(4, 4, CV_8UC4), dst, 3, xs, nullptr), -1);
  EXPECT_EQ(dst.size(), cv::Size(1, 1));
  EXPECT_EQ(dst.at<cv::Vec4b>(0, 0), cv::Vec4b(5, 5, 5, 5));
}

// ---- draw_transparency: a 2 x 2 overlay with alpha 255, 0 / 1, 128 onto a 6 x 4 target ----

struct OverlayCase {
  const char* name;
  int x, y;
  // Whether the overlay fits, so that draw_transparency must return 0, or whether it must return
  // -1 and leave the target alone.
  bool drawn;
  cv::Point at;  // where the overlay's top-left pixel lands when drawn
};

void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name << " at (" << c.x << ", " << c.y << ")"; }

class DrawTransparency : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(DrawTransparency, CopiesTheVisiblePixelsOpaqueOnlyWhenTheOverlayFits) {
  const OverlayCase& c = GetParam();
  // The overlay's alphas are 255 at (row 0, column 0), 0 at (0, 1), 1 at (1, 0) and 128 at (1, 1).
  cv::Mat overlay(2, 2, CV_8UC4, cv::Scalar(200, 100, 50, 255));
  overlay.at<cv::Vec4b>(0, 1)[3] = 0;
  overlay.at<cv::Vec4b>(1, 0)[3] = 1;
  overlay.at<cv::Vec4b>(1, 1)[3] = 128;
  const cv::Mat original(4, 6, CV_8UC4, cv::Scalar(10, 10, 10, 10));
  cv::Mat target = original.clone();
  ASSERT_EQ(draw_transparency(target, overlay, c.x, c.y), c.drawn ? 0 : -1);
  if (!c.drawn) {
    EXPECT_TRUE(identical(target, original));
    return;
  }
  const cv::Vec4b opaque(200, 100, 50, 255), untouched(10, 10, 10, 10);
  // Any nonzero alpha, even 1 or 128, copies the overlay's colour with alpha 255, and only alpha 0
  // leaves the target pixel as it was. The point offsets are (column, row).
  EXPECT_EQ(target.at<cv::Vec4b>(c.at), opaque);
  EXPECT_EQ(target.at<cv::Vec4b>(c.at + cv::Point(1, 0)), untouched);
  EXPECT_EQ(target.at<cv::Vec4b>(c.at + cv::Point(0, 1)), opaque);
  EXPECT_EQ(target.at<cv::Vec4b>(c.at + cv::Point(1, 1)), opaque);
  // target != original compares channel by channel, and reshape(1) makes the result one channel,
  // so countNonZero counts channels. Three changed pixels each differ from 10 in all four
  // channels, which gives 12.
  EXPECT_EQ(cv::countNonZero(cv::Mat(target != original).reshape(1)), 3 * 4) << "only three pixels change";
}

// Placed at (4, 2), the 2 x 2 overlay covers columns 4..5 and rows 2..3 of the six-wide, four-high
// target and fits. At (5, 2) or (4, 3) it would need column 6 or row 4, and the whole draw is
// refused rather than clipped. A negative position counts as 0, and INT_MAX positions are refused.
INSTANTIATE_TEST_SUITE_P(Table, DrawTransparency,
                         ::testing::Values(OverlayCase{"Inside", 1, 1, true, {1, 1}},
                                           OverlayCase{"TouchingTheRightAndBottomEdges", 4, 2, true, {4, 2}},
                                           OverlayCase{"NegativePositionCountsAsZero", -3, -3, true, {0, 0}},
                                           OverlayCase{"OneColumnPastTheRightEdge", 5, 2, false, {}},
                                           OverlayCase{"OneRowPastTheBottomEdge", 4, 3, false, {}},
                                           OverlayCase{"FarOutside", INT_MAX, INT_MAX, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawTransparencyFrames, BadInputIsRefused) {
  cv::Mat target(4, 4, CV_8UC4, cv::Scalar::all(1));
  cv::Mat empty;
  // A three-channel overlay, an empty overlay, an overlay with more rows than the target and an
  // empty target are each refused.
  EXPECT_EQ(draw_transparency(target, cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(9)), 0, 0), -1);
  EXPECT_EQ(draw_transparency(target, cv::Mat(), 0, 0), -1);
  EXPECT_EQ(draw_transparency(target, cv::Mat(5, 2, CV_8UC4, cv::Scalar::all(9)), 0, 0), -1);
  EXPECT_EQ(draw_transparency(empty, cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(9)), 0, 0), -1);
  // After all four refusals, no channel of the target differs from 1.
  EXPECT_EQ(cv::countNonZero(cv::Mat(target != cv::Scalar::all(1)).reshape(1)), 0);
}

TEST(DrawTransparencyFrames, ThreeChannelTargetsGetTheColour) {
  cv::Mat target(2, 2, CV_8UC3, cv::Scalar::all(1));
  // The single opaque overlay pixel lands at (1, 1), and the three-channel target takes its first
  // three channels.
  const cv::Mat overlay(1, 1, CV_8UC4, cv::Scalar(7, 8, 9, 255));
  ASSERT_EQ(draw_transparency(target, overlay, 1, 1), 0);
  EXPECT_EQ(target.at<cv::Vec3b>(1, 1), cv::Vec3b(7, 8, 9));
}

// ---- matching_method: a 3 x 3 pattern hidden at (5, 2) in an 8 x 8 picture ----

struct MatchCase {
  const char* name;
  // The number given to matching_method. The table's names follow OpenCV's template-matching
  // methods, from squared difference at 0 to normalised coefficient at 5.
  int method;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatchingMethod : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchingMethod, FindsTheHiddenPattern) {
  // Nine distinct values, so no shifted window of zeros and pattern scores like the pattern
  // itself.
  const cv::Mat pattern = (cv::Mat_<std::uint8_t>(3, 3) << 10, 200, 30, 40, 50, 250, 70, 80, 90);
  for (int type : {CV_8UC1, CV_8UC4}) {
    cv::Mat image(8, 8, CV_8UC1, cv::Scalar(0)), templ = pattern.clone();
    // Rect (5, 2, 3, 3) puts the pattern in columns 5..7 and rows 2..4, against the right edge of
    // the zero image.
    pattern.copyTo(image(cv::Rect(5, 2, 3, 3)));
    if (type == CV_8UC4) {
      // Four equal planes turn the one-channel image and template into four-channel ones with the
      // same answer.
      cv::Mat planes[4] = {image, image, image, image}, tplanes[4] = {templ, templ, templ, templ};
      cv::merge(planes, 4, image);
      cv::merge(tplanes, 4, templ);
    }
    // Start values that no match can produce, so a call that leaves x or y unset fails.
    int x = -7, y = -7;
    ASSERT_EQ(matching_method(GetParam().method, image, templ, x, y), 0);
    // The squared-difference methods score best at a minimum and the others at a maximum, yet each
    // method must report column 5, row 2.
    EXPECT_EQ(cv::Point(x, y), cv::Point(5, 2)) << "channels " << CV_MAT_CN(type);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MatchingMethod,
                         ::testing::Values(MatchCase{"SquaredDifference", 0}, MatchCase{"NormalisedSquaredDifference", 1},
                                           MatchCase{"Correlation", 2}, MatchCase{"NormalisedCorrelation", 3},
                                           MatchCase{"Coefficient", 4}, MatchCase{"NormalisedCoefficient", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatchingMethodInput, TemplateAsLargeAsTheImageMatchesAtTheOrigin) {
  // With a template as large as the image, the score map has a single cell, so the only possible
  // answer is (0, 0).
  const cv::Mat image(4, 5, CV_8UC1, cv::Scalar(3));
  int x = -1, y = -1;
  ASSERT_EQ(matching_method(0, image, image, x, y), 0);
  EXPECT_EQ(cv::Point(x, y), cv::Point(0, 0));
}

struct MatchRefusal {
  const char* name;
  int method;
  cv::Mat image, templ;
};

void PrintTo(const MatchRefusal& c, std::ostream* os) { *os << c.name; }

class MatchingMethodRefusals : public ::testing::TestWithParam<MatchRefusal> {};

TEST_P(MatchingMethodRefusals, ReturnMinusOneAndKeepTheOutputs) {
  const MatchRefusal& c = GetParam();
  // A refusal must leave x and y at 11 and 12.
  int x = 11, y = 12;
  EXPECT_EQ(matching_method(c.method, c.image, c.templ, x, y), -1);
  EXPECT_EQ(cv::Point(x, y), cv::Point(11, 12));
}

// The refused inputs are a template wider or taller than the image, either matrix empty, differing
// types, 16-bit pixels, and method codes outside 0..5.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchingMethodRefusals,
    ::testing::Values(MatchRefusal{"TemplateWiderThanTheImage", 0, cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)), cv::Mat(2, 9, CV_8UC1, cv::Scalar(1))},
                      MatchRefusal{"TemplateTallerThanTheImage", 3, cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)), cv::Mat(9, 2, CV_8UC1, cv::Scalar(1))},
                      MatchRefusal{"EmptyTemplate", 0, cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)), cv::Mat()},
                      MatchRefusal{"EmptyImage", 0, cv::Mat(), cv::Mat(2, 2, CV_8UC1, cv::Scalar(1))},
                      MatchRefusal{"TypesDiffer", 0, cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)), cv::Mat(2, 2, CV_8UC4, cv::Scalar(1))},
                      MatchRefusal{"SixteenBit", 0, cv::Mat(8, 8, CV_16UC1, cv::Scalar(1)), cv::Mat(2, 2, CV_16UC1, cv::Scalar(1))},
                      MatchRefusal{"MethodBelowTheRange", -1, cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)), cv::Mat(2, 2, CV_8UC1, cv::Scalar(1))},
                      MatchRefusal{"MethodAboveTheRange", 6, cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)), cv::Mat(2, 2, CV_8UC1, cv::Scalar(1))}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
