// The PTZ panel's widget-free decisions (see ptz_panel_logic.h).
#include "ptz/ptz_panel_logic.h"

#include <algorithm>
#include <cmath>

#include "ptz/ptz_control.h"
#include "ui/palette.h"

// The knob at the centre returns the default command (code 0, speeds 0). Worked example: dx = 40,
// dy = -30 gives cos(theta) = 0.8 and sin(theta) = -0.6, so pan = trunc(|0.8 * 40 * 0.25|) = 8 and
// tilt = trunc(|-0.6 * -30 * 0.25|) = trunc(4.5) = 4. Because y grows downwards, dx > 0 with dy <
// 0 selects kPtzUpRight.
JoystickCommand joystick_command(int dx, int dy) {
  JoystickCommand c;
  if (dx == 0 && dy == 0) return c;
  const double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
  // On an axis the angle is exact; keep the other speed an exact 0 rather than a rounding residue.
  const double k = dx == 0 ? 0.0 : std::cos(theta), s = dy == 0 ? 0.0 : std::sin(theta);
  // Truncation means a knob within three pixels of the centre along an axis gives speed 0. For
  // example, dx = 3, dy = 0 yields pan trunc(0.75) = 0, while the code is still kPtzRight.
  c.pan_speed = static_cast<int>(std::trunc(std::fabs(k * dx * 0.25)));
  c.tilt_speed = static_cast<int>(std::trunc(std::fabs(s * dy * 0.25)));
  // The four diagonals are tested first, then the pure axes. The last else can only be dx == 0
  // with dy < 0, because the centre has already returned.
  if (dx > 0 && dy > 0) c.code = kPtzDownRight;
  else if (dx < 0 && dy > 0) c.code = kPtzDownLeft;
  else if (dx < 0 && dy < 0) c.code = kPtzUpLeft;
  else if (dx > 0 && dy < 0) c.code = kPtzUpRight;
  else if (dx > 0) c.code = kPtzRight;
  else if (dx < 0) c.code = kPtzLeft;
  else if (dy > 0) c.code = kPtzDown;
  else c.code = kPtzUp;
  return c;
}

// Home, aperture and any unlisted code return 0, so releasing their buttons sends nothing.
int release_code(int code) {
  switch (code) {
    case kPtzUp: case kPtzDown: case kPtzRight: case kPtzUpRight: case kPtzDownRight:
    case kPtzLeft: case kPtzUpLeft: case kPtzDownLeft:
      return kPtzPanTiltStop;
    case kPtzZoomIn: case kPtzZoomOut:
      return kPtzZoomStop;
    case kPtzFocusFar: case kPtzFocusNear:
      return kPtzFocusStop;
    default:
      return 0;
  }
}

// Down beats up and right beats left, so conflicting arrows still give one direction. Up + down +
// right gives kPtzDownRight, up + down alone gives kPtzDown, and left + right alone gives
// kPtzRight.
int held_direction(const PanelKeys& k) {
  if (k.down && k.right) return kPtzDownRight;
  if (k.down && k.left) return kPtzDownLeft;
  if (k.up && k.right) return kPtzUpRight;
  if (k.up && k.left) return kPtzUpLeft;
  if (k.down) return kPtzDown;
  if (k.up) return kPtzUp;
  if (k.right) return kPtzRight;
  if (k.left) return kPtzLeft;
  return 0;
}

