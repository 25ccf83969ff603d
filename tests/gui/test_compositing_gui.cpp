// The processing chain and compositing in the real main window: filter order, the crop filter's size,
// the transition on the arriving source, pictures-in-picture embedded and on screen, a chroma-keyed
// source in a sub-window, region commands, split screen, and the purge of a removed source. Pixels are
// read back from the X server where the operator would see them.
#include <gtest/gtest.h>

#include <chrono>

#include <opencv2/imgcodecs.hpp>  // OpenCV first: it must precede X11
#include <opencv2/imgproc.hpp>

#include "app/thumbnail_panel.h"
#include "window_fixture.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/my_win.h"
#include "window_fixture.h"
#include "video/frame_fingerprint.h"
#include "sources/camera.h"
#include "video/dynamic_coloring_window.h"
#include "video/filter_dialog.h"
#include "video/pip.h"
#include "video/quick_text.h"
#include "ui/palette.h"
#include "video/split_layout.h"
#include "video/text_edit_window.h"

namespace {

struct Rgb {
  int r, g, b;
};

class CompositingGui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    fl_open_display();
    park_pointer();
  }
  void TearDown() override {
    delete window_;
    if (!png_.empty()) unlink(png_.c_str());
  }

  MyWin* Open(std::vector<std::string> sources, StartSettings settings = {}, bool fit = true) {
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    if (settings.preferred_width == 1920) {
      settings.preferred_width = 64;
      settings.preferred_height = 36;
    }
    settings.sources = std::move(sources);
    window_ = new MyWin(800, 600, "Tavrik", settings, false);
    window_->end();
    window_->show();
    wait_until_mapped(window_);
    Fl::wait(0.1);
    window_->HideAllElements();
    window_->thumbnail_phase = 1;  // only the displayed source (and those that must) are processed
    // The small test pictures are read back fitted into the window.
    if (fit) window_->image_display_scale = 0;
    return window_;
  }
  void Cycle() {
    window_->make_current();
    window_->draw();
    XSync(fl_display, False);
  }
  // The colour the X server shows at window position x, y.
  Rgb Screen(int x, int y) {
    window_->make_current();
    unsigned char p[3] = {0, 0, 0};
    fl_read_image(p, x, y, 1, 1);
    return {p[0], p[1], p[2]};
  }
  Camera* At(int slot) { return window_->Sources().At(slot); }
  static cv::Vec4b Pixel(const Camera* c, int x, int y) { return c->frame.at<cv::Vec4b>(y, x); }
  FilterParams Filter(const std::string& name) {
    FilterParams p;
    EXPECT_TRUE(make_filter_params(name, {}, p)) << name;
    return p;
  }
  // A 64 x 36 picture: green on the left half, blue on the right.
  std::string GreenBluePicture() {
    png_ = "/tmp/tavrik_compositing_" + std::to_string(getpid()) + ".png";
    cv::Mat bgr(36, 64, CV_8UC3, cv::Scalar(0, 255, 0));
    bgr(cv::Rect(32, 0, 32, 36)).setTo(cv::Scalar(255, 0, 0));
    cv::imwrite(png_, bgr);
    return png_;
  }

  MyWin* window_ = nullptr;
  std::string png_;
};

