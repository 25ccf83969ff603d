// The line list of pipe and chat sources: each stored line is drawn on its own row, and the number of
// rows that fit is worked out from the picture's height and the font size.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include "common/clock.h"
#include "fake_camera_host.h"
#include "temp_work_dir.h"

namespace {

// The first row with a pixel brighter than the black background, or -1.
int first_ink_row(const cv::Mat& picture) {
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x)
      if (picture.at<cv::Vec4b>(y, x)[0] > 128) return y;
  return -1;
}

TEST(TextListMode, EachLineOnItsOwnRowAndTheVisibleCountFollowsTheHeight) {
  FakeCameraHost host(240, 200);
  Camera* source = host.Add("list");
  ASSERT_NE(source, nullptr);
  source->font_size = 32;
  source->height = 200;
  source->list_mode = 1;
  source->line_list = std::make_shared<LineList>();
  cv::Mat target(200, 240, CV_8UC4);
  auto render = [&](std::vector<std::string> lines) {
    {
      std::lock_guard<std::mutex> guard(source->line_list->mutex);
      source->line_list->lines = std::move(lines);
    }
    source->RenderTextToMat("the single text is not shown in list mode", target);
    return first_ink_row(target);
  };

  const int first = render({"HHHH"});
  ASSERT_GE(first, 0);
  EXPECT_EQ(source->line_list->visible.load(), (200 - 32) / 32);
  // Every line starts one font size lower than the one before.
  EXPECT_EQ(render({"", "HHHH"}), first + 32);
  EXPECT_EQ(render({"", "", "HHHH"}), first + 64);
  EXPECT_EQ(render({}), -1);
}

// A host whose file and fetch hooks count their use: lines from outside must never reach them.
class CountingHost : public FakeCameraHost {
 public:
  using FakeCameraHost::FakeCameraHost;
  ExpandContext TextContext() override {
    ExpandContext c = ExpandContext::Now();
    c.read_file = [this](const std::string&) {
      ++reads;
      return std::string("FILE");
    };
    c.fetch = [this](const std::string&, const std::string&, const std::string&) {
      ++fetches;
      return std::string("BODY");
    };
    return c;
  }
  int reads = 0, fetches = 0;
};

bool any_red(const cv::Mat& rgba) {
  for (int y = 0; y < rgba.rows; ++y)
    for (int x = 0; x < rgba.cols; ++x) {
      const cv::Vec4b p = rgba.at<cv::Vec4b>(y, x);
      if (p[0] > 200 && p[1] < 60 && p[2] < 60) return true;
    }
  return false;
}

// A chat or program line that carries commands is drawn as typed: it starts no program, paints no
// picture, reads no file, fetches nothing and does not wipe the lines above it.
TEST(TextListMode, LinesFromOutsideRunNoCommands) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  cv::imwrite("red.png", cv::Mat(40, 40, CV_8UC3, cv::Scalar(0, 0, 255)));
  CountingHost host(900, 200);
  Camera* source = host.Add("list");
  ASSERT_NE(source, nullptr);
  source->list_mode = 1;
  source->line_list = std::make_shared<LineList>();
  source->height = 200;
  const std::string marker = dir.path() + "/M";
  cv::Mat target(200, 900, CV_8UC4);
  const std::vector<std::string> hostile = {
      "[pipe=touch " + marker + "][image=" + dir.path() + "/red.png][file=secret.txt][curl=http://127.0.0.1:1/][reset]",
      "%home [color=red unclosed",
  };
  {
    std::lock_guard<std::mutex> guard(source->line_list->mutex);
    source->line_list->lines = {"HHHH above", hostile[0], hostile[1]};
  }
  source->RenderTextToMat("", target);
  sleep_us(300000);  // a started program would have run by now
  struct stat info;
  EXPECT_NE(stat(marker.c_str(), &info), 0) << "a line from outside started a program";
  EXPECT_FALSE(any_red(target)) << "a line from outside painted a picture";
  EXPECT_EQ(host.reads, 0);
  EXPECT_EQ(host.fetches, 0);
  // Every row has ink: the first line was not wiped, the others were drawn as typed.
  for (int row = 0; row < 3; ++row) {
    const cv::Mat band = target(cv::Rect(0, (row + 1) * 32 + 4, 900, 28));  // below the first line height
    std::vector<cv::Mat> channels;
    cv::split(band, channels);
    EXPECT_GT(cv::countNonZero(channels[1] > 128), 20) << "row " << row;
  }

  // The operator's own text in the same source still runs its commands.
  source->list_mode = 0;
  source->text_trust = TextTrust::Operator;
  source->RenderTextToMat("[file=x.txt]", target);
  EXPECT_EQ(host.reads, 1);
}

}  // namespace
