// Split-screen tiles and their boxes, reports written once per change of a slot's state, and the
// placement of the shown picture in the main window.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "video/split_layout.h"

namespace {

// Checks the split-screen helpers and the picture placement against fixed windows. split_tile_size
// picks one tile size from the number of sources, and split_tiles lays tiles of that size out row
// by row. split_boxes finds a tile's controls, and split_tile_at finds the tile under a point.
// SplitReporter writes one error line each time a slot's state changes. display_placement scales a
// picture and positions it in a 1000 x 800 window. The tables show the grid growing with the
// count: up to 1 source keeps the whole window, 2 to 4 use halves, 5 to 9 thirds, 10 to 16
// quarters, and above 16 each tile is window-sized again.
struct TileCase {
  int n;
  cv::Size tile;
};

// Lets gtest name a failing row by its source count instead of dumping the struct's bytes.
void PrintTo(const TileCase& c, std::ostream* os) { *os << c.n << " sources"; }

class SplitTileSize : public ::testing::TestWithParam<TileCase> {};

// Every row uses the same 1200 x 720 window, so the expected tile is the window divided by the
// same factor on both sides.
TEST_P(SplitTileSize, ForTheSourceCount) { EXPECT_EQ(split_tile_size(GetParam().n, {1200, 720}), GetParam().tile); }

INSTANTIATE_TEST_SUITE_P(Table, SplitTileSize,
                         ::testing::Values(TileCase{0, {1200, 720}}, TileCase{1, {1200, 720}}, TileCase{2, {600, 360}},
                                           TileCase{4, {600, 360}}, TileCase{5, {400, 240}}, TileCase{9, {400, 240}},
                                           TileCase{10, {300, 180}}, TileCase{16, {300, 180}},
                                           TileCase{17, {1200, 720}}));

// Tiles fill left to right and then move down one tile height, so the second row starts at y =
// 360.
TEST(SplitTiles, FourSourcesMakeTwoRowsOfHalves) {
  EXPECT_EQ(split_tiles(4, {1200, 720}),
            (std::vector<cv::Rect>{{0, 0, 600, 360}, {600, 0, 600, 360}, {0, 360, 600, 360}, {600, 360, 600, 360}}));
}

TEST(SplitTiles, RowsWrapAtTheRightEdge) {
  // Five sources use three 400-wide columns, and index 3 would start at x = 1200, so it wraps to a
  // new row at y = 240.
  const std::vector<cv::Rect> t = split_tiles(5, {1200, 720});
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[2], cv::Rect(800, 0, 400, 240));
  EXPECT_EQ(t[3], cv::Rect(0, 240, 400, 240));
  EXPECT_EQ(t[4], cv::Rect(400, 240, 400, 240));
  // 1201 / 3 = 400 leaves one column over: the fourth tile still starts a new row.
  EXPECT_EQ(split_tiles(5, {1201, 720})[3], cv::Rect(0, 240, 400, 240));
  const std::vector<cv::Rect> q = split_tiles(16, {1200, 720});
  // The last of 16 quarter tiles sits in column 3 and row 3: (3 * 300, 3 * 180) = (900, 540).
  EXPECT_EQ(q[15], cv::Rect(900, 540, 300, 180));
}

TEST(SplitTiles, BeyondSixteenEachTileIsAWindow) {
  const std::vector<cv::Rect> t = split_tiles(17, {800, 600});
  ASSERT_EQ(t.size(), 17u);
  // Above 16 sources every tile is the full 800 x 600 window stacked downwards, so the second one
  // starts at y = 600.
  EXPECT_EQ(t[1], cv::Rect(0, 600, 800, 600));
  EXPECT_TRUE(split_tiles(0, {800, 600}).empty());
  // With zero sources there is nothing to lay out, and the expected result for a 1 x 1 window is
  // no tiles either.
  EXPECT_TRUE(split_tiles(3, {1, 1}).empty());
}

