// The camera control's mailbox, worker and command execution (see ptz_control.h).
#include "ptz/ptz_control.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/clock.h"

namespace {

// Covers the eight pan-tilt directions; every other code goes to the switch in DoCommand.
bool is_direction(int code) {
  switch (code) {
    case kPtzUp: case kPtzDown: case kPtzRight: case kPtzUpRight: case kPtzDownRight:
    case kPtzLeft: case kPtzUpLeft: case kPtzDownLeft:
      return true;
    default:
      return false;
  }
}

// The horizontal flag swaps the code pairs 4/8, 5/9 and 6/10; the vertical flag then swaps 1/2,
// 5/6 and 9/10. With both flags set, 5 becomes 9 and then 10. Codes outside these pairs pass
// unchanged.
int reversed(int code, bool horizontal, bool vertical) {
  if (horizontal) {
    switch (code) {
      case 4: code = 8; break;
      case 8: code = 4; break;
      case 5: code = 9; break;
      case 9: code = 5; break;
      case 6: code = 10; break;
      case 10: code = 6; break;
      default: break;
    }
  }
  if (vertical) {
    switch (code) {
      case 1: code = 2; break;
      case 2: code = 1; break;
      case 5: code = 6; break;
      case 6: code = 5; break;
      case 9: code = 10; break;
      case 10: code = 9; break;
      default: break;
    }
  }
  return code;
}

// Only direction codes reach here, through is_direction or a non-zero nudge_direction, so the
// default branch serves kPtzDownLeft.
visca::Message drive(int code, int camera, int ps, int ts) {
  switch (code) {
    case kPtzUp: return visca::set_pantilt_up(camera, ps, ts);
    case kPtzDown: return visca::set_pantilt_down(camera, ps, ts);
    case kPtzRight: return visca::set_pantilt_right(camera, ps, ts);
    case kPtzUpRight: return visca::set_pantilt_upright(camera, ps, ts);
    case kPtzDownRight: return visca::set_pantilt_downright(camera, ps, ts);
    case kPtzLeft: return visca::set_pantilt_left(camera, ps, ts);
    case kPtzUpLeft: return visca::set_pantilt_upleft(camera, ps, ts);
    default: return visca::set_pantilt_downleft(camera, ps, ts);
  }
}

// The V4L move code of a pan-tilt direction, 0 for the diagonals.
int v4l_move_code(int code) {
  switch (code) {
    case kPtzUp: return 8;
    case kPtzDown: return 4;
    case kPtzRight: return 1;
    case kPtzLeft: return 2;
    default: return 0;
  }
}

// The direction of a relative move's failed-request nudge, 0 when the offset is not one of the eight.
int nudge_direction(int x, int y) {
  struct Nudge {
    int x, y, code;
  };
  static const Nudge kNudges[] = {{0, 10, kPtzUp},     {10, 10, kPtzUpRight},    {10, 0, kPtzRight},
                                  {10, -10, kPtzDownRight}, {0, -10, kPtzDown}, {-10, -10, kPtzDownLeft},
                                  {-10, 0, kPtzLeft},  {-10, 10, kPtzUpLeft}};
  // Example: an offset of (10, -10) gives kPtzDownRight, while (5, 0) matches no row and gives 0,
  // so there is no nudge.
  for (const Nudge& n : kNudges)
    if (n.x == x && n.y == y) return n.code;
  return 0;
}

}  // namespace

