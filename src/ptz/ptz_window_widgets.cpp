// The PTZ panel's own widgets: the motion button (press sends its command, release the stop) and the
// pan-tilt joystick.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>

#include "ptz/ptz_control.h"
#include "ptz/ptz_panel_host.h"
#include "ptz/ptz_window.h"
#include "ui/interface_scale.h"
#include "ui/palette.h"

namespace {

// Every widget command goes through ViscaCommand for this panel; the speed flag and both arguments
// default to zero.
void send(PtzPanelHost* host, int window, int code, int speed_flag = 0, int a1 = 0, int a2 = 0) {
  host->Ptz().ViscaCommand(ptz_command(window, code, speed_flag, a1, a2));
}

}  // namespace

// ---- PTZ_Button ----

PTZ_Button::PTZ_Button(int x, int y, int w, int h, const char* label, int code, const char* name, int window,
                       PtzPanelHost* host)
    : MyButton(x, y, w, h, label), code_(code), name_(name), window_(window), host_(host) {
  // Pressing and releasing act; the toolkit's callback has nothing to add.
  callback([](Fl_Widget*, void*) {});
}

// Removing the timeout keeps a pending shortcut release from reaching a destroyed button.
PTZ_Button::~PTZ_Button() { Fl::remove_timeout(release_shortcut, this); }

void PTZ_Button::Press() { send(host_, window_, code_); }

void PTZ_Button::Release() {
  // Codes for which release_code gives 0 send nothing on release.
  if (const int stop = release_code(code_)) send(host_, window_, stop);
}

void PTZ_Button::release_shortcut(void* button) { static_cast<PTZ_Button*>(button)->Release(); }

int PTZ_Button::handle(int event) {
  switch (event) {
    case FL_PUSH:
      if (Fl::event_button() == FL_LEFT_MOUSE) {
        // held_ records that this button sent the press, so only its own left press produces a
        // release stop.
        held_ = true;
        Press();
      }
      return MyButton::handle(event);
    case FL_RELEASE: {
      // The base class sees the release first, and the stop goes out whatever it returns.
      const int taken = MyButton::handle(event);
      if (held_) {
        held_ = false;
        Release();
      }
      return taken;
    }
    case FL_SHORTCUT:
      EnsureStored();
      // No shortcut, or a different key, leaves the event for other widgets.
      if (!shortcut() || !Fl::test_shortcut(shortcut())) return 0;
      Press();
      // A repeated shortcut restarts the 0.1 s wait instead of queuing a second release, so key
      // repeat keeps the motion going until 0.1 s after the last press.
      Fl::remove_timeout(release_shortcut, this);
      Fl::add_timeout(0.1, release_shortcut, this);
      return 1;
    default:
      return MyButton::handle(event);
  }
}

// ---- PanTiltJoystick ----

PanTiltJoystick::PanTiltJoystick(int x, int y, int window, PtzPanelHost* host)
    : Fl_Widget(x, y, ui_px(kSize), ui_px(kSize)), window_(window), host_(host) {
  box(FL_FLAT_BOX);
  color(kSlotBackground);
}

void PanTiltJoystick::Move() {
  const JoystickCommand c = joystick_command(dx_, dy_);
  if (c.code) send(host_, window_, c.code, 2, c.pan_speed, c.tilt_speed);
}

int PanTiltJoystick::handle(int event) {
  const int cx = x() + w() / 2, cy = y() + h() / 2;
  switch (event) {
    case FL_ENTER:
    case FL_LEAVE:
      return 1;
    case FL_PUSH:
      // Only a press on the knob takes it.
      if (Fl::event_button() == FL_LEFT_MOUSE && std::abs(Fl::event_x() - cx - dx_) <= 5 &&
          std::abs(Fl::event_y() - cy - dy_) <= 5)
        grabbed_ = true;
      // Every press is consumed, so a miss on the knob does not start the panel's drag.
      return 1;
    case FL_DRAG:
      if (!grabbed_) return 1;
      // The pointer is clamped to the widget: in a 70-pixel box, dx runs from -35 to 34.
      dx_ = std::min(std::max(Fl::event_x(), x()), x() + w() - 1) - cx;
      dy_ = std::min(std::max(Fl::event_y(), y()), y() + h() - 1) - cy;
      redraw();
      // Each drag step sends a new command with speeds taken from the offset.
      Move();
      return 1;
    case FL_RELEASE:
      if (!grabbed_) return 1;
      grabbed_ = false;
      dx_ = dy_ = 0;
      redraw();
      // Letting go always sends the pan-tilt stop, even when the knob never moved.
      send(host_, window_, kPtzPanTiltStop);
      return 1;
    default:
      return Fl_Widget::handle(event);
  }
}

void PanTiltJoystick::draw() {
  draw_box();
  const int cx = x() + w() / 2, cy = y() + h() / 2;
  fl_color(kSlotGray);
  fl_line(x() + 2, cy, x() + w() - 3, cy);
  fl_line(cx, y() + 2, cx, y() + h() - 3);
  fl_color(kSlotForeground);
  fl_rect(x(), y(), w(), h());
  const int r = 5;
  fl_color(grabbed_ ? kSlotHighlight : kSlotForeground);
  // The knob is an 11-pixel disc at the offset, matching the 5-pixel grab tolerance in handle.
  fl_pie(cx + dx_ - r, cy + dy_ - r, 2 * r + 1, 2 * r + 1, 0, 360);
}
