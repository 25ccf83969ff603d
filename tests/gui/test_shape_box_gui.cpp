// The shape boxes in-process: drags at the display scale, the highlight while the pointer is inside,
// and the popup entries (offered by the shape's state) must land in the host's ShapeRectangle list.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/fl_palette.h"
#include "ui/palette.h"
#include "video/shape_box.h"

namespace {

// Source 1 is shown: its 1280 x 720 frame at half size with the top-left at (100, 50). The dialogs
// answer with what the test put in.
class TestShapeHost : public ShapeHost {
 public:
  // The list the boxes edit. Each box stands for the entry at its index.
  std::vector<ShapeRectangle> shapes;
  int shown = 1;
  std::vector<std::string> colour_titles;
  // The colour dialog always answers these four values and records its title.
  int colour_answer[4] = {10, 20, 30, 40};
  // Empty means the thickness dialog was cancelled.
  std::optional<int> thickness_answer;
  int redraws = 0;

  // The returned reference holds only until the next add, which may move the vector.
  ShapeRectangle& add(int x, int y, int w, int h, int host_id = 1) {
    ShapeRectangle s;
    s.host_id = host_id;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    shapes.push_back(s);
    return shapes.back();
  }

  // Origin (100, 50) and scale 0.5: frame point (200, 100) shows at 100 + 200 × 0.5 = 200, 50 +
  // 100 × 0.5 = 100. A 100 x 60 shape shows as 50 x 30.
  cv::Point2d picture_origin() const override { return {100, 50}; }
  cv::Point2d display_scale() const override { return {0.5, 0.5}; }
  int shown_source_id() const override { return shown; }
  int shape_count() const override { return static_cast<int>(shapes.size()); }
  // Out-of-range indexes give null, which is how the set learns where the list ends.
  ShapeRectangle* shape(int index) override {
    return index >= 0 && index < static_cast<int>(shapes.size()) ? &shapes[index] : nullptr;
  }
  // Later shapes move down one index.
  void remove_shape(int index) override { shapes.erase(shapes.begin() + index); }
  void choose_color(const char* title, int& r, int& g, int& b, int& a) override {
    colour_titles.emplace_back(title);
    r = colour_answer[0];
    g = colour_answer[1];
    b = colour_answer[2];
    a = colour_answer[3];
  }
  // Returns false for a cancel and leaves the thickness alone.
  bool ask_thickness(int& thickness) override {
    if (!thickness_answer) return false;
    thickness = *thickness_answer;
    return true;
  }
  void request_redraw() override { ++redraws; }
};

// Paints black, then the children, then the test's overlay. It counts draws so the tests can wait
// for a real redraw.
class MainWindow : public Fl_Double_Window {
 public:
  MainWindow() : Fl_Double_Window(1000, 700, "shapes") {}
  std::function<void()> overlay;
  int draws = 0;
  void draw() override {
    fl_rectf(0, 0, w(), h(), FL_BLACK);
    Fl_Double_Window::draw_children();
    if (overlay) overlay();
    ++draws;
  }
};

class ShapeBoxGui : public ::testing::Test {
 protected:
  // Skips when there is no display. The box set is built after end() on this window and host. Then
  // it waits up to 100 × 20 ms for the first draw.
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    apply_palette_to_fltk(default_palette(false));
    window_ = std::make_unique<MainWindow>();
    window_->end();
    set_ = std::make_unique<ShapeBoxSet>(window_.get(), &host_);
    window_->show();
    for (int i = 0; i < 100 && window_->draws == 0; ++i) Fl::wait(0.02);
  }
  // The box set goes before its window. FLTK's pushed and below-mouse widgets are cleared so none
  // refers to a deleted widget.
  void TearDown() override {
    set_.reset();
    window_.reset();
    Fl::pushed(nullptr);
    Fl::belowmouse(nullptr);
  }

