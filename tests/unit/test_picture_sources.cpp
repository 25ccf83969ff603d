// Sources whose pictures come from files another program writes, from slideshows, and from code
// outside the program (pseudo and plug-in cameras, the HTML and 3-D scene renderers), with the hostile
// results those can give.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/clock.h"
#include "fake_camera_host.h"
#include "plugins/cmdline_plugins.h"
#include "plugins/outside_libraries.h"
#include "plugins/plugin_registry.h"
#include "sources/frame_file.h"
#include "sources/outside_sources.h"
#include "sources/slideshow.h"
#include "temp_work_dir.h"

namespace {

// Cycles the host on this one source until done() holds, sleeping 10 ms after each failed try.
// With the default 500 tries that is about 5 s of sleep before it gives up and returns false.
template <typename Done>
bool cycle_until(FakeCameraHost& host, Camera* source, Done done, int tries = 500) {
  for (int i = 0; i < tries; ++i) {
    host.Cycle({source});
    if (done()) return true;
    sleep_us(10000);
  }
  return false;
}

// Reads the middle pixel as four bytes, row first; for a 64 x 48 frame that is row 24, column 32.
// The frame must be a non-empty four-channel picture.
cv::Vec4b centre(const Camera* c) { return c->frame.at<cv::Vec4b>(c->frame.rows / 2, c->frame.cols / 2); }

// Frame files.

void write_frame_file(const std::string& path, int32_t ready, int32_t w, int32_t h, int32_t channels,
                      const std::vector<unsigned char>& pixels) {
  // Writes a header of four native-order int32 values (ready flag, width, height, channels), then
  // the raw pixels. Truncating leaves no bytes of an earlier, longer picture behind the new one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const int32_t header[4] = {ready, w, h, channels};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

// Returns the header's first int32; -7 stays when nothing could be read, as after the file is
// unlinked.
int32_t ready_flag(const std::string& path) {
  int32_t flag = -7;
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(&flag), sizeof flag);
  return flag;
}

// A picture is accepted only when the file holds the 16-byte header plus width × height × channels
// bytes; the pixel byte count comes back, 0 meaning refused. The largest accepted picture is 16384
// per side with 4 channels (2^30 bytes), while 16385 wide is refused even with a huge file.
TEST(FrameFileHeader, OnlyPicturesThatFitTheFile) {
  struct Case {
    FrameFileHeader header;
    int64_t file_size, bytes;
  } cases[] = {
      {{1, 4, 2, 4}, 16 + 32, 32},
      {{1, 4, 2, 3}, 16 + 24, 24},
      {{1, 4, 2, 4}, 16 + 31, 0},              // short
      {{1, 0, 2, 4}, 1000, 0},                 // zero side
      {{1, -4, 2, 4}, 1000, 0},                // negative
      {{1, 4, 2, 2}, 1000, 0},                 // two channels
      {{1, 16385, 1, 4}, int64_t(1) << 40, 0},  // too wide
      {{1, 16384, 16384, 4}, 16 + int64_t(16384) * 16384 * 4, int64_t(16384) * 16384 * 4},  // no overflow
  };
  for (const Case& c : cases) EXPECT_EQ(frame_file_pixel_bytes(c.header, c.file_size), c.bytes);
}

TEST(FrameFileSource, TakesEachPictureAndLowersTheFlag) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  // A ready flag of 0 means no picture waits, so the source opens without showing anything yet.
  write_frame_file("f.sff", 0, 0, 0, 0, {});
  FakeCameraHost host(64, 48);
  Camera* source = host.Add("sff://f.sff");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->kind, SourceKind::FrameFile);
  host.Cycle({source});
  EXPECT_EQ(centre(source), cv::Vec4b(0, 0, 0, 0)) << "transparent until the first picture";

  // A 3-channel picture gets alpha 255.
  std::vector<unsigned char> rgb(8 * 6 * 3);
  // Each pixel is the bytes 200, 20, 40; the check below shows they keep their order in the frame
  // and gain a fourth byte of 255.
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 20, rgb[i + 2] = 40;
  write_frame_file("f.sff", 1, 8, 6, 3, rgb);
  // The frame takes the file's own 8 x 6 size, not the host's 64 x 48, so a width of 8 shows the
  // picture was taken.
  ASSERT_TRUE(cycle_until(host, source, [&] { return source->frame.cols == 8; }));
  EXPECT_EQ(centre(source), cv::Vec4b(200, 20, 40, 255));
  // Taking a picture writes the flag back to 0.
  EXPECT_EQ(ready_flag("f.sff"), 0);

  // Bad headers are marked taken and leave the picture as it was.
  struct Bad {
    int32_t w, h, channels;
    size_t bytes;
  } bad[] = {{8, 6, 2, 96}, {0, 6, 4, 0}, {-8, 6, 4, 0}, {20000, 20000, 4, 16}, {8, 6, 4, 10}};
  for (const Bad& b : bad) {
    write_frame_file("f.sff", 1, b.w, b.h, b.channels, std::vector<unsigned char>(b.bytes, 7));
    // Polls only the file for up to 2 s without cycling the host, so the flag is expected to drop
    // before any further Cycle.
    for (int i = 0; i < 200 && ready_flag("f.sff") != 0; ++i) sleep_us(10000);
    EXPECT_EQ(ready_flag("f.sff"), 0) << b.w << "x" << b.h << "x" << b.channels;
    host.Cycle({source});
    // A refused header must neither blank nor resize the frame; the earlier colour stays.
    EXPECT_EQ(centre(source), cv::Vec4b(200, 20, 40, 255));
  }
  // Deleted while in use: the picture stays.
  ::unlink("f.sff");
  // After the unlink the source keeps its last picture instead of failing.
  host.Cycle({source});
  EXPECT_EQ(centre(source), cv::Vec4b(200, 20, 40, 255));
}

