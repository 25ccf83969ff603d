// Sources made from addresses, headless: blank colours, acceptance, derived sources, tiles, removal
// cascades, the capture gates, still pictures, and media files through their capture thread.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <dirent.h>

#include <cstdio>
#include <fstream>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

#include "common/reaper.h"
#include "fake_camera_host.h"

namespace {

cv::Vec4b px(const Camera* c, int x, int y) { return c->frame.at<cv::Vec4b>(y, x); }

struct BlankCase {
  const char* address;
  cv::Vec4b expected;
};
void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.address; }

class BlankSource : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankSource, FillsThePreferredSizeWithItsColour) {
  FakeCameraHost host(40, 30);
  Camera* c = host.Add(GetParam().address);
  ASSERT_NE(c, nullptr);
  host.Cycle({c});
  ASSERT_EQ(c->frame.size(), cv::Size(40, 30));
  ASSERT_EQ(c->frame.type(), CV_8UC4);
  EXPECT_EQ(px(c, 0, 0), GetParam().expected);
  EXPECT_EQ(px(c, 39, 29), GetParam().expected);
  EXPECT_EQ(c->kind, SourceKind::Blank);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlankSource,
                         ::testing::Values(BlankCase{"blank://92,27,124,255", {92, 27, 124, 255}},
                                           BlankCase{"blank://92,27,124", {92, 27, 124, 0}},
                                           BlankCase{"blank://", {0, 0, 0, 0}},
                                           BlankCase{"BLANK://1,2,3,4", {1, 2, 3, 4}},
                                           BlankCase{"blank://10,20,30,40[alias=Back]", {10, 20, 30, 40}}));

TEST(Sources, AcceptanceAndAliases) {
  FakeCameraHost host;
  Camera* words = host.Add("hello studio");
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->kind, SourceKind::Text);
  EXPECT_EQ(words->alias, "hello studio");
  EXPECT_FALSE(words->frame.empty());

  Camera* named = host.Add("blank://1,2,3,255[alias=Back]");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->alias, "Back");
  EXPECT_EQ(host.Add("blank://", "Given")->alias, "Given");

  // An NDI stream that is not there is refused (the caller reports "Cannot Open Camera").
  EXPECT_EQ(host.Add("ndi://NO SUCH STREAM"), nullptr);
  EXPECT_EQ(host.table.Count(), 3);
  for (int i = 0; i < host.table.Count(); ++i) EXPECT_EQ(host.table.At(i)->slot, i);
}

TEST(Sources, TheTableHoldsAtMost128) {
  FakeCameraHost host(8, 8);
  for (int i = 0; i < kMaxSources; ++i) ASSERT_NE(host.Add("blank://"), nullptr) << i;
  EXPECT_EQ(host.Add("blank://"), nullptr);
  EXPECT_EQ(host.table.Count(), kMaxSources);
  EXPECT_EQ(host.table.At(kMaxSources), nullptr);
}

TEST(Sources, DerivedSourcesFindTheirReference) {
  FakeCameraHost host(100, 50);
  Camera* base = host.Add("blank://200,0,0,255", "MyCamera1");
  base->width = 1000;
  base->height = 500;
  Camera* chroma = host.Add("chroma://(0.72)MyCamera1");
  ASSERT_NE(chroma, nullptr);
  EXPECT_EQ(chroma->referenced, base);
  EXPECT_EQ(chroma->requested_w, 720);
  EXPECT_EQ(chroma->requested_h, 360);

  host.messages.clear();
  Camera* of_chroma = host.Add("chroma://" + chroma->alias);
  ASSERT_NE(of_chroma, nullptr);
  EXPECT_EQ(of_chroma->referenced, nullptr);
  EXPECT_EQ(host.messages, std::vector<std::string>{"No Acceptable Source Found"});

  host.messages.clear();
  Camera* missing = host.Add("sourced://Nobody");
  EXPECT_EQ(missing->kind, SourceKind::Text);
  EXPECT_EQ(host.messages, std::vector<std::string>{"No Source Found"});

  host.messages.clear();
  Camera* empty = host.Add("edge://");
  EXPECT_EQ(host.messages, std::vector<std::string>{"No Edge Source"});
  // Without a reference: the blue-grey placeholder of the preferred size.
  host.Cycle({empty});
  EXPECT_EQ(px(empty, 5, 5), cv::Vec4b(55, 100, 150, 255));
  EXPECT_EQ(empty->frame.size(), cv::Size(100, 50));
}

