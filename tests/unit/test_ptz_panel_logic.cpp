// The PTZ panel's decisions without widgets: joystick direction and speeds by the knob's angle, the
// panel keys' commands and stops, preset pages, how camera switches show, and the wheel-mode colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ptz/ptz_control.h"
#include "ptz/ptz_panel_logic.h"
#include "ui/palette.h"

namespace {

// The code is a direction, diagonals included, and speeds come from the offsets as integers. For
// example, 34 divided by 4 gives 8.5, which becomes speed 8.
TEST(PtzPanelLogic, JoystickDirectionAndSpeedsFollowTheKnobsAngle) {
  struct Case {
    int dx, dy;
    int code, pan, tilt;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0},                    // the centre sends nothing
      {20, 0, kPtzRight, 5, 0},           // y grows downwards
      {-20, 0, kPtzLeft, 5, 0},
      {0, -20, kPtzUp, 0, 5},
      {0, 20, kPtzDown, 0, 5},
      {34, 0, kPtzRight, 8, 0},
      {20, 20, kPtzDownRight, 3, 3},      // 45 degrees: 20 / 4 x 0.707
      {-20, 20, kPtzDownLeft, 3, 3},
      {-20, -20, kPtzUpLeft, 3, 3},
      {20, -20, kPtzUpRight, 3, 3},
      {10, 35, kPtzDownRight, 0, 8},      // steep: almost all tilt
      {35, 10, kPtzDownRight, 8, 0},      // flat: almost all pan
      {-35, -35, kPtzUpLeft, 6, 6},
      {1, -1, kPtzUpRight, 0, 0},         // a direction at speed 0 (the camera takes its slowest)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("dx " + std::to_string(c.dx) + " dy " + std::to_string(c.dy));
    const JoystickCommand j = joystick_command(c.dx, c.dy);
    EXPECT_EQ(j.code, c.code);
    EXPECT_EQ(j.pan_speed, c.pan);
    EXPECT_EQ(j.tilt_speed, c.tilt);
  }
}

