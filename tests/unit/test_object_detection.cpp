// Object detection with the real OpenCV DNN module on a tiny network the test writes, whose boxes are
// known from the picture's cell geometry; decoding and suppression on hand-made rows; the names file;
// bad detector files; and the boxes drawn into a frame.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/object_detection.h"
#include "temp_work_dir.h"
#include "tiny_darknet.h"

namespace {

// Checks object detection end to end and in pieces: a tiny darknet network, written once per
// process, is loaded into an ObjectNet and run by Forward on drawn pictures, and decode_detections
// turns its output rows into kept boxes, a result class and a union box. Other tests feed
// decode_detections hand-built row matrices to pin down box arithmetic, suppression, class
// selection and the skipping of bad outputs. Further tests cover the names file, the label helpers
// and drawing. tiny_files and tiny_net hold statics, so the tiny files are written and the shared
// network is loaded on first use and then reused by later tests. Failed loads are checked to leave
// an earlier loaded network in place.
const tiny_darknet::Files& tiny_files() {
  // The lambda runs only on the first call; a failed write is reported there, and whatever
  // write_tiny left in f is returned from then on.
  static const tiny_darknet::Files files = [] {
    tiny_darknet::Files f;
    EXPECT_TRUE(tiny_darknet::write_tiny(process_temp_dir("tiny-net"), &f));
    return f;
  }();
  return files;
}

// An RGBA picture, black but for the given squares.
cv::Mat picture(cv::Size size, const std::vector<std::pair<cv::Rect, cv::Scalar>>& squares) {
  // Alpha is 255, so the background is opaque black; channel 0 takes the first Scalar component,
  // so kRed puts 255 in channel 0 of this RGBA picture.
  cv::Mat m(size, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  for (const auto& [rect, colour] : squares) cv::rectangle(m, rect, colour, cv::FILLED);
  return m;
}

// Both colours are opaque; magenta also sets channel 2, which the tiny network scores differently
// from red, as the threshold test below shows.
const cv::Scalar kRed(255, 0, 0, 255), kMagenta(255, 0, 255, 255);

// Cell (column, row) of the 13 x 13 grid in frame pixels.
cv::Rect2d cell_box(cv::Size frame, int column, int row, int columns = 1, int rows = 1) {
  // Cell size is the frame size over kCells: 416 over 13 gives 32 pixels, so cell (10, 0) spans x
  // 320 to 352, where the square at x 330 lies; a 640 x 360 frame gives cells of about 49.2 by
  // 27.7 pixels.
  const double w = frame.width / double(tiny_darknet::kCells), h = frame.height / double(tiny_darknet::kCells);
  return cv::Rect2d(column * w, row * h, columns * w, rows * h);
}

// Each of x, y, width and height is compared separately, which absorbs the gap between integer
// boxes and fractional cell edges.
bool near(const cv::Rect& got, const cv::Rect2d& want, double tolerance = 2) {
  return std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
         std::fabs(got.width - want.width) <= tolerance && std::fabs(got.height - want.height) <= tolerance;
}

// Holds everything one pass and decode produce, so a check can look at the raw outputs as well as
// at the decoded boxes.
struct Pass {
  // Starts at -2, a value no expected result uses, so an unset result cannot pass for -1, meaning
  // nothing found.
  int result = -2;
  std::vector<Detection> kept;
  cv::Rect union_box;
  std::vector<cv::Mat> outputs;
};

// Decoding runs even if Forward fails; any decode warning fails the test because each tiny-network
// output is expected to be a plain row matrix.
Pass detect(ObjectNet& net, const cv::Mat& frame, double threshold, const std::vector<bool>& selected) {
  Pass run;
  std::string reason, warning;
  EXPECT_TRUE(net.Forward(frame, &run.outputs, &reason)) << reason;
  run.result = decode_detections(run.outputs, frame.size(), threshold, selected, &run.kept, &run.union_box, &warning);
  EXPECT_EQ(warning, "");
  return run;
}

ObjectNet& tiny_net() {
  // Static, so every caller shares one network; a failed load is retried on the next call because
  // loaded() stays false.
  static ObjectNet net;
  if (!net.loaded()) {
    std::string reason, warning;
    EXPECT_TRUE(net.Load(tiny_files().cfg, tiny_files().weights, &reason, &warning)) << reason;
    EXPECT_EQ(warning, "");
  }
  return net;
}

TEST(ObjectNet, RedCellsAreFoundWhereTheyLie) {
  struct Case {
    const char* name;
    cv::Size frame;
    cv::Rect square;
    cv::Rect cells;  // columns and rows of the cells expected to fire; empty for none
  };
  // The square (100, 150, 100, 80) spans columns 3 to 6 and rows 4 to 7 of 32-pixel cells, sixteen
  // cells; on 640 x 360, x 256 and y 172 fall in column 5 and row 6.
  const Case cases[] = {
      {"one cell", {416, 416}, {330, 10, 20, 20}, {10, 0, 1, 1}},
      {"a block of 16 cells: 10 kept, the union over all", {416, 416}, {100, 150, 100, 80}, {3, 4, 4, 4}},
      {"a wide frame scaled to the input", {640, 360}, {256, 172, 28, 16}, {5, 6, 1, 1}},
      {"black", {416, 416}, {}, {}},
  };
  ObjectNet& net = tiny_net();
  ASSERT_TRUE(net.loaded());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat frame = picture(c.frame, {{c.square, kRed}});
    // Threshold 0.5 with both class flags set, so a box of either class that scores above 0.5 is
    // kept.
    const Pass run = detect(net, frame, 0.5, {true, true});
    if (c.cells.empty()) {
      // An all-black frame must give -1, no kept boxes and an empty union.
      EXPECT_EQ(run.result, -1);
      EXPECT_TRUE(run.kept.empty());
      EXPECT_TRUE(run.union_box.empty());
      continue;
    }
    EXPECT_EQ(run.result, 0);
    // The count is capped at kMaxStoredDetections, so the 16-cell block stores only that many
    // boxes, and each stored one must still match a cell.
    EXPECT_EQ(run.kept.size(), std::min<size_t>(static_cast<size_t>(c.cells.area()), kMaxStoredDetections));
    // Matched cells are recorded, so two stored boxes on the same cell fail the test.
    std::set<std::pair<int, int>> seen;
    for (const Detection& d : run.kept) {
      EXPECT_EQ(d.class_id, 0);
      // Red drives the class-0 score to exactly 1, and the confidence equals the class score,
      // since the decode tests show objectness plays no part.
      EXPECT_EQ(d.confidence, 1.0);
      bool matched = false;
      for (int column = c.cells.x; column < c.cells.x + c.cells.width; ++column)
        for (int row = c.cells.y; row < c.cells.y + c.cells.height; ++row)
          if (near(d.box, cell_box(c.frame, column, row))) {
            matched = true;
            EXPECT_TRUE(seen.insert({column, row}).second) << "one box per cell: " << d.box;
          }
      EXPECT_TRUE(matched) << d.box << " is none of the red cells";
    }
    // The union is checked against the whole block even when storage is capped, so it is built
    // from all detections, not only the stored ones.
    EXPECT_TRUE(near(run.union_box, cell_box(c.frame, c.cells.x, c.cells.y, c.cells.width, c.cells.height)))
        << run.union_box;
  }
}

TEST(ObjectNet, AClassScoreOfExactlyTheThresholdIsDiscarded) {
  ObjectNet& net = tiny_net();
  // A magenta cell has objectness 1, class 0 about 0 and class 1 (logit 0) exactly 0.5.
  const cv::Mat frame = picture({416, 416}, {{cv::Rect(40, 40, 10, 10), kMagenta}, {cv::Rect(300, 300, 10, 10), kRed}});
  {
    const Pass run = detect(net, frame, 0.5, {true, true});
    ASSERT_EQ(run.outputs.size(), 1u);
    const cv::Mat& rows = run.outputs[0];
    ASSERT_EQ(rows.cols, 7);
    ASSERT_EQ(rows.rows, 13 * 13 * 3);
    // Rows run by cell row, then cell column, then three anchors per cell, so the first anchor of
    // cell (1, 1) is row (1*13+1)*3 = 42; magenta at 40 to 50 pixels lies in cell 1, red at 300 in
    // cell 9.
    const float* magenta = rows.ptr<float>((1 * 13 + 1) * 3), *red = rows.ptr<float>((9 * 13 + 9) * 3);
    // Column 4 is objectness and columns 5 and 6 are the class scores; red also scores 0.5 for
    // class 1, yet it is kept only as class 0.
    EXPECT_EQ(magenta[4], 1.f);
    EXPECT_EQ(magenta[6], 0.5f);
    EXPECT_EQ(red[5], 1.f);
    EXPECT_EQ(red[6], 0.5f);
  }
  struct Case {
    double threshold;
    std::vector<bool> selected;
    int result;
    std::vector<std::pair<int, double>> kept;  // class, confidence
  };
  // At 0.5 magenta's class-1 score of exactly 0.5 is dropped; at 0.499 it comes through as a
  // second box; one flag leaves class 1 unselected; with class 0 unselected at 0.5 nothing
  // remains, giving -1.
  const Case cases[] = {
      {0.5, {true, true}, 0, {{0, 1.0}}},
      {0.499, {true, true}, 1, {{0, 1.0}, {1, 0.5}}},
      {0.499, {false, true}, 1, {{1, 0.5}}},
      {0.499, {true}, 0, {{0, 1.0}}},
      {0.5, {false, true}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", " << c.selected.size() << " flags");
    const Pass run = detect(net, frame, c.threshold, c.selected);
    EXPECT_EQ(run.result, c.result);
    // Order is checked too: red at 1.0 comes before magenta at 0.5.
    ASSERT_EQ(run.kept.size(), c.kept.size());
    for (size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_EQ(run.kept[i].class_id, c.kept[i].first);
      EXPECT_EQ(run.kept[i].confidence, c.kept[i].second);
    }
  }
}

// Rows of one output matrix: x, y, w, h, objectness, then the class scores.
cv::Mat rows_of(const std::vector<std::vector<float>>& rows) {
  // An empty list still gets seven columns, the width of a two-class row, so decode_detections
  // sees an empty output of the usual shape.
  cv::Mat m(static_cast<int>(rows.size()), rows.empty() ? 7 : static_cast<int>(rows[0].size()), CV_32F);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) m.at<float>(static_cast<int>(r), static_cast<int>(c)) = rows[r][c];
  return m;
}

