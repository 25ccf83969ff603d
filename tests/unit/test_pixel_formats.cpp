// Pixel-format conversions for network video: hand-computed pairs of pixels, the vector code against
// the plain formulas on pictures of every width, refusal of bad shapes and hostile network sizes, and
// the ffmpeg command as an outside oracle in both directions.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "video/pixel_formats.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Plain formulas, written independently of the library's loops. ----

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

void uyvy_reference(const cv::Mat& rgb, cv::Mat& out) {
  out.create(rgb.size(), CV_8UC2);
  const int cn = rgb.channels();
  for (int i = 0; i < rgb.rows; ++i) {
    const std::uint8_t* s = rgb.ptr<std::uint8_t>(i);
    std::uint8_t* d = out.ptr<std::uint8_t>(i);
    for (int j = 0; j < rgb.cols; j += 2) {
      const float R = s[j * cn], G = s[j * cn + 1], B = s[j * cn + 2];
      d[j * 2] = clamp255(static_cast<int>(-0.148f * R - 0.291f * G + 0.439f * B + 128));
      d[j * 2 + 1] = clamp255(static_cast<int>(0.257f * R + 0.504f * G + 0.098f * B + 16));
      if (j + 1 == rgb.cols) break;
      const float R2 = s[j * cn + cn], G2 = s[j * cn + cn + 1], B2 = s[j * cn + cn + 2];
      d[j * 2 + 2] = clamp255(static_cast<int>(0.439f * R - 0.368f * G - 0.071f * B + 128));
      d[j * 2 + 3] = clamp255(static_cast<int>(0.257f * R2 + 0.504f * G2 + 0.098f * B2 + 16));
    }
  }
}

int truncating_div255(int v) { return v / 255; }  // C++ division truncates toward zero

cv::Vec4b p216_reference(int luma, int cb, int cr) {
  const float y = luma - 32768.f, u = cb - 32768.f, v = cr - 32768.f;
  return cv::Vec4b(clamp255(truncating_div255(static_cast<int>(y + 1.732446f * u)) + 128),
                   clamp255(truncating_div255(static_cast<int>(y - 0.337633f * u - 0.698001f * v)) + 128),
                   clamp255(truncating_div255(static_cast<int>(y + 1.370705f * v)) + 128), 255);
}

cv::Mat random_picture(int rows, int cols, int type, unsigned seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// A P216 buffer: luma rows then chroma rows, each `stride` bytes apart, little-endian samples.
struct P216Buffer {
  Bytes bytes;
  std::size_t stride;
  void put(std::size_t offset, int value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xff);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }
};

P216Buffer random_p216(int width, int height, std::size_t stride, unsigned seed) {
  P216Buffer b{Bytes(stride * height * 2, 0xee), stride};
  cv::RNG rng(seed);
  for (int i = 0; i < height * 2; ++i)
    for (std::size_t k = 0; k < static_cast<std::size_t>((width + 1) / 2) * 2; ++k)
      b.put(stride * i + k * 2, rng.uniform(0, 65536));
  return b;
}

// `size` bytes that end right where an inaccessible page begins: reading one byte past them crashes.
class GuardedBytes {
 public:
  explicit GuardedBytes(std::size_t size, std::uint8_t fill) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    span_ = (size + page - 1) / page * page + page;
    void* base = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<std::uint8_t*>(base);
    mprotect(base_ + span_ - page, page, PROT_NONE);
    data_ = base_ + span_ - page - size;
    std::fill(data_, data_ + size, fill);
  }
  ~GuardedBytes() {
    if (base_) munmap(base_, span_);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t span_ = 0;
};

std::string hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// ---- rgb_to_yuv422_uyvy: one pair of pixels at a time, computed by hand. ----

struct UyvyPair {
  const char* name;
  cv::Vec3b first, second;
  std::uint8_t u, y1, v, y2;
};

void PrintTo(const UyvyPair& c, std::ostream* os) { *os << c.name; }

class UyvyPairs : public ::testing::TestWithParam<UyvyPair> {};

