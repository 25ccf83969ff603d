// The built-in filter table and chain: defaults from the table, each filter's arithmetic on a few
// hand-computed pixels, list order, disabled and unknown entries, crop and scale sizes, hostile values.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "video/filters.h"

namespace {

using Px = cv::Vec4b;

// Builds a solid RGBA picture of a single colour.
cv::Mat solid(int rows, int cols, Px colour) { return cv::Mat(rows, cols, CV_8UC4, cv::Scalar(colour[0], colour[1], colour[2], colour[3])); }

// An unknown name fails the test instead of silently giving defaults; f is returned either way.
FilterParams params(const std::string& name, std::vector<std::string> aliases = {}) {
  FilterParams f;
  EXPECT_TRUE(make_filter_params(name, aliases, f)) << name;
  return f;
}

// An alias lookup that finds nothing, for filters that read no other source.
FilterContext no_sources() { return FilterContext{[](const std::string&) -> const cv::Mat* { return nullptr; }}; }

TEST(FilterTable, DefaultsComeFromTheTable) {
  struct Case {
    const char* name;
    int height;
    std::vector<double> p;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"Grayscale", 22, {}, {}},
      {"Threshold", 90, {128, 255}, {"Binary", "Binary Inv.", "Truncate", "To Zero", "To Zero Inv."}},
      {"Edge Detect", 110, {3, 30, 70, 0.5}, {}},
      {"CLAHE", 42, {2}, {}},
      {"Color Intensity", 110, {1, 1, 1, 1}, {}},
      {"Blur", 42, {1}, {}},
      {"Crop", 110, {0, 1, 0, 1}, {}},
      {"Scale", 110, {1, 1}, {}},
      {"Blend", 90, {0.5}, {"cam1", "desk"}},
      {"Bevel", 130, {30, 32, 1, 1, 1}, {}},
      {"Gradient", 220, {0, 0, 0, 0, 255, 255, 255, 255}, {"Vertical", "Horizontal"}},
  };
  // mode and disabled are preset to non-zero values, so the check proves make_filter_params resets
  // them rather than only filling a fresh struct.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterParams f;
    f.mode = 3;
    f.disabled = 1;
    // For Blend the alias list becomes the option list; the other filters show their fixed options
    // or none.
    ASSERT_TRUE(make_filter_params(c.name, {"cam1", "desk"}, f));
    ASSERT_NE(find_filter(c.name), nullptr);
    EXPECT_EQ(find_filter(c.name)->height, c.height);
    EXPECT_EQ(f.name, c.name);
    for (size_t i = 0; i < c.p.size(); ++i) EXPECT_EQ(f.p[i], c.p[i]) << "P" << i + 1;
    EXPECT_EQ(f.options, c.options);
    EXPECT_EQ(f.mode, 0);
    EXPECT_EQ(f.disabled, 0);
  }
}

TEST(FilterTable, UnknownNameLeavesTheParametersAlone) {
  FilterParams f;
  f.name = "Blur";
  f.p[0] = 9;
  // Names are matched exactly, case included, and a failed lookup leaves every field as it was.
  EXPECT_FALSE(make_filter_params("Sharpen", {}, f));
  EXPECT_FALSE(make_filter_params("grayscale", {}, f));
  EXPECT_EQ(f.name, "Blur");
  EXPECT_EQ(f.p[0], 9);
  EXPECT_EQ(find_filter("Sharpen"), nullptr);
}

TEST(FilterTable, BlendKeepsAtMost128Aliases) {
  std::vector<std::string> aliases;
  for (int i = 0; i < 200; ++i) aliases.push_back("s" + std::to_string(i));
  // Extra aliases are dropped from the end: the first 128, s0 to s127, are kept in order.
  const FilterParams f = params("Blend", aliases);
  ASSERT_EQ(f.options.size(), 128u);
  EXPECT_EQ(f.options.back(), "s127");
}

TEST(FilterTable, OptionRowsSitWhereTheWindowShowsThem) {
  EXPECT_EQ(find_filter("Threshold")->option_row, 2);
  EXPECT_EQ(find_filter("Blend")->option_row, 1);
  EXPECT_EQ(find_filter("Gradient")->option_row, 0);
  EXPECT_EQ(find_filter("Gradient")->slider_count, 8);
  EXPECT_EQ(find_filter("Invert")->options, FilterOptions::kNone);
}

