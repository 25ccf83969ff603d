// Source effects: neutral settings touch nothing, the channel steps in their order, flips, the zoom
// box cut at the frame's edges, and the digital zoom window with its pan limits.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "video/filters.h"
#include "video/video_effects.h"

namespace {

using Px = cv::Vec4b;

// Pixel (i, j) holds (j, i, 7, 200).
cv::Mat numbered(int rows, int cols) {
  // Channel 0 carries the column and channel 1 the row, so any output pixel shows where it came
  // from. The values stay exact only up to 256 rows and columns, since Vec4b holds bytes.
  cv::Mat m(rows, cols, CV_8UC4);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) m.at<Px>(i, j) = Px(j, i, 7, 200);
  return m;
}

// Default settings count as neutral, and a zoom below 1 counts as no zoom, so the frame must keep
// both its buffer and every byte.
TEST(VideoEffects, NeutralSettingsLeaveTheFrameAsItWas) {
  cv::Mat frame = numbered(6, 9);
  const cv::Mat before = frame.clone();
  const uchar* data = frame.data;
  EffectScratch scratch;
  EffectSettings s;
  s.zoom = 0.5;  // below 1: no zoom
  video_effects(frame, s, scratch);
  EXPECT_EQ(frame.data, data);
  EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0);
}

