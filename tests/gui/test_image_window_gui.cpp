// The sub-window groups in-process: pointer events and menu entries must land in the host's plain
// SubWindowState at the display scale, the buttons of hidden sub-windows restore them, and the
// outlines and the crop rectangle appear where and in the colours the state says.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/fl_palette.h"
#include "ui/palette.h"
#include "video/cairo_paint.h"
#include "video/image_window.h"

namespace {

// The shown source: a 1280 x 720 frame drawn at half size with its top-left at (100, 50).
class TestHost : public SubWindowHost {
 public:
  // The screen position at which frame point (0, 0) is drawn; a frame point p shows at origin + p
  // * scale, so frame (200, 100) lands at (100 + 100, 50 + 50) = (200, 100).
  cv::Point2d origin{100, 50};
  // Frame units to screen pixels, the same in both axes: a 320 x 180 sub-window shows as a 160 x
  // 90 group.
  cv::Point2d scale{0.5, 0.5};
  // The Zip, Grow and Fill Frame expectations below are measured against these 1280 x 720 edges.
  cv::Size frame{1280, 720};
  // An empty optional is an empty slot; sub_window() answers nullptr for it, as for an index
  // outside 0..kSubWindowSlots-1.
  std::array<std::optional<SubWindowState>, kSubWindowSlots> slots;
  // -1 means nothing is selected; delete_sub_window returns the selection to -1 when it removes
  // the selected slot.
  int selected = -1;
  // Holds the last value passed to set_image_window_button, so a test can see whether pressing a
  // hidden sub-window's button switched it on.
  bool image_window_button = false;
  int redraws = 0;

  // Current, d* and orig_* sizes are set equal so the state starts unmodified, and any previous
  // occupant of the slot is replaced, which the looping tests use to reset between cases. The
  // reference points into the slot's storage, so after a swap it names whatever state now sits in
  // that slot.
  SubWindowState& add(int slot, double x, double y, double w, double h, int source_id = 7) {
    SubWindowState s;
    s.index = slot;
    s.host_id = 1;
    s.source_id = source_id;
    s.x = s.dx = x;
    s.y = s.dy = y;
    s.width = s.orig_w = s.dw = w;
    s.height = s.orig_h = s.dh = h;
    slots[slot] = s;
    return *slots[slot];
  }