TEST(ObjectDecode, SuppressionSelectionAndTheUnion) {
  // In a 1000 x 500 frame a row with centre (0.5, 0.5) and size (0.2, 0.1) becomes a 200 x 50 box
  // at x 500 - 100 = 400, y 250 - 25 = 225, as in the first case.
  const cv::Size frame(1000, 500);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<std::vector<float>> rows;
    double threshold;
    std::vector<bool> selected;
    int result;
    std::vector<std::pair<cv::Rect, double>> kept;
    cv::Rect union_box;
  };
  // Two boxes 250 pixels wide, shifted by 62.5, 93.75 or 125 pixels, overlap by about 0.6, 0.46 or
  // 0.33 of their union; the case names set the suppression limit at 0.4, so only the last pair
  // both survive.
  const Case cases[] = {
      {"the box from centre and size", {{0.5f, 0.5f, 0.2f, 0.1f, 1, 0.75f, 0}}, 0.5, {true}, 0,
       {{{400, 225, 200, 50}, 0.75}}, {400, 225, 200, 50}},
      {"two overlapping boxes of one class keep the more confident",
       {{0.5f, 0.5f, 0.25f, 0.25f, 1, 0.8f, 0}, {0.5625f, 0.5f, 0.25f, 0.25f, 1, 0.9f, 0}}, 0.5, {true, true}, 0,
       {{{437, 188, 250, 125}, 0.9}}, {437, 188, 250, 125}},
      {"an overlap of 0.46 is above 0.4",
       {{0.5f, 0.5f, 0.25f, 0.25f, 1, 0.8f, 0}, {0.59375f, 0.5f, 0.25f, 0.25f, 1, 0.9f, 0}}, 0.5, {true, true}, 0,
       {{{468, 188, 250, 125}, 0.9}}, {468, 188, 250, 125}},
      {"an overlap of 0.33 keeps both",
       {{0.5f, 0.5f, 0.25f, 0.25f, 1, 0.8f, 0}, {0.625f, 0.5f, 0.25f, 0.25f, 1, 0.9f, 0}}, 0.5, {true, true}, 0,
       {{{500, 188, 250, 125}, 0.9}, {{375, 188, 250, 125}, 0.8}}, {375, 188, 375, 125}},
      {"apart, both are kept, the more confident first",
       {{0.1f, 0.1f, 0.1f, 0.1f, 1, 0, 0.7f}, {0.8f, 0.8f, 0.1f, 0.1f, 1, 0.9f, 0}}, 0.5, {true, true}, 1,
       {{{750, 375, 100, 50}, 0.9}, {{50, 25, 100, 50}, 0.7}}, {50, 25, 800, 400}},
      {"an unselected class is dropped from the list and the result",
       {{0.1f, 0.1f, 0.1f, 0.1f, 1, 0.7f, 0}, {0.8f, 0.8f, 0.1f, 0.1f, 1, 0, 0.9f}}, 0.5, {true, false}, 0,
       {{{50, 25, 100, 50}, 0.7}}, {50, 25, 100, 50}},
      {"suppression runs over all classes before the selection",
       {{0.5f, 0.5f, 0.2f, 0.2f, 1, 0.8f, 0}, {0.5f, 0.5f, 0.2f, 0.2f, 1, 0, 0.9f}}, 0.5, {true, false}, -1, {}, {}},
      {"a class beyond the flags is not selected", {{0.5f, 0.5f, 0.2f, 0.2f, 1, 0, 0, 0.9f}}, 0.5, {true, true}, -1,
       {}, {}},
      {"a score equal to the threshold is discarded", {{0.5f, 0.5f, 0.2f, 0.2f, 1, 0.5f, 0}}, 0.5, {true}, -1, {}, {}},
      {"the objectness plays no part", {{0.5f, 0.5f, 0.2f, 0.1f, 0, 0.6f}}, 0.5, {true}, 0,
       {{{400, 225, 200, 50}, 0.6f}}, {400, 225, 200, 50}},
      {"a box off the frame counts, without a union", {{-0.5f, 0.5f, 0.2f, 0.1f, 1, 0.6f}}, 0.5, {true}, 0,
       {{{-600, 225, 200, 50}, 0.6f}}, {}},
      {"rows that are not numbers are skipped",
       {{nan, 0.5f, 0.2f, 0.1f, 1, 0.9f}, {0.5f, inf, 0.2f, 0.1f, 1, 0.9f}, {0.5f, 0.5f, 0.2f, 0.1f, 1, nan},
        {0.5f, 0.5f, 1e30f, 0.1f, 1, 0.9f}},
       0.5, {true}, -1, {}, {}},
  };
  // In the suppression-before-selection case the unselected class-1 box at 0.9 removes the
  // identical class-0 box at 0.8, so nothing is left and the result is -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Detection> kept;
    // Preset values show that decode_detections overwrites the union box and clears the warning
    // instead of keeping old contents.
    cv::Rect union_box(1, 2, 3, 4);
    std::string warning = "old";
    // The off-frame row has centre x -0.5, so x is -500 - 100 = -600; it is kept but leaves the
    // union empty; rows with NaN, infinity or a width of 1e30 are dropped.
    EXPECT_EQ(decode_detections({rows_of(c.rows)}, frame, c.threshold, c.selected, &kept, &union_box, &warning),
              c.result);
    EXPECT_EQ(warning, "");
    ASSERT_EQ(kept.size(), c.kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].box, c.kept[i].first);
      // Compared as floats because some expected confidences, such as 0.6f, are float literals
      // widened to double.
      EXPECT_FLOAT_EQ(static_cast<float>(kept[i].confidence), static_cast<float>(c.kept[i].second));
    }
    EXPECT_EQ(union_box, c.union_box);
  }
}