// One pixel through one filter with some parameters changed from their defaults.
TEST(Filters, PixelArithmetic) {
  struct Case {
    const char* label;
    const char* name;
    std::map<int, double> p;  // index -> value
    int mode;
    Px in, out;
  };
  // Worked values. Threshold at 128 sends 200 to 255 and 128 itself to 0, alpha included.
  // Brightness 0.6 adds 40 and 0.25 subtracts 100, clamping at 0 and 255 and setting alpha to 255.
  // Contrast 0.75 multiplies by 1.5 and rounds, so 101 becomes 152 and alpha 100 becomes 150.
  // Gains truncate, so 101 times 0.5 gives 50, and gain 0 clears alpha.
  const std::vector<Case> cases = {
      {"grey from red", "Grayscale", {}, 0, {255, 0, 0, 77}, {76, 76, 76, 255}},
      {"binary", "Threshold", {}, 0, {200, 100, 128, 129}, {255, 0, 0, 255}},
      {"binary inverted", "Threshold", {{1, 200}}, 1, {200, 100, 128, 129}, {0, 200, 200, 0}},
      {"truncate", "Threshold", {}, 2, {200, 100, 128, 129}, {128, 100, 128, 128}},
      {"to zero", "Threshold", {}, 3, {200, 100, 128, 129}, {200, 0, 0, 129}},
      {"to zero inverted", "Threshold", {}, 4, {200, 100, 128, 129}, {0, 100, 128, 0}},
      {"type out of range is binary", "Threshold", {}, 7, {200, 100, 128, 129}, {255, 0, 0, 255}},
      {"invert keeps alpha", "Invert", {}, 0, {10, 20, 30, 40}, {245, 235, 225, 40}},
      {"brighter, alpha opaque", "Brightness", {{0, 0.6}}, 0, {10, 20, 250, 7}, {50, 60, 255, 255}},
      {"darker", "Brightness", {{0, 0.25}}, 0, {10, 120, 250, 7}, {0, 20, 150, 255}},
      {"brightness neutral", "Brightness", {}, 0, {10, 20, 250, 7}, {10, 20, 250, 7}},
      {"contrast rounds, alpha too", "Contrast", {{0, 0.75}}, 0, {10, 101, 200, 100}, {15, 152, 255, 150}},
      {"contrast neutral", "Contrast", {}, 0, {10, 101, 200, 100}, {10, 101, 200, 100}},
      {"gains truncate", "Color Intensity", {{0, 0.5}, {2, 2}, {3, 0}}, 0, {101, 50, 200, 77}, {50, 50, 255, 0}},
      {"gains neutral", "Color Intensity", {}, 0, {101, 50, 200, 77}, {101, 50, 200, 77}},
      {"no saturation is grey at the value", "Saturation", {{0, 0}}, 0, {200, 100, 50, 7}, {200, 200, 200, 255}},
      {"hue neutral", "Hue", {}, 0, {200, 100, 50, 7}, {200, 100, 50, 7}},
      {"blur neutral", "Blur", {}, 0, {200, 100, 50, 7}, {200, 100, 50, 7}},
      {"flat picture has no edges", "Edge Detect", {}, 0, {100, 100, 100, 255}, {50, 50, 50, 0}},
      {"bevel offset too large", "Bevel", {}, 0, {100, 100, 100, 9}, {100, 100, 100, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FilterParams f = params(c.name);
    for (const auto& [i, v] : c.p) f.p[i] = v;
    f.mode = c.mode;
    // A solid picture, so edge handling cannot change the result; both a centre pixel and a corner
    // are checked.
    cv::Mat frame = solid(6, 6, c.in);
    FilterScratch scratch;
    run_filters(frame, {f}, no_sources(), scratch);
    ASSERT_EQ(frame.type(), CV_8UC4);
    ASSERT_EQ(frame.size(), cv::Size(6, 6));
    EXPECT_EQ(frame.at<Px>(3, 3), c.out);
    EXPECT_EQ(frame.at<Px>(0, 5), c.out);
  }
}

TEST(Filters, ListOrderWhateverBlendNames) {
  const cv::Mat black = solid(4, 4, {0, 0, 0, 0});
  FilterContext ctx{[&](const std::string& alias) -> const cv::Mat* { return alias == "dark" ? &black : nullptr; }};
  struct Case {
    int mode;  // 0 names "gone", 1 names "dark"
    uchar expected;
  };
  // Grey 76, blended half with black (38) or not at all, then inverted.
  for (const Case& c : std::vector<Case>{{0, 255 - 76}, {1, 255 - 38}}) {
    // mode picks which alias Blend uses. "gone" finds no source, so Blend leaves the grey frame as
    // it is.
    std::vector<FilterParams> list = {params("Grayscale"), params("Blend", {"gone", "dark"}), params("Invert")};
    list[1].mode = c.mode;
    cv::Mat frame = solid(4, 4, {255, 0, 0, 10});
    FilterScratch scratch;
    run_filters(frame, list, ctx, scratch);
    EXPECT_EQ(frame.at<Px>(1, 2), Px(c.expected, c.expected, c.expected, 255)) << "mode " << c.mode;
  }
}

TEST(Filters, DisabledAndUnknownEntriesAreSkipped) {
  FilterParams invert = params("Invert");
  invert.disabled = 1;
  FilterParams unknown;
  unknown.name = "Sharpen";
  FilterParams unnamed;
  // The unnamed entry has the default empty name and is skipped just like the unknown one.
  std::vector<FilterParams> list = {invert, unknown, unnamed, params("Threshold")};
  cv::Mat frame = solid(3, 3, {200, 10, 10, 255});
  FilterScratch scratch;
  run_filters(frame, list, no_sources(), scratch);
  EXPECT_EQ(frame.at<Px>(1, 1), Px(255, 0, 0, 255));  // only the threshold ran
  list[0].disabled = 0;
  frame = solid(3, 3, {200, 10, 10, 255});
  // The same scratch is reused with Invert now enabled: 200,10,10 inverts to 55,245,245, and the
  // threshold then gives 0,255,255.
  run_filters(frame, list, no_sources(), scratch);
  EXPECT_EQ(frame.at<Px>(1, 1), Px(0, 255, 255, 255));  // inverted, then the threshold
}

// Column j of the picture holds j % 256 in channel 0 and j / 256 in channel 1; row i holds i in channel 2.
cv::Mat numbered(int rows, int cols) {
  cv::Mat m(rows, cols, CV_8UC4);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) m.at<Px>(i, j) = Px(j % 256, j / 256, i % 256, 255);
  return m;
}

TEST(Filters, CropRegions) {
  struct Case {
    const char* label;
    double left, right, top, bottom;
    bool cropped;
    int x, y, w, h;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Crop values are fractions of width and height: 0.25 and 0.75 of 640 columns give x 160 and
  // width 320. Reversed sides are put in order, so 0.5 and 0.25 of 48 rows give y 12 and height
  // 12. 0.5 to 0.51 of 48 rows spans less than one row, so nothing is cropped.
  const std::vector<Case> cases = {
      {"middle half of 640 columns", 0.25, 0.75, 0, 1, true, 160, 0, 320, 48},
      {"sides exchanged", 0.75, 0.25, 0.5, 0.25, true, 160, 12, 320, 12},
      {"beyond the frame is cut at its edges", -1, 2, -0.5, 0.5, true, 0, 0, 640, 24},
      {"whole frame", 0, 1, 0, 1, true, 0, 0, 640, 48},
      {"no columns", 0.5, 0.5, 0, 1, false, 0, 0, 640, 48},
      {"less than one row", 0, 1, 0.5, 0.51, false, 0, 0, 640, 48},
      {"not a number", nan, 1, 0, 1, false, 0, 0, 640, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FilterParams f = params("Crop");
    f.p[0] = c.left;
    f.p[1] = c.right;
    f.p[2] = c.top;
    f.p[3] = c.bottom;
    cv::Mat frame = numbered(48, 640);
    FilterScratch scratch;
    const FilterRunResult r = run_filters(frame, {f}, no_sources(), scratch);
    EXPECT_EQ(r.cropped, c.cropped);
    if (c.cropped) {
      EXPECT_EQ(r.width, c.w);
      EXPECT_EQ(r.height, c.h);
    }
    ASSERT_EQ(frame.size(), cv::Size(c.w, c.h));
    // numbered writes coordinates into the pixels, so the first and last pixels show exactly which
    // region was kept.
    EXPECT_EQ(frame.at<Px>(0, 0), Px(c.x % 256, c.x / 256, c.y, 255));
    const int last = c.x + c.w - 1;
    EXPECT_EQ(frame.at<Px>(c.h - 1, c.w - 1), Px(last % 256, last / 256, c.y + c.h - 1, 255));
  }
}

TEST(Filters, ScaleSizes) {
  struct Case {
    double h, v;
    int rows, cols;
    cv::Size expected;
  };
  // 10 columns doubled give 20 and 8 rows halved give 4; 0.3 of 10 columns gives 3; 0.1 of 5 gives
  // 0.5, less than one whole pixel.
  const std::vector<Case> cases = {
      {2, 0.5, 8, 10, {20, 4}},
      {0.3, 0.3, 10, 10, {3, 3}},
      {0.09, 1, 8, 10, {10, 8}},        // below 0.1: skipped
      {1, 0.05, 8, 10, {10, 8}},
      {0.1, 0.1, 5, 5, {5, 5}},          // no pixel left: skipped
      {2000, 1, 1, 10, {16384, 1}},     // capped at the largest side
  };
  for (const Case& c : cases) {
    FilterParams f = params("Scale");
    f.p[0] = c.h;
    f.p[1] = c.v;
    cv::Mat frame = solid(c.rows, c.cols, {9, 9, 9, 9});
    FilterScratch scratch;
    const FilterRunResult r = run_filters(frame, {f}, no_sources(), scratch);
    // Scaling never counts as cropping.
    EXPECT_FALSE(r.cropped);
    EXPECT_EQ(frame.size(), c.expected) << c.h << " x " << c.v;
    EXPECT_EQ(frame.at<Px>(0, 0), Px(9, 9, 9, 9));
  }
}

TEST(Filters, BevelPaintsOutsideTheRoundedFrame) {
  struct Case {
    double offset, first_colour;
    bool painted;
  };
  // A 41 x 41 picture: both values must be below its integer half, 20.
  for (const Case& c : std::vector<Case>{{8, 5, true}, {15, 5, true}, {20, 5, false}, {8, 19, true}, {8, 20, false}}) {
    FilterParams f = params("Bevel");
    f.p[0] = c.offset;
    f.p[1] = 4;
    f.p[2] = c.first_colour;
    f.p[3] = 6;
    f.p[4] = 7;
    cv::Mat frame = solid(41, 41, {100, 100, 100, 9});
    FilterScratch scratch;
    run_filters(frame, {f}, no_sources(), scratch);
    SCOPED_TRACE(c.offset);
    // A painted corner takes the colours 5 or 19, 6 and 7 from p[2], p[3] and p[4], with alpha
    // 255. The centre keeps its colour but also becomes opaque.
    if (c.painted) {
      EXPECT_EQ(frame.at<Px>(0, 0), Px(static_cast<uchar>(c.first_colour), 6, 7, 255));
      EXPECT_EQ(frame.at<Px>(20, 20), Px(100, 100, 100, 255));
    } else {
      EXPECT_EQ(frame.at<Px>(0, 0), Px(100, 100, 100, 9));
    }
  }
}

TEST(Filters, GradientFollowsTheDirectionOption) {
  // Four lines: line 3 has the colour 191.25 at weight 0.75, so 100 becomes 25 + 143.4375.
  for (int mode : {0, 1}) {
    FilterParams f = params("Gradient");
    f.mode = mode;
    cv::Mat frame = solid(4, 4, {100, 100, 100, 255});
    FilterScratch scratch;
    run_filters(frame, {f}, no_sources(), scratch);
    // Mode 0 varies down the rows and mode 1 across the columns, so the unchanged and the changed
    // pixel swap places between the two modes.
    const Px first = mode == 0 ? frame.at<Px>(0, 3) : frame.at<Px>(3, 0);
    const Px last = mode == 0 ? frame.at<Px>(3, 0) : frame.at<Px>(0, 3);
    EXPECT_EQ(first, Px(100, 100, 100, 255)) << mode;
    EXPECT_EQ(last, Px(168, 168, 168, 255)) << mode;
  }
}

TEST(Filters, BlendWithItselfAndWithAnEmptyFrame) {
  cv::Mat frame = solid(3, 3, {100, 50, 20, 30});
  const cv::Mat empty;
  // "me" resolves to the very frame being filtered, and any other alias resolves to an empty Mat.
  FilterContext ctx{[&](const std::string& alias) -> const cv::Mat* { return alias == "me" ? &frame : &empty; }};
  FilterParams f = params("Blend", {"me", "blank"});
  f.p[0] = 0.25;
  FilterScratch scratch;
  run_filters(frame, {f}, ctx, scratch);
  // Blending a frame with itself leaves it unchanged at any weight.
  EXPECT_EQ(frame.at<Px>(1, 1), Px(100, 50, 20, 30));
  f.mode = 1;
  run_filters(frame, {f}, ctx, scratch);
  // An empty source also leaves the frame as it was.
  EXPECT_EQ(frame.at<Px>(1, 1), Px(100, 50, 20, 30));
  f.mode = 5;  // no such option
  run_filters(frame, {f}, ctx, scratch);
  EXPECT_EQ(frame.at<Px>(1, 1), Px(100, 50, 20, 30));
}

// Every filter, with hostile values in every parameter, leaves an RGBA frame and throws nothing.
TEST(Filters, HostileParametersNeverEscape) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double value : {nan, inf, -inf, -1e300, 1e300, -5.0, 0.0}) {
    for (const FilterDescriptor& d : filter_table()) {
      // A legal 16384 x 16384 picture, 1 GiB: not a failure to provoke here.
      if ((value == 1e300 || value == inf) && std::string(d.name) == "Scale") continue;
      FilterParams f = params(d.name, {"x"});
      // Every parameter gets the same hostile value.
      for (double& p : f.p) p = value;
      // A negative mode is outside every option list.
      f.mode = -3;
      cv::Mat frame = numbered(9, 13);
      FilterScratch scratch;
      // The lookup hands back the frame itself, so Blend reads the same picture it writes.
      FilterContext ctx{[&](const std::string&) -> const cv::Mat* { return &frame; }};
      EXPECT_NO_THROW(run_filters(frame, {f}, ctx, scratch)) << d.name << " " << value;
      EXPECT_EQ(frame.type(), CV_8UC4) << d.name << " " << value;
      EXPECT_FALSE(frame.empty()) << d.name << " " << value;
    }
  }
}

// Only 8-bit four-channel frames are filtered; other types and empty frames pass through
// untouched.
TEST(Filters, NonRgbaFramesAreLeftAlone) {
  cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(7));
  FilterScratch scratch;
  run_filters(grey, {params("Invert"), params("Grayscale")}, no_sources(), scratch);
  EXPECT_EQ(grey.type(), CV_8UC1);
  EXPECT_EQ(grey.at<uchar>(2, 2), 7);
  cv::Mat empty;
  run_filters(empty, {params("Invert")}, no_sources(), scratch);
  EXPECT_TRUE(empty.empty());
}