// When the pipe cannot be made, both ends are -1. Links then open with no stop descriptor, and
// StopWorker skips its write.
PtzControl::PtzControl() {
  if (pipe2(stop_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
}

// The worker is stopped before the links are destroyed, so no exchange is running on a link as it
// goes. The pipe closes after the links, which were opened with its read end.
PtzControl::~PtzControl() {
  StopWorker();
  interfaces_.clear();
  for (int fd : stop_pipe_)
    if (fd >= 0) close(fd);
}

int PtzControl::AddInterface(const std::string& address, const std::string& local) {
  // Returns the new interface's index, or -1 once kMaxPtzInterfaces interfaces exist.
  if (static_cast<int>(interfaces_.size()) >= kMaxPtzInterfaces) return -1;
  interfaces_.emplace_back();
  interfaces_.back().address = address;
  interfaces_.back().local = local;
  return static_cast<int>(interfaces_.size()) - 1;
}

PtzInterface* PtzControl::Interface(int n) {
  return n >= 0 && n < static_cast<int>(interfaces_.size()) ? &interfaces_[static_cast<size_t>(n)] : nullptr;
}

bool PtzControl::TestPort(const std::string& address, const std::string& local, const ViscaTimeouts& timeouts) {
  std::string why;
  // A throwaway link with no stop descriptor, closed when this returns.
  auto link = ViscaLink::Open(address, local, -1, &why, timeouts);
  if (!link) return false;
  if (link->no_reply()) return true;  // nothing will ever answer: opening is the test
  int camera = 1;
  if (link->transport() == ViscaTransport::Serial) {
    int count = 0;
    // On a serial chain, the camera numbered by the count (the last one) is the one asked.
    if (link->SetAddress(&count) == 0 && count > 0) camera = count;
  }
  visca::CameraInfo info;
  // The port passes only when both the clear and the camera-information inquiry return 0.
  return link->Command(visca::clear(camera)) == 0 && link->GetCameraInfo(camera, &info) == 0;
}

bool PtzControl::OpenInterface(int n) {
  PtzInterface* in = Interface(n);
  if (!in) return false;
  std::string why;
  // The real link is opened only after the test passes, and it gets the stop pipe, so StopWorker
  // can cut its exchanges short.
  if (TestPort(in->address, in->local, timeouts_))
    in->link = ViscaLink::Open(in->address, in->local, stop_pipe_[0], &why, timeouts_);
  if (!in->link) {
    std::fprintf(stderr, "Error: Cannot open VISCA device at: [%s]\n", in->address.c_str());
    if (status_hook_) status_hook_("Error: Cannot open VISCA device");
    return false;
  }
  // A no-reply link or a non-serial link is treated as one camera.
  in->camera_count = 1;
  if (in->link->transport() == ViscaTransport::Serial && !in->link->no_reply()) {
    int count = 0;
    // The count is capped at kPtzCameraSlots; a failed or zero answer leaves the single camera set
    // above.
    if (in->link->SetAddress(&count) == 0 && count > 0) in->camera_count = std::min(count, kPtzCameraSlots);
  }
  // Slot k is camera k + 1 of the chain; slots beyond the chain hold no camera.
  for (int k = 0; k < kPtzCameraSlots; ++k) in->cameras[static_cast<size_t>(k)].address = k < in->camera_count ? k + 1 : 0;
  if (status_hook_) in->link->SetSilenceHook(status_hook_);
  return true;
}

// Returns null for a window out of range, an interface that is missing or not open, a slot out of
// range, or a slot whose address is 0. It takes no lock itself; ApplySlider calls it while holding
// state_mutex_.
PtzCameraRecord* PtzControl::Camera(int window) {
  if (window < 0 || window >= kPtzPanels) return nullptr;
  const PtzPanelState& p = panels_[static_cast<size_t>(window)];
  PtzInterface* in = Interface(p.interface);
  if (!in || !in->link || p.slot < 0 || p.slot >= kPtzCameraSlots) return nullptr;
  PtzCameraRecord* record = &in->cameras[static_cast<size_t>(p.slot)];
  return record->address > 0 ? record : nullptr;
}

ViscaLink* PtzControl::Link(int window) {
  if (window < 0 || window >= kPtzPanels) return nullptr;
  PtzInterface* in = Interface(panels_[static_cast<size_t>(window)].interface);
  return in ? in->link.get() : nullptr;
}

PtzState PtzControl::State() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return state_;
}

void PtzControl::ApplySlider(int window, double v) {
  if (window < 0 || window >= kPtzPanels) return;
  std::lock_guard<std::mutex> lock(state_mutex_);
  PtzPanelState& p = panels_[static_cast<size_t>(window)];
  // The slider is clamped to 0.01..1. For zoom speed, 0.5 gives trunc(20.48) = 20, and 1.0 gives
  // 40, capped to 39; a non-zero override replaces the computed value.
  p.slider = std::min(std::max(v, 0.01), 1.0);
  if (p.zoom_speed_mode) {
    p.zoom_speed = p.zoom_speed_override != 0 ? p.zoom_speed_override
                                              : std::min(static_cast<int>(std::trunc(p.slider * 40.959)), 39);
    return;
  }
  const PtzCameraRecord* c = Camera(window);
  if (!c) return;
  // Pan and tilt speeds scale the camera's maxima: slider 0.5 with a maximum of 24 gives 12. Focus
  // speed runs 0..4. Without a camera, only the slider is stored.
  p.pan_speed = std::trunc(p.slider * c->max_pan_speed);
  p.tilt_speed = std::trunc(p.slider * c->max_tilt_speed);
  p.focus_speed = static_cast<int>(std::trunc(p.slider * 4));
}

// ---- Mailbox and worker ----

void PtzControl::ViscaCommand(const PtzCommand& command) {
  // Position requests are dropped while another thread holds the mailbox or the worker is busy, so
  // a stream of them never piles up behind a slow camera. Any other command waits for the lock.
  // The mailbox holds one command, so a newer one replaces one not yet taken.
  if (command.code == kPtzRelative || command.code == kPtzAbsolute) {
    std::unique_lock<std::mutex> lock(mailbox_mutex_, std::try_to_lock);
    if (!lock.owns_lock() || busy_) return;
    mailbox_ = command;
    pending_ = true;
  } else {
    std::lock_guard<std::mutex> lock(mailbox_mutex_);
    mailbox_ = command;
    pending_ = true;
  }
  mailbox_cv_.notify_one();
}

// True while a command waits, the worker is running something, or jobs are queued.
bool PtzControl::Pending() {
  std::lock_guard<std::mutex> lock(mailbox_mutex_);
  return pending_ || busy_ || !jobs_.empty();
}

// Jobs queue in order; the worker takes one only when no command is pending.
void PtzControl::Post(std::function<void(PtzControl&)> job) {
  {
    std::lock_guard<std::mutex> lock(mailbox_mutex_);
    jobs_.push_back(std::move(job));
  }
  mailbox_cv_.notify_one();
}

size_t PtzControl::QueuedJobs() {
  std::lock_guard<std::mutex> lock(mailbox_mutex_);
  return jobs_.size();
}

bool PtzControl::StartWorker() {
  // Returns false when a worker is already running. running_ is cleared by the worker itself when
  // it ends, or by StopWorker.
  if (running_.exchange(true)) return false;
  // A worker that ended by command 21 has returned: reap it; a stop left from the last run is read.
  if (worker_.joinable()) worker_.join();
  char drained[16];
  // The pipe is non-blocking, so read returns -1 once it is empty and the loop ends.
  while (stop_pipe_[0] >= 0 && read(stop_pipe_[0], drained, sizeof drained) > 0) {
  }
  worker_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "ptz worker");
    WorkerLoop();
  });
  return true;
}

