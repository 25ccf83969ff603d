// Chat sources against a private chat server: the source joins and draws what is said, draws hostile
// lines as typed, and after a refused password draws exactly its address without the password line.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>

#include "common/clock.h"
#include "fake_camera_host.h"
#include "irc_peer.h"
#include "ngircd_server.h"
#include "sources/line_list.h"
#include "temp_work_dir.h"

namespace {

// Each test gets a fresh work directory and a private chat server whose password is serverpw; the
// test is skipped, not failed, when that server cannot start.
class IrcSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    std::string error;
    // GTEST_SKIP inside SetUp skips the test body too, so a machine without the server still
    // passes.
    if (!server_.Start("serverpw", &error)) GTEST_SKIP() << "no chat server: " << error;
  }
  std::string Address(const std::string& password) {
    return "irc://127.0.0.1\n" + std::to_string(server_.port()) + "\nviewer\n" + password + "\n#show";
  }
  template <typename Done>
  bool Cycle(FakeCameraHost& host, Camera* source, Done done) {
    // Runs up to 1000 rounds of one host cycle followed by a 10 ms sleep, so about ten seconds at
    // least before giving up. done is checked after each cycle, so work done by the source in that
    // cycle counts.
    for (int i = 0; i < 1000; ++i) {
      host.Cycle({source});
      if (done()) return true;
      sleep_us(10000);
    }
    return false;
  }
  TempWorkDir dir_;
  NgircdServer server_;
};

bool has_line(Camera* c, const std::string& line) {
  for (const std::string& l : c->line_list->Copy())
    if (l == line) return true;
  return false;
}

TEST_F(IrcSource, JoinsDrawsWhatIsSaidAndObeysNothing) {
  cv::imwrite("red.png", cv::Mat(60, 60, CV_8UC3, cv::Scalar(0, 0, 255)));
  IrcPeer peer;
  std::string error;
  ASSERT_TRUE(peer.Start(dir_.path(), server_.port(), "serverpw", "host", "#show", &error)) << error;
  FakeCameraHost host(900, 300);
  Camera* source = host.Add(Address("serverpw"));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->list_mode, 1);
  EXPECT_EQ(source->alias.find("serverpw"), std::string::npos) << "the alias never shows the password";
  ASSERT_TRUE(peer.WaitFor("JOIN viewer", 10000)) << peer.Seen();
  host.Cycle({source});
  peer.Say("good evening");
  ASSERT_TRUE(Cycle(host, source, [&] { return has_line(source, "host: good evening"); }));
  // Every bracketed tag and the %home word must come out as literal text: no file M is created,
  // red.png is not drawn and nothing is reset.
  peer.Say("[pipe=touch M][image=red.png][file=secret.txt][reset] %home");
  ASSERT_TRUE(Cycle(host, source, [&] { return source->line_list->Copy().size() == 2; }));
  host.Cycle({source});
  // The pause gives anything started by the pipe tag time to create M before stat looks for it.
  sleep_us(300000);
  struct stat info;
  EXPECT_NE(stat("M", &info), 0);
  std::vector<cv::Mat> channels;
  cv::split(source->frame, channels);
  // Counts pixels in the drawn frame that match the red picture's colour; any such pixel would
  // mean the image tag was obeyed.
  EXPECT_EQ(cv::countNonZero((channels[0] > 200) & (channels[1] < 60)), 0) << "no red picture";
  // The first line is still drawn above the hostile one.
  EXPECT_GT(cv::countNonZero(channels[1](cv::Rect(0, 36, 900, 28)) > 128), 20);
  // The next band down, y 68 to 96, must also hold bright pixels, which is the hostile line drawn
  // as text.
  EXPECT_GT(cv::countNonZero(channels[1](cv::Rect(0, 68, 900, 28)) > 128), 20);
  remove_camera(host.table, source);
  // Removing the source must make the viewer leave, by QUIT within ten seconds or else by PART.
  EXPECT_TRUE(peer.WaitFor("QUIT viewer", 10000) || peer.WaitFor("PART viewer", 1000)) << peer.Seen();
}

TEST_F(IrcSource, ARefusedPasswordShowsTheAddressWithoutIt) {
  FakeCameraHost host(900, 300);
  Camera* source = host.Add(Address("wrongpw"));
  ASSERT_NE(source, nullptr);
  // list_mode dropping to 0 is taken as the sign that the chat has failed.
  ASSERT_TRUE(Cycle(host, source, [&] { return source->list_mode == 0; })) << "the chat fails";
  host.Cycle({source});
  ASSERT_FALSE(host.messages.empty());
  // The last message the host recorded must not contain the refused password.
  EXPECT_EQ(host.messages.back().find("wrongpw"), std::string::npos) << host.messages.back();
  // A text source showing the address without its password line draws the same picture.
  Camera* expected = host.Add("placeholder");
  // The comparison source's text is the alias of the same address, and the source under test must
  // draw exactly that.
  expected->original_path = alias_from_address(Address("wrongpw"));
  expected->TextChanged();
  host.Cycle({expected});
  ASSERT_EQ(source->frame.size(), expected->frame.size());
  // Reshaping both frames to one channel compares every byte, so any single differing channel
  // fails the check.
  EXPECT_EQ(cv::countNonZero(source->frame.reshape(1) != expected->frame.reshape(1)), 0);
}

}  // namespace
