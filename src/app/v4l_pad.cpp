// The V4L pad's buttons: what a press and a release do, and the hold timers of zoom and focus.
#include "app/v4l_pad.h"

#include <FL/Fl.H>

#include "app/my_win.h"
#include "app/thumbnail_panel.h"
#include "sources/camera.h"
#include "ui/palette.h"

namespace {

constexpr double kHoldPeriod = 0.01;

struct PadRow {
  V4L_Button::Action action;
  int column, row;  // grid position; columns 3 and 4 are the zoom and focus columns
  const char* label;
  const char* tooltip;
  const char* path;
  int motion;  // flags written on press by the direction rows
};

constexpr PadRow kRows[] = {
    {V4L_Button::UpLeft, 0, 0, "@7>", "Move up and left using v4l controls", "v4l up left", kV4lPanLeft | kV4lTiltUp},
    {V4L_Button::Up, 1, 0, "@8>", "Move up using v4l controls", "v4l up", kV4lTiltUp},
    {V4L_Button::UpRight, 2, 0, "@9>", "Move up and right using v4l controls", "v4l up right", kV4lPanRight | kV4lTiltUp},
    {V4L_Button::Left, 0, 1, "@4>", "Move left using v4l controls", "v4l left", kV4lPanLeft},
    {V4L_Button::Right, 2, 1, "@6>", "Move right using v4l controls", "v4l right", kV4lPanRight},
    {V4L_Button::DownLeft, 0, 2, "@1>", "Move down and left using v4l controls", "v4l down left", kV4lPanLeft | kV4lTiltDown},
    {V4L_Button::Down, 1, 2, "@2>", "Move down using v4l controls", "v4l down", kV4lTiltDown},
    {V4L_Button::DownRight, 2, 2, "@3>", "Move down and right using v4l controls", "v4l down right", kV4lPanRight | kV4lTiltDown},
    {V4L_Button::ZoomIn, 3, 0, "Zoom", "Zoom in using v4l controls", "v4l zoom in", 0},
    {V4L_Button::ZoomOut, 3, 1, "", "Zoom out using v4l controls", "v4l zoom out", 0},
    {V4L_Button::FocusFar, 4, 0, "Focus", "Focus far using v4l controls", "v4l focus far", 0},
    {V4L_Button::FocusNear, 4, 1, "", "Focus near using v4l controls", "v4l focus near", 0},
};

// Grid cells are 12 pixels square; the zoom and focus columns are 21 wide, their buttons 18 high; one
// pixel of each stays empty, so that the flat buttons stand apart.
constexpr int kCell = 12, kColumnX[] = {0, 12, 24, 37, 59}, kColumnW = 21, kColumnH = 18;

const PadRow& row_of(V4L_Button::Action action) {
  for (const PadRow& r : kRows)
    if (r.action == action) return r;
  return kRows[0];
}

// One run of a hold timer: ends when the flag was cleared or the slot has no source; otherwise steps.
void hold_step(void* data, bool zoom, int move_code, Fl_Timeout_Handler self) {
  auto* button = static_cast<V4L_Button*>(data);
  if ((zoom ? button->zoom_held : button->focus_held) != 1) return;
  Camera* source = button->Source();
  if (!source) return;
  source->V4L_Command(move_code);
  Fl::repeat_timeout(kHoldPeriod, self, data);
}

}  // namespace

void v4l_zoom_in_cb(void* button) { hold_step(button, true, kV4lZoomInStep, v4l_zoom_in_cb); }
void v4l_zoom_out_cb(void* button) { hold_step(button, true, kV4lZoomOutStep, v4l_zoom_out_cb); }
void v4l_focus_far_cb(void* button) { hold_step(button, false, kV4lFocusFarStep, v4l_focus_far_cb); }
void v4l_focus_near_cb(void* button) { hold_step(button, false, kV4lFocusNearStep, v4l_focus_near_cb); }

namespace {

Fl_Timeout_Handler hold_timer(V4L_Button::Action action) {
  switch (action) {
    case V4L_Button::ZoomIn: return v4l_zoom_in_cb;
    case V4L_Button::ZoomOut: return v4l_zoom_out_cb;
    case V4L_Button::FocusFar: return v4l_focus_far_cb;
    case V4L_Button::FocusNear: return v4l_focus_near_cb;
    default: return nullptr;
  }
}

}  // namespace

V4L_Button::V4L_Button(int x, int y, int w, int h, const char* label, ThumbGroup* owner, Action what)
    : MyButton(x, y, w, h, label), group(owner), action(what) {}

V4L_Button::~V4L_Button() {
  if (Fl_Timeout_Handler timer = hold_timer(action)) Fl::remove_timeout(timer, this);
}

Camera* V4L_Button::Source() const {
  return group && group->window ? group->window->Sources().At(group->slot) : nullptr;
}

std::string V4L_Button::PathLabel() const { return row_of(action).path; }

int V4L_Button::handle(int event) {
  // A right press belongs to the button's own menu and starts nothing.
  if ((event == FL_PUSH || event == FL_RELEASE) && Fl::event_button() != FL_RIGHT_MOUSE) {
    Camera* source = Source();
    if (event == FL_PUSH && source) Press(*source);
    if (event == FL_RELEASE) {
      if (source) Release(*source);
      zoom_held = 0;
      focus_held = 0;
    }
  }
  return MyButton::handle(event);
}

void V4L_Button::Press(Camera& source) {
  switch (action) {
    case Up:
      source.V4L_Command(kV4lUp);  // one control write
      break;
    case ZoomIn:
    case ZoomOut:
      zoom_held = 1;
      Fl::remove_timeout(hold_timer(action), this);  // a quick second press keeps one timer
      Fl::add_timeout(kHoldPeriod, hold_timer(action), this);
      break;
    case FocusFar:
    case FocusNear:
      focus_held = 1;
      Fl::remove_timeout(hold_timer(action), this);
      Fl::add_timeout(kHoldPeriod, hold_timer(action), this);
      break;
    default:
      source.V4L_Motion(row_of(action).motion);
      break;
  }
}

void V4L_Button::Release(Camera& source) {
  // A pan or tilt runs in the camera until a zero write; focus steps stop with their timer.
  if (action != FocusFar && action != FocusNear) source.V4L_Motion(0);
}

V4lPad::V4lPad(int x, int y, ThumbGroup* group) : Fl_Group(x, y, kWidth, kHeight) {
  box(FL_NO_BOX);
  for (const PadRow& r : kRows) {
    const bool grid = r.column < 3;
    const int bx = x + kColumnX[r.column];
    const int by = y + (grid ? r.row * kCell : r.row * kColumnH);
    auto* b = new V4L_Button(bx, by, (grid ? kCell : kColumnW) - 1, (grid ? kCell : kColumnH) - 1, r.label, group, r.action);
    b->tooltip(r.tooltip);
    b->labelsize(7);
    b->box(FL_FLAT_BOX);
    b->color(kSlotDarkGray);
    b->labelcolor(kSlotForeground);
    buttons_[r.action] = b;
  }
  end();
  hide();
}