TEST(Sources, SourcedCopiesOrCutsItsReference) {
  FakeCameraHost host(80, 40);
  Camera* base = host.Add("blank://10,20,30,255", "Base");
  // Left half red, right half blue, to see which part was cut.
  host.Cycle({base});
  base->clean_frame(cv::Rect(0, 0, 40, 40)).setTo(cv::Scalar(255, 0, 0, 255));
  base->clean_frame(cv::Rect(40, 0, 40, 40)).setTo(cv::Scalar(0, 0, 255, 255));

  Camera* copy = host.Add("sourced://Base");
  host.Cycle({copy});
  EXPECT_EQ(copy->frame.size(), cv::Size(80, 40));
  EXPECT_EQ(px(copy, 10, 10), cv::Vec4b(255, 0, 0, 255));
  EXPECT_EQ(px(copy, 70, 10), cv::Vec4b(0, 0, 255, 255));

  Camera* corner = host.Add("sourced://(0.25)Base");
  corner->requested_x = 50;
  corner->requested_y = 0;
  host.Cycle({corner});
  EXPECT_EQ(corner->frame.size(), cv::Size(20, 10));  // cut at the corner, at its own size
  EXPECT_EQ(px(corner, 10, 5), cv::Vec4b(0, 0, 255, 255));
}

TEST(Sources, RemovingASourceRemovesWhatIsDerivedFromIt) {
  FakeCameraHost host;
  Camera* a = host.Add("blank://1,1,1,255", "A");
  host.Add("blank://2,2,2,255", "B");
  host.Add("sourced://A");
  host.Add("edge://A");
  host.Add("chroma://B");
  ASSERT_EQ(host.table.Count(), 5);
  remove_camera(host.table, a);
  ASSERT_EQ(host.table.Count(), 2);
  EXPECT_EQ(host.table.At(0)->alias, "B");
  EXPECT_EQ(host.table.At(1)->kind, SourceKind::Chroma);
  EXPECT_EQ(host.table.At(1)->slot, 1);

  // Removing by slot: never the last source; no derived source is left pointing at a deleted one.
  remove_source(host.table, 0);
  ASSERT_EQ(host.table.Count(), 1);
  EXPECT_EQ(host.table.At(0)->referenced, nullptr);
  remove_source(host.table, 0);
  EXPECT_EQ(host.table.Count(), 1);
}

// "all://" tiles: the colour at the centre of each tile position, '.' for transparent.
struct TileCase {
  int others;
  std::vector<cv::Vec4b> expected;  // row by row over a 3 x 3 grid of probe points
};
void PrintTo(const TileCase& c, std::ostream* os) { *os << c.others << " others"; }

class AllSource : public ::testing::TestWithParam<TileCase> {};

TEST_P(AllSource, LaysOutTheOtherSources) {
  FakeCameraHost host(90, 60);
  const cv::Vec4b colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                               {255, 255, 0, 255}, {0, 255, 255, 255}};
  Camera* all = host.Add("all://");
  for (int i = 0; i < GetParam().others; ++i) {
    const cv::Vec4b& c = colours[i];
    host.Add("blank://" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ",255");
  }
  host.Add("sourced://" + host.table.At(host.table.Count() - 1)->alias);  // never tiled
  host.Cycle({all});
  ASSERT_EQ(all->frame.size(), cv::Size(90, 60));
  std::vector<cv::Vec4b> seen;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) seen.push_back(px(all, 15 + 30 * col, 10 + 20 * row));
  EXPECT_EQ(seen, GetParam().expected);
}

