// Dynamic colouring: strict tolerances, the last matching entry winning, the table's limits and
// editing helpers, the colour-pick click, and the bit-mask lookup against the plain loop over entries.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <random>
#include <vector>

#include "video/color_it.h"

namespace {

using Px = cv::Vec4b;

// One tolerance is used for all three colour channels. The replacement is taken channel by channel
// from a four-channel pixel, channel 0 being red.
ColorEntry entry(int r, int g, int b, int tol, Px replace) {
  ColorEntry e;
  e.r = r;
  e.g = g;
  e.b = b;
  e.tol_r = e.tol_g = e.tol_b = tol;
  e.rep_r = replace[0];
  e.rep_g = replace[1];
  e.rep_b = replace[2];
  e.rep_a = replace[3];
  return e;
}

// The rule as stated, entry by entry, for comparison.
void plain_color_it(cv::Mat& frame, const std::vector<ColorEntry>& entries) {
  // Every entry is tested against channels 0 to 2 with a strict less-than, and each later match
  // overwrites the pixel, so the last matching entry wins. Alpha is never compared, but it is
  // replaced.
  for (int i = 0; i < frame.rows; ++i)
    for (int j = 0; j < frame.cols; ++j) {
      Px& p = frame.at<Px>(i, j);
      const int r = p[0], g = p[1], b = p[2];
      for (const ColorEntry& e : entries)
        if (std::abs(r - e.r) < e.tol_r && std::abs(g - e.g) < e.tol_g && std::abs(b - e.b) < e.tol_b)
          p = Px(e.rep_r, e.rep_g, e.rep_b, e.rep_a);
    }
}

TEST(ColorIt, MatchesAndMisses) {
  struct Case {
    const char* label;
    std::vector<ColorEntry> entries;
    Px in, out;
  };
  const Px blue(0, 0, 255, 128), green(0, 255, 0, 255);
  // Worked cases: 231 is 24 from 255, and 24 < 24 is false, so the pixel is unchanged; 232 is 23
  // away and matches. A tolerance of 0 can never match. A pixel of 105 is within 50 of both 100
  // and 110, so the later green entry wins.
  const std::vector<Case> cases = {
      {"within 24 of red", {entry(255, 0, 0, 24, blue)}, {240, 10, 10, 255}, blue},
      {"24 away is not within", {entry(255, 0, 0, 24, blue)}, {231, 0, 0, 255}, {231, 0, 0, 255}},
      {"23 away is", {entry(255, 0, 0, 24, blue)}, {232, 23, 23, 9}, blue},
      {"every channel must match", {entry(255, 0, 0, 24, blue)}, {240, 10, 40, 255}, {240, 10, 40, 255}},
      {"tolerance 0 never matches", {entry(10, 10, 10, 0, blue)}, {10, 10, 10, 255}, {10, 10, 10, 255}},
      {"the later entry wins", {entry(100, 100, 100, 50, blue), entry(110, 110, 110, 50, green)}, {105, 105, 105, 1}, green},
      {"only the matching one", {entry(100, 100, 100, 50, blue), entry(10, 10, 10, 5, green)}, {105, 105, 105, 1}, blue},
      {"one channel's tolerance", {[] { ColorEntry e = entry(0, 0, 0, 1, {1, 2, 3, 4}); e.tol_g = 200; return e; }()},
       {0, 199, 0, 0}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ColorTable table;
    table.assign(c.entries);
    // The whole frame is one colour, and the last pixel, at row 1, column 2, is checked.
    cv::Mat frame(2, 3, CV_8UC4, cv::Scalar(c.in[0], c.in[1], c.in[2], c.in[3]));
    ColorItScratch scratch;
    color_it(frame, table, scratch);
    EXPECT_EQ(frame.at<Px>(1, 2), c.out);
  }
}

TEST(ColorIt, SameAsThePlainLoop) {
  // A fixed seed keeps the random frames the same on every run.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255), small(0, 60);
  for (int round = 0; round < 40; ++round) {
    // Rounds 0 to 19 use 1 to 58 entries, and rounds 20 to 39 use 64 to 121. The loop below also
    // caps each count at kMaxColorEntries.
    const int count = round < 20 ? 1 + round * 3 : 64 + (round - 20) * 3;  // both sides of 64
    std::vector<ColorEntry> entries;
    for (int k = 0; k < count && k < kMaxColorEntries; ++k) {
      ColorEntry e = entry(byte(random), byte(random), byte(random), 0, Px(byte(random), byte(random), byte(random), byte(random)));
      e.tol_r = small(random);
      e.tol_g = small(random);
      e.tol_b = small(random);
      entries.push_back(e);
    }
    // Pixels near the entries' colours as well as anywhere.
    cv::Mat frame(24, 33, CV_8UC4);
    for (int i = 0; i < frame.rows; ++i)
      for (int j = 0; j < frame.cols; ++j) {
        Px p(byte(random), byte(random), byte(random), byte(random));
        // On cells where row plus column is odd, the pixel lies within -30 to +30 of a random
        // entry's colour, with alpha 0, so many pixels match.
        if ((i + j) % 2) {
          // There is always at least one entry, so the modulo never divides by zero.
          const ColorEntry& e = entries[static_cast<size_t>(byte(random)) % entries.size()];
          p = Px(cv::saturate_cast<uchar>(e.r + small(random) - 30), cv::saturate_cast<uchar>(e.g + small(random) - 30),
                 cv::saturate_cast<uchar>(e.b + small(random) - 30), 0);
        }
        frame.at<Px>(i, j) = p;
      }
    ColorTable table;
    table.assign(entries);
    cv::Mat expected = frame.clone();
    plain_color_it(expected, entries);
    ColorItScratch scratch;
    color_it(frame, table, scratch);
    // An infinity norm of zero means every byte of every channel equals the plain loop's result.
    ASSERT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0) << count << " entries";
  }
}

TEST(ColorIt, ChangesRebuildTheLookup) {
  ColorTable table;
  ColorItScratch scratch;  // one scratch for every run, as a source keeps it
  const Px grey(50, 50, 50, 50);
  auto run = [&] {
    cv::Mat frame(1, 1, CV_8UC4, cv::Scalar(grey[0], grey[1], grey[2], grey[3]));
    color_it(frame, table, scratch);
    return frame.at<Px>(0, 0);
  };
  table.push(entry(50, 50, 50, 10, {1, 1, 1, 1}));
  EXPECT_EQ(run(), Px(1, 1, 1, 1));
  table.rewrite_newest(entry(50, 50, 50, 10, {2, 2, 2, 2}));
  EXPECT_EQ(run(), Px(2, 2, 2, 2));
  // The far entry at 200 does not touch grey. Rewriting it to 52, which is within 10 of 50, makes
  // it the last match, giving 4. Removing it falls back to 2, and clearing leaves grey unchanged.
  table.push(entry(200, 200, 200, 10, {3, 3, 3, 3}));
  EXPECT_EQ(run(), Px(2, 2, 2, 2));
  table.rewrite_newest(entry(52, 52, 52, 10, {4, 4, 4, 4}));
  EXPECT_EQ(run(), Px(4, 4, 4, 4));
  table.remove_newest();
  EXPECT_EQ(run(), Px(2, 2, 2, 2));
  table.clear();
  EXPECT_EQ(run(), grey);
  // A second table used with the same scratch gets its own lookup.
  ColorTable other;
  other.push(entry(50, 50, 50, 10, {9, 9, 9, 9}));
  cv::Mat frame(1, 1, CV_8UC4, cv::Scalar(grey[0], grey[1], grey[2], grey[3]));
  // Reusing the scratch with a different table still gives that table's result.
  color_it(frame, other, scratch);
  EXPECT_EQ(frame.at<Px>(0, 0), Px(9, 9, 9, 9));
}

// An empty table refuses remove and rewrite. Exactly 128 pushes succeed, and the 129th is refused,
// leaving the last entry as the one with r = 127. Assigning 300 entries keeps only 128.
TEST(ColorTable, Limits) {
  ColorTable table;
  EXPECT_FALSE(table.remove_newest());
  EXPECT_FALSE(table.rewrite_newest(ColorEntry()));
  for (int k = 0; k < kMaxColorEntries; ++k) ASSERT_TRUE(table.push(entry(k, 0, 0, 1, {})));
  EXPECT_FALSE(table.push(entry(1, 1, 1, 1, {})));
  EXPECT_EQ(table.count(), 128);
  EXPECT_EQ(table.entries().back().r, 127);
  std::vector<ColorEntry> many(300);
  table.assign(many);
  EXPECT_EQ(table.count(), 128);
  table.clear();
  EXPECT_EQ(table.count(), 0);
}

TEST(ColorTable, PickingAColour) {
  // x is a column and y is a row, so the picked pixel is at x = 5, y = 2.
  cv::Mat frame(4, 6, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  frame.at<Px>(2, 5) = Px(200, 100, 50, 9);
  ColorEntry settings = entry(0, 0, 0, 24, {10, 20, 30, 40});
  struct Case {
    int x, y, width, height;
    bool added;
  };
  // A click is accepted only if x and y are non-negative and below both the given width and height
  // and the frame's columns and rows.
  const std::vector<Case> cases = {
      {5, 2, 6, 4, true},  {-1, 2, 6, 4, false}, {5, -1, 6, 4, false}, {6, 2, 6, 4, false},
      {5, 2, 5, 4, false},  // outside the source's size
      {5, 2, 8, 8, true},   {7, 2, 8, 8, false},  // inside the size but outside the frame
  };
  for (const Case& c : cases) {
    ColorTable table;
    EXPECT_EQ(pick_color(table, frame, c.x, c.y, c.width, c.height, settings), c.added) << c.x << "," << c.y;
    if (!c.added) continue;
    ASSERT_EQ(table.count(), 1);
    // The picked entry takes its colour from the pixel, and its tolerances and replacement from
    // the settings.
    const ColorEntry& e = table.entries()[0];
    EXPECT_EQ(e.r, 200);
    EXPECT_EQ(e.g, 100);
    EXPECT_EQ(e.b, 50);
    EXPECT_EQ(e.tol_b, 24);
    EXPECT_EQ(e.rep_a, 40);
  }
}

// Tolerance 255 around black would match every black pixel, yet the three-channel frame stays
// black, so only four-channel frames are changed. An empty frame stays empty.
TEST(ColorIt, LeavesOtherFramesAlone) {
  ColorTable table;
  table.push(entry(0, 0, 0, 255, {9, 9, 9, 9}));
  ColorItScratch scratch;
  cv::Mat three(2, 2, CV_8UC3, cv::Scalar::all(0));
  color_it(three, table, scratch);
  EXPECT_EQ(three.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
  cv::Mat empty;
  color_it(empty, table, scratch);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
