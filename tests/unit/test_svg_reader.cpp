// SVG files into RGBA frames: hand-computed pixels of small drawings, the natural size and its
// fallbacks, straight alpha, files that do not load, and rsvg-convert as an outside oracle.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "video/svg_reader.h"

namespace {

std::string px(const cv::Vec4b& p) {
  return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]) + ")";
}

class SvgFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing six X characters in place, so the template needs exactly that
    // suffix and a writable buffer, which pattern.data() provides.
    std::string pattern = ::testing::TempDir() + "tavrik-svg-XXXXXX";
    // If this fails, the ASSERT returns from SetUp and leaves dir_ empty, and TearDown then skips
    // the rm.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The folder path is single-quoted for the shell and removed with everything the test wrote
    // into it.
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Returns the full path of the written file. An empty text still creates an empty file, which
  // the EmptyFile refusal relies on.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path) << text;
    return path;
  }
  std::string dir_;
};

// The svg tag is left open: callers append their size attributes and close it with ">".
const char* kSvgHead = "<svg xmlns=\"http://www.w3.org/2000/svg\" ";

// Four pixels wide, two high: red, half-transparent green, nothing, blue.
std::string four_columns(const std::string& size_attributes) {
  // size_attributes go straight into the svg tag, so one drawing serves both the width and height
  // cases and the viewBox case. Column 2 is never painted, which is what the kNothing probes read.
  return std::string(kSvgHead) + size_attributes +
         ">"
         "<rect x=\"0\" y=\"0\" width=\"1\" height=\"2\" fill=\"#ff0000\"/>"
         "<rect x=\"1\" y=\"0\" width=\"1\" height=\"2\" fill=\"#00ff00\" fill-opacity=\"0.5\"/>"
         "<rect x=\"3\" y=\"0\" width=\"1\" height=\"2\" fill=\"#0000ff\"/></svg>";
}

// at is in cv::Point order (x, y), and rgba is straight, not premultiplied, R, G, B, A.
struct Probe {
  cv::Point at;
  cv::Vec4b rgba;
};

struct SvgCase {
  const char* name;
  std::string svg;
  cv::Size size;
  std::vector<Probe> probes;
  // This is the largest allowed gap on any one channel. It is zero for exact cases and 2 where
  // un-premultiplying a low alpha rounds.
  int tolerance;
};

// gtest uses this to name the case in failure output instead of dumping the struct's bytes.
void PrintTo(const SvgCase& c, std::ostream* os) { *os << c.name << " into " << c.size; }

class SvgDrawing : public SvgFiles, public ::testing::WithParamInterface<SvgCase> {};

TEST_P(SvgDrawing, GivesStraightRgbaPixels) {
  const SvgCase& c = GetParam();
  const std::string path = Write("drawing.svg", c.svg);
  cv::Mat frame;
  ASSERT_EQ(read_svg_file(frame, path, c.size.width, c.size.height), 0);
  ASSERT_EQ(frame.type(), CV_8UC4);
  // The frame takes the requested size rather than the drawing's natural one, which is what the
  // larger-frame and smaller-frame cases check.
  ASSERT_EQ(frame.size(), c.size);
  for (const Probe& p : c.probes) {
    const cv::Vec4b got = frame.at<cv::Vec4b>(p.at);
    int worst = 0;
    // worst is the largest channel gap. For example, got (127,64,32,64) against (128,64,32,64)
    // gives 1, within the FaintColour tolerance of 2.
    for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(got[k] - p.rgba[k]));
    EXPECT_LE(worst, c.tolerance) << "at " << p.at << ": " << px(got) << ", expected " << px(p.rgba);
  }
}

// kNothing is all zero, so transparent pixels must carry zero colour as well. In the table, 1in by
// 0.5in at 96 per inch is 96 by 48 pixels, so (95,47) is filled while x 97 or y 49 is not. Opacity
// 0.25 gives alpha 63.75, rounded to 64.
const cv::Vec4b kRed(255, 0, 0, 255), kHalfGreen(0, 255, 0, 128), kNothing(0, 0, 0, 0), kBlue(0, 0, 255, 255);