TEST(ObjectDecode, TenBoxesAreStoredTheUnionCoversAll) {
  // Twelve boxes in a row, falling confidence, classes 0, 1, 0, 1...
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 12; ++i) {
    const float confidence = 0.9f - i * 0.01f;
    // Centres step by 1/16 of 1600, so box i has x (i + 0.5) * 100 - 25 = 100 i + 25, width 50, y
    // 50 - 10 = 40 and height 20; odd i put their score in the class-1 column.
    rows.push_back({(i + 0.5f) / 16, 0.5f, 1.f / 32, 0.2f, 1, i % 2 ? 0 : confidence, i % 2 ? confidence : 0});
  }
  std::vector<Detection> kept;
  cv::Rect union_box;
  // A null warning pointer is accepted.
  const int result = decode_detections({rows_of(rows)}, cv::Size(1600, 100), 0.5, {true, true}, &kept, &union_box, nullptr);
  EXPECT_EQ(result, 1) << "the class of the last of all twelve";
  ASSERT_EQ(kept.size(), static_cast<size_t>(kMaxStoredDetections));
  // Stored boxes are the most confident in falling order, so they are boxes 0 onward, checked by
  // their x.
  for (int i = 0; i < kMaxStoredDetections; ++i) EXPECT_EQ(kept[static_cast<size_t>(i)].box.x, 100 * i + 25);
  // The union runs from box 0 at x 25 to the end of box 11 at 1125 + 50 = 1175, so it covers the
  // two boxes that were not stored.
  EXPECT_EQ(union_box, cv::Rect(25, 40, 1100 + 50, 20));
}

