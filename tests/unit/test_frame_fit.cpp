// Fitting frames to the output size and copying regions: which pixels land where, the state the
// fitting leaves behind, in-place use, and input that must be refused.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <ostream>
#include <string>

#include "video/frame_fit.h"

namespace {

// Pixel (row i, column j) holds (j, i, 100 + j + 10*i, 255): every value tells where it came from.
cv::Mat position_frame(int rows, int cols) {
  cv::Mat m(rows, cols, CV_8UC4);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) m.at<cv::Vec4b>(i, j) = cv::Vec4b(j, i, 100 + j + 10 * i, 255);
  return m;
}

// This takes (x, y), while `Mat::at` takes (row, column), so the expectations below read as image
// coordinates.
cv::Vec4b at(const cv::Mat& m, int x, int y) { return m.at<cv::Vec4b>(y, x); }

// ---- frame_image: where the input's pixels land ----

struct FitCase {
  const char* name;
  cv::Size in;
  cv::Size target;
  // This is passed as the sixth argument of `frame_image`, and 1 minus it as the fifth. So a case
  // either crops (1) or scales (0), never both.
  int crop_scaling;
  int use_crop_start;
  cv::Point crop_start;
  // This is the expected output size.
  cv::Size out;
  cv::Point offset;           // where input pixel (0, 0) lands in the output (negative when cropped)
  cv::Point crop_start_after;
  bool unscaled;              // the output holds input pixels 1:1 (checked through the offset)
};

// This lets the test framework print the case name for a failing parameter instead of raw bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FrameImageTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FrameImageTable, PlacesThePicture) {
  const FitCase& c = GetParam();
  const cv::Mat in = position_frame(c.in.height, c.in.width);
  cv::Mat out;
  FitState state;
  state.crop_start_x = c.crop_start.x;
  state.crop_start_y = c.crop_start.y;
  state.use_crop_start = c.use_crop_start;
  FitScratch scratch;
  // The aspect is 1:1, so only the size relation and the crop state decide the placement.
  ASSERT_EQ(frame_image(in, out, c.target.width, c.target.height, 1 - c.crop_scaling, c.crop_scaling, 1, 1, state,
                        scratch),
            0);
  ASSERT_EQ(out.size(), c.out);
  EXPECT_EQ(cv::Point(state.offset_x, state.offset_y), c.offset);
  EXPECT_EQ(cv::Point(state.crop_start_x, state.crop_start_y), c.crop_start_after);
  // A resized output holds interpolated values, so only its size and the state are checked for it.
  if (!c.unscaled) return;
  int wrong = 0;
  for (int y = 0; y < out.rows; ++y)
    for (int x = 0; x < out.cols; ++x) {
      // The offset maps output back to input. With offset (-2, -1), output (0, 0) must hold input
      // (2, 1).
      const int sx = x - c.offset.x, sy = y - c.offset.y;
      const bool inside = sx >= 0 && sy >= 0 && sx < in.cols && sy < in.rows;
      // Output outside the input's area must be transparent black (0, 0, 0, 0).
      wrong += at(out, x, y) != (inside ? at(in, sx, sy) : cv::Vec4b(0, 0, 0, 0));
    }
  EXPECT_EQ(wrong, 0);
}