void PtzControl::WorkerLoop() {
  for (;;) {
    PtzCommand command;
    std::function<void(PtzControl&)> job;
    {
      std::unique_lock<std::mutex> lock(mailbox_mutex_);
      // A pending command is always taken before any queued job, so jobs wait while commands keep
      // arriving.
      mailbox_cv_.wait(lock, [this] { return pending_ || !jobs_.empty(); });
      if (pending_) {
        command = mailbox_;
        mailbox_ = PtzCommand();
        pending_ = false;
        // The end command leaves with busy_ unset, before anything runs.
        if (command.code == kPtzEndWorker) break;
      } else {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Set under the lock so that Pending() reports the work from the moment it is taken until it
      // finishes.
      busy_ = true;
    }
    // Run unlocked: a slow or dead camera never holds up a sender.
    if (job) job(*this);
    else DoCommand(command);
    std::lock_guard<std::mutex> lock(mailbox_mutex_);
    busy_ = false;
  }
  {
    std::lock_guard<std::mutex> lock(mailbox_mutex_);
    // Jobs left at exit are dropped without running.
    jobs_.clear();
  }
  running_.store(false);
}

void PtzControl::StopWorker() {
  // Returns at once when no worker thread is joinable.
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mailbox_mutex_);
    // The end command overwrites whatever command was waiting, so that command never runs.
    mailbox_ = PtzCommand();
    mailbox_.code = kPtzEndWorker;
    pending_ = true;
  }
  mailbox_cv_.notify_one();
  // An exchange in progress ends at once; so do any later ones.
  if (stop_pipe_[1] >= 0 && write(stop_pipe_[1], "x", 1) < 0) {
  }
  worker_.join();
  running_.store(false);
  std::lock_guard<std::mutex> lock(mailbox_mutex_);
  jobs_.clear();
}

// ---- Camera switches and memories ----