TEST(ObjectDecode, OutputsWithoutClassColumnsAreSkippedWithOneWarning) {
  const cv::Mat good = rows_of({{0.5f, 0.5f, 0.2f, 0.1f, 1, 0.75f}});
  const cv::Mat five = rows_of({{0.5f, 0.5f, 0.2f, 0.1f, 1}});
  const int shape[] = {1, 21, 13, 13};
  const cv::Mat four_d(4, shape, CV_32F, cv::Scalar(1));
  const cv::Mat doubles(1, 7, CV_64F, cv::Scalar(0.9));
  std::vector<Detection> kept;
  cv::Rect union_box;
  std::string warning;
  // Only good is a 2-D float matrix with class columns; five stops at objectness, four_d is a
  // four-dimensional blob and doubles is CV_64F, and all three are skipped behind a warning of one
  // line.
  EXPECT_EQ(decode_detections({five, good, four_d, doubles}, cv::Size(1000, 500), 0.5, {true}, &kept, &union_box,
                              &warning), 0);
  EXPECT_EQ(kept.size(), 1u);
  EXPECT_NE(warning, "");
  EXPECT_EQ(warning.find('\n'), std::string::npos) << "one warning";
  // An empty list of outputs finds nothing, clears the warning left by the previous call and
  // empties kept.
  EXPECT_EQ(decode_detections({}, cv::Size(1000, 500), 0.5, {true}, &kept, &union_box, &warning), -1);
  EXPECT_EQ(warning, "");
  EXPECT_TRUE(kept.empty());
}

