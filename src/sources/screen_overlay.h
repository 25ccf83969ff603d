// What desktop grabs paint over the screen for screen recordings: the pointer image and, in tutorial
// mode, growing circles while a mouse button is held and the text of the keys typed. Pure functions
// over frames and input states, so that they can be tested without a display.
#pragma once
#include <opencv2/core/mat.hpp>

#include <string>
#include <vector>

constexpr int kTutorialStartRadius = 10;
constexpr int kTutorialTextGrabs = 30;  // grabs a text stays visible
constexpr size_t kTutorialMaxText = 255;

// Kept between grabs.
struct TutorialState {
  int radius = kTutorialStartRadius;  // of the next click circle
  std::string text;                   // shown while countdown > 0
  int countdown = 0;
};

// Mouse buttons as the overlay sees them.
enum : unsigned { kTutorialButton1 = 1u, kTutorialButton2 = 2u, kTutorialButton3 = 4u };

// The text for the keys that are down: `keysyms` are the first-level keysyms of the pressed key codes
// in key-code order. Single characters, named keys (alone, without Shift, Control or Alt), US-keyboard
// shifted characters, caps lock, keypad digits with num lock, and the "SHIFT-", "CTRL-", "ALT-"
// prefixes. Empty when nothing is to be shown.
std::string tutorial_key_text(const std::vector<unsigned long>& keysyms, bool caps_lock, bool num_lock);

// One grab's worth of tutorial overlay on an RGBA frame: the click circle around the pointer (x, y in
// frame pixels) while a button is down, and the current text at the bottom; updates the state.
// `key_text` is this grab's tutorial_key_text.
void draw_tutorial(cv::Mat& rgba, TutorialState& state, int pointer_x, int pointer_y, unsigned buttons,
                   const std::string& key_text);

// Paints an RGBA pointer image onto an RGBA frame with its top-left corner at x, y, clipped to the
// frame (a pointer at the edge shows its visible part). -1 when nothing of it is inside.
int paint_pointer(cv::Mat& rgba, const cv::Mat& pointer, int x, int y);
