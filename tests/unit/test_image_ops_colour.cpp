// Colour operations on small frames with hand-computed pixels: HSV scaling, CLAHE, the gradient, the
// rounded frame, blending, edge detection and the chroma key, each with its bad input.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "video/image_ops.h"

namespace {

// A quiet NaN for the refusal tables, used wherever a function should reject a number that is not
// finite.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// EXPECT_EQ on these strings shows both pixels as readable numbers when they differ.
std::string px(const cv::Vec4b& p) {
  return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]) + ")";
}

// Shape and type are compared first, since cv::norm needs matching matrices. A NORM_INF of 0 means
// every element is equal.
bool identical(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

cv::Mat random_picture(int rows, int cols, int type, unsigned seed) {
  cv::Mat m(rows, cols, type);
  // A fixed seed gives the same pixels on every run, so a failure can be reproduced.
  cv::RNG rng(seed);
  // UNIFORM with an exclusive upper bound of 256 spreads the values over the whole 0..255 byte
  // range.
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// The same pixels with 3 channels (alpha dropped).
cv::Mat without_alpha(const cv::Mat& rgba) {
  cv::Mat rgb;
  // RGBA2RGB only drops channel 3, and the other channels keep their order.
  cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
  return rgb;
}

// ---- change_saturation, change_hue, change_intensity ----

enum class Hsv { Saturation, Hue, Intensity };

struct HsvCase {
  const char* name;
  // Which of the three functions apply calls.
  Hsv component;
  cv::Vec4b input;
  double factor;
  cv::Vec4b expected;
};

void PrintTo(const HsvCase& c, std::ostream* os) { *os << c.name << ": " << px(c.input) << " x " << c.factor; }

// Runs the chosen HSV function on the frame with the factor and returns its result code.
int apply(Hsv component, cv::Mat& frame, double factor) {
  switch (component) {
    case Hsv::Saturation:
      return change_saturation(frame, factor);
    case Hsv::Hue:
      return change_hue(frame, factor);
    case Hsv::Intensity:
      return change_intensity(frame, factor);
  }
  // The switch returns for each enumerator. -2 differs from both 0 and -1, so reaching it fails
  // every test.
  return -2;
}

class HsvScaling : public ::testing::TestWithParam<HsvCase> {};

TEST_P(HsvScaling, ScalesOneComponentAndReturnsRgba) {
  const HsvCase& c = GetParam();
  // A 2 x 3 frame of one colour, so pixel (1, 2) stands for every pixel.
  const cv::Mat original(2, 3, CV_8UC4, cv::Scalar(c.input[0], c.input[1], c.input[2], c.input[3]));
  // Each case runs on the four-channel frame and on its three-channel copy, and both must come
  // back as four-channel RGBA of the same size.
  for (const cv::Mat& input : {original, without_alpha(original)}) {
    cv::Mat frame = input.clone();
    ASSERT_EQ(apply(c.component, frame, c.factor), 0);
    ASSERT_EQ(frame.type(), CV_8UC4);
    ASSERT_EQ(frame.size(), original.size());
    // Comparing the px strings prints both colours when they differ.
    EXPECT_EQ(px(frame.at<cv::Vec4b>(1, 2)), px(c.expected)) << input.channels() << " channels in";
  }
}

// 8-bit HSV of red is (0, 255, 255), of (200, 100, 100) is (0, 127, 200), of green (60, 255, 255), of
// blue (120, 255, 255).
INSTANTIATE_TEST_SUITE_P(
    Table, HsvScaling,
    ::testing::Values(HsvCase{"HalfSaturationTurnsRedPink", Hsv::Saturation, {255, 0, 0, 255}, 0.5, {255, 128, 128, 255}},
                      HsvCase{"NoSaturationGivesGreyAndOpaqueAlpha", Hsv::Saturation, {200, 100, 100, 9}, 0, {200, 200, 200, 255}},
                      HsvCase{"DoubleSaturation", Hsv::Saturation, {200, 100, 100, 255}, 2, {200, 1, 1, 255}},
                      HsvCase{"NegativeSaturationStopsAtZero", Hsv::Saturation, {200, 100, 100, 255}, -1, {200, 200, 200, 255}},
                      HsvCase{"SaturationOfOneKeepsTheColour", Hsv::Saturation, {200, 100, 100, 255}, 1, {200, 100, 100, 255}},
                      HsvCase{"HalfHueTurnsGreenYellow", Hsv::Hue, {0, 255, 0, 255}, 0.5, {255, 255, 0, 255}},
                      // 120 * 2 = 240 is kept at 179 (nearly red); stored as 240 it would read as green.
                      HsvCase{"HueStopsAt179", Hsv::Hue, {0, 0, 255, 255}, 2, {255, 0, 8, 255}},
                      HsvCase{"HugeHueStopsAt179", Hsv::Hue, {0, 0, 255, 255}, 1e300, {255, 0, 8, 255}},
                      HsvCase{"DoubleIntensity", Hsv::Intensity, {100, 100, 100, 255}, 2, {200, 200, 200, 255}},
                      HsvCase{"HalfIntensity", Hsv::Intensity, {100, 100, 100, 255}, 0.5, {50, 50, 50, 255}},
                      HsvCase{"IntensityStopsAt255", Hsv::Intensity, {100, 100, 100, 255}, 3, {255, 255, 255, 255}},
                      HsvCase{"NegativeIntensityGivesBlack", Hsv::Intensity, {100, 100, 100, 255}, -1, {0, 0, 0, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColourRefusal {
  const char* name;
  cv::Mat frame;
  // The factor or clip limit passed along with the frame.
  double number;
};

void PrintTo(const ColourRefusal& c, std::ostream* os) { *os << c.name; }

class HsvRefusals : public ::testing::TestWithParam<ColourRefusal> {};

TEST_P(HsvRefusals, LeaveTheFrame) {
  const ColourRefusal& c = GetParam();
  // All three HSV functions must refuse each input with -1 and leave the frame unchanged.
  for (Hsv component : {Hsv::Saturation, Hsv::Hue, Hsv::Intensity}) {
    cv::Mat frame = c.frame.clone();
    EXPECT_EQ(apply(component, frame, c.number), -1);
    EXPECT_TRUE(identical(frame, c.frame));
  }
}

// The refused inputs are an empty frame, a one-channel frame, 16-bit channels, and a NaN or
// infinite factor.
INSTANTIATE_TEST_SUITE_P(Table, HsvRefusals,
                         ::testing::Values(ColourRefusal{"Empty", cv::Mat(), 1},
                                           ColourRefusal{"Grey", cv::Mat(2, 2, CV_8UC1, cv::Scalar(9)), 1},
                                           ColourRefusal{"SixteenBit", cv::Mat(2, 2, CV_16UC4, cv::Scalar::all(9)), 1},
                                           ColourRefusal{"NotANumber", cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(9)), kNaN},
                                           ColourRefusal{"Infinite", cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(9)),
                                                         std::numeric_limits<double>::infinity()}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- clahe_mat ----

// Written out with OpenCV calls in its blue-green-red order: the lightness weights read channel 0 as
// blue, and the way back restores the channels where they were.
cv::Mat clahe_reference(const cv::Mat& rgba, double clip) {
  cv::Mat bgr, lab;
  // Channel 3 is dropped before the colour conversion.
  cv::cvtColor(rgba, bgr, cv::COLOR_BGRA2BGR);
  // Lab holds lightness in plane 0, and only that plane is equalised below.
  cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
  std::vector<cv::Mat> planes;
  cv::split(lab, planes);
  // The second argument is the tile grid, eight tiles across and eight down, not the size of one
  // tile.
  cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(clip, cv::Size(8, 8));
  // Equalised in place, while planes 1 and 2 keep the colour.
  clahe->apply(planes[0], planes[0]);
  cv::merge(planes, lab);
  cv::Mat back, out;
  cv::cvtColor(lab, back, cv::COLOR_Lab2BGR);
  // Adding the alpha channel back sets it to 255, so the expected frame is opaque whatever the
  // input alpha was.
  cv::cvtColor(back, out, cv::COLOR_BGR2BGRA);
  return out;
}

// A low-contrast reddish picture. Channel 0 cycles through 120..159 along the diagonals, channel 1
// through 90..109 down the rows, channel 2 stays at 60, and alpha is 7.
cv::Mat reddish_ramp(int rows, int cols) {
  cv::Mat m(rows, cols, CV_8UC4);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) m.at<cv::Vec4b>(i, j) = cv::Vec4b(120 + (i + j) % 40, 90 + i % 20, 60, 7);
  return m;
}

struct ClaheCase {
  const char* name;
  // The clip limit, passed both to clahe_mat and to createCLAHE in the reference.
  double clip;
  // When set, the frame goes in with its alpha dropped, yet the result must still match the
  // reference built from the four-channel original.
  bool three_channels;
  int rows = 48, cols = 64;  // tiles of 8 x 8 that do not divide the picture need the reflected border
};

void PrintTo(const ClaheCase& c, std::ostream* os) { *os << c.name; }

class ClaheMat : public ::testing::TestWithParam<ClaheCase> {};

TEST_P(ClaheMat, EqualisesTheLightnessInChannelOrderAndMakesAlphaOpaque) {
  const ClaheCase& c = GetParam();
  const cv::Mat original = reddish_ramp(c.rows, c.cols);
  cv::Mat frame = c.three_channels ? without_alpha(original) : original.clone();
  ASSERT_EQ(clahe_mat(frame, c.clip), 0);
  // A three-channel input must come back with four channels too.
  ASSERT_EQ(frame.type(), CV_8UC4);
  // The result must equal the reference built from OpenCV calls byte for byte, alpha of 255
  // included.
  EXPECT_TRUE(identical(frame, clahe_reference(original, c.clip)));
  // The stretch is real: the ramp's lightness spread grows.
  cv::Mat before_grey, after_grey;
  // The grey conversion weighs the three colours together. Its spread of values before and after
  // shows that the equalisation stretched the lightness.
  cv::cvtColor(original, before_grey, cv::COLOR_RGBA2GRAY);
  cv::cvtColor(frame, after_grey, cv::COLOR_RGBA2GRAY);
  double lo0, hi0, lo1, hi1;
  cv::minMaxLoc(before_grey, &lo0, &hi0);
  cv::minMaxLoc(after_grey, &lo1, &hi1);
  EXPECT_GT(hi1 - lo1, hi0 - lo0);
}

// 48 x 64 splits evenly into the 8 x 8 grid, while 53 x 37 and 53 x 48 do not. The clip limit of 0
// is checked against the reference called with that same 0.
INSTANTIATE_TEST_SUITE_P(Table, ClaheMat,
                         ::testing::Values(ClaheCase{"ClipTwo", 2, false}, ClaheCase{"ClipForty", 40, false},
                                           ClaheCase{"ThreeChannelsIn", 4, true},
                                           ClaheCase{"TilesDoNotDivide", 3, false, 53, 37},
                                           ClaheCase{"NoClipping", 0, false, 53, 48}),
                         [](const auto& info) { return std::string(info.param.name); });

class ClaheRefusals : public ::testing::TestWithParam<ColourRefusal> {};

TEST_P(ClaheRefusals, LeaveTheFrame) {
  const ColourRefusal& c = GetParam();
  cv::Mat frame = c.frame.clone();
  EXPECT_EQ(clahe_mat(frame, c.number), -1);
  EXPECT_TRUE(identical(frame, c.frame));
}

// The refused inputs are an empty frame, a one-channel frame and a NaN clip limit.
INSTANTIATE_TEST_SUITE_P(Table, ClaheRefusals,
                         ::testing::Values(ColourRefusal{"Empty", cv::Mat(), 2},
                                           ColourRefusal{"Grey", cv::Mat(8, 8, CV_8UC1, cv::Scalar(9)), 2},
                                           ColourRefusal{"NotANumber", cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(9)), kNaN}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- color_gradient on frames of (100, 100, 100, 255) ----

struct GradientCase {
  const char* name;
  // 0 lays the lines along rows and 1 along columns. The table shows any other value leaving the
  // frame unchanged.
  int direction;
  cv::Scalar start, end;
  std::vector<cv::Vec3b> lines;  // channels 0..2 of each line, first to last; empty: unchanged
};

void PrintTo(const GradientCase& c, std::ostream* os) { *os << c.name; }

class ColorGradient : public ::testing::TestWithParam<GradientCase> {};

// More worked values: a weight of 127.5 / 255 = 0.5 turns 100 into 50 and gives 100 * 0.5 + 255 *
// 0.5 = 177.5, stored as 177. With two lines the step is half the span, so green falls from 255 to
// 127.5, stored as 127. A weight of 510 gives 100 * (1 - 2) + 0, which ends at 0.
TEST_P(ColorGradient, BlendsARampLineByLine) {
  const GradientCase& c = GetParam();
  // With no expected lines the frame still gets four lines, and these must come through unchanged.
  const int n = c.lines.empty() ? 4 : static_cast<int>(c.lines.size());
  // Four lines of three pixels, in the direction of the ramp.
  const cv::Mat original = c.direction == 1 ? cv::Mat(3, n, CV_8UC4, cv::Scalar(100, 100, 100, 255))
                                            : cv::Mat(n, 3, CV_8UC4, cv::Scalar(100, 100, 100, 255));
  cv::Mat frame = original.clone();
  ASSERT_EQ(color_gradient(frame, c.direction, c.start, c.end), 0);
  if (c.lines.empty()) {
    EXPECT_TRUE(identical(frame, original));
    return;
  }
  for (int line = 0; line < n; ++line)
    for (int k = 0; k < 3; ++k) {
      // Pixel k of the given line: down a column for direction 1, along a row otherwise.
      const cv::Vec4b p = c.direction == 1 ? frame.at<cv::Vec4b>(k, line) : frame.at<cv::Vec4b>(line, k);
      // Only channels 0..2 are blended, and the frame's alpha of 255 must remain.
      EXPECT_EQ(px(p), px(cv::Vec4b(c.lines[line][0], c.lines[line][1], c.lines[line][2], 255)))
          << "line " << line << ", pixel " << k;
    }
}

// Black to white over 4 lines: the colour steps by 63.75, and so does its weight: line 1 is
// 100 * 0.75 + 63.75 * 0.25 = 90.9, line 2 100 * 0.5 + 127.5 * 0.5 = 113.75, line 3 25 + 143.4.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorGradient,
    ::testing::Values(
        GradientCase{"VerticalBlackToWhite", 0, {0, 0, 0, 0}, {255, 255, 255, 255}, {{100, 100, 100}, {90, 90, 90}, {113, 113, 113}, {168, 168, 168}}},
        GradientCase{"HorizontalBlackToWhite", 1, {0, 0, 0, 0}, {255, 255, 255, 255}, {{100, 100, 100}, {90, 90, 90}, {113, 113, 113}, {168, 168, 168}}},
        GradientCase{"OpaqueRedEverywhere", 0, {255, 0, 0, 255}, {255, 0, 0, 255}, {{255, 0, 0}, {255, 0, 0}}},
        GradientCase{"HalfWeightBlue", 1, {0, 0, 255, 127.5}, {0, 0, 255, 127.5}, {{50, 50, 177}, {50, 50, 177}}},
        GradientCase{"ChannelsFollowTheirOwnRamps", 0, {0, 255, 0, 255}, {255, 0, 0, 255}, {{0, 255, 0}, {127, 127, 0}}},
        GradientCase{"WeightAbove255StopsAtZero", 0, {0, 0, 0, 510}, {0, 0, 0, 510}, {{0, 0, 0}}},
        GradientCase{"OtherDirectionsDoNothing", 2, {255, 255, 255, 255}, {255, 255, 255, 255}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The refused inputs are an empty frame, a one-channel frame, a NaN in a start colour and an
// infinite end weight. The last two must leave the frame unchanged.
TEST(ColorGradientInput, BadInputIsRefused) {
  const cv::Scalar black(0, 0, 0, 255);
  cv::Mat empty, grey(2, 2, CV_8UC1, cv::Scalar(5));
  EXPECT_EQ(color_gradient(empty, 0, black, black), -1);
  EXPECT_EQ(color_gradient(grey, 0, black, black), -1);
  const cv::Mat original(2, 2, CV_8UC4, cv::Scalar::all(5));
  cv::Mat frame = original.clone();
  EXPECT_EQ(color_gradient(frame, 0, cv::Scalar(kNaN, 0, 0, 255), black), -1);
  EXPECT_EQ(color_gradient(frame, 1, black, cv::Scalar(0, 0, 0, std::numeric_limits<double>::infinity())), -1);
  EXPECT_TRUE(identical(frame, original));
}

// ---- rounded_rectangle: the outline (2,2)-(9,9) with radius 3 on a 12 x 12 frame of (50, 60, 70, 9) ----

struct RoundedCase {
  const char* name;
  // The number of channels of the frame drawn on, 4 or 3. The result has four channels either way.
  int channels;
  cv::Scalar colour;
  // Passed on as the thickness, the OpenCV line type and the corner radius.
  int thickness, line_type, radius;
  // Points, as (x, y), that must show the colour with alpha 255, and points that must keep the
  // picture's colour with alpha 255.
  std::vector<cv::Point> painted, kept;
};

void PrintTo(const RoundedCase& c, std::ostream* os) { *os << c.name; }

class RoundedRectangle : public ::testing::TestWithParam<RoundedCase> {};

// With radius 0 the corners are sharp, so (2, 2) is outline and (3, 3) and (8, 8) are inside. A
// black colour paints nothing and leaves every pixel with its picture colour. The anti-aliased
// case checks only points far from the outline.
TEST_P(RoundedRectangle, PaintsTheOutlineAndTheOutside) {
  const RoundedCase& c = GetParam();
  // The fourth scalar value, 9, fills the alpha of a four-channel frame and is ignored by a
  // three-channel one.
  cv::Mat frame(12, 12, c.channels == 4 ? CV_8UC4 : CV_8UC3, cv::Scalar(50, 60, 70, 9));
  // The outline runs from (2, 2) to (9, 9).
  ASSERT_EQ(rounded_rectangle(frame, {2, 2}, {9, 9}, c.colour, c.thickness, c.line_type, c.radius), 0);
  ASSERT_EQ(frame.type(), CV_8UC4);
  // Both expectations are opaque: painted pixels take the colour, and untouched pixels keep their
  // colour but lose the alpha of 9.
  const cv::Vec4b paint(c.colour[0], c.colour[1], c.colour[2], 255), picture(50, 60, 70, 255);
  for (const cv::Point& p : c.painted) EXPECT_EQ(px(frame.at<cv::Vec4b>(p)), px(paint)) << p;
  for (const cv::Point& p : c.kept) EXPECT_EQ(px(frame.at<cv::Vec4b>(p)), px(picture)) << p;
}

// Frame corners and border points well away from the outline, all reached from outside it.
const std::vector<cv::Point> kFarOutside = {{0, 0}, {11, 11}, {11, 0}, {0, 11}, {5, 0}, {0, 6}};
// Points well inside the rounded outline.
const std::vector<cv::Point> kInterior = {{5, 5}, {4, 4}, {6, 6}, {7, 4}, {4, 7}};

// Takes a by value, so each table row gets its own joined list.
std::vector<cv::Point> with(std::vector<cv::Point> a, const std::vector<cv::Point>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The rectangle's own corners lie outside the quarter arcs; the middles of the sides are outline.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundedRectangle,
    ::testing::Values(
        RoundedCase{"CornersOutsideTheArcs", 4, {1, 2, 3}, 1, cv::LINE_8, 3,
                    with(kFarOutside, {{2, 2}, {9, 2}, {2, 9}, {9, 9}, {5, 2}, {2, 5}, {9, 6}, {6, 9}}), kInterior},
        RoundedCase{"ThreeChannelFrame", 3, {200, 10, 10}, 1, cv::LINE_8, 3, with(kFarOutside, {{2, 2}, {5, 2}}), kInterior},
        RoundedCase{"SharpCornersWithRadiusZero", 4, {1, 2, 3}, 1, cv::LINE_8, 0, with(kFarOutside, {{2, 2}, {9, 9}}),
                    with(kInterior, {{3, 3}, {8, 8}})},
        // A thick outline reaches the top edge of so small a frame: only what the fill from (0, 0) reaches is
        // painted.
        RoundedCase{"ThickOutline", 4, {9, 9, 9}, 3, cv::LINE_8, 3, {{0, 0}, {5, 0}, {0, 6}, {5, 3}, {3, 5}}, {{5, 5}, {6, 6}, {11, 0}}},
        RoundedCase{"AntialiasedOutline", 4, {255, 255, 255}, 1, cv::LINE_AA, 3, kFarOutside, {{5, 5}, {6, 6}}},
        RoundedCase{"BlackLetsThePictureThrough", 4, {0, 0, 0}, 1, cv::LINE_8, 3, {},
                    with(kInterior, with(kFarOutside, {{2, 2}, {5, 2}}))}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundedRefusal {
  const char* name;
  cv::Mat frame;
  cv::Point p1, p2;
  cv::Scalar colour;
  int thickness, radius;
};

void PrintTo(const RoundedRefusal& c, std::ostream* os) { *os << c.name; }

class RoundedRectangleRefusals : public ::testing::TestWithParam<RoundedRefusal> {};

TEST_P(RoundedRectangleRefusals, LeaveTheFrame) {
  const RoundedRefusal& c = GetParam();
  // Each refusal works on a clone, so the shared kTwelve is never changed.
  cv::Mat frame = c.frame.clone();
  // The capture keeps any text the refused call writes to standard error out of the test log, and
  // the text is thrown away two lines below.
  testing::internal::CaptureStderr();
  EXPECT_EQ(rounded_rectangle(frame, c.p1, c.p2, c.colour, c.thickness, cv::LINE_8, c.radius), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(identical(frame, c.frame));
}

// A shared 12 x 12 frame of (50, 60, 70, 9) for the refusals that concern the arguments rather
// than the frame.
const cv::Mat kTwelve(12, 12, CV_8UC4, cv::Scalar(50, 60, 70, 9));

// The refused inputs are empty and one-channel frames, a thickness of 0, a negative radius, a
// corner at INT_MAX, a radius of INT_MAX and a NaN in the colour.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundedRectangleRefusals,
    ::testing::Values(RoundedRefusal{"Empty", cv::Mat(), {2, 2}, {9, 9}, {1, 1, 1}, 1, 3},
                      RoundedRefusal{"Grey", cv::Mat(12, 12, CV_8UC1, cv::Scalar(4)), {2, 2}, {9, 9}, {1, 1, 1}, 1, 3},
                      RoundedRefusal{"ZeroThickness", kTwelve, {2, 2}, {9, 9}, {1, 1, 1}, 0, 3},
                      RoundedRefusal{"NegativeRadius", kTwelve, {2, 2}, {9, 9}, {1, 1, 1}, 1, -3},
                      RoundedRefusal{"FarCoordinates", kTwelve, {2, 2}, {INT_MAX, 9}, {1, 1, 1}, 1, 3},
                      RoundedRefusal{"HugeRadius", kTwelve, {2, 2}, {9, 9}, {1, 1, 1}, 1, INT_MAX},
                      RoundedRefusal{"NotANumberColour", kTwelve, {2, 2}, {9, 9}, {kNaN, 1, 1}, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- blend_two: a 3 x 2 frame of (100, 200, 50, 77) and a 2 x 2 other frame of (0, 100, 250, 9) ----

struct BlendCase {
  const char* name;
  // The weight of the frame's own pixels. The other frame's pixels get 1 - balance.
  double balance;
  // Frame pixel (row i, column j) pairs with other pixel (i + y_offset, j + x_offset).
  int x_offset, y_offset;
  const char* blended;  // rows of 'B' (blended) and '.' (untouched), separated by '/'
  cv::Vec4b result;
};

void PrintTo(const BlendCase& c, std::ostream* os) {
  *os << c.name << " (balance " << c.balance << ", offset " << c.x_offset << ", " << c.y_offset << ")";
}

class BlendTwo : public ::testing::TestWithParam<BlendCase> {};

// A balance of -1 is used as it stands, and each channel is held to 0..255: -100 + 0 becomes 0,
// -200 + 200 = 0, and -50 + 500 becomes 255. Balances of 1 and above, and NaN, leave the frame as
// it is. With x_offset -1, frame column j pairs with other column j - 1, so columns 1 and 2 blend.
// With y_offset 1 only row 0 has a partner. INT_MAX and INT_MIN offsets blend nothing.
TEST_P(BlendTwo, MixesWherePartnersExist) {
  const BlendCase& c = GetParam();
  const cv::Vec4b untouched(100, 200, 50, 77);
  // Three columns by two rows, against the other frame's two by two, so column 2 has no partner at
  // zero offset.
  cv::Mat frame(2, 3, CV_8UC4, cv::Scalar(100, 200, 50, 77));
  const cv::Mat other(2, 2, CV_8UC4, cv::Scalar(0, 100, 250, 9));
  // The other frame comes first and the frame blended into comes second.
  ASSERT_EQ(blend_two(other, frame, c.x_offset, c.y_offset, c.balance), 0);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(px(frame.at<cv::Vec4b>(i, j)), px(c.blended[i * 4 + j] == 'B' ? c.result : untouched))
          << "row " << i << " column " << j;
}

// A quarter of the frame and three quarters of the other: 25, 50 + 75, 12.5 + 187.5. Alpha is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, BlendTwo,
    ::testing::Values(BlendCase{"Quarter", 0.25, 0, 0, "BB./BB.", {25, 125, 200, 77}},
                      BlendCase{"ZeroTakesTheOther", 0, 0, 0, "BB./BB.", {0, 100, 250, 77}},
                      BlendCase{"NegativeBalanceClamps", -1, 0, 0, "BB./BB.", {0, 0, 255, 77}},
                      BlendCase{"OneDoesNothing", 1, 0, 0, ".../...", {}},
                      BlendCase{"AboveOneDoesNothing", 1.5, 0, 0, ".../...", {}},
                      BlendCase{"NotANumberDoesNothing", kNaN, 0, 0, ".../...", {}},
                      BlendCase{"OtherShiftedRight", 0.25, -1, 0, ".BB/.BB", {25, 125, 200, 77}},
                      BlendCase{"PartnerOneColumnOn", 0.25, 1, 0, "B../B..", {25, 125, 200, 77}},
                      BlendCase{"PartnerOneRowDown", 0.25, 0, 1, "BB./...", {25, 125, 200, 77}},
                      BlendCase{"FarOffsets", 0.25, INT_MAX, INT_MIN, ".../...", {}},
                      BlendCase{"FarOffsetsTheOtherWay", 0.25, INT_MIN, INT_MAX, ".../...", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Written out pixel by pixel: channels 0..2 become the integer part of f * b + o * (1 - b).
void blend_reference(const cv::Mat& other, cv::Mat& frame, int dx, int dy, float b) {
  for (int i = 0; i < frame.rows; ++i)
    for (int j = 0; j < frame.cols; ++j) {
      // Pixels without a partner inside the other frame are skipped.
      if (i + dy < 0 || i + dy >= other.rows || j + dx < 0 || j + dx >= other.cols) continue;
      // Steps by the other frame's channel count, so a three-channel partner is read correctly.
      const std::uint8_t* o = other.ptr<std::uint8_t>(i + dy) + (j + dx) * other.channels();
      std::uint8_t* f = frame.ptr<std::uint8_t>(i) + j * frame.channels();
      // The sum is cut to its integer part before saturate_cast holds it in 0..255. Channel 3, the
      // alpha, is not touched.
      for (int k = 0; k < 3; ++k) f[k] = cv::saturate_cast<std::uint8_t>(static_cast<int>(f[k] * b + o[k] * (1.f - b)));
    }
}

TEST(BlendTwoPictures, VectorCodeMatchesThePixelFormula) {
  for (int other_type : {CV_8UC4, CV_8UC3}) {
    // Widths of 41 and 37 do not split into whole vector blocks, so some pixels of each row fall
    // to the scalar tail as well.
    const cv::Mat other = random_picture(5, 41, other_type, 3);
    const cv::Mat original = random_picture(4, 37, CV_8UC4, 4);
    // Offsets with no shift, with a shift into the other frame, and with a negative shift that
    // leaves the first rows and columns without partners.
    for (cv::Point offset : {cv::Point(0, 0), cv::Point(3, 1), cv::Point(-5, -2)}) {
      cv::Mat frame = original.clone(), expected = original.clone();
      ASSERT_EQ(blend_two(other, frame, offset.x, offset.y, 0.3), 0);
      blend_reference(other, expected, offset.x, offset.y, 0.3f);
      EXPECT_TRUE(identical(frame, expected)) << "other has " << CV_MAT_CN(other_type) << " channels, offset " << offset;
    }
  }
}

TEST(BlendTwoPictures, AFrameBlendedWithItselfReadsTheUnblendedPixels) {
  const cv::Mat original = random_picture(6, 40, CV_8UC4, 8);
  cv::Mat frame = original.clone(), expected = original.clone();
  // With offset -1, each pixel pairs with its upper-left neighbour, which the same pass may
  // already have blended. The result must use the neighbour's original value.
  ASSERT_EQ(blend_two(frame, frame, -1, -1, 0.5), 0);
  // The reference reads from the untouched copy.
  blend_reference(original, expected, -1, -1, 0.5f);
  EXPECT_TRUE(identical(frame, expected));
}

// The refused inputs are an empty or one-channel other frame, an empty frame and a balance of
// -1e300, and the frame must stay as it was.
TEST(BlendTwoPictures, BadInputIsRefused) {
  const cv::Mat original(2, 2, CV_8UC4, cv::Scalar::all(5));
  cv::Mat frame = original.clone(), empty;
  EXPECT_EQ(blend_two(cv::Mat(), frame, 0, 0, 0.5), -1);
  EXPECT_EQ(blend_two(cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)), frame, 0, 0, 0.5), -1);
  EXPECT_EQ(blend_two(original, empty, 0, 0, 0.5), -1);
  EXPECT_EQ(blend_two(original, frame, 0, 0, -1e300), -1);
  EXPECT_TRUE(identical(frame, original));
}

// ---- edge_detect: an 8 x 8 frame, black on the left half and white on the right ----

cv::Mat half_and_half(const cv::Vec4b& left, const cv::Vec4b& right) {
  cv::Mat m(8, 8, CV_8UC4, cv::Scalar(left[0], left[1], left[2], left[3]));
  // colRange(4, 8) is columns 4..7, the right half.
  m.colRange(4, 8).setTo(cv::Scalar(right[0], right[1], right[2], right[3]));
  return m;
}

struct EdgeCase {
  const char* name;
  cv::Vec4b left, right;
  // The blur size passed to edge_detect. The table shows values below 1 treated as 1.
  int blur;
  // The weight of the edge picture against the colours. The table shows 1 and above giving the
  // edges alone.
  double blend;
  cv::Vec4b edge, left_plain, right_plain;  // column 3 (where the edge lies), columns 0..2, columns 4..7
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name << " (blend " << c.blend << ")"; }

class EdgeDetect : public ::testing::TestWithParam<EdgeCase> {};

// In these cases, each colour channel becomes colour * (1 - blend) + edge * blend, and alpha holds
// the edge. At blend 0.5 the edge column gives 0 * 0.5 + 255 * 0.5 = 127.5, stored as 127, and the
// white right half gives 255 * 0.5 with alpha 0. At blend 0 the colours stay and only alpha marks
// the edge.
TEST_P(EdgeDetect, MarksTheStepAndBlendsTheColours) {
  const EdgeCase& c = GetParam();
  cv::Mat frame = half_and_half(c.left, c.right);
  // The two numbers after the blur stay 35 and 90 in every case.
  ASSERT_EQ(edge_detect(frame, c.blur, 35, 90, c.blend), 0);
  ASSERT_EQ(frame.type(), CV_8UC4);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      // Column 3 holds the edge, columns 0..2 the left colour and columns 4..7 the right.
      const cv::Vec4b expected = j == 3 ? c.edge : (j < 3 ? c.left_plain : c.right_plain);
      EXPECT_EQ(px(frame.at<cv::Vec4b>(i, j)), px(expected)) << "row " << i << " column " << j;
    }
}

// kNone is transparent black, and kEdge is an opaque white edge pixel.
const cv::Vec4b kBlack(0, 0, 0, 255), kWhite(255, 255, 255, 255), kNone(0, 0, 0, 0), kEdge(255, 255, 255, 255);

// Of the two columns with the full gradient, non-maximum suppression keeps the left one (column 3).
INSTANTIATE_TEST_SUITE_P(
    Table, EdgeDetect,
    ::testing::Values(EdgeCase{"BlendOneGivesTheEdgesAlone", kBlack, kWhite, 1, 1, kEdge, kNone, kNone},
                      EdgeCase{"BlendAboveOneIsTheSame", kBlack, kWhite, 1, 2.5, kEdge, kNone, kNone},
                      EdgeCase{"BlurThreeFindsTheSameStep", kBlack, kWhite, 3, 1, kEdge, kNone, kNone},
                      EdgeCase{"BlurBelowOneIsOne", kBlack, kWhite, -4, 1, kEdge, kNone, kNone},
                      EdgeCase{"BlendZeroKeepsTheColoursAndPutsEdgesInAlpha", kBlack, kWhite, 1, 0, {0, 0, 0, 255}, {0, 0, 0, 0}, {255, 255, 255, 0}},
                      EdgeCase{"BlendHalf", kBlack, kWhite, 1, 0.5, {127, 127, 127, 255}, {0, 0, 0, 0}, {127, 127, 127, 0}},
                      // Red and (0, 130, 0) have the same brightness (76): the grey picture has no edge.
                      EdgeCase{"ColoursOfEqualBrightnessGiveNoEdge", {255, 0, 0, 255}, {0, 130, 0, 255}, 1, 1, kNone, kNone, kNone}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EdgeDetectFrames, WithBlendUsesBlurThreeAndThresholds35And90) {
  const cv::Mat picture = random_picture(24, 40, CV_8UC4, 21);
  for (double blend : {1.0, 0.3}) {
    cv::Mat a = picture.clone(), b = picture.clone();
    // edge_detect_with_blend takes only the frame and the blend, and it must give the same bytes
    // as edge_detect with blur 3 and 35, 90.
    ASSERT_EQ(edge_detect_with_blend(a, blend), 0);
    ASSERT_EQ(edge_detect(b, 3, 35, 90, blend), 0);
    EXPECT_TRUE(identical(a, b));
  }
}

TEST(EdgeDetectFrames, ThreeChannelFramesComeBackWithFour) {
  cv::Mat frame = without_alpha(half_and_half(kBlack, kWhite));
  // At blend 0 the colours stay and alpha marks the edge.
  ASSERT_EQ(edge_detect(frame, 1, 35, 90, 0), 0);
  ASSERT_EQ(frame.type(), CV_8UC4);
  // Row 2, column 3 is the edge, black with alpha 255, while column 6 is plain white with alpha 0.
  EXPECT_EQ(px(frame.at<cv::Vec4b>(2, 3)), px(cv::Vec4b(0, 0, 0, 255)));
  EXPECT_EQ(px(frame.at<cv::Vec4b>(2, 6)), px(cv::Vec4b(255, 255, 255, 0)));
}

// The refused inputs are an empty frame, two channels, a NaN or infinite threshold, a NaN blend
// and a blur of INT_MAX. The frame tried with the bad numbers stays unchanged.
TEST(EdgeDetectFrames, BadInputIsRefused) {
  const cv::Mat original = half_and_half(kBlack, kWhite);
  cv::Mat frame = original.clone(), empty, two(4, 4, CV_8UC2, cv::Scalar::all(1));
  EXPECT_EQ(edge_detect(empty, 3, 35, 90, 1), -1);
  EXPECT_EQ(edge_detect(two, 3, 35, 90, 1), -1);
  EXPECT_EQ(edge_detect(frame, 3, kNaN, 90, 1), -1);
  EXPECT_EQ(edge_detect(frame, 3, 35, std::numeric_limits<double>::infinity(), 1), -1);
  EXPECT_EQ(edge_detect(frame, 3, 35, 90, kNaN), -1);
  EXPECT_EQ(edge_detect(frame, INT_MAX, 35, 90, 1), -1);
  EXPECT_TRUE(identical(frame, original));
}

// ---- chromakey ----

struct KeyCase {
  const char* name;
  cv::Vec4b input;
  // 0 keys on channel 1 and 1 keys on channel 2. The table gives every other code transparent
  // black.
  int key_code;
  // a1 multiplies the key channel's excess, and a2 weights channel 0 inside that excess, as in
  // key_reference below.
  double a1, a2;
  cv::Vec4b expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name << ": " << px(c.input) << " key " << c.key_code << " a1 " << c.a1 << " a2 " << c.a2;
}

class ChromaKey : public ::testing::TestWithParam<KeyCase> {};

// Under the green key, (200, 255, 0) with a1 1 and a2 0.5 gives alpha 1 - (255 - 0.5 * 200) / 255
// = 100 / 255, so 200 becomes 78 and 255 becomes 100. Red gives 1 - 4 * (0 - 255) / 255 = 5, which
// is held at 1, so red stays opaque. Grey gives exactly 1.
TEST_P(ChromaKey, ComputesAlphaAndScalesTheColour) {
  const KeyCase& c = GetParam();
  const cv::Mat input(2, 3, CV_8UC4, cv::Scalar(c.input[0], c.input[1], c.input[2], c.input[3]));
  // Each case runs on the four-channel input and on its three-channel copy, and both give four
  // channels.
  for (const cv::Mat& in : {input, without_alpha(input)}) {
    cv::Mat out;
    ASSERT_EQ(chromakey(in, out, c.key_code, c.a1, c.a2), 0);
    ASSERT_EQ(out.type(), CV_8UC4);
    ASSERT_EQ(out.size(), input.size());
    EXPECT_EQ(px(out.at<cv::Vec4b>(1, 2)), px(c.expected)) << in.channels() << " channels in";
  }
}

// (100, 120, 50) with the green key: alpha = 1 - 4 * (120 - 100) / 255 = 175 / 255, and the colour is
// scaled by it: 68.6, 82.4, 34.3.
INSTANTIATE_TEST_SUITE_P(
    Table, ChromaKey,
    ::testing::Values(KeyCase{"PureGreenIsKeyedOut", {0, 255, 0, 255}, 0, 4, 1, {0, 0, 0, 0}},
                      KeyCase{"GreyStays", {128, 128, 128, 255}, 0, 4, 1, {128, 128, 128, 255}},
                      KeyCase{"InputAlphaIsIgnored", {128, 128, 128, 0}, 0, 4, 1, {128, 128, 128, 255}},
                      KeyCase{"GreenishIsPartlyKeyed", {100, 120, 50, 255}, 0, 4, 1, {69, 82, 34, 175}},
                      KeyCase{"WeightsChangeTheBalance", {200, 255, 0, 255}, 0, 1, 0.5, {78, 100, 0, 100}},
                      KeyCase{"RedIsNeverKeyed", {255, 0, 0, 255}, 0, 4, 1, {255, 0, 0, 255}},
                      KeyCase{"PureBlueIsKeyedOutByTheBlueKey", {0, 0, 255, 255}, 1, 4, 1, {0, 0, 0, 0}},
                      KeyCase{"GreenStaysUnderTheBlueKey", {0, 255, 0, 255}, 1, 4, 1, {0, 255, 0, 255}},
                      KeyCase{"OtherKeyCodesGiveTransparentBlack", {128, 128, 128, 255}, 2, 4, 1, {0, 0, 0, 0}},
                      KeyCase{"NegativeKeyCodeGivesTransparentBlack", {128, 128, 128, 255}, -1, 4, 1, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The keying written with whole-picture OpenCV calls on float planes.
cv::Mat key_reference(const cv::Mat& input, int key_code, double a1, double a2) {
  cv::Mat f;
  // Scales the bytes to floats in 0..1.
  input.convertTo(f, CV_32F, 1.0 / 255);
  std::vector<cv::Mat> c;
  cv::split(f, c);
  // The key is channel 1 for code 0 and channel 2 otherwise. The reference is only called with
  // codes 0 and 1.
  cv::Mat alpha = 1 - a1 * (c[key_code == 0 ? 1 : 2] - a2 * c[0]);
  // Values above 1 are cut to 1.
  cv::threshold(alpha, alpha, 1, 1, cv::THRESH_TRUNC);
  // TOZERO keeps values above 0 and sets the rest to 0, so alpha ends in 0..1.
  cv::threshold(alpha, alpha, 0, 0, cv::THRESH_TOZERO);
  // The colours are multiplied by alpha, and alpha becomes the fourth plane.
  std::vector<cv::Mat> out = {c[0].mul(alpha), c[1].mul(alpha), c[2].mul(alpha), alpha};
  cv::Mat merged, bytes;
  cv::merge(out, merged);
  // Scaling by 255 brings the planes back to bytes, with convertTo rounding and saturating.
  merged.convertTo(bytes, CV_8U, 255);
  return bytes;
}

TEST(ChromaKeyFrames, WholePicturesAgreeWithTheFloatPlanes) {
  // Wide enough for the vector code and its scalar tail, keyed into a new frame and in place.
  for (int key_code : {0, 1}) {
    for (int cn : {4, 3}) {
      // A different seed for each key and channel count.
      const cv::Mat input = random_picture(5, 37, CV_MAKETYPE(CV_8U, cn), 40u + key_code + cn);
      const cv::Mat expected = key_reference(input, key_code, 2.5, 0.8);
      cv::Mat out;
      ASSERT_EQ(chromakey(input, out, key_code, 2.5, 0.8), 0);
      // The float planes and chromakey may round a product differently, so a difference of one
      // step is allowed.
      EXPECT_LE(cv::norm(out, expected, cv::NORM_INF), 1) << "key " << key_code << ", " << cn << " channels";
      cv::Mat in_place = input.clone();
      // Keying into the source's own matrix must give the same bytes as keying into a separate
      // frame, even when three channels become four.
      ASSERT_EQ(chromakey(in_place, in_place, key_code, 2.5, 0.8), 0);
      ASSERT_EQ(in_place.type(), CV_8UC4);
      EXPECT_TRUE(identical(in_place, out)) << "in place, key " << key_code << ", " << cn << " channels";
    }
  }
}

TEST(ChromaKeyFrames, LeavesTheInputAsItWasAndReusesTheOutput) {
  const cv::Mat input = random_picture(4, 20, CV_8UC4, 77);
  const cv::Mat copy = input.clone();
  cv::Mat out(4, 20, CV_8UC4);
  const std::uint8_t* buffer = out.data;
  // A four-channel output of the right size is written where it already is.
  ASSERT_EQ(chromakey(input, out, 0, 4, 1), 0);
  EXPECT_TRUE(identical(input, copy)) << "the input stays an 8-bit frame with its pixels";
  EXPECT_EQ(out.data, buffer);

  cv::Mat frame = input.clone();
  const std::uint8_t* own = frame.data;
  // The frame already has four channels, so keying it in place must keep its buffer and its type.
  ASSERT_EQ(chromakey(frame, frame, 0, 4, 1), 0);
  EXPECT_EQ(frame.data, own) << "a source keying its own frame allocates nothing";
  EXPECT_EQ(frame.type(), CV_8UC4);
}

// The refused inputs are an empty, one-channel or float input, a NaN a1, an infinite a2 and an a1
// of 1e300. The output keeps its size and its 3s.
TEST(ChromaKeyFrames, BadInputIsRefused) {
  const cv::Mat input(2, 2, CV_8UC4, cv::Scalar::all(9));
  cv::Mat out(1, 1, CV_8UC4, cv::Scalar::all(3));
  EXPECT_EQ(chromakey(cv::Mat(), out, 0, 4, 1), -1);
  EXPECT_EQ(chromakey(cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)), out, 0, 4, 1), -1);
  EXPECT_EQ(chromakey(cv::Mat(2, 2, CV_32FC4, cv::Scalar::all(1)), out, 0, 4, 1), -1);
  EXPECT_EQ(chromakey(input, out, 0, kNaN, 1), -1);
  EXPECT_EQ(chromakey(input, out, 0, 4, std::numeric_limits<double>::infinity()), -1);
  EXPECT_EQ(chromakey(input, out, 0, 1e300, 1), -1);
  EXPECT_EQ(out.size(), cv::Size(1, 1));
  EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(3, 3, 3, 3));
}

}  // namespace