const cv::Vec4b R{255, 0, 0, 255}, G{0, 255, 0, 255}, B{0, 0, 255, 255}, Y{255, 255, 0, 255},
    C{0, 255, 255, 255}, T{0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(Cases, AllSource,
                         ::testing::Values(TileCase{0, {T, T, T, T, T, T, T, T, T}},
                                           TileCase{1, {R, R, R, R, R, R, R, R, R}},
                                           TileCase{2, {R, G, G, T, T, T, T, T, T}},
                                           TileCase{5, {R, G, B, Y, C, T, T, T, T}}));

TEST(Sources, SplitDrawsAtMostNineNamedTiles) {
  FakeCameraHost host(90, 60);
  host.Add("blank://255,0,0,255", "red");
  host.Add("blank://0,255,0,255", "green");
  host.Add("sourced://red", "copy");  // a derived source is never a tile
  std::string names;
  for (int i = 0; i < 12; ++i) names += std::string(i ? "," : "") + (i == 10 ? "green" : "red");
  Camera* split = host.Add("split://4,3;" + names);
  host.Cycle({split});
  // Tiles of a third: the first nine names are drawn, the green tenth is not.
  for (int y = 5; y < 60; y += 20)
    for (int x = 5; x < 90; x += 30) EXPECT_EQ(px(split, x, y), R) << x << "," << y;

  Camera* holes = host.Add("split://2,1;copy,green");
  host.Cycle({holes});
  EXPECT_EQ(px(holes, 10, 10), T);
  EXPECT_EQ(px(holes, 60, 10), G);
}

TEST(Sources, AlternatingSkipsSourcesThatAreOffOrDerived) {
  FakeCameraHost host(20, 20);
  Camera* alt = host.Add("alternating://5");
  host.Add("blank://255,0,0,255", "r");
  Camera* g = host.Add("blank://0,255,0,255", "g");
  host.Add("blank://0,0,255,255", "b");
  host.Add("sourced://r");
  g->on = 0;
  alt->alternating_interval = 0.02;
  std::vector<cv::Vec4b> shown;
  for (int i = 0; i < 40 && shown.size() < 4; ++i) {
    host.Cycle({alt});
    if (!alt->frame.empty() && (shown.empty() || shown.back() != px(alt, 1, 1))) shown.push_back(px(alt, 1, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
  }
  EXPECT_EQ(shown, (std::vector<cv::Vec4b>{R, B, R, B}));
}

TEST(Sources, CapturedOncePerCycleAndTheIntervalHoldsAcquisitionBack) {
  FakeCameraHost host(20, 20);
  Camera* base = host.Add("blank://9,9,9,255", "base");
  Camera* all = host.Add("all://");
  host.Cycle({base});
  EXPECT_EQ(base->new_frame, 1);
  base->new_frame = 0;
  all->Capture(0);  // same cycle: the base is not captured again
  EXPECT_EQ(base->new_frame, 0);
  host.Cycle({all});  // a new cycle: the base is captured through the tiles
  EXPECT_EQ(base->new_frame, 1);

  base = host.Add("blank://9,9,9,255", "gated");
  base->capture_interval = 60;
  host.Cycle({base});
  EXPECT_EQ(base->new_frame, 1);  // the first acquisition is always due
  base->new_frame = 0;
  base->frame.setTo(cv::Scalar(1, 2, 3, 4));  // what a processing step might have drawn
  host.Cycle({base});
  EXPECT_EQ(base->new_frame, 0);
  EXPECT_EQ(px(base, 3, 3), cv::Vec4b(9, 9, 9, 255)) << "the chain must start again from the clean frame";
}

class FileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tavrik-src.XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_F(FileFixture, StillPicturesAreConvertedToRgba) {
  cv::Mat bgr(6, 8, CV_8UC3, cv::Scalar(10, 20, 200));  // blue 10, green 20, red 200
  cv::imwrite(dir_ + "/colour.png", bgr);
  cv::Mat grey(6, 8, CV_8UC1, cv::Scalar(77));
  cv::imwrite(dir_ + "/grey.png", grey);
  cv::Mat bgra(6, 8, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  cv::imwrite(dir_ + "/bgra.png", bgra);
  FakeCameraHost host(8, 6);
  for (auto [file, expected] : {std::pair<std::string, cv::Vec4b>{"colour.png", {200, 20, 10, 255}},
                                {"grey.png", {77, 77, 77, 255}},
                                {"bgra.png", {3, 2, 1, 4}}}) {
    Camera* c = host.Add(dir_ + "/" + file);
    ASSERT_NE(c, nullptr) << file;
    EXPECT_EQ(c->kind, SourceKind::StillImage) << file;
    host.Cycle({c});
    ASSERT_EQ(c->frame.type(), CV_8UC4) << file;
    EXPECT_EQ(px(c, 2, 2), expected) << file;
  }
}

TEST(CaptureDevice, DisruptedSignalFrameIsGreyWithWhiteText) {
  cv::Mat frame;
  make_disrupted_frame(frame, 800, 450);
  ASSERT_EQ(frame.size(), cv::Size(800, 450));
  ASSERT_EQ(frame.type(), CV_8UC4);
  EXPECT_EQ(frame.at<cv::Vec4b>(5, 5), cv::Vec4b(55, 55, 55, 255));
  // Both lines of text are drawn: white pixels above and below the middle.
  cv::Mat white;
  cv::inRange(frame, cv::Scalar(250, 250, 250, 255), cv::Scalar(255, 255, 255, 255), white);
  EXPECT_GT(cv::countNonZero(white(cv::Rect(0, 120, 800, 60))), 50);
  EXPECT_GT(cv::countNonZero(white(cv::Rect(0, 195, 800, 40))), 50);
}

TEST_F(FileFixture, DuplicatePathsAreFoundThroughLinks) {
  cv::imwrite(dir_ + "/a.png", cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(1)));
  ASSERT_EQ(symlink((dir_ + "/a.png").c_str(), (dir_ + "/link.png").c_str()), 0);
  FakeCameraHost host(4, 4);
  host.Add(dir_ + "/a.png");
  EXPECT_TRUE(scan_for_duplicate_paths(host.table, dir_ + "/link.png"));
  EXPECT_TRUE(scan_for_duplicate_paths(host.table, dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/a.png"));
  EXPECT_FALSE(scan_for_duplicate_paths(host.table, dir_ + "/other.png"));
  EXPECT_FALSE(scan_for_duplicate_paths(host.table, "rtsp://camera.example/a"));
}

int thread_count() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

TEST_F(FileFixture, MediaFilesPlayLoopAndStopTheirThread) {
  // Half a second of red, then half a second of blue, at 20 frames per second.
  const std::string clip = dir_ + "/clip.mkv";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -f lavfi -i color=c=red:s=32x24:r=20:d=0.5 "
                         "-f lavfi -i color=c=blue:s=32x24:r=20:d=0.5 -filter_complex concat=n=2:v=1 "
                         "-c:v ffv1 -y '" + clip + "'").c_str()),
            0);
  const int threads_before = thread_count();
  FakeCameraHost host(32, 24);
  Camera* media = host.Add(clip);
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->kind, SourceKind::Capture);
  EXPECT_EQ(media->frame_count, 20);

  std::vector<char> seen;  // 'r' or 'b' each time the picture changes colour
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2800)) {
    host.Cycle({media});
    const cv::Vec4b p = px(media, 16, 12);
    const char colour = p[0] > 200 && p[2] < 60 ? 'r' : (p[2] > 200 && p[0] < 60 ? 'b' : '?');
    if (colour != '?' && (seen.empty() || seen.back() != colour)) seen.push_back(colour);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One second of clip takes a little over 1 s to play: within 1.8 s of pictures the colour changes
  // at least twice, so the clip went back to its start at least once.
  EXPECT_GE(seen.size(), 3u) << std::string(seen.begin(), seen.end());
  EXPECT_EQ(media->ThreadState(), 1);

  const auto stop = std::chrono::steady_clock::now();
  remove_camera(host.table, media);
  EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(1));
  for (int i = 0; i < 100 && tasks_awaiting_reap() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_LE(thread_count(), threads_before + 1) << "the capture thread ended (the reaper's own may stay)";
}