void expect_near(Rgb got, Rgb want, int tolerance, const char* what) {
  EXPECT_NEAR(got.r, want.r, tolerance) << what;
  EXPECT_NEAR(got.g, want.g, tolerance) << what;
  EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

TEST_F(CompositingGui, FiltersRunInListOrderAndADisabledOneIsSkipped) {
  Open({"blank://200,30,30,255"});
  Camera* c = At(0);
  FilterParams grey = Filter("Grayscale"), gains = Filter("Color Intensity");
  gains.p[0] = 2;  // red doubled
  gains.p[2] = 0;  // blue removed
  struct Case {
    std::vector<FilterParams> list;
    Rgb want;
  } cases[] = {
      // grey of (200, 30, 30) is 81; then red doubled and blue removed
      {{grey, gains}, {162, 81, 0}},
      // (255, 30, 0) first, whose grey is 94
      {{gains, grey}, {94, 94, 94}},
      {{}, {200, 30, 30}},
  };
  for (const Case& k : cases) {
    c->filters = k.list;
    Cycle();
    const cv::Vec4b p = Pixel(c, 32, 18);
    expect_near({p[0], p[1], p[2]}, k.want, 1, "frame");
    expect_near(Screen(400, 300), k.want, 1, "screen");
  }
  c->filters = {grey, gains};
  c->filters[0].disabled = 1;
  Cycle();
  expect_near(Screen(400, 300), {255, 30, 0}, 1, "disabled greyscale");
}

TEST_F(CompositingGui, TurningACropOffRestoresTheSize) {
  StartSettings settings;
  settings.frame_scaling = 0;
  Open({"blank://0,0,255,255"}, settings);
  Camera* c = At(0);
  const int width = c->width, height = c->height;
  ASSERT_EQ(width, 64);
  FilterParams crop = Filter("Crop");
  crop.p[0] = 0.25;
  crop.p[1] = 0.75;
  c->filters = {crop};
  Cycle();
  EXPECT_EQ(c->width, 32);
  EXPECT_EQ(c->frame.cols, 32);
  c->filters[0].disabled = 1;
  Cycle();
  EXPECT_EQ(c->width, width);
  EXPECT_EQ(c->height, height);
  EXPECT_EQ(c->frame.cols, width);
  c->filters[0].disabled = 0;
  Cycle();
  c->filters.clear();
  Cycle();
  EXPECT_EQ(c->frame.cols, width) << "removing the crop restores the size too";
}

TEST_F(CompositingGui, ABlendActsOnTheArrivingSourceOncePerCycleForElevenCycles) {
  StartSettings settings;
  settings.transition = "blend";
  Open({"blank://255,0,0,255", "blank://0,0,255,255", "blank://0,255,0,255"}, settings);
  Cycle();
  window_->DisplayCamera(1);
  std::vector<int> reds;
  for (int n = 0; n < 13; ++n) {
    window_->thumbnail_phase = 0;  // every source is processed: only the displayed one takes the transition
    Cycle();
    reds.push_back(Pixel(At(1), 10, 10)[0]);
    const cv::Vec4b other = Pixel(At(2), 10, 10);
    ASSERT_EQ(other[1], 255) << "cycle " << n;
    ASSERT_EQ(other[0], 0) << "cycle " << n;
  }
  // p = 0, 0.1, ..., 1: the red of the source left falls by a tenth per cycle; then the transition is over.
  for (int n = 0; n <= 10; ++n) EXPECT_NEAR(reds[n], 255 - 25.5 * n, 1) << "cycle " << n;
  EXPECT_EQ(reds[11], 0);
  EXPECT_EQ(window_->Transition().from, -1);
}

TEST_F(CompositingGui, TheEmbeddedPictureInPictureIsInTheFrameWithItsOutlineInRedGreenBlueOrder) {
  StartSettings settings;
  settings.embed_pip = 1;
  settings.pip_highlight = {0, 0, 255};
  Open({"blank://255,0,0,255", "blank://0,255,0,255"}, settings);
  window_->PreviewInPip(1);
  Cycle();
  Camera* host = At(0);
  // 16 x 9 at (47, 26) in a 64 x 36 host.
  const cv::Vec4b inside = Pixel(host, 50, 30), border = Pixel(host, 47, 26), outside = Pixel(host, 40, 20);
  EXPECT_EQ(inside[1], 255);
  EXPECT_EQ(inside[0], 0);
  EXPECT_EQ(border[2], 255) << "blue asked for, blue drawn";
  EXPECT_EQ(border[0], 0);
  EXPECT_EQ(outside[0], 255);
  window_->PreviewInPip(-1);
  Cycle();
  EXPECT_EQ(Pixel(host, 50, 30)[0], 255);
}

// Shift with a thumbnail's place button fills the list of pictures-in-picture, which --multipip=
// stacks along one side of the frame.
TEST_F(CompositingGui, ShiftWithThePlaceButtonFillsThePictureInPictureList) {
  StartSettings settings;
  settings.embed_pip = 1;
  settings.multipip = 2;  // left
  settings.preferred_width = 320;
  settings.preferred_height = 180;
  Open({"blank://255,0,0,255", "blank://0,255,0,255", "blank://0,0,255,255"}, settings);
  Camera* host = At(0);
  const auto shift_place = [&](int slot) {
    Fl::e_state = FL_SHIFT;
    window_->ThumbnailPanel()->groups[slot]->place_button->do_callback();
    Fl::e_state = 0;
  };
  shift_place(1);
  shift_place(2);
  Cycle();
  const cv::Size pip = pip_size(cv::Size(320, 180), PipSettings{}.size);
  const auto centre = [&](int n) {
    const cv::Point at = pip_list_position(2, n, pip.width, pip.height, 320, 180);
    return Pixel(host, at.x + pip.width / 2, at.y + pip.height / 2);
  };
  EXPECT_EQ(centre(0)[1], 255) << "green first";
  EXPECT_EQ(centre(1)[2], 255) << "blue below it";
  EXPECT_EQ(Pixel(host, 300, 170)[0], 255) << "the host elsewhere";
  EXPECT_TRUE(host->sub_windows.empty() || !host->sub_windows[0]) << "no sub-window was placed";
  // The same press again takes the source out; the list closes up.
  shift_place(1);
  Cycle();
  EXPECT_EQ(centre(0)[2], 255) << "blue moved up";
  EXPECT_EQ(centre(1)[0], 255) << "the host where blue was";
}

TEST_F(CompositingGui, TheOnScreenPictureInPictureIsHalfSizeAtTheBottomRight) {
  Open({"blank://255,0,0,255", "blank://0,255,0,255"});
  window_->PreviewInPip(1);
  Cycle();
  // 32 x 18 with its top-left at (800 - 32 - 50, 600 - 18 - 50).
  expect_near(Screen(718 + 16, 532 + 9), {0, 255, 0}, 2, "picture-in-picture");
  EXPECT_EQ(Pixel(At(0), 32, 18)[1], 0) << "not in the frame";
}

TEST_F(CompositingGui, AChromaKeyedSourceInASubWindowShowsTheHostThroughItsKey) {
  const std::string picture = GreenBluePicture();
  Open({"blank://255,0,0,255", picture, "chroma://" + picture});
  Camera* host = At(0);
  Camera* keyed = At(2);
  ASSERT_EQ(keyed->kind, SourceKind::Chroma);
  const cv::Point2d at(0, 0);
  const int slot = host->AddImageWindow(keyed, &at);
  ASSERT_GE(slot, 0);
  SubWindowState& window = *host->sub_windows[slot];
  window.width = 64;
  window.height = 36;
  Cycle();
  const cv::Vec4b keyed_out = Pixel(host, 8, 18), kept = Pixel(host, 56, 18);
  EXPECT_EQ(keyed_out[0], 255) << "the green half is keyed out: the host shows";
  EXPECT_EQ(keyed_out[1], 0);
  EXPECT_EQ(kept[2], 255) << "the blue half covers the host";
  EXPECT_EQ(kept[0], 0);
  expect_near(Screen(400 - 300, 300), {255, 0, 0}, 2, "screen, keyed half");
  expect_near(Screen(400 + 300, 300), {0, 0, 255}, 2, "screen, kept half");

  // At alpha 0.5 the kept half is an even mix with the host.
  window.overall_alpha = 0.5;
  Cycle();
  const cv::Vec4b mixed = Pixel(host, 56, 18);
  EXPECT_NEAR(mixed[0], 127, 1);
  EXPECT_NEAR(mixed[2], 127, 1);

  // A sub-window may not show its host, nor a source that shows the host.
  EXPECT_LT(host->AddImageWindow(host), 0);
  EXPECT_LT(keyed->AddImageWindow(host), 0) << "the host already shows this source";
}

TEST_F(CompositingGui, RegionCommandsActOnTheirSourceAndPasteCopiesElsewhere) {
  Open({"blank://255,0,0,255", "blank://0,0,255,255"});
  Cycle();
  ASSERT_TRUE(window_->RegionMenuAction("Border", 10, 5, 20, 10));
  Cycle();
  Camera* c = At(0);
  EXPECT_EQ(Pixel(c, 15, 8)[0], 255);
  EXPECT_EQ(Pixel(c, 15, 8)[3], 255);
  EXPECT_EQ(Pixel(c, 5, 8)[3], 0) << "outside the region is transparent black";
  EXPECT_EQ(Pixel(c, 15, 20)[3], 0);
  ASSERT_TRUE(window_->RegionMenuAction("Remove All", 0, 0, 0, 0));
  Cycle();
  EXPECT_EQ(Pixel(c, 5, 8)[3], 255) << "the border is gone";

  // A static copy of the red region pasted onto the blue source.
  ASSERT_TRUE(window_->RegionMenuAction("Static Copy", 0, 0, 8, 8));
  window_->DisplayCamera(1);
  window_->MiscPaste(20, 10);
  Cycle();
  Cycle();
  Camera* blue = At(1);
  EXPECT_EQ(Pixel(blue, 24, 14)[0], 255);
  EXPECT_EQ(Pixel(blue, 24, 14)[2], 0);
  EXPECT_EQ(Pixel(blue, 40, 14)[2], 255);

  // "Fill" asks for its colour.
  window_->ask_color = [](const char* title, int& r, int& g, int& b, int& a) {
    EXPECT_STREQ(title, "Fill Color");
    EXPECT_EQ(r, 128);
    r = 0, g = 255, b = 0, a = 255;
  };
  ASSERT_TRUE(window_->RegionMenuAction("Fill", 40, 20, 10, 10));
  Cycle();
  EXPECT_EQ(Pixel(blue, 45, 25)[1], 255);
  EXPECT_EQ(Pixel(blue, 45, 25)[2], 0);
}

TEST_F(CompositingGui, ARegionCopiedToTheClipboardPastesOntoAnotherSource) {
  Open({"blank://255,0,0,255", "blank://0,0,255,255"});
  Cycle();
  ASSERT_TRUE(window_->RegionMenuAction("Copy to Clipboard", 0, 0, 8, 8));
  window_->DisplayCamera(1);
  Cycle();
  const size_t before = window_->RegionList().slots.size();
  ASSERT_TRUE(window_->RegionMenuAction("Paste from Clipboard", 20, 10, 0, 0));
  for (int i = 0; i < 100 && window_->RegionList().slots.size() == before; ++i) Fl::wait(0.02);
  ASSERT_EQ(window_->RegionList().slots.size(), before + 1) << "the picture arrived";
  Cycle();
  const cv::Vec4b pasted = Pixel(At(1), 24, 14), beside = Pixel(At(1), 40, 14);
  EXPECT_EQ(pasted[0], 255);
  EXPECT_EQ(pasted[2], 0);
  EXPECT_EQ(beside[2], 255);

  // The clipboard unchanged, a second paste gives the region commands again, not a second copy.
  const size_t after_first = window_->RegionList().slots.size();
  ASSERT_TRUE(window_->RegionMenuAction("Paste from Clipboard", 40, 10, 0, 0));
  for (int i = 0; i < 25; ++i) Fl::wait(0.02);
  EXPECT_EQ(window_->RegionList().slots.size(), after_first);
}

TEST_F(CompositingGui, TextAndPicturesOver8192ASideAreNotPastedAndSaySo) {
  Open({"blank://255,0,0,255"});
  Cycle();
  const size_t before = window_->RegionList().slots.size();
  Fl::copy("some words", 10, 1);
  Fl::paste(*window_, 1, Fl::clipboard_plain_text);
  for (int i = 0; i < 50 && window_->StatusMessage() != "Paste: the clipboard holds no picture"; ++i) Fl::wait(0.02);
  EXPECT_EQ(window_->StatusMessage(), "Paste: the clipboard holds no picture");
  std::vector<unsigned char> wide(8193 * 2 * 4, 200);
  EXPECT_FALSE(window_->PasteClipboardImage(wide.data(), 8193, 2, 4));
  EXPECT_EQ(window_->StatusMessage(), "Paste: the picture is larger than 8192 pixels a side");
  std::vector<unsigned char> edge(8192 * 2 * 3, 200);
  EXPECT_TRUE(window_->PasteClipboardImage(edge.data(), 8192, 2, 3)) << "8192 itself is taken";
  EXPECT_EQ(window_->RegionList().slots.size(), before + 1);
}

TEST(DisplayCacheTest, HoldsOnlyTheSamePictureScaledTheSameWay) {
  DisplayCache cache;
  cv::Mat picture(4, 6, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  EXPECT_FALSE(cache.Holds(frame_fingerprint(picture), cv::INTER_AREA)) << "nothing scaled yet";
  cache.Remember(frame_fingerprint(picture), cv::INTER_AREA);
  EXPECT_TRUE(cache.Holds(frame_fingerprint(picture.clone()), cv::INTER_AREA));
  EXPECT_FALSE(cache.Holds(frame_fingerprint(picture), cv::INTER_CUBIC));
  EXPECT_FALSE(cache.Holds(frame_fingerprint(picture), -1)) << "the scaled copy has another size";
  picture.at<cv::Vec4b>(3, 5)[2] = 9;  // one byte of the last pixel
  EXPECT_FALSE(cache.Holds(frame_fingerprint(picture), cv::INTER_AREA));
  EXPECT_FALSE(cache.Holds(frame_fingerprint(cv::Mat(4, 5, CV_8UC4, cv::Scalar(1, 2, 3, 4))), cv::INTER_AREA));
}

TEST_F(CompositingGui, ThePictureOnScreenFollowsAChangeAfterStandingStill) {
  Open({"blank://255,0,0,255"});
  for (int i = 0; i < 3; ++i) Cycle();
  expect_near(Screen(400, 300), {255, 0, 0}, 2, "red");
  window_->SetSourceColour(0, RgbaColor{0, 0, 255, 255}, false);
  Cycle();
  expect_near(Screen(400, 300), {0, 0, 255}, 2, "blue at once");
}

TEST_F(CompositingGui, AMediaFileLargerThanTheWindowIsShownScaledDownInItsOwnColours) {
  // Red on the left and blue on the right for half a second, then the halves change places.
  const std::string clip = "/tmp/tavrik_compositing_" + std::to_string(getpid()) + ".mkv";
  png_ = clip;  // removed with the fixture
  const std::string halves = "color=c=red:s=640x720:r=20:d=0.5[l];color=c=blue:s=640x720:r=20:d=0.5[r];"
                             "color=c=blue:s=640x720:r=20:d=0.5[l2];color=c=red:s=640x720:r=20:d=0.5[r2];"
                             "[l][r]hstack[a];[l2][r2]hstack[b];[a][b]concat=n=2:v=1";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -filter_complex '" + halves + "' -c:v ffv1 -y '" + clip +
                         "'").c_str()),
            0);
  StartSettings settings;
  settings.preferred_width = 1280;
  settings.preferred_height = 720;
  Open({clip}, settings);
  std::string seen;  // 'R' for red-blue, 'B' for blue-red, each time the screen changes
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2500)) {
    Cycle();
    const Rgb left = Screen(200, 300), right = Screen(600, 300);
    char now = '?';
    if (left.r > 240 && left.b < 15 && right.b > 240 && right.r < 15) now = 'R';
    if (left.b > 240 && left.r < 15 && right.r > 240 && right.b < 15) now = 'B';
    if (now != '?' && (seen.empty() || seen.back() != now)) seen.push_back(now);
    Fl::wait(0.01);
  }
  EXPECT_GE(seen.size(), 3u) << seen << ": the picture on screen follows the file as it plays and loops";
  EXPECT_EQ(seen.substr(0, 2), "RB") << "red is on the left first, in red";
}

