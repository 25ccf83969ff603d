// Rectangle shapes: layer order, hidden shapes, erasing clipped to the frame, colours through cairo
// with red kept in channel 0, and the cap on how many are drawn.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <vector>

#include "video/cairo_paint.h"
#include "video/shapes.h"

namespace {

// The arguments are x then y, while cv::Mat::at takes row then column.
cv::Vec4b at(const cv::Mat& m, int x, int y) { return m.at<cv::Vec4b>(y, x); }

const cv::Vec4b kBackground(5, 6, 7, 255);

// A filled rectangle whose fill and line share one colour, with colour[0] going to the red fields.
ShapeRectangle filled(int x, int y, int w, int h, int layer, cv::Vec4b colour) {
  ShapeRectangle s;
  s.x = x;
  s.y = y;
  s.w = w;
  s.h = h;
  s.layer = layer;
  s.filled = true;
  s.fill_r = s.line_r = colour[0];
  s.fill_g = s.line_g = colour[1];
  s.fill_b = s.line_b = colour[2];
  s.fill_a = s.line_a = colour[3];
  return s;
}

// frame is declared before cairo, so it exists when CairoOverMat wraps it. draw flushes so cairo's
// pending drawing reaches the Mat before any pixel is read.
struct Canvas {
  cv::Mat frame{20, 30, CV_8UC4, cv::Scalar(kBackground)};
  CairoOverMat cairo{frame};
  int draw(const std::vector<ShapeRectangle>& shapes) {
    const int n = draw_shapes(frame, cairo.get(), shapes);
    flush_target(cairo.get());
    return n;
  }
};

TEST(Shapes, DrawnByLayerWhateverTheListOrder) {
  Canvas c;
  const cv::Vec4b red(255, 0, 0, 255), blue(0, 0, 255, 255);
  c.draw({filled(2, 2, 10, 10, 1, red), filled(2, 2, 10, 10, 0, blue)});
  // Layer 1 is drawn over layer 0 even though it is listed first.
  EXPECT_EQ(at(c.frame, 6, 6), red);
}

TEST(Shapes, HiddenAndOutOfRangeLayersAreNotDrawn) {
  Canvas c;
  ShapeRectangle hidden = filled(2, 2, 4, 4, 0, {255, 0, 0, 255});
  hidden.hidden = true;
  const int n = c.draw({hidden, filled(10, 2, 4, 4, 7, {255, 0, 0, 255}), filled(10, 2, 4, 4, -1, {255, 0, 0, 255})});
  // The hidden shape and the shapes on layers 7 and -1 are neither drawn nor counted.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(at(c.frame, 3, 3), kBackground);
  EXPECT_EQ(at(c.frame, 11, 3), kBackground);
}

TEST(Shapes, OutlineOnlyUnlessFilled) {
  Canvas c;
  ShapeRectangle s = filled(4, 4, 10, 8, 0, {0, 255, 0, 255});
  s.filled = false;
  s.thickness = 2;
  c.draw({s});
  // With thickness 2, column 4 is on the left edge, and (9, 8) inside keeps the background.
  EXPECT_EQ(at(c.frame, 4, 8), cv::Vec4b(0, 255, 0, 255));
  EXPECT_EQ(at(c.frame, 9, 8), kBackground);
}

TEST(Shapes, FillAndLineColoursKeepRedInChannelZero) {
  Canvas c;
  ShapeRectangle s = filled(4, 4, 10, 8, 0, {250, 20, 10, 255});
  s.line_r = 1;
  s.line_g = 2;
  s.line_b = 200;
  s.thickness = 2;
  c.draw({s});
  EXPECT_EQ(at(c.frame, 9, 8), cv::Vec4b(250, 20, 10, 255));
  // The interior takes the fill colour and the edge the line colour, each with r in channel 0.
  EXPECT_EQ(at(c.frame, 4, 8), cv::Vec4b(1, 2, 200, 255));
}

TEST(Shapes, EraseClearsTheRectangleClippedToTheFrame) {
  Canvas c;
  ShapeRectangle s;
  s.erase = true;
  s.x = 25;
  s.y = -5;
  s.w = 100;
  s.h = 10;
  // x 25..124 and y -5..4 clip to columns 25..29 and rows 0..4. These become all zero, alpha
  // included.
  c.draw({s});
  int wrong = 0;
  for (int y = 0; y < c.frame.rows; ++y)
    for (int x = 0; x < c.frame.cols; ++x)
      wrong += at(c.frame, x, y) != (x >= 25 && y < 5 ? cv::Vec4b(0, 0, 0, 0) : kBackground);
  EXPECT_EQ(wrong, 0);
}

TEST(Shapes, EraseAndPaintFollowTheLayers) {
  Canvas c;
  ShapeRectangle erase;
  erase.erase = true;
  erase.x = erase.y = 0;
  erase.w = erase.h = 10;
  erase.layer = 2;
  c.draw({erase, filled(0, 0, 10, 10, 1, {255, 0, 0, 255})});
  // The erase on layer 2 runs after the paint on layer 1, so the red is wiped.
  EXPECT_EQ(at(c.frame, 5, 5), cv::Vec4b(0, 0, 0, 0));
}

TEST(Shapes, OnlyTheFirst1024AreDrawn) {
  Canvas c;
  // kMaxShapes invisible 1 x 1 shapes fill the cap, so the red one after them is dropped.
  std::vector<ShapeRectangle> shapes(kMaxShapes, filled(0, 0, 1, 1, 0, {0, 0, 0, 0}));
  shapes.push_back(filled(10, 10, 4, 4, 0, {255, 0, 0, 255}));
  c.draw(shapes);
  EXPECT_EQ(at(c.frame, 11, 11), kBackground);
}

TEST(Shapes, UnusableFramesAreLeftAlone) {
  cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(3));
  // A single-channel frame is not drawn on and gives a count of 0.
  EXPECT_EQ(draw_shapes(grey, nullptr, {filled(0, 0, 2, 2, 0, {255, 0, 0, 255})}), 0);
  cv::Mat frame(4, 4, CV_8UC4, cv::Scalar(kBackground));
  ShapeRectangle erase;
  erase.erase = true;
  erase.w = erase.h = 2;
  // Without a context only erasing works.
  EXPECT_EQ(draw_shapes(frame, nullptr, {filled(2, 2, 2, 2, 0, {255, 0, 0, 255}), erase}), 1);
  EXPECT_EQ(at(frame, 3, 3), kBackground);
  EXPECT_EQ(at(frame, 1, 1), cv::Vec4b(0, 0, 0, 0));
}

}  // namespace