// A stand-in for a camera or stream: its first picture comes `first_ms` after the first read, every
// later read takes `read_ms`; `released` is set when the device object is destroyed.
class SlowCapture : public cv::VideoCapture {
 public:
  SlowCapture(int first_ms, int read_ms, std::shared_ptr<std::atomic<bool>> released)
      : first_ms_(first_ms), read_ms_(read_ms), released_(std::move(released)) {}
  ~SlowCapture() override { *released_ = true; }
  bool isOpened() const override { return true; }
  bool grab() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(reads_++ == 0 ? first_ms_ : read_ms_));
    return true;
  }
  bool retrieve(cv::OutputArray image, int) override {
    cv::Mat(24, 32, CV_8UC3, cv::Scalar(0, 0, 255)).copyTo(image);  // red, blue-green-red
    return true;
  }
  double get(int property) const override {
    return property == cv::CAP_PROP_FRAME_WIDTH ? 32 : property == cv::CAP_PROP_FRAME_HEIGHT ? 24 : 0;
  }

 private:
  int first_ms_, read_ms_, reads_ = 0;
  std::shared_ptr<std::atomic<bool>> released_;
};

TEST(CaptureDevice, ASlowFirstPictureShowsTheDisruptedSignalUntilItComes) {
  FakeCameraHost host(32, 24);
  Camera* c = host.Add("blank://");
  ASSERT_NE(c, nullptr);
  auto released = std::make_shared<std::atomic<bool>>(false);
  c->UseCapture(std::make_unique<SlowCapture>(1800, 20, released));
  const auto start = std::chrono::steady_clock::now();
  host.Cycle({c});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1300)) << "waits at most a second";
  EXPECT_EQ(c->kind, SourceKind::Capture) << "a slow camera is not taken for a picture file";
  EXPECT_EQ(px(c, 0, 0), cv::Vec4b(55, 55, 55, 255));
  bool red = false;
  for (int i = 0; i < 300 && !red; ++i) {
    host.Cycle({c});
    red = px(c, 16, 12) == cv::Vec4b(255, 0, 0, 255);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(red) << "the first picture is shown once it comes";
  EXPECT_EQ(c->kind, SourceKind::Capture);
}