// A fill opacity of 0.5 is alpha 128; the colour comes back whole after un-premultiplying.
INSTANTIATE_TEST_SUITE_P(
    Table, SvgDrawing,
    ::testing::Values(
        SvgCase{"FourColumns", four_columns("width=\"4\" height=\"2\""), {4, 2},
                {{{0, 0}, kRed}, {{1, 0}, kHalfGreen}, {{2, 1}, kNothing}, {{3, 1}, kBlue}, {{0, 1}, kRed}}, 0},
        SvgCase{"LargerFrameIsTransparentBeyondTheDrawing", four_columns("width=\"4\" height=\"2\""), {6, 3},
                {{{3, 1}, kBlue}, {{4, 0}, kNothing}, {{5, 2}, kNothing}, {{0, 2}, kNothing}}, 0},
        SvgCase{"SmallerFrameCutsTheDrawing", four_columns("width=\"4\" height=\"2\""), {2, 1},
                {{{0, 0}, kRed}, {{1, 0}, kHalfGreen}}, 0},
        SvgCase{"ViewBoxGivesTheSize", four_columns("viewBox=\"0 0 4 2\""), {8, 4},
                {{{0, 0}, kRed}, {{3, 1}, kBlue}, {{4, 0}, kNothing}, {{0, 3}, kNothing}}, 0},
        SvgCase{"InchesAt96PerInch",
                std::string(kSvgHead) + "width=\"1in\" height=\"0.5in\"><rect width=\"100%\" height=\"100%\" fill=\"#102030\"/></svg>",
                {100, 60}, {{{95, 47}, {16, 32, 48, 255}}, {{97, 47}, kNothing}, {{95, 49}, kNothing}}, 0},
        SvgCase{"NoSizeFillsTheFrame",
                std::string(kSvgHead) + "><rect width=\"100%\" height=\"100%\" fill=\"#ff0000\"/></svg>", {7, 5},
                {{{0, 0}, kRed}, {{6, 4}, kRed}}, 0},
        SvgCase{"FaintColourIsStraightNotPremultiplied",
                std::string(kSvgHead) + "width=\"2\" height=\"2\"><rect width=\"2\" height=\"2\" fill=\"#804020\" fill-opacity=\"0.25\"/></svg>",
                {2, 2}, {{{1, 1}, {128, 64, 32, 64}}}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct SvgRefusal {
  const char* name;
  // The Folder case is special: its path is replaced by the test folder itself.
  const char* file;     // file name in the test folder; empty: the path itself is empty
  const char* content;  // nullptr: the file is not created
  int width, height;
};

void PrintTo(const SvgRefusal& c, std::ostream* os) { *os << c.name; }

class SvgRefusals : public SvgFiles, public ::testing::WithParamInterface<SvgRefusal> {};

// Every refusal must return -1 and print a message containing "Error: read_svg_file". It must also
// leave the frame's buffer and its pixel untouched.
TEST_P(SvgRefusals, LeaveTheFrameAndSayWhy) {
  const SvgRefusal& c = GetParam();
  std::string path;
  // With content, the file is written; without it, the path names a file that does not exist.
  if (c.file[0]) path = c.content ? Write(c.file, c.content) : dir_ + "/" + c.file;
  if (std::string(c.file) == "folder") path = dir_;
  // The frame is 1 by 1 with a distinctive pixel, so any overwrite shows in the last check.
  cv::Mat frame(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  // Comparing the data pointer catches a reallocation even if the new buffer happened to hold the
  // same values.
  const std::uint8_t* before = frame.data;
  // Capture must start before the call and is read exactly once afterwards.
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_svg_file(frame, path, c.width, c.height), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: read_svg_file"), std::string::npos);
  EXPECT_EQ(frame.data, before);
  EXPECT_EQ(frame.at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 4));
}

// The last three cases load a valid drawing, so only the zero, negative or 2^20 by 2^20 frame size
// can cause the refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, SvgRefusals,
    ::testing::Values(SvgRefusal{"MissingFile", "missing.svg", nullptr, 4, 4},
                      SvgRefusal{"EmptyFile", "empty.svg", "", 4, 4},
                      SvgRefusal{"NotAnSvg", "text.svg", "hello, this is no drawing", 4, 4},
                      SvgRefusal{"TruncatedSvg", "cut.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\"><rect", 4, 4},
                      SvgRefusal{"Folder", "folder", nullptr, 4, 4},
                      SvgRefusal{"EmptyPath", "", nullptr, 4, 4},
                      SvgRefusal{"ZeroWidth", "ok.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\"/>", 0, 4},
                      SvgRefusal{"NegativeHeight", "ok.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\"/>", 4, -1},
                      SvgRefusal{"HugeSize", "ok.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\"/>", 1 << 20, 1 << 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SvgFiles, AgreesWithRsvgConvert) {
  // A missing tool makes the shell return nonzero, so the test is skipped rather than failed.
  if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  // Curves, a gradient, transparency and a stroke: every pixel kind the previews show.
  const std::string path = Write("scene.svg", std::string(kSvgHead) +
                                                  "width=\"64\" height=\"48\">"
                                                  "<defs><linearGradient id=\"g\" x1=\"0\" x2=\"1\">"
                                                  "<stop offset=\"0\" stop-color=\"#ff8000\"/>"
                                                  "<stop offset=\"1\" stop-color=\"#0040ff\" stop-opacity=\"0.3\"/>"
                                                  "</linearGradient></defs>"
                                                  "<rect x=\"2\" y=\"3\" width=\"60\" height=\"20\" fill=\"url(#g)\"/>"
                                                  "<circle cx=\"32\" cy=\"30\" r=\"15\" fill=\"#20c040\" fill-opacity=\"0.6\" "
                                                  "stroke=\"#400080\" stroke-width=\"3\"/>"
                                                  "<path d=\"M5 45 Q 30 20 60 45\" fill=\"none\" stroke=\"#ffff00\" stroke-opacity=\"0.8\"/>"
                                                  "</svg>");
  const std::string png = dir_ + "/scene.png";
  // rsvg-convert renders at the drawing's natural 64 by 48. That size is then passed to
  // read_svg_file so both pictures match.
  ASSERT_EQ(std::system(("rsvg-convert -o '" + png + "' '" + path + "'").c_str()), 0);
  // IMREAD_UNCHANGED keeps the alpha channel. OpenCV loads it as BGRA, hence the swap to RGBA
  // below.
  cv::Mat theirs = cv::imread(png, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(theirs.type(), CV_8UC4);
  cv::cvtColor(theirs, theirs, cv::COLOR_BGRA2RGBA);

  cv::Mat ours;
  ASSERT_EQ(read_svg_file(ours, path, theirs.cols, theirs.rows), 0);
  ASSERT_EQ(ours.size(), theirs.size());
  int worst_alpha = 0, worst_colour = 0, covered = 0;
  for (int i = 0; i < ours.rows; ++i)
    for (int j = 0; j < ours.cols; ++j) {
      const cv::Vec4b a = ours.at<cv::Vec4b>(i, j), b = theirs.at<cv::Vec4b>(i, j);
      // Alpha is compared on every pixel, but colour only where the reference alpha is at least
      // 32.
      worst_alpha = std::max(worst_alpha, std::abs(a[3] - b[3]));
      if (b[3] < 32) continue;  // faint pixels: un-premultiplying magnifies rounding
      ++covered;
      for (int k = 0; k < 3; ++k) worst_colour = std::max(worst_colour, std::abs(a[k] - b[k]));
    }
  // 64 * 48 / 3 is 1024 of the 3072 pixels, so the colour check cannot pass on a nearly empty
  // picture.
  EXPECT_GT(covered, 64 * 48 / 3) << "the drawing covers much of the picture";
  // Both limits allow one level of rounding between the two renderers.
  EXPECT_LE(worst_alpha, 1);
  EXPECT_LE(worst_colour, 1);
}

}  // namespace
