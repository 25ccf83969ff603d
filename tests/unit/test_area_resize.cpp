// The integer area-averaging downscale against cv::resize INTER_AREA over a table of size pairs, a few
// hand-computed pictures, equal bytes from both kernels, views, cache and buffer reuse, and fallbacks.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "video/area_resize.h"

namespace {

cv::Mat random_picture(cv::Size size, int type, std::uint64_t seed) {
  cv::Mat m(size, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

struct Difference {
  double max = 0, mean = 0;
};

Difference difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(a.reshape(1), b.reshape(1), diff);
  Difference d;
  cv::minMaxLoc(diff, nullptr, &d.max);
  d.mean = cv::mean(diff)[0];
  return d;
}

bool same_bytes(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

std::string describe(cv::Size src, cv::Size dst, int type) {
  return std::to_string(src.width) + "x" + std::to_string(src.height) + " -> " + std::to_string(dst.width) + "x" +
         std::to_string(dst.height) + (type == CV_8UC4 ? " 8UC4" : " 8UC3");
}

struct SizeCase {
  cv::Size src, dst;
  int type;
};

const SizeCase kCases[] = {
    {{1280, 720}, {1000, 562}, CV_8UC4},   // the picture area of the default window
    {{1920, 1080}, {1000, 562}, CV_8UC4},
    {{1920, 1080}, {1280, 720}, CV_8UC4},  // 1.5: pieces of half a pixel
    {{1920, 1080}, {960, 540}, CV_8UC4},   // whole factors: plain block means
    {{1920, 1080}, {640, 360}, CV_8UC4},
    {{1280, 720}, {1280, 360}, CV_8UC4},   // one axis unchanged
    {{1280, 720}, {640, 720}, CV_8UC4},
    {{641, 479}, {333, 211}, CV_8UC4},     // odd sizes
    {{1000, 10}, {999, 9}, CV_8UC4},       // barely smaller: a thin edge piece on every pixel
    {{1281, 721}, {1000, 562}, CV_8UC4},   // pieces of a thousandth of a pixel
    {{101, 77}, {29, 13}, CV_8UC4},        // factors above three: many taps per pixel
    {{17, 5}, {3, 2}, CV_8UC4},
    {{200, 100}, {1, 50}, CV_8UC4},        // one pixel wide: the whole row under one weight set
    {{100, 200}, {50, 1}, CV_8UC4},
    {{37, 23}, {1, 1}, CV_8UC4},
    {{7, 3}, {6, 2}, CV_8UC4},             // narrower than one vector
    {{40, 16384}, {20, 16383}, CV_8UC4},   // a whole row's weight beside a zero one
    {{1280, 720}, {1000, 562}, CV_8UC3},
    {{1920, 1080}, {640, 360}, CV_8UC3},
    {{101, 77}, {29, 13}, CV_8UC3},
    {{641, 479}, {333, 211}, CV_8UC3},
    {{200, 100}, {1, 50}, CV_8UC3},
};

TEST(AreaResize, WithinOneLevelOfOpenCvAreaScale) {
  std::uint64_t seed = 1;
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE(describe(c.src, c.dst, c.type));
    const cv::Mat src = random_picture(c.src, c.type, seed++);
    cv::Mat theirs;
    cv::resize(src, theirs, c.dst, 0, 0, cv::INTER_AREA);
    for (AreaKernel kernel : {AreaKernel::fastest, AreaKernel::scalar}) {
      AreaResizer cache;
      cv::Mat mine;
      area_resize(src, mine, c.dst, cache, kernel);
      ASSERT_EQ(c.dst, mine.size());
      ASSERT_EQ(c.type, mine.type());
      const Difference d = difference(mine, theirs);
      EXPECT_LE(d.max, 1.0);
      EXPECT_LT(d.mean, 0.05);
    }
  }
}

TEST(AreaResize, BothKernelsGiveTheSameBytes) {
  std::uint64_t seed = 100;
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE(describe(c.src, c.dst, c.type));
    const cv::Mat src = random_picture(c.src, c.type, seed++);
    AreaResizer cache;
    cv::Mat fast, plain;
    area_resize(src, fast, c.dst, cache, AreaKernel::fastest);
    area_resize(src, plain, c.dst, cache, AreaKernel::scalar);
    EXPECT_TRUE(same_bytes(fast, plain));
  }
}

// Small pictures whose averages are worked out by hand. Three columns into two: each result column
// covers 1.5 source columns, so out0 = (p0 + p1/2) / 1.5 and out1 = (p1/2 + p2) / 1.5; rows likewise.
struct HandCase {
  const char* name;
  cv::Size src, dst;
  std::vector<int> src_values;  // channel 0 row by row; channel 1 is 255 minus it, 2 is 77, alpha 255
  std::vector<int> expected;    // channel 0 of the result row by row
};

const HandCase kHandCases[] = {
    {"3x1 into 2x1", {3, 1}, {2, 1}, {0, 90, 180}, {30, 150}},
    {"rounds to nearest", {3, 1}, {2, 1}, {2, 1, 0}, {2, 0}},  // 2.5/1.5 = 1.67 and 0.5/1.5 = 0.33
    // a[x] + b[y] with a = 0, 30, 60 and b = 0, 90, 180: the averages are 10, 50 and 30, 150.
    {"3x3 into 2x2", {3, 3}, {2, 2}, {0, 30, 60, 90, 120, 150, 180, 210, 240}, {40, 80, 160, 200}},
    {"2x2 block means round half up", {4, 2}, {2, 1}, {0, 1, 10, 10, 1, 0, 10, 12}, {1, 11}},  // 0.5, 10.5
    // Whole factors other than halving both axes round exact halves to even, as OpenCV does.
    {"halving one axis rounds ties to even", {4, 1}, {2, 1}, {0, 1, 2, 3}, {0, 2}},
    {"quartering rounds ties to even", {4, 4}, {1, 1}, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, {2}},
    // Weights 3/4, 1/4 | 1/2, 1/2 | 1/4, 3/4.
    {"4x1 into 3x1", {4, 1}, {3, 1}, {0, 60, 120, 240}, {15, 90, 210}},
};

TEST(AreaResize, HandComputedAverages) {
  for (const HandCase& c : kHandCases) {
    SCOPED_TRACE(c.name);
    cv::Mat src(c.src, CV_8UC4);
    for (int i = 0; i < src.rows; ++i)
      for (int j = 0; j < src.cols; ++j) {
        const int v = c.src_values[i * src.cols + j];
        src.at<cv::Vec4b>(i, j) = cv::Vec4b(v, 255 - v, 77, 255);
      }
    for (AreaKernel kernel : {AreaKernel::fastest, AreaKernel::scalar}) {
      AreaResizer cache;
      cv::Mat out;
      area_resize(src, out, c.dst, cache, kernel);
      ASSERT_EQ(c.dst, out.size());
      for (int i = 0; i < out.rows; ++i)
        for (int j = 0; j < out.cols; ++j) {
          const cv::Vec4b px = out.at<cv::Vec4b>(i, j);
          const int want = c.expected[i * out.cols + j];
          EXPECT_EQ(want, px[0]) << "at " << i << "," << j;
          EXPECT_EQ(77, px[2]);
          EXPECT_EQ(255, px[3]);
        }
    }
  }
}

TEST(AreaResize, FlatPictureStaysFlat) {
  // Weights that do not sum exactly to one would darken or brighten a flat picture at some pixels.
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE(describe(c.src, c.dst, c.type));
    const cv::Mat src(c.src, c.type, cv::Scalar(255, 0, 1, 254));
    AreaResizer cache;
    cv::Mat out;
    area_resize(src, out, c.dst, cache);
    EXPECT_TRUE(same_bytes(out, cv::Mat(c.dst, c.type, cv::Scalar(255, 0, 1, 254))));
  }
}