namespace {

// What each switch sends for on and off, and the answer that reads as on.
struct ToggleCodes {
  int on, off, reads_on;
};
// Rows are indexed by the switch number 0..3 that toggle_set and toggle_get also use.
constexpr ToggleCodes kToggleCodes[4] = {{2, 3, 2}, {0, 3, 0}, {2, 3, 2}, {2, 3, 2}};

visca::Message toggle_set(int which, int camera, int value) {
  switch (which) {
    case kToggleFocusAuto: return visca::set_focus_auto(camera, value);
    case kToggleAutoExposure: return visca::set_auto_exp_mode(camera, value);
    case kToggleBacklight: return visca::set_backlight_comp(camera, value);
    // Every `which` other than the three named switches lands in this default, so callers keep it
    // within 0..3.
    default: return visca::set_dzoom(camera, value);
  }
}

visca::Message toggle_get(int which, int camera) {
  switch (which) {
    case kToggleFocusAuto: return visca::get_focus_auto(camera);
    case kToggleAutoExposure: return visca::get_auto_exp_mode(camera);
    case kToggleBacklight: return visca::get_backlight_comp(camera);
    default: return visca::get_dzoom(camera);
  }
}

}  // namespace

// Runs on the worker. It copies the panel's interface and slot under the lock, asks the camera
// with no lock held, then stores the result under the lock again.
void PtzControl::ReadToggles(int window) {
  if (window < 0 || window >= kPtzPanels) return;
  int interface, slot;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    interface = panels_[static_cast<size_t>(window)].interface;
    slot = panels_[static_cast<size_t>(window)].slot;
  }
  PtzInterface* in = Interface(interface);
  const int camera = in && slot >= 0 && slot < kPtzCameraSlots ? in->cameras[static_cast<size_t>(slot)].address : 0;
  // Each entry stays -1 when unknown (no camera, a no-reply link or a failed inquiry). Otherwise
  // it is 1 when the answer equals reads_on and 0 when it does not.
  std::array<int, 4> values{{-1, -1, -1, -1}};
  if (in && in->link && camera > 0 && !in->link->no_reply()) {
    for (int which = 0; which < 4; ++which) {
      int v = 0;
      if (in->link->GetByte(toggle_get(which, camera), &v) == 0)
        values[static_cast<size_t>(which)] = v == kToggleCodes[which].reads_on ? 1 : 0;
    }
  }
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    panels_[static_cast<size_t>(window)].toggles = values;
  }
  if (hooks_.changed) hooks_.changed(window);
}

void PtzControl::RefreshToggles(int window) {
  // The inquiries talk to the camera, so they are queued for the worker instead of running on the
  // caller's thread.
  Post([window](PtzControl& c) { c.ReadToggles(window); });
}

void PtzControl::SetToggle(int window, int which, bool on) {
  if (which < 0 || which > 3) return;
  Post([window, which, on](PtzControl& c) {
    PtzInterface* in;
    int slot;
    {
      std::lock_guard<std::mutex> lock(c.state_mutex_);
      in = c.Interface(c.panels_[static_cast<size_t>(window)].interface);
      slot = c.panels_[static_cast<size_t>(window)].slot;
    }
    const int camera = in && slot >= 0 && slot < kPtzCameraSlots ? in->cameras[static_cast<size_t>(slot)].address : 0;
    if (in && in->link && camera > 0)
      in->link->Command(toggle_set(which, camera, on ? kToggleCodes[which].on : kToggleCodes[which].off));
    // Read back after the set, so the panel shows what the camera reports.
    c.ReadToggles(window);
  });
}

// An interface or slot of -1 means the panel's own. done receives 1 when there is no camera, and
// the Command result otherwise.
void PtzControl::Memory(int window, int operation, int channel, std::function<void(int)> done, int interface,
                        int slot) {
  if (window < 0 || window >= kPtzPanels) return;
  const int want_slot = slot;
  Post([window, operation, channel, done, interface, want_slot](PtzControl& c) {
    PtzInterface* in;
    int slot_used = want_slot;
    {
      std::lock_guard<std::mutex> lock(c.state_mutex_);
      in = c.Interface(interface >= 0 ? interface : c.panels_[static_cast<size_t>(window)].interface);
      if (slot_used < 0) slot_used = c.panels_[static_cast<size_t>(window)].slot;
    }
    const int slot = slot_used;
    const int camera = in && slot >= 0 && slot < kPtzCameraSlots ? in->cameras[static_cast<size_t>(slot)].address : 0;
    int result = 1;
    if (in && in->link && camera > 0) {
      result = in->link->Command(operation == kMemorySet      ? visca::memory_set(camera, channel)
                                 : operation == kMemoryRecall ? visca::memory_recall(camera, channel)
                                                              : visca::memory_reset(camera, channel));
      // A recall moves the camera, so focus, zoom and position are all read back.
      if (operation == kMemoryRecall) c.ReadBack(window, in->link.get(), camera, true, true, true);
    }
    if (done) done(result);
    if (c.hooks_.changed) c.hooks_.changed(window);
  });
}