// All names files share one per-process folder, so each case needs its own file name.
std::string names_path(const char* name) { return process_temp_dir("names") + "/" + name; }

TEST(ObjectNames, TheNamesFile) {
  // A two-byte UTF-8 character, used to check that cuts fall on character boundaries.
  const std::string e_acute = "\xc3\xa9";
  const std::string long_ascii(300, 'a');
  // 253 bytes then a two-byte character across the limit: the character goes.
  const std::string across = std::string(253, 'b') + e_acute + "cc";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> names;
    bool warned;
  };
  std::string many, exactly;
  std::vector<std::string> first_1024;
  // Builds n0 to n1029: many holds all 1030, exactly stops at kMaxClassNames, and first_1024 is
  // what both must yield.
  for (int i = 0; i < 1030; ++i) {
    many += "n" + std::to_string(i) + "\n";
    if (i < kMaxClassNames) {
      exactly += "n" + std::to_string(i) + "\n";
      first_1024.push_back("n" + std::to_string(i));
    }
  }
  // Long lines are cut to 254 bytes; in across the character that would straddle that limit is
  // dropped with the rest of the line, leaving 253 bytes.
  const Case cases[] = {
      {"plain lines", "bird\ncat\n", {"bird", "cat"}, false},
      {"line ends removed, the last line without one", "bird\r\nsquirrel\r\nbear", {"bird", "squirrel", "bear"}, false},
      {"empty lines keep their place", "a\n\nc\n", {"a", "", "c"}, false},
      {"long lines cut", long_ascii + "\nb\n", {std::string(254, 'a'), "b"}, false},
      {"cut on a character boundary", across + "\n" + e_acute + "\n", {std::string(253, 'b'), e_acute}, false},
      {"exactly 1024 names", exactly, first_1024, false},
      {"more than 1024 names", many, first_1024, true},
      {"empty", "", {}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = names_path(("names" + std::to_string(n++)).c_str());
    ASSERT_TRUE(tiny_darknet::write_file(path, c.text));
    // Prefilled to show that a read replaces the list rather than adding to it.
    std::vector<std::string> names = {"old"};
    std::string warning = "old";
    EXPECT_TRUE(read_class_names(path, &names, &warning));
    EXPECT_EQ(names, c.names);
    // Only too many names gives a warning; cut lines and an empty file do not.
    EXPECT_EQ(!warning.empty(), c.warned) << warning;
  }
  // A missing file and a folder both fail and leave names empty.
  for (const std::string& path : {names_path("missing"), process_temp_dir("a-folder")}) {
    std::vector<std::string> names = {"old"};
    std::string warning;
    EXPECT_FALSE(read_class_names(path, &names, &warning)) << path;
    EXPECT_TRUE(names.empty());
  }
}

