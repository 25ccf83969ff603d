// The overlay of desktop grabs without a display: the key text table, the click circles and their
// radii, the text countdown, the clipped pointer, and the conversion of grabbed pixels to frames.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "sources/screen_overlay.h"
#include "sources/x11_grab.h"

namespace {

struct KeyCase {
  std::string name;
  std::vector<unsigned long> keysyms;
  bool caps_lock, num_lock;
  std::string text;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyText : public ::testing::TestWithParam<KeyCase> {};

// Each row calls tutorial_key_text once with the row's held keysyms and lock flags. The call gets
// no earlier state, so every expected text follows from that one set of keys.
TEST_P(KeyText, IsBuiltFromThePressedKeys) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(tutorial_key_text(c.keysyms, c.caps_lock, c.num_lock), c.text);
}

// The table's rules: prefixes come out as SHIFT-, CTRL-, ALT- in that order whatever order the
// modifiers are listed in. Shift maps digits and punctuation to their shifted characters and
// upper-cases letters. Caps lock adds SHIFT- and upper-cases letters but changes no other
// character. A function key with a modifier gives nothing. A character key wins over a named key.
// A modifier alone, keysym 0 and keysyms from 65536 up give "".
INSTANTIATE_TEST_SUITE_P(
    Table, KeyText,
    ::testing::Values(
        KeyCase{"nothing", {}, false, false, ""},
        KeyCase{"letter", {XK_a}, false, false, "a"},
        KeyCase{"digit", {XK_7}, false, false, "7"},
        KeyCase{"shift_2_is_at", {XK_Shift_L, XK_2}, false, false, "SHIFT-@"},
        KeyCase{"right_shift_letter", {XK_Shift_R, XK_q}, false, false, "SHIFT-Q"},
        KeyCase{"caps_lock_letter", {XK_a}, true, false, "SHIFT-A"},
        KeyCase{"caps_lock_keeps_digits", {XK_1}, true, false, "SHIFT-1"},
        KeyCase{"caps_lock_and_shift", {XK_Shift_L, XK_b}, true, false, "SHIFT-B"},
        KeyCase{"control_c", {XK_Control_L, XK_c}, false, false, "CTRL-c"},
        KeyCase{"alt_x", {XK_Alt_L, XK_x}, false, false, "ALT-x"},
        KeyCase{"all_prefixes_in_order", {XK_Control_R, XK_Alt_R, XK_Shift_L, XK_a}, false, false,
                "SHIFT-CTRL-ALT-A"},
        KeyCase{"function_key_alone", {XK_F5}, false, false, "F5"},
        KeyCase{"function_key_with_shift", {XK_Shift_L, XK_F5}, false, false, ""},
        KeyCase{"function_key_with_control", {XK_Control_L, XK_F5}, false, false, ""},
        KeyCase{"editing_key", {XK_Home}, false, false, "Home"},
        KeyCase{"space_by_name", {XK_space}, false, false, "space"},
        KeyCase{"character_wins_over_name", {XK_F5, XK_a}, false, false, "a"},
        KeyCase{"modifier_alone", {XK_Shift_L}, false, false, ""},
        KeyCase{"grave", {XK_grave}, false, false, "`"},
        KeyCase{"minus", {XK_minus}, false, false, "-"},
        KeyCase{"equal", {XK_equal}, false, false, "="},
        KeyCase{"brackets", {XK_bracketright}, false, false, "]"},
        KeyCase{"backslash", {XK_backslash}, false, false, "\\"},
        KeyCase{"semicolon", {XK_semicolon}, false, false, ";"},
        KeyCase{"apostrophe", {XK_apostrophe}, false, false, "'"},
        KeyCase{"comma", {XK_comma}, false, false, ","},
        KeyCase{"period", {XK_period}, false, false, "."},
        KeyCase{"slash", {XK_slash}, false, false, "/"},
        KeyCase{"control_punctuation", {XK_Control_L, XK_slash}, false, false, "CTRL-/"},
        KeyCase{"shift_grave", {XK_Shift_L, XK_grave}, false, false, "SHIFT-~"},
        KeyCase{"shift_apostrophe", {XK_Shift_L, XK_apostrophe}, false, false, "SHIFT-\""},
        KeyCase{"shift_comma", {XK_Shift_L, XK_comma}, false, false, "SHIFT-<"},
        KeyCase{"shift_minus", {XK_Shift_L, XK_minus}, false, false, "SHIFT-_"},
        KeyCase{"shift_period", {XK_Shift_L, XK_period}, false, false, "SHIFT->"},
        KeyCase{"shift_slash", {XK_Shift_L, XK_slash}, false, false, "SHIFT-?"},
        KeyCase{"shift_0", {XK_Shift_L, XK_0}, false, false, "SHIFT-)"},
        KeyCase{"shift_1", {XK_Shift_L, XK_1}, false, false, "SHIFT-!"},
        KeyCase{"shift_3", {XK_Shift_L, XK_3}, false, false, "SHIFT-#"},
        KeyCase{"shift_4", {XK_Shift_L, XK_4}, false, false, "SHIFT-$"},
        KeyCase{"shift_5", {XK_Shift_L, XK_5}, false, false, "SHIFT-%"},
        KeyCase{"shift_6", {XK_Shift_L, XK_6}, false, false, "SHIFT-^"},
        KeyCase{"shift_7", {XK_Shift_L, XK_7}, false, false, "SHIFT-&"},
        KeyCase{"shift_8", {XK_Shift_L, XK_8}, false, false, "SHIFT-*"},
        KeyCase{"shift_9", {XK_Shift_L, XK_9}, false, false, "SHIFT-("},
        KeyCase{"shift_semicolon", {XK_Shift_L, XK_semicolon}, false, false, "SHIFT-:"},
        KeyCase{"shift_equal", {XK_Shift_L, XK_equal}, false, false, "SHIFT-+"},
        KeyCase{"shift_bracketleft", {XK_Shift_L, XK_bracketleft}, false, false, "SHIFT-{"},
        KeyCase{"shift_backslash", {XK_Shift_L, XK_backslash}, false, false, "SHIFT-|"},
        KeyCase{"shift_bracketright", {XK_Shift_L, XK_bracketright}, false, false, "SHIFT-}"},
        KeyCase{"caps_lock_does_not_shift_punctuation", {XK_slash}, true, false, "SHIFT-/"},
        // Keypad keys read at their first level, which is their editing meaning on the usual layouts.
        KeyCase{"keypad_home_with_num_lock", {XK_KP_Home}, false, true, "7"},
        KeyCase{"keypad_digit_with_num_lock", {XK_KP_5}, false, true, "5"},
        KeyCase{"keypad_decimal_with_num_lock", {XK_KP_Delete}, false, true, "."},
        KeyCase{"keypad_order_last_wins", {XK_KP_End, XK_KP_Insert, XK_KP_Up}, false, true, "0"},
        KeyCase{"keypad_order_not_press_order", {XK_KP_Insert, XK_KP_Prior}, false, true, "0"},
        KeyCase{"keypad_with_control", {XK_Control_L, XK_KP_Right}, false, true, "CTRL-6"},
        KeyCase{"keypad_without_num_lock", {XK_KP_Home}, false, false, "KP_Home"},
        KeyCase{"keysyms_from_65536_are_not_recorded", {XF86XK_AudioPlay}, false, false, ""},
        KeyCase{"no_symbol", {0ul}, false, false, ""}));

// A four-channel 8-bit frame of one dark grey with full alpha, so any changed pixel stands out.
// cv::Mat takes rows first, hence h before w.
cv::Mat grey_frame(int w = 200, int h = 150) { return cv::Mat(h, w, CV_8UC4, cv::Scalar(40, 40, 40, 255)); }

// White pixels of the text band near the bottom edge.
int text_pixels(const cv::Mat& frame) {
  // This counts only pure white pixels in the bottom 80 rows. Callers here pass frames 150 or 200
  // rows tall, so the band starts inside the frame.
  int n = 0;
  for (int i = frame.rows - 80; i < frame.rows; ++i)
    for (int j = 0; j < frame.cols; ++j)
      if (frame.at<cv::Vec4b>(i, j) == cv::Vec4b(255, 255, 255, 255)) ++n;
  return n;
}

// The radius is checked before each draw, so the list is the radius each grab uses. It runs 10 + 4
// * 10 = 50 on the eleventh grab, then 10 again on the twelfth.
TEST(Tutorial, HeldButtonCircleGrowsByFourToFiftyAndStartsAgain) {
  TutorialState state;
  const std::vector<int> expected = {10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 10, 14};
  for (size_t n = 0; n < expected.size(); ++n) {
    cv::Mat frame = grey_frame(300, 300);
    ASSERT_EQ(state.radius, expected[n]) << "grab " << n;
    // The centre is at (150, 150) in a 300 x 300 frame, so even radius 50 stays inside and the
    // probe pixel exists.
    draw_tutorial(frame, state, 150, 150, kTutorialButton1, "");
    // The circle passes through (x + radius, y) in the colour of button 1, in the frame's own order.
    EXPECT_EQ(frame.at<cv::Vec4b>(150, 150 + expected[n]), cv::Vec4b(255, 240, 150, 255)) << "grab " << n;
    // The centre keeps the background, so the circle is only an outline.
    EXPECT_EQ(frame.at<cv::Vec4b>(150, 150), cv::Vec4b(40, 40, 40, 255)) << "the circle is not filled";
  }
}

TEST(Tutorial, ButtonColoursAndTextsTheLastButtonWins) {
  struct Case {
    unsigned buttons;
    cv::Vec4b colour;
    std::string text;
  };
  // When several button bits are set, the higher button's colour and text are used: 1|2 gives
  // "Mouse 2" and 1|3 gives "Mouse 3".
  const Case cases[] = {{kTutorialButton1, {255, 240, 150, 255}, "Mouse 1"},
                        {kTutorialButton2, {150, 240, 255, 255}, "Mouse 2"},
                        {kTutorialButton3, {255, 100, 0, 255}, "Mouse 3"},
                        {kTutorialButton1 | kTutorialButton2, {150, 240, 255, 255}, "Mouse 2"},
                        {kTutorialButton1 | kTutorialButton3, {255, 100, 0, 255}, "Mouse 3"}};
  for (const Case& c : cases) {
    TutorialState state;
    cv::Mat frame = grey_frame();
    draw_tutorial(frame, state, 100, 50, c.buttons, "");
    // A fresh state has radius 10, so (x + 10, y) = column 110, row 50 lies on the circle.
    EXPECT_EQ(frame.at<cv::Vec4b>(50, 110), c.colour) << c.text;
    EXPECT_EQ(state.text, c.text);
    // The grab that sets the text already counts as one of the kTutorialTextGrabs grabs.
    EXPECT_EQ(state.countdown, kTutorialTextGrabs - 1);
  }
}

TEST(Tutorial, KeyTextReplacesTheButtonText) {
  TutorialState state;
  cv::Mat frame = grey_frame();
  // A button and a key text on the same grab: the key text is kept, not "Mouse 1".
  draw_tutorial(frame, state, 100, 50, kTutorialButton1, "CTRL-c");
  EXPECT_EQ(state.text, "CTRL-c");
}

TEST(Tutorial, TextStaysForThirtyGrabsThenIsCleared) {
  TutorialState state;
  cv::Mat frame = grey_frame(400, 200);
  draw_tutorial(frame, state, 10, 10, 0, "SHIFT-@");
  EXPECT_GT(text_pixels(frame), 0);
  // Grabs 2 to kTutorialTextGrabs still draw the text. On the last of them state.text is already
  // empty, though the pixels are still there for that grab.
  for (int n = 2; n <= kTutorialTextGrabs; ++n) {
    frame = grey_frame(400, 200);
    draw_tutorial(frame, state, 10, 10, 0, "");
    ASSERT_GT(text_pixels(frame), 0) << "grab " << n;
    ASSERT_EQ(state.text, n == kTutorialTextGrabs ? "" : "SHIFT-@") << "grab " << n;
  }
  EXPECT_EQ(state.countdown, 0);
  frame = grey_frame(400, 200);
  draw_tutorial(frame, state, 10, 10, 0, "");
  // One grab after the countdown reaches 0, nothing is drawn.
  EXPECT_EQ(text_pixels(frame), 0);
}

TEST(Tutorial, ANewTextStartsTheCountdownAgain) {
  TutorialState state;
  cv::Mat frame = grey_frame(400, 200);
  draw_tutorial(frame, state, 10, 10, 0, "a");
  for (int n = 0; n < 10; ++n) draw_tutorial(frame, state, 10, 10, 0, "");
  // One grab for "a" plus ten empty grabs use up 11, leaving kTutorialTextGrabs - 11.
  EXPECT_EQ(state.countdown, kTutorialTextGrabs - 11);
  draw_tutorial(frame, state, 10, 10, 0, "b");
  EXPECT_EQ(state.text, "b");
  // A new text resets the countdown as if it were the first grab.
  EXPECT_EQ(state.countdown, kTutorialTextGrabs - 1);
}

TEST(Tutorial, RadiusReturnsToTenOnlyOnceTheTextIsGone) {
  TutorialState state;
  cv::Mat frame = grey_frame();
  for (int n = 0; n < 3; ++n) draw_tutorial(frame, state, 100, 50, kTutorialButton1, "");
  // Three held grabs give 10 -> 14 -> 18 -> 22.
  EXPECT_EQ(state.radius, 22);
  draw_tutorial(frame, state, 100, 50, 0, "");  // released, "Mouse 1" still shown
  EXPECT_EQ(state.radius, 22);
  while (state.countdown > 0) draw_tutorial(frame, state, 100, 50, 0, "");
  draw_tutorial(frame, state, 100, 50, 0, "");
  // The radius is reset only on the first grab after the countdown has reached 0. Until then it
  // stays at 22 while the text is shown.
  EXPECT_EQ(state.radius, kTutorialStartRadius);
}

TEST(Tutorial, NothingWithoutButtonsOrKeys) {
  TutorialState state;
  cv::Mat frame = grey_frame();
  const cv::Mat before = frame.clone();
  draw_tutorial(frame, state, 100, 50, 0, "");
  // With no button and no key text on a fresh state, the largest per-pixel difference is 0, so not
  // one byte changed.
  EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0);
}