TEST(FrameFileSource, AMissingFileShowsTheAddress) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  FakeCameraHost host(64, 48);
  Camera* source = host.Add("sff://missing.sff");
  ASSERT_NE(source, nullptr);
  // A missing file still yields a source, of kind Text, with a message instead of a picture.
  EXPECT_EQ(source->kind, SourceKind::Text);
  EXPECT_EQ(host.messages, std::vector<std::string>({"No SFF Found"}));
}

// Slideshows.

TEST(SlideshowList, PictureAndDisplayTime) {
  // Each line is picture:seconds. A missing, non-numeric, negative or zero time gives the default
  // of 5 s, and an empty line gives an empty picture name.
  struct Case {
    const char* line;
    const char* picture;
    double seconds;
  } cases[] = {{"a.png:2.5", "a.png", 2.5}, {"a.png", "a.png", 5}, {"pic:abc", "pic", 5},
               {"pic:-3", "pic", 5},        {"p:0", "p", 5},         {"", "", 5}};
  for (const Case& c : cases) {
    std::string picture;
    double seconds = 0;
    parse_slideshow_line(c.line, &picture, &seconds);
    EXPECT_EQ(picture, c.picture) << c.line;
    EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.line;
  }
}

TEST(SlideshowSource, ListFileShowsPicturesInTurnAndSkipsBadOnes) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  // imwrite takes BGR order, so Scalar(0, 0, 255) is red. The checks below expect red first, so
  // the decoded picture is reordered to R, G, B, A.
  cv::imwrite("red.png", cv::Mat(30, 40, CV_8UC3, cv::Scalar(0, 0, 255)));
  cv::imwrite("blue.png", cv::Mat(20, 10, CV_8UC3, cv::Scalar(255, 0, 0)));
  std::ofstream("corrupt.png") << "not a picture";
  {
    // The list mixes a 40 × 30 picture shown 0.3 s, a file that is not a picture, a missing file,
    // a 5000-character name and a 10 × 20 picture shown 60 s.
    std::ofstream list("list.txt");
    list << "red.png:0.3\n" << "corrupt.png:0.1\n" << "missing.png:0.1\n" << std::string(5000, 'x') << ":0.1\n"
         << "blue.png:60\n";
  }
  FakeCameraHost host(64, 48);
  Camera* source = host.Add("slideshow://list.txt");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->kind, SourceKind::Slideshow);
  ASSERT_TRUE(cycle_until(host, source, [&] { return source->frame.cols == 40; }));
  EXPECT_EQ(centre(source), cv::Vec4b(255, 0, 0, 255));
  // The source's width follows the picture being shown, not the host.
  EXPECT_EQ(source->width, 40);
  // The bad lines leave red in place until blue comes.
  ASSERT_TRUE(cycle_until(host, source, [&] { return source->frame.cols == 10; }, 1500));  // the cut line waits 5 s
  EXPECT_EQ(centre(source), cv::Vec4b(0, 0, 255, 255));
}