TEST(ObjectNames, WatchedClassesAndLabels) {
  const std::vector<std::string> names = {"Bird", "cat", "SQUIRREL", "animal ", "Animal", "birds"};
  // Matching ignores case but not extra characters, so "animal " with its trailing space and
  // "birds" are not picked, and picked names keep their own spelling.
  EXPECT_EQ(default_watched_classes(names), (std::vector<std::string>{"Bird", "SQUIRREL", "Animal"}));
  // One flag per name, set where a wanted name equals it; "dog" is in no name and adds nothing.
  EXPECT_EQ(class_selection(names, {"cat", "Animal", "dog"}),
            (std::vector<bool>{false, true, false, false, true, false}));
  EXPECT_EQ(class_label(names, 1), "cat");
  // Ids past the end, and any id when there are no names, fall back to "class N".
  EXPECT_EQ(class_label(names, 6), "class 6");
  EXPECT_EQ(class_label({}, 0), "class 0");
  // The confidence is printed with six decimals after the label.
  EXPECT_EQ(detection_label(names, Detection{{}, 0, 0.75}), "Bird (0.750000)");
  EXPECT_EQ(detection_label(names, Detection{{}, 9, 1}), "class 9 (1.000000)");
  // The 1920 x 1080 frame is shown at half size in a 960 x 540 area at (100, 50): x 100 + 192/2 =
  // 196, y 50 + 108/2 = 104, size 384/2 by 216/2.
  EXPECT_EQ(displayed_box({192, 108, 384, 216}, {1920, 1080}, {100, 50, 960, 540}), cv::Rect(196, 104, 192, 108));
}

