// Camera motor controls through a device node's V4L2 control interface. Every call opens the node
// non-blocking (a node held elsewhere must never stall the interface or the PTZ worker) and closes it
// again, so that nothing is held between presses.
#include "ptz/v4l_control.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/clock.h"
#include "sources/v4l_device.h"

static_assert(static_cast<uint32_t>(V4lControl::ExposureAuto) == V4L2_CID_EXPOSURE_AUTO);
static_assert(static_cast<uint32_t>(V4lControl::FocusAbsolute) == V4L2_CID_FOCUS_ABSOLUTE);
static_assert(static_cast<uint32_t>(V4lControl::FocusAuto) == V4L2_CID_FOCUS_AUTO);
static_assert(static_cast<uint32_t>(V4lControl::ZoomAbsolute) == V4L2_CID_ZOOM_ABSOLUTE);
static_assert(static_cast<uint32_t>(V4lControl::ZoomContinuous) == V4L2_CID_ZOOM_CONTINUOUS);
static_assert(static_cast<uint32_t>(V4lControl::PanSpeed) == V4L2_CID_PAN_SPEED);
static_assert(static_cast<uint32_t>(V4lControl::TiltSpeed) == V4L2_CID_TILT_SPEED);

namespace {

// A device that interrupts every call would otherwise keep the caller (the interface thread or the
// PTZ worker) in the loop for ever.
constexpr int kMaxAttempts = 100;

class Node {
 public:
  Node(const std::string& path, int mode) : io_(v4l_io()) {
    fd_ = io_.open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
  }
  ~Node() {
    if (fd_ >= 0) io_.close(fd_);
  }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // Issues `request`, again when it is interrupted; false when it failed.
  bool Call(unsigned long request, void* argument) {
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
      errno = 0;
      if (io_.ioctl(fd_, request, argument) >= 0) return true;
      if (errno != EINTR) return false;
    }
    return false;
  }

  void Set(V4lControl control, int value) {
    v4l2_control c{};
    c.id = static_cast<uint32_t>(control);
    c.value = value;
    Call(VIDIOC_S_CTRL, &c);  // a camera without the control, or refusing the value, is no error
  }

  bool Get(V4lControl control, int& value) {
    v4l2_control c{};
    c.id = static_cast<uint32_t>(control);
    if (!Call(VIDIOC_G_CTRL, &c)) return false;
    value = c.value;
    return true;
  }

 private:
  V4lIo io_;  // a copy: the node is closed through the layer it was opened with
  int fd_ = -1;
};

// Opens the node for a command, saying so (within the notice's limit) when it does not open.
bool open_for_command(Node& node, const std::string& path, V4lOpenNotice& notice) {
  if (node.IsOpen()) return true;
  if (notice.Allow(monotonic_ms()))
    std::fprintf(stderr, "Error: Camera at [%s] failed to open for V4L commands.\n", path.c_str());
  return false;
}

// Sets `control` to its current value plus `delta`; nothing when the value cannot be read.
void step(Node& node, V4lControl control, int delta) {
  int value = 0;
  if (node.Get(control, value)) node.Set(control, value + delta);
}

}  // namespace

bool V4lOpenNotice::Allow(int64_t now_ms) {
  int64_t last = last_ms_.load();
  while (last == INT64_MIN || now_ms - last >= 1000) {
    if (last_ms_.compare_exchange_weak(last, now_ms)) return true;
  }
  return false;
}

void v4l_write_control(const std::string& path, V4lOpenNotice& notice, V4lControl control, int value) {
  Node node(path, O_WRONLY);
  if (open_for_command(node, path, notice)) node.Set(control, value);
}

void v4l_motion(const std::string& path, V4lOpenNotice& notice, int flags) {
  Node node(path, O_WRONLY);
  if (!open_for_command(node, path, notice)) return;
  if (flags == 0) {
    node.Set(V4lControl::PanSpeed, 0);
    node.Set(V4lControl::TiltSpeed, 0);
    node.Set(V4lControl::ZoomContinuous, 0);
    return;
  }
  if (flags & kV4lPanRight) node.Set(V4lControl::PanSpeed, 1);
  if (flags & kV4lPanLeft) node.Set(V4lControl::PanSpeed, -1);
  if (flags & kV4lTiltUp) node.Set(V4lControl::TiltSpeed, 1);
  if (flags & kV4lTiltDown) node.Set(V4lControl::TiltSpeed, -1);
  if (flags & kV4lZoomIn) node.Set(V4lControl::ZoomContinuous, 1);
  if (flags & kV4lZoomOut) node.Set(V4lControl::ZoomContinuous, -1);
}

void v4l_command(const std::string& path, V4lOpenNotice& notice, int move_code) {
  switch (move_code) {
    case kV4lStop:
      v4l_motion(path, notice, 0);
      return;
    case kV4lRight:
      v4l_write_control(path, notice, V4lControl::PanSpeed, 1);
      return;
    case kV4lLeft:
      v4l_write_control(path, notice, V4lControl::PanSpeed, -1);
      return;
    case kV4lDown:
      v4l_write_control(path, notice, V4lControl::TiltSpeed, -1);
      return;
    case kV4lUp:
      v4l_write_control(path, notice, V4lControl::TiltSpeed, 1);
      return;
    case kV4lZoomOutStep:
    case kV4lZoomInStep:
    case kV4lFocusFarStep:
    case kV4lFocusNearStep:
    case kV4lAutofocusToggle:
      break;
    default:
      return;
  }
  // The steps read a value and write the next one on the same node.
  Node node(path, O_RDWR);
  if (!open_for_command(node, path, notice)) return;
  switch (move_code) {
    case kV4lZoomOutStep:
      step(node, V4lControl::ZoomAbsolute, -1);
      break;
    case kV4lZoomInStep:
      step(node, V4lControl::ZoomAbsolute, 1);
      break;
    case kV4lFocusFarStep:
    case kV4lFocusNearStep:
      // A manual focus step would be undone at once by the camera's autofocus.
      node.Set(V4lControl::FocusAuto, 0);
      step(node, V4lControl::FocusAbsolute, move_code == kV4lFocusFarStep ? -1 : 1);
      break;
    case kV4lAutofocusToggle: {
      int on = 0;
      if (node.Get(V4lControl::FocusAuto, on)) node.Set(V4lControl::FocusAuto, on != 0 ? 0 : 1);
      break;
    }
  }
}

bool v4l_read_control(const std::string& path, V4lControl control, int& value) {
  Node node(path, O_RDONLY);
  return node.IsOpen() && node.Get(control, value);
}

bool v4l_focus_test(const std::string& path) {
  int focus = -1;
  return v4l_read_control(path, V4lControl::FocusAbsolute, focus) && focus >= 0;
}

bool v4l_answers_query(const std::string& path) {
  Node node(path, O_RDONLY);
  if (!node.IsOpen()) return false;
  v4l2_capability cap;
  std::memset(&cap, 0, sizeof cap);
  return node.Call(VIDIOC_QUERYCAP, &cap);
}