  // Sets FLTK's event globals directly and delivers the event through Fl::handle. Root coordinates
  // are the window position plus the local point.
  int pointer(int event, int x, int y, int button = FL_LEFT_MOUSE) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window_->x() + x;
    Fl::e_y_root = window_->y() + y;
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = 0;
    return Fl::handle(event, window_.get());
  }
  void drag(int x0, int y0, int x1, int y1) {
    pointer(FL_PUSH, x0, y0);
    pointer(FL_DRAG, x1, y1);
    pointer(FL_RELEASE, x1, y1);
  }
  // An empty rectangle when there is no box at that index.
  cv::Rect box_rect(int index) const {
    ShapeBox* b = set_->at(index);
    return b ? cv::Rect(b->x(), b->y(), b->w(), b->h()) : cv::Rect();
  }
  bool box_visible(int index) const { return set_->at(index) && set_->at(index)->visible(); }
  // Installs the overlay, redraws and waits up to 2 s for the draw count to change. It then reads
  // the window back as RGB, 3 bytes a pixel, row by row, and removes the overlay.
  std::vector<unsigned char> grab(std::function<void()> overlay) {
    window_->overlay = std::move(overlay);
    const int before = window_->draws;
    window_->redraw();
    for (int i = 0; i < 100 && window_->draws == before; ++i) Fl::wait(0.02);
    Fl::flush();
    window_->make_current();
    std::vector<unsigned char> p(static_cast<size_t>(window_->w()) * window_->h() * 3);
    fl_read_image(p.data(), 0, 0, window_->w(), window_->h());
    window_->overlay = nullptr;
    return p;
  }
  // Pixel (x, y) starts at byte (y × width + x) × 3.
  cv::Vec3b at(const std::vector<unsigned char>& p, int x, int y) const {
    const unsigned char* q = &p[(static_cast<size_t>(y) * window_->w() + x) * 3];
    return cv::Vec3b(q[0], q[1], q[2]);
  }
  static cv::Vec3b fltk_colour(int index) {
    unsigned char r, g, b;
    Fl::get_color(static_cast<Fl_Color>(index), r, g, b);
    return cv::Vec3b(r, g, b);
  }

  TestShapeHost host_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ShapeBoxSet> set_;
};

// Two entries change with the shape's state. "Set Filled"/"Set Hollow" follows filled, and "Set to
// Erase"/"Set to Draw" follows erase.
TEST_F(ShapeBoxGui, MenuOffersTheEntriesTheShapeCanTake) {
  struct Case {
    bool filled, erase;
    const char* fill_entry;
    const char* erase_entry;
  };
  const std::vector<Case> cases = {
      {false, false, "Set Filled", "Set to Erase"},
      {true, false, "Set Hollow", "Set to Erase"},
      {false, true, "Set Filled", "Set to Draw"},
      {true, true, "Set Hollow", "Set to Draw"},
  };
  ShapeRectangle& s = host_.add(200, 100, 100, 60);
  set_->Sync();
  for (const Case& c : cases) {
    s.filled = c.filled;
    s.erase = c.erase;
    const std::vector<std::string> expected = {"Move",           "Resize",         "Remove",        "Up a Layer",
                                               "Down a Layer",   "Hide",           "Set Line Thickness",
                                               "Set Line Color", "Set Fill Color", c.fill_entry,    c.erase_entry};
    EXPECT_EQ(set_->at(0)->MenuLabels(), expected);
  }
}

// label is passed to Act, setup runs before Sync, taken is Act's expected result, and check looks
// at the shape and host afterwards.
struct ShapeMenuCase {
  const char* label;
  std::function<void(ShapeRectangle&, TestShapeHost&)> setup;
  bool taken;
  std::function<void(const ShapeRectangle&, const TestShapeHost&)> check;
};

