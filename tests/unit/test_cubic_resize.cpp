// Bicubic enlargement against cv::resize's INTER_CUBIC: within one level everywhere (edges, tiny and
// one-axis enlargements included), both code paths the same bytes, the channel swap, buffers the caller
// owns, and the fallback for what it does not enlarge.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "video/cubic_resize.h"

namespace {

// The seed fixes the noise, so a failing case repeats exactly. The upper bound 256 is exclusive,
// giving byte values 0 to 255 in all four channels.
cv::Mat random_picture(cv::Size size, int seed) {
  cv::Mat m(size, CV_8UC4);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// NORM_INF is the largest absolute difference in any channel of any pixel, so a result of 1 means
// no byte is off by more than one level.
double max_difference(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

struct Case {
  cv::Size src, dst;
};

// Covers an ordinary and a large enlargement, sources down to one pixel, growth along one axis
// only, an unchanged size and a near threefold growth.
const Case kCases[] = {
    {{64, 36}, {100, 60}},   {{1280, 720}, {1864, 1048}}, {{3, 2}, {7, 5}},   {{1, 1}, {4, 3}},
    {{33, 17}, {33, 40}},    {{33, 17}, {70, 17}},        {{16, 9}, {16, 9}}, {{10, 10}, {31, 29}},
    {{640, 360}, {1918, 1048}},
};

TEST(CubicResize, WithinOneLevelOfOpenCvAndBothPathsAgree) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.src << " -> " << c.dst);
    // Seeding with the area gives each size its own picture.
    const cv::Mat src = random_picture(c.src, c.src.area());
    cv::Mat expected, fast, plain;
    cv::resize(src, expected, c.dst, 0, 0, cv::INTER_CUBIC);
    // Separate resizers, so neither call can reuse sums kept by the other. The two calls differ
    // only in their trailing arguments and must agree byte for byte.
    CubicResizer a, b;
    cubic_resize(src, fast, c.dst, a);
    cubic_resize(src, plain, c.dst, b, false, true);
    ASSERT_EQ(fast.size(), c.dst);
    EXPECT_LE(max_difference(fast, expected), 1);
    EXPECT_EQ(max_difference(fast, plain), 0);
  }
}

TEST(CubicResize, SwapsRedAndBlueIntoABufferTheCallerOwns) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.src << " -> " << c.dst);
    const cv::Mat src = random_picture(c.src, 7);
    CubicResizer cache;
    cv::Mat straight, expected;
    cubic_resize(src, straight, c.dst, cache);
    // The reference is the resizer's own output with channels 0 and 2 exchanged, so any difference
    // can come from the swap alone.
    cv::cvtColor(straight, expected, cv::COLOR_RGBA2BGRA);
    std::vector<unsigned char> owned(static_cast<size_t>(c.dst.area()) * 4);
    cv::Mat swapped(c.dst, CV_8UC4, owned.data());
    cubic_resize(src, swapped, c.dst, cache, true);
    // An unchanged data pointer shows the result was written into the caller's buffer rather than
    // into newly allocated memory.
    EXPECT_EQ(swapped.data, owned.data());
    EXPECT_EQ(max_difference(swapped, expected), 0);
  }
}

TEST(CubicResize, AFlatPictureStaysFlatAndANewPictureReplacesTheOld) {
  CubicResizer cache;
  cv::Mat out;
  cubic_resize(cv::Mat(20, 30, CV_8UC4, cv::Scalar(10, 200, 30, 255)), out, {61, 47}, cache);
  EXPECT_EQ(max_difference(out, cv::Mat(47, 61, CV_8UC4, cv::Scalar(10, 200, 30, 255))), 0);
  // Same sizes, another picture: no row of the first may survive in the kept sums.
  cubic_resize(cv::Mat(20, 30, CV_8UC4, cv::Scalar(90, 0, 255, 255)), out, {61, 47}, cache);
  EXPECT_EQ(max_difference(out, cv::Mat(47, 61, CV_8UC4, cv::Scalar(90, 0, 255, 255))), 0);
}

// A pure shrink, and a size that is wider but shorter, must both match OpenCV exactly. A
// three-channel picture keeps its type.
TEST(CubicResize, WhatItDoesNotEnlargeGoesToOpenCv) {
  const cv::Mat src = random_picture({40, 30}, 3);
  for (const cv::Size size : {cv::Size(20, 15), cv::Size(60, 20)}) {
    CubicResizer cache;
    cv::Mat mine, expected;
    cubic_resize(src, mine, size, cache);
    cv::resize(src, expected, size, 0, 0, cv::INTER_CUBIC);
    EXPECT_EQ(max_difference(mine, expected), 0) << size;
  }
  const cv::Mat three(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  CubicResizer cache;
  cv::Mat out;
  cubic_resize(three, out, {8, 8}, cache);
  EXPECT_EQ(out.type(), CV_8UC3);
}

}  // namespace