TEST(ObjectDraw, BoxesAndLabelsAreDrawnIntoTheFrame) {
  cv::Mat frame(100, 200, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  draw_detections(frame, {Detection{cv::Rect(20, 40, 50, 30), 0, 0.5}}, {"bird"});
  const cv::Vec4b white(255, 255, 255, 255), black(0, 0, 0, 255);
  // The 50 x 30 box at (20, 40) has its outline over x 20 to 69 and y 40 to 69, so its corners and
  // the top midpoint are white.
  for (const cv::Point p : {cv::Point(20, 40), cv::Point(69, 40), cv::Point(20, 69), cv::Point(69, 69), cv::Point(45, 40)})
    EXPECT_EQ(frame.at<cv::Vec4b>(p), white) << p;
  // Pixels just inside and just outside each edge stay black, so the outline is one pixel wide and
  // the box is not filled.
  for (const cv::Point p : {cv::Point(45, 41), cv::Point(68, 55), cv::Point(70, 55), cv::Point(45, 70), cv::Point(19, 55)})
    EXPECT_EQ(frame.at<cv::Vec4b>(p), black) << p << ": a one-pixel outline";
  // The label stands on a line 4 pixels above the box, anti-aliased: strong and faint whites.
  cv::Mat red;
  // The label band, rows 20 to 36 above the box top at 40, must hold both near-white and dim
  // pixels in channel 0.
  cv::extractChannel(frame(cv::Rect(20, 20, 150, 17)), red, 0);
  EXPECT_GT(cv::countNonZero(red > 200), 0);
  EXPECT_GT(cv::countNonZero((red > 0) & (red < 100)), 0);
  // Rows 0 to 14 must stay untouched, which bounds how high the label reaches.
  cv::extractChannel(frame(cv::Rect(0, 0, 200, 15)), red, 0);
  EXPECT_EQ(cv::countNonZero(red), 0) << "nothing far above the label";
  // Another kind of picture is left alone.
  cv::Mat grey(10, 10, CV_8UC1, cv::Scalar(0));
  // A single-channel frame gets no drawing at all.
  draw_detections(grey, {Detection{cv::Rect(1, 1, 5, 5), 0, 0.5}}, {});
  EXPECT_EQ(cv::countNonZero(grey), 0);
}

// Writes `cfg` and `weights` (null: no such file) into a fresh folder.
tiny_darknet::Files files_of(const std::string* cfg, const std::string* weights) {
  // Paths are returned even for a file that is not written, so Load can be pointed at a missing
  // file.
  const std::string dir = process_temp_dir("bad-net");
  tiny_darknet::Files f{dir + "/net.cfg", dir + "/net.weights"};
  if (cfg) {
    EXPECT_TRUE(tiny_darknet::write_file(f.cfg, *cfg));
  }
  if (weights) {
    EXPECT_TRUE(tiny_darknet::write_file(f.weights, *weights));
  }
  return f;
}

TEST(ObjectNet, BadDetectorFilesFailWithAReasonAndKeepTheLoadedNetwork) {
  // A good description and good weights; each case replaces one of them with something broken or
  // leaves it out.
  const std::string good_cfg = tiny_darknet::net_cfg() + tiny_darknet::head_cfg();
  const std::string good_weights = tiny_darknet::weights_bytes(tiny_darknet::head_weights(3, true));
  // The length is given so the embedded zero byte stays in the string.
  const std::string garbage("\x7f\x00\xff\x12[conv\x01\n\xfe\xfe", 12);
  const std::string net_only = tiny_darknet::net_cfg();
  const std::string unknown = tiny_darknet::net_cfg() + "[warp]\nsize=3\n";
  const std::string no_filters = tiny_darknet::net_cfg() + "[convolutional]\nfilters=0\nsize=1\n";
  const std::string empty_cfg;
  struct Case {
    const char* name;
    const std::string* cfg;
    const std::string* weights;
  };
  const Case cases[] = {
      {"no description", nullptr, &good_weights},
      {"no weights", &good_cfg, nullptr},
      {"garbage description", &garbage, &good_weights},
      {"empty description", &empty_cfg, &good_weights},
      {"a description without layers", &net_only, &good_weights},
      {"an unknown layer", &unknown, &good_weights},
      {"a convolution without filters", &no_filters, &good_weights},
  };
  ObjectNet net;
  std::string reason, warning;
  // The good network is loaded first, so each failed load can be checked to leave it in place.
  ASSERT_TRUE(net.Load(tiny_files().cfg, tiny_files().weights, &reason, &warning)) << reason;
  const std::vector<std::string> names = net.output_names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tiny_darknet::Files f = files_of(c.cfg, c.weights);
    reason.clear();
    EXPECT_FALSE(net.Load(f.cfg, f.weights, &reason, &warning));
    // The reason must name the folder of the files; a missing weights file matches as well, since
    // both files share that folder.
    EXPECT_NE(reason.find(f.cfg.substr(0, f.cfg.rfind('/'))), std::string::npos) << "a reason naming the file: " << reason;
    EXPECT_TRUE(net.loaded()) << "the network loaded before stays";
    EXPECT_EQ(net.output_names(), names);
  }
  // A folder in place of a file.
  EXPECT_FALSE(net.Load(process_temp_dir("cfg-folder"), tiny_files().weights, &reason, &warning));
  // A folder given as the description path fails with some reason.
  EXPECT_NE(reason, "");
  // Nothing loaded: no pass.
  ObjectNet empty;
  std::vector<cv::Mat> outputs;
  // An ObjectNet that was never loaded refuses a pass and says why.
  EXPECT_FALSE(empty.Forward(picture({416, 416}, {}), &outputs, &reason));
  EXPECT_NE(reason, "");
  // Forward rejects a float frame even on a loaded network.
  EXPECT_FALSE(net.Forward(cv::Mat(10, 10, CV_32FC4), &outputs, &reason)) << "not an 8-bit picture";
}