TEST(Filters, SameSizeStepsReuseTheFramesPixels) {
  cv::Mat frame = numbered(16, 16);
  const uchar* before = frame.data;
  FilterParams contrast = params("Contrast");
  contrast.p[0] = 0.6;
  FilterParams brightness = params("Brightness");
  brightness.p[0] = 0.4;
  FilterScratch scratch;
  run_filters(frame, {params("Grayscale"), params("Invert"), contrast, brightness, params("Threshold")}, no_sources(), scratch);
  // Five same-size steps work in place, so the frame keeps the buffer it came with.
  EXPECT_EQ(frame.data, before);
}

// A source whose crop and scale stay as they are: every frame lands in the same two buffers, and a
// chain run again over its own result (the frame then shares those buffers) still reads clean pixels.
TEST(Filters, SizeChangingStepsKeepTheirBuffers) {
  FilterParams crop = params("Crop");
  crop.p[0] = 0.5;  // the right half
  FilterParams scale = params("Scale");
  scale.p[0] = 2;
  const std::vector<FilterParams> list = {crop, scale};
  FilterScratch scratch;
  const uchar* buffers[2] = {nullptr, nullptr};
  for (int round = 0; round < 3; ++round) {
    cv::Mat frame = numbered(4, 20);  // a fresh capture
    run_filters(frame, list, no_sources(), scratch);
    ASSERT_EQ(frame.size(), cv::Size(20, 4));
    // The right half starts at column 10, and the doubling keeps that column at position 0.
    EXPECT_EQ(frame.at<Px>(0, 0), Px(10, 0, 0, 255));
    // The result shares the scratch buffer instead of owning a copy.
    EXPECT_EQ(frame.data, scratch.scaled.data);
    if (round == 0) {
      buffers[0] = scratch.cropped.data;
      buffers[1] = scratch.scaled.data;
    }
    // The sizes are the same each round, so neither buffer is reallocated.
    EXPECT_EQ(scratch.cropped.data, buffers[0]) << round;
    EXPECT_EQ(scratch.scaled.data, buffers[1]) << round;
  }
  cv::Mat frame = numbered(4, 20);
  run_filters(frame, {crop}, no_sources(), scratch);
  ASSERT_EQ(frame.data, scratch.cropped.data);
  crop.p[0] = 0.6;  // the right half of the right half, taken from the frame that is the buffer
  run_filters(frame, {crop}, no_sources(), scratch);
  ASSERT_EQ(frame.size(), cv::Size(4, 4));
  // 0.6 of the 10 columns starts at column 6 of the half, which is column 16 of the original, so
  // columns 16 to 19 remain. Row 2 keeps 2 in channel 2.
  for (int j = 0; j < 4; ++j) EXPECT_EQ(frame.at<Px>(2, j), Px(16 + j, 0, 2, 255)) << j;
}

}  // namespace
