// The fast L*a*b* conversions against cv::cvtColor on every one of the 2^24 inputs each way, with both
// kernels, plus row tails, views into larger pictures, buffer reuse and refused inputs.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "video/lab_fast.h"

namespace {

// All 2^24 byte triples in a 4096 x 4096 picture: channel 0 the low byte, channel 2 the high byte.
cv::Mat every_triple(int channels) {
  cv::Mat m(4096, 4096, CV_8UC(channels));
  for (int i = 0; i < 4096; ++i) {
    std::uint8_t* p = m.ptr<std::uint8_t>(i);
    for (int j = 0; j < 4096; ++j, p += channels) {
      const std::uint32_t v = static_cast<std::uint32_t>(i) * 4096 + static_cast<std::uint32_t>(j);
      p[0] = v & 0xff;
      p[1] = (v >> 8) & 0xff;
      p[2] = v >> 16;
      if (channels == 4) p[3] = static_cast<std::uint8_t>(j * 7);  // alpha must not matter
    }
  }
  return m;
}

// The first pixel where `mine` and `theirs` differ, as "(c0,c1,c2) at row,col", or "" when none does.
std::string first_difference(const cv::Mat& input, const cv::Mat& mine, const cv::Mat& theirs) {
  cv::Mat diff;
  cv::compare(mine.reshape(1), theirs.reshape(1), diff, cv::CMP_NE);
  std::vector<cv::Point> where;
  cv::findNonZero(diff, where);
  if (where.empty()) return "";
  const int row = where[0].y, col = where[0].x / mine.channels();
  const std::uint8_t* in = input.ptr<std::uint8_t>(row) + col * input.channels();
  return std::to_string(where.size()) + " bytes differ, first for input (" + std::to_string(in[0]) + "," +
         std::to_string(in[1]) + "," + std::to_string(in[2]) + ")";
}

cv::Mat joined(const cv::Mat& lightness, const cv::Mat& ab) {
  cv::Mat lab(lightness.size(), CV_8UC3);
  const cv::Mat planes[] = {lightness, ab};
  const int from_to[] = {0, 0, 1, 1, 2, 2};
  cv::mixChannels(planes, 2, &lab, 1, from_to, 3);
  return lab;
}

void split_lab(const cv::Mat& lab, cv::Mat& lightness, cv::Mat& ab) {
  lightness.create(lab.size(), CV_8UC1);
  ab.create(lab.size(), CV_8UC2);
  cv::Mat planes[] = {lightness, ab};
  const int from_to[] = {0, 0, 1, 1, 2, 2};
  cv::mixChannels(&lab, 1, planes, 2, from_to, 3);
}

class LabFastKernel : public ::testing::TestWithParam<LabKernel> {};

TEST(LabFast, TablesBuiltAtStartUpReproduceOpenCV) {
  // Otherwise every comparison below would pass through the cvtColor fallback.
  EXPECT_TRUE(lab_tables_match_opencv());
}

TEST_P(LabFastKernel, ForwardMatchesCvtColorOnEveryColour) {
  const cv::Mat bgra = every_triple(4);
  cv::Mat lightness, ab, theirs;
  ASSERT_EQ(0, bgr_to_lab_planes(bgra, lightness, ab, GetParam()));
  cv::cvtColor(bgra, theirs, cv::COLOR_BGR2Lab);
  EXPECT_EQ("", first_difference(bgra, joined(lightness, ab), theirs));
}

TEST_P(LabFastKernel, BackwardMatchesCvtColorOnEveryTriple) {
  const cv::Mat lab = every_triple(3);
  cv::Mat lightness, ab, mine, theirs;
  split_lab(lab, lightness, ab);
  ASSERT_EQ(0, lab_planes_to_bgr(lightness, ab, mine, GetParam()));
  cv::cvtColor(lab, theirs, cv::COLOR_Lab2BGR, 4);
  EXPECT_EQ("", first_difference(lab, mine, theirs));
}

std::string kernel_name(const ::testing::TestParamInfo<LabKernel>& info) {
  const char* names[] = {"Fastest", "Avx2", "Scalar"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kernels, LabFastKernel,
                         ::testing::Values(LabKernel::fastest, LabKernel::avx2, LabKernel::scalar), kernel_name);

struct KnownColour {
  cv::Vec4b bgra;
  cv::Vec3b lab;
};

// White and black sit on the grey axis (a = b = 128); the primaries follow from the matrix and the
// cube root: red X 0.412/0.950, Y 0.213, Z 0.019/1.089 gives L 116*0.597-16 = 53.2 -> 136,
// a 500*(0.757-0.597)+128 = 208, b 200*(0.597-0.260)+128 = 195.
TEST(LabFast, KnownColours) {
  const KnownColour cases[] = {
      {{255, 255, 255, 255}, {255, 128, 128}},
      {{0, 0, 0, 0}, {0, 128, 128}},
      {{0, 0, 255, 255}, {136, 208, 195}},
  };
  for (const KnownColour& c : cases) {
    cv::Mat frame(1, 1, CV_8UC4, c.bgra), lightness, ab;
    ASSERT_EQ(0, bgr_to_lab_planes(frame, lightness, ab));
    EXPECT_EQ(c.lab, cv::Vec3b(lightness.at<std::uint8_t>(0, 0), ab.at<cv::Vec2b>(0, 0)[0], ab.at<cv::Vec2b>(0, 0)[1]))
        << "for " << c.bgra;
  }
}

// Widths around the sixteen- and eight-pixel steps, and a view into a wider picture (rows not
// continuous), each converted both ways and compared with cvtColor.
TEST(LabFast, RowTailsAndViews) {
  cv::Mat big(37, 61, CV_8UC4);
  cv::randu(big, cv::Scalar::all(0), cv::Scalar::all(256));
  const cv::Rect regions[] = {{0, 0, 1, 1}, {0, 0, 7, 3}, {0, 0, 15, 2}, {0, 0, 17, 5},
                              {3, 2, 33, 9}, {5, 1, 56, 36}, {0, 0, 61, 37}};
  for (const cv::Rect& r : regions) {
    const cv::Mat view = big(r);
    cv::Mat lightness, ab, theirs, back, their_back;
    ASSERT_EQ(0, bgr_to_lab_planes(view, lightness, ab));
    cv::cvtColor(view, theirs, cv::COLOR_BGR2Lab);
    EXPECT_EQ("", first_difference(view, joined(lightness, ab), theirs)) << r;
    // Back from views of wider planes too.
    cv::Mat wide_l(r.height, r.width + 5, CV_8UC1), wide_ab(r.height, r.width + 3, CV_8UC2);
    cv::Mat l_view = wide_l(cv::Rect(2, 0, r.width, r.height)), ab_view = wide_ab(cv::Rect(1, 0, r.width, r.height));
    split_lab(theirs, l_view, ab_view);
    ASSERT_EQ(0, lab_planes_to_bgr(l_view, ab_view, back));
    cv::cvtColor(theirs, their_back, cv::COLOR_Lab2BGR, 4);
    EXPECT_EQ("", first_difference(theirs, back, their_back)) << r;
  }
}

// The caller's buffers are written where they are; the way back may write into the source frame,
// whose alpha becomes 255 as with cvtColor.
TEST(LabFast, ReusesBuffersAndWritesInPlace) {
  cv::Mat frame(9, 20, CV_8UC4, cv::Scalar(10, 200, 30, 7));
  cv::Mat lightness(9, 20, CV_8UC1), ab(9, 20, CV_8UC2);
  const std::uint8_t* l_data = lightness.data;
  const std::uint8_t* ab_data = ab.data;
  const std::uint8_t* frame_data = frame.data;
  ASSERT_EQ(0, bgr_to_lab_planes(frame, lightness, ab));
  ASSERT_EQ(0, lab_planes_to_bgr(lightness, ab, frame));
  EXPECT_EQ(l_data, lightness.data);
  EXPECT_EQ(ab_data, ab.data);
  EXPECT_EQ(frame_data, frame.data);
  cv::Mat lab, expected;
  cv::cvtColor(cv::Mat(9, 20, CV_8UC4, cv::Scalar(10, 200, 30, 7)), lab, cv::COLOR_BGR2Lab);
  cv::cvtColor(lab, expected, cv::COLOR_Lab2BGR, 4);
  EXPECT_EQ(0, cv::norm(frame, expected, cv::NORM_INF));
  EXPECT_EQ(255, frame.at<cv::Vec4b>(4, 11)[3]);
}

TEST(LabFast, RefusesOtherShapes) {
  cv::Mat lightness, ab, out;
  const cv::Mat three(4, 4, CV_8UC3, cv::Scalar::all(1)), wide(4, 4, CV_16UC4, cv::Scalar::all(1));
  EXPECT_EQ(-1, bgr_to_lab_planes(cv::Mat(), lightness, ab));
  EXPECT_EQ(-1, bgr_to_lab_planes(three, lightness, ab));
  EXPECT_EQ(-1, bgr_to_lab_planes(wide, lightness, ab));
  const cv::Mat l(4, 4, CV_8UC1, cv::Scalar(50)), chroma(4, 4, CV_8UC2, cv::Scalar(128, 128));
  EXPECT_EQ(-1, lab_planes_to_bgr(cv::Mat(), chroma, out));
  EXPECT_EQ(-1, lab_planes_to_bgr(l, cv::Mat(4, 5, CV_8UC2), out));
  EXPECT_EQ(-1, lab_planes_to_bgr(l, three, out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
