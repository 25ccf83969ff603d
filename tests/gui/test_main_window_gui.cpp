// The main window in-process under the test display: palette, the status box, interface settings
// colours, and the two-stage Escape exit that deletes the window and runs its shut-down.
#include <gtest/gtest.h>

#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "window_fixture.h"

#include "app/start_settings.h"
#include "sources/camera.h"
#include "ui/fl_palette.h"
#include "ui/palette.h"

namespace {

struct Pixel {
  int r, g, b;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};

class MainWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    fl_open_display();
    char name[] = "/tmp/tavrik-gui.XXXXXX";
    dir_ = mkdtemp(name);
    old_dir_ = get_current_dir_name();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    delete window_;
    if (!old_dir_.empty() && chdir(old_dir_.c_str()) != 0) ADD_FAILURE();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  MyWin* Open(bool light, StartSettings settings = {}) {
    apply_palette_to_fltk(default_palette(light));
    settings.scan = 0;
    settings.audio_scan = 0;  // no camera probe and no sound scan: each window is quick to build
    window_ = new MyWin(640, 480, "Tavrik", settings, light);
    window_->end();
    window_->show();
    for (int i = 0; i < 20; ++i) Fl::wait(0.02);
    return window_;
  }

  // Redraws and reads the window's pixels back from the X server.
  std::vector<unsigned char> Capture() {
    // Drawn directly into the window, so the result does not depend on when it was mapped.
    wait_until_mapped(window_);
    Fl::wait(0.05);
    window_->make_current();
    window_->draw();
    XSync(fl_display, False);
    std::vector<unsigned char> pixels(window_->w() * window_->h() * 3);
    fl_read_image(pixels.data(), 0, 0, window_->w(), window_->h());
    return pixels;
  }
  Pixel At(const std::vector<unsigned char>& p, int x, int y) {
    const unsigned char* q = &p[(y * window_->w() + x) * 3];
    return {q[0], q[1], q[2]};
  }

  std::string dir_, old_dir_;
  MyWin* window_ = nullptr;
};

TEST_F(MainWindowGui, BackgroundAndStatusBoxFollowThePalette) {
  for (bool light : {false, true}) {
    Open(light);
    auto pixels = Capture();
    const Rgb bg = palette_slot(default_palette(light), kSlotBackground);
    EXPECT_EQ(At(pixels, 2, 2), (Pixel{bg.r, bg.g, bg.b})) << "light " << light;
    // "No Source" status: a red box centred in the window, outlined in the foreground colour.
    int red = 0;
    for (int x = 0; x < window_->w(); ++x) red += At(pixels, x, window_->h() / 2) == Pixel{200, 0, 0};
    EXPECT_GT(red, 20) << "light " << light;
    delete window_;
    window_ = nullptr;
  }
}

TEST_F(MainWindowGui, InterfaceSettingsColoursApplyUnlessDisregarded) {
  std::ofstream("GUI_settings.json") << "{\n\t\"color black\": [0, 0, 80],\n\t\"hide status\": 1\n}\n";
  Open(false);
  auto pixels = Capture();
  EXPECT_EQ(At(pixels, 2, 2), (Pixel{0, 0, 80}));
  // The status is hidden by the settings file: no red across the middle.
  for (int x = 0; x < window_->w(); ++x) ASSERT_FALSE(At(pixels, x, window_->h() / 2) == (Pixel{200, 0, 0}));
  delete window_;
  window_ = nullptr;

  StartSettings settings;
  settings.disregard_settings = 1;
  Open(false, settings);
  pixels = Capture();
  EXPECT_EQ(At(pixels, 2, 2), (Pixel{0, 0, 0}));
}

TEST_F(MainWindowGui, EscapeTwiceDeletesTheWindow) {
  MyWin* window = Open(false);
  set_main_window(window);
  // The pointer away from the thumbnails (Escape over them hides them instead).
  Fl::e_x = window->w() - 2;
  Fl::e_y = 2;
  Fl::e_keysym = FL_Escape;
  ASSERT_EQ(window->handle(FL_KEYDOWN), 1);
  EXPECT_TRUE(window->ExitCountdownRunning());
  EXPECT_FALSE(window->Exiting());
  auto pixels = Capture();  // the countdown replaces the status box
  for (int x = 0; x < window_->w(); ++x) ASSERT_FALSE(At(pixels, x, window_->h() / 2) == (Pixel{200, 0, 0}));

  Fl::e_keysym = FL_Escape;
  window->handle(FL_KEYDOWN);
  Fl::wait(0);  // the deferred deletion
  EXPECT_EQ(main_window(), nullptr);
  window_ = nullptr;  // deleted by the exit
}

}  // namespace

namespace {

TEST_F(MainWindowGui, ResetCameraAndResetCamerasOpenSourcesAfresh) {
  StartSettings settings;
  settings.scan = 0;
  settings.preferred_width = 64;
  settings.preferred_height = 48;
  settings.sources = {"blank://255,0,0,255[alias=Red]", "4", "", "blank://0,255,0,255[alias=Green]",
                      "sourced://Red"};
  MyWin* window = Open(false, settings);
  // "4" (a non-zero number) and "" are not opened; the rest are, in order.
  ASSERT_EQ(window->Sources().Count(), 3);
  EXPECT_EQ(window->Sources().At(0)->alias, "Red");
  EXPECT_EQ(window->DisplayedSlot(), 0);

  Camera* red = window->Sources().At(0);
  red->capture_interval = 5;  // a setting the reset must forget
  window->ResetCamera(red);
  // The emptied slot is closed by the next frame cycle; the new source was appended.
  Capture();
  ASSERT_EQ(window->Sources().Count(), 3);
  EXPECT_EQ(window->Sources().At(0)->alias, "Green");
  EXPECT_EQ(window->Sources().At(2)->alias, "Red");
  EXPECT_EQ(window->Sources().At(2)->capture_interval, 0);
  EXPECT_EQ(window->Sources().At(1)->referenced, nullptr);  // nothing points at the deleted source

  window->ResetCameras();
  ASSERT_EQ(window->Sources().Count(), 3);
  EXPECT_EQ(window->Sources().At(0)->alias, "Red");
  EXPECT_EQ(window->Sources().At(2)->referenced, window->Sources().At(0));
  auto pixels = Capture();
  EXPECT_EQ(At(pixels, window->w() / 2, window->h() / 2), (Pixel{255, 0, 0}));
}

}  // namespace