// Pan, tilt and diagonal codes release with the pan-tilt stop, zoom codes with the zoom stop and
// focus codes with the focus stop. Home, aperture and other codes give 0, which sends nothing on
// release.
TEST(PtzPanelLogic, ButtonsReleaseWithTheStopOfTheirKind) {
  const std::vector<std::pair<int, int>> cases = {
      {kPtzUp, kPtzPanTiltStop},       {kPtzDownLeft, kPtzPanTiltStop}, {kPtzRight, kPtzPanTiltStop},
      {kPtzZoomIn, kPtzZoomStop},      {kPtzZoomOut, kPtzZoomStop},     {kPtzFocusFar, kPtzFocusStop},
      {kPtzFocusNear, kPtzFocusStop},  {kPtzHome, 0},                   {kPtzApertureOpen, 0},
      {kPtzApertureClose, 0},          {3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(release_code(c.first), c.second) << "code " << c.first;
}

// One step of a key sequence: a press (with its modifiers) or a release, and what is sent.
struct KeyStep {
  // True for a key press. A release ignores the modifiers.
  bool press;
  PanelKey key;
  bool shift, ctrl;
  // The codes expected, in order. An empty list means nothing is sent.
  std::vector<int> sent;
};

// Each case starts from a fresh PanelKeys, and the held state carries from step to step within it.
// Shift with Up or PageUp zooms in, PageDown zooms out, and Ctrl with Up or Down focuses far or
// near.
TEST(PtzPanelLogic, PanelKeysSendTheirCommandsThenTheHeldDirection) {
  const KeyStep U{true, PanelKey::Up, false, false, {kPtzUp}};
  struct Case {
    const char* name;
    std::vector<KeyStep> steps;
  };
  const std::vector<Case> cases = {
      {"arrow alone stops on release", {U, {false, PanelKey::Up, false, false, {kPtzPanTiltStop}}}},
      {"two arrows make a diagonal",
       {{true, PanelKey::Down, false, false, {kPtzDown}},
        {true, PanelKey::Left, false, false, {kPtzDownLeft}},
        {false, PanelKey::Down, false, false, {kPtzLeft}},       // the arrow still held goes on
        {true, PanelKey::Right, false, false, {kPtzRight}}}},  // left and right held: right wins
      {"up and right", {U, {true, PanelKey::Right, false, false, {kPtzUpRight}}}},
      {"zoom keys stop on release",
       {{true, PanelKey::Up, true, false, {kPtzZoomIn}},
        {false, PanelKey::Up, true, false, {kPtzZoomStop}},
        {true, PanelKey::PageDown, false, false, {kPtzZoomOut}},
        {false, PanelKey::Other, false, false, {kPtzZoomStop}},  // any release after it
        {false, PanelKey::PageDown, false, false, {}}}},          // once
      {"focus keys", {{true, PanelKey::Down, false, true, {kPtzFocusNear}},
                      {false, PanelKey::Down, false, true, {kPtzFocusStop}},
                      {true, PanelKey::Up, false, true, {kPtzFocusFar}},
                      {false, PanelKey::Up, false, false, {kPtzFocusStop}}}},
      {"a zoom key while an arrow is held repeats the direction",
       {U, {true, PanelKey::PageUp, false, false, {kPtzZoomIn, kPtzUp}},
        {false, PanelKey::PageUp, false, false, {kPtzZoomStop}}}},
      {"home", {{true, PanelKey::Home, false, false, {kPtzHome}}, {false, PanelKey::Home, false, false, {}}}},
      {"an arrow after a zoom key forgets the zoom stop",
       {{true, PanelKey::PageUp, false, false, {kPtzZoomIn}}, U, {false, PanelKey::Up, false, false, {kPtzPanTiltStop}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state per case keeps one case's held keys from leaking into the next.
    PanelKeys keys;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const KeyStep& s = c.steps[i];
      if (s.press) {
        const PanelKeyResult r = panel_key_press(keys, s.key, s.shift, s.ctrl);
        EXPECT_TRUE(r.handled);
        EXPECT_EQ(r.codes, s.sent);
      } else {
        const int stop = panel_key_release(keys, s.key);
        // A release gives one code, with 0 meaning none, so it is wrapped in a list to compare
        // with the step.
        EXPECT_EQ(stop ? std::vector<int>{stop} : std::vector<int>{}, s.sent);
      }
    }
  }
  PanelKeys keys;
  // An unhandled key is left for the window to handle, and a fresh state holds no direction.
  EXPECT_FALSE(panel_key_press(keys, PanelKey::Other, false, false).handled);
  EXPECT_EQ(held_direction(keys), 0);
}

// The button index is page times 7 plus button, and the label is that index plus one.
// preset_button reverses it, giving -1 when the index lies on another page.
TEST(PtzPanelLogic, PresetPagesNumberTheButtons) {
  struct Case {
    int page, button, index;
    const char* label;
  };
  const std::vector<Case> cases = {{0, 0, 0, "1"}, {0, 2, 2, "3"},   {0, 6, 6, "7"},
                                   {1, 0, 7, "8"}, {2, 6, 20, "21"}, {1, 3, 10, "11"}};
  for (const Case& c : cases) {
    EXPECT_EQ(preset_index(c.page, c.button), c.index);
    EXPECT_EQ(preset_label(c.page, c.button), c.label);
    EXPECT_EQ(preset_button(c.page, c.index), c.button);
  }
  EXPECT_EQ(preset_button(0, 7), -1);
  EXPECT_EQ(preset_button(1, 6), -1);
  EXPECT_EQ(preset_button(2, 21), -1);
  EXPECT_EQ(preset_button(0, -1), -1);
  // paged moves by the step and clamps to pages 0 to 2, without wrapping: 2 plus 1 stays 2 and 1
  // minus 5 gives 0.
  const std::vector<std::vector<int>> pages = {{0, 1, 1}, {1, 1, 2}, {2, 1, 2}, {0, -1, 0}, {2, -1, 1}, {1, -5, 0}};
  for (const auto& p : pages) EXPECT_EQ(paged(p[0], p[1]), p[2]) << p[0] << " by " << p[1];
}

// A known camera value, 0 or 1, decides the switch. Only when it is -1 does the fallback show, and
// with both at -1 the switch is inactive.
TEST(PtzPanelLogic, SwitchesShowTheCameraThenTheSourceElseDeactivate) {
  struct Case {
    int camera, fallback;
    bool active, on;
  };
  const std::vector<Case> cases = {{1, -1, true, true},  {0, 1, true, false}, {-1, 1, true, true},
                                   {-1, 0, true, false}, {-1, -1, false, false}};
  for (const Case& c : cases) {
    const ToggleView v = toggle_view(c.camera, c.fallback);
    EXPECT_EQ(v.active, c.active) << c.camera << " " << c.fallback;
    EXPECT_EQ(v.on, c.on) << c.camera << " " << c.fallback;
  }
  // Only the focus-auto and auto-exposure switches have a fallback to show.
  EXPECT_TRUE(toggle_has_fallback(kToggleFocusAuto));
  EXPECT_TRUE(toggle_has_fallback(kToggleAutoExposure));
  EXPECT_FALSE(toggle_has_fallback(kToggleBacklight));
  EXPECT_FALSE(toggle_has_fallback(kToggleDigitalZoom));
}

TEST(PtzPanelLogic, WheelModesMarkTheZoomOrFocusLabel) {
  struct Case {
    int mode, zoom, focus;
  };
  // Modes 1 and 3 mark zoom with the highlight and focus with cyan, mode 2 swaps them, and modes 0
  // and 4 leave both plain.
  const std::vector<Case> cases = {{0, kSlotForeground, kSlotForeground}, {1, kSlotHighlight, kSlotCyan},
                                   {2, kSlotCyan, kSlotHighlight},        {3, kSlotHighlight, kSlotCyan},
                                   {4, kSlotForeground, kSlotForeground}};
  for (const Case& c : cases) {
    EXPECT_EQ(zoom_focus_label_slots(c.mode).zoom, c.zoom) << c.mode;
    EXPECT_EQ(zoom_focus_label_slots(c.mode).focus, c.focus) << c.mode;
  }
}

}  // namespace