TEST(Tutorial, LongTextIsCutAt255Characters) {
  TutorialState state;
  cv::Mat frame = grey_frame();
  draw_tutorial(frame, state, 0, 0, 0, std::string(400, 'x'));
  // 400 characters are stored as kTutorialMaxText characters.
  EXPECT_EQ(state.text.size(), kTutorialMaxText);
}

cv::Mat pointer_picture() {
  // 4 x 4: opaque red except a transparent top-left pixel.
  cv::Mat p(4, 4, CV_8UC4, cv::Scalar(255, 0, 0, 255));
  // Channel 0 holds 255 in the other pixels; the tests call that red. The top-left pixel has alpha
  // 0.
  p.at<cv::Vec4b>(0, 0) = cv::Vec4b(0, 0, 0, 0);
  return p;
}

TEST(PaintPointer, TopLeftCornerAtThePointerTransparentPixelsLeftAlone) {
  cv::Mat frame = grey_frame(20, 10);
  // paint_pointer returns 0 when some part of the picture lands in the frame. The picture's
  // top-left goes at (x 5, y 3).
  ASSERT_EQ(paint_pointer(frame, pointer_picture(), 5, 3), 0);
  // Row 3, column 5 is the picture's transparent (0, 0), so the grey stays.
  EXPECT_EQ(frame.at<cv::Vec4b>(3, 5), cv::Vec4b(40, 40, 40, 255));
  EXPECT_EQ(frame.at<cv::Vec4b>(3, 6), cv::Vec4b(255, 0, 0, 255));
  // Row 6, column 8 is the picture's bottom-right (3, 3). Row 7, column 9 is one past it and stays
  // grey.
  EXPECT_EQ(frame.at<cv::Vec4b>(6, 8), cv::Vec4b(255, 0, 0, 255));
  EXPECT_EQ(frame.at<cv::Vec4b>(7, 9), cv::Vec4b(40, 40, 40, 255));
}

