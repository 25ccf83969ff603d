// The quick text input over a picture and the "Edit Text" window in-process: typed keys reach the
// settings and the drawn frame, the text lands where the widget lies less the picture's origin, the
// input shows nothing of its own, and the window's widgets write the settings they are given.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/fl_draw.H>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/fl_palette.h"
#include "ui/palette.h"
#include "video/cairo_paint.h"
#include "video/quick_text.h"
#include "video/quick_text_draw.h"
#include "video/text_edit_window.h"

namespace {

class GuiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    apply_palette_to_fltk(default_palette(false));
  }
};

// Sends one key to whatever has the focus in `w`, as the toolkit delivers a key press.
void type_key(Fl_Window* w, int key, const char* text) {
  Fl::e_keysym = key;
  Fl::e_state = 0;
  Fl::e_text = const_cast<char*>(text);
  Fl::e_length = static_cast<int>(std::strlen(text));
  Fl::handle(FL_KEYBOARD, w);
}

void type_text(Fl_Window* w, const std::string& text) {
  for (char c : text) {
    const char one[2] = {c, 0};
    type_key(w, static_cast<unsigned char>(c), one);
  }
}

void click(Fl_Window* w, Fl_Widget* target) {
  Fl::e_x = target->x() + target->w() / 2;
  Fl::e_y = target->y() + target->h() / 2;
  Fl::e_x_root = w->x() + Fl::e_x;
  Fl::e_y_root = w->y() + Fl::e_y;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::e_state = FL_BUTTON1;
  Fl::e_clicks = 0;
  Fl::e_is_click = 0;
  Fl::handle(FL_PUSH, w);
  Fl::e_state = 0;
  Fl::handle(FL_RELEASE, w);
}

void settle(Fl_Window* w) {
  for (int i = 0; i < 100 && !w->shown(); ++i) Fl::wait(0.01);
  for (int i = 0; i < 5; ++i) Fl::wait(0.01);
}

// A frame of the picture under the window, and what the input draws into it.
struct Frame {
  cv::Mat pixels;
  int background;
  Frame(int w, int h, int grey = 0) : pixels(h, w, CV_8UC4, cv::Scalar(grey, grey, grey, 255)), background(grey) {}
  void draw(QuickText& text, int origin_x, int origin_y) {
    CairoOverMat over(pixels);
    text.Draw(pixels, over.get(), origin_x, origin_y);
    flush_target(over.get());
  }
  void draw(const QuickTextSettings& s, int x, int y, int cursor = -1) {
    CairoOverMat over(pixels);
    TextEnvironment environment;
    draw_quick_text(over.get(), s, x, y, cursor, ExpandContext{}, environment);
    flush_target(over.get());
  }
  int differences(const Frame& other) const {
    cv::Mat diff;
    cv::absdiff(pixels, other.pixels, diff);
    cv::cvtColor(diff, diff, cv::COLOR_RGBA2GRAY);
    return cv::countNonZero(diff);
  }
  // The box of the pixels that differ from the background.
  cv::Rect ink() const {
    cv::Mat diff;
    cv::absdiff(pixels, cv::Scalar(background, background, background, 255), diff);
    cv::cvtColor(diff, diff, cv::COLOR_RGBA2GRAY);
    return cv::boundingRect(diff);
  }
};

// A window standing for the main window: a picture box with its top-left at the picture origin, and
// the input laid over it.
struct Host {
  std::unique_ptr<Fl_Double_Window> window;
  QuickText* text = nullptr;
  Host(QuickTextSettings* settings, int x, int y, int w = 200, int h = 60) {
    window = std::make_unique<Fl_Double_Window>(500, 360, "Quick Text Host");
    auto* picture = new Fl_Box(FL_FLAT_BOX, 100, 50, 320, 240, nullptr);
    picture->color(FL_RED);
    text = new QuickText(x, y, w, h, settings);
    window->end();
  }
};

