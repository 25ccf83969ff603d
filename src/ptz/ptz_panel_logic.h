// What a PTZ panel decides without its widgets: the joystick's direction and speeds, the panel keys'
// commands, the numbering of the preset pages, how a camera switch is shown and the colours of the
// zoom and focus labels in each wheel mode. Kept apart so that it is tested headless.
#pragma once
#include <string>
#include <vector>

// ---- The panel's joystick ----

struct JoystickCommand {
  int code = 0;  // a direction code, 0 at the centre (nothing is sent)
  int pan_speed = 0, tilt_speed = 0;
};
// The knob `dx`, `dy` pixels from the centre (y grows downwards). With the knob's angle
// theta = atan2(dy, dx): pan speed = trunc(|cos(theta) dx / 4|), tilt speed = trunc(|sin(theta) dy / 4|).
JoystickCommand joystick_command(int dx, int dy);

// ---- Buttons ----

// What the release of a button that sent `code` sends: pan-tilt stop after a direction, zoom stop after
// a zoom, focus stop after a focus; 0 (nothing) for the others.
int release_code(int code);

// ---- Panel keys (while the pointer is over the panel) ----

enum class PanelKey { Up, Down, Left, Right, PageUp, PageDown, Home, Other };

struct PanelKeys {
  bool up = false, down = false, left = false, right = false;  // arrows held
  int stop = 0;  // what the next key release sends: zoom or focus stop after a zoom or focus key
};

struct PanelKeyResult {
  bool handled = false;
  std::vector<int> codes;  // to send, in order
};
// A key press: arrows set their held flag; Shift+Up and Page Up zoom in, Shift+Down and Page Down zoom
// out, Ctrl+Up focuses far, Ctrl+Down near, Home goes home; then the held arrows give a direction.
PanelKeyResult panel_key_press(PanelKeys& keys, PanelKey key, bool shift, bool ctrl);
// A key release: after a zoom or focus key its stop is sent; a held arrow clears its flag and the arrows
// still held give the direction, or the pan-tilt stop when none is. 0: nothing.
int panel_key_release(PanelKeys& keys, PanelKey key);
// The direction the held arrows give, 0 for none.
int held_direction(const PanelKeys& keys);

// ---- Presets ----

constexpr int kPresetsPerPage = 7;
constexpr int kPresetPages = 3;

// The preset behind button `button` (0..6) of page `page` (0..2).
inline int preset_index(int page, int button) { return page * kPresetsPerPage + button; }
// What that button shows: "1" to "21".
std::string preset_label(int page, int button);
// The page after paging `step` pages from `page`, kept within the pages.
int paged(int page, int step);
// The button of `page` that shows preset `index`, -1 when the page does not show it.
int preset_button(int page, int index);

// ---- Camera switches ----

struct ToggleView {
  bool active = false, on = false;
};
// A switch as the camera answered (1 on, 0 off, -1 no answer) and, when it did not answer, as the
// locked source's device says (1, 0, or -1 when there is none): deactivated when neither knows.
ToggleView toggle_view(int camera, int fallback);
// Whether the switch may be read from the locked source when the camera does not answer (focus and
// exposure; backlight and digital zoom exist only on the camera).
bool toggle_has_fallback(int which);

// ---- The zoom and focus labels ----

struct ZoomFocusSlots {
  int zoom, focus;  // palette slots
};
// Wheel mode 1 (zoom) and 3 (zoom with speed control) mark the zoom label, 2 the focus label: the
// marked one in the highlight slot, the other in cyan; any other mode shows both in the foreground.
ZoomFocusSlots zoom_focus_label_slots(int wheel_mode);