TEST(PaintPointer, AtTheEdgesItsVisiblePartIsPainted) {
  cv::Mat frame = grey_frame(20, 10);
  // At (18, 8) in a 20 x 10 frame, only the picture's top-left 2 x 2 fits. Frame (9, 19) is
  // picture (1, 1).
  ASSERT_EQ(paint_pointer(frame, pointer_picture(), 18, 8), 0);  // right and bottom edge
  EXPECT_EQ(frame.at<cv::Vec4b>(9, 19), cv::Vec4b(255, 0, 0, 255));
  // At (-2, -2), picture rows and columns 2..3 land on frame 0..1. Frame (2, 2) is past the
  // picture.
  ASSERT_EQ(paint_pointer(frame, pointer_picture(), -2, -2), 0);  // left and top edge
  EXPECT_EQ(frame.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 0, 0, 255));
  EXPECT_EQ(frame.at<cv::Vec4b>(1, 1), cv::Vec4b(255, 0, 0, 255));
  EXPECT_EQ(frame.at<cv::Vec4b>(2, 2), cv::Vec4b(40, 40, 40, 255));
  // Start column 20 is past the last column 19, and start row -4 puts the 4-row picture wholly
  // above row 0. Both return -1, as does an empty picture.
  EXPECT_EQ(paint_pointer(frame, pointer_picture(), 20, 0), -1);  // wholly outside
  EXPECT_EQ(paint_pointer(frame, pointer_picture(), 0, -4), -1);
  EXPECT_EQ(paint_pointer(frame, cv::Mat(), 0, 0), -1);
}