  cv::Point2d picture_origin() const override { return origin; }
  cv::Point2d display_scale() const override { return scale; }
  cv::Size host_frame_size() const override { return frame; }
  // The bounds and emptiness checks let callers probe any slot number and get nullptr instead of a
  // state.
  SubWindowState* sub_window(int slot) override {
    return slot >= 0 && slot < kSubWindowSlots && slots[slot] ? &*slots[slot] : nullptr;
  }
  void delete_sub_window(int slot) override {
    slots[slot].reset();
    if (selected == slot) selected = -1;
  }
  // Each state's index is rewritten to its new slot so index always matches position, and the
  // selection follows the moved sub-window: with 5 selected, swapping 4 and 5 leaves 4 selected.
  void swap_sub_windows(int a, int b) override {
    std::swap(slots[a], slots[b]);
    if (slots[a]) slots[a]->index = a;
    if (slots[b]) slots[b]->index = b;
    if (selected == a)
      selected = b;
    else if (selected == b)
      selected = a;
  }
  int selected_sub_window() const override { return selected; }
  void select_sub_window(int slot) override { selected = slot; }
  void set_image_window_button(bool on) override { image_window_button = on; }
  // Source 7 is labelled "Camera 7"; the number is only turned into text.
  std::string source_label(int source_id) const override { return "Camera " + std::to_string(source_id); }
  // Counts redraw requests; the host has no picture to repaint.
  void request_redraw() override { ++redraws; }
};

// The main window stand-in: black, with whatever the test draws over it.
class MainWindow : public Fl_Double_Window {
 public:
  // The 1000 x 700 size fixes the button row placed from its bottom edge at y = 700 - 160 = 540.
  MainWindow() : Fl_Double_Window(1000, 700, "image windows") {}
  std::function<void()> overlay;
  int draws = 0;
  // The black fill comes first and the overlay last, so test drawing lies over the sub-window
  // groups and unpainted pixels read as black. The draw counter lets grab() wait for a paint that
  // really happened.
  void draw() override {
    fl_rectf(0, 0, w(), h(), FL_BLACK);
    Fl_Double_Window::draw_children();
    if (overlay) overlay();
    ++draws;
  }
};

// Each test builds a fresh shown window with an ImageWindowSet bound to the TestHost, and talks to
// it only through FLTK event dispatch and the set's public calls.
class ImageWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without an X display FLTK cannot open the window, so the test is skipped rather than failed.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    // The palette is applied before anything draws, so the FLTK colour indices that fltk_colour()
    // reads hold the palette's values.
    apply_palette_to_fltk(default_palette(false));
    window_ = std::make_unique<MainWindow>();
    // end() stops the window from adopting widgets created afterwards as children; the set is
    // handed the window explicitly.
    window_->end();
    set_ = std::make_unique<ImageWindowSet>(window_.get(), &host_);
    window_->show();
    // Waits at most 100 x 0.02 s = 2 s for the window to be mapped before the test runs.
    for (int i = 0; i < 100 && !window_->shown(); ++i) Fl::wait(0.02);
  }
  void TearDown() override {
    // The set goes before the window it was built on.
    set_.reset();
    window_.reset();
    // FLTK keeps pushed and below-mouse widgets in globals; clearing them keeps the next test from
    // starting with pointers to destroyed widgets.
    Fl::pushed(nullptr);
    Fl::belowmouse(nullptr);
  }

  // One pointer event at main-window position (x, y), through FLTK's own dispatch.
  int pointer(int event, int x, int y, int button = FL_LEFT_MOUSE, int state = 0) {
    // The event fields are written directly and the event handed to Fl::handle, so no display
    // server round trip is involved; root coordinates add the window's screen position.
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window_->x() + x;
    Fl::e_y_root = window_->y() + y;
    // FLTK derives the pressed button from e_keysym - FL_Button, so this is where the left or
    // right button is chosen.
    Fl::e_keysym = FL_Button + button;
    // Modifier bits such as FL_SHIFT, which the proportional resize case depends on.
    Fl::e_state = state;
    return Fl::handle(event, window_.get());
  }
  // A single drag event between press and release, so each result depends only on the two end
  // points.
  void drag(int x0, int y0, int x1, int y1, int state = 0) {
    pointer(FL_PUSH, x0, y0, FL_LEFT_MOUSE, state);
    pointer(FL_DRAG, x1, y1, FL_LEFT_MOUSE, state);
    pointer(FL_RELEASE, x1, y1, FL_LEFT_MOUSE, state);
  }
  // The widget that took a press at (x, y) (the window itself when no sub-window did).
  Fl_Widget* pressed(int x, int y) {
    // Fl::pushed() right after the press is the widget that claimed it.
    pointer(FL_PUSH, x, y);
    Fl_Widget* taker = Fl::pushed();
    pointer(FL_RELEASE, x, y);
    return taker;
  }
  // A move to the same spot comes first so the pointer is known to be over the target before the
  // wheel turns. Negative dy is wheel up; the return is Fl::handle's result, 1 when some widget
  // took the event.
  int wheel(int x, int y, int dy) {
    pointer(FL_MOVE, x, y);
    Fl::e_dx = 0;
    Fl::e_dy = dy;
    return pointer(FL_MOUSEWHEEL, x, y);
  }
  // An empty rectangle when the slot has no group.
  cv::Rect widget_rect(int slot) const {
    ImageWindow* w = set_->at(slot);
    return w ? cv::Rect(w->x(), w->y(), w->w(), w->h()) : cv::Rect();
  }
  // False both when the slot has no group and when its group is hidden.
  bool widget_visible(int slot) const { return set_->at(slot) && set_->at(slot)->visible(); }

  // The window's pixels after `overlay` drew over the black background.
  std::vector<unsigned char> grab(std::function<void()> overlay) {
    window_->overlay = std::move(overlay);
    // Waits until draw() has run again, at most 2 s, so the overlay is really painted before
    // reading.
    const int before = window_->draws;
    window_->redraw();
    for (int i = 0; i < 100 && window_->draws == before; ++i) Fl::wait(0.02);
    Fl::flush();
    // fl_read_image reads from the current drawing target, so the window is made current first.
    window_->make_current();
    // Three bytes per pixel, R G B, rows of w() pixels from the top.
    std::vector<unsigned char> p(static_cast<size_t>(window_->w()) * window_->h() * 3);
    fl_read_image(p.data(), 0, 0, window_->w(), window_->h());
    window_->overlay = nullptr;
    return p;
  }
  cv::Vec3b at(const std::vector<unsigned char>& p, int x, int y) const {
    // Pixel (x, y) starts at byte (y * w + x) * 3; in the 1000-wide window, (2, 1) is byte 3006.
    const unsigned char* q = &p[(static_cast<size_t>(y) * window_->w() + x) * 3];
    return cv::Vec3b(q[0], q[1], q[2]);
  }
  // R, G, B order, matching the bytes grab() returns.
  static cv::Vec3b fltk_colour(int index) {
    unsigned char r, g, b;
    Fl::get_color(static_cast<Fl_Color>(index), r, g, b);
    return cv::Vec3b(r, g, b);
  }

  TestHost host_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ImageWindowSet> set_;
};