TEST(CaptureDevice, RemovingASourceStuckInARead) {
  const int threads_before = thread_count();
  FakeCameraHost host(32, 24);
  Camera* c = host.Add("blank://");
  ASSERT_NE(c, nullptr);
  auto released = std::make_shared<std::atomic<bool>>(false);
  c->UseCapture(std::make_unique<SlowCapture>(0, 2500, released));
  host.Cycle({c});
  ASSERT_EQ(px(c, 16, 12), cv::Vec4b(255, 0, 0, 255));
  // The thread is now inside a read of 2.5 s: removing the source does not wait for it.
  const auto start = std::chrono::steady_clock::now();
  remove_camera(host.table, c);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_FALSE(*released) << "the device is released only once its thread ended";
  for (int i = 0; i < 400 && !*released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(*released);
  for (int i = 0; i < 100 && (tasks_awaiting_reap() > 0 || thread_count() > threads_before + 1); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(tasks_awaiting_reap(), 0) << "the thread was joined";
}

// The frame cycle knows an untouched device picture by its number instead of reading it: the flag must
// hold only while the frame really equals the clean picture, and any drawing step must clear it.
TEST_F(FileFixture, AnUntouchedDevicePictureIsKnownByItsNumber) {
  const std::string clip = dir_ + "/steps.mkv";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=s=32x24:r=20:d=1 -c:v ffv1 -y '" +
                         clip + "'").c_str()),
            0);
  FakeCameraHost host(32, 24);
  Camera* media = host.Add(clip);
  ASSERT_NE(media, nullptr);
  const auto cycles_until_clean = [&] {
    for (int i = 0; i < 200 && !(host.Cycle({media}), media->FrameIsClean()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return media->FrameIsClean();
  };
  ASSERT_TRUE(cycles_until_clean());

  // Untouched: every cycle the frame equals the clean picture; its number moves only with new pictures.
  uint64_t number = media->CleanPicture();
  int changes = 0;
  for (int i = 0; i < 60; ++i) {
    host.Cycle({media});
    ASSERT_TRUE(media->FrameIsClean());
    ASSERT_EQ(cv::norm(media->frame, media->clean_frame, cv::NORM_INF), 0);
    if (media->CleanPicture() != number) ++changes, number = media->CleanPicture();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(changes, 5) << "the clip moves on at 20 pictures a second";
  EXPECT_LT(changes, 60) << "cycles without a new picture keep the number";

  struct Step {
    const char* name;
    std::function<void(Camera&)> apply, undo;
  };
  FilterParams invert;
  ASSERT_TRUE(make_filter_params("Invert", {}, invert));
  ShapeRectangle box;
  box.x = box.y = 2;
  box.w = box.h = 8;
  const std::vector<Step> steps = {
      {"flip", [](Camera& c) { c.effects.flip_horizontal = 1; }, [](Camera& c) { c.effects.flip_horizontal = 0; }},
      {"saturation", [](Camera& c) { c.effects.saturation = 0.5; }, [](Camera& c) { c.effects.saturation = 1; }},
      {"filter", [&](Camera& c) { c.filters.push_back(invert); }, [](Camera& c) { c.filters.clear(); }},
      {"shape", [&](Camera& c) { c.shapes.push_back(box); }, [](Camera& c) { c.shapes.clear(); }},
      {"scaling", [](Camera& c) { c.capture_scaling = 0.5; }, [](Camera& c) { c.capture_scaling = 1; }},
      {"plug-in", [](Camera& c) { c.filter_plugins.push_back({"p", [](int, int, int, unsigned char*) {}}); },
       [](Camera& c) { c.filter_plugins.clear(); }},
  };
  for (const Step& step : steps) {
    step.apply(*media);
    host.Cycle({media});
    EXPECT_FALSE(media->FrameIsClean()) << step.name;
    step.undo(*media);
    EXPECT_TRUE(cycles_until_clean()) << step.name;
  }

  // Drawing outside the capture step, when said so, is undone by the next one even without a new picture.
  media->frozen = 1;
  host.Cycle({media});
  ASSERT_TRUE(media->FrameIsClean());
  media->frozen = 0;
  for (int i = 0; i < 5; ++i) {  // back to back, so that most cycles have no new picture
    media->PasteMat(cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 4)), 0, 0);
    EXPECT_FALSE(media->FrameIsClean());
    host.Cycle({media});
    EXPECT_EQ(cv::norm(media->frame, media->clean_frame, cv::NORM_INF), 0);
  }

  // A frozen source shows its last clean picture, still known by the same number.
  media->frozen = 1;
  host.Cycle({media});
  number = media->CleanPicture();
  for (int i = 0; i < 10; ++i) {
    host.Cycle({media});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(media->FrameIsClean());
  EXPECT_EQ(media->CleanPicture(), number);
  // A muted one shows black, which is not the clean picture.
  media->frozen = 0;
  media->muted = 1;
  host.Cycle({media});
  EXPECT_FALSE(media->FrameIsClean());
}

}  // namespace

