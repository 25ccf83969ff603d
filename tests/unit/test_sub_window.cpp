// Sub-windows: starting size, restore and fill, zipping and growing against neighbours, wheel and
// drag rules, button layout, the recursion test, and the pixels drawing leaves in the host frame
// (alpha mix, crop, rotation, flips, outline), plus premultiplied painting through cairo.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "video/cairo_paint.h"
#include "video/sub_window.h"

namespace {

// Tests the sub-window helpers. Pure functions on a SubWindowState cover start size, creation,
// restore and fill, zipping and growing against other rectangles, wheel modes and drag scaling.
// Other tests cover the button layout, check_recursion over a table of which source shows which,
// and draw_sub_window. draw_sub_window draws a source picture into a four-channel host through a
// cairo context over that host. Drawing tests use DrawFixture, which places a 10 x 6 window at (5,
// 4) in a 40 x 30 host and flushes the cairo target before pixels are read back. at reads one
// four-channel pixel by column x and row y, since cv::Mat indexes the row first.
cv::Vec4b at(const cv::Mat& m, int x, int y) { return m.at<cv::Vec4b>(y, x); }

// ---- starting size and creation ----

struct StartCase {
  // Holds the source size, host size and expected starting size.
  cv::Size2d source, host, result;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.source << " in " << c.host; }

class SubWindowStartSize : public ::testing::TestWithParam<StartCase> {};

TEST_P(SubWindowStartSize, HalvesUntilBelowHalfTheHost) {
  const StartCase& c = GetParam();
  // 1920 x 1080 in a 1920 x 1080 host halves to 960 x 540, which is still not below half, and then
  // to 480 x 270. 640 x 480 is already below 960 and 540, so it is kept.
  EXPECT_EQ(sub_window_start_size(c.source, c.host), c.result);
}

// A zero host paired with a zero source gives a zero size, and the call returns.
INSTANTIATE_TEST_SUITE_P(Table, SubWindowStartSize,
                         ::testing::Values(StartCase{{1920, 1080}, {1920, 1080}, {480, 270}},
                                           StartCase{{640, 480}, {1920, 1080}, {640, 480}},
                                           // exactly half is not below half
                                           StartCase{{960, 100}, {1920, 1080}, {480, 50}},
                                           // both halve together until the taller side fits
                                           StartCase{{100, 1000}, {1920, 1080}, {50, 500}},
                                           StartCase{{0, 0}, {0, 0}, {0, 0}}));

TEST(MakeSubWindow, CentredUnlessPlaced) {
  // Without a pointer the 480 x 270 start size is centred at ((1920 - 480) / 2, (1080 - 270) / 2)
  // = (720, 405), and orig_w and orig_h record it for restoring.
  const SubWindowState s = make_sub_window(3, 1, 2, 4, {1920, 1080}, {1920, 1080});
  EXPECT_EQ(s.index, 3);
  EXPECT_EQ(s.layer, 4);
  EXPECT_EQ(cv::Rect2d(s.x, s.y, s.width, s.height), cv::Rect2d(720, 405, 480, 270));
  EXPECT_EQ(cv::Size2d(s.orig_w, s.orig_h), cv::Size2d(480, 270));
  const cv::Point2d pointer(100, 50);
  // With a pointer, the window's top-left is the pointer, and dx, dy, dw, dh take the same
  // rectangle.
  const SubWindowState p = make_sub_window(0, 1, 2, 0, {640, 480}, {1920, 1080}, &pointer);
  EXPECT_EQ(cv::Rect2d(p.x, p.y, p.width, p.height), cv::Rect2d(100, 50, 640, 480));
  EXPECT_EQ(cv::Rect2d(p.dx, p.dy, p.dw, p.dh), cv::Rect2d(100, 50, 640, 480));
}

TEST(SubWindowRestore, BackToTheStartingSizeAroundTheSameCentre) {
  SubWindowState s;
  s.orig_w = 100;
  s.orig_h = 50;
  s.x = 200;
  s.y = 100;
  s.width = 300;
  s.height = 200;  // centre (350, 200)
  s.crop_x = s.crop_y = s.crop_w = s.crop_h = 5;
  s.overall_alpha = 0.3;
  s.angle = 45;
  // The centre (350, 200) minus half of 100 x 50 gives (300, 175). Restoring also clears the crop,
  // makes the window opaque and removes the rotation.
  sub_window_restore(s);
  EXPECT_EQ(cv::Rect2d(s.x, s.y, s.width, s.height), cv::Rect2d(300, 175, 100, 50));
  EXPECT_EQ(cv::Rect(s.crop_x, s.crop_y, s.crop_w, s.crop_h), cv::Rect());
  EXPECT_EQ(s.overall_alpha, 1);
  EXPECT_EQ(s.angle, 0);
  // Filling places the window over the whole given frame from the origin.
  sub_window_fill_frame(s, {640, 360});
  EXPECT_EQ(cv::Rect2d(s.x, s.y, s.width, s.height), cv::Rect2d(0, 0, 640, 360));
}

// ---- zip and grow ----

struct ZipCase {
  const char* name;
  SubWindowSide side;
  // When true, the chosen edge is extended and the opposite edge stays put; when false, the whole
  // window moves toward that side.
  bool grow;
  cv::Rect2d result;
};

void PrintTo(const ZipCase& c, std::ostream* os) { *os << c.name; }

class ZipAndGrow : public ::testing::TestWithParam<ZipCase> {};

// Host 400 x 300; the sub-window at (150, 100, 100, 50). Neighbours: one left of it at its height
// (right edge 120), one far left but above it (right edge 140, not in the way), one right of it
// (left edge 300), one below it (top 220) and one overlapping it (ignored).
TEST_P(ZipAndGrow, StopsAtTheNearestEdgeInTheWay) {
  const ZipCase& c = GetParam();
  const std::vector<cv::Rect2d> others{{20, 110, 100, 20}, {40, 0, 100, 60}, {300, 90, 50, 100},
                                       {160, 220, 50, 30}, {200, 120, 100, 100}};
  SubWindowState s;
  s.x = 150;
  s.y = 100;
  s.width = 100;
  s.height = 50;
  if (c.grow)
    sub_window_grow(s, c.side, others, {400, 300});
  else
    sub_window_zip(s, c.side, others, {400, 300});
  EXPECT_EQ(cv::Rect2d(s.x, s.y, s.width, s.height), c.result);
}

// Zipping left stops at the neighbour's right edge 120. Zipping right puts the right edge at 300,
// so x = 200, and zipping down puts the bottom at 220, so y = 170. Nothing is above, so up reaches
// 0. Growing keeps the far edge: left gives 250 - 120 = 130 wide, right 300 - 150 = 150, up 150
// high and down 220 - 100 = 120.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipAndGrow,
    ::testing::Values(ZipCase{"ZipLeft", SubWindowSide::kLeft, false, {120, 100, 100, 50}},
                      ZipCase{"ZipRight", SubWindowSide::kRight, false, {200, 100, 100, 50}},
                      ZipCase{"ZipUpToThePictureEdge", SubWindowSide::kUp, false, {150, 0, 100, 50}},
                      ZipCase{"ZipDown", SubWindowSide::kDown, false, {150, 170, 100, 50}},
                      ZipCase{"GrowLeft", SubWindowSide::kLeft, true, {120, 100, 130, 50}},
                      ZipCase{"GrowRight", SubWindowSide::kRight, true, {150, 100, 150, 50}},
                      ZipCase{"GrowUp", SubWindowSide::kUp, true, {150, 0, 100, 150}},
                      ZipCase{"GrowDown", SubWindowSide::kDown, true, {150, 100, 100, 120}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZipAndGrow, WithoutNeighboursThePictureEdgesCount) {
  SubWindowState s;
  s.x = 10;
  s.y = 20;
  s.width = 30;
  s.height = 40;
  // With no neighbours the host edges stop the window: zipping right gives 200 - 30 = 170, and
  // growing down from y = 20 to 100 gives a height of 80.
  sub_window_zip(s, SubWindowSide::kRight, {}, {200, 100});
  EXPECT_EQ(s.x, 170);
  sub_window_grow(s, SubWindowSide::kDown, {}, {200, 100});
  EXPECT_EQ(s.height, 80);
}

// ---- wheel ----

struct WheelCase {
  const char* name;
  int mode;
  int index;
  double alpha, angle;
  bool up;
  // The slot to swap with, or -1 when the wheel does not swap.
  int swap;
  double alpha_after, angle_after;
};

void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }

class SubWindowWheel : public ::testing::TestWithParam<WheelCase> {};

TEST_P(SubWindowWheel, AppliesTheWheelMode) {
  const WheelCase& c = GetParam();
  SubWindowState s;
  s.wheel_mode = c.mode;
  s.index = c.index;
  s.overall_alpha = c.alpha;
  s.angle = c.angle;
  EXPECT_EQ(sub_window_wheel(s, c.up), c.swap);
  EXPECT_DOUBLE_EQ(s.overall_alpha, c.alpha_after);
  EXPECT_DOUBLE_EQ(s.angle, c.angle_after);
}

// Stacking swaps with index - 1 going up and index + 1 going down, with no swap at slot 0 going up
// or slot 127 going down. Transparency moves alpha by 0.01 within 0..1. Rotation takes one degree
// away going up and adds one going down, wrapping within 0..359.
INSTANTIATE_TEST_SUITE_P(
    Table, SubWindowWheel,
    ::testing::Values(WheelCase{"StackUp", kWheelStacking, 5, 1, 0, true, 4, 1, 0},
                      WheelCase{"StackDown", kWheelStacking, 5, 1, 0, false, 6, 1, 0},
                      WheelCase{"StackUpFromTheFirstSlot", kWheelStacking, 0, 1, 0, true, -1, 1, 0},
                      WheelCase{"StackDownFromTheLastSlot", kWheelStacking, 127, 1, 0, false, -1, 1, 0},
                      WheelCase{"MoreTransparent", kWheelTransparency, 0, 0.5, 0, true, -1, 0.49, 0},
                      WheelCase{"LessTransparent", kWheelTransparency, 0, 0.5, 0, false, -1, 0.51, 0},
                      WheelCase{"OpaqueStaysOpaque", kWheelTransparency, 0, 1, 0, false, -1, 1, 0},
                      WheelCase{"ClearStaysClear", kWheelTransparency, 0, 0.0, 0, true, -1, 0, 0},
                      WheelCase{"LastStepReachesZero", kWheelTransparency, 0, 0.01, 0, true, -1, 0, 0},
                      WheelCase{"RotateUpFromZeroWraps", kWheelRotate, 0, 1, 0, true, -1, 1, 359},
                      WheelCase{"RotateDownFrom359Wraps", kWheelRotate, 0, 1, 359, false, -1, 1, 0},
                      WheelCase{"RotateDown", kWheelRotate, 0, 1, 10, false, -1, 1, 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubWindowWheel, AHundredStepsGoFromOpaqueToClear) {
  SubWindowState s;
  s.wheel_mode = kWheelTransparency;
  for (int i = 0; i < 100; ++i) sub_window_wheel(s, true);
  // EXPECT_EQ rather than a tolerance: a hundred 0.01 steps from 1 must end exactly at 0, not at a
  // leftover fraction.
  EXPECT_EQ(s.overall_alpha, 0);
}

// ---- drag scaling ----

struct DragCase {
  const char* name;
  DragEdge edge;
  // The size the drag asks for. An edge drag uses only the matching side.
  double want_w, want_h;
  bool proportional;
  bool changed;
  cv::Size2d result;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class SubWindowDrag : public ::testing::TestWithParam<DragCase> {};

// The sub-window at (100, 50), 200 x 100, in a 400 x 300 host.
TEST_P(SubWindowDrag, KeepsSidesAbove50AndInsideTheHost) {
  const DragCase& c = GetParam();
  SubWindowState s;
  s.x = 100;
  s.y = 50;
  s.width = 200;
  s.height = 100;
  EXPECT_EQ(sub_window_drag_scale(s, c.edge, c.want_w, c.want_h, c.proportional, {400, 300}), c.changed);
  EXPECT_EQ(cv::Size2d(s.width, s.height), c.result);
}

// Each side must stay above 50 and within the 400 x 300 host from the fixed top-left, so 100 + 300
// = 400 is allowed and 301 is not. A non-proportional corner takes each side that passes on its
// own. Proportional uses the larger factor: 220 / 200 = 1.1 and 150 / 100 = 1.5 give 300 x 150.
// 260 / 100 = 2.6 overflows the host and 0.45 gives a height of 45, so both are refused and leave
// the size.
INSTANTIATE_TEST_SUITE_P(
    Table, SubWindowDrag,
    ::testing::Values(DragCase{"RightEdgeScalesTheWidth", DragEdge::kRight, 250, 10, false, true, {250, 100}},
                      DragCase{"BottomEdgeScalesTheHeight", DragEdge::kBottom, 10, 150, false, true, {200, 150}},
                      DragCase{"CornerScalesBoth", DragEdge::kCorner, 120, 80, false, true, {120, 80}},
                      DragCase{"FiftyIsTooSmall", DragEdge::kRight, 50, 100, false, false, {200, 100}},
                      DragCase{"FiftyOneIsEnough", DragEdge::kRight, 51, 100, false, true, {51, 100}},
                      DragCase{"NotPastTheHostsRightEdge", DragEdge::kRight, 301, 100, false, false, {200, 100}},
                      DragCase{"UpToTheHostsRightEdge", DragEdge::kRight, 300, 100, false, true, {300, 100}},
                      DragCase{"CornerKeepsTheSideThatFits", DragEdge::kCorner, 120, 40, false, true, {120, 100}},
                      DragCase{"ProportionalByTheLargerFactor", DragEdge::kCorner, 220, 150, true, true, {300, 150}},
                      DragCase{"ProportionalPastTheEdgeIsRefused", DragEdge::kCorner, 200, 260, true, false, {200, 100}},
                      DragCase{"ProportionalTooSmallIsRefused", DragEdge::kCorner, 90, 45, true, false, {200, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- buttons ----

TEST(SubWindowButtons, LaidOutInRowsThatWrap) {
  // Window 800 x 600: buttons from (280, 440); a row ends at 620. Each label's text is 10 pixels per
  // letter, 12 high, so "abcdefghij" is a 108 x 16 button.
  const auto measure = [](const std::string& s) { return cv::Size(10 * static_cast<int>(s.size()), 12); };
  // Each button is its text plus 8 wide and 4 high, with 10 between buttons in a row, so the
  // second starts at 280 + 108 + 10 = 398.
  const std::vector<std::string> labels{"abcdefghij", "abcdefghij", "abcdefghij", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn",
                                        "ab"};
  const std::vector<cv::Rect> r = layout_sub_window_buttons(labels, {800, 600}, measure);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], cv::Rect(280, 440, 108, 16));
  EXPECT_EQ(r[1], cv::Rect(398, 440, 108, 16));
  // 516 + 108 = 624 passes 620: a new row 8 pixels below the last.
  EXPECT_EQ(r[2], cv::Rect(280, 464, 108, 16));
  // 408 pixels wide never fits between 280 and 620.
  EXPECT_EQ(r[3], cv::Rect(-1, -1, 408, 16));
  // A button that can never fit gets (-1, -1) and its size but takes no space. The later "ab" (28
  // wide) therefore fills the second row after the first button there.
  EXPECT_EQ(r[4], cv::Rect(398, 464, 28, 16));
}

TEST(SubWindowButtons, RowsBelowTheWindowDoNotFit) {
  const auto measure = [](const std::string&) { return cv::Size(200, 60); };
  const std::vector<cv::Rect> r = layout_sub_window_buttons({"a", "b", "c", "d"}, {700, 300}, measure);
  // Buttons 208 x 64 from (280, 140); the row ends at 520, so each takes a row; rows at 140, 212.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].tl(), cv::Point(280, 140));
  EXPECT_EQ(r[1].tl(), cv::Point(280, 212));
  // A third row would start at 212 + 64 + 8 = 284 and end at 348, past the 300-high window, so the
  // last two buttons do not fit.
  EXPECT_EQ(r[2].tl(), cv::Point(-1, -1));
  EXPECT_EQ(r[3].tl(), cv::Point(-1, -1));
}

// ---- recursion ----

struct RecursionCase {
  const char* name;
  int host, shown;
  bool refused;
};

void PrintTo(const RecursionCase& c, std::ostream* os) { *os << c.name; }

class SubWindowRecursion : public ::testing::TestWithParam<RecursionCase> {};

// 1 shows 2, 2 shows 3, 3 shows 1 and 4; 5 shows 6 and 6 shows 5; 7 shows 5.
TEST_P(SubWindowRecursion, FollowsTheSubWindowsOfTheShownSource) {
  const RecursionCase& c = GetParam();
  const std::map<int, std::vector<int>> shows{{1, {2}}, {2, {3}}, {3, {1, 4}}, {5, {6}}, {6, {5}}, {7, {5}}};
  int calls = 0;
  const auto shown_by = [&](int id) {
    ++calls;
    const auto it = shows.find(id);
    return it == shows.end() ? std::vector<int>() : it->second;
  };
  // The request is refused when the shown source is the host itself or reaches the host by
  // following what each source shows. From 7, the walk goes to 5 and 6 and reaches host 6. From
  // host 9, the 5 and 6 loop must end without a refusal, and the call bound catches a walk that
  // keeps going round it.
  EXPECT_EQ(check_recursion(c.host, c.shown, shown_by), c.refused);
  EXPECT_LT(calls, 20) << "each source is asked once";
}

INSTANTIATE_TEST_SUITE_P(Table, SubWindowRecursion,
                         ::testing::Values(RecursionCase{"ItsOwnHost", 4, 4, true},
                                           RecursionCase{"ShowsTheHostDirectly", 3, 2, true},
                                           RecursionCase{"ShowsTheHostThroughTwoLevels", 2, 3, true},
                                           RecursionCase{"Unrelated", 4, 8, false},
                                           RecursionCase{"ChainWithoutTheHost", 4, 7, false},
                                           RecursionCase{"ACycleElsewhereEnds", 9, 5, false},
                                           RecursionCase{"ThroughACycle", 6, 7, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- drawing ----

const cv::Vec4b kHostColour(200, 100, 0, 255), kSourceColour(0, 50, 250, 255);

// Holds the host, a cairo context drawing into it, and scratch buffers passed to every draw.
struct DrawFixture {
  cv::Mat host{30, 40, CV_8UC4, cv::Scalar(kHostColour)};
  CairoOverMat cairo{host};
  SubWindowScratch scratch;
  SubWindowState s;
  DrawFixture() {
    s.host_id = 1;
    s.source_id = 2;
    s.x = 5;
    s.y = 4;
    s.width = 10;
    s.height = 6;
  }
  int draw(const cv::Mat& source, cv::Scalar text = cv::Scalar(255, 0, 0, 255)) {
    // Per the tests, draw_sub_window returns 0 when it drew, 1 when there was nothing to draw and
    // -1 on error.
    const int r = draw_sub_window(host, cairo.get(), source, s, text, scratch);
    // Cairo's output must be flushed into the host Mat before any pixel is checked.
    flush_target(cairo.get());
    return r;
  }
  // Pixels inside `area` must be `inside`, all others the host colour.
  int wrong(const cv::Rect& area, const cv::Vec4b& inside) const {
    // With an empty area this counts every pixel that differs from the host colour, that is, any
    // change at all.
    int n = 0;
    for (int y = 0; y < host.rows; ++y)
      for (int x = 0; x < host.cols; ++x) n += at(host, x, y) != (area.contains({x, y}) ? inside : kHostColour);
    return n;
  }
};

struct AlphaCase {
  double alpha;
  cv::Vec4b result;
};

void PrintTo(const AlphaCase& c, std::ostream* os) { *os << "alpha " << c.alpha; }

class SubWindowAlpha : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(SubWindowAlpha, MixesTheColourChannelsWithTheHost) {
  DrawFixture f;
  f.s.overall_alpha = GetParam().alpha;
  const cv::Mat source(12, 20, CV_8UC4, cv::Scalar(kSourceColour));
  ASSERT_EQ(f.draw(source), 0);
  EXPECT_EQ(f.wrong({5, 4, 10, 6}, GetParam().result), 0);
}

// Each colour channel is host * (1 - alpha) + source * alpha with the fraction dropped, and the
// alpha channel stays 255. Alpha is clamped to 0..1, so -3 acts as 0 and 7 acts as 1.
INSTANTIATE_TEST_SUITE_P(Table, SubWindowAlpha,
                         ::testing::Values(AlphaCase{1, kSourceColour},
                                           // (200 + 0)/2, (100 + 50)/2, (0 + 250)/2
                                           AlphaCase{0.5, {100, 75, 125, 255}},
                                           // integer parts of 0.25 * source + 0.75 * host
                                           AlphaCase{0.25, {150, 87, 62, 255}},
                                           AlphaCase{0, kHostColour},
                                           AlphaCase{-3, kHostColour},
                                           AlphaCase{7, kSourceColour}));

TEST(DrawSubWindow, AtAlphaZeroTheHostIsUnchangedEvenWhereTranslucent) {
  DrawFixture f;
  // A translucent host alpha of 100 must come through a zero-alpha draw untouched, alpha byte
  // included.
  f.host.setTo(cv::Scalar(9, 8, 7, 100));
  const cv::Mat before = f.host.clone();
  f.s.overall_alpha = 0;
  ASSERT_EQ(f.draw(cv::Mat(12, 20, CV_8UC4, cv::Scalar(kSourceColour))), 0);
  // The infinity norm is the largest difference in any byte, so 0 means the host is byte for byte
  // the same.
  EXPECT_EQ(cv::norm(f.host, before, cv::NORM_INF), 0);
}

TEST(DrawSubWindow, CropTakesARegionOfTheScaledPicture) {
  DrawFixture f;
  // Source left half source colour, right half white: scaled to 10 x 6, columns 5..9 are white.
  cv::Mat source(6, 10, CV_8UC4, cv::Scalar(kSourceColour));
  source.colRange(5, 10).setTo(cv::Scalar(255, 255, 255, 255));
  f.s.crop_x = 3;
  f.s.crop_y = 1;
  f.s.crop_w = 4;
  f.s.crop_h = 2;
  // The 4 x 2 crop at (3, 1) of the 10 x 6 scaled picture is drawn at its own size from the
  // window's top-left, covering host columns 5..8 and rows 4..5. Its columns 5 and 6 are the white
  // half, and everything past it stays host.
  ASSERT_EQ(f.draw(source), 0);
  EXPECT_EQ(at(f.host, 5, 4), kSourceColour);
  EXPECT_EQ(at(f.host, 6, 5), kSourceColour);
  EXPECT_EQ(at(f.host, 7, 4), cv::Vec4b(255, 255, 255, 255));
  EXPECT_EQ(at(f.host, 8, 5), cv::Vec4b(255, 255, 255, 255));
  EXPECT_EQ(at(f.host, 9, 4), kHostColour);
  EXPECT_EQ(at(f.host, 5, 6), kHostColour);
}

TEST(DrawSubWindow, FlipsMirrorThePicture) {
  cv::Mat source(6, 10, CV_8UC4, cv::Scalar(kSourceColour));
  // The top-left quarter gets its own colour so horizontal and vertical flips can be told apart.
  source.colRange(0, 5).setTo(cv::Scalar(255, 255, 255, 255));
  source.rowRange(0, 3).colRange(0, 5).setTo(cv::Scalar(1, 2, 3, 255));
  struct {
    int h, v;
    cv::Vec4b top_left, top_right, bottom_left;
  } cases[] = {{0, 0, {1, 2, 3, 255}, kSourceColour, {255, 255, 255, 255}},
               {1, 0, kSourceColour, {1, 2, 3, 255}, kSourceColour},
               {0, 1, {255, 255, 255, 255}, kSourceColour, {1, 2, 3, 255}},
               {1, 1, kSourceColour, {255, 255, 255, 255}, kSourceColour}};
  for (const auto& c : cases) {
    DrawFixture f;
    f.s.flip_horizontal = c.h;
    f.s.flip_vertical = c.v;
    ASSERT_EQ(f.draw(source), 0);
    // (5, 4), (14, 4) and (5, 9) are the window's top-left, top-right and bottom-left pixels.
    EXPECT_EQ(at(f.host, 5, 4), c.top_left) << c.h << c.v;
    EXPECT_EQ(at(f.host, 14, 4), c.top_right) << c.h << c.v;
    EXPECT_EQ(at(f.host, 5, 9), c.bottom_left) << c.h << c.v;
  }
}

TEST(DrawSubWindow, ATranslucentRotatedPictureMixesWithTheHostItCovers) {
  // Host columns from 11 on are green. The 10 x 6 picture at (5, 4) turned by 90 degrees covers
  // columns 5..10 and rows 4..13: no green lies under it, so none may show in the mix.
  DrawFixture f;
  f.host.colRange(11, 40).setTo(cv::Scalar(0, 255, 0, 255));
  const cv::Mat before = f.host.clone();
  f.s.overall_alpha = 0.5;
  f.s.angle = 90;
  ASSERT_EQ(f.draw(cv::Mat(12, 20, CV_8UC4, cv::Scalar(kSourceColour))), 0);
  int wrong = 0;
  for (int y = 0; y < f.host.rows; ++y)
    for (int x = 0; x < f.host.cols; ++x) {
      const bool covered = x >= 5 && x <= 10 && y >= 4 && y <= 13;
      // The expected mix is the alpha 0.5 colour, so the turned picture keeps its top-left at (5,
      // 4) and mixes with the pixels it covers there.
      wrong += at(f.host, x, y) != (covered ? cv::Vec4b(100, 75, 125, 255) : at(before, x, y));
    }
  EXPECT_EQ(wrong, 0);
}

TEST(DrawSubWindow, FrameIsATwoPixelOutlineInTheTextColour) {
  DrawFixture f;
  f.s.frame = 1;
  // The outline takes the colour passed to draw, not a colour from the state.
  ASSERT_EQ(f.draw(cv::Mat(12, 20, CV_8UC4, cv::Scalar(kSourceColour)), cv::Scalar(255, 0, 0, 255)), 0);
  const cv::Vec4b red(255, 0, 0, 255);
  EXPECT_EQ(at(f.host, 8, 3), red);   // outside the top edge
  EXPECT_EQ(at(f.host, 8, 4), red);   // on it
  EXPECT_EQ(at(f.host, 8, 5), kSourceColour);
  EXPECT_EQ(at(f.host, 4, 6), red);   // left
  EXPECT_EQ(at(f.host, 15, 6), red);  // right: columns 14 and 15
  EXPECT_EQ(at(f.host, 8, 10), red);  // bottom: rows 9 and 10
  EXPECT_EQ(at(f.host, 8, 11), kHostColour);
}

TEST(DrawSubWindow, NegativePositionsArePlacedAtTheEdge) {
  DrawFixture f;
  f.s.x = -20;
  f.s.y = -3;
  ASSERT_EQ(f.draw(cv::Mat(12, 20, CV_8UC4, cv::Scalar(kSourceColour))), 0);
  // A negative position is drawn from the host's edge, so the whole 10 x 6 picture appears at the
  // origin instead of being cut.
  EXPECT_EQ(f.wrong({0, 0, 10, 6}, kSourceColour), 0);
}

TEST(DrawSubWindow, PicturesReachingPastTheHostAreClipped) {
  DrawFixture f;
  f.s.x = 35;
  f.s.y = 27;
  f.s.overall_alpha = 0.5;
  ASSERT_EQ(f.draw(cv::Mat(12, 20, CV_8UC4, cv::Scalar(kSourceColour))), 0);
  // At (35, 27) only 5 x 3 pixels lie inside the 40 x 30 host. They get the 0.5 mix, nothing else
  // changes and the draw still succeeds.
  EXPECT_EQ(f.wrong({35, 27, 5, 3}, {100, 75, 125, 255}), 0);
}

TEST(DrawSubWindow, ThreeChannelSourcesAreOpaque) {
  DrawFixture f;
  ASSERT_EQ(f.draw(cv::Mat(12, 20, CV_8UC3, cv::Scalar(0, 50, 250))), 0);
  // A three-channel source in the same channel order draws as fully opaque, giving the same pixels
  // as the four-channel source.
  EXPECT_EQ(f.wrong({5, 4, 10, 6}, kSourceColour), 0);
}

TEST(DrawSubWindow, TranslucentSourcePixelsArePaintedPremultiplied) {
  DrawFixture f;
  f.host.setTo(cv::Scalar(0, 0, 0, 255));
  ASSERT_EQ(f.draw(cv::Mat(12, 20, CV_8UC4, cv::Scalar(255, 255, 255, 128))), 0);
  // White at alpha 128 over black gives 255 * 128 / 255 = 128 in each colour channel, and the host
  // stays opaque.
  EXPECT_EQ(at(f.host, 7, 7), cv::Vec4b(128, 128, 128, 255));
}

struct NothingCase {
  const char* name;
  cv::Mat source;
  int source_id;
  // A non-zero value marks the window as buttonized, which per these cases draws nothing.
  int buttonize;
  double width;
  int status;
};

void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }

class SubWindowDrawsNothing : public ::testing::TestWithParam<NothingCase> {};

TEST_P(SubWindowDrawsNothing, LeavesTheHost) {
  const NothingCase& c = GetParam();
  DrawFixture f;
  f.s.source_id = c.source_id;
  f.s.buttonize = c.buttonize;
  f.s.width = c.width;
  EXPECT_EQ(f.draw(c.source), c.status);
  EXPECT_EQ(f.wrong({}, kHostColour), 0);
}

// Each of these returns 1 with the host unchanged: no picture, a window showing its own host
// (source id 1), a buttonized window, or a width of 0.5, NaN or 1e12. A float source returns -1.
INSTANTIATE_TEST_SUITE_P(
    Table, SubWindowDrawsNothing,
    ::testing::Values(NothingCase{"EmptySource", cv::Mat(), 2, 0, 10, 1},
                      NothingCase{"ShowsItsHost", cv::Mat(4, 4, CV_8UC4), 1, 0, 10, 1},
                      NothingCase{"Buttonized", cv::Mat(4, 4, CV_8UC4), 2, 1, 10, 1},
                      NothingCase{"NoWidth", cv::Mat(4, 4, CV_8UC4), 2, 0, 0.5, 1},
                      NothingCase{"WidthNotANumber", cv::Mat(4, 4, CV_8UC4), 2, 0, std::nan(""), 1},
                      NothingCase{"WidthBeyondAnyFrame", cv::Mat(4, 4, CV_8UC4), 2, 0, 1e12, 1},
                      NothingCase{"FloatSource", cv::Mat(4, 4, CV_32FC4), 2, 0, 10, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawSubWindow, WithoutAContextNothingIsDrawn) {
  cv::Mat host(10, 10, CV_8UC4, cv::Scalar(kHostColour));
  SubWindowScratch scratch;
  SubWindowState s;
  s.source_id = 2;
  s.width = s.height = 5;
  // A null cairo context is an error rather than a silent skip.
  EXPECT_EQ(draw_sub_window(host, nullptr, cv::Mat(4, 4, CV_8UC4), s, cv::Scalar::all(255), scratch), -1);
}

// ---- premultiplied painting ----

TEST(PaintRgba, PremultipliesOnlyTranslucentPictures) {
  cv::Mat picture(1, 3, CV_8UC4);
  picture.at<cv::Vec4b>(0, 0) = cv::Vec4b(255, 100, 0, 255);
  picture.at<cv::Vec4b>(0, 1) = cv::Vec4b(200, 100, 50, 0);
  picture.at<cv::Vec4b>(0, 2) = cv::Vec4b(255, 101, 2, 51);
  cv::Mat pre;
  // Each colour channel becomes channel * alpha / 255 with the fraction dropped. Alpha 255 keeps
  // the pixel, and alpha 0 zeroes its colour.
  ASSERT_EQ(premultiply_rgba(picture, pre), 0);
  EXPECT_EQ(pre.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 100, 0, 255));
  EXPECT_EQ(pre.at<cv::Vec4b>(0, 1), cv::Vec4b(0, 0, 0, 0));
  EXPECT_EQ(pre.at<cv::Vec4b>(0, 2), cv::Vec4b(51, 20, 0, 51));  // 101*51/255 = 20.2, 2*51/255 = 0.4
  EXPECT_FALSE(is_opaque_rgba(picture));
  // A picture is opaque only when every alpha byte is 255.
  EXPECT_TRUE(is_opaque_rgba(picture.colRange(0, 1)));
  // Only four-channel pictures are accepted.
  EXPECT_EQ(premultiply_rgba(cv::Mat(2, 2, CV_8UC3), pre), -1);
}

TEST(PaintRgba, KeepsRedInChannelZero) {
  cv::Mat frame(4, 4, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  CairoOverMat cairo(frame);
  PaintScratch scratch;
  // The 2 x 2 picture is painted at (1, 1), covering pixels 1..2, so (3, 3) stays black. Red in
  // channel 0 must read back in channel 0 after passing through cairo.
  ASSERT_EQ(paint_rgba(cairo.get(), cv::Mat(2, 2, CV_8UC4, cv::Scalar(255, 10, 0, 255)), 1, 1, scratch), 0);
  flush_target(cairo.get());
  EXPECT_EQ(at(frame, 1, 1), cv::Vec4b(255, 10, 0, 255));
  EXPECT_EQ(at(frame, 3, 3), cv::Vec4b(0, 0, 0, 255));
  // A null context or an empty picture returns -1.
  EXPECT_EQ(paint_rgba(nullptr, cv::Mat(2, 2, CV_8UC4), 0, 0, scratch), -1);
  EXPECT_EQ(paint_rgba(cairo.get(), cv::Mat(), 0, 0, scratch), -1);
}

}  // namespace