TEST_F(ImageWindowGui, MenuOffersTheEntriesInOrder) {
  const std::vector<std::string> expected = {
      "Move",          "Resize",        "Crop",         "Rotate",          "Restore",          "Delete",
      "Hide",          "Zip Left",      "Zip Right",    "Zip Up",          "Zip Down",         "Grow Left",
      "Grow Right",    "Grow Up",       "Grow Down",    "Toggle Frame",    "Make Transparent", "Make Opaque",
      "Flip Horizontal", "Flip Vertical", "Fill Frame", "MW Stacking Order", "MW Transparency", "MW Rotate"};
  // The order is the popup's order; RightButtonOpensThePopupMenu steps to "Hide" as entry 6 of
  // this list.
  EXPECT_EQ(ImageWindow::MenuLabels(), expected);
}

TEST_F(ImageWindowGui, GroupLiesOverThePictureOnTheScreen) {
  // Frame (200, 100) at half scale from (100, 50) is (200, 100); 320 x 180 shows as 160 x 90.
  SubWindowState& s = host_.add(3, 200, 100, 320, 180);
  set_->Sync();
  EXPECT_EQ(widget_rect(3), cv::Rect(200, 100, 160, 90));
  // A crop shows only its region; a position left of the frame is drawn at the frame's edge.
  s.crop_x = 40;
  s.crop_y = 20;
  s.crop_w = 100;
  s.crop_h = 60;
  s.x = -30;
  set_->Sync();
  // The 100 x 60 crop shows as 50 x 30 at half scale, and x = -30 is drawn at origin x 100.
  EXPECT_EQ(widget_rect(3), cv::Rect(100, 100, 50, 30));
  // Turned a quarter, the picture's box is 60 x 100.
  s.angle = 90;
  set_->Sync();
  // At half scale the turned box of 60 x 100 is 30 x 50, at the same clamped top-left.
  EXPECT_EQ(widget_rect(3), cv::Rect(100, 100, 30, 50));
  EXPECT_FALSE(widget_visible(4)) << "no group for an empty slot";
}

// One drag and the state it must leave, with the expected position, size and angle in frame units.
struct DragCase {
  const char* name;
  int mode;
  int x0, y0, x1, y1;  // press and release in the main window
  int state;           // modifier keys
  double x, y, width, height, angle;
};

// Screen travel doubles into frame units: the move case goes (240, 140) to (290, 120), 50 and -20
// pixels, giving x 200 + 100 = 300 and y 100 - 40 = 60. Edge presses sit within 5 pixels of the
// group's right edge at 360 or bottom edge at 190. Shift keeps 320:180, so width 360 gives 202.5.
// Width 40 (below 50) and width 1320 with x 200 (past 1280) leave the size unchanged. The rotate
// cases expect 30 after a rightward travel of 30 pixels and 330, not -30, after a leftward one.
TEST_F(ImageWindowGui, DraggingActsByModeInFrameUnits) {
  // The sub-window's group is at (200, 100) 160 x 90 on the screen.
  const std::vector<DragCase> cases = {
      {"move", kSubWindowMove, 240, 140, 290, 120, 0, 300, 60, 320, 180, 0},
      {"move off the frame", kSubWindowMove, 240, 140, 100, 140, 0, -80, 100, 320, 180, 0},
      {"right edge", kSubWindowResize, 355, 140, 375, 160, 0, 200, 100, 360, 180, 0},
      {"bottom edge", kSubWindowResize, 240, 185, 260, 195, 0, 200, 100, 320, 200, 0},
      {"corner", kSubWindowResize, 355, 185, 375, 195, 0, 200, 100, 360, 200, 0},
      {"corner in proportion", kSubWindowResize, 355, 185, 375, 190, FL_SHIFT, 200, 100, 360, 202.5, 0},
      {"not down to 50", kSubWindowResize, 355, 140, 215, 140, 0, 200, 100, 320, 180, 0},
      {"not past the frame", kSubWindowResize, 355, 140, 855, 140, 0, 200, 100, 320, 180, 0},
      {"rotate right", kSubWindowRotate, 240, 140, 270, 100, 0, 200, 100, 320, 180, 30},
      {"rotate left wraps", kSubWindowRotate, 240, 140, 210, 140, 0, 200, 100, 320, 180, 330},
  };
  for (const DragCase& c : cases) {
    SubWindowState& s = host_.add(0, 200, 100, 320, 180);
    s.mode = c.mode;
    // The selection is cleared each time so the check below proves that the press itself selected
    // slot 0.
    host_.selected = -1;
    set_->Sync();
    drag(c.x0, c.y0, c.x1, c.y1, c.state);
    EXPECT_EQ(host_.selected, 0) << c.name;
    EXPECT_NEAR(s.x, c.x, 1e-9) << c.name;
    EXPECT_NEAR(s.y, c.y, 1e-9) << c.name;
    EXPECT_NEAR(s.width, c.width, 1e-9) << c.name;
    EXPECT_NEAR(s.height, c.height, 1e-9) << c.name;
    EXPECT_NEAR(s.angle, c.angle, 1e-9) << c.name;
    // After release no transform may be left in progress.
    EXPECT_EQ(s.transform, kTransformNone) << c.name;
  }
}

