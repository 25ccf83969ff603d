// A source's camera motor controls: the Camera members that steer its device node, delegating to the
// V4L control writes and to the repeat timer.
#include "sources/camera.h"

#include "ptz/v4l_repeat.h"

void Camera::V4L_Motion(int flags) { v4l_motion(path, v4l_notice, flags); }

void Camera::V4L_Command(int move_code) { v4l_command(path, v4l_notice, move_code); }

void Camera::V4L_RepeatCommand(int move_code) {
  v4l_repeat_code.store(move_code);
  v4l_repeat_request(*this);
}

bool Camera::V4L_Test() const { return v4l_focus_test(path); }

bool Camera::V4L_Test2() const { return v4l_answers_query(path); }

bool v4l_fallback_ok(const Camera& camera) {
  return camera.kind == SourceKind::Capture && camera.V4L_Test2();
}
