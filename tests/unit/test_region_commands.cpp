// Region commands on small frames: what each kind does to the pixels of its own source and of the
// sources it is pasted onto, regions cut at the frame, replaced frames, and the list's operations.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "video/region_commands.h"

namespace {

// Swaps the arguments, because cv::Mat::at takes (row, column) while these tests think in (x, y).
cv::Vec4b at(const cv::Mat& m, int x, int y) { return m.at<cv::Vec4b>(y, x); }

// Pixel (row i, column j) holds (j, i, 100 + j + 10*i, 255).
cv::Mat position_frame(int rows, int cols) {
  cv::Mat m(rows, cols, CV_8UC4);
  // Every channel names its own place, so any pixel found elsewhere shows where it came from. For
  // example, row 3, column 2 holds (2, 3, 132, 255). On a 10 x 20 frame the third channel tops out
  // at 100 + 19 + 90 = 209, so it fits in a byte.
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) m.at<cv::Vec4b>(i, j) = cv::Vec4b(j, i, 100 + j + 10 * i, 255);
  return m;
}

// Transparent black: what a cut-out region and the outside of a Border become.
const cv::Vec4b kClear(0, 0, 0, 0);

// Runs one pass over `frame` of source S with a cairo context over it, as the frame cycle does.
RegionPassResult run(RegionCommands& list, int S, cv::Mat& frame, int W = 0, int H = 0) {
  RegionScratch scratch;
  CairoOverMat cairo(frame);
  // W and H default to 0, which means no output size is given; Magnify then keeps the region's own
  // size.
  RegionPassResult r = apply_region_commands(list, S, frame, cairo.get(), W, H, scratch);
  // The cairo context was made over the frame's original pixels, so once the pass has replaced
  // `frame` the flush is skipped.
  if (!r.frame_replaced) flush_target(cairo.get());
  return r;
}

// ---- kinds acting on their own source ----

struct KindCase {
  const char* name;
  int kind;
  cv::Rect region;
  // Which pixels of the 20 x 10 position frame end as `changed_to`; all others keep their value.
  cv::Rect changed;
  cv::Vec4b changed_to;
  bool invert;  // the changed pixels are those OUTSIDE `changed`
};

// Lets gtest print the case name in failure messages instead of a byte dump of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class RegionKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(RegionKinds, ChangeExactlyTheirPixels) {
  const KindCase& c = GetParam();
  RegionCommands list;
  cv::Mat frame = position_frame(10, 20);
  const cv::Mat before = frame.clone();
  // Every kind gets the same colour, but only the Fill cases expect it to show.
  list.add(c.kind, 3, c.region.x, c.region.y, c.region.width, c.region.height, frame, cv::Scalar(255, 0, 9, 255));
  const RegionPassResult r = run(list, 3, frame);
  EXPECT_FALSE(r.frame_replaced);
  ASSERT_EQ(frame.size(), before.size());
  int wrong = 0;
  for (int y = 0; y < frame.rows; ++y)
    for (int x = 0; x < frame.cols; ++x) {
      // The != acts as exclusive-or with `invert`. For Border {3, 2, 6, 5}, pixel (0, 0) lies
      // outside and must be clear, while pixel (3, 2) lies inside and must keep its value.
      const bool changed = c.changed.contains({x, y}) != c.invert;
      // Counts mismatches so that one assertion covers all 200 pixels.
      wrong += at(frame, x, y) != (changed ? c.changed_to : at(before, x, y));
    }
  EXPECT_EQ(wrong, 0);
}