TEST(GrabbedPixels, BlueGreenRedUnusedBecomeOpaqueRgba) {
  cv::Mat bgrx(2, 3, CV_8UC4);
  bgrx.at<cv::Vec4b>(0, 0) = cv::Vec4b(1, 2, 3, 0);
  bgrx.at<cv::Vec4b>(0, 1) = cv::Vec4b(255, 0, 0, 77);
  bgrx.at<cv::Vec4b>(0, 2) = cv::Vec4b(0, 255, 0, 255);
  bgrx.at<cv::Vec4b>(1, 0) = cv::Vec4b(0, 0, 255, 1);
  bgrx.at<cv::Vec4b>(1, 1) = cv::Vec4b(10, 20, 30, 40);
  bgrx.at<cv::Vec4b>(1, 2) = cv::Vec4b(255, 255, 255, 0);
  cv::Mat rgba;
  // Channels 0 and 2 are swapped and channel 3 becomes 255 whatever it held: (1, 2, 3, 0) -> (3,
  // 2, 1, 255).
  bgrx_to_opaque_rgba(bgrx, rgba);
  ASSERT_EQ(rgba.size(), bgrx.size());
  EXPECT_EQ(rgba.at<cv::Vec4b>(0, 0), cv::Vec4b(3, 2, 1, 255));
  EXPECT_EQ(rgba.at<cv::Vec4b>(0, 1), cv::Vec4b(0, 0, 255, 255));
  EXPECT_EQ(rgba.at<cv::Vec4b>(0, 2), cv::Vec4b(0, 255, 0, 255));
  EXPECT_EQ(rgba.at<cv::Vec4b>(1, 0), cv::Vec4b(255, 0, 0, 255));
  EXPECT_EQ(rgba.at<cv::Vec4b>(1, 1), cv::Vec4b(30, 20, 10, 255));
  EXPECT_EQ(rgba.at<cv::Vec4b>(1, 2), cv::Vec4b(255, 255, 255, 255));
}