using QuickTextGui = GuiFixture;

// Where the widget lies over the picture is where the text lands in the frame.
TEST_F(QuickTextGui, TextLandsAtTheWidgetLessThePictureOrigin) {
  struct Case {
    int widget_x, widget_y, origin_x, origin_y, frame_x, frame_y;
  };
  const std::vector<Case> cases = {
      {150, 90, 100, 50, 50, 40},
      {100, 50, 100, 50, 0, 0},
      {130, 60, 0, 0, 130, 60},
      {120, 55, 140, 70, -20, -15},  // left of and above the picture: partly outside the frame
  };
  for (const Case& c : cases) {
    QuickTextSettings s;
    s.text = "Illuminated";
    Host host(&s, c.widget_x, c.widget_y);
    Frame drawn(320, 240), expected(320, 240);
    drawn.draw(*host.text, c.origin_x, c.origin_y);
    expected.draw(s, c.frame_x, c.frame_y);
    EXPECT_GT(expected.ink().area(), 0);
    EXPECT_EQ(drawn.differences(expected), 0) << c.widget_x << "," << c.widget_y;
  }
  // "I" at size 32 sits on the first baseline: the size and one line (at least the size, at most a
  // quarter more for this face) below the widget's top, here frame row 40.
  QuickTextSettings s;
  s.text = "I";
  Host host(&s, 150, 90);
  Frame drawn(320, 240);
  drawn.draw(*host.text, 100, 50);
  const cv::Rect box = drawn.ink();
  EXPECT_GE(box.y + box.height, 40 + 32 + 32 - 1);
  EXPECT_LE(box.y + box.height, 40 + 32 + 40 + 1);
  EXPECT_GE(box.y, 40 + 32);  // nothing in the first size's rows
  EXPECT_NEAR(box.x, 50, 6);  // the glyph's left bearing from column 50
}

TEST_F(QuickTextGui, TypingChangesTheSettingsAndTheDrawnText) {
  QuickTextSettings s;
  s.text = "Hi";
  Host host(&s, 120, 60, 300, 80);
  int changes = 0;
  host.text->on_change([&] {
    ++changes;
    EXPECT_EQ(s.text, std::string(host.text->value())) << "the settings hold the new text at the callback";
  });
  host.window->show();
  settle(host.window.get());
  EXPECT_STREQ(host.text->value(), "Hi");

  Frame before(320, 240);
  before.draw(*host.text, 100, 50);
  host.text->take_focus();
  ASSERT_EQ(Fl::focus(), host.text);
  host.text->position(2);
  type_text(host.window.get(), "!?");
  EXPECT_EQ(s.text, "Hi!?");
  EXPECT_EQ(changes, 2);
  type_key(host.window.get(), FL_BackSpace, "");
  EXPECT_EQ(s.text, "Hi!");
  type_key(host.window.get(), FL_Enter, "\r");
  type_text(host.window.get(), "x");
  EXPECT_EQ(s.text, "Hi!\nx");

  // The same text without the focus: the drawing differs only by the cursor.
  Frame focused(320, 240);
  focused.draw(*host.text, 100, 50);
  EXPECT_EQ(host.text->cursor_index(), 5);
  Fl::focus(nullptr);
  EXPECT_EQ(host.text->cursor_index(), -1);
  Frame unfocused(320, 240), expected(320, 240);
  unfocused.draw(*host.text, 100, 50);
  QuickTextSettings typed = s;
  expected.draw(typed, 20, 10);
  EXPECT_EQ(unfocused.differences(expected), 0);
  EXPECT_GT(focused.differences(unfocused), 0);
  EXPECT_GT(unfocused.differences(before), 0);
  // Two lines now: ink reaches further down than before.
  EXPECT_GT(unfocused.ink().br().y, before.ink().br().y + 20);
  host.window->hide();
}

