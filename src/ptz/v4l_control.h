// Camera motor controls of a Video4Linux2 device node (pan and tilt speed, continuous zoom, zoom and
// focus steps, autofocus) written through the replaceable V4lIo layer. No toolkit: the thumbnail pad,
// the repeat timer and the PTZ fallback all come through here.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// The camera-class controls used here (their V4L2 ids).
enum class V4lControl : uint32_t {
  ExposureAuto = 0x009a0901,
  FocusAbsolute = 0x009a090a,
  FocusAuto = 0x009a090c,
  ZoomAbsolute = 0x009a090d,
  ZoomContinuous = 0x009a090f,
  PanSpeed = 0x009a0920,
  TiltSpeed = 0x009a0921,
};

// Motion flags of v4l_motion; several may be combined.
enum V4lMotionFlag : int {
  kV4lPanRight = 1,
  kV4lPanLeft = 2,
  kV4lTiltDown = 4,
  kV4lTiltUp = 8,
  kV4lZoomOut = 0x10,
  kV4lZoomIn = 0x20,
};

// Move codes of v4l_command.
enum V4lMoveCode : int {
  kV4lStop = 0,
  kV4lRight = 1,
  kV4lLeft = 2,
  kV4lDown = 4,
  kV4lUp = 8,
  kV4lZoomOutStep = 16,
  kV4lZoomInStep = 32,
  kV4lFocusFarStep = 64,
  kV4lFocusNearStep = 128,
  kV4lAutofocusToggle = 256,
};

// The limit on the message that a source's node does not open: at most one line a second. Each source
// owns one; the interface thread and the PTZ worker may both report through it.
class V4lOpenNotice {
 public:
  // True when a line may be printed at `now_ms` (and then counts it as printed).
  bool Allow(int64_t now_ms);

 private:
  std::atomic<int64_t> last_ms_{INT64_MIN};
};

// Writes one control: opens `path` write-only, sets `control` to `value` (an interrupted write is
// issued again, at most 100 times in all; other failures are ignored) and closes the node. A node that
// does not open is reported through `notice`, and nothing is written.
void v4l_write_control(const std::string& path, V4lOpenNotice& notice, V4lControl control, int value);

// Opens the node once and writes, in this order, for each flag present: pan +1, pan -1, tilt +1,
// tilt -1, continuous zoom +1, continuous zoom -1. Flags 0 write 0 to pan speed, tilt speed and
// continuous zoom, in that order.
void v4l_motion(const std::string& path, V4lOpenNotice& notice, int flags);

// One step of a motion by move code: 0 all motion off; 1, 2, 4, 8 one speed write (right, left, down,
// up); 16, 32 the absolute zoom -1 / +1; 64, 128 autofocus off, then the absolute focus -1 (far) /
// +1 (near); 256 toggles autofocus. A step whose value cannot be read writes nothing; any other code
// does nothing.
void v4l_command(const std::string& path, V4lOpenNotice& notice, int move_code);

// Reads a control's value through a read-only open; false when the node does not open or the read fails.
bool v4l_read_control(const std::string& path, V4lControl control, int& value);

// True when the node's absolute focus reads 0 or more.
bool v4l_focus_test(const std::string& path);
// True when the node opens read-only and answers the capability query.
bool v4l_answers_query(const std::string& path);