// The cases imply neutral values of 0.5 for contrast and brightness and 1 for each gain. Contrast
// rounds and gains truncate: 101 × 1.5 = 151.5 gives 152 under contrast but 151 under a gain.
// Results stay in 0..255, and alpha turns 255 only when brightness moves. In "all three", channel
// 2 goes 200 × 1.5 = 300, held at 255, then is halved to 127 and raised by 20 to 147.
TEST(VideoEffects, ChannelStepsInOrder) {
  struct Case {
    const char* label;
    double contrast, gains[4], brightness;
    Px in, out;
  };
  const std::vector<Case> cases = {
      // x1.5 rounded: (15, 150, 255, 75); blue halved, truncated: 127; +20, alpha opaque.
      {"all three", 0.75, {1, 1, 0.5, 1}, 0.55, {10, 100, 200, 50}, {35, 170, 147, 255}},
      {"contrast only, alpha too", 0.75, {1, 1, 1, 1}, 0.5, {10, 101, 200, 50}, {15, 152, 255, 75}},
      {"gains only", 0.5, {0.5, 1.5, 2, 0.5}, 0.5, {101, 101, 200, 51}, {50, 151, 255, 25}},
      {"brightness after gains", 0.5, {0, 1, 1, 1}, 0.25, {200, 150, 30, 51}, {0, 50, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EffectSettings s;
    s.contrast = c.contrast;
    for (int k = 0; k < 4; ++k) s.gains[k] = c.gains[k];
    s.brightness = c.brightness;
    cv::Mat frame(3, 5, CV_8UC4, cv::Scalar(c.in[0], c.in[1], c.in[2], c.in[3]));
    EffectScratch scratch;
    video_effects(frame, s, scratch);
    // (2, 4) is the last pixel of the 3 x 5 frame, and the fill is uniform, so it stands for every
    // pixel.
    EXPECT_EQ(frame.at<Px>(2, 4), c.out);
  }
}

// Saturation 0 sets each colour channel to the largest one, 200, which is the HSV value, and alpha
// comes back as 255. Intensity 0.5 then halves that largest channel from 200 to 100.
TEST(VideoEffects, HsvStepsRunWhenNotNeutral) {
  EffectSettings s;
  s.saturation = 0;
  cv::Mat frame(2, 2, CV_8UC4, cv::Scalar(200, 100, 50, 7));
  EffectScratch scratch;
  video_effects(frame, s, scratch);
  EXPECT_EQ(frame.at<Px>(1, 1), Px(200, 200, 200, 255));
  s = EffectSettings();
  s.intensity = 0.5;
  frame.setTo(cv::Scalar(200, 100, 50, 7));
  video_effects(frame, s, scratch);
  EXPECT_EQ(frame.at<Px>(0, 0)[3], 255);
  EXPECT_EQ(frame.at<Px>(0, 0)[0], 100);
}

// A horizontal flip brings column 3 to the top left, a vertical one brings row 2, and both bring
// (3, 2). The frame size never changes.
TEST(VideoEffects, Flips) {
  struct Case {
    int h, v;
    Px top_left;
  };
  // A 3 x 4 picture: the corner pixels hold their own coordinates.
  for (const Case& c : std::vector<Case>{{1, 0, {3, 0, 7, 200}}, {0, 1, {0, 2, 7, 200}}, {1, 1, {3, 2, 7, 200}}, {0, 0, {0, 0, 7, 200}}}) {
    EffectSettings s;
    s.flip_horizontal = c.h;
    s.flip_vertical = c.v;
    cv::Mat frame = numbered(3, 4);
    EffectScratch scratch;
    video_effects(frame, s, scratch);
    EXPECT_EQ(frame.at<Px>(0, 0), c.top_left) << c.h << c.v;
    EXPECT_EQ(frame.size(), cv::Size(4, 3));
  }
}

// The frame position is the box minus the picture origin (image_sx, image_sy), so x 102, y 51
// starts at column 2, row 1. Only the part inside the frame is kept, and it is resized to the
// display size: "cut at the right edge" keeps columns 6 and 7 of its 10, and a display width of
// 2.9 gives 2 columns. A box wholly outside, a zero display size or a negative width leaves the
// frame as it was.
TEST(VideoEffects, ZoomBox) {
  struct Case {
    const char* label;
    int x, y, w, h;
    double dw, dh;
    cv::Size size;
    Px top_left, bottom_right;
  };
  // The picture's origin is (100, 50); the frame is 8 x 8.
  const std::vector<Case> cases = {
      {"inside, same size", 102, 51, 4, 2, 4, 2, {4, 2}, {2, 1, 7, 200}, {5, 2, 7, 200}},
      {"cut at the right edge", 106, 50, 10, 1, 2.9, 1, {2, 1}, {6, 0, 7, 200}, {7, 0, 7, 200}},
      {"cut at the left edge", 98, 50, 4, 1, 2, 1, {2, 1}, {0, 0, 7, 200}, {1, 0, 7, 200}},
      {"enlarged twice", 100, 50, 2, 1, 4, 2, {4, 2}, {0, 0, 7, 200}, {1, 0, 7, 200}},
      {"outside the frame", 200, 50, 4, 4, 4, 4, {8, 8}, {0, 0, 7, 200}, {7, 7, 7, 200}},
      {"no display size", 102, 51, 4, 2, 0, 2, {8, 8}, {0, 0, 7, 200}, {7, 7, 7, 200}},
      {"negative box", 102, 51, -4, 2, 4, 2, {8, 8}, {0, 0, 7, 200}, {7, 7, 7, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EffectSettings s;
    s.zoom_box_display = 1;
    s.image_sx = 100;
    s.image_sy = 50;
    s.zoom_box_x = c.x;
    s.zoom_box_y = c.y;
    s.zoom_box_w = c.w;
    s.zoom_box_h = c.h;
    s.display_width = c.dw;
    s.display_height = c.dh;
    cv::Mat frame = numbered(8, 8);
    EffectScratch scratch;
    video_effects(frame, s, scratch);
    ASSERT_EQ(frame.size(), c.size);
    EXPECT_EQ(frame.at<Px>(0, 0), c.top_left);
    EXPECT_EQ(frame.at<Px>(c.size.height - 1, c.size.width - 1), c.bottom_right);
  }
}

// The expected (4, 0) is the pixel that the flip moved into column 0. Had the box been cut before
// the flip, the flip would have had only a single pixel to work on and could not have produced it.
TEST(VideoEffects, ZoomBoxComesAfterTheFlips) {
  EffectSettings s;
  s.flip_horizontal = 1;
  s.zoom_box_display = 1;
  s.zoom_box_w = s.zoom_box_h = 1;
  s.display_width = s.display_height = 1;
  cv::Mat frame = numbered(2, 5);
  EffectScratch scratch;
  video_effects(frame, s, scratch);
  ASSERT_EQ(frame.size(), cv::Size(1, 1));
  EXPECT_EQ(frame.at<Px>(0, 0), Px(4, 0, 7, 200));
}

// Every round must end with frame pointing into scratch.boxed, in the same allocation each time.
// The zoom of 2, which runs after the box, still leaves its 4 x 4 result in that buffer.
TEST(VideoEffects, ZoomBoxKeepsItsBuffer) {
  EffectSettings s;
  s.zoom_box_display = 1;
  s.zoom_box_x = 1;
  s.zoom_box_w = s.zoom_box_h = 2;
  s.display_width = s.display_height = 4;
  s.flip_horizontal = 1;
  s.zoom = 2;
  EffectScratch scratch;
  const uchar* boxed = nullptr;
  for (int round = 0; round < 3; ++round) {
    cv::Mat frame = numbered(6, 6);
    video_effects(frame, s, scratch);
    ASSERT_EQ(frame.size(), cv::Size(4, 4));
    // Flipped: columns 5..0; the box takes flipped columns 1, 2 (pixels 4, 3), doubled to 4 4 3 3;
    // the zoom doubles again and keeps the middle: 4 4 4 3.
    EXPECT_EQ(frame.at<Px>(0, 0)[0], 4);
    EXPECT_EQ(frame.at<Px>(0, 3)[0], 3);
    if (round == 0) boxed = scratch.boxed.data;
    EXPECT_EQ(frame.data, boxed);
    EXPECT_EQ(scratch.boxed.data, boxed);
  }
  // The box taken again from a frame that is the box's own buffer.
  cv::Mat frame = numbered(6, 6);
  s = EffectSettings();
  s.zoom_box_display = 1;
  s.zoom_box_w = s.zoom_box_h = 4;
  s.display_width = s.display_height = 4;
  video_effects(frame, s, scratch);
  // From here on, the source frame shares its buffer with scratch.boxed.
  ASSERT_EQ(frame.data, scratch.boxed.data);
  s.zoom_box_x = s.zoom_box_y = 2;
  s.zoom_box_w = s.zoom_box_h = 2;  // doubled back to the same 4 x 4
  // The box now reads from the buffer it writes to. Even so, frame (i, j) must hold source (2 + j
  // / 2, 2 + i / 2); for example, cell (3, 1) holds (2, 3).
  video_effects(frame, s, scratch);
  ASSERT_EQ(frame.size(), cv::Size(4, 4));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(frame.at<Px>(i, j), Px(2 + j / 2, 2 + i / 2, 7, 200)) << i << "," << j;
}

TEST(VideoEffects, DigitalZoomWindow) {
  // Doubling a 4-column picture repeats each column; the centred window of 4 starts at column 2 of 8.
  struct Case {
    int pan_x, pan_y;
    int first_column, first_row;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 1, 1}, {1, 0, 1, 1}, {2, -1, 2, 0}, {100, 100, 2, 2}, {-100, -2, 0, 0}}) {
    EffectSettings s;
    s.zoom = 2;
    s.pan_x = c.pan_x;
    s.pan_y = c.pan_y;
    cv::Mat frame = numbered(4, 4);
    const uchar* data = frame.data;
    EffectScratch scratch;
    video_effects(frame, s, scratch);
    ASSERT_EQ(frame.size(), cv::Size(4, 4));
    // The zoomed window is copied back into the frame's own buffer rather than replacing it.
    EXPECT_EQ(frame.data, data);
    SCOPED_TRACE(std::to_string(c.pan_x) + "," + std::to_string(c.pan_y));
    const int x0 = (2 + c.pan_x < 0 ? 0 : (2 + c.pan_x > 4 ? 4 : 2 + c.pan_x));
    const int y0 = (2 + c.pan_y < 0 ? 0 : (2 + c.pan_y > 4 ? 4 : 2 + c.pan_y));
    for (int j = 0; j < 4; ++j) EXPECT_EQ(frame.at<Px>(0, j)[0], (x0 + j) / 2) << "column " << j;
    EXPECT_EQ(frame.at<Px>(0, 0), Px(c.first_column, c.first_row, 7, 200));
    EXPECT_EQ(frame.at<Px>(3, 0)[1], (y0 + 3) / 2);
  }
}

// digital_zoom reports whether it zoomed and leaves the enlarged picture in scratch.zoomed without
// resizing frame. Here 5 × 1.5 = 7.5 and 3 × 1.5 = 4.5 truncate to 7 x 4, and a zoom of exactly
// 1.0 returns false.
TEST(VideoEffects, OddZoomSizesTruncate) {
  EffectSettings s;
  s.zoom = 1.5;  // 5 x 3 becomes 7 x 4 before the window is cut
  cv::Mat frame = numbered(3, 5);
  EffectScratch scratch;
  EXPECT_TRUE(digital_zoom(frame, s.zoom, 0, 0, scratch));
  EXPECT_EQ(scratch.zoomed.size(), cv::Size(7, 4));
  EXPECT_EQ(frame.size(), cv::Size(5, 3));
  EXPECT_FALSE(digital_zoom(frame, 1.0, 0, 0, scratch));
}

// Empty and one-channel frames skip every step, even with saturation, flip and zoom all set.
TEST(VideoEffects, EmptyAndForeignFramesAreLeftAlone) {
  EffectSettings s;
  s.saturation = 2;
  s.flip_horizontal = 1;
  s.zoom = 3;
  EffectScratch scratch;
  cv::Mat empty;
  video_effects(empty, s, scratch);
  EXPECT_TRUE(empty.empty());
  cv::Mat grey(3, 3, CV_8UC1, cv::Scalar(1));
  video_effects(grey, s, scratch);
  EXPECT_EQ(grey.type(), CV_8UC1);
  EXPECT_EQ(grey.size(), cv::Size(3, 3));
}

}  // namespace
