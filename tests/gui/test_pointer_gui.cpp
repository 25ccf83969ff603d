// The pointer over the real main window's picture: guidelines drawn where they were clicked, box zoom,
// the wheel's zoom, a split-screen tile choosing its source, and a region of the picture becoming a
// source of its own.
#include <opencv2/imgcodecs.hpp>  // OpenCV first: it must precede X11
#include <opencv2/videoio.hpp>

#include "window_fixture.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <array>
#include <string>
#include <vector>

#include "app/thumbnail_panel.h"
#include "plugins/cmdline_plugins.h"
#include "audio/audio_system.h"
#include "sources/camera.h"
#include "sources/new_source_window.h"
#include "ui/main_menu.h"
#include "ui/palette.h"

namespace {

// A stand-in for a camera that delivers the listed sizes: asked for a size, it takes the largest one
// that is not larger (else its smallest); it notes every size asked for.
class SizedCapture : public cv::VideoCapture {
 public:
  // The list must not be empty: `front()` here and `back()` in `set()` read its ends. Delivery
  // starts at the first, largest size, and `wanted_` starts as an empty 0 x 0 size.
  explicit SizedCapture(std::vector<cv::Size> sizes) : sizes_(std::move(sizes)), now_(sizes_.front()) {}
  bool isOpened() const override { return true; }
  bool grab() override { return true; }
  // The frame is built under the lock because the test's thread can change `now_` through `set()`
  // while a capture thread is retrieving. It is solid red in OpenCV's BGR order, at whatever size
  // is current.
  bool retrieve(cv::OutputArray image, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    cv::Mat(now_, CV_8UC3, cv::Scalar(0, 0, 255)).copyTo(image);
    return true;
  }
  // The width is only stored; the height call records the request and picks a size, so callers
  // must set width before height. Example with {640x480, 576x432, 320x240} and a request for 600 x
  // 450: `best` starts at 320x240, 640x480 is too wide, and 576x432 fits with a larger area, so it
  // is chosen. A request for 100 x 100 fits nothing and keeps 320x240.
  bool set(int property, double value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (property == cv::CAP_PROP_FRAME_WIDTH) wanted_.width = static_cast<int>(value);
    if (property == cv::CAP_PROP_FRAME_HEIGHT) {
      wanted_.height = static_cast<int>(value);
      asked_.push_back(wanted_);
      cv::Size best = sizes_.back();
      for (const cv::Size& s : sizes_)
        if (s.width <= wanted_.width && s.height <= wanted_.height && s.area() > best.area()) best = s;
      now_ = best;
    }
    return true;
  }
  // Reports the size being delivered, not the size asked for; any other property reads as 0.
  double get(int property) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return property == cv::CAP_PROP_FRAME_WIDTH ? now_.width : property == cv::CAP_PROP_FRAME_HEIGHT ? now_.height : 0;
  }
  // Returns a copy taken under the lock, so the test can read it while the capture thread keeps
  // calling in.
  std::vector<cv::Size> Asked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }

 private:
  // Mutable so the const `get()` and `Asked()` can lock it.
  mutable std::mutex mutex_;
  std::vector<cv::Size> sizes_;  // largest first
  // `now_` is the size `retrieve()` delivers; `wanted_` gathers a request across the separate
  // width and height calls.
  cv::Size now_, wanted_;
  // Holds one entry per height set, that is, per completed request.
  std::vector<cv::Size> asked_;
};