TEST_F(ShapeBoxGui, MenuEntriesEditTheShape) {
  const auto none = [](ShapeRectangle&, TestShapeHost&) {};
  const auto layer = [](int l) { return [l](ShapeRectangle& s, TestShapeHost&) { s.layer = l; }; };
  const auto layer_is = [](int l) { return [l](const ShapeRectangle& s, const TestShapeHost&) { EXPECT_EQ(s.layer, l); }; };
  // Layer 6 does not go up and layer 0 does not go down. An entry the current state does not
  // offer, like "Set Hollow" on a hollow shape, is not taken. A cancelled thickness or a thickness
  // of 0 leaves 3. A label with a trailing space matches nothing and opens no dialog.
  const std::vector<ShapeMenuCase> cases = {
      {"Up a Layer", layer(2), true, layer_is(3)},
      {"Up a Layer", layer(6), true, layer_is(6)},
      {"Down a Layer", layer(3), true, layer_is(2)},
      {"Down a Layer", layer(0), true, layer_is(0)},
      {"Hide", none, true, [](const ShapeRectangle& s, const TestShapeHost&) { EXPECT_TRUE(s.hidden); }},
      {"Set Filled", none, true, [](const ShapeRectangle& s, const TestShapeHost&) { EXPECT_TRUE(s.filled); }},
      {"Set Hollow", none, false, [](const ShapeRectangle& s, const TestShapeHost&) { EXPECT_FALSE(s.filled); }},
      {"Set Hollow", [](ShapeRectangle& s, TestShapeHost&) { s.filled = true; }, true,
       [](const ShapeRectangle& s, const TestShapeHost&) { EXPECT_FALSE(s.filled); }},
      {"Set to Erase", none, true, [](const ShapeRectangle& s, const TestShapeHost&) { EXPECT_TRUE(s.erase); }},
      {"Set to Draw", none, false, [](const ShapeRectangle& s, const TestShapeHost&) { EXPECT_FALSE(s.erase); }},
      {"Set to Draw", [](ShapeRectangle& s, TestShapeHost&) { s.erase = true; }, true,
       [](const ShapeRectangle& s, const TestShapeHost&) { EXPECT_FALSE(s.erase); }},
      {"Set Line Color", none, true,
       [](const ShapeRectangle& s, const TestShapeHost& h) {
         EXPECT_EQ(cv::Vec4i(s.line_r, s.line_g, s.line_b, s.line_a), cv::Vec4i(10, 20, 30, 40));
         // Setting the line colour leaves the fill at its default of 0, 0, 0, 255.
         EXPECT_EQ(cv::Vec4i(s.fill_r, s.fill_g, s.fill_b, s.fill_a), cv::Vec4i(0, 0, 0, 255));
         EXPECT_EQ(h.colour_titles, std::vector<std::string>{"Line Color"});
       }},
      {"Set Fill Color", none, true,
       [](const ShapeRectangle& s, const TestShapeHost& h) {
         EXPECT_EQ(cv::Vec4i(s.fill_r, s.fill_g, s.fill_b, s.fill_a), cv::Vec4i(10, 20, 30, 40));
         EXPECT_EQ(cv::Vec4i(s.line_r, s.line_g, s.line_b, s.line_a), cv::Vec4i(255, 255, 255, 255));
         EXPECT_EQ(h.colour_titles, std::vector<std::string>{"Fill Color"});
       }},
      {"Set Line Thickness", [](ShapeRectangle&, TestShapeHost& h) { h.thickness_answer = 5; }, true,
       [](const ShapeRectangle& s, const TestShapeHost&) { EXPECT_EQ(s.thickness, 5); }},
      {"Set Line Thickness", none, true,  // cancelled
       [](const ShapeRectangle& s, const TestShapeHost&) { EXPECT_EQ(s.thickness, 3); }},
      {"Set Line Thickness", [](ShapeRectangle&, TestShapeHost& h) { h.thickness_answer = 0; }, true,
       [](const ShapeRectangle& s, const TestShapeHost&) { EXPECT_EQ(s.thickness, 3); }},
      {"Set Line Color ", none, false, [](const ShapeRectangle&, const TestShapeHost& h) { EXPECT_TRUE(h.colour_titles.empty()); }},
  };
  for (const ShapeMenuCase& c : cases) {
    // Each case starts from one fresh shape of thickness 3 and an empty dialog record.
    host_.shapes.clear();
    host_.colour_titles.clear();
    host_.thickness_answer.reset();
    ShapeRectangle& s = host_.add(200, 100, 100, 60);
    s.thickness = 3;
    c.setup(s, host_);
    set_->Sync();
    EXPECT_EQ(set_->at(0)->Act(c.label), c.taken) << c.label;
    c.check(host_.shapes[0], host_);
  }
}

