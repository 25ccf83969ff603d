// The quick text drawn into RGBA frames: where its first ink lands, its colour and outline colour,
// bold strokes, the cursor, and that the operator's text keeps its trust whatever context it gets.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "video/cairo_paint.h"
#include "video/quick_text_draw.h"

namespace {

constexpr const char* kSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890|/.,!@#$%^&*()-=+";

// The drawer's line height for a face and size, from cairo's own metrics of the sample text.
double line_height(const QuickTextSettings& s) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, s.face.c_str(), s.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         s.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, s.size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, kSample, &e);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return std::max(static_cast<double>(s.size), std::floor(e.height));
}

cairo_text_extents_t glyph_extents(const QuickTextSettings& s, const char* glyph) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, s.face.c_str(), CAIRO_FONT_SLANT_NORMAL,
                         s.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, s.size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, glyph, &e);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return e;
}

struct Canvas {
  cv::Mat frame;
  Canvas(int w, int h, int grey = 0) : frame(h, w, CV_8UC4, cv::Scalar(grey, grey, grey, 255)) {}
  TextDrawResult draw(const QuickTextSettings& s, double x, double y, int cursor = -1,
                      ExpandContext context = ExpandContext{}) {
    CairoOverMat over(frame);
    TextEnvironment environment;
    environment.frame = &frame;
    TextDrawResult r = draw_quick_text(over.get(), s, x, y, cursor, context, environment);
    flush_target(over.get());
    return r;
  }
  // Pixels that differ from the background.
  cv::Mat ink(int grey = 0) const {
    cv::Mat diff, mask;
    cv::absdiff(frame, cv::Scalar(grey, grey, grey, 255), diff);
    cv::cvtColor(diff, diff, cv::COLOR_RGBA2GRAY);
    cv::threshold(diff, mask, 0, 255, cv::THRESH_BINARY);
    return mask;
  }
};

cv::Rect ink_box(const cv::Mat& mask) { return cv::boundingRect(mask); }

QuickTextSettings text(const std::string& t, int size = 32) {
  QuickTextSettings s;
  s.text = t;
  s.size = size;
  return s;
}

TEST(QuickTextDraw, FlagsFollowTheSwitches) {
  struct Case {
    bool bold, italic, outline;
    int flags;
  };
  const std::vector<Case> cases = {
      {false, false, false, 0}, {true, false, false, kFontBold}, {false, true, false, kFontItalic},
      {false, false, true, kFontOutline}, {true, true, true, kFontBold | kFontItalic | kFontOutline}};
  for (const Case& c : cases) {
    QuickTextSettings s;
    s.bold = c.bold;
    s.italic = c.italic;
    s.outline = c.outline;
    EXPECT_EQ(quick_text_flags(s), c.flags) << c.bold << c.italic << c.outline;
  }
}

TEST(QuickTextDraw, OutlineIsTheInverseColourWithTheTextsAlpha) {
  struct Case {
    int r, g, b, a;
    TextColor outline;
  };
  const std::vector<Case> cases = {
      {255, 255, 255, 255, {0, 0, 0, 255}},
      {10, 200, 30, 128, {245, 55, 225, 128}},
      {0, 0, 0, 0, {255, 255, 255, 0}},
      {300, -5, 128, 999, {0, 255, 127, 255}},  // out of range: taken at the nearest end
  };
  for (const Case& c : cases) {
    QuickTextSettings s;
    s.r = c.r, s.g = c.g, s.b = c.b, s.a = c.a;
    const TextColor o = quick_text_outline(s);
    EXPECT_EQ(std::vector<int>({o.r, o.g, o.b, o.a}),
              std::vector<int>({c.outline.r, c.outline.g, c.outline.b, c.outline.a}))
        << c.r << "," << c.g << "," << c.b << "," << c.a;
  }
}

TEST(QuickTextDraw, CursorCountsCodePointsNotBytes) {
  struct Case {
    std::string text;
    int position, index;
  };
  const std::vector<Case> cases = {
      {"abc", 0, 0},         {"abc", 2, 2},       {"abc", 3, 3},  {"abc", 99, 3}, {"abc", -4, 0},
      {"Caf\xC3\xA9!", 3, 3}, {"Caf\xC3\xA9!", 5, 4}, {"Caf\xC3\xA9!", 6, 5},
      {"\xE2\x82\xAC\xE2\x82\xAC", 3, 1},  // two three-byte euro signs
      {"a\nb", 2, 2},                    // a newline is a character too
  };
  for (const Case& c : cases)
    EXPECT_EQ(quick_text_character_index(c.text, c.position), c.index) << c.text << " @" << c.position;
}

// The first ink of "I" lies where the drawer puts it: the text is handed over at (x, y + size), its
// first baseline one line height below that, the glyph's own bearings from there.
TEST(QuickTextDraw, FirstInkLandsBelowTheBoxByTheSizeAndOneLine) {
  struct Case {
    double x, y;
    int size;
  };
  const std::vector<Case> cases = {{40, 20, 32}, {0, 0, 20}, {100, 5, 48}, {7, 60, 12}};
  for (const Case& c : cases) {
    Canvas canvas(320, 260);
    const QuickTextSettings s = text("I", c.size);
    canvas.draw(s, c.x, c.y);
    const cv::Rect box = ink_box(canvas.ink());
    ASSERT_GT(box.area(), 0) << c.size;
    const cairo_text_extents_t e = glyph_extents(s, "I");
    const double baseline = c.y + c.size + line_height(s);
    EXPECT_NEAR(box.y, baseline + e.y_bearing, 1.0) << c.x << "," << c.y << " size " << c.size;
    EXPECT_NEAR(box.y + box.height, baseline, 1.0) << c.size;  // "I" sits on the baseline
    EXPECT_NEAR(box.x, c.x + e.x_bearing, 1.0) << c.x << "," << c.y << " size " << c.size;
  }
}