// ---- Executing a command ----

int PtzControl::ReadValue(ViscaLink* link, const visca::Message& inquiry, int fallback) {
  // Up to ten attempts are made; the first success is returned, and the fallback if all fail.
  int value = fallback;
  for (int i = 0; i < 10; ++i) {
    int v = 0;
    if (link->GetValue16(inquiry, &v) == 0) return v;
  }
  return value;
}

// No-reply links and missing cameras are skipped. Each value is stored under its own short lock,
// so the inquiries run with no lock held. `window` is unused.
void PtzControl::ReadBack(int window, ViscaLink* link, int camera, bool focus, bool zoom, bool position) {
  if (!link || camera <= 0 || link->no_reply()) return;
  if (focus) {
    const int v = ReadValue(link, visca::get_focus_value(camera), 0);
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_.focus_value = v;
  }
  if (zoom) {
    const int v = ReadValue(link, visca::get_zoom_value(camera), 0);
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_.zoom_value = v;
  }
  if (position) {
    int pan = 0, tilt = 0;
    for (int i = 0; i < 10; ++i)
      if (link->GetPanTilt(camera, &pan, &tilt) == 0) {
        std::lock_guard<std::mutex> lock(state_mutex_);
        state_.pan = pan;
        state_.tilt = tilt;
        break;
      }
  }
  (void)window;
}