TEST(AreaResize, ViewIntoLargerPictureScalesLikeItsCopy) {
  const cv::Mat big = random_picture({1500, 900}, CV_8UC4, 7);
  const struct {
    cv::Rect roi;
    cv::Size dst;
  } views[] = {{{3, 5, 1280, 720}, {1000, 562}}, {{1, 0, 641, 479}, {333, 211}}, {{1499, 2, 1, 30}, {1, 7}}};
  for (const auto& v : views) {
    SCOPED_TRACE(describe(v.roi.size(), v.dst, CV_8UC4));
    const cv::Mat view = big(v.roi);
    ASSERT_FALSE(view.isContinuous() && v.roi.height > 1);
    for (AreaKernel kernel : {AreaKernel::fastest, AreaKernel::scalar}) {
      AreaResizer a, b;
      cv::Mat from_view, from_copy;
      area_resize(view, from_view, v.dst, a, kernel);
      area_resize(view.clone(), from_copy, v.dst, b, kernel);
      EXPECT_TRUE(same_bytes(from_view, from_copy));
    }
  }
}

TEST(AreaResize, SwappingRedAndBlueMatchesAConversionAfterwards) {
  // Every size pair (odd widths leave tails past the wide stores), both kernels, and the ways that do
  // not scale (same size, enlarging); the result may be a buffer the caller owns, such as an X image.
  std::vector<SizeCase> cases(std::begin(kCases), std::end(kCases));
  cases.push_back({{64, 48}, {64, 48}, CV_8UC4});
  cases.push_back({{32, 24}, {64, 48}, CV_8UC4});
  cases.push_back({{33, 25}, {33, 25}, CV_8UC3});
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(describe(c.src, c.dst, c.type));
    const cv::Mat src = random_picture(c.src, c.type, 91);
    for (AreaKernel kernel : {AreaKernel::fastest, AreaKernel::scalar}) {
      AreaResizer a, b;
      cv::Mat plain, expected;
      area_resize(src, plain, c.dst, a, kernel);
      cv::cvtColor(plain, expected, c.type == CV_8UC4 ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGB2BGR);
      std::vector<unsigned char> owned(c.dst.area() * CV_ELEM_SIZE(c.type));
      cv::Mat swapped(c.dst, c.type, owned.data());
      area_resize(src, swapped, c.dst, b, kernel, true);
      EXPECT_EQ(swapped.data, owned.data()) << "written where the caller asked";
      EXPECT_TRUE(same_bytes(swapped, expected));
    }
  }
}

