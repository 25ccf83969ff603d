// Moves a repeat start from whichever thread asked to the interface thread. Sources are named by their
// run-wide id while the request travels, so a source removed in the meantime is never touched.
#include "ptz/v4l_repeat.h"

#include <FL/Fl.H>

#include <mutex>
#include <set>
#include <unordered_map>

#include "sources/camera.h"

namespace {

constexpr double kRepeatPeriod = 0.01;

std::mutex& repeat_mutex() {
  static std::mutex m;
  return m;
}
// Requests not yet taken up by the interface thread, by source id (protected by repeat_mutex).
std::unordered_map<int, Camera*>& pending() {
  static std::unordered_map<int, Camera*> p;
  return p;
}
// Sources whose timer may be armed (protected by repeat_mutex; changed on the interface thread).
std::set<const Camera*>& armed() {
  static std::set<const Camera*> a;
  return a;
}

void take_requests(void*) {
  std::unordered_map<int, Camera*> requests;
  {
    std::lock_guard<std::mutex> lock(repeat_mutex());
    requests.swap(pending());
    for (const auto& r : requests) armed().insert(r.second);
  }
  // Sources are removed only on this thread, and a removed one left the pending list under the lock:
  // every source taken here still exists.
  for (const auto& r : requests)
    if (!Fl::has_timeout(v4l_repeat_command, r.second)) Fl::add_timeout(kRepeatPeriod, v4l_repeat_command, r.second);
}

}  // namespace

void v4l_repeat_request(Camera& camera) {
  {
    std::lock_guard<std::mutex> lock(repeat_mutex());
    pending()[camera.id] = &camera;
  }
  Fl::awake(take_requests, nullptr);
}

void v4l_repeat_forget(Camera& camera) {
  bool was_armed;
  {
    std::lock_guard<std::mutex> lock(repeat_mutex());
    pending().erase(camera.id);
    was_armed = armed().erase(&camera) > 0;
  }
  if (was_armed) Fl::remove_timeout(v4l_repeat_command, &camera);
}

void v4l_repeat_command(void* data) {
  Camera* camera = static_cast<Camera*>(data);
  const int code = camera->v4l_repeat_code.load();
  if (code == 0) return;  // the repetition ends at its first run after the code was cleared
  camera->V4L_Command(code);
  Fl::repeat_timeout(kRepeatPeriod, v4l_repeat_command, camera);
}