TEST(GrabbedPixels, EveryWidthConvertsEveryPixel) {
  // Widths below, at and beyond the vector lengths, with their remainders.
  for (int width : {1, 3, 4, 7, 8, 9, 15, 16, 17, 37, 1920}) {
    cv::Mat bgrx(3, width, CV_8UC4);
    // The upper bound 256 is exclusive, so every byte value 0..255 can occur, including in the
    // fourth channel that must be overwritten.
    cv::randu(bgrx, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat rgba;
    bgrx_to_opaque_rgba(bgrx, rgba);
    for (int i = 0; i < bgrx.rows; ++i)
      for (int j = 0; j < width; ++j) {
        const cv::Vec4b p = bgrx.at<cv::Vec4b>(i, j);
        // The assert stops at the first wrong pixel and names the width and position.
        ASSERT_EQ(rgba.at<cv::Vec4b>(i, j), cv::Vec4b(p[2], p[1], p[0], 255)) << width << ": " << i << "," << j;
      }
  }
}

TEST(GrabbedPixels, TheFrameKeepsItsMemoryAndRowPaddingIsSkipped) {
  cv::Mat wide(3, 30, CV_8UC4, cv::Scalar(9, 8, 7, 0));
  // The 21-column view starting at column 1 of a 30-column matrix keeps the 30-pixel row step.
  // Each row therefore has 9 unused pixels after it, and the conversion must advance by the source
  // step.
  const cv::Mat bgrx = wide(cv::Rect(1, 0, 21, 3));  // rows with padding
  cv::Mat rgba(3, 21, CV_8UC4);
  const uchar* memory = rgba.data;
  // rgba is already 3 x 21 of the right type, so the conversion writes into it without
  // reallocating, and the data pointer is unchanged.
  bgrx_to_opaque_rgba(bgrx, rgba);
  EXPECT_EQ(rgba.data, memory);
  // Every output pixel, the padding excluded, becomes (7, 8, 9, 255) from (9, 8, 7, 0).
  EXPECT_EQ(cv::norm(rgba, cv::Mat(3, 21, CV_8UC4, cv::Scalar(7, 8, 9, 255)), cv::NORM_INF), 0);
}

}  // namespace