namespace {

TEST(Sources, PasteMatPaintsOverTheFrame) {
  FakeCameraHost host(20, 10);
  Camera* c = host.Add("blank://0,0,255,255");
  host.Cycle({c});
  cv::Mat opaque(4, 4, CV_8UC4, cv::Scalar(255, 0, 0, 255));
  c->PasteMat(opaque, 2, 3);
  EXPECT_EQ(c->frame.at<cv::Vec4b>(3, 2), cv::Vec4b(255, 0, 0, 255));
  EXPECT_EQ(c->frame.at<cv::Vec4b>(6, 5), cv::Vec4b(255, 0, 0, 255));
  EXPECT_EQ(c->frame.at<cv::Vec4b>(7, 6), cv::Vec4b(0, 0, 255, 255));
  // Half-transparent green over blue: an even mix, not a brightened one.
  cv::Mat half(2, 2, CV_8UC4, cv::Scalar(0, 255, 0, 128));
  c->PasteMat(half, 10, 0);
  const cv::Vec4b mixed = c->frame.at<cv::Vec4b>(0, 10);
  EXPECT_NEAR(mixed[1], 128, 2);
  EXPECT_NEAR(mixed[2], 127, 2);
  EXPECT_EQ(mixed[3], 255);
  // Off the frame: clipped, never written outside it.
  c->PasteMat(opaque, 18, 8);
  EXPECT_EQ(c->frame.at<cv::Vec4b>(9, 19), cv::Vec4b(255, 0, 0, 255));
  c->PasteMat(opaque, 100, 100);
}

}  // namespace

