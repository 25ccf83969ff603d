// Pointer, click circles and key text painted into desktop grabs.
#include "sources/screen_overlay.h"

#include <opencv2/imgproc.hpp>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>

#include "video/image_ops.h"

namespace {

// Keys whose keysym names are words but which type a character.
char punctuation_character(unsigned long keysym) {
  switch (keysym) {
    case XK_grave: return '`';
    case XK_minus: return '-';
    case XK_equal: return '=';
    case XK_bracketleft: return '[';
    case XK_bracketright: return ']';
    case XK_backslash: return '\\';
    case XK_semicolon: return ';';
    case XK_apostrophe: return '\'';
    case XK_comma: return ',';
    case XK_period: return '.';
    case XK_slash: return '/';
    default: return 0;
  }
}

// The character a key gives with Shift on a US keyboard, or the character itself.
char us_shifted(char c) {
  static const char kFrom[] = "`',-./0123456789;=[\\]";
  static const char kTo[] = "~\"<_>?)!@#$%^&*(:+{|}";
  const char* at = std::strchr(kFrom, c);
  return (c && at) ? kTo[at - kFrom] : c;
}

// Keypad keys by the character they give with num lock, in the order they are looked at. The first
// level of a keypad key is its editing meaning (KP_Home ...) on the usual layouts, its digit on others.
struct KeypadKey {
  unsigned long digit_keysym, editing_keysym;
  char character;
};
const KeypadKey kKeypad[] = {
    {XK_KP_7, XK_KP_Home, '7'}, {XK_KP_8, XK_KP_Up, '8'},    {XK_KP_9, XK_KP_Prior, '9'},
    {XK_KP_4, XK_KP_Left, '4'}, {XK_KP_5, XK_KP_Begin, '5'}, {XK_KP_6, XK_KP_Right, '6'},
    {XK_KP_1, XK_KP_End, '1'},  {XK_KP_2, XK_KP_Down, '2'},  {XK_KP_3, XK_KP_Next, '3'},
    {XK_KP_0, XK_KP_Insert, '0'}, {XK_KP_Decimal, XK_KP_Delete, '.'},
};

bool is_down(const std::vector<unsigned long>& keysyms, unsigned long keysym) {
  return std::find(keysyms.begin(), keysyms.end(), keysym) != keysyms.end();
}

}  // namespace

std::string tutorial_key_text(const std::vector<unsigned long>& pressed, bool caps_lock, bool num_lock) {
  // Only keysyms below 65536 are remembered as down (the others are vendor and Unicode keys).
  std::vector<unsigned long> keysyms;
  for (unsigned long k : pressed)
    if (k != NoSymbol && k < 65536) keysyms.push_back(k);
  const bool shift = is_down(keysyms, XK_Shift_L) || is_down(keysyms, XK_Shift_R);
  const bool control = is_down(keysyms, XK_Control_L) || is_down(keysyms, XK_Control_R);
  const bool alt = is_down(keysyms, XK_Alt_L) || is_down(keysyms, XK_Alt_R);

  std::string text;
  char key = 0;
  for (unsigned long k : keysyms) {
    const char* name = XKeysymToString(k);
    if (!name || !*name) continue;
    if (std::strlen(name) == 1) {
      key = name[0];
    } else if (char c = punctuation_character(k)) {
      key = c;
    } else if (!shift && !control && !alt) {
      text = name;  // a function or editing key on its own
    }
  }

  std::string prefix;
  if (shift || caps_lock) {
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
    prefix = "SHIFT-";
    if (shift) key = us_shifted(key);
  }
  if (num_lock) {
    for (const KeypadKey& k : kKeypad)
      if (is_down(keysyms, k.digit_keysym) || is_down(keysyms, k.editing_keysym)) key = k.character;
  }
  if (key) {
    text = prefix;
    if (control) text += "CTRL-";
    if (alt) text += "ALT-";
    text += key;
  }
  if (text.size() > kTutorialMaxText) text.resize(kTutorialMaxText);
  return text;
}

void draw_tutorial(cv::Mat& rgba, TutorialState& state, int pointer_x, int pointer_y, unsigned buttons,
                   const std::string& key_text) {
  if (rgba.empty() || rgba.type() != CV_8UC4) return;
  // The frame is RGBA: the colours are given in that order so that they appear as stated.
  cv::Scalar colour;
  std::string text;
  if (buttons & kTutorialButton1) {
    colour = cv::Scalar(255, 240, 150, 255);
    text = "Mouse 1";
  }
  if (buttons & kTutorialButton2) {
    colour = cv::Scalar(150, 240, 255, 255);
    text = "Mouse 2";
  }
  if (buttons & kTutorialButton3) {
    colour = cv::Scalar(255, 100, 0, 255);
    text = "Mouse 3";
  }
  if (!key_text.empty()) text = key_text;
  if (!text.empty()) {
    state.text = text.substr(0, kTutorialMaxText);
    state.countdown = kTutorialTextGrabs;
  }

  const bool button_down = (buttons & (kTutorialButton1 | kTutorialButton2 | kTutorialButton3)) != 0;
  if (button_down) {
    cv::circle(rgba, cv::Point(pointer_x, pointer_y), state.radius, colour, 2);
    state.radius = state.radius < 47 ? state.radius + 4 : kTutorialStartRadius;
  } else if (state.countdown == 0) {
    state.radius = kTutorialStartRadius;
  }

  if (state.countdown > 0) {
    int baseline = 0;
    const cv::Size measured = cv::getTextSize(state.text, cv::FONT_HERSHEY_SIMPLEX, 0.5, 1, &baseline);
    cv::putText(rgba, state.text, cv::Point(rgba.cols / 2 - measured.width, rgba.rows - 30),
                cv::FONT_HERSHEY_DUPLEX, 2, cv::Scalar(255, 255, 255, 255), 2, cv::LINE_AA);
    if (--state.countdown == 0) state.text.clear();
  }
}

int paint_pointer(cv::Mat& rgba, const cv::Mat& pointer, int x, int y) {
  if (rgba.empty() || pointer.empty() || pointer.type() != CV_8UC4) return -1;
  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + pointer.cols, rgba.cols), bottom = std::min(y + pointer.rows, rgba.rows);
  if (right <= left || bottom <= top) return -1;
  const cv::Mat visible = pointer(cv::Rect(left - x, top - y, right - left, bottom - top));
  return draw_transparency(rgba, visible, left, top);
}