// Picks entry `*data` (0 = the first) of the open popup menu with the keyboard.
void pick_from_popup(void* data) {
  // The open popup holds FLTK's grab, so no grab means the menu is not open yet, and the call
  // retries every 50 ms. A first Down moves onto entry 0, so entry n takes n + 1 Downs before
  // Enter.
  Fl_Window* menu = Fl::grab();
  if (!menu) {
    Fl::repeat_timeout(0.05, pick_from_popup, data);
    return;
  }
  const auto key = [&](int k) {
    Fl::e_keysym = k;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    Fl::handle(FL_KEYBOARD, menu);
  };
  for (int i = 0; i <= *static_cast<int*>(data); ++i) key(FL_Down);
  key(FL_Enter);
}

TEST_F(ShapeBoxGui, RightButtonOffersTheMenuForTheShapeAsItIs) {
  host_.add(200, 100, 100, 60);
  set_->Sync();
  // Index 9 in the menu list is the fill entry.
  int entry = 9;  // "Set Filled" while hollow, "Set Hollow" while filled
  for (bool want : {true, false}) {
    Fl::add_timeout(0.1, pick_from_popup, &entry);
    // The right press opens the popup and returns only after it closes. The timeout fires inside
    // and picks the entry, and is removed in case it never ran.
    pointer(FL_PUSH, 210, 110, FL_RIGHT_MOUSE);
    Fl::remove_timeout(pick_from_popup, &entry);
    EXPECT_EQ(host_.shapes[0].filled, want);
  }
}

TEST_F(ShapeBoxGui, HiddenShapesAndOtherSourcesHaveNoBox) {
  host_.add(200, 100, 100, 60);
  host_.add(600, 100, 100, 60, 2);
  set_->Sync();
  // Frame rect (200, 100) 100 x 60 at scale 0.5 from origin (100, 50).
  EXPECT_EQ(box_rect(0), cv::Rect(200, 100, 50, 30));
  EXPECT_TRUE(box_visible(0));
  EXPECT_FALSE(box_visible(1)) << "belongs to source 2";
  set_->at(0)->Act("Hide");
  EXPECT_FALSE(box_visible(0));
  pointer(FL_PUSH, 210, 110);
  // With the box hidden, the press goes to the window itself.
  EXPECT_EQ(Fl::pushed(), window_.get()) << "a hidden shape takes no press";
  pointer(FL_RELEASE, 210, 110);
  host_.shown = 2;
  set_->Sync();
  EXPECT_TRUE(box_visible(1));
}

TEST_F(ShapeBoxGui, RemovingMovesLaterShapesDown) {
  host_.add(0, 0, 10, 10);
  host_.add(200, 100, 100, 60);
  host_.add(400, 300, 40, 20);
  set_->Sync();
  EXPECT_TRUE(set_->at(1)->Act("Remove"));
  ASSERT_EQ(host_.shapes.size(), 2u);
  EXPECT_EQ(host_.shapes[1].x, 400);
  // The former third shape, frame (400, 300) 40 x 20, shows at (100 + 200, 50 + 150) as 20 x 10.
  EXPECT_EQ(box_rect(1), cv::Rect(300, 200, 20, 10)) << "box 1 now shows the former third shape";
  EXPECT_FALSE(box_visible(2));
}