TEST(QuickTextDraw, ColourReachesTheRightChannels) {
  struct Case {
    int r, g, b;
  };
  for (const Case& c : std::vector<Case>{{255, 0, 0}, {0, 0, 255}, {0, 255, 0}}) {
    Canvas canvas(120, 140);
    QuickTextSettings s = text("I", 64);
    s.r = c.r, s.g = c.g, s.b = c.b;
    canvas.draw(s, 10, 0);
    double low[4], high[4];
    std::vector<cv::Mat> channels;
    cv::split(canvas.frame, channels);
    for (int i = 0; i < 3; ++i) cv::minMaxLoc(channels[static_cast<size_t>(i)], &low[i], &high[i]);
    EXPECT_EQ(high[0], c.r) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(high[1], c.g);
    EXPECT_EQ(high[2], c.b);
  }
}

TEST(QuickTextDraw, BoldWidensTheStrokes) {
  Canvas plain(400, 120), bold(400, 120);
  QuickTextSettings s = text("IIII", 40);
  plain.draw(s, 0, 0);
  s.bold = true;
  bold.draw(s, 0, 0);
  EXPECT_GT(cv::countNonZero(bold.ink()), cv::countNonZero(plain.ink()) * 5 / 4);
}

// On mid grey, white text alone never darkens a pixel; with the outline the inverse (black) ring
// appears around the strokes.
TEST(QuickTextDraw, OutlineDrawsTheInverseAroundTheGlyphs) {
  for (const bool outline : {false, true}) {
    Canvas canvas(300, 120, 128);
    QuickTextSettings s = text("HI", 48);
    s.outline = outline;
    canvas.draw(s, 10, 0);
    cv::Mat grey, dark;
    cv::cvtColor(canvas.frame, grey, cv::COLOR_RGBA2GRAY);
    cv::threshold(grey, dark, 60, 255, cv::THRESH_BINARY_INV);
    if (outline) EXPECT_GT(cv::countNonZero(dark), 50);
    else EXPECT_EQ(cv::countNonZero(dark), 0);
    EXPECT_GT(cv::countNonZero(canvas.ink(128)), 0);
  }
  // Blue text gets a yellow outline.
  Canvas canvas(300, 120, 128);
  QuickTextSettings s = text("HI", 48);
  s.r = 0, s.g = 0, s.b = 255;
  s.outline = true;
  canvas.draw(s, 10, 0);
  cv::Mat yellow;
  cv::inRange(canvas.frame, cv::Scalar(200, 200, 0, 0), cv::Scalar(255, 255, 60, 255), yellow);
  EXPECT_GT(cv::countNonZero(yellow), 20);
}

// The cursor is a line one line height tall with its top at the first line's top.
TEST(QuickTextDraw, CursorStandsBeforeTheIndexedCharacter) {
  const QuickTextSettings empty = text("", 30);
  Canvas none(100, 120);
  none.draw(empty, 20, 10, -1);
  EXPECT_EQ(cv::countNonZero(none.ink()), 0);

  Canvas at_start(100, 120);
  at_start.draw(empty, 20, 10, 0);
  const cv::Rect line = ink_box(at_start.ink());
  const double top = 10 + 30;
  EXPECT_NEAR(line.x, 19, 1);
  EXPECT_LE(line.width, 3);
  EXPECT_NEAR(line.y, top, 1);
  EXPECT_NEAR(line.height, line_height(empty), 1);

  // After "ab" the line stands at the pen, past both advances.
  QuickTextSettings ab = text("ab", 30);
  Canvas with(200, 120), without(200, 120);
  with.draw(ab, 20, 10, 2);
  without.draw(ab, 20, 10, -1);
  cv::Mat only;
  cv::bitwise_xor(with.ink(), without.ink(), only);
  const cv::Rect after = ink_box(only);
  const double pen = 20 + glyph_extents(ab, "a").x_advance + glyph_extents(ab, "b").x_advance;
  EXPECT_NEAR(after.x + after.width / 2.0, pen, 1.5);
}

// "[file=...]" runs for the operator's text even when the source's context is for outside text:
// the read file's empty content leaves the frame untouched, the literal command would not.
TEST(QuickTextDraw, TheOperatorsTextKeepsItsTrust) {
  ExpandContext outside;
  outside.trust = TextTrust::Outside;
  int reads = 0;
  outside.read_file = [&reads](const std::string&) {
    ++reads;
    return std::string();
  };
  Canvas canvas(300, 100);
  canvas.draw(text("[file=/nowhere]"), 0, 0, -1, outside);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(cv::countNonZero(canvas.ink()), 0);
}

TEST(QuickTextDraw, SizeCommandsLastOneDrawing) {
  Canvas first(300, 200), second(300, 200);
  const QuickTextSettings s = text("[size=60]I", 20);
  first.draw(s, 0, 0);
  second.draw(s, 0, 0);
  EXPECT_EQ(s.size, 20);
  EXPECT_EQ(cv::countNonZero(first.ink() != second.ink()), 0);
  EXPECT_GT(ink_box(first.ink()).height, 30);  // drawn at 60
}

TEST(QuickTextDraw, NoContextDrawsNothing) {
  TextEnvironment environment;
  EXPECT_EQ(draw_quick_text(nullptr, text("x"), 0, 0, 0, ExpandContext{}, environment).width, 0);
}

}  // namespace