// Builds the real main window and drives it with hand-made FLTK events, sent straight to the
// window's `handle()` rather than through the display.
class PointerGui : public WindowTest {
 protected:
  // Scanning, saved settings, the preferred picture size and the sources are always overwritten
  // here; any other field the caller set passes through. In a 1000 x 700 window the 640 x 360
  // picture sits at (180, 170). The twenty short waits let pending events and redraws run before a
  // test acts.
  MyWin* Open(std::vector<std::string> sources, StartSettings settings = {}) {
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 640;
    settings.preferred_height = 360;
    settings.sources = std::move(sources);
    window_ = new MyWin(1000, 700, "Tavrik", settings, false);
    window_->end();
    window_->show();
    wait_until_mapped(window_);
    for (int i = 0; i < 20; ++i) Fl::wait(0.01);
    // The source panel would take presses on the picture's left part.
    if (window_->ThumbnailPanel()) window_->ThumbnailPanel()->hide();
    return window_;
  }
  // A press and release of `button` at (x, y), with a drag to (x2, y2) between them when given.
  int Click(int x, int y, int button = FL_LEFT_MOUSE, int x2 = -1, int y2 = -1) {
    Fl::e_x = Fl::e_x_root = x;
    Fl::e_y = Fl::e_y_root = y;
    Fl::e_keysym = FL_Button + button;
    // Any button other than left or right is given the middle button's state bit.
    Fl::e_state = button == FL_LEFT_MOUSE ? FL_BUTTON1 : (button == FL_RIGHT_MOUSE ? FL_BUTTON3 : FL_BUTTON2);
    const int taken = window_->handle(FL_PUSH);
    if (x2 >= 0) {
      for (int step = 1; step <= 4; ++step) {
        Fl::e_x = x + (x2 - x) * step / 4;
        Fl::e_y = y + (y2 - y) * step / 4;
        window_->handle(FL_DRAG);
      }
    }
    Fl::e_state = 0;
    window_->handle(FL_RELEASE);
    return taken;
  }
  // No button is held, so the window sees a hover rather than a drag.
  void Move(int x, int y) {
    Fl::e_x = Fl::e_x_root = x;
    Fl::e_y = Fl::e_y_root = y;
    Fl::e_state = 0;
    window_->handle(FL_MOVE);
  }
  // Lets a panel finish sliding; the positions it stood at on the way.
  std::vector<int> FollowSlide(Fl_Widget* panel, bool horizontal) {
    std::vector<int> seen;
    for (int i = 0; i < 400; ++i) {
      const int now = horizontal ? panel->x() : panel->y();
      if (seen.empty() || seen.back() != now) seen.push_back(now);
      Fl::wait(0.002);
    }
    return seen;
  }
  // A negative `dy` is a step up, which zooms in here. `e_dx` is zeroed so a horizontal amount
  // left by an earlier event is not read.
  void Wheel(int x, int y, int dy) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_dx = 0;
    Fl::e_dy = dy;
    window_->handle(FL_MOUSEWHEEL);
  }
  // The five waits give the redraw time to reach the screen before pixels are read back.
  void Redraw() {
    window_->redraw();
    for (int i = 0; i < 5; ++i) Fl::wait(0.02);
  }
  // `make_current()` makes `fl_read_image` read this window's drawn surface; the one pixel comes
  // back as RGB.
  std::array<unsigned char, 3> Pixel(int x, int y) {
    window_->make_current();
    std::array<unsigned char, 3> p{};
    fl_read_image(p.data(), x, y, 1, 1);
    return p;
  }
  // The source the picture shows now, looked up through the displayed slot.
  Camera* Shown() { return window_->Sources().At(window_->DisplayedSlot()); }
};