TEST(SlideshowSource, DirectoryInAlphabeticalOrderAndUnopenableList) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(::mkdir("pics", 0755), 0);
  cv::imwrite("pics/b.png", cv::Mat(5, 5, CV_8UC3, cv::Scalar(0, 255, 0)));
  cv::imwrite("pics/a.png", cv::Mat(5, 5, CV_8UC3, cv::Scalar(255, 0, 0)));
  // The hidden file and the subdirectory must be left out, and the rest sorted by name.
  cv::imwrite("pics/.hidden.png", cv::Mat(5, 5, CV_8UC3, cv::Scalar(0, 0, 255)));
  ASSERT_EQ(::mkdir("pics/sub", 0755), 0);
  EXPECT_EQ(slideshow_directory("pics"), std::vector<std::string>({"pics/a.png", "pics/b.png"}));
  FakeCameraHost host(64, 48);
  Camera* source = host.Add("slideshow://pics");
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(cycle_until(host, source, [&] { return source->frame.cols == 5; }));
  // a.png was written as BGR blue, so once reordered it shows as (0, 0, 255, 255).
  EXPECT_EQ(centre(source), cv::Vec4b(0, 0, 255, 255)) << "a.png first";

  // The failure is also printed on stderr with an "Error: " prefix, so stderr is captured around
  // the Add.
  testing::internal::CaptureStderr();
  Camera* broken = host.Add("slideshow://no-such-list.txt");
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->kind, SourceKind::Text);
  EXPECT_NE(err.find("Error: "), std::string::npos);
  ASSERT_FALSE(host.messages.empty());
  // The message carries the system's text for the failed open, not a fixed string.
  EXPECT_NE(host.messages.back().find("No such file"), std::string::npos) << host.messages.back();
}

// Pseudo and plug-in cameras.

unsigned char* test_pseudo_camera(char* name, int* w, int* h, int* bpp) {
  if (std::strcmp(name, "none") == 0) return nullptr;
  *w = 16;
  *h = 8;
  *bpp = 4;
  auto* pixels = static_cast<unsigned char*>(std::malloc(16 * 8 * 4));
  for (int i = 0; i < 16 * 8; ++i) pixels[i * 4] = static_cast<unsigned char>(name[0]), pixels[i * 4 + 1] = 1,
                                   pixels[i * 4 + 2] = 2, pixels[i * 4 + 3] = 255;
  return pixels;
}

TEST(PseudoCamera, NamedOrDefaultAndWithoutAFunction) {
  FakeCameraHost host(64, 48);
  CommandLinePlugins& plugins = command_line_plugins();
  // The pseudo-camera pointer is process-wide, so it is saved here and put back at the end.
  const PseudoCameraFn saved = plugins.pseudo_camera;
  // With no function set, the address gives a Text source and no message.
  plugins.pseudo_camera = nullptr;
  Camera* without = host.Add("pseudo://x");
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(without->kind, SourceKind::Text);
  EXPECT_TRUE(host.messages.empty()) << "nothing is reported without a pseudo camera";

  plugins.pseudo_camera = test_pseudo_camera;
  Camera* named = host.Add("pseudo://Zed");
  // An empty name reaches the function as the default name, hence 'P' in the first byte.
  Camera* unnamed = host.Add("pseudo://");
  Camera* refused = host.Add("pseudo://none");
  plugins.pseudo_camera = test_pseudo_camera;
  ASSERT_TRUE(named && unnamed && refused);
  host.Cycle({named, unnamed});
  EXPECT_EQ(named->kind, SourceKind::PseudoCamera);
  EXPECT_EQ(centre(named), cv::Vec4b('Z', 1, 2, 255));
  EXPECT_EQ(centre(unnamed), cv::Vec4b('P', 1, 2, 255)) << "the default name \"PSEUDO CAMERA\"";
  // The width comes from the function's 16, not the host's 64.
  EXPECT_EQ(named->width, 16);
  EXPECT_EQ(refused->kind, SourceKind::Text);
  // Only the refused name reports a message.
  EXPECT_EQ(host.messages, std::vector<std::string>({"No Pseudo Camera Created"}));
  plugins.pseudo_camera = saved;
}