// The cursor stands at the insertion point, counted in characters, not bytes.
TEST_F(QuickTextGui, CursorFollowsTheInsertionPoint) {
  QuickTextSettings s;
  s.text = "Caf\xC3\xA9 ok";
  Host host(&s, 120, 60, 300, 80);
  host.window->show();
  settle(host.window.get());
  host.text->take_focus();
  struct Case {
    int position, index;
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {3, 3}, {5, 4}, {8, 7}}) {
    host.text->position(c.position);
    EXPECT_EQ(host.text->cursor_index(), c.index) << c.position;
    Frame drawn(320, 240), expected(320, 240);
    drawn.draw(*host.text, 100, 50);
    expected.draw(s, 20, 10, c.index);
    EXPECT_EQ(drawn.differences(expected), 0) << c.position;
  }
  Fl::focus(nullptr);
  host.window->hide();
}

// Settings changed elsewhere (the edit window) reach the input's value before the next drawing.
TEST_F(QuickTextGui, SettingsChangedElsewhereReachTheInput) {
  QuickTextSettings s;
  s.text = "one";
  Host host(&s, 120, 60);
  s.text = "two lines\nhere";
  Frame drawn(320, 240);
  drawn.draw(*host.text, 100, 50);
  EXPECT_STREQ(host.text->value(), "two lines\nhere");
  QuickTextSettings other;
  other.text = "else";
  host.text->set_settings(&other);
  EXPECT_STREQ(host.text->value(), "else");
  host.text->set_settings(nullptr);
  Frame none(320, 240);
  none.draw(*host.text, 100, 50);
  EXPECT_EQ(none.ink().area(), 0);
}

// The input shows nothing of its own: the picture under it stays as it is on screen.
TEST_F(QuickTextGui, InputDrawsNothingOverThePicture) {
  QuickTextSettings s;
  s.text = "WWWWWW";
  s.size = 40;
  Host host(&s, 150, 90, 220, 120);
  host.window->show();
  settle(host.window.get());
  host.text->take_focus();
  unsigned char r, g, b;
  Fl::get_color(FL_RED, r, g, b);
  // Once the picture beside the input shows, the window has been drawn.
  auto read = [&](int x, int y, int w, int h) {
    host.window->redraw();
    Fl::flush();
    host.window->make_current();
    std::vector<unsigned char> rgb(static_cast<size_t>(w * h * 3));
    fl_read_image(rgb.data(), x, y, w, h);
    return rgb;
  };
  for (int i = 0; i < 200 && read(110, 60, 1, 1) != std::vector<unsigned char>{r, g, b}; ++i) Fl::wait(0.01);
  ASSERT_EQ(read(110, 60, 1, 1), (std::vector<unsigned char>{r, g, b}));
  const std::vector<unsigned char> rgb = read(150, 90, 220, 120);
  int other = 0;
  for (size_t i = 0; i < rgb.size(); i += 3)
    if (rgb[i] != r || rgb[i + 1] != g || rgb[i + 2] != b) ++other;
  EXPECT_EQ(other, 0) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]) << " vs " << int(r) << "," << int(g) << "," << int(b);
  Fl::focus(nullptr);
  host.window->hide();
}

using TextEditWindowGui = GuiFixture;