// Regions are clipped to the 20 x 10 frame: {15, 7, 10, 10} leaves columns 15..19 and rows 7..9,
// so {15, 7, 5, 3}. With `invert` set and the whole frame as `changed`, no pixel is outside, so a
// Border lying fully off the frame changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, RegionKinds,
    ::testing::Values(
        KindCase{"CutOut", kCutOut, {2, 3, 5, 4}, {2, 3, 5, 4}, kClear, false},
        KindCase{"CutOutCutAtTheFrame", kCutOut, {15, 7, 10, 10}, {15, 7, 5, 3}, kClear, false},
        KindCase{"CutOutOutsideDoesNothing", kCutOut, {20, 0, 5, 5}, {}, kClear, false},
        // red stays in channel 0 through cairo
        KindCase{"Fill", kFillRegion, {4, 1, 3, 2}, {4, 1, 3, 2}, {255, 0, 9, 255}, false},
        KindCase{"FillCutAtTheFrame", kFillRegion, {-2, -2, 4, 4}, {0, 0, 2, 2}, {255, 0, 9, 255}, false},
        // A Border leaves exactly the region visible and everything else transparent black.
        KindCase{"Border", kBorder, {3, 2, 6, 5}, {3, 2, 6, 5}, kClear, true},
        KindCase{"BorderRegionAtTheCorner", kBorder, {14, 6, 10, 10}, {14, 6, 6, 4}, kClear, true},
        KindCase{"BorderOutsideDoesNothing", kBorder, {-9, 0, 5, 5}, {0, 0, 20, 10}, kClear, true},
        KindCase{"KindsAboveEightDoNothing", 9, {3, 2, 6, 5}, {}, kClear, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The outline reaches (x + w, y + h), so it is one pixel wider and taller than the region. Pixel
// (3, 4) lies inside it and (8, 8) outside, and both keep their colour.
TEST(RegionKinds, RectangleOutlinesTheRegionInWhiteWithAlphaZero) {
  RegionCommands list;
  cv::Mat frame(10, 20, CV_8UC4, cv::Scalar(1, 2, 3, 255));
  list.add(kRectangleRegion, 3, 2, 3, 5, 4, frame);
  run(list, 3, frame);
  const cv::Vec4b line(255, 255, 255, 0), inside(1, 2, 3, 255);
  EXPECT_EQ(at(frame, 2, 3), line);
  EXPECT_EQ(at(frame, 7, 7), line);  // (x + w, y + h)
  EXPECT_EQ(at(frame, 4, 7), line);
  EXPECT_EQ(at(frame, 3, 4), inside);
  EXPECT_EQ(at(frame, 8, 8), inside);
}

TEST(RegionKinds, CropReplacesTheFrame) {
  RegionCommands list;
  cv::Mat frame = position_frame(10, 20);
  list.add(kCropRegion, 3, 12, 4, 8, 6, frame);  // reaching the right and bottom edges
  const RegionPassResult r = run(list, 3, frame);
  EXPECT_TRUE(r.frame_replaced);
  ASSERT_EQ(frame.size(), cv::Size(8, 6));
  // The new frame's origin is old pixel (12, 4), whose third channel is 100 + 12 + 40 = 152. The
  // far corner is old pixel (19, 9), giving 209.
  EXPECT_EQ(at(frame, 0, 0), cv::Vec4b(12, 4, 152, 255));
  EXPECT_EQ(at(frame, 7, 5), cv::Vec4b(19, 9, 209, 255));
}

// After the crop to columns 10..19, the fill's (0, 0) is the new origin. New pixel (2, 2) is old
// pixel (12, 2), so its third channel is 100 + 12 + 20 = 132.
TEST(RegionKinds, CommandsAfterACropDrawOnTheNewFrame) {
  RegionCommands list;
  cv::Mat frame = position_frame(10, 20);
  list.add(kCropRegion, 3, 10, 0, 10, 10, frame);
  list.add(kFillRegion, 3, 0, 0, 2, 2, frame, cv::Scalar(0, 0, 255, 255));
  run(list, 3, frame);
  ASSERT_EQ(frame.size(), cv::Size(10, 10));
  EXPECT_EQ(at(frame, 1, 1), cv::Vec4b(0, 0, 255, 255));
  EXPECT_EQ(at(frame, 2, 2), cv::Vec4b(12, 2, 132, 255));
}

struct MagnifyCase {
  const char* name;
  cv::Rect region;
  // The output size whose aspect the region is fitted to; 0, 0 means none.
  int W, H;
  cv::Size result;
  cv::Vec4b top_left, bottom_right;  // the region's corners, so a stretched region shows
  // Whether the pass handed back a new frame rather than drawing into the old one.
  bool replaced;
};

void PrintTo(const MagnifyCase& c, std::ostream* os) { *os << c.name; }

class Magnify : public ::testing::TestWithParam<MagnifyCase> {};

TEST_P(Magnify, KeepsTheOutputAspect) {
  const MagnifyCase& c = GetParam();
  RegionCommands list;
  cv::Mat frame = position_frame(10, 20);
  list.add(kMagnify, 3, c.region.x, c.region.y, c.region.width, c.region.height, frame);
  EXPECT_EQ(run(list, 3, frame, c.W, c.H).frame_replaced, c.replaced);
  ASSERT_EQ(frame.size(), c.result);
  EXPECT_EQ(at(frame, 0, 0), c.top_left);
  EXPECT_EQ(at(frame, frame.cols - 1, frame.rows - 1), c.bottom_right);
}

// For OutputOfTheFramesSizeReusesIt, w == h, so the height becomes 10 * 10 / 20 = 5. The 10 x 5
// region is scaled to the frame's own 20 x 10, whose last pixel comes from (9, 4). For
// CutAtTheFrame, the region is clipped to 4 x 8 at (16, 2) and then shrunk to 4 x 2.
INSTANTIATE_TEST_SUITE_P(
    Table, Magnify,
    ::testing::Values(
        MagnifyCase{"WithoutOutputSizeTheRegion", {2, 3, 6, 5}, 0, 0, {6, 5}, {2, 3, 132, 255}, {7, 7, 177, 255}, true},
        // w == h: the height follows, 6 * 4 / 8 = 3; then scaled to 8 x 4.
        MagnifyCase{"HeightFollowsTheWidth", {2, 3, 6, 6}, 8, 4, {8, 4}, {2, 3, 132, 255}, {7, 5, 157, 255}, true},
        // h < w: the width follows, 2 * 8 / 4 = 4.
        MagnifyCase{"WidthFollowsTheHeight", {1, 1, 9, 2}, 8, 4, {8, 4}, {1, 1, 111, 255}, {4, 2, 124, 255}, true},
        // The region cut at the frame is shrunk back to 2:1, never stretched.
        MagnifyCase{"CutAtTheFrameKeepsTheAspect", {16, 2, 10, 10}, 8, 4, {8, 4}, {16, 2, 136, 255}, {19, 3, 149, 255}, true},
        MagnifyCase{"OutputOfTheFramesSizeReusesIt", {0, 0, 10, 10}, 20, 10, {20, 10}, {0, 0, 100, 255}, {9, 4, 149, 255}, false},
        MagnifyCase{"OutsideDoesNothing", {30, 0, 4, 4}, 8, 4, {20, 10}, {0, 0, 100, 255}, {19, 9, 209, 255}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegionKinds, TextIsLeftToTheCaller) {
  RegionCommands list;
  cv::Mat frame = position_frame(10, 20);
  const cv::Mat before = frame.clone();
  const int slot = list.add(kTextRegion, 3, 1, 1, 5, 5, frame);
  const RegionPassResult r = run(list, 3, frame);
  // The pass reports the text command's slot and leaves its drawing to the caller; a pass on
  // another source lists nothing.
  EXPECT_EQ(r.text_commands, std::vector<int>{slot});
  EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0);
  EXPECT_TRUE(run(list, 4, frame).text_commands.empty());
}

TEST(RegionKinds, OnlyTheirOwnSourceAndOnlyWhenActive) {
  RegionCommands list;
  cv::Mat frame = position_frame(10, 20);
  const cv::Mat before = frame.clone();
  list.add(kCutOut, 3, 0, 0, 5, 5, frame);
  run(list, 4, frame);
  EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0);
  // Slot 0 holds the command added above; switching it off must stop it on its own source too.
  list.at(0)->active = false;
  run(list, 3, frame);
  EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0);
}

// ---- copies ----

TEST(RegionCopies, StaticCopyIsPastedOnItsEnabledTargets) {
  RegionCommands list;
  cv::Mat own = position_frame(10, 20);
  const int slot = list.add(kStaticCopy, 3, 2, 1, 3, 2, own);
  // A copy does nothing until it is pasted somewhere.
  ASSERT_FALSE(list.at(slot)->active);
  list.paste(4, 10, 5);
  list.paste(5, 0, 0);
  // Disables the second target, the one on source 5.
  list.at(slot)->targets[1].enabled = false;
  cv::Mat other(10, 20, CV_8UC4, cv::Scalar(9, 9, 9, 255));
  run(list, 4, other);
  // Region (2, 1, 3, 2) is pasted with its corner at (10, 5). Pixel (12, 6) is source pixel (4,
  // 2), and (13, 6) lies past the copy's width of 3.
  EXPECT_EQ(at(other, 10, 5), cv::Vec4b(2, 1, 112, 255));
  EXPECT_EQ(at(other, 12, 6), cv::Vec4b(4, 2, 124, 255));
  EXPECT_EQ(at(other, 13, 6), cv::Vec4b(9, 9, 9, 255));
  cv::Mat disabled(10, 20, CV_8UC4, cv::Scalar(9, 9, 9, 255));
  run(list, 5, disabled);
  EXPECT_EQ(at(disabled, 0, 0), cv::Vec4b(9, 9, 9, 255));
}

TEST(RegionCopies, DynamicCopyTakesTheRegionAfreshFromItsSource) {
  RegionCommands list;
  cv::Mat own(10, 20, CV_8UC4, cv::Scalar(1, 1, 1, 255));
  list.add(kDynamicCopy, 3, 0, 0, 2, 2, own);
  list.paste(4, 5, 5);
  own.setTo(cv::Scalar(200, 0, 0, 255));
  // The own-source pass grabs the 2 x 2 region again, now 200, 0, 0.
  run(list, 3, own);  // the picture is taken again from the new pixels
  cv::Mat other(10, 20, CV_8UC4, cv::Scalar(9, 9, 9, 255));
  run(list, 4, other);
  // Pasted at (5, 5), the copy covers (5..6, 5..6); (7, 7) is just outside it.
  EXPECT_EQ(at(other, 6, 6), cv::Vec4b(200, 0, 0, 255));
  EXPECT_EQ(at(other, 7, 7), cv::Vec4b(9, 9, 9, 255));
}

TEST(RegionCopies, TranslucentCopiesBlendOver) {
  RegionCommands list;
  cv::Mat picture(2, 2, CV_8UC4, cv::Scalar(255, 255, 255, 0));
  // A fully transparent white picture blended over leaves the target pixel unchanged.
  list.add_picture(3, 0, 0, picture);
  list.paste(4, 1, 1);
  cv::Mat other(4, 4, CV_8UC4, cv::Scalar(9, 8, 7, 255));
  run(list, 4, other);
  EXPECT_EQ(at(other, 1, 1), cv::Vec4b(9, 8, 7, 255));
}

// ---- the list ----

TEST(RegionList, AddMakesCopiesInactiveAndTextSampleText) {
  RegionCommands list;
  const cv::Mat frame = position_frame(10, 20);
  // Each add takes the next slot, so slot index equals kind here and at(kind) finds the command of
  // that kind.
  for (int kind = 0; kind <= 8; ++kind) list.add(kind, 3, 1, 2, 3, 4, frame);
  // Only kinds 0 and 1 start inactive; the test's name says these are the copies.
  for (int kind = 0; kind <= 8; ++kind) EXPECT_EQ(list.at(kind)->active, kind > 1) << kind;
  EXPECT_EQ(list.at(kDynamicCopy)->picture.size(), cv::Size(3, 4));
  // The static copy holds the region's pixels at add time, so its (0, 0) is frame pixel (1, 2).
  EXPECT_EQ(at(list.at(kStaticCopy)->picture, 0, 0), cv::Vec4b(1, 2, 121, 255));
  EXPECT_TRUE(list.at(kCutOut)->picture.empty());
  EXPECT_EQ(list.at(kTextRegion)->text, "Sample Text");
}

TEST(RegionList, PasteAtOwnPlaceOrGivenPlaceUpTo128Targets) {
  RegionCommands list;
  const cv::Mat frame = position_frame(10, 20);
  list.add(kStaticCopy, 3, 4, 5, 2, 2, frame);
  // Without a place, the paste goes to the region's own corner (4, 5).
  list.paste(7);
  list.paste(8, 0, 9);
  const MiscCopy& c = *list.at(0);
  EXPECT_TRUE(c.active);
  ASSERT_EQ(c.targets.size(), 2u);
  EXPECT_EQ(cv::Point(c.targets[0].x, c.targets[0].y), cv::Point(4, 5));
  EXPECT_EQ(c.targets[0].source_id, 7);
  EXPECT_TRUE(c.targets[0].enabled);
  EXPECT_EQ(cv::Point(c.targets[1].x, c.targets[1].y), cv::Point(0, 9));
  for (int i = 0; i < 200; ++i) list.paste(9);
  // 200 more pastes stop at the cap.
  EXPECT_EQ(list.at(0)->targets.size(), static_cast<size_t>(kMaxMiscTargets));
}

TEST(RegionList, RemoveSelectedTargetOrCommand) {
  RegionCommands list;
  const cv::Mat frame = position_frame(10, 20);
  list.add(kStaticCopy, 3, 0, 0, 2, 2, frame);
  list.add(kCutOut, 3, 0, 0, 2, 2, frame);
  list.paste(4);
  list.selected_command = 0;
  list.selected_target = 0;
  // With a target selected, only that target is wiped to -1, -1 and disabled; its entry and the
  // command stay.
  EXPECT_TRUE(list.remove_selected());
  ASSERT_NE(list.at(0), nullptr);
  const MiscTarget& t = list.at(0)->targets[0];
  EXPECT_EQ(t.source_id, -1);
  EXPECT_EQ(cv::Point(t.x, t.y), cv::Point(-1, -1));
  EXPECT_FALSE(t.enabled);
  list.selected_command = 1;
  EXPECT_TRUE(list.remove_selected());
  EXPECT_EQ(list.at(1), nullptr);
  // The removed command's slot becomes null rather than being erased, so later slot indices do not
  // shift.
  EXPECT_EQ(list.slots.size(), 2u) << "a removed command leaves an empty slot";
  // The selection still points at the now empty slot, so there is nothing to remove.
  EXPECT_FALSE(list.remove_selected());
}

TEST(RegionList, RemoveAllOfASourceAndClearAll) {
  RegionCommands list;
  const cv::Mat frame = position_frame(10, 20);
  list.add(kDynamicCopy, 3, 0, 0, 2, 2, frame);
  list.add(kCutOut, 4, 0, 0, 2, 2, frame);
  list.add(kBorder, 3, 0, 0, 2, 2, frame);
  list.add(kDynamicCopy, 5, 0, 0, 2, 2, frame);
  // Returns how many commands source 3 owned, here slots 0 and 2.
  EXPECT_EQ(list.remove_all_of_source(3), 2);
  EXPECT_EQ(list.at(0), nullptr);
  EXPECT_NE(list.at(1), nullptr);
  // Returns the owning sources of the commands still present, in slot order, then empties the
  // list.
  EXPECT_EQ(list.clear_all(), (std::vector<int>{4, 5}));
  EXPECT_TRUE(list.slots.empty());
}

TEST(RegionList, PurgingARemovedSourceForgetsEveryReference) {
  RegionCommands list;
  const cv::Mat frame = position_frame(10, 20);
  list.add(kStaticCopy, 3, 0, 0, 2, 2, frame);
  list.add(kStaticCopy, 6, 0, 0, 2, 2, frame);
  list.paste(6);
  list.paste(7);
  list.selected_command = 1;
  // Drops source 6's own command and clears the selection that pointed at it. In other commands,
  // targets on source 6 are reset and disabled, while targets on other sources stay.
  list.purge_source(6);
  EXPECT_EQ(list.at(1), nullptr);
  EXPECT_EQ(list.selected_command, -1);
  const MiscCopy& c = *list.at(0);
  EXPECT_EQ(c.targets[0].source_id, -1);
  EXPECT_FALSE(c.targets[0].enabled);
  EXPECT_EQ(c.targets[1].source_id, 7);
}

}  // namespace