TEST(PluginCamera, ResolvedByNameAndCheckedEveryCall) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  // The fixture plugin appends one line per call to the file named here.
  setenv("PLUGIN_FIXTURE_LOG", (dir.path() + "/calls.log").c_str(), 1);
  PluginRegistries& registries = plugin_registries();
  registries.clear();
  // Scans the fixture directory for shared-library exports and expects exactly one to be listed.
  ASSERT_EQ(registries.list_shared_exports(PLUGIN_FIXTURE_CAMERAS_DIR), 1);
  FakeCameraHost host(64, 48);
  // Each address with the kind it must become and the single message it must report, or none. An
  // unknown name gives "Found", while the null, huge and two-byte results give "Created".
  struct Case {
    const char* address;
    SourceKind kind;
    const char* message;
  } cases[] = {
      {"plugin://solid", SourceKind::PluginCamera, nullptr},
      {"plugin://camera_rgb3", SourceKind::PluginCamera, nullptr},
      {"plugin://null", SourceKind::Text, "No Plugin Camera Created"},
      {"plugin://missing", SourceKind::Text, "No Plugin Camera Found"},
      {"plugin://huge", SourceKind::Text, "No Plugin Camera Created"},
      {"plugin://twobytes", SourceKind::Text, "No Plugin Camera Created"},
  };
  std::vector<Camera*> made;
  for (const Case& c : cases) {
    // Cleared per case so each check sees only the messages of its own Add.
    host.messages.clear();
    Camera* source = host.Add(c.address);
    ASSERT_NE(source, nullptr) << c.address;
    EXPECT_EQ(source->kind, c.kind) << c.address;
    if (c.message) EXPECT_EQ(host.messages, std::vector<std::string>({c.message})) << c.address;
    else EXPECT_TRUE(host.messages.empty()) << c.address;
    made.push_back(source);
  }
  host.Cycle({made[0], made[1]});
  EXPECT_EQ(centre(made[0]), cv::Vec4b(10, 200, 30, 255));
  EXPECT_EQ(centre(made[1]), cv::Vec4b(200, 10, 30, 255)) << "3 bytes per pixel get alpha 255";
  // The solid camera's width equals the host's 64.
  EXPECT_EQ(made[0]->width, 64);
  std::ifstream log(dir.path() + "/calls.log");
  std::stringstream calls;
  calls << log.rdbuf();
  EXPECT_NE(calls.str().find("camera_solid camera_solid\n"), std::string::npos) << "created with its name";
  EXPECT_NE(calls.str().find("camera_solid Text\n"), std::string::npos) << "captured with \"Text\"";
  std::string name;
  // The full export name also resolves, to itself.
  EXPECT_NE(resolve_plugin_camera_name(registries.entries(PluginKind::Camera), "camera_solid", &name), nullptr);
  EXPECT_EQ(name, "camera_solid");
  for (Camera* c : made) remove_camera(host.table, c);
  registries.clear();
  unsetenv("PLUGIN_FIXTURE_LOG");
}

// The HTML and 3-D scene renderers.