TEST_F(TextEditWindowGui, BorderlessWithItsDefaults) {
  TextEditWindow w;
  EXPECT_EQ(w.w(), 400);
  EXPECT_EQ(w.h(), 460);
  EXPECT_STREQ(w.label(), "Edit Text");
  EXPECT_EQ(w.border(), 0);
  EXPECT_EQ(w.size_slider->value(), 72);
  for (Fl_Value_Slider* slider : {w.red_slider, w.green_slider, w.blue_slider, w.alpha_slider})
    EXPECT_EQ(slider->value(), 255) << slider->label();
  const std::vector<std::pair<Fl_Widget*, std::string>> labels = {
      {w.size_slider, "Size"},       {w.red_slider, "Red"},       {w.green_slider, "Green"},
      {w.blue_slider, "Blue"},       {w.alpha_slider, "Alpha"},   {w.italic_button, "Italic"},
      {w.bold_button, "Bold"},       {w.outline_button, "Outline"}, {w.text_input, "Initial Text"},
      {w.done_button, "Done"}};
  for (const auto& l : labels) {
    EXPECT_EQ(std::string(l.first->label()), l.second);
    EXPECT_GE(l.first->x(), 0);
    EXPECT_LE(l.first->x() + l.first->w(), 400) << l.second;
    EXPECT_LE(l.first->y() + l.first->h(), 460) << l.second;
  }
  // The system's fonts, each family once, the toolkit's own "sans" among them.
  ASSERT_FALSE(w.font_names().empty());
  EXPECT_EQ(w.font_list->size(), static_cast<int>(w.font_names().size()));
  int sans = 0;
  for (const std::string& name : w.font_names()) sans += name == "sans";
  EXPECT_EQ(sans, 1);
}

// Each widget writes its own field of the settings, and only that.
TEST_F(TextEditWindowGui, WidgetsWriteTheSettings) {
  TextEditWindow w;
  QuickTextSettings s;
  s.text = "start";
  w.set_settings(&s);
  EXPECT_EQ(w.size_slider->value(), 32) << "the window shows the settings it edits";
  EXPECT_STREQ(w.text_input->value(), "start");
  int changes = 0;
  w.on_change([&] { ++changes; });

  struct Case {
    Fl_Value_Slider* slider;
    double value;
    std::function<int(const QuickTextSettings&)> field;
  };
  const std::vector<Case> cases = {
      {w.size_slider, 90, [](const QuickTextSettings& q) { return q.size; }},
      {w.red_slider, 12, [](const QuickTextSettings& q) { return q.r; }},
      {w.green_slider, 34, [](const QuickTextSettings& q) { return q.g; }},
      {w.blue_slider, 56, [](const QuickTextSettings& q) { return q.b; }},
      {w.alpha_slider, 78, [](const QuickTextSettings& q) { return q.a; }},
  };
  for (const Case& c : cases) {
    const QuickTextSettings before = s;
    c.slider->value(c.value);
    c.slider->do_callback();
    EXPECT_EQ(c.field(s), static_cast<int>(c.value)) << c.slider->label();
    EXPECT_EQ(s.face, before.face);
    EXPECT_EQ(s.text, before.text);
  }
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(std::vector<int>({s.size, s.r, s.g, s.b, s.a}), std::vector<int>({90, 12, 34, 56, 78}));

  w.show();
  settle(&w);
  struct Toggle {
    Fl_Check_Button* button;
    std::function<bool(const QuickTextSettings&)> field;
  };
  for (const Toggle& t : std::vector<Toggle>{{w.italic_button, [](const QuickTextSettings& q) { return q.italic; }},
                                             {w.bold_button, [](const QuickTextSettings& q) { return q.bold; }},
                                             {w.outline_button, [](const QuickTextSettings& q) { return q.outline; }}}) {
    click(&w, t.button);
    EXPECT_TRUE(t.field(s)) << t.button->label();
    click(&w, t.button);
    EXPECT_FALSE(t.field(s)) << t.button->label();
  }

  // A font picked in the list becomes the face.
  const int line = static_cast<int>(w.font_names().size());
  w.font_list->select(line);
  w.font_list->do_callback();
  EXPECT_EQ(s.face, w.font_names().back());

  // Typing into "Initial Text" writes the text.
  w.text_input->take_focus();
  w.text_input->position(w.text_input->size());
  type_text(&w, "ed");
  EXPECT_EQ(s.text, "started");
  w.hide();
}