// The offset is measured from the picture's left edge, so a click 10 pixels in stores 10. The
// press just left of the picture adds nothing.
TEST_F(PointerGui, AVerticalGuidelineIsDrawnWhereTheClickWas) {
  Open({"blank://0,0,255,255"});
  const cv::Rect picture = window_->PictureRect();
  ASSERT_EQ(picture, cv::Rect(180, 170, 640, 360));
  EXPECT_TRUE(window_->PictureMenuAction("Guideline Mode", {400, 300}));
  EXPECT_TRUE(window_->PictureMenuAction("Vertical", {400, 300}));
  Click(picture.x + 10, picture.y + 50);
  Click(picture.x - 5, picture.y + 50);  // left of the picture: none
  ASSERT_EQ(window_->guidelines.size(), 1u);
  EXPECT_EQ(window_->guidelines[0].vertical, 1);
  EXPECT_EQ(window_->guidelines[0].offset, 10);
  Redraw();
  uchar r, g, b;
  Fl::get_color(static_cast<Fl_Color>(kSlotRed), r, g, b);
  // Two pixels right of the line shows the source's own colour, so the drawn line does not reach
  // that far.
  EXPECT_EQ(Pixel(picture.x + 10, picture.y + 200), (std::array<unsigned char, 3>{r, g, b})) << "a slot-72 line";
  EXPECT_EQ(Pixel(picture.x + 12, picture.y + 200), (std::array<unsigned char, 3>{0, 0, 255}));
  EXPECT_TRUE(window_->PictureMenuAction("Hide Guidelines", {400, 300}));
  Redraw();
  EXPECT_EQ(Pixel(picture.x + 10, picture.y + 200), (std::array<unsigned char, 3>{0, 0, 255})) << "hidden";
  EXPECT_TRUE(window_->PictureMenuAction("Remove Guidelines", {400, 300}));
  EXPECT_TRUE(window_->guidelines.empty());
}

// A 100 x 40 drag from (300, 250) keeps its top-left corner but becomes 320 wide, with a height
// matching the output's shape. For a 640 x 360 output that is 320 * 360 / 640 = 180.
TEST_F(PointerGui, BoxZoomTakesTheSmallestBoxOfTheOutputsShape) {
  StartSettings settings;
  settings.retain_commands = 1;
  Open({"blank://0,0,255,255"}, settings);
  window_->CommandPanel()->Button("Box Zoom")->do_callback();
  EXPECT_TRUE(window_->box_zoom_armed);
  Click(300, 250, FL_LEFT_MOUSE, 400, 290);  // 100 x 40
  EXPECT_FALSE(window_->box_zoom_armed);
  const EffectSettings& e = Shown()->effects;
  EXPECT_EQ(e.zoom_box_display, 1);
  EXPECT_EQ(cv::Rect(e.zoom_box_x, e.zoom_box_y, e.zoom_box_w, e.zoom_box_h),
            cv::Rect(300, 250, 320, 320 * window_->OutputHeight() / window_->OutputWidth()));
  // The same button ends the mode, clearing `zoom_box_display` and restoring its label.
  EXPECT_STREQ(window_->CommandPanel()->Button("Box Zoom")->label(), "Cease Box Zoom");
  window_->CommandPanel()->Button("Box Zoom")->do_callback();
  EXPECT_EQ(Shown()->effects.zoom_box_display, 0);
  EXPECT_STREQ(window_->CommandPanel()->Button("Box Zoom")->label(), "Box Zoom");
}

// Three steps up add 0.01 each, giving 1.03. One step down then lands on 1.0 rather than 0.93, and
// reaching 1 also resets the pan.
TEST_F(PointerGui, WheelZoomsInByHundredthsAndOutByTenths) {
  Open({"blank://0,0,255,255"});
  for (int i = 0; i < 3; ++i) Wheel(500, 350, -1);
  EXPECT_NEAR(Shown()->effects.zoom, 1.03, 1e-9);
  Shown()->effects.pan_x = 7;
  Wheel(500, 350, 1);
  EXPECT_DOUBLE_EQ(Shown()->effects.zoom, 1.0);
  EXPECT_EQ(Shown()->effects.pan_x, 0) << "back at 1: the pan goes too";
  // Near the bottom centre the wheel steps the sound graph instead, once a second at most.
  const int before = window_->Audio()->settings.display;
  Wheel(500, 650, -1);
  Wheel(500, 650, -1);
  EXPECT_EQ(window_->Audio()->settings.display, (before + 1) % 4);
  EXPECT_DOUBLE_EQ(Shown()->effects.zoom, 1.0);
}