TEST(SplitTiles, BoxesAndHits) {
  const SplitBoxes b = split_boxes({600, 360, 600, 360});
  // For the tile at (600, 360) the close box is 20 x 20, placed 25 in from the right edge (1200 -
  // 25 = 1175) and 5 down (365). The record box is 14 x 14 with an 8-pixel inset, and the mark
  // sits 2 pixels inside it.
  EXPECT_EQ(b.close, cv::Rect(1175, 365, 20, 20));
  EXPECT_EQ(b.record, cv::Rect(608, 368, 14, 14));
  EXPECT_EQ(b.recording_mark, cv::Rect(610, 370, 10, 10));
  const std::vector<cv::Rect> t = split_tiles(4, {1200, 720});
  // Tiles are half-open: (599, 359) is the last pixel of tile 0 and x = 600 already falls in tile
  // 1. x = 1200 lies past every tile and gives -1.
  EXPECT_EQ(split_tile_at(t, {599, 359}), 0);
  EXPECT_EQ(split_tile_at(t, {600, 359}), 1);
  EXPECT_EQ(split_tile_at(t, {10, 700}), 2);
  EXPECT_EQ(split_tile_at(t, {1200, 10}), -1);
}

std::string read_all(std::FILE* f) {
  // The reporter's writes left the stream at its end, so it must be rewound before reading. Lines
  // longer than the buffer are rebuilt from several fgets calls.
  std::rewind(f);
  std::string s;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) s += buf;
  return s;
}

TEST(SplitReporter, WritesOncePerChange) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // Each slot's last state is remembered. A repeat writes nothing and returns false, while a
  // change to a failure state writes one line and returns true. Going to kShown writes nothing but
  // still counts as a change, which is why the next kNoPicture on slot 1 is reported again.
  SplitReporter r;
  EXPECT_FALSE(r.report(0, SplitSlotState::kShown, f));
  EXPECT_TRUE(r.report(1, SplitSlotState::kNotRunning, f));
  EXPECT_FALSE(r.report(1, SplitSlotState::kNotRunning, f));
  EXPECT_TRUE(r.report(1, SplitSlotState::kNoPicture, f));
  EXPECT_FALSE(r.report(1, SplitSlotState::kNoPicture, f));
  EXPECT_FALSE(r.report(1, SplitSlotState::kShown, f));
  EXPECT_TRUE(r.report(1, SplitSlotState::kNoPicture, f));
  EXPECT_TRUE(r.report(3, SplitSlotState::kNoPicture, f));
  // kNotRunning is written as FAILED TO STREAM and kNoPicture as FAILED TO GRAB, each after the
  // slot number.
  EXPECT_EQ(read_all(f), "Error: 1 FAILED TO STREAM\nError: 1 FAILED TO GRAB\nError: 1 FAILED TO GRAB\nError: 3 FAILED TO GRAB\n");
  std::fclose(f);
}

// Holds the picture size, scale, fixed position, expected rectangle and expected interpolation. In
// these cases -1000000 in either coordinate centres the picture on both axes, while -999999 is
// taken as a real position.
struct PlacementCase {
  const char* name;
  double dw, dh, scale;
  cv::Point fixed;
  cv::Rect rect;
  int interpolation;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class DisplayPlacementTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(DisplayPlacementTable, SizesAndPlacesThePicture) {
  const PlacementCase& c = GetParam();
  // Every case uses a 1000 x 800 window. At scale 1 the centred 640 x 360 picture lands at ((1000
  // - 640) / 2, (800 - 360) / 2) = (180, 220).
  const DisplayPlacement p = display_placement(c.dw, c.dh, c.scale, {1000, 800}, c.fixed);
  EXPECT_EQ(p.rect, c.rect);
  EXPECT_EQ(p.interpolation, c.interpolation);
}

// Scale 1.5 gives 960 x 540 at (20, 130) and selects cubic interpolation, while reducing or
// keeping the size selects area. At scale 0.5, 641 x 361 becomes 320 x 180, so the halves are
// dropped. A NaN scale yields an empty rectangle at the window centre.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayPlacementTable,
    ::testing::Values(
        PlacementCase{"CentredAtScaleOne", 640, 360, 1, {-1000000, -1000000}, {180, 220, 640, 360}, cv::INTER_AREA},
        PlacementCase{"EnlargedBicubic", 640, 360, 1.5, {-1000000, -1000000}, {20, 130, 960, 540}, cv::INTER_CUBIC},
        PlacementCase{"ReducedByArea", 641, 361, 0.5, {-1000000, -1000000}, {340, 310, 320, 180}, cv::INTER_AREA},
        PlacementCase{"FixedPosition", 640, 360, 1, {-999999, 30}, {-999999, 30, 640, 360}, cv::INTER_AREA},
        PlacementCase{"OneCoordinateUnsetCentres", 640, 360, 1, {10, -1000000}, {180, 220, 640, 360}, cv::INTER_AREA},
        PlacementCase{"NoSize", 640, 360, std::nan(""), {-1000000, -1000000}, {500, 400, 0, 0}, cv::INTER_AREA}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