// Runs on the worker. It works on a copy of the panel, with the command's interface and slot
// overriding the panel's, and picks speeds. It then sends either an NDI request or a VISCA
// command, calling the V4L hooks when a VISCA send fails.
void PtzControl::DoCommand(const PtzCommand& c) {
  if (c.window < 0 || c.window >= kPtzPanels) return;
  PtzPanelState panel;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    // -1 marks the speeds in use as unknown until this command sets them below.
    state_.use_pan_speed = state_.use_tilt_speed = -1;
    panel = panels_[static_cast<size_t>(c.window)];
  }
  // A panel not yet built ignores every command.
  if (!panel.built) return;
  if (c.interface >= 0) panel.interface = c.interface;
  if (c.slot >= 0) panel.slot = c.slot;
  PtzInterface* in = Interface(panel.interface);
  ViscaLink* link = in ? in->link.get() : nullptr;
  const PtzCameraRecord* record =
      link && panel.slot >= 0 && panel.slot < kPtzCameraSlots ? &in->cameras[static_cast<size_t>(panel.slot)] : nullptr;
  if (record && record->address <= 0) record = nullptr;
  const int camera = record ? record->address : 0;
  // A panel without an interface or camera sends nothing to any camera.
  auto send = [&](const visca::Message& m) { return link && camera > 0 ? link->Command(m) : 1; };

  // Speeds.
  int ps = 0, ts = 0;
  // Codes up to kPtzFocusNear with a speed_flag of 2 or more carry their speeds in a1 and a2; all
  // others derive speeds from the panel.
  if (c.code <= kPtzFocusNear && c.speed_flag >= 2) {
    ps = c.a1;
    ts = c.a2;
  } else {
    int zoom_value;
    {
      std::lock_guard<std::mutex> lock(state_mutex_);
      zoom_value = state_.zoom_value;
    }
    // A negative zoom value means none is known yet. It is read once from the camera, or taken as
    // 0 when it cannot be read.
    if (zoom_value < 0) {
      zoom_value = 0;
      if (link && camera > 0 && !link->no_reply()) zoom_value = ReadValue(link, visca::get_zoom_value(camera), 0);
      std::lock_guard<std::mutex> lock(state_mutex_);
      state_.zoom_value = zoom_value;
    }
    if (record) {
      // Recomputes the panel's speeds from its slider and the camera's maxima, then takes a fresh
      // copy of the panel.
      ApplySlider(c.window, panel.slider);
      std::lock_guard<std::mutex> lock(state_mutex_);
      panel = panels_[static_cast<size_t>(c.window)];
    }
    double factor = 1;
    // In zoom-speed mode, pan and tilt slow down as the lens zooms in. Zoom 8192 gives a factor of
    // 0.5, so a pan speed of 18 becomes 9; at 16384 and above the factor is 0.
    if (panel.zoom_speed_mode) factor = std::max((16384.0 - std::max(zoom_value, 1)) / 16384.0, 0.0);
    ps = std::max(static_cast<int>(std::trunc(panel.pan_speed * factor)), 0);
    ts = std::max(static_cast<int>(std::trunc(panel.tilt_speed * factor)), 0);
  }
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_.use_pan_speed = ps;
    state_.use_tilt_speed = ts;
  }
  // Speeds sent are 1 up to what the camera can do.
  const int max_pan = record ? record->max_pan_speed : 24, max_tilt = record ? record->max_tilt_speed : 20;
  // Example: ps 0 is sent as 1, and ps 30 against a maximum of 24 is sent as 24. Without a camera
  // record, the maxima are 24 and 20.
  const int send_ps = std::min(std::max(ps, 1), max_pan), send_ts = std::min(std::max(ts, 1), max_tilt);

  const int code = reversed(c.code, reverse_horizontal, reverse_vertical);
  // NDI is used only for codes 1 through kPtzFocusStop, when both hooks are set and uses_ndi
  // returns true for this window.
  const bool ndi = code >= 1 && code <= kPtzFocusStop && hooks_.uses_ndi && hooks_.ndi && hooks_.uses_ndi(c.window);
  auto ndi_send = [&](PtzNdiRequest::Kind kind, float a, float b) {
    PtzNdiRequest r;
    r.kind = kind;
    r.a = a;
    r.b = b;
    hooks_.ndi(c.window, r);
  };
  auto set_state = [&](int* field, int value) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    *field = value;
  };
  // NDI scales: a pan-tilt speed of 20 gives 1.0, zoom speed 39 gives 0.975, and focus speed 4
  // gives 1.0.
  const float p = static_cast<float>(ps) * 0.05f, t = static_cast<float>(ts) * 0.05f;
  const float z = static_cast<float>(panel.zoom_speed) * 0.025f, f = static_cast<float>(panel.focus_speed) * 0.25f;
  const int zoom_nibble = visca::zoom_speed_nibble(panel.zoom_speed);
  const int focus_nibble = visca::focus_speed_nibble(panel.focus_speed);

  bool focus_back = false, zoom_back = false, position_back = false;
  if (is_direction(code)) {
    if (ndi) {
      // The NDI pan sign is opposite to the direction name: right sends -p and left sends +p,
      // while up sends +t.
      const float dx = (code == kPtzRight || code == kPtzUpRight || code == kPtzDownRight) ? -p
                       : (code == kPtzLeft || code == kPtzUpLeft || code == kPtzDownLeft) ? p : 0.f;
      const float dy = (code == kPtzUp || code == kPtzUpRight || code == kPtzUpLeft) ? t
                       : (code == kPtzDown || code == kPtzDownRight || code == kPtzDownLeft) ? -t : 0.f;
      ndi_send(PtzNdiRequest::PanTiltSpeed, dx, dy);
    } else if (send(drive(code, camera, send_ps, send_ts)) != 0) {
      const int move = v4l_move_code(code);
      if (move && hooks_.v4l_move) hooks_.v4l_move(c.window, move);
    }
    // Motion is recorded whichever path the request took.
    set_state(&state_.motion, code);
  } else {
    switch (code) {
      case kPtzZoomIn:
      case kPtzZoomOut: {
        const bool in = code == kPtzZoomIn;
        if (ndi) ndi_send(PtzNdiRequest::ZoomSpeed, in ? z : -z, 0);
        else if (send(in ? visca::set_zoom_tele_speed(camera, zoom_nibble)
                         : visca::set_zoom_wide_speed(camera, zoom_nibble)) != 0 && hooks_.v4l_repeat)
          hooks_.v4l_repeat(c.window, in ? 32 : 16);
        set_state(&state_.zoom, in ? 1 : -1);
        break;
      }
      case kPtzFocusFar:
      case kPtzFocusNear: {
        const bool far = code == kPtzFocusFar;
        if (ndi) ndi_send(PtzNdiRequest::FocusSpeed, far ? f : -f, 0);
        else if (send(far ? visca::set_focus_far_speed(camera, focus_nibble)
                          : visca::set_focus_near_speed(camera, focus_nibble)) != 0 && hooks_.v4l_repeat)
          hooks_.v4l_repeat(c.window, far ? 64 : 128);
        set_state(&state_.focus, far ? 1 : -1);
        break;
      }
      case kPtzHome:
        if (ndi) {
          ndi_send(PtzNdiRequest::PanTiltPosition, 0, 0);
        } else {
          // Three separate requests are sent: home position, zoom 0 and focus 20000. Their results
          // are not checked.
          send(visca::set_pantilt_home(camera));
          send(visca::set_zoom_value(camera, 0));
          send(visca::set_focus_value(camera, 20000));
        }
        focus_back = zoom_back = position_back = true;
        break;
      case kPtzPanTiltStop:
      case kPtzZoomStop:
      case kPtzFocusStop:
        if (ndi) {
          ndi_send(code == kPtzPanTiltStop ? PtzNdiRequest::PanTiltSpeed
                   : code == kPtzZoomStop  ? PtzNdiRequest::ZoomSpeed
                                           : PtzNdiRequest::FocusSpeed,
                   0, 0);
        } else {
          // The pan-tilt stop carries the clamped speeds.
          send(code == kPtzPanTiltStop ? visca::set_pantilt_stop(camera, send_ps, send_ts)
               : code == kPtzZoomStop  ? visca::set_zoom_stop(camera)
                                       : visca::set_focus_stop(camera));
        }
        // The bound camera's repeat stops whether or not the camera took the stop.
        if (hooks_.v4l_stop) hooks_.v4l_stop(c.window);
        if (code == kPtzPanTiltStop) {
          set_state(&state_.motion, 0);
          position_back = true;
        } else if (code == kPtzZoomStop) {
          set_state(&state_.zoom, 0);
          zoom_back = true;
        } else {
          set_state(&state_.focus, 0);
          focus_back = true;
        }
        break;
      case kPtzRelative:
        // When the relative move fails and its offset is one of the eight ±10 steps, the camera is
        // driven that way for 10 ms and then stopped.
        if (send(visca::set_pantilt_relative_position(camera, c.a1, c.a2, c.a3, c.a4)) != 0) {
          const int nudge = nudge_direction(c.a3, c.a4);
          // send already returns 1 without a camera; this check also skips the 10 ms sleep in that
          // case.
          if (nudge && link && camera > 0) {
            send(drive(nudge, camera, send_ps, send_ts));
            sleep_us(10000);
            send(visca::set_pantilt_stop(camera, send_ps, send_ts));
          }
        }
        position_back = true;
        break;
      case kPtzApertureOpen:
      case kPtzApertureClose:
        send(code == kPtzApertureOpen ? visca::set_iris_up(camera) : visca::set_iris_down(camera));
        set_state(&state_.focus, code == kPtzApertureOpen ? 1 : -1);
        break;
      case kPtzZoomTo:
        send(visca::set_zoom_value(camera, c.a1));
        // Stores -1 here, unlike the other set-to codes, which store 1.
        set_state(&state_.zoom, -1);
        break;
      case kPtzAbsolute:
        send(visca::set_pantilt_absolute_position(camera, c.a1, c.a2, c.a3, c.a4));
        position_back = true;
        break;
      case kPtzFocusTo:
        send(visca::set_focus_value(camera, c.a1));
        set_state(&state_.focus, 1);
        break;
      case kPtzZoomAndFocusTo:
        send(visca::set_zoom_and_focus_value(camera, c.a1, c.a2));
        set_state(&state_.zoom, 1);
        set_state(&state_.focus, 1);
        focus_back = zoom_back = true;
        break;
      default:  // no request: a read-back of everything
        focus_back = zoom_back = position_back = true;
        break;
    }
  }
  // NDI requests skip the VISCA read-back.
  if (!ndi) ReadBack(c.window, link, camera, focus_back, zoom_back, position_back);
  // The change hook runs after every command that gets this far, whether or not anything was sent.
  if (hooks_.changed) hooks_.changed(c.window);
}