// Smaller inputs are centred at W/2 - w/2, H/2 - h/2, so 5x3 into 10x6 gives 5 - 2 = 3 and 3 - 1 =
// 2. An input wider but lower than the output is resized to the output size. In scaling mode, an
// input with the output's aspect keeps its own size.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameImageTable,
    ::testing::Values(
        FitCase{"AlreadyTheOutputSize", {6, 4}, {6, 4}, 1, 0, {3, 3}, {6, 4}, {0, 0}, {3, 3}, true},
        FitCase{"CropAtTheCropStart", {10, 8}, {6, 4}, 1, 0, {2, 1}, {6, 4}, {-2, -1}, {2, 1}, true},
        // 7 + 6 runs past 10 columns: lowered to 10 - 6 - 1 = 3; rows likewise 8 - 4 - 1 = 3.
        FitCase{"CropStartPastTheEdgeIsLowered", {10, 8}, {6, 4}, 1, 0, {7, 6}, {6, 4}, {-3, -3}, {3, 3}, true},
        FitCase{"CropReachingTheEdgeExactlyStays", {10, 8}, {6, 4}, 1, 0, {4, 4}, {6, 4}, {-4, -4}, {4, 4}, true},
        FitCase{"NegativeCropStartBecomesZero", {10, 8}, {6, 4}, 1, 0, {-5, -1}, {6, 4}, {0, 0}, {0, 0}, true},
        FitCase{"SmallerIsCentredOnTransparentBlack", {5, 3}, {10, 6}, 1, 0, {0, 0}, {10, 6}, {3, 2}, {0, 0}, true},
        FitCase{"SmallerAtTheCropStart", {4, 2}, {10, 6}, 1, 1, {1, 2}, {10, 6}, {1, 2}, {1, 2}, true},
        // Limits W - w - 1 = 5 and H - h - 1 = 3; the state keeps the operator's start.
        FitCase{"SmallerCropStartIsClamped", {4, 2}, {10, 6}, 1, 1, {8, 9}, {10, 6}, {5, 3}, {8, 9}, true},
        FitCase{"WiderButLowerIsResized", {12, 3}, {6, 4}, 1, 0, {0, 0}, {6, 4}, {0, 0}, {0, 0}, false},
        FitCase{"SameAspectIsLeftAlone", {8, 4}, {16, 8}, 0, 0, {0, 0}, {8, 4}, {0, 0}, {0, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScaledCase {
  const char* name;
  cv::Size in;
  cv::Size target;
  int type;
  cv::Rect picture;  // where the scaled picture lies; the rest is the border colour
  // The border is compared as four values even for three-channel output, whose fourth value is the
  // plane the test adds.
  cv::Vec4b border;
};

void PrintTo(const ScaledCase& c, std::ostream* os) { *os << c.name; }

class FrameScalingTable : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(FrameScalingTable, ScalesIntoACentredBox) {
  const ScaledCase& c = GetParam();
  // A single colour keeps every scaled pixel at the same value whatever the interpolation, so
  // exact comparison works.
  const cv::Mat in(c.in, c.type, cv::Scalar(9, 8, 7, 6));
  cv::Mat out;
  FitState state;
  FitScratch scratch;
  ASSERT_EQ(frame_image(in, out, c.target.width, c.target.height, 1, 0, 1, 1, state, scratch), 0);
  ASSERT_EQ(out.size(), c.target);
  ASSERT_EQ(out.type(), c.type);
  EXPECT_EQ(cv::Point(state.offset_x, state.offset_y), c.picture.tl());
  cv::Mat rgba;
  if (c.type == CV_8UC3) {
    std::vector<cv::Mat> planes;
    cv::split(out, planes);
    // The added plane holds 6, the picture colour's fourth value, so three- and four-channel cases
    // share one expectation.
    planes.push_back(cv::Mat(out.size(), CV_8UC1, cv::Scalar(6)));
    cv::merge(planes, rgba);
  } else {
    rgba = out;
  }
  int wrong = 0;
  for (int y = 0; y < out.rows; ++y)
    for (int x = 0; x < out.cols; ++x)
      wrong += at(rgba, x, y) != (c.picture.contains(cv::Point(x, y)) ? cv::Vec4b(9, 8, 7, 6) : c.border);
  EXPECT_EQ(wrong, 0);
}

// In TallIntoWide, 4x8 fits 16x8 at scale 1 and sits at x = 16/2 - 4/2 = 6. In WideIntoTall, 8x2
// is halved to 4x1 to fit a width of 4.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameScalingTable,
    ::testing::Values(
        // 5/3 and 16/9 have the same integer quotient, yet the shapes differ: scaled by 3 to 15 x 9.
        ScaledCase{"AspectsComparedExactly", {5, 3}, {16, 9}, CV_8UC4, {1, 0, 15, 9}, {0, 0, 0, 0}},
        ScaledCase{"TallIntoWide", {4, 8}, {16, 8}, CV_8UC4, {6, 0, 4, 8}, {0, 0, 0, 0}},
        // Integer halves: 6/2 - 1/2 = 3.
        ScaledCase{"WideIntoTall", {8, 2}, {4, 6}, CV_8UC4, {0, 3, 4, 1}, {0, 0, 0, 0}},
        ScaledCase{"ThreeChannelBorderColour", {4, 8}, {16, 8}, CV_8UC3, {6, 0, 4, 8}, {0, 100, 80, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameImage, AspectCorrectionComesFirst) {
  // With aspect_x 2, the width is doubled before fitting.
  const cv::Mat in(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  cv::Mat out;
  FitState state;
  FitScratch scratch;
  // Stretched to 8 x 4 by the aspect, which is already the output size.
  ASSERT_EQ(frame_image(in, out, 8, 4, 1, 0, 2, 1, state, scratch), 0);
  EXPECT_EQ(out.size(), cv::Size(8, 4));
  // The far corner still holds the input colour, so the stretched picture covers the whole output.
  EXPECT_EQ(at(out, 7, 3), cv::Vec4b(1, 2, 3, 4));
}

TEST(FrameImage, InputAndOutputMayBeTheSameFrame) {
  cv::Mat frame = position_frame(8, 10);
  FitState state;
  state.crop_start_x = 2;
  state.crop_start_y = 1;
  FitScratch scratch;
  // Arguments 0 and 1 select cropping, and the 6x4 window starts at the state's crop start (2, 1).
  ASSERT_EQ(frame_image(frame, frame, 6, 4, 0, 1, 1, 1, state, scratch), 0);
  ASSERT_EQ(frame.size(), cv::Size(6, 4));
  // Output (0, 0) is input (2, 1), whose third value is 100 + 2 + 10 = 112. Output (5, 3) is input
  // (7, 4), which gives 100 + 7 + 40 = 147.
  EXPECT_EQ(at(frame, 0, 0), cv::Vec4b(2, 1, 112, 255));
  EXPECT_EQ(at(frame, 5, 3), cv::Vec4b(7, 4, 147, 255));

  cv::Mat small = position_frame(2, 4);
  // The state still holds crop start (2, 1), but `use_crop_start` is 0, so the 4x2 frame is
  // centred at 10/2 - 4/2 = 3 and 6/2 - 2/2 = 2.
  ASSERT_EQ(frame_image(small, small, 10, 6, 0, 1, 1, 1, state, scratch), 0);
  ASSERT_EQ(small.size(), cv::Size(10, 6));
  // Input (0, 0) lands at (3, 2), and the corner outside the picture is transparent black.
  EXPECT_EQ(at(small, 3, 2), cv::Vec4b(0, 0, 100, 255));
  EXPECT_EQ(at(small, 0, 0), cv::Vec4b(0, 0, 0, 0));
}

TEST(FrameImage, PaddingAThreeChannelFrameIsBlack) {
  const cv::Mat in(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
  cv::Mat out;
  FitState state;
  FitScratch scratch;
  // The 2x2 frame lands at x = 6/2 - 2/2 = 2 and y = 4/2 - 2/2 = 1. So row 1, column 2 holds the
  // input colour, and three-channel padding is all zero.
  ASSERT_EQ(frame_image(in, out, 6, 4, 0, 1, 1, 1, state, scratch), 0);
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(out.at<cv::Vec3b>(1, 2), cv::Vec3b(1, 2, 3));
}

TEST(FrameImage, ASteadyStreamReusesTheOutput) {
  const cv::Mat in(3, 5, CV_8UC4, cv::Scalar(1, 1, 1, 1));
  cv::Mat out;
  FitState state;
  FitScratch scratch;
  ASSERT_EQ(frame_image(in, out, 16, 9, 1, 0, 1, 1, state, scratch), 0);
  const uchar* first = out.data;
  ASSERT_EQ(frame_image(in, out, 16, 9, 1, 0, 1, 1, state, scratch), 0);
  // The second call has the same input size and type, so the output buffer must be kept rather
  // than reallocated.
  EXPECT_EQ(out.data, first);
}

// frame_fit_is_identity must agree with what frame_image does to a frame fitted in place: the frame
// cycle relies on it to know an untouched picture without reading it.
TEST(FrameImage, TheIdentityPredicateAgreesWithTheFitting) {
  struct Case {
    cv::Size in;
    int W, H, crop_scaling;
    double aspect_x, aspect_y;
  };
  const Case cases[] = {
      {{16, 9}, 16, 9, 0, 1, 1},  {{16, 9}, 16, 9, 1, 1, 1},  {{32, 18}, 16, 9, 0, 1, 1},
      {{32, 18}, 16, 9, 1, 1, 1}, {{8, 8}, 16, 9, 0, 1, 1},   {{8, 8}, 16, 9, 1, 1, 1},
      {{16, 9}, 16, 9, 0, 2, 1},  {{8, 9}, 16, 9, 0, 2, 1},   {{10, 6}, 16, 9, 0, 1, 1},
      {{20, 12}, 16, 9, 1, 1, 1}, {{16, 9}, 16, 9, 0, 1, 0.5},
  };
  for (const Case& c : cases) {
    const cv::Mat original = position_frame(c.in.height, c.in.width);
    cv::Mat frame = original.clone();
    FitState state;
    FitScratch scratch;
    // Scaling is on in every case and `crop_scaling` comes from the case, so the predicate is
    // checked with cropping on and off and with non-unit aspects.
    ASSERT_EQ(frame_image(frame, frame, c.W, c.H, 1, c.crop_scaling, c.aspect_x, c.aspect_y, state, scratch), 0);
    // The frame counts as untouched only if its size is the same and no value differs. A changed
    // size alone makes it changed.
    const bool unchanged = frame.size() == original.size() && cv::norm(frame, original, cv::NORM_INF) == 0;
    EXPECT_EQ(frame_fit_is_identity(c.in, c.W, c.H, c.crop_scaling, c.aspect_x, c.aspect_y), unchanged)
        << c.in << " into " << c.W << "x" << c.H << " crop " << c.crop_scaling << " aspect " << c.aspect_x << ","
        << c.aspect_y;
  }
}

struct FitRefusal {
  const char* name;
  cv::Mat in;
  int W, H;
  double aspect_x;
};

void PrintTo(const FitRefusal& c, std::ostream* os) { *os << c.name; }

class FrameImageRefusals : public ::testing::TestWithParam<FitRefusal> {};

TEST_P(FrameImageRefusals, LeaveTheOutput) {
  const FitRefusal& c = GetParam();
  // The output is filled with 7 so that any write by a refused call would show.
  cv::Mat out(2, 2, CV_8UC4, cv::Scalar::all(7));
  FitState state;
  FitScratch scratch;
  EXPECT_EQ(frame_image(c.in, out, c.W, c.H, 1, 0, c.aspect_x, 1, state, scratch), -1);
  EXPECT_EQ(out.size(), cv::Size(2, 2));
  EXPECT_EQ(at(out, 1, 1), cv::Vec4b(7, 7, 7, 7));
}

// Each case breaks one condition: an empty frame, a non-positive size, a floating-point type, or
// an aspect factor of 0.1, NaN or 1e9 on a 2x2 frame.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameImageRefusals,
    ::testing::Values(FitRefusal{"EmptyInput", cv::Mat(), 4, 4, 1},
                      FitRefusal{"ZeroWidth", cv::Mat(2, 2, CV_8UC4), 0, 4, 1},
                      FitRefusal{"NegativeHeight", cv::Mat(2, 2, CV_8UC4), 4, -4, 1},
                      FitRefusal{"FloatFrame", cv::Mat(2, 2, CV_32FC4), 4, 4, 1},
                      FitRefusal{"AspectToNothing", cv::Mat(2, 2, CV_8UC4), 4, 4, 0.1},
                      FitRefusal{"AspectNotANumber", cv::Mat(2, 2, CV_8UC4), 4, 4, std::nan("")},
                      FitRefusal{"AspectBeyondAnyFrame", cv::Mat(2, 2, CV_8UC4), 4, 4, 1e9}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- crop_frame ----

struct CropCase {
  const char* name;
  cv::Rect region;
  cv::Rect copied;  // empty: refused, output unchanged
};

void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }

class CropFrameTable : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropFrameTable, CopiesTheRegionWithinTheFrame) {
  const CropCase& c = GetParam();
  const cv::Mat in = position_frame(6, 8);
  // This 1x1 marker output shows whether a refused call left the output alone.
  cv::Mat out(1, 1, CV_8UC4, cv::Scalar::all(7));
  const int status = crop_frame(in, out, c.region.x, c.region.y, c.region.width, c.region.height);
  if (c.copied.empty()) {
    EXPECT_EQ(status, -1);
    EXPECT_EQ(out.size(), cv::Size(1, 1));
    EXPECT_EQ(at(out, 0, 0), cv::Vec4b(7, 7, 7, 7));
    return;
  }
  ASSERT_EQ(status, 0);
  ASSERT_EQ(out.size(), c.copied.size());
  // Each `position_frame` pixel encodes its place, so zero difference also proves the region was
  // not shifted.
  EXPECT_EQ(cv::norm(out, in(c.copied), cv::NORM_INF), 0);
}

// Regions are cut to the 8x6 frame. (6, 5, 10, 10) keeps 8 - 6 = 2 columns and 6 - 5 = 1 row, and
// (-2, -1, 4, 3) keeps columns 0–1 and rows 0–1. 3 + 2147483647 would overflow an int, yet the
// expected region is 5x3. A region with no positive size, or one that does not reach into the
// frame, is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, CropFrameTable,
    ::testing::Values(CropCase{"Inside", {1, 2, 3, 2}, {1, 2, 3, 2}},
                      CropCase{"EndingAtTheRightEdge", {5, 0, 3, 2}, {5, 0, 3, 2}},
                      CropCase{"EndingAtTheBottomEdge", {0, 4, 2, 2}, {0, 4, 2, 2}},
                      CropCase{"WholeFrame", {0, 0, 8, 6}, {0, 0, 8, 6}},
                      CropCase{"PastTheCornerIsCut", {6, 5, 10, 10}, {6, 5, 2, 1}},
                      CropCase{"NegativeStartIsCut", {-2, -1, 4, 3}, {0, 0, 2, 2}},
                      CropCase{"HugeSizeDoesNotWrap", {3, 3, 2147483647, 2147483647}, {3, 3, 5, 3}},
                      CropCase{"ZeroWidth", {1, 1, 0, 3}, {}},
                      CropCase{"NegativeHeight", {1, 1, 3, -3}, {}},
                      CropCase{"RightOfTheFrame", {8, 0, 3, 3}, {}},
                      CropCase{"AboveTheFrame", {0, -5, 3, 5}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CropFrame, InputAndOutputMayBeTheSameFrame) {
  cv::Mat frame = position_frame(6, 8);
  // A 3x2 crop from (2, 1) is written back into the input frame itself.
  ASSERT_EQ(crop_frame(frame, frame, 2, 1, 3, 2), 0);
  ASSERT_EQ(frame.size(), cv::Size(3, 2));
  EXPECT_EQ(at(frame, 0, 0), cv::Vec4b(2, 1, 112, 255));
  // Output (2, 1) is input (4, 2), whose third value is 100 + 4 + 20 = 124.
  EXPECT_EQ(at(frame, 2, 1), cv::Vec4b(4, 2, 124, 255));
}

TEST(CropFrame, EmptyInputIsRefused) {
  cv::Mat out(1, 1, CV_8UC4, cv::Scalar::all(7));
  // An empty input is refused, and the output keeps its marker value.
  EXPECT_EQ(crop_frame(cv::Mat(), out, 0, 0, 1, 1), -1);
  EXPECT_EQ(at(out, 0, 0), cv::Vec4b(7, 7, 7, 7));
}

}  // namespace