TEST_P(UyvyPairs, GiveTheFourBytesOfThePair) {
  const UyvyPair& c = GetParam();
  cv::Mat rgb(1, 2, CV_8UC3);
  rgb.at<cv::Vec3b>(0, 0) = c.first;
  rgb.at<cv::Vec3b>(0, 1) = c.second;
  cv::Mat yuv(1, 2, CV_8UC2, cv::Scalar::all(7));
  ASSERT_EQ(rgb_to_yuv422_uyvy(rgb, yuv), 0);
  const std::uint8_t expected[4] = {c.u, c.y1, c.v, c.y2};
  EXPECT_EQ(hex(yuv.data, 4), hex(expected, 4));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UyvyPairs,
    ::testing::Values(
        UyvyPair{"Black", {0, 0, 0}, {0, 0, 0}, 128, 16, 128, 16},
        // 0.439 - 0.148 - 0.291 is 0, but -7.6e-6 in single precision: truncation gives 127.
        UyvyPair{"WhiteTruncatesItsChroma", {255, 255, 255}, {255, 255, 255}, 127, 235, 127, 235},
        UyvyPair{"RedThenGreenTakesTheChromaOfRed", {255, 0, 0}, {0, 255, 0}, 90, 81, 239, 144},
        UyvyPair{"GreenThenRedTakesTheChromaOfGreen", {0, 255, 0}, {255, 0, 0}, 53, 144, 34, 81},
        UyvyPair{"BlueThenGrey", {0, 0, 255}, {128, 128, 128}, 239, 40, 109, 125},
        UyvyPair{"DarkColour", {1, 2, 3}, {1, 2, 3}, 128, 17, 127, 17},
        UyvyPair{"Orange", {200, 100, 50}, {0, 255, 255}, 91, 122, 175, 169}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UyvyConversion, VectorCodeMatchesTheFormulasAtEveryWidth) {
  // Widths around the 16-pixel steps, odd ones included, 3- and 4-channel input, and a picture that is
  // a region of a larger one (rows not contiguous).
  for (int width : {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 64, 101}) {
    const cv::Mat rgb = random_picture(3, width, CV_8UC3, 11u + width);
    cv::Mat yuv(3, width, CV_8UC2), expected;
    ASSERT_EQ(rgb_to_yuv422_uyvy(rgb, yuv), 0);
    uyvy_reference(rgb, expected);
    EXPECT_EQ(cv::norm(yuv, expected, cv::NORM_INF), 0) << "width " << width;

    const cv::Mat rgba = random_picture(3, width, CV_8UC4, 91u + width);
    cv::Mat out;
    ASSERT_EQ(BGRA_UYVY(rgba, out, width, 3), 0);
    uyvy_reference(rgba, expected);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0) << "4 channels, width " << width;
  }
  const cv::Mat big = random_picture(10, 60, CV_8UC3, 5);
  const cv::Mat region = big(cv::Rect(3, 2, 37, 5));
  cv::Mat yuv(5, 37, CV_8UC2), expected;
  ASSERT_EQ(rgb_to_yuv422_uyvy(region, yuv), 0);
  uyvy_reference(region, expected);
  EXPECT_EQ(cv::norm(yuv, expected, cv::NORM_INF), 0);
}

TEST(UyvyConversion, OddLastPixelIsPairedWithItselfAndNothingIsWrittenPastTheRow) {
  // Three pixels: the third is its own pair and gets only U and Y; the byte after each row is a guard.
  cv::Mat rgb(2, 3, CV_8UC3, cv::Scalar(0, 0, 0));
  rgb.at<cv::Vec3b>(0, 2) = cv::Vec3b(255, 0, 0);
  rgb.at<cv::Vec3b>(1, 2) = cv::Vec3b(0, 0, 255);
  cv::Mat padded(2, 4, CV_8UC2, cv::Scalar::all(0xaa));
  cv::Mat yuv = padded.colRange(0, 3);
  ASSERT_EQ(rgb_to_yuv422_uyvy(rgb, yuv), 0);
  EXPECT_EQ(hex(padded.ptr<std::uint8_t>(0), 8), "80 10 80 10 5a 51 aa aa");  // red: U 90, Y 81
  EXPECT_EQ(hex(padded.ptr<std::uint8_t>(1), 8), "80 10 80 10 ef 28 aa aa");  // blue: U 239, Y 40
}