TEST_F(ShapeBoxGui, DraggingMovesOrResizesInFrameUnits) {
  struct Case {
    const char* mode;
    int x0, y0, x1, y1;
    cv::Rect want;
  };
  // The shape (200, 100) 100 x 60 lies at (200, 100) 50 x 30 on the screen.
  const std::vector<Case> cases = {
      {"Move", 210, 110, 230, 100, cv::Rect(240, 80, 100, 60)},
      {"Move", 210, 110, 110, 110, cv::Rect(0, 100, 100, 60)},
      {"Resize", 240, 120, 250, 125, cv::Rect(200, 100, 120, 70)},
      {"Resize", 240, 120, 150, 60, cv::Rect(200, 100, 1, 1)},
  };
  for (const Case& c : cases) {
    host_.shapes.clear();
    host_.add(200, 100, 100, 60);
    set_->Sync();
    ASSERT_TRUE(set_->at(0)->Act(c.mode));
    drag(c.x0, c.y0, c.x1, c.y1);
    const ShapeRectangle& s = host_.shapes[0];
    EXPECT_EQ(cv::Rect(s.x, s.y, s.w, s.h), c.want) << c.mode << " to " << c.x1 << "," << c.y1;
  }
  // The mode chosen last stays after the drag ends.
  EXPECT_EQ(set_->at(0)->mode(), ShapeBox::kResize);
  EXPECT_EQ(box_rect(0), cv::Rect(200, 100, 1, 1)) << "the box follows its shape";
}

TEST_F(ShapeBoxGui, HighlightedWhileThePointerIsInside) {
  ShapeRectangle& s = host_.add(200, 100, 100, 60);
  set_->Sync();
  pointer(FL_MOVE, 50, 50);
  EXPECT_FALSE(s.highlighted);
  // (220, 110) lies inside the box from (200, 100) to (250, 130). (50, 50) and (400, 400) lie
  // outside it.
  pointer(FL_MOVE, 220, 110);
  EXPECT_TRUE(s.highlighted);
  pointer(FL_MOVE, 400, 400);
  EXPECT_FALSE(s.highlighted);
}

TEST_F(ShapeBoxGui, HighlightedShapesAreOutlinedOnTheScreen) {
  host_.add(200, 100, 100, 60);
  host_.add(600, 100, 100, 60, 2).highlighted = true;  // not the shown source's
  ShapeRectangle& s = host_.shapes[0];
  set_->Sync();
  // Colour 70 must differ from the black background, or the outline could not be told apart.
  ASSERT_NE(fltk_colour(70), cv::Vec3b(0, 0, 0));
  // Set directly: the real pointer's own events while the window redraws may cross the box.
  const auto outlined = [&](bool by_box, bool by_pass) {
    return grab([&] {
      s.highlighted = true;
      if (by_box) set_->at(0)->draw();
      if (by_pass) draw_shape_highlights(host_);
    });
  };
  // Both the box's own draw and the host-wide highlight pass are tried, each alone. Columns 200
  // and 249 and row 129 are the box's edges, (220, 110) is inside it, and (400, 110) is where
  // source 2's shape would show.
  for (const auto& [by_box, by_pass] : {std::pair<bool, bool>{true, false}, {false, true}}) {
    const std::vector<unsigned char> p = outlined(by_box, by_pass);
    EXPECT_EQ(at(p, 200, 110), fltk_colour(70)) << by_box;
    EXPECT_EQ(at(p, 249, 110), fltk_colour(70)) << by_box;
    EXPECT_EQ(at(p, 220, 129), fltk_colour(70)) << by_box;
    EXPECT_EQ(at(p, 220, 110), cv::Vec3b(0, 0, 0)) << by_box;
    EXPECT_EQ(at(p, 400, 110), cv::Vec3b(0, 0, 0)) << "another source's shape is not outlined";
  }
  s.highlighted = false;
  window_->overlay = nullptr;
  // The same grab without the highlight leaves the edge black.
  const std::vector<unsigned char> q = grab([] {});
  EXPECT_EQ(at(q, 200, 110), cv::Vec3b(0, 0, 0)) << "not highlighted: no outline";
}

}  // namespace
