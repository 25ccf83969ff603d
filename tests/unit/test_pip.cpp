// Picture-in-picture: the list's toggling and slots, placement of the main PIP and of list items,
// and the pixels an embedded PIP and its outline leave in the host.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <ostream>
#include <string>

#include "video/pip.h"

namespace {

// Takes x (column) before y (row), the reverse of Mat::at.
cv::Vec4b at(const cv::Mat& m, int x, int y) { return m.at<cv::Vec4b>(y, x); }

// ---- main PIP placement ----

struct MainPipCase {
  // Each case has a name for test output and the host and source sizes. The size is a fraction of
  // the source, x and y are fractions of the host, and the rectangle is expected only when the PIP
  // is drawn.
  const char* name;
  cv::Size host, source;
  double size, x, y;
  bool drawn;
  cv::Rect place;
};

// Makes gtest print only the case's name.
void PrintTo(const MainPipCase& c, std::ostream* os) { *os << c.name; }

class MainPipPlacement : public ::testing::TestWithParam<MainPipCase> {};

TEST_P(MainPipPlacement, PullsBackTheOverhang) {
  const MainPipCase& c = GetParam();
  PipSettings s;
  s.size = c.size;
  s.x_position = c.x;
  s.y_position = c.y;
  // Starts at -7 everywhere, so a field the call leaves alone shows up.
  cv::Rect place(-7, -7, -7, -7);
  // The return says whether the PIP is drawn; the place is checked only then.
  ASSERT_EQ(place_main_pip(c.host, c.source, s, place), c.drawn);
  if (c.drawn) {
    EXPECT_EQ(place, c.place);
  }
}

// Defaults: 0.25 of 1280 × 720 is 320 × 180, and x = 0.74 × 1280 = 947.2 and y = 0.73 × 720 =
// 525.6 truncate to 947 and 525, where 525 + 180 fits. OverhangBottom: 0.5 of 640 × 480 is 320 ×
// 240, and y = 0.9 × 480 = 432 is pulled back to 480 − 240 = 240. A 480 × 270 PIP from a 1920 ×
// 1080 source cannot fit 320 × 240, so it is not drawn.
INSTANTIATE_TEST_SUITE_P(
    Table, MainPipPlacement,
    ::testing::Values(
        // 1024 + 320 overhangs 1280 by 64.
        MainPipCase{"OverhangRight", {1280, 720}, {1280, 720}, 0.25, 0.8, 0.1, true, {960, 72, 320, 180}},
        MainPipCase{"Defaults", {1280, 720}, {1280, 720}, 0.25, 0.74, 0.73, true, {947, 525, 320, 180}},
        MainPipCase{"OverhangBottom", {640, 480}, {640, 480}, 0.5, 0.1, 0.9, true, {64, 240, 320, 240}},
        MainPipCase{"NegativePositionCountsAsZero", {640, 480}, {640, 480}, 0.25, -0.5, -1, true, {0, 0, 160, 120}},
        MainPipCase{"ExactlyTheHostSize", {640, 480}, {640, 480}, 1, 0.5, 0.5, true, {0, 0, 640, 480}},
        MainPipCase{"LargerThanTheHost", {320, 240}, {1920, 1080}, 0.25, 0, 0, false, {}},
        MainPipCase{"NoSize", {320, 240}, {1920, 1080}, 0, 0, 0, false, {}},
        MainPipCase{"NotANumber", {320, 240}, {320, 240}, std::nan(""), 0, 0, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the list ----

TEST(PipList, AddingTheSameSourceTwiceRemovesIt) {
  // The arguments are the host id, the source id, the source size and the host size. Adding the
  // same host and source again toggles the PIP off.
  PipList list;
  PipSettings s;
  EXPECT_EQ(list.add_by_source(1, 4, {640, 480}, {1280, 720}, s), PipAdd::kAdded);
  EXPECT_EQ(list.add_by_source(1, 5, {640, 480}, {1280, 720}, s), PipAdd::kAdded);
  EXPECT_EQ(list.add_by_source(1, 4, {640, 480}, {1280, 720}, s), PipAdd::kRemoved);
  EXPECT_TRUE(list.slots[0].empty());
  EXPECT_EQ(list.slots[1].source_id, 5);
  // The freed first slot is taken again.
  EXPECT_EQ(list.add_by_source(1, 6, {640, 480}, {1280, 720}, s), PipAdd::kAdded);
  EXPECT_EQ(list.slots[0].source_id, 6);
}

TEST(PipList, ASourceCannotBeItsOwnPip) {
  PipList list;
  EXPECT_EQ(list.add_by_source(3, 3, {640, 480}, {640, 480}, PipSettings()), PipAdd::kRefused);
  EXPECT_EQ(list.count(), 0);
}

TEST(PipList, NewPipIsSizedAndPulledBack) {
  PipList list;
  PipSettings s;
  s.size = 0.5;
  s.x_position = 0.9;
  s.y_position = 0.9;
  // 0.5 of the 400 × 200 source is 200 × 100. At 0.9 of 500 × 300 it would start at (450, 270), so
  // y goes back to 300 − 100 = 200 while x goes to 300.
  ASSERT_EQ(list.add_by_source(0, 2, {400, 200}, {500, 300}, s), PipAdd::kAdded);
  const Pip& p = list.slots[0];
  EXPECT_EQ(cv::Rect(p.x, p.y, p.w, p.h), cv::Rect(300, 200, 200, 100));  // 450 + 200 - 500 = 150 back
}

TEST(PipList, ThirtyTwoSlots) {
  PipList list;
  // Fills every slot, so the next add is refused.
  for (int i = 0; i < kPipSlots; ++i)
    ASSERT_EQ(list.add_by_source(100, i, {64, 64}, {640, 480}, PipSettings()), PipAdd::kAdded);
  EXPECT_EQ(list.add_by_source(100, 99, {64, 64}, {640, 480}, PipSettings()), PipAdd::kRefused);
}

TEST(PipList, RemoveBySourceClearsEverySlotShowingIt) {
  PipList list;
  Pip p;
  p.source_id = 7;
  // add fills the next free slot, so these land in slots 0, 1 and 2.
  list.add(p);
  p.source_id = 8;
  list.add(p);
  p.source_id = 7;
  list.add(p);
  // Returns how many slots were cleared; other sources keep their slots.
  EXPECT_EQ(list.remove_by_source(7), 2);
  EXPECT_TRUE(list.slots[0].empty());
  EXPECT_EQ(list.slots[1].source_id, 8);
  EXPECT_TRUE(list.slots[2].empty());
  EXPECT_EQ(list.remove_by_source(7), 0);
}

// ---- list positions ----

struct ListCase {
  // Layout mode, item index and the expected top-left corner.
  int mode, n;
  cv::Point at;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << "mode " << c.mode << " n " << c.n; }

class PipListPositions : public ::testing::TestWithParam<ListCase> {};

TEST_P(PipListPositions, StackAlongTheChosenEdge) {
  const ListCase& c = GetParam();
  // Items are 160 × 90 on 1280 × 720 with a 10-pixel margin. Modes 0 and 1 stack down the right
  // edge at x = 1280 − 160 − 10 = 1110, y = 10 + 100n, mode 2 down the left edge, mode 3 along the
  // top at x = 10 + 170n, and mode 4 along the bottom at y = 720 − 90 − 10 = 620. Mode 9 lands
  // where mode 0 would.
  EXPECT_EQ(pip_list_position(c.mode, c.n, 160, 90, 1280, 720), c.at);
}

INSTANTIATE_TEST_SUITE_P(Table, PipListPositions,
                         ::testing::Values(ListCase{0, 0, {1110, 10}}, ListCase{0, 2, {1110, 210}},
                                           ListCase{1, 1, {1110, 110}}, ListCase{2, 0, {10, 10}},
                                           ListCase{2, 3, {10, 310}}, ListCase{3, 0, {10, 10}},
                                           ListCase{3, 2, {350, 10}}, ListCase{4, 1, {180, 620}},
                                           ListCase{9, 1, {1110, 110}}));

// ---- drawing ----

const cv::Vec4b kHost(10, 20, 30, 255), kPicture(200, 100, 50, 255);

TEST(DrawEmbeddedPip, CopiesThePictureWithARedGreenBlueOutline) {
  cv::Mat host(20, 30, CV_8UC4, cv::Scalar(kHost));
  // The 60 × 40 picture is larger than its 8 × 6 place, but being one colour, any scaling leaves
  // every pixel kPicture.
  const cv::Mat pip(40, 60, CV_8UC4, cv::Scalar(kPicture));
  PipScratch scratch;
  const cv::Rect place(12, 5, 8, 6);
  // 0 means drawn. The outline is one pixel along the place's edges, in the three given components
  // with alpha 255.
  ASSERT_EQ(draw_embedded_pip(host, pip, place, cv::Scalar(255, 0, 7), scratch), 0);
  const cv::Vec4b line(255, 0, 7, 255);
  int wrong = 0;
  for (int y = 0; y < host.rows; ++y)
    for (int x = 0; x < host.cols; ++x) {
      const bool inside = place.contains(cv::Point(x, y));
      // The place covers x 12..19 and y 5..10, so br() minus one gives its last column and row.
      const bool border = inside && (x == place.x || y == place.y || x == place.br().x - 1 || y == place.br().y - 1);
      wrong += at(host, x, y) != (border ? line : inside ? kPicture : kHost);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(DrawEmbeddedPip, ANegativeComponentMeansNoOutline) {
  // Each outline has exactly one negative component.
  for (const cv::Scalar& outline : {cv::Scalar(-1, 255, 255), cv::Scalar(255, -1, 255), cv::Scalar(255, 255, -1)}) {
    cv::Mat host(20, 30, CV_8UC4, cv::Scalar(kHost));
    const cv::Mat pip(6, 8, CV_8UC4, cv::Scalar(kPicture));
    PipScratch scratch;
    ASSERT_EQ(draw_embedded_pip(host, pip, {2, 3, 8, 6}, outline, scratch), 0);
    // Corners (2,3) and (9,8) of the 8 × 6 place show the picture, not an outline, while (10,9)
    // lies just outside.
    EXPECT_EQ(at(host, 2, 3), kPicture);
    EXPECT_EQ(at(host, 9, 8), kPicture);
    EXPECT_EQ(at(host, 10, 9), kHost);
  }
}

TEST(DrawEmbeddedPip, APlaceOutsideTheHostDrawsNothing) {
  // These places overrun the right edge (25 + 8 > 30), start left of it, overrun the bottom (15 +
  // 6 > 20), or have zero width.
  for (const cv::Rect& place : {cv::Rect(25, 0, 8, 6), cv::Rect(-1, 0, 8, 6), cv::Rect(0, 15, 8, 6), cv::Rect(0, 0, 0, 6)}) {
    cv::Mat host(20, 30, CV_8UC4, cv::Scalar(kHost));
    const cv::Mat pip(6, 8, CV_8UC4, cv::Scalar(kPicture));
    PipScratch scratch;
    EXPECT_EQ(draw_embedded_pip(host, pip, place, cv::Scalar(255, 255, 255), scratch), -1);
    // reshape(1) compares every byte on its own, so any changed channel counts.
    EXPECT_EQ(cv::countNonZero(host.reshape(1) != cv::Mat(host.size(), CV_8UC4, cv::Scalar(kHost)).reshape(1)), 0);
  }
}

TEST(DrawPipListItem, OnlyItemsFullyInsideAreDrawn) {
  // 100 x 60 host, 40 x 20 pictures (size 0.5 of 80 x 40) on the right: item n at top n*30 + 10.
  PipSettings s;
  s.size = 0.5;
  // A negative red turns the outline off.
  s.red = -1;
  const cv::Mat pip(40, 80, CV_8UC4, cv::Scalar(kPicture));
  PipScratch scratch;
  cv::Mat host(60, 100, CV_8UC4, cv::Scalar(kHost));
  // Item 0 sits on the right, at x = 100 − 40 − 10 = 50 through 89 and rows 10 through 29.
  EXPECT_EQ(draw_pip_list_item(host, pip, 1, 0, s, scratch), 0);
  EXPECT_EQ(at(host, 50, 10), kPicture);
  EXPECT_EQ(at(host, 89, 29), kPicture);
  EXPECT_EQ(at(host, 90, 29), kHost);
  EXPECT_EQ(draw_pip_list_item(host, pip, 1, 1, s, scratch), 0);  // rows 40..59: the last row fits
  EXPECT_EQ(at(host, 50, 59), kPicture);
  const cv::Mat before = host.clone();
  // A return of 1 means not drawn, and the host must stay byte for byte unchanged.
  EXPECT_EQ(draw_pip_list_item(host, pip, 1, 2, s, scratch), 1);  // rows 70..89 lie below
  EXPECT_EQ(cv::norm(host, before, cv::NORM_INF), 0);
  EXPECT_EQ(draw_pip_list_item(host, pip, 3, 2, s, scratch), 1);  // columns 110.. lie right of it
  EXPECT_EQ(cv::norm(host, before, cv::NORM_INF), 0);
}

}  // namespace