TEST_F(CompositingGui, SplitScreenDrawsFourSourcesInTwoRows) {
  StartSettings settings;
  settings.split = 1;
  Open({"blank://255,0,0,255", "blank://0,255,0,255", "blank://0,0,255,255", "blank://255,255,0,255"}, settings);
  Cycle();
  expect_near(Screen(200, 150), {255, 0, 0}, 2, "first tile");
  expect_near(Screen(600, 150), {0, 255, 0}, 2, "second tile");
  expect_near(Screen(200, 450), {0, 0, 255}, 2, "third tile");
  expect_near(Screen(600, 450), {255, 255, 0}, 2, "fourth tile");
}

// Unless the operator chooses otherwise the picture is shown at its display size, centred.
TEST_F(CompositingGui, ThePictureIsShownAtItsOwnSizeCentredInTheWindow) {
  struct Case {
    const char* name;
    int width, height, display_width, display_height;
    cv::Rect expected;  // where the picture lies in the 800 x 600 window
  };
  const Case cases[] = {
      {"display = output", 640, 360, -1, -1, cv::Rect(80, 120, 640, 360)},
      {"output centred in a larger display", 320, 180, 640, 360, cv::Rect(240, 210, 320, 180)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartSettings settings;
    settings.preferred_width = c.width;
    settings.preferred_height = c.height;
    settings.display_width = c.display_width;
    settings.display_height = c.display_height;
    Open({"blank://255,0,0,255"}, settings, false);
    Cycle();
    const cv::Rect r = c.expected;
    for (const cv::Point inside : {r.tl(), cv::Point(r.x + r.width - 1, r.y + r.height - 1)})
      expect_near(Screen(inside.x, inside.y), {255, 0, 0}, 2, "inside");
    for (const cv::Point outside : {cv::Point(r.x - 1, r.y), cv::Point(r.x, r.y - 1),
                                    cv::Point(r.x + r.width, r.y + r.height - 1), cv::Point(r.x, r.y + r.height)}) {
      const Rgb p = Screen(outside.x, outside.y);
      EXPECT_LT(p.r, 100) << "outside at " << outside.x << "," << outside.y;
    }
    delete window_;
    window_ = nullptr;
  }
}

// What is drawn over the shown picture: the placement grid, the output corners, the corner handles,
// the snapshot flash and the selection rectangle, each in its palette colour.
TEST_F(CompositingGui, MarksOverThePictureAreDrawnInTheirColours) {
  StartSettings settings;
  settings.preferred_width = 400;
  settings.preferred_height = 300;
  settings.output_width = 200;
  settings.output_height = 100;
  settings.crop_output = 1;
  settings.grid_size = 50;
  Open({"blank://0,0,0,255"}, settings, false);
  const auto colour = [](int slot) {
    unsigned char r, g, b;
    Fl::get_color(static_cast<Fl_Color>(slot), r, g, b);
    return Rgb{r, g, b};
  };
  // Frames are fitted to the 200 x 100 output, shown centred in the 400 x 300 display, itself centred
  // in the window: the picture lies at (300, 250) - (500, 350).
  Cycle();
  expect_near(Screen(350, 330), colour(kSlotGray), 0, "a grid line every 50 pixels");
  expect_near(Screen(351, 330), {0, 0, 0}, 0, "between grid lines");
  expect_near(Screen(499, 349), colour(kSlotHighlight), 0, "the output's bottom-right corner mark");
  window_->move_corner = window_->resize_corner = 1;
  window_->snapshot_flash = 2;
  window_->selection_rect = cv::Rect(100, 100, 50, 40);
  Cycle();
  expect_near(Screen(310, 260), colour(kSlotHighlight), 0, "the move handle");
  expect_near(Screen(490, 340), colour(kSlotBlue), 0, "the resize handle");
  expect_near(Screen(301, 320), colour(kSlotForeground), 0, "the snapshot flash around the picture");
  expect_near(Screen(100, 120), colour(kSlotForeground), 0, "the selection rectangle");
  expect_near(Screen(120, 120), colour(kSlotBackground), 0, "inside the selection");
  Cycle();
  Cycle();  // the flash lasts two cycles
  expect_near(Screen(301, 320), {0, 0, 0}, 0, "the flash is over");
}

TEST_F(CompositingGui, CropDisplayCutsFramesToTheOutputSize) {
  StartSettings settings;
  settings.crop_display = 1;
  settings.output_width = 32;  // a part of the left, green half of the 64 x 36 picture
  settings.output_height = 30;
  Open({GreenBluePicture()}, settings);
  for (int i = 0; i < 3; ++i) Cycle();
  Camera* c = At(0);
  ASSERT_EQ(c->frame.size(), cv::Size(32, 30));
  EXPECT_EQ(Pixel(c, 2, 15)[1], 255);
  EXPECT_EQ(Pixel(c, 29, 15)[1], 255) << "cut, not squeezed: no blue on the right";
  EXPECT_EQ(Pixel(c, 29, 15)[2], 0);
}

TEST_F(CompositingGui, AFlippedSourceShowsFlippedInItsSplitTile) {
  StartSettings settings;
  settings.split = 1;
  Open({GreenBluePicture(), "blank://255,0,0,255"}, settings);
  At(0)->effects.flip_horizontal = 1;
  for (int i = 0; i < 3; ++i) Cycle();
  // The first tile holds the picture, with blue now on the left.
  const cv::Rect tile = split_tiles(2, cv::Size(800, 600)).at(0);
  const int y = tile.y + tile.height / 2;
  expect_near(Screen(tile.x + tile.width / 4, y), {0, 0, 255}, 2, "left of the flipped tile");
  expect_near(Screen(tile.x + tile.width * 3 / 4, y), {0, 255, 0}, 2, "right of the flipped tile");
}

TEST_F(CompositingGui, RemovingASourceForgetsEveryReferenceToIt) {
  StartSettings settings;
  settings.transition = "blend";
  Open({"blank://255,0,0,255", "blank://0,0,255,255", "blank://0,255,0,255"}, settings);
  Camera* host = At(0);
  Camera* gone = At(2);
  const int gone_id = gone->id;
  Cycle();
  ASSERT_GE(host->AddImageWindow(gone), 0);
  ASSERT_EQ(host->AddPIPByCamera(gone), PipAdd::kAdded);
  window_->PreviewInPip(2);
  window_->DisplayCamera(2);
  Cycle();
  ASSERT_TRUE(window_->RegionMenuAction("Cut Out", 0, 0, 4, 4));
  window_->DisplayCamera(0);  // the transition now leaves source 2
  ASSERT_EQ(window_->Transition().from, gone_id);
  window_->RemoveCameraFromThumbnail(2);
  EXPECT_EQ(window_->Transition().from, -1);
  EXPECT_EQ(host->pip_source_id, -1);
  EXPECT_EQ(host->pips.count(), 0);
  for (const auto& w : host->sub_windows) EXPECT_FALSE(w && w->source_id == gone_id);
  for (const auto& slot : window_->RegionList().slots) EXPECT_FALSE(slot && slot->source_id == gone_id);
  Cycle();  // and nothing draws from it
}

TEST_F(CompositingGui, FilterWindowsShowInTheBandUnderThePictureForTheDisplayedSourceOnly) {
  Open({"blank://255,0,0,255", "blank://0,255,0,255"});
  Camera* c = At(0);
  ASSERT_TRUE(window_->AddFilter(c, "Invert"));
  ASSERT_TRUE(window_->AddFilter(c, "Blur"));
  EXPECT_FALSE(window_->AddFilter(c, "No Such Filter"));
  ASSERT_TRUE(window_->AddFilter(At(1), "Grayscale"));
  FilterDialog* invert = window_->FilterWindow(c, 0);
  FilterDialog* blur = window_->FilterWindow(c, 1);
  FilterDialog* other = window_->FilterWindow(At(1), 0);
  ASSERT_TRUE(invert && blur && other);
  EXPECT_EQ(invert->params(), &c->filters[0]);
  EXPECT_EQ(blur->params(), &c->filters[1]);

  Fl::e_x = 400;
  Fl::e_y = 600 - 100;  // in the band
  Cycle();
  EXPECT_TRUE(invert->visible());
  EXPECT_EQ(invert->x(), 345);
  EXPECT_EQ(blur->x(), 345 + 102);
  EXPECT_EQ(invert->y(), 600 - 220);
  EXPECT_FALSE(other->visible()) << "not the displayed source's";
  expect_near(Screen(700, 200), {0, 255, 255}, 2, "inverted red");

  Fl::e_y = 100;  // above the band
  Cycle();
  EXPECT_FALSE(invert->visible());

  // Removing the first filter keeps the second window on its own filter.
  ASSERT_TRUE(window_->RemoveFilter(c, 0));
  EXPECT_EQ(window_->FilterWindow(c, 0), blur);
  EXPECT_EQ(blur->params(), &c->filters[0]);
  Cycle();
  expect_near(Screen(700, 200), {255, 0, 0}, 2, "invert removed");

  // The filter list replaced wholesale (as a loaded setup does): the open window edits the new list,
  // never the freed one.
  {
    std::vector<FilterParams> replacement = c->filters;
    c->filters = std::move(replacement);
    const double before = c->filters[0].p[0];
    Fl::e_x = 30;
    Fl::e_y = blur->slider_top(0) + 5;
    blur->handle(FL_PUSH);
    blur->handle(FL_RELEASE);
    EXPECT_NE(c->filters[0].p[0], before) << "the slider did not reach the list the source uses";
    // Another filter in its place: the stale window edits nothing, and the row is rebuilt.
    ASSERT_TRUE(make_filter_params("Grayscale", {}, c->filters[0]));
    EXPECT_EQ(blur->params(), nullptr);
    blur->handle(FL_PUSH);
    Fl::e_x = 400;
    Fl::e_y = 600 - 100;
    Cycle();
    ASSERT_NE(window_->FilterWindow(c, 0), nullptr);
    EXPECT_STREQ(window_->FilterWindow(c, 0)->filter_name(), "Grayscale");
    EXPECT_EQ(window_->FilterWindow(c, 0)->params(), &c->filters[0]);
    Fl::e_y = 100;
  }

  // A removed source takes its filter windows along.
  window_->RemoveCameraFromThumbnail(1);
  EXPECT_EQ(window_->FilterWindow(At(0), 1), nullptr);
  Cycle();
}

TEST_F(CompositingGui, AClickWhileDynamicColoringIsOpenPicksTheColourUnderThePointer) {
  Open({"blank://255,0,0,255"});
  Cycle();
  window_->ShowDynamicColoring();
  DynamicColoringWindow* coloring = window_->ColoringWindow();
  ASSERT_NE(coloring, nullptr);
  for (int i = 0; i < 50 && !coloring->picking(); ++i) Fl::wait(0.02);
  ASSERT_TRUE(coloring->picking());
  Camera* c = At(0);
  Fl::e_x = 400;
  Fl::e_y = 300;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::e_state = FL_BUTTON1;
  window_->handle(FL_PUSH);
  ASSERT_EQ(c->color_table.count(), 1);
  EXPECT_EQ(c->color_table.entries()[0].r, 255);
  Cycle();
  // The replacement defaults to transparent black.
  const cv::Vec4b p = Pixel(c, 32, 18);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[3], 0);
  Fl::e_keysym = FL_Button + FL_RIGHT_MOUSE;
  Fl::e_state = FL_BUTTON3;
  window_->handle(FL_PUSH);
  EXPECT_EQ(c->color_table.count(), 0) << "a right click removes the newest entry";
  Fl::e_state = 0;
  coloring->hide();
}