TEST(ObjectNet, ShortWeightsFailOrWarn) {
  const std::string good_cfg = tiny_darknet::net_cfg() + tiny_darknet::head_cfg();
  const std::string full = tiny_darknet::weights_bytes(tiny_darknet::head_weights(3, true));
  // A header with no weights, full weights four bytes short, and three stray bytes; each may be
  // refused, or loaded with a warning.
  const std::string cases[] = {tiny_darknet::header_only_weights(), full.substr(0, full.size() - 4), "\x01\x02\x03"};
  for (const std::string& weights : cases) {
    SCOPED_TRACE(testing::Message() << weights.size() << " bytes of weights");
    const tiny_darknet::Files f = files_of(&good_cfg, &weights);
    ObjectNet net;
    std::string reason, warning;
    // When such weights load, a pass and a decode still run, with their results unchecked, so a
    // network built on incomplete weights gets exercised.
    if (net.Load(f.cfg, f.weights, &reason, &warning)) {
      EXPECT_NE(warning, "") << "a network that reads past the end of its weights";
      std::vector<cv::Mat> outputs;
      std::vector<Detection> kept;
      cv::Rect union_box;
      if (net.Forward(picture({416, 416}, {{cv::Rect(0, 0, 50, 50), kRed}}), &outputs, &reason))
        decode_detections(outputs, {416, 416}, 0.5, {true, true}, &kept, &union_box, &warning);
    } else {
      EXPECT_NE(reason, "");
    }
  }
}

TEST(ObjectNet, OutputNamesFollowEachLoad) {
  const std::string dir = process_temp_dir("bench-net");
  tiny_darknet::Files bench, small;
  ASSERT_TRUE(tiny_darknet::write_bench(dir, &bench));
  ASSERT_TRUE(tiny_darknet::write_bench(process_temp_dir("small-bench-net"), &small, 1, 4));
  // A head without its yolo layer ends in a plain convolution, whose output is no list of rows.
  const std::string headless_cfg = tiny_darknet::net_cfg() + "[maxpool]\nsize=32\nstride=32\npadding=0\n\n"
                                   "[convolutional]\nfilters=21\nsize=1\nstride=1\npad=0\nactivation=linear\n";
  // files_of writes only the description here; the weights are written next.
  const tiny_darknet::Files headless = files_of(&headless_cfg, nullptr);
  ASSERT_TRUE(tiny_darknet::write_file(headless.weights, tiny_darknet::weights_bytes(tiny_darknet::head_weights(3, true))));

  ObjectNet net;
  std::string reason, warning;
  ASSERT_TRUE(net.Load(tiny_files().cfg, tiny_files().weights, &reason, &warning)) << reason;
  // The tiny network's output names, kept to show that later loads replace them and that reloading
  // restores them.
  const std::vector<std::string> tiny_names = net.output_names();
  ASSERT_EQ(tiny_names.size(), 1u);

  ASSERT_TRUE(net.Load(bench.cfg, bench.weights, &reason, &warning)) << reason;
  EXPECT_EQ(warning, "") << "the bench weights are complete";
  ASSERT_TRUE(net.Load(small.cfg, small.weights, &reason, &warning)) << reason;
  EXPECT_EQ(warning, "");
  // Loading another network replaces the single output name.
  ASSERT_EQ(net.output_names().size(), 1u);
  EXPECT_NE(net.output_names(), tiny_names);
  std::vector<cv::Mat> outputs;
  ASSERT_TRUE(net.Forward(picture({640, 360}, {{cv::Rect(0, 0, 100, 100), kRed}}), &outputs, &reason)) << reason;
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].cols, 7);
  std::vector<Detection> kept;
  cv::Rect union_box;
  // The small bench yields seven-column rows, yet no score passes 0.5.
  EXPECT_EQ(decode_detections(outputs, {640, 360}, 0.5, {true, true}, &kept, &union_box, &warning), -1)
      << "zero weights score 0.25";

  ASSERT_TRUE(net.Load(headless.cfg, headless.weights, &reason, &warning)) << reason;
  ASSERT_EQ(net.output_names().size(), 1u);
  EXPECT_NE(net.output_names(), tiny_names);
  ASSERT_TRUE(net.Forward(picture({416, 416}, {}), &outputs, &reason)) << reason;
  // The headless network's only output is four-dimensional, so decoding skips it, finds nothing
  // and warns.
  EXPECT_EQ(decode_detections(outputs, {416, 416}, 0.5, {true, true}, &kept, &union_box, &warning), -1);
  EXPECT_NE(warning, "") << "a four-dimensional output is skipped";

  // Reloading the tiny network after the others restores its output names, and it finds a red cell
  // again.
  ASSERT_TRUE(net.Load(tiny_files().cfg, tiny_files().weights, &reason, &warning)) << reason;
  EXPECT_EQ(net.output_names(), tiny_names);
  EXPECT_EQ(detect(net, picture({416, 416}, {{cv::Rect(40, 40, 10, 10), kRed}}), 0.5, {true, true}).result, 0);
}

}  // namespace