TEST_F(ImageWindowGui, MovingFollowsThePointerDuringTheDrag) {
  SubWindowState& s = host_.add(0, 200, 100, 320, 180);
  set_->Sync();
  // The mode is left at SubWindowState's default, which this test expects to move the sub-window
  // on a press.
  pointer(FL_PUSH, 240, 140);
  EXPECT_EQ(s.transform, kTransformMove);
  // 10 and 5 pixels of travel are 20 and 10 frame units, applied while dragging, not only on
  // release.
  pointer(FL_DRAG, 250, 145);
  EXPECT_DOUBLE_EQ(s.x, 220);
  EXPECT_DOUBLE_EQ(s.y, 110);
  EXPECT_EQ(widget_rect(0), cv::Rect(210, 105, 160, 90)) << "the group moves with it";
  pointer(FL_RELEASE, 250, 145);
  EXPECT_EQ(s.transform, kTransformNone);
}

TEST_F(ImageWindowGui, CropDragSetsTheRegionOfTheScaledPicture) {
  SubWindowState& s = host_.add(0, 200, 100, 320, 180);
  s.mode = kSubWindowCrop;
  set_->Sync();
  // Screen (220, 110) is frame (240, 120): picture point (40, 20). Screen (300, 160) is (200, 120).
  pointer(FL_PUSH, 220, 110);
  pointer(FL_DRAG, 300, 160);
  EXPECT_EQ(s.transform, kTransformCropDrag);
  EXPECT_EQ(s.crop_w, 0) << "the whole picture shows while choosing";
  EXPECT_EQ(cv::Point(s.crop_x, s.crop_y), cv::Point(40, 20));
  EXPECT_EQ(cv::Point(s.trim_x, s.trim_y), cv::Point(200, 120));
  pointer(FL_RELEASE, 300, 160);
  EXPECT_EQ(s.transform, kTransformNone);
  // On release the two points become the region: (40, 20) to (200, 120) is 160 x 100, shown as 80
  // x 50.
  EXPECT_EQ(cv::Rect(s.crop_x, s.crop_y, s.crop_w, s.crop_h), cv::Rect(40, 20, 160, 100));
  EXPECT_EQ(widget_rect(0), cv::Rect(200, 100, 80, 50));

  // A second crop starts at the press's place in the whole picture, not in the cropped view, and is
  // dragged up and left of its start; beyond the picture it stops at its edge.
  pointer(FL_PUSH, 210, 105);  // cropped-view point (20, 10): picture point (60, 30)
  EXPECT_EQ(cv::Point(s.crop_x, s.crop_y), cv::Point(60, 30));
  pointer(FL_DRAG, 150, 80);  // picture point (-100, -40)
  pointer(FL_RELEASE, 150, 80);
  // The start (60, 30) and the end clamped from (-100, -40) to (0, 0) are ordered into a
  // rectangle, whatever the drag's direction.
  EXPECT_EQ(cv::Rect(s.crop_x, s.crop_y, s.crop_w, s.crop_h), cv::Rect(0, 0, 60, 30));

  // A click without a drag clears the crop.
  pointer(FL_PUSH, 210, 105);
  pointer(FL_RELEASE, 210, 105);
  EXPECT_EQ(cv::Rect(s.crop_x, s.crop_y, s.crop_w, s.crop_h), cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(widget_rect(0), cv::Rect(200, 100, 160, 90));
}

TEST_F(ImageWindowGui, CropRectangleIsStrokedIntoTheHostFrame) {
  // 60 rows by 80 columns, four channels, opaque black; at<> below takes row y, then column x.
  cv::Mat frame(60, 80, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  SubWindowState s;
  s.x = 10;
  s.y = 20;
  s.width = 50;
  s.height = 30;
  s.crop_x = 25;  // dragged from (25, 15) up and left to (5, 5): frame (15, 25) to (35, 35)
  s.crop_y = 15;
  s.trim_x = 5;
  s.trim_y = 5;
  const cv::Mat before = frame.clone();
  {
    CairoOverMat cr(frame);
    draw_crop_drag_rectangle(cr.get(), s);  // not being dragged: nothing
    flush_target(cr.get());
  }
  // NORM_INF of zero means no channel of any pixel changed.
  EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0);
  // Only in this transform is the rectangle drawn.
  s.transform = kTransformCropDrag;
  {
    CairoOverMat cr(frame);
    draw_crop_drag_rectangle(cr.get(), s);
    flush_target(cr.get());
  }
  const cv::Vec4b yellow(255, 255, 128, 255), black(0, 0, 0, 255);
  struct Probe {
    int x, y;
    cv::Vec4b want;
  };
  // The stroke covers two pixels across each side, at 14 and 15 on the left, 34 and 35 on the
  // right and 24 and 25 on top, and leaves the inside and the drag's own start point (5, 5)
  // untouched.
  const std::vector<Probe> probes = {
      {14, 30, yellow}, {15, 30, yellow}, {16, 30, black},  // left side, two pixels astride x = 15
      {34, 30, yellow}, {35, 30, yellow}, {36, 30, black},  // right side at x = 35
      {25, 24, yellow}, {25, 25, yellow}, {25, 30, black},  // top side and the inside
      {25, 35, yellow}, {25, 36, black},  {5, 5, black},
  };
  for (const Probe& p : probes) EXPECT_EQ(frame.at<cv::Vec4b>(p.y, p.x), p.want) << p.x << "," << p.y;
}

TEST_F(ImageWindowGui, WheelActsByTheWheelMode) {
  struct Case {
    const char* name;
    int mode;
    double angle, alpha;
    int dy;
    double want_angle, want_alpha;
  };
  // One notch up turns by -1 degree, wrapping 0 to 359, and one down wraps 359 to 0. Up lowers
  // overall_alpha by 0.01, and down stops at 1.
  const std::vector<Case> cases = {
      {"rotate up from 0", kWheelRotate, 0, 1, -1, 359, 1},
      {"rotate down from 359", kWheelRotate, 359, 1, 1, 0, 1},
      {"transparency up", kWheelTransparency, 0, 1, -1, 0, 0.99},
      {"transparency down stops at 1", kWheelTransparency, 0, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SubWindowState& s = host_.add(2, 200, 100, 320, 180);
    s.wheel_mode = c.mode;
    s.angle = c.angle;
    s.overall_alpha = c.alpha;
    set_->Sync();
    // The group must report the wheel as handled.
    EXPECT_EQ(wheel(240, 140, c.dy), 1) << c.name;
    EXPECT_DOUBLE_EQ(s.angle, c.want_angle) << c.name;
    EXPECT_DOUBLE_EQ(s.overall_alpha, c.want_alpha) << c.name;
  }
}

TEST_F(ImageWindowGui, WheelInStackingOrderSwapsSlots) {
  host_.add(5, 200, 100, 320, 180, 7);
  host_.add(6, 600, 100, 320, 180, 8);
  set_->Sync();
  // A click on slot 5's group selects it, and the wheel then acts on the selected sub-window.
  pointer(FL_PUSH, 240, 140);
  pointer(FL_RELEASE, 240, 140);
  ASSERT_EQ(host_.selected, 5);
  wheel(240, 140, -1);  // up: to the previous slot
  ASSERT_TRUE(host_.slots[4]);
  EXPECT_FALSE(host_.slots[5]);
  EXPECT_EQ(host_.slots[4]->source_id, 7);
  EXPECT_EQ(host_.slots[4]->index, 4);
  EXPECT_EQ(host_.selected, 4) << "the selection stays with the sub-window";
  EXPECT_TRUE(widget_visible(4));
  EXPECT_FALSE(widget_visible(5));
  EXPECT_EQ(widget_rect(4), cv::Rect(200, 100, 160, 90));
  // Down twice: past the empty slot 5 and then over slot 6, exchanging places with it.
  wheel(240, 140, 1);
  wheel(240, 140, 1);
  ASSERT_TRUE(host_.slots[6]);
  EXPECT_EQ(host_.slots[6]->source_id, 7);
  EXPECT_EQ(host_.slots[5]->source_id, 8);
  // Slot 0 has no previous slot.
  host_.slots.fill(std::nullopt);
  host_.add(0, 200, 100, 320, 180, 9);
  set_->Sync();
  wheel(240, 140, -1);
  ASSERT_TRUE(host_.slots[0]);
  EXPECT_EQ(host_.slots[0]->source_id, 9);
}

TEST_F(ImageWindowGui, HigherSlotTakesThePressWhereTheyOverlap) {
  // Slot 9's group is made first; slot 2's, made later, must still lie below it.
  host_.add(9, 200, 100, 320, 180);
  set_->Sync();
  host_.add(2, 300, 150, 320, 180);
  set_->Sync();
  // Slot 9 covers screen (200..360, 100..190) and slot 2 covers (250..410, 125..215); (260, 140)
  // is in both.
  pointer(FL_PUSH, 260, 140);  // inside both
  pointer(FL_RELEASE, 260, 140);
  EXPECT_EQ(host_.selected, 9);
  // x 380 is right of slot 9's group, which ends at 360.
  pointer(FL_PUSH, 380, 200);  // only slot 2
  pointer(FL_RELEASE, 380, 200);
  EXPECT_EQ(host_.selected, 2);
  // The empty press must not change the selection either.
  EXPECT_EQ(pressed(50, 40), window_.get()) << "outside every sub-window the main window gets the press";
  EXPECT_EQ(host_.selected, 2);
}

struct MenuCase {
  const char* label;
  std::function<void(SubWindowState&)> check;
};

// Zip moves up to the neighbour or the frame edge: left stops at the other one's right side at
// 100, the rest at 0, 960 and 540. Grow keeps the far edge: left gives x 100 and width 520 - 100 =
// 420, right 1280 - 200 = 1080, up 100 + 180 = 280, down 720 - 100 = 620. Restore goes back to
// orig 200 x 100 around the centre (200 + 160, 100 + 90) = (360, 190), giving (260, 140).
TEST_F(ImageWindowGui, MenuEntriesRunTheOperations) {
  // The sub-window is at (200, 100) 320 x 180; another one lies left of it across (0..100, 50..250).
  const std::vector<MenuCase> cases = {
      {"Move", [](SubWindowState& s) { EXPECT_EQ(s.mode, kSubWindowMove); }},
      {"Resize", [](SubWindowState& s) { EXPECT_EQ(s.mode, kSubWindowResize); }},
      {"Crop", [](SubWindowState& s) { EXPECT_EQ(s.mode, kSubWindowCrop); }},
      {"Rotate", [](SubWindowState& s) { EXPECT_EQ(s.mode, kSubWindowRotate); }},
      {"Zip Left", [](SubWindowState& s) { EXPECT_DOUBLE_EQ(s.x, 100); }},
      {"Zip Right", [](SubWindowState& s) { EXPECT_DOUBLE_EQ(s.x, 1280 - 320); }},
      {"Zip Up", [](SubWindowState& s) { EXPECT_DOUBLE_EQ(s.y, 0); }},
      {"Zip Down", [](SubWindowState& s) { EXPECT_DOUBLE_EQ(s.y, 720 - 180); }},
      {"Grow Left",
       [](SubWindowState& s) {
         EXPECT_DOUBLE_EQ(s.x, 100);
         EXPECT_DOUBLE_EQ(s.width, 420);
       }},
      {"Grow Right", [](SubWindowState& s) { EXPECT_DOUBLE_EQ(s.width, 1080); }},
      {"Grow Up",
       [](SubWindowState& s) {
         EXPECT_DOUBLE_EQ(s.y, 0);
         EXPECT_DOUBLE_EQ(s.height, 280);
       }},
      {"Grow Down", [](SubWindowState& s) { EXPECT_DOUBLE_EQ(s.height, 620); }},
      {"Toggle Frame", [](SubWindowState& s) { EXPECT_EQ(s.frame, 1); }},
      {"Make Transparent", [](SubWindowState& s) { EXPECT_EQ(s.overall_alpha, 0); }},
      {"Make Opaque", [](SubWindowState& s) { EXPECT_EQ(s.overall_alpha, 1); }},
      {"Flip Horizontal", [](SubWindowState& s) { EXPECT_EQ(s.flip_horizontal, 1); }},
      {"Flip Vertical", [](SubWindowState& s) { EXPECT_EQ(s.flip_vertical, 1); }},
      {"Fill Frame", [](SubWindowState& s) { EXPECT_EQ(cv::Rect2d(s.x, s.y, s.width, s.height), cv::Rect2d(0, 0, 1280, 720)); }},
      {"MW Stacking Order", [](SubWindowState& s) { EXPECT_EQ(s.wheel_mode, kWheelStacking); }},
      {"MW Transparency", [](SubWindowState& s) { EXPECT_EQ(s.wheel_mode, kWheelTransparency); }},
      {"MW Rotate", [](SubWindowState& s) { EXPECT_EQ(s.wheel_mode, kWheelRotate); }},
      {"Restore",
       [](SubWindowState& s) {
         // Back to 200 x 100 around the centre (360, 190), uncropped, opaque, unturned.
         EXPECT_EQ(cv::Rect2d(s.x, s.y, s.width, s.height), cv::Rect2d(260, 140, 200, 100));
         EXPECT_EQ(s.crop_w, 0);
         EXPECT_EQ(s.overall_alpha, 1);
         EXPECT_EQ(s.angle, 0);
       }},
  };
  for (const MenuCase& c : cases) {
    // Re-adding both slots each time gives every entry the same starting state.
    host_.add(1, 0, 50, 100, 200);
    SubWindowState& s = host_.add(3, 200, 100, 320, 180);
    s.orig_w = 200;
    s.orig_h = 100;
    s.mode = kSubWindowRotate;
    s.wheel_mode = kWheelRotate;
    s.overall_alpha = 0.5;
    s.angle = 12;
    s.crop_w = s.crop_h = 10;
    // The state starts in rotate mode and rotate wheel mode, so those two entries start from
    // another value to prove the entry set them.
    if (std::string(c.label) == "Rotate") s.mode = kSubWindowMove;
    if (std::string(c.label) == "MW Rotate") s.wheel_mode = kWheelStacking;
    set_->Sync();
    // Act takes an entry's label and reports whether it was an entry.
    EXPECT_TRUE(set_->at(3)->Act(c.label)) << c.label;
    c.check(s);
  }
  EXPECT_FALSE(set_->at(3)->Act("Paste")) << "not an entry";
}

TEST_F(ImageWindowGui, MenuTogglesTurnBackOnTheSecondTime) {
  SubWindowState& s = host_.add(0, 200, 100, 320, 180);
  set_->Sync();
  // Each toggle runs twice before the checks, so all three must return to 0.
  for (const char* label : {"Toggle Frame", "Flip Horizontal", "Flip Vertical"}) {
    set_->at(0)->Act(label);
    set_->at(0)->Act(label);
  }
  EXPECT_EQ(s.frame, 0);
  EXPECT_EQ(s.flip_horizontal, 0);
  EXPECT_EQ(s.flip_vertical, 0);
}

// Walks the open popup menu down to entry `steps` (0 = the first) with the keyboard and picks it.
struct MenuWalk {
  int steps;
  bool opened = false;
};
// Runs as an FLTK timeout inside the popup's own event loop, which is active while the
// right-button press is being handled. Fl::grab() names the menu window only once the popup is up,
// so until then the call reschedules itself every 0.05 s. The loop sends steps + 1 Down keys, so
// for steps 6 the seventh Down reaches "Hide", then Enter picks it.
void pick_from_popup(void* data) {
  auto* walk = static_cast<MenuWalk*>(data);
  Fl_Window* menu = Fl::grab();
  if (!menu) {
    Fl::repeat_timeout(0.05, pick_from_popup, data);
    return;
  }
  walk->opened = true;
  const auto key = [&](int k) {
    Fl::e_keysym = k;
    // An empty text of length 0 makes each key a bare navigation key.
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    Fl::handle(FL_KEYBOARD, menu);
  };
  for (int i = 0; i <= walk->steps; ++i) key(FL_Down);
  key(FL_Enter);
}

TEST_F(ImageWindowGui, RightButtonOpensThePopupMenu) {
  SubWindowState& s = host_.add(3, 200, 100, 320, 180);
  set_->Sync();
  MenuWalk walk{6};  // "Hide"
  // The timeout is set before the press because pointer() does not return until the popup closes.
  Fl::add_timeout(0.1, pick_from_popup, &walk);
  pointer(FL_PUSH, 240, 140, FL_RIGHT_MOUSE);
  // Removes the timeout if it is still pending, so it cannot fire with a dangling pointer to walk.
  Fl::remove_timeout(pick_from_popup, &walk);
  EXPECT_TRUE(walk.opened);
  EXPECT_EQ(host_.selected, 3);
  EXPECT_EQ(s.buttonize, 1);
  EXPECT_FALSE(widget_visible(3));
}

TEST_F(ImageWindowGui, DeleteEmptiesTheSlot) {
  host_.add(3, 200, 100, 320, 180);
  set_->Sync();
  pointer(FL_PUSH, 240, 140);
  pointer(FL_RELEASE, 240, 140);
  ASSERT_EQ(host_.selected, 3);
  EXPECT_TRUE(set_->at(3)->Act("Delete"));
  EXPECT_FALSE(host_.slots[3]);
  EXPECT_EQ(host_.selected, -1);
  EXPECT_FALSE(widget_visible(3));
  // With the group gone, the press falls through to the main window.
  EXPECT_EQ(pressed(240, 140), window_.get()) << "nothing left to press";
  // A deleted slot's widget answers false to every label.
  EXPECT_FALSE(set_->at(3)->Act("Restore")) << "an empty slot has no menu";
}

TEST_F(ImageWindowGui, HiddenSubWindowBecomesAButtonThatRestoresIt) {
  SubWindowState& s = host_.add(3, 200, 100, 320, 180, 7);
  SubWindowState& other = host_.add(8, 600, 100, 320, 180, 12);
  set_->Sync();
  EXPECT_TRUE(set_->at(3)->Act("Hide"));
  EXPECT_TRUE(set_->at(8)->Act("Hide"));
  EXPECT_EQ(s.buttonize, 1);
  EXPECT_FALSE(widget_visible(3));
  EXPECT_EQ(pressed(240, 140), window_.get()) << "a hidden sub-window takes no press";

  // Buttons are laid out in a row from (280, 540), each one's width set by the layout and the next
  // one following 10 pixels after.
  place_sub_window_buttons(host_, cv::Size(window_->w(), window_->h()));
  // Two buttons in a row from (280, 700 - 160), 10 pixels apart.
  EXPECT_EQ(s.buttonized_x, 280);
  EXPECT_EQ(s.buttonized_y, 540);
  EXPECT_GT(s.buttonized_w, 8);
  EXPECT_EQ(other.buttonized_x, 280 + s.buttonized_w + 10);
  EXPECT_EQ(other.buttonized_y, 540);

  // The buttons are drawn in colour 70 with an outline.
  const std::vector<unsigned char> p = grab([&] { draw_sub_window_buttons(host_, cv::Size(window_->w(), window_->h())); });
  // A pixel inside the first button, 2 pixels left of its right end, is the fill colour 70; its
  // left column at x 280 is the black outline.
  EXPECT_EQ(at(p, s.buttonized_x + s.buttonized_w - 2, s.buttonized_y + 1), fltk_colour(70));
  EXPECT_EQ(at(p, s.buttonized_x, s.buttonized_y + 3), cv::Vec3b(0, 0, 0)) << "outline";

  // (270, 545) lies left of the first button, so nothing is restored and the host's flag is
  // untouched.
  EXPECT_FALSE(press_sub_window_button(host_, 270, 545));
  EXPECT_FALSE(host_.image_window_button);
  EXPECT_TRUE(press_sub_window_button(host_, other.buttonized_x + 3, other.buttonized_y + 3));
  EXPECT_EQ(other.buttonize, 0);
  EXPECT_EQ(s.buttonize, 1) << "only the pressed one";
  EXPECT_TRUE(host_.image_window_button);
  // The restored sub-window's group comes back only when the set syncs with the host.
  set_->Sync();
  EXPECT_TRUE(widget_visible(8));
  EXPECT_FALSE(widget_visible(3));
}

TEST_F(ImageWindowGui, OutlinesMarkShownSubWindowsAndTheSelectedOne) {
  // b at frame (800, 400) 200 x 100 shows at (100 + 400, 50 + 200) = (500, 250), 100 x 50.
  SubWindowState& a = host_.add(0, 200, 100, 320, 180);  // screen (200, 100) 160 x 90
  SubWindowState& b = host_.add(1, 800, 400, 200, 100);  // screen (500, 250) 100 x 50
  SubWindowState& hidden = host_.add(2, 0, 0, 100, 100);
  hidden.buttonize = 1;
  host_.selected = 1;
  // Both colours must differ from black, or a missing outline could pass as one.
  ASSERT_NE(fltk_colour(69), cv::Vec3b(0, 0, 0));
  ASSERT_NE(fltk_colour(70), cv::Vec3b(0, 0, 0));
  set_->Sync();
  const std::vector<unsigned char> p = grab([&] {
    draw_sub_window_highlights(host_);
    draw_selected_sub_window_outline(host_);
  });
  // The highlight is the group's screen rectangle, recorded on the state; the selected and the
  // buttonized sub-windows keep an empty one.
  EXPECT_EQ(a.highlight, cv::Rect(200, 100, 160, 90));
  EXPECT_EQ(b.highlight, cv::Rect()) << "the selected one is not highlighted";
  EXPECT_EQ(hidden.highlight, cv::Rect());
  // Colour 70 lies on a's left column at x 200 and its bottom row at y 100 + 90 - 1 = 189, not on
  // its inside.
  EXPECT_EQ(at(p, 200, 150), fltk_colour(70));
  EXPECT_EQ(at(p, 280, 189), fltk_colour(70));
  EXPECT_EQ(at(p, 280, 150), cv::Vec3b(0, 0, 0));
  // The selected one is outlined in colour 69 on its left column at 500 and right column at 599.
  EXPECT_EQ(at(p, 500, 270), fltk_colour(69));
  EXPECT_EQ(at(p, 599, 270), fltk_colour(69));
  // hidden's frame (0, 0) would show at screen (100, 50).
  EXPECT_EQ(at(p, 100, 52), cv::Vec3b(0, 0, 0)) << "no outline for the buttonized one";
}

}  // namespace
