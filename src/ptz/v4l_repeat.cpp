// The V4L repeat timer of a source. The camera control's worker never starts it itself: its request
// reaches the interface thread first, so the timer, the source table and the source's removal all
// live on one thread, and no timer outlives its source.
#include "ptz/v4l_repeat.h"

#include <FL/Fl.H>

#include "sources/camera.h"

namespace {
constexpr double kRepeatPeriod = 0.01;
}  // namespace

void v4l_repeat_request(Camera& camera) {
  if (!Fl::has_timeout(v4l_repeat_command, &camera)) Fl::add_timeout(kRepeatPeriod, v4l_repeat_command, &camera);
}

void v4l_repeat_forget(Camera& camera) { Fl::remove_timeout(v4l_repeat_command, &camera); }

void v4l_repeat_command(void* data) {
  Camera* camera = static_cast<Camera*>(data);
  const int code = camera->v4l_repeat_code.load();
  if (code == 0) return;  // the repetition ends at its first run after the code was cleared
  camera->V4L_Command(code);
  Fl::repeat_timeout(kRepeatPeriod, v4l_repeat_command, camera);
}