// Over an edge source the wheel changes `edge_blend` instead of zoom. Three steps up take 0.5 to
// 0.53, and 120 steps down, far more than needed, stop at 0.0.
TEST_F(PointerGui, TheWheelOverAnEdgeSourceSetsItsBlendInHundredthsBetweenZeroAndOne) {
  Open({"blank://0,0,255,255[alias=Blue]", "edge://Blue"});
  window_->DisplayCamera(1);
  ASSERT_EQ(Shown()->kind, SourceKind::Edge);
  Shown()->edge_blend = 0.5;
  for (int i = 0; i < 3; ++i) Wheel(500, 350, -1);
  EXPECT_DOUBLE_EQ(Shown()->edge_blend, 0.53);
  EXPECT_DOUBLE_EQ(Shown()->effects.zoom, 1.0);
  for (int i = 0; i < 120; ++i) Wheel(500, 350, 1);
  EXPECT_DOUBLE_EQ(Shown()->edge_blend, 0.0);
}

// Five sources with different colours start in split screen. The click lands at the window's
// centre, (500, 350).
TEST_F(PointerGui, ASplitTileClickShowsItsSourceAndEndsSplitScreen) {
  StartSettings settings;
  settings.split = 1;
  std::vector<std::string> sources;
  for (int i = 0; i < 5; ++i) sources.push_back("blank://" + std::to_string(40 * i) + ",0,0,255");
  Open(sources, settings);
  Redraw();
  // Five sources: a 3 x 3 layout; the middle tile is the fifth source (slot 4).
  Click(500, 350);
  // The clicked tile's source becomes the displayed one, and split screen is turned off.
  EXPECT_EQ(window_->DisplayedSlot(), 4);
  EXPECT_EQ(window_->Settings().split, 0);
}

// The drag from (100, 60) to (260, 150) inside the picture leaves a 160 x 90 selection, kept in
// window coordinates.
TEST_F(PointerGui, ARubberBandSelectionBecomesASourceOfItsOwn) {
  Open({"blank://0,0,255,255"});
  EXPECT_TRUE(window_->PictureMenuAction("Rubberband Mode", {400, 300}));
  const cv::Rect picture = window_->PictureRect();
  Click(picture.x + 100, picture.y + 60, FL_LEFT_MOUSE, picture.x + 260, picture.y + 150);
  EXPECT_EQ(window_->region_selection, cv::Rect(picture.x + 100, picture.y + 60, 160, 90));
  const auto entries = window_->PictureMenuEntries({picture.x + 150, picture.y + 100});
  EXPECT_NE(std::find(entries.begin(), entries.end(), "Source Camera"), entries.end());
  const int before = window_->Sources().Count();
  EXPECT_TRUE(window_->PictureMenuAction("Source Camera", {picture.x + 150, picture.y + 100}));
  ASSERT_EQ(window_->Sources().Count(), before + 1);
  // After "Source Camera" the display shows the new copy. Its alias prefixes "Copy of " to the
  // original name, and its requested rectangle is the selection measured from the picture's
  // corner.
  Camera* copy = Shown();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->alias, "Copy of blank://0,0,255,255");
  EXPECT_EQ(copy->requested_x, 100);
  EXPECT_EQ(copy->requested_y, 60);
  EXPECT_EQ(copy->requested_w, 160);
  EXPECT_EQ(copy->requested_h, 90);
}

// The thumbnail panel's place is the left strip from y 75, and the command panel's is at the right
// edge. Only the panel under the pointer shows.
TEST_F(PointerGui, PanelsShowWhileThePointerIsOverTheirPlaceAndMarkTheirEdgesWhenHidden) {
  Open({"blank://0,0,255,255", "blank://0,255,0,255"});
  VideoThumbnailGroup* thumbnails = window_->ThumbnailPanel();
  MainMenu* commands = window_->CommandPanel();
  ASSERT_EQ(thumbnails->x(), 0);
  ASSERT_EQ(thumbnails->y(), 75);
  Move(100, 300);  // over the thumbnails' place
  EXPECT_TRUE(thumbnails->visible());
  Move(500, 300);
  EXPECT_FALSE(thumbnails->visible());
  EXPECT_FALSE(commands->visible());
  Move(window_->w() - 2, 300);  // the right edge brings the command panel
  EXPECT_TRUE(commands->visible());
  EXPECT_FALSE(thumbnails->visible());
  Move(500, 300);
  EXPECT_FALSE(commands->visible());

  // While the pointer has been moving, each hidden panel's inner side is a line in the highlight colour.
  Redraw();
  uchar r, g, b;
  Fl::get_color(static_cast<Fl_Color>(kSlotHighlight), r, g, b);
  const std::array<unsigned char, 3> highlight{r, g, b};
  // The highlight is the hidden thumbnail panel's last column; three pixels further right it is
  // gone. The command panel's edge is its left column.
  EXPECT_EQ(Pixel(thumbnails->w() - 1, 400), highlight);
  EXPECT_NE(Pixel(thumbnails->w() + 2, 400), highlight);
  EXPECT_EQ(Pixel(commands->x(), 400), highlight);
}