TEST_F(TextEditWindowGui, ReflectsTheSettingsItIsGiven) {
  TextEditWindow w;
  QuickTextSettings s;
  s.face = "SANS";  // names are matched without regard to case
  s.size = 40;
  s.r = 1, s.g = 2, s.b = 3, s.a = 4;
  s.bold = true;
  s.outline = true;
  s.text = "two\nlines";
  w.set_settings(&s);
  ASSERT_GT(w.font_list->value(), 0);
  EXPECT_STREQ(w.font_list->text(w.font_list->value()), "sans");
  EXPECT_EQ(std::vector<double>({w.size_slider->value(), w.red_slider->value(), w.green_slider->value(),
                                 w.blue_slider->value(), w.alpha_slider->value()}),
            std::vector<double>({40, 1, 2, 3, 4}));
  EXPECT_EQ(std::vector<int>({w.italic_button->value(), w.bold_button->value(), w.outline_button->value()}),
            std::vector<int>({0, 1, 1}));
  EXPECT_STREQ(w.text_input->value(), "two\nlines");
  EXPECT_EQ(s.face, "SANS") << "showing the settings changes none of them";

  s.face = "no such family";
  w.reflect();
  EXPECT_EQ(w.font_list->value(), 0);

  // Without settings the widgets change nothing and report nothing.
  int changes = 0;
  w.on_change([&] { ++changes; });
  w.set_settings(nullptr);
  w.size_slider->value(10);
  w.size_slider->do_callback();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(s.size, 40);
}

TEST_F(TextEditWindowGui, DoneAndEscapeHideTheWindow) {
  TextEditWindow w;
  QuickTextSettings s;
  w.set_settings(&s);
  for (const bool escape : {false, true}) {
    w.show();
    settle(&w);
    ASSERT_TRUE(w.shown());
    if (escape) {
      w.text_input->take_focus();  // the text input leaves Escape to the window
      type_key(&w, FL_Escape, "\033");
    } else {
      click(&w, w.done_button);
    }
    EXPECT_FALSE(w.visible()) << (escape ? "Escape" : "Done");
  }
}

// The window's style switches reach the drawn frame through the quick text they share.
TEST_F(TextEditWindowGui, StyleSwitchesChangeTheDrawnText) {
  QuickTextSettings s;
  s.text = "HIH";
  s.size = 40;
  Host host(&s, 110, 60, 300, 80);
  TextEditWindow w;
  w.set_settings(&s);
  auto drawn = [&] {
    Frame f(320, 240, 128);
    f.draw(*host.text, 100, 50);
    return f;
  };
  auto dark = [](const Frame& f) {
    cv::Mat grey;
    cv::cvtColor(f.pixels, grey, cv::COLOR_RGBA2GRAY);
    return cv::countNonZero(grey < 60);
  };
  auto bright = [](const Frame& f) {
    cv::Mat grey;
    cv::cvtColor(f.pixels, grey, cv::COLOR_RGBA2GRAY);
    return cv::countNonZero(grey > 200);
  };
  const Frame plain = drawn();
  EXPECT_EQ(dark(plain), 0);

  w.bold_button->value(1);
  w.bold_button->do_callback();
  const Frame bold = drawn();
  EXPECT_GT(bright(bold), bright(plain) * 5 / 4);

  w.bold_button->value(0);
  w.bold_button->do_callback();
  w.outline_button->value(1);
  w.outline_button->do_callback();
  const Frame outlined = drawn();
  EXPECT_GT(dark(outlined), 50) << "white text gets a black outline";

  w.red_slider->value(0);
  w.red_slider->do_callback();
  w.green_slider->value(0);
  w.green_slider->do_callback();
  const Frame blue = drawn();
  cv::Mat yellow;
  cv::inRange(blue.pixels, cv::Scalar(200, 200, 0, 0), cv::Scalar(255, 255, 60, 255), yellow);
  EXPECT_GT(cv::countNonZero(yellow), 20) << "blue text gets a yellow outline";

  w.size_slider->value(80);
  w.size_slider->do_callback();
  EXPECT_GT(drawn().ink().height, blue.ink().height);
}

}  // namespace
