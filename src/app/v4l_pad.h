// The V4L pad of a thumbnail: eight direction buttons around an empty centre, then "Zoom" in/out and
// "Focus" far/near, steering the slot's capture device through its node's motor controls.
#pragma once
#include <FL/Fl_Group.H>

#include <string>

#include "ui/my_button.h"

class Camera;
class ThumbGroup;

// One pad button: a direction runs while pressed; zoom and focus step every 0.01 s while held.
class V4L_Button : public MyButton {
 public:
  enum Action { UpLeft, Up, UpRight, Left, Right, DownLeft, Down, DownRight, ZoomIn, ZoomOut, FocusFar, FocusNear };

  V4L_Button(int x, int y, int w, int h, const char* label, ThumbGroup* group, Action action);
  ~V4L_Button() override;
  int handle(int event) override;

  // The source in the thumbnail group's slot; null when there is none.
  Camera* Source() const;

  ThumbGroup* const group;
  const Action action;
  int zoom_held = 0, focus_held = 0;  // set by a press, cleared by every release

 protected:
  std::string PathLabel() const override;

 private:
  void Press(Camera& source);
  void Release(Camera& source);
};

// The pad's group, hidden until the thumbnail finds a node that answers (ThumbGroup::UpdateButtons).
class V4lPad : public Fl_Group {
 public:
  V4lPad(int x, int y, ThumbGroup* group);
  // The button doing `action`.
  V4L_Button* Button(V4L_Button::Action action) const { return buttons_[action]; }

  static constexpr int kWidth = 80, kHeight = 36;

 private:
  V4L_Button* buttons_[12] = {};
};

// The hold timers: one step of the held button's source, again 0.01 s later while its flag is 1.
void v4l_zoom_in_cb(void* button);
void v4l_zoom_out_cb(void* button);
void v4l_focus_far_cb(void* button);
void v4l_focus_near_cb(void* button);