// With both retain settings, moves into and out of each panel's place leave both panels shown.
TEST_F(PointerGui, RetainedPanelsStayWhereverThePointerGoes) {
  StartSettings settings;
  settings.retain_cameras = 1;
  settings.retain_commands = 1;
  Open({"blank://0,0,255,255"}, settings);
  window_->ThumbnailPanel()->show();  // the fixture hid it
  Move(500, 300);
  Move(100, 300);
  Move(500, 300);
  EXPECT_TRUE(window_->ThumbnailPanel()->visible());
  EXPECT_TRUE(window_->CommandPanel()->visible());
}

// A shown panel starts just past its window edge and slides until it reaches its home. On hiding
// it stays visible while it slides out, then is hidden and put back at home.
TEST_F(PointerGui, AnimatedPanelsSlideInFromTheirEdgeAndOutAgain) {
  StartSettings settings;
  settings.animate_panels = 1;
  Open({"blank://0,0,255,255"}, settings);
  VideoThumbnailGroup* thumbnails = window_->ThumbnailPanel();
  Move(100, 300);
  ASSERT_TRUE(thumbnails->visible());
  EXPECT_EQ(thumbnails->x(), -thumbnails->w()) << "it starts just outside the left edge";
  std::vector<int> seen = FollowSlide(thumbnails, true);
  EXPECT_EQ(seen.back(), 0) << "and stops exactly at its place";
  EXPECT_EQ(thumbnails->y(), 75);

  Move(500, 300);
  EXPECT_TRUE(thumbnails->visible()) << "still sliding out";
  seen = FollowSlide(thumbnails, true);
  EXPECT_FALSE(thumbnails->visible());
  EXPECT_EQ(thumbnails->x(), 0) << "hidden, it waits at its place";

  // The command panel comes in from the right edge with its buttons and leaves with them.
  MainMenu* commands = window_->CommandPanel();
  // The command panel starts at the window's right edge and comes to rest at the window width less
  // its own width.
  Move(window_->w() - 2, 300);
  EXPECT_EQ(commands->x(), window_->w());
  FollowSlide(commands, true);
  const int home = window_->w() - commands->w();  // its columns, grown inwards
  EXPECT_EQ(commands->x(), home);
  ASSERT_NE(commands->Button("Freeze"), nullptr);
  EXPECT_TRUE(commands->Button("Freeze")->visible());
  EXPECT_GE(commands->Button("Freeze")->x(), home);
  Move(500, 300);
  FollowSlide(commands, true);
  EXPECT_FALSE(commands->visible());
  EXPECT_EQ(commands->x(), home);
}