struct BadUyvyInput {
  const char* name;
  cv::Mat rgb, yuv;
};

void PrintTo(const BadUyvyInput& c, std::ostream* os) { *os << c.name; }

class UyvyRefusals : public ::testing::TestWithParam<BadUyvyInput> {};

TEST_P(UyvyRefusals, FailWithThePreconditionAndWriteNothing) {
  const BadUyvyInput& c = GetParam();
  cv::Mat yuv = c.yuv.clone();
  const cv::Mat before = yuv.clone();
  testing::internal::CaptureStderr();
  EXPECT_EQ(rgb_to_yuv422_uyvy(c.rgb, yuv), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "Error: rgb.size() == yuv.size() && rgb.depth() == CV_8U && rgb.channels() == 3 && "
            "yuv.depth() == CV_8U && yuv.channels() == 2\n");
  if (!before.empty()) {
    EXPECT_EQ(yuv.size(), before.size());
    EXPECT_EQ(cv::norm(yuv, before, cv::NORM_INF), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UyvyRefusals,
    ::testing::Values(BadUyvyInput{"BothEmpty", cv::Mat(), cv::Mat()},
                      BadUyvyInput{"EmptyInput", cv::Mat(), cv::Mat(2, 2, CV_8UC2, cv::Scalar::all(1))},
                      BadUyvyInput{"SizesDiffer", cv::Mat(2, 4, CV_8UC3), cv::Mat(2, 2, CV_8UC2, cv::Scalar::all(1))},
                      BadUyvyInput{"FourChannelInput", cv::Mat(2, 2, CV_8UC4), cv::Mat(2, 2, CV_8UC2, cv::Scalar::all(1))},
                      BadUyvyInput{"SixteenBitInput", cv::Mat(2, 2, CV_16UC3), cv::Mat(2, 2, CV_8UC2, cv::Scalar::all(1))},
                      BadUyvyInput{"ThreeChannelOutput", cv::Mat(2, 2, CV_8UC3), cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(1))},
                      BadUyvyInput{"FloatOutput", cv::Mat(2, 2, CV_8UC3), cv::Mat(2, 2, CV_32FC2, cv::Scalar::all(1))}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- BGRA_UYVY and BGRA_UYVA: the frame's shape, the output and the alpha plane. ----

TEST(SendingConversions, UyvyOutputIsReusedAndUyvaAppendsAnOpaquePlane) {
  cv::Mat frame(2, 4, CV_8UC4, cv::Scalar(255, 0, 0, 0));  // red, transparent: alpha is not carried
  frame.at<cv::Vec4b>(1, 3) = cv::Vec4b(0, 0, 255, 9);
  cv::Mat out(2, 4, CV_8UC2);
  const std::uint8_t* buffer = out.data;
  ASSERT_EQ(BGRA_UYVY(frame, out, 4, 2), 0);
  EXPECT_EQ(out.data, buffer) << "an output of the right shape is written in place";
  EXPECT_EQ(hex(out.ptr<std::uint8_t>(0), 8), "5a 51 ef 51 5a 51 ef 51");
  EXPECT_EQ(hex(out.ptr<std::uint8_t>(1), 8), "5a 51 ef 51 5a 51 ef 28");  // Y2 of the blue pixel: 40

  Bytes uyva(3, 0x11);
  ASSERT_EQ(BGRA_UYVA(frame, uyva, 4, 2), 0);
  ASSERT_EQ(uyva.size(), 4u * 2u * 3u);
  EXPECT_EQ(hex(uyva.data(), 16), hex(out.data, 16));
  EXPECT_EQ(hex(uyva.data() + 16, 8), "ff ff ff ff ff ff ff ff");
}

struct BadFrame {
  const char* name;
  cv::Mat frame;
  int width, height;
};

void PrintTo(const BadFrame& c, std::ostream* os) { *os << c.name << " (" << c.width << " x " << c.height << ")"; }

class SendingRefusals : public ::testing::TestWithParam<BadFrame> {};

TEST_P(SendingRefusals, LeaveTheOutputsAlone) {
  const BadFrame& c = GetParam();
  cv::Mat out(1, 2, CV_8UC2, cv::Scalar::all(3));
  Bytes buffer(5, 0x42);
  testing::internal::CaptureStderr();
  EXPECT_EQ(BGRA_UYVY(c.frame, out, c.width, c.height), -1);
  EXPECT_EQ(BGRA_UYVA(c.frame, buffer, c.width, c.height), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: BGRA_UYV"), std::string::npos);
  EXPECT_EQ(out.size(), cv::Size(2, 1));
  EXPECT_EQ(out.at<cv::Vec2b>(0, 1), cv::Vec2b(3, 3));
  EXPECT_EQ(buffer, Bytes(5, 0x42));
}

INSTANTIATE_TEST_SUITE_P(Table, SendingRefusals,
                         ::testing::Values(BadFrame{"Empty", cv::Mat(), 4, 2},
                                           BadFrame{"ThreeChannels", cv::Mat(2, 4, CV_8UC3), 4, 2},
                                           BadFrame{"SizeDiffersFromTheAnnouncedOne", cv::Mat(2, 4, CV_8UC4), 6, 2},
                                           BadFrame{"ZeroWidth", cv::Mat(2, 4, CV_8UC4), 0, 2},
                                           BadFrame{"NegativeHeight", cv::Mat(2, 4, CV_8UC4), 4, -2},
                                           BadFrame{"HugeSize", cv::Mat(2, 4, CV_8UC4), 1 << 30, 1 << 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- P216_BGR: hand-computed pairs, layout, and hostile sizes. ----

struct P216Pair {
  const char* name;
  int luma1, luma2, cb, cr;
  cv::Vec4b first, second;  // B, G, R, A
};

void PrintTo(const P216Pair& c, std::ostream* os) { *os << c.name; }

class P216Pairs : public ::testing::TestWithParam<P216Pair> {};

TEST_P(P216Pairs, GiveBgraPixels) {
  const P216Pair& c = GetParam();
  P216Buffer b{Bytes(8), 4};
  b.put(0, c.luma1);
  b.put(2, c.luma2);
  b.put(4, c.cb);
  b.put(6, c.cr);
  cv::Mat out;
  ASSERT_EQ(P216_BGR(out, b.bytes.data(), b.bytes.size(), b.stride, 2, 1), 0);
  ASSERT_EQ(out.type(), CV_8UC4);
  ASSERT_EQ(out.size(), cv::Size(2, 1));
  EXPECT_EQ(out.at<cv::Vec4b>(0, 0), c.first);
  EXPECT_EQ(out.at<cv::Vec4b>(0, 1), c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Table, P216Pairs,
    ::testing::Values(
        P216Pair{"MidGrey", 32768, 32768, 32768, 32768, {128, 128, 128, 255}, {128, 128, 128, 255}},
        P216Pair{"FullScaleClampsTo255And0", 65535, 0, 32768, 32768, {255, 255, 255, 255}, {0, 0, 0, 255}},
        P216Pair{"StudioBlackAndWhite", 4096, 60160, 32768, 32768, {16, 16, 16, 255}, {235, 235, 235, 255}},
        // 1785 = 7 * 255: exact multiples divide exactly, up and down.
        P216Pair{"ExactMultiplesOf255", 34553, 30983, 32768, 32768, {135, 135, 135, 255}, {121, 121, 121, 255}},
        // y = 2550, u = 1000: B = (2550 + 1732.446) / 255 = 16.8, G = (2550 - 337.633) / 255 = 8.7.
        P216Pair{"BlueChroma", 35318, 35318, 33768, 32768, {144, 136, 138, 255}, {144, 136, 138, 255}},
        // y = -300, v = -1000: -300 / 255 and -1670 / 255 truncate toward zero (-1 and -6, not -2 and -7).
        P216Pair{"NegativeQuotientsTruncateTowardZero", 32468, 32468, 32768, 31768, {127, 129, 122, 255},
                 {127, 129, 122, 255}},
        P216Pair{"BothPixelsShareTheChroma", 40000, 32768, 20000, 50000, {70, 127, 248, 255}, {42, 98, 220, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(P216Conversion, RowsFollowTheStrideAndAnOddLastPixelHasItsOwnPair) {
  // 3 x 2 pixels, rows padded to 12 bytes; each pixel gets a distinct luma and each pair a distinct Cb.
  const int width = 3, height = 2;
  const std::size_t stride = 12;
  P216Buffer b{Bytes(stride * height * 2, 0xff), stride};
  for (int i = 0; i < height; ++i)
    for (int j = 0; j < width; ++j) b.put(stride * i + j * 2, 32768 + 255 * (10 * i + j));
  for (int i = 0; i < height; ++i)
    for (int k = 0; k < 2; ++k) {
      b.put(stride * (height + i) + k * 4, 32768 + 1000 * (2 * i + k));
      b.put(stride * (height + i) + k * 4 + 2, 32768);
    }
  cv::Mat out;
  ASSERT_EQ(P216_BGR(out, b.bytes.data(), b.bytes.size(), stride, width, height), 0);
  for (int i = 0; i < height; ++i)
    for (int j = 0; j < width; ++j)
      EXPECT_EQ(out.at<cv::Vec4b>(i, j), p216_reference(32768 + 255 * (10 * i + j), 32768 + 1000 * (2 * i + j / 2), 32768))
          << "row " << i << " column " << j;
}

TEST(P216Conversion, VectorCodeMatchesTheFormulasAtEveryWidthAndAlignment) {
  for (int width : {1, 2, 15, 16, 17, 32, 33, 50}) {
    for (std::size_t extra : {0, 1, 6}) {
      // An odd stride or an odd start address takes the byte-wise path; the result must not change.
      const std::size_t stride = static_cast<std::size_t>((width + 1) / 2) * 4 + extra;
      P216Buffer b = random_p216(width, 3, stride, 7u * width + extra);
      for (std::size_t shift : {0, 1}) {
        Bytes shifted(shift);
        shifted.insert(shifted.end(), b.bytes.begin(), b.bytes.end());
        cv::Mat out;
        ASSERT_EQ(P216_BGR(out, shifted.data() + shift, b.bytes.size(), stride, width, 3), 0);
        int mismatches = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < width; ++j) {
            const std::uint8_t* l = b.bytes.data() + stride * i + j * 2;
            const std::uint8_t* c = b.bytes.data() + stride * (3 + i) + (j / 2) * 4;
            mismatches += out.at<cv::Vec4b>(i, j) !=
                          p216_reference(l[0] | l[1] << 8, c[0] | c[1] << 8, c[2] | c[3] << 8);
          }
        EXPECT_EQ(mismatches, 0) << "width " << width << " stride " << stride << " shift " << shift;
      }
    }
  }
}

TEST(P216Conversion, EveryLumaValueGivesTheFormulasBytes) {
  // All 65536 luma values, each pair under another chroma pair drawn from the whole range: the vector
  // code's division by 255 must agree with the integer division for every quotient, exact multiples
  // of 255 included.
  const int width = 64, height = 1024;
  const std::size_t stride = width * 2;
  P216Buffer b{Bytes(stride * height * 2), stride};
  cv::RNG rng(2024);
  for (int i = 0; i < height; ++i)
    for (int j = 0; j < width; ++j) {
      b.put(stride * i + j * 2, i * width + j);
      if (j % 2 == 0) {
        b.put(stride * (height + i) + j * 2, rng.uniform(0, 65536));
        b.put(stride * (height + i) + j * 2 + 2, rng.uniform(0, 65536));
      }
    }
  cv::Mat out;
  ASSERT_EQ(P216_BGR(out, b.bytes.data(), b.bytes.size(), stride, width, height), 0);
  int mismatches = 0;
  for (int i = 0; i < height; ++i)
    for (int j = 0; j < width; ++j) {
      const std::uint8_t* c = b.bytes.data() + stride * (height + i) + (j / 2) * 4;
      mismatches += out.at<cv::Vec4b>(i, j) != p216_reference(i * width + j, c[0] | c[1] << 8, c[2] | c[3] << 8);
    }
  EXPECT_EQ(mismatches, 0);
}

struct BadP216 {
  const char* name;
  bool null_data;
  std::size_t byte_length;  // what the peer claims; at most 4096 bytes are really there
  std::size_t stride;
  int width, height;
};

void PrintTo(const BadP216& c, std::ostream* os) {
  *os << c.name << " (" << c.width << " x " << c.height << ", stride " << c.stride << ", " << c.byte_length
      << " bytes)";
}

class P216Refusals : public ::testing::TestWithParam<BadP216> {};

TEST_P(P216Refusals, ReadNothingAndKeepTheOutput) {
  const BadP216& c = GetParam();
  // The bytes end at an inaccessible page: a read past the data the peer really sent would crash.
  GuardedBytes data(std::min<std::size_t>(c.byte_length, 4096), 0x80);
  ASSERT_NE(data.data(), nullptr);
  cv::Mat out(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  const std::uint8_t* before = out.data;
  EXPECT_EQ(P216_BGR(out, c.null_data ? nullptr : data.data(), c.byte_length, c.stride, c.width, c.height), -1);
  EXPECT_EQ(out.data, before);
  EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 4));
}

constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, P216Refusals,
    ::testing::Values(BadP216{"NullData", true, 4096, 8, 4, 2},
                      BadP216{"ZeroWidth", false, 4096, 8, 0, 2},
                      BadP216{"NegativeHeight", false, 4096, 8, 4, -1},
                      BadP216{"WidthAboveTheLimit", false, 4096, 8, 16385, 1},
                      BadP216{"StrideShorterThanALumaRow", false, 4096, 7, 4, 2},
                      BadP216{"StrideShorterThanTheOddPixelsChroma", false, 4096, 6, 3, 2},
                      BadP216{"OneByteShort", false, 8 * 3 + 8 - 1, 8, 4, 2},
                      BadP216{"OneByteShortWithPadding", false, 20 * 3 + 8 - 1, 20, 4, 2},
                      BadP216{"NoBytes", false, 0, 8, 4, 2},
                      BadP216{"StrideLongerThanTheData", false, 64, 65, 4, 1},
                      BadP216{"StrideThatOverflows", false, 4096, kHuge / 2, 4, 3},
                      BadP216{"LengthThatLies", false, 4096, 4096, 4, 16384},
                      BadP216{"MaximumStrideAndLength", false, kHuge, kHuge, 16384, 16384}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(P216Conversion, ExactMinimumLengthIsAccepted) {
  // Two rows of luma and two of chroma; the last chroma row needs no padding after its pairs, and
  // nothing after it is read (the next byte is an inaccessible page).
  for (int width : {4, 3, 17}) {
    const std::size_t stride = 40, length = stride * 3 + static_cast<std::size_t>((width + 1) / 2) * 4;
    GuardedBytes data(length, 0x80);
    ASSERT_NE(data.data(), nullptr);
    cv::Mat out;
    EXPECT_EQ(P216_BGR(out, data.data(), length, stride, width, 2), 0) << "width " << width;
    EXPECT_EQ(out.size(), cv::Size(width, 2));
  }
}

// ---- The ffmpeg command as an outside oracle. ----

class FfmpegOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    std::string pattern = ::testing::TempDir() + "tavrik-pixfmt-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  void Write(const std::string& name, const void* data, std::size_t size) {
    std::ofstream(dir_ + "/" + name, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Bytes Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Converts raw file `in` of `from` to raw file `out` of `to`; BT.601, limited range, as both sides use.
  void Ffmpeg(const std::string& in, const char* from, const std::string& out, const char* to, int w, int h) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string cmd = "ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt " + std::string(from) + " -s " +
                            size + " -i '" + dir_ + "/" + in + "' -f rawvideo -pix_fmt " + to + " -y '" + dir_ + "/" +
                            out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  // A test picture whose pairs of pixels share one colour (4:2:2 keeps one chroma per pair, and the
  // chroma filters of a converter then see no edge inside a pair), with primaries, greys and mixtures.
  static cv::Mat PairedPicture(int width, int height) {
    static const cv::Vec4b colours[] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},  {255, 255, 255, 255},
                                        {0, 0, 0, 255},     {128, 128, 128, 255}, {200, 100, 50, 255}, {30, 160, 220, 255},
                                        {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}, {90, 40, 10, 255}};
    cv::Mat m(height, width, CV_8UC4);
    for (int i = 0; i < height; ++i)
      for (int j = 0; j < width; ++j) m.at<cv::Vec4b>(i, j) = colours[(i * 5 + j / 2) % 12];
    return m;
  }

  std::string dir_;
};

int max_difference(const Bytes& a, const std::uint8_t* b, std::size_t n) {
  int worst = 0;
  for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

TEST_F(FfmpegOracle, UyvyAgreesWithFfmpegBothWays) {
  const int w = 32, h = 12;
  const cv::Mat picture = PairedPicture(w, h);
  Write("picture.rgba", picture.data, picture.total() * 4);
  cv::Mat ours;
  ASSERT_EQ(BGRA_UYVY(picture, ours, w, h), 0);

  // Forward: ffmpeg rounds where we truncate, so bytes may differ by one (two with its fixed point).
  Ffmpeg("picture.rgba", "rgba", "theirs.uyvy", "uyvy422", w, h);
  const Bytes theirs = Read("theirs.uyvy");
  ASSERT_EQ(theirs.size(), static_cast<std::size_t>(w * h * 2));
  EXPECT_LE(max_difference(theirs, ours.data, theirs.size()), 2);

  // Back: ffmpeg decodes our bytes into nearly the picture we started from. Truncation lowers Y and
  // the chroma by up to one step each, which the decoder magnifies (1.164 per Y step, up to 2.017 per
  // chroma step): a few units, where a misplaced or swapped byte costs a hundred.
  Write("ours.uyvy", ours.data, ours.total() * 2);
  Ffmpeg("ours.uyvy", "uyvy422", "back.rgba", "rgba", w, h);
  const Bytes back = Read("back.rgba");
  ASSERT_EQ(back.size(), picture.total() * 4);
  EXPECT_LE(max_difference(back, picture.data, back.size()), 5);
}

TEST_F(FfmpegOracle, P216FromFfmpegGivesStudioRangeBgra) {
  // The conversion keeps luma's 16..235 scale: a colour c comes back as about 16 + c * 219 / 255.
  const int w = 32, h = 12;
  const cv::Mat picture = PairedPicture(w, h);
  Write("picture.rgba", picture.data, picture.total() * 4);
  Ffmpeg("picture.rgba", "rgba", "theirs.p216", "p216le", w, h);
  const Bytes p216 = Read("theirs.p216");
  ASSERT_EQ(p216.size(), static_cast<std::size_t>(w * h * 4));
  cv::Mat bgra;
  ASSERT_EQ(P216_BGR(bgra, p216.data(), p216.size(), w * 2, w, h), 0);
  int worst = 0;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const cv::Vec4b rgba = picture.at<cv::Vec4b>(i, j);
      const cv::Vec4b got = bgra.at<cv::Vec4b>(i, j);
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[2 - k] - (16 + rgba[k] * 219 / 255)));
      EXPECT_EQ(got[3], 255);
    }
  EXPECT_LE(worst, 2);
}

}  // namespace