// Shift is tested before Ctrl, so Shift+Ctrl+Up zooms in. Left and Right ignore both modifiers.
// PanelKey::Other returns handled = false and leaves `keys` untouched.
PanelKeyResult panel_key_press(PanelKeys& keys, PanelKey key, bool shift, bool ctrl) {
  PanelKeyResult r;
  int code = 0;
  switch (key) {
    case PanelKey::Up:
      if (shift) code = kPtzZoomIn;
      else if (ctrl) code = kPtzFocusFar;
      else keys.up = true;
      break;
    case PanelKey::Down:
      if (shift) code = kPtzZoomOut;
      else if (ctrl) code = kPtzFocusNear;
      else keys.down = true;
      break;
    case PanelKey::Left: keys.left = true; break;
    case PanelKey::Right: keys.right = true; break;
    case PanelKey::PageUp: code = kPtzZoomIn; break;
    case PanelKey::PageDown: code = kPtzZoomOut; break;
    case PanelKey::Home: code = kPtzHome; break;
    case PanelKey::Other: return r;
  }
  r.handled = true;
  // Every handled press rewrites the pending stop. For example, pressing Page Up and then Left
  // before any release leaves stop at 0.
  keys.stop = code == kPtzZoomIn || code == kPtzZoomOut   ? kPtzZoomStop
              : code == kPtzFocusFar || code == kPtzFocusNear ? kPtzFocusStop
                                                             : 0;
  // The press's own command goes first, then the held direction. Shift+Up while Right is held
  // gives {kPtzZoomIn, kPtzRight}, because a shifted Up does not set keys.up.
  if (code) r.codes.push_back(code);
  if (const int direction = held_direction(keys)) r.codes.push_back(direction);
  return r;
}

// Any key's release takes the pending stop, including Page Up or Other, so the stop goes out on
// whichever key comes up next.
int panel_key_release(PanelKeys& keys, PanelKey key) {
  bool* flag = key == PanelKey::Up     ? &keys.up
               : key == PanelKey::Down ? &keys.down
               : key == PanelKey::Left ? &keys.left
               : key == PanelKey::Right ? &keys.right
                                         : nullptr;
  // An arrow whose flag was not set returns 0 once no stop is pending, for example Up after a
  // Shift+Up zoom.
  const bool was_held = flag && *flag;
  if (flag) *flag = false;
  const int stop = keys.stop;
  keys.stop = 0;
  if (stop) return stop;
  // A released arrow leaves the camera moving the way the arrows still held say, or stops it: a move
  // must not run on to the camera's limit once the keys are up.
  if (was_held) {
    const int direction = held_direction(keys);
    // With Up and Right held, releasing Up returns kPtzRight. Releasing Right afterwards returns
    // kPtzPanTiltStop.
    return direction ? direction : kPtzPanTiltStop;
  }
  return 0;
}

std::string preset_label(int page, int button) { return std::to_string(preset_index(page, button) + 1); }

// The page is clamped into 0..kPresetPages-1: paged(2, 1) = 2 and paged(0, -1) = 0. With step 0 it
// brings a stored page back into range.
int paged(int page, int step) { return std::min(std::max(page + step, 0), kPresetPages - 1); }

// Page 1 with index 9 gives button 2. Index 3 on page 1 gives -4, which becomes -1.
int preset_button(int page, int index) {
  const int button = index - page * kPresetsPerPage;
  return index >= 0 && button >= 0 && button < kPresetsPerPage ? button : -1;
}

// A camera answer of 0 or 1 wins. Otherwise the fallback decides, and any other pair leaves the
// switch inactive and off. Camera -1 with fallback 1 gives active and on.
ToggleView toggle_view(int camera, int fallback) {
  ToggleView v;
  const int known = camera == 0 || camera == 1 ? camera : fallback;
  if (known == 0 || known == 1) {
    v.active = true;
    v.on = known == 1;
  }
  return v;
}

bool toggle_has_fallback(int which) { return which == kToggleFocusAuto || which == kToggleAutoExposure; }

// Mode 0 and any unlisted mode fall to the default.
ZoomFocusSlots zoom_focus_label_slots(int wheel_mode) {
  switch (wheel_mode) {
    case 1:
    case 3:
      return {kSlotHighlight, kSlotCyan};
    case 2:
      return {kSlotCyan, kSlotHighlight};
    default:
      return {kSlotForeground, kSlotForeground};
  }
}