// The environment variable is set before the plug-ins open and tells the plug-in where to log. The
// plug-ins are opened before the window is built.
TEST_F(PointerGui, AnEventPluginSeesEventsFirstAndKeepsWhatItTakes) {
  const std::string log = "plugin_events.log";
  setenv("PLUGIN_FIXTURE_LOG", log.c_str(), 1);
  StartSettings plugins;
  plugins.filter_plugin_files = {CMDLINE_PLUGIN_A};  // keeps the wheel, notes presses
  command_line_plugins().Open(plugins);
  ASSERT_NE(command_line_plugins().handle_events, nullptr);
  Open({"blank://0,0,255,255"});
  Wheel(500, 350, -1);
  EXPECT_DOUBLE_EQ(Shown()->effects.zoom, 1.0) << "the plug-in kept the wheel";
  EXPECT_TRUE(window_->PictureMenuAction("Guideline Mode", {400, 300}));
  const cv::Rect picture = window_->PictureRect();
  Click(picture.x + 10, picture.y + 50);
  EXPECT_EQ(window_->guidelines.size(), 1u) << "a press the plug-in let through";
  // The log is read after `Close()`. It must hold exactly the one press line: the wheel event was
  // kept and logged nothing.
  command_line_plugins().Close();
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "handle_events press\n");
  Wheel(500, 350, -1);
  EXPECT_NEAR(Shown()->effects.zoom, 1.01, 1e-9) << "without the plug-in the wheel zooms";
  unsetenv("PLUGIN_FIXTURE_LOG");
}

// The device offers three sizes and starts at 640 x 480, the same size as the source's stated
// width and height.
TEST_F(PointerGui, InResizeCaptureModeTheWheelAsksTheDeviceForTheNextSize) {
  StartSettings settings;
  settings.retain_commands = 1;
  Open({"blank://0,0,255,255"}, settings);
  auto owned = std::make_unique<SizedCapture>(std::vector<cv::Size>{{640, 480}, {576, 432}, {320, 240}});
  SizedCapture* device = owned.get();
  Shown()->UseCapture(std::move(owned));
  Redraw();  // its thread runs
  Shown()->width = 640;
  Shown()->height = 480;
  MenuButton* button = window_->CommandPanel()->Button("Resize Capture (reset)");
  // Entering the mode relabels the button "Zoom" while the mode lasts.
  button->do_callback();
  ASSERT_TRUE(window_->resize_capture_mode);
  Redraw();
  EXPECT_STREQ(button->label(), "Zoom");
  // One step down asks the device for exactly one smaller size, 576 x 432, which the source then
  // reports as its own size.
  Wheel(500, 350, 1);  // down
  EXPECT_EQ(device->Asked(), (std::vector<cv::Size>{{576, 432}}));
  EXPECT_EQ(cv::Size(Shown()->width, Shown()->height), cv::Size(576, 432));
  EXPECT_DOUBLE_EQ(Shown()->effects.zoom, 1.0) << "the wheel resized instead of zooming";
  // At 320 x 240 nothing smaller is asked for.
  Shown()->width = 320;
  Shown()->height = 240;
  Wheel(500, 350, 1);
  EXPECT_EQ(device->Asked().size(), 1u);
  button->do_callback();
  EXPECT_FALSE(window_->resize_capture_mode);
  Wheel(500, 350, -1);
  EXPECT_NEAR(Shown()->effects.zoom, 1.01, 1e-9) << "out of the mode the wheel zooms again";
}

// A 2 x 2 split of a, b, c and d. A point three quarters across and down the picture lies in the
// lower-right tile, the fourth name.
TEST_F(PointerGui, BlankEmptiesTheSplitTileUnderThePointer) {
  Open({"split://2,2;a,b,c,d", "blank://0,255,0,255[alias=a]"});
  ASSERT_EQ(Shown()->kind, SourceKind::Split);
  Redraw();
  const cv::Rect picture = window_->PictureRect();
  const cv::Point lower_right(picture.x + picture.width * 3 / 4, picture.y + picture.height * 3 / 4);
  const auto entries = window_->PictureMenuEntries(lower_right);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "Blank"), entries.end());
  // "Blank" replaces only that tile's name with "[blank]".
  EXPECT_TRUE(window_->PictureMenuAction("Blank", lower_right));
  EXPECT_EQ(Shown()->split_names, (std::vector<std::string>{"a", "b", "c", "[blank]"}));
}

