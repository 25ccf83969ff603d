// Plug-ins named on the command line: resolution order, the shared index of filter and audio filter
// functions, the screen-capture entry points, and filters run on every captured frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/start_settings.h"
#include "fake_camera_host.h"
#include "plugins/cmdline_plugins.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CommandLinePluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = "/tmp/tavrik-plugin-log-" + std::to_string(getpid());
    std::remove(log_.c_str());
    setenv("PLUGIN_FIXTURE_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    plugins_.Close();
    std::remove(log_.c_str());
  }
  std::string log_;
  CommandLinePlugins plugins_;
};

TEST_F(CommandLinePluginsTest, ResolvesInOrderAndSharesOneIndex) {
  StartSettings s;
  s.capture_plugin_file = CMDLINE_PLUGIN_A;
  s.filter_plugin_files = {CMDLINE_PLUGIN_A, "/nonexistent/lib.so", CMDLINE_PLUGIN_B};
  s.filter_plugins = {"invert_red", "zero_green", "missing"};
  s.audio_filter_plugins = {"quieter"};
  s.transition_plugin_files = {CMDLINE_PLUGIN_A, CMDLINE_PLUGIN_B};
  s.transition_plugin = "my_transition";
  testing::internal::CaptureStderr();
  plugins_.Open(s);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("/nonexistent/lib.so"), std::string::npos) << err;

  // a: invert_red, quieter; b: zero_green. One running index over both lists.
  ASSERT_EQ(plugins_.function_names, (std::vector<std::string>{"invert_red", "quieter", "zero_green"}));
  ASSERT_EQ(plugins_.filter_functions.size(), 3u);
  ASSERT_EQ(plugins_.audio_filter_functions.size(), 3u);
  EXPECT_NE(plugins_.filter_functions[0], nullptr);
  EXPECT_EQ(plugins_.filter_functions[1], nullptr);
  EXPECT_NE(plugins_.audio_filter_functions[1], nullptr);
  EXPECT_EQ(plugins_.audio_filter_functions[2], nullptr);
  // The last filter file decides pseudo_camera: b has none.
  EXPECT_EQ(plugins_.pseudo_camera, nullptr);
  EXPECT_NE(plugins_.transition, nullptr);
  EXPECT_NE(plugins_.capture, nullptr);
  EXPECT_EQ(read_all(log_), "init_capture\n");
  plugins_.Close();
  EXPECT_EQ(read_all(log_), "init_capture\nfinish_capture\n");
  EXPECT_TRUE(plugins_.filter_files.empty());
}

TEST_F(CommandLinePluginsTest, IncompleteCapturePluginIsNotUsed) {
  StartSettings s;
  s.capture_plugin_file = CMDLINE_PLUGIN_B;  // has none of the three entry points
  plugins_.Open(s);
  EXPECT_EQ(plugins_.capture, nullptr);
  plugins_.Close();
  EXPECT_EQ(read_all(log_), "");
}

TEST_F(CommandLinePluginsTest, FiltersRunOnEveryCapturedFrame) {
  StartSettings s;
  s.filter_plugin_files = {CMDLINE_PLUGIN_A, CMDLINE_PLUGIN_B};
  s.filter_plugins = {"invert_red", "zero_green"};
  CommandLinePlugins& global = command_line_plugins();
  global.Open(s);
  FakeCameraHost host(8, 8);
  Camera* c = host.Add("blank://10,200,30,255");
  host.Cycle({c});
  EXPECT_EQ(c->frame.at<cv::Vec4b>(4, 4), cv::Vec4b(245, 0, 30, 255));
  host.Cycle({c});  // from the clean frame again: the filters never compound
  EXPECT_EQ(c->frame.at<cv::Vec4b>(4, 4), cv::Vec4b(245, 0, 30, 255));
  global.Close();
}

}  // namespace
