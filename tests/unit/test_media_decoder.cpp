// Media file decoding into RGBA: colours land in RGBA order and opaque from every common pixel format,
// every picture is read once and the file rewinds, buffers are reused, and bad files fail cleanly.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "sources/capture_device.h"
#include "sources/media_decoder.h"

namespace {

// Each test works in its own mkdtemp directory under /tmp, filled with clips made by the ffmpeg
// command line and removed with rm -rf afterwards.
class MediaDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tavrik-media.XXXXXX";
    // mkdtemp replaces the XXXXXX in name in place, which is why name is a writable array and not
    // a literal.
    dir_ = mkdtemp(name);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // Encodes `input` (lavfi) with `codec_options` into `file`; the file's path.
  std::string Make(const std::string& file, const std::string& input, const std::string& codec_options) {
    const std::string path = dir_ + "/" + file;
    // The input string follows "-f lavfi -i", so an input may carry further "-f lavfi -i" inputs
    // and filters of its own, as RedThenBlue does. -nostdin keeps ffmpeg off the terminal and -y
    // lets it overwrite the path.
    const std::string command = "ffmpeg -nostdin -loglevel error -f lavfi -i " + input + " " + codec_options +
                                " -y '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }
  // Five red 16x16 pictures, then five blue ones, at 10 per second.
  std::string RedThenBlue() {
    // Two 0.5 s colour sources at 10 per second give five pictures each. concat joins them into
    // one video stream, and ffv1 keeps the colours lossless.
    return Make("steps.mkv",
                "color=c=red:s=16x16:r=10:d=0.5 -f lavfi -i color=c=blue:s=16x16:r=10:d=0.5 "
                "-filter_complex concat=n=2:v=1",
                "-c:v ffv1");
  }
  std::string dir_;
};

TEST_F(MediaDecoderTest, ColoursArriveInRgbaOrderAndOpaqueFromEveryPixelFormat) {
  struct Case {
    const char* name;
    const char* size;
    const char* options;
    int tolerance;
  };
  // Red 200, green 50, blue 20 (the test source itself passes through YUV, hence a few levels of
  // tolerance); odd sizes are cut from a larger picture where the pixel format allows them.
  const Case cases[] = {
      {"yuv420p.mkv", "32x24", "-vf format=yuv420p,crop=32:24:0:0 -c:v ffv1", 4},
      {"h264.mp4", "64x48", "-vf format=yuv420p -c:v libx264 -qp 0", 4},
      {"yuv444p.mkv", "33x25", "-vf format=yuv444p,crop=33:25:0:0 -c:v ffv1", 4},
      {"yuv420p10.mkv", "32x24", "-vf format=yuv420p10le,crop=32:24:0:0 -c:v ffv1", 4},
      {"rgb.mkv", "33x25", "-vf format=bgr0,crop=33:25:0:0 -c:v ffv1", 3},
      {"alpha.mov", "32x24", "-vf format=rgba,colorchannelmixer=aa=0.5,crop=32:24:0:0 -c:v qtrle", 3},
      {"gray.mkv", "31x23", "-vf format=gray,crop=31:23:0:0 -c:v ffv1", 0},
  };
  for (const Case& c : cases) {
    // Every case encodes the same 64x48 source, and the crop in its options sets the decoded size
    // listed in Case::size; h264 keeps the full 64x48.
    const std::string path = Make(c.name, "color=c=0xC83214:s=64x48:r=10:d=0.5", c.options);
    std::string error;
    auto decoder = MediaDecoder::Open(path, &error);
    ASSERT_NE(decoder, nullptr) << c.name << ": " << error;
    cv::Mat picture;
    ASSERT_TRUE(decoder->Read(picture)) << c.name;
    ASSERT_EQ(picture.type(), CV_8UC4) << c.name;
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(c.size, "%dx%d", &w, &h), 2);
    EXPECT_EQ(picture.size(), cv::Size(w, h)) << c.name;
    EXPECT_EQ(decoder->Width(), w);
    EXPECT_EQ(decoder->Height(), h);
    const cv::Vec4b p = picture.at<cv::Vec4b>(h / 2, w / 2);
    // This holds even for alpha.mov, whose alpha colorchannelmixer halved: the decoded picture
    // must still have alpha 255.
    EXPECT_EQ(p[3], 255) << c.name << ": pictures are opaque";
    // A grey pixel format cannot keep the colour, so for that case only equal red, green and blue
    // are required.
    if (std::string(c.name) == "gray.mkv") {
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << c.name;
      continue;
    }
    const int expected[3] = {200, 50, 20};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], expected[k], c.tolerance) << c.name << " channel " << k;
  }
}