class OutsideRenderers : public ::testing::Test {
 protected:
  // Renderers are loaded into process-wide outside-library state, so it is saved before each test
  // and restored in TearDown.
  void SetUp() override {
    saved_ = outside_libraries();
    ASSERT_TRUE(dir_.ok());
    // The fake libraries append their calls to this log.
    setenv("FAKE_OUTSIDE_LOG", (dir_.path() + "/outside.log").c_str(), 1);
  }
  void TearDown() override {
    outside_libraries() = saved_;
    unsetenv("FAKE_OUTSIDE_LOG");
    unsetenv("FAKE_HTML_DELAY_MS");
  }
  // Reads the whole log as it stands; the result is empty if nothing has been written.
  std::string Log() {
    std::ifstream in(dir_.path() + "/outside.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  OutsideLibraries saved_;
  TempWorkDir dir_;
};

TEST_F(OutsideRenderers, HtmlPagesShowOnceTheRendererHasPixels) {
  FakeCameraHost host(64, 48);
  // Before any renderer is loaded, an HTML address still yields a source but reports that
  // rendering is disabled.
  Camera* disabled = host.Add("html://red.example");
  ASSERT_NE(disabled, nullptr);
  EXPECT_EQ(host.messages, std::vector<std::string>({"HTML Rendering disabled"}));

  outside_libraries().LoadHtmlRenderer(FAKE_HTML_DIR "/libhtml_window.so", 0, nullptr);
  ASSERT_TRUE(outside_libraries().HtmlAvailable());
  // The fake renderer waits this many milliseconds before painting.
  setenv("FAKE_HTML_DELAY_MS", "300", 1);
  const int64_t before = monotonic_us();
  // The first line is the location. The lines after it are style, which the log shows joined with
  // a space.
  Camera* page = host.Add("https://green.example/page\nbody { color: red; }\nh1 {}");
  // Creation must return in under 250 ms although painting takes 300 ms.
  EXPECT_LT(monotonic_us() - before, 250000) << "creation does not wait for the page";
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->kind, SourceKind::Html);
  host.Cycle({page});
  // Until the renderer has pixels, the frame stays fully transparent.
  EXPECT_EQ(centre(page), cv::Vec4b(0, 0, 0, 0));
  ASSERT_TRUE(cycle_until(host, page, [&] { return centre(page)[1] == 255; }));
  EXPECT_EQ(centre(page), cv::Vec4b(0, 255, 0, 255));
  EXPECT_NE(Log().find("location=[https://green.example/page] text=[(null)] background=0 "
                       "style=[body { color: red; } h1 {}] size=64x48"),
            std::string::npos)
      << Log();

  setenv("FAKE_HTML_DELAY_MS", "0", 1);
  Camera* source_page = host.Add("html source://<p>blue</p>");
  ASSERT_TRUE(cycle_until(host, source_page, [&] { return centre(source_page)[2] == 255; }));
  // -1 makes the fake renderer never paint.
  setenv("FAKE_HTML_DELAY_MS", "-1", 1);
  Camera* never = host.Add("html://red.example");
  for (int i = 0; i < 5; ++i) host.Cycle({never});
  EXPECT_EQ(centre(never), cv::Vec4b(0, 0, 0, 0)) << "a renderer that never paints leaves it transparent";

  host.messages.clear();
  host.Add("html://");
  host.Add("html source://");
  // An empty location and empty markup report different messages.
  EXPECT_EQ(host.messages, std::vector<std::string>({"No HTML Parameters", "No HTML"}));
  for (Camera* c : {page, source_page, never}) remove_camera(host.table, c);
  // Removing the sources reaches the renderer's delete, which shows in the log.
  EXPECT_NE(Log().find("html delete"), std::string::npos);
}

TEST_F(OutsideRenderers, ScenesChangeAndTheirInstrumentsRun) {
  FakeCameraHost host(32, 24);
  // Before the scene library is loaded, an OSG address reports that it is not enabled.
  Camera* disabled = host.Add("osg://scene.osg");
  ASSERT_NE(disabled, nullptr);
  EXPECT_EQ(host.messages, std::vector<std::string>({"OSG is not enabled"}));
  outside_libraries().LoadSceneRenderer(FAKE_OSG_DIR "/libosg_camera.so");
  ASSERT_TRUE(outside_libraries().osg_enabled);
  host.messages.clear();
  // A scene file that does not exist fails viewer creation.
  host.Add("osg://missing.osg");
  EXPECT_EQ(host.messages, std::vector<std::string>({"OSG Viewer not created"}));

  // Any content will do for the fake scene library; the file only has to exist.
  std::ofstream((dir_.path() + "/scene.osg").c_str()) << "scene";
  Camera* scene = host.Add("osg://" + dir_.path() + "/scene.osg");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->kind, SourceKind::Scene3D);
  host.Cycle({scene});
  // The first rendered frame must be opaque, and a later one must differ from it within 300 tries.
  const cv::Vec4b first = centre(scene);
  EXPECT_EQ(first[3], 255);
  ASSERT_TRUE(cycle_until(host, scene, [&] { return centre(scene) != first; }, 300)) << "the scene changes";
}

}  // namespace