namespace {

TEST_F(FileFixture, VectorDrawingIsReadOnceAndScaledToTheOutput) {
  const std::string svg = dir_ + "/box.svg";
  std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                        "<rect width='40' height='20' fill='#ff0000'/></svg>";
  FakeCameraHost host(40, 20);
  Camera* c = host.Add("vector://" + svg);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, SourceKind::Vector);
  host.Cycle({c});
  ASSERT_EQ(c->frame.size(), cv::Size(40, 20));
  EXPECT_EQ(c->frame.at<cv::Vec4b>(10, 20), cv::Vec4b(255, 0, 0, 255));
  std::remove(svg.c_str());  // read once: the picture stays
  host.Cycle({c});
  EXPECT_EQ(c->frame.at<cv::Vec4b>(10, 20), cv::Vec4b(255, 0, 0, 255));
}

TEST(Sources, ChromaKeysOutGreenAndEdgeFindsEdges) {
  FakeCameraHost host(40, 20);
  Camera* green = host.Add("blank://0,255,0,255", "G");
  host.Cycle({green});
  green->clean_frame(cv::Rect(0, 0, 20, 20)).setTo(cv::Scalar(255, 0, 0, 255));  // left half red
  Camera* key = host.Add("chroma://G");
  Camera* edge = host.Add("edge://G");
  host.Cycle({key, edge});
  EXPECT_EQ(key->frame.at<cv::Vec4b>(10, 30)[3], 0);    // green keyed out
  EXPECT_EQ(key->frame.at<cv::Vec4b>(10, 5)[3], 255);   // red kept
  EXPECT_EQ(edge->frame.at<cv::Vec4b>(10, 5)[3], 0);    // no edge inside a flat area
  int boundary = 0;  // the red/green boundary is an edge, on one side of it or the other
  for (int x = 18; x <= 21; ++x) boundary = std::max<int>(boundary, edge->frame.at<cv::Vec4b>(10, x)[3]);
  EXPECT_EQ(boundary, 255);
}

}  // namespace