TEST_F(CompositingGui, ATextRegionCommandDrawsItsEditableTextIntoTheFrame) {
  StartSettings settings;
  settings.preferred_width = 320;
  settings.preferred_height = 180;
  Open({"blank://0,0,0,255"}, settings);
  Cycle();
  Camera* c = At(0);
  auto ink = [&]() {
    int n = 0;
    for (int y = 0; y < c->frame.rows; ++y)
      for (int x = 0; x < c->frame.cols; ++x) n += c->frame.at<cv::Vec4b>(y, x)[0] > 128;
    return n;
  };
  EXPECT_EQ(ink(), 0);
  ASSERT_TRUE(window_->RegionMenuAction("Text", 4, 0, 200, 30));
  const int slot = static_cast<int>(window_->RegionList().slots.size()) - 1;
  QuickText* input = window_->RegionTextInput(slot);
  ASSERT_NE(input, nullptr);
  EXPECT_STREQ(input->value(), "Sample Text");
  Cycle();
  const int sample = ink();
  EXPECT_GT(sample, 50) << "\"Sample Text\" is drawn";

  // "Edit Text" edits the selected command's text settings; a larger size draws more ink.
  window_->RegionList().selected_command = slot;
  ASSERT_TRUE(window_->RegionMenuAction("Edit Text", 0, 0, 0, 0));
  TextEditWindow* editor = window_->TextEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->settings(), nullptr);
  editor->settings()->size = 48;
  Cycle();
  EXPECT_GT(ink(), sample);

  // Commands act in list order: a fill added after the text covers it, as it covers anything drawn
  // before it.
  const int fill = window_->AddMiscCopy(kFillRegion, c, 0, 0, 320, 180, cv::Scalar(0, 0, 255, 255));
  ASSERT_GE(fill, 0);
  Cycle();
  EXPECT_EQ(ink(), 0) << "the later fill covers the text";
  window_->RegionList().slots[fill].reset();
  Cycle();
  EXPECT_GT(ink(), sample);

  // Removing the command takes its input and the editor's hold on it away.
  ASSERT_TRUE(window_->RegionMenuAction("Remove", 0, 0, 0, 0));
  Cycle();
  EXPECT_EQ(window_->RegionTextInput(slot), nullptr);
  EXPECT_EQ(editor->settings(), nullptr);
  Cycle();
  EXPECT_EQ(ink(), 0);
}

}  // namespace