// With no sources, a press 200 pixels left of the centre opens nothing. A press at the centre
// opens the new-source window, and it opens not editing an existing source.
TEST_F(PointerGui, WithoutSourcesAPressOnTheCentreMessageAsksForANewSource) {
  Open({});
  Redraw();
  Click(window_->w() / 2 - 200, window_->h() / 2);
  EXPECT_TRUE(!window_->NewSource() || !window_->NewSource()->shown()) << "beside the message: nothing";
  Click(window_->w() / 2, window_->h() / 2);
  ASSERT_NE(window_->NewSource(), nullptr);
  EXPECT_TRUE(window_->NewSource()->shown());
  EXPECT_FALSE(window_->NewSource()->Editing());
  window_->NewSource()->hide();
}

TEST_F(PointerGui, WithDisplayCroppingADragPansALargerSourceUnderTheOutput) {
  // A 1280 x 720 picture cropped to the 640 x 360 output.
  cv::imwrite("large.png", cv::Mat(720, 1280, CV_8UC3, cv::Scalar(0, 128, 255)));
  StartSettings settings;
  settings.crop_display = 1;
  Open({"large.png"}, settings);
  Redraw();
  ASSERT_EQ(cv::Size(Shown()->orig_width, Shown()->orig_height), cv::Size(1280, 720));
  const cv::Rect picture = window_->PictureRect();
  // Source pixels per window pixel. A drag of d window pixels moves the crop start by d times
  // this, with 2 pixels of tolerance.
  const double scale = 640.0 / picture.width;
  Shown()->fit.crop_start_x = 300;
  Shown()->fit.crop_start_y = 100;
  // Dragged right and down by 100 x 40 window pixels: the picture follows, the crop goes left and up.
  Click(picture.x + 200, picture.y + 100, FL_LEFT_MOUSE, picture.x + 300, picture.y + 140);
  EXPECT_NEAR(Shown()->fit.crop_start_x, 300 - 100 * scale, 2);
  EXPECT_NEAR(Shown()->fit.crop_start_y, 100 - 40 * scale, 2);
  // Never below 0.
  Click(picture.x + 10, picture.y + 10, FL_LEFT_MOUSE, picture.x + 600, picture.y + 300);
  EXPECT_EQ(Shown()->fit.crop_start_x, 0);
  EXPECT_EQ(Shown()->fit.crop_start_y, 0);
}

TEST_F(PointerGui, WithOutputCroppingADragMovesTheOutputWindowOverALargerPicture) {
  StartSettings settings;
  settings.crop_output = 1;
  settings.output_width = 320;
  settings.output_height = 180;
  Open({"blank://0,0,255,255"}, settings);  // 640 x 360 pictures, a 320 x 180 output window in them
  Redraw();
  ASSERT_GT(Shown()->frame.cols, window_->OutputWidth());
  const cv::Rect picture = window_->PictureRect();
  // Frame pixels per window pixel; the press at frame point (110, 60) falls inside the 320 x 180
  // output window placed at (100, 50).
  const double scale = static_cast<double>(Shown()->frame.cols) / picture.width;
  window_->crop_output_x = 100;
  window_->crop_output_y = 50;
  const int inside_x = picture.x + static_cast<int>(110 / scale), inside_y = picture.y + static_cast<int>(60 / scale);
  Click(inside_x, inside_y, FL_LEFT_MOUSE, inside_x + 40, inside_y + 20);
  EXPECT_NEAR(window_->crop_output_x, 100 + 40 * scale, 2);
  EXPECT_NEAR(window_->crop_output_y, 50 + 20 * scale, 2);
  // Kept inside the picture however far it is dragged.
  Click(inside_x + 40, inside_y + 20, FL_LEFT_MOUSE, inside_x + 900, inside_y + 600);
  EXPECT_EQ(window_->crop_output_x, Shown()->frame.cols - 320);
  EXPECT_EQ(window_->crop_output_y, Shown()->frame.rows - 180);
  // A drag outside the output window does not move it.
  Click(picture.x + 5, picture.y + 5, FL_LEFT_MOUSE, picture.x + 50, picture.y + 50);
  EXPECT_EQ(window_->crop_output_x, Shown()->frame.cols - 320);
}

}  // namespace