TEST_F(MediaDecoderTest, ReadsEveryPictureOnceThenRewindsToTheFirst) {
  auto decoder = MediaDecoder::Open(RedThenBlue());
  ASSERT_NE(decoder, nullptr);
  cv::Mat picture;
  // Gets one letter per decoded picture: r when the centre pixel's first (red) channel is above
  // 200, else b.
  std::string colours;
  while (decoder->Read(picture)) colours += picture.at<cv::Vec4b>(8, 8)[0] > 200 ? 'r' : 'b';
  EXPECT_EQ(colours, "rrrrrbbbbb");
  const uchar* buffer = picture.data;
  EXPECT_FALSE(decoder->Read(picture)) << "the end stays the end";
  EXPECT_EQ(picture.data, buffer) << "a failed read leaves the buffer alone";

  // Rewind must go back to the first picture, so the second pass again yields all ten.
  ASSERT_TRUE(decoder->Rewind());
  ASSERT_TRUE(decoder->Read(picture));
  EXPECT_EQ(picture.data, buffer) << "a buffer of the right size is reused";
  EXPECT_GT(picture.at<cv::Vec4b>(8, 8)[0], 200) << "back at the first (red) picture";
  // count starts at 1 for the picture read right after the rewind.
  int count = 1;
  while (decoder->Read(picture)) ++count;
  EXPECT_EQ(count, 10);
}

TEST_F(MediaDecoderTest, TheCaptureThreadHandsOnTheNewestPictureUnconverted) {
  auto decoder = MediaDecoder::Open(RedThenBlue());
  ASSERT_NE(decoder, nullptr);
  CaptureDevice device;
  MediaPicture decoded;
  // Eight pictures published, none taken: only the newest (blue) waits; the rest went back.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(decoder->Read(decoded));
    device.Publish(decoded);
    decoded.clear();
  }
  cv::Mat out;
  bool rgba = false;
  MediaPicture taken;
  // The eight publishes left only the newest picture waiting; Take hands over that picture
  // undecoded in taken and sets the rgba flag.
  ASSERT_TRUE(device.Take(out, &rgba, &taken));
  EXPECT_TRUE(rgba);
  EXPECT_TRUE(out.empty()) << "the picture is not converted by the hand-off";
  ASSERT_FALSE(taken.empty());
  RgbaConverter converter;
  // Converting is left to the taker. Index 2 of an RGBA pixel is blue, so this confirms it was the
  // eighth picture.
  ASSERT_TRUE(converter.Convert(taken, out));
  EXPECT_GT(out.at<cv::Vec4b>(8, 8)[2], 200) << "the newest picture is blue";
  EXPECT_FALSE(device.Take(out, &rgba, &taken)) << "taken once";

  // A taker that cannot hold a picture drops it; an empty picture does not convert.
  ASSERT_TRUE(decoder->Read(decoded));
  device.Publish(decoded);
  // Called without anywhere to put the picture, Take returns false; the following full Take also
  // returns false, which shows the picture was dropped rather than kept.
  EXPECT_FALSE(device.Take(out));
  EXPECT_FALSE(device.Take(out, &rgba, &taken));
  MediaPicture nothing;
  EXPECT_FALSE(converter.Convert(nothing, out));
}

TEST_F(MediaDecoderTest, BadFilesFailWithAReason) {
  const std::string text = dir_ + "/notes.mp4";
  std::ofstream(text) << "not a video at all\n";
  // A wav file holds only sound, so opening it must fail for lack of a video stream rather than
  // because the file cannot be opened.
  const std::string sound = Make("tone.wav", "sine=frequency=440:duration=0.2", "");
  struct Case {
    std::string path;
    const char* reason;
  };
  for (const Case& c : {Case{dir_ + "/missing.mp4", "cannot open the file"}, Case{text, "cannot open the file"},
                        Case{sound, "no video stream"}}) {
    std::string error;
    EXPECT_EQ(MediaDecoder::Open(c.path, &error), nullptr) << c.path;
    EXPECT_EQ(error, c.reason) << c.path;
  }
}

TEST_F(MediaDecoderTest, ATruncatedFileGivesWhatItHasAndEnds) {
  // testsrc at 25 per second for 2 s gives 50 pictures. -g 5 puts a key picture every five, so
  // pictures decode up to near where the cut falls.
  const std::string whole = Make("whole.ts", "testsrc=s=64x48:r=25:d=2", "-c:v mpeg2video -g 5");
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = dir_ + "/cut.ts";
  // Writes only the first half of the file's bytes.
  std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
  auto decoder = MediaDecoder::Open(cut);
  ASSERT_NE(decoder, nullptr);
  cv::Mat picture;
  // The loop stops at 1000 reads, so a decoder that never reports the end cannot hang the test.
  int count = 0;
  while (decoder->Read(picture) && count < 1000) ++count;
  EXPECT_GT(count, 5);
  EXPECT_LT(count, 50) << "half the file holds at most about half the 50 pictures";
  // The cut file must still rewind and give a picture again after its end.
  EXPECT_TRUE(decoder->Rewind());
  EXPECT_TRUE(decoder->Read(picture));
}

}  // namespace