TEST(AreaResize, OneCacheFollowsChangingSizes) {
  // The sequence revisits sizes and switches channel counts; each result must equal a fresh cache's.
  AreaResizer shared;
  const int order[] = {0, 1, 17, 0, 12, 12, 18, 2, 14, 0};
  for (int k : order) {
    const SizeCase& c = kCases[k];
    SCOPED_TRACE(describe(c.src, c.dst, c.type));
    const cv::Mat src = random_picture(c.src, c.type, 50 + k);
    AreaResizer fresh;
    cv::Mat with_shared, with_fresh;
    area_resize(src, with_shared, c.dst, shared);
    area_resize(src, with_fresh, c.dst, fresh);
    EXPECT_TRUE(same_bytes(with_shared, with_fresh));
  }
}

TEST(AreaResize, ResultBufferKeptWhenItFits) {
  const cv::Mat src = random_picture({1280, 720}, CV_8UC4, 3);
  AreaResizer cache;
  cv::Mat dst(562, 1000, CV_8UC4);
  const std::uint8_t* kept = dst.data;
  area_resize(src, dst, {1000, 562}, cache);
  EXPECT_EQ(kept, dst.data);
  area_resize(src, dst, {1000, 562}, cache);
  EXPECT_EQ(kept, dst.data);
  area_resize(src, dst, {640, 360}, cache);  // another size: a new buffer of that size
  EXPECT_EQ(cv::Size(640, 360), dst.size());

  // A result view into a larger picture is written in place, its surroundings untouched.
  cv::Mat canvas(600, 1100, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  cv::Mat view = canvas(cv::Rect(50, 20, 1000, 562));
  area_resize(src, view, {1000, 562}, cache);
  EXPECT_EQ(canvas.data + 20 * canvas.step + 50 * 4, view.data);
  cv::Mat alone;
  area_resize(src, alone, {1000, 562}, cache);
  EXPECT_TRUE(same_bytes(alone, view));
  EXPECT_EQ(cv::Vec4b(1, 2, 3, 4), canvas.at<cv::Vec4b>(19, 50));
  EXPECT_EQ(cv::Vec4b(1, 2, 3, 4), canvas.at<cv::Vec4b>(20, 1050));
}

TEST(AreaResize, ResultMayReplaceItsSource) {
  const cv::Mat original = random_picture({641, 479}, CV_8UC4, 9);
  AreaResizer cache;
  cv::Mat expected;
  area_resize(original, expected, {333, 211}, cache);
  cv::Mat m = original.clone();
  area_resize(m, m, {333, 211}, cache);
  EXPECT_TRUE(same_bytes(expected, m));
}

TEST(AreaResize, OtherInputsGoToOpenCv) {
  const struct {
    const char* name;
    cv::Size src, dst;
    int type;
  } cases[] = {
      {"wider", {100, 80}, {150, 40}, CV_8UC4},
      {"taller", {100, 80}, {50, 81}, CV_8UC4},
      {"both larger", {64, 48}, {128, 96}, CV_8UC3},
      {"one channel", {100, 80}, {70, 30}, CV_8UC1},
      {"16-bit", {100, 80}, {70, 30}, CV_16UC4},
      {"float", {100, 80}, {70, 30}, CV_32FC3},
      {"same size", {100, 80}, {100, 80}, CV_8UC4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat src = random_picture(c.src, c.type, 11);
    cv::Mat theirs, mine;
    cv::resize(src, theirs, c.dst, 0, 0, cv::INTER_AREA);
    AreaResizer cache;
    area_resize(src, mine, c.dst, cache);
    EXPECT_TRUE(same_bytes(mine, theirs));
  }
  AreaResizer cache;
  cv::Mat out;
  EXPECT_THROW(area_resize(cv::Mat(), out, {10, 10}, cache), cv::Exception);
}

}  // namespace
