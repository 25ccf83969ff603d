// The main window's camera control: the interfaces opened at start, the panels, the worker's news
// brought to the interface thread, the keys (small moves, home, speed and mode), the pointer over the
// picture (click to aim, the virtual joystick, the wheel modes) and the zoom bars and joystick cross.
#include "app/my_win_ptz.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/progress.h"
#include "common/clock.h"
#include "ptz/ptz_lock_window.h"
#include "ptz/ptz_window.h"
#include "ptz/v4l_control.h"
#include "sources/camera.h"
#include "ui/command_keys.h"
#include "ui/palette.h"

namespace {

// Empties the pipe's read end until the non-blocking read stops returning bytes, so the descriptor
// is no longer readable and many Wake calls fold into one TakeNews on the interface thread.
void ptz_wake_cb(int fd, void* data) {
  char drained[64];
  while (read(fd, drained, sizeof drained) > 0) {
  }
  static_cast<PtzGlue*>(data)->TakeNews();
}

// Fires every 10 ms while JoystickStep reports a new position; once the position is unchanged it
// clears joystick_timer, so the next StartJoystick can arm the timer again.
void ptz_joystick_cb(void* data) {
  auto* glue = static_cast<PtzGlue*>(data);
  if (glue->JoystickStep()) Fl::repeat_timeout(0.01, ptz_joystick_cb, data);
  else glue->joystick_timer = false;
}

// Armed by Wheel in zoom mode and pushed back on every notch, so the zoom runs until 0.5 s after
// the last notch and then stops on the window the wheel last targeted.
void ptz_zoom_cb(void* data) {
  auto* glue = static_cast<PtzGlue*>(data);
  glue->Send(glue->wheel_window, kPtzZoomStop);
}

// The focus counterpart of ptz_zoom_cb, with a 0.1 s delay after the last notch.
void ptz_focus_cb(void* data) {
  auto* glue = static_cast<PtzGlue*>(data);
  glue->Send(glue->wheel_window, kPtzFocusStop);
}

// Arrival code posted when a tour's camera-memory recall completes; TakeNews counts it as arrived
// without checking any position.
constexpr int kMemoryRecallArrival = -1;

}  // namespace

// Each panel has its own TourTimer holding the glue and the panel index, so one callback serves
// every panel, and the timer's address identifies that panel's timeout when it is removed.
void ptz_tour_cb(void* data) {
  auto* timer = static_cast<PtzGlue::TourTimer*>(data);
  timer->glue->TourStep(timer->window);
}

// The pipe is non-blocking, so a write from the worker never waits and the drain loop in
// ptz_wake_cb ends. If the pipe cannot be made, both ends are set to -1: Wake then writes nothing
// and no descriptor is watched.
PtzGlue::PtzGlue(MyWin& window) : win(window) {
  for (int k = 0; k < kPtzPanels; ++k) tour_timers[static_cast<size_t>(k)] = TourTimer{this, k};
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0) Fl::add_fd(wake_[0], FL_READ, ptz_wake_cb, this);
  else wake_[0] = wake_[1] = -1;
}

// The timeouts are removed first so that no FLTK callback runs on this object once it is gone.
PtzGlue::~PtzGlue() {
  Fl::remove_timeout(ptz_joystick_cb, this);
  Fl::remove_timeout(ptz_zoom_cb, this);
  Fl::remove_timeout(ptz_focus_cb, this);
  for (TourTimer& timer : tour_timers) Fl::remove_timeout(ptz_tour_cb, &timer);
  // The worker goes first: nothing it runs may reach what is deleted below.
  control.StopWorker();
  // The descriptors are closed only if the constructor created the pipe.
  if (wake_[0] >= 0) {
    Fl::remove_fd(wake_[0]);
    close(wake_[0]);
    close(wake_[1]);
  }
}

// Called after news has been queued under the mutex, often from the worker thread. The byte
// carries no meaning; it only makes FLTK run ptz_wake_cb on the interface thread.
void PtzGlue::Wake() {
  if (wake_[1] >= 0 && write(wake_[1], "w", 1) < 0) {
    // The pipe is full: the interface thread has news waiting already.
  }
}

// Only the latest status is kept: a second post before TakeNews replaces the first.
void PtzGlue::PostStatus(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(news_mutex_);
    status_ = text;
  }
  Wake();
}

// Arrivals are queued and all kept in order; the generation tag lets TakeNews drop answers to
// goals that have been replaced since.
void PtzGlue::PostArrival(int window, int generation, int code, int pan, int tilt) {
  {
    std::lock_guard<std::mutex> lock(news_mutex_);
    arrivals_.push_back(Arrival{window, generation, code, pan, tilt});
  }
  Wake();
}

// kind 0 is a single move, 1 a repeating move, and any other value a stop, matching the switch in
// RunV4l.
void PtzGlue::PostV4l(int window, int kind, int code) {
  {
    std::lock_guard<std::mutex> lock(news_mutex_);
    v4l_requests_.push_back(V4lRequest{window, kind, code});
  }
  Wake();
}

// Runs on the interface thread from TakeNews. If the panel has no bound source, or the source is
// no longer found by its id, the request is dropped.
void PtzGlue::RunV4l(const V4lRequest& r) {
  Camera* c = Bound(r.window);
  // Only a capture device whose node answers takes the fallback (a pipe or a file would block).
  if (!c || !v4l_fallback_ok(*c)) return;
  switch (r.kind) {
    case 0:
      c->V4L_Command(r.code);
      break;
    case 1:
      c->V4L_RepeatCommand(r.code);
      break;
    default:
      c->v4l_repeat_code = 0;
      c->V4L_Motion(0);
      break;
  }
}

// Sets one bit per window with an atomic fetch_or, so the worker can call this without the mutex.
// Repeated changes to the same window before TakeNews collapse into one bit. The window index must
// be below the width of unsigned.
void PtzGlue::Changed(int window) {
  changed_.fetch_or(1u << window);
  Wake();
}

// Swaps the queues out under the lock and then works without holding it, so the worker can keep
// posting meanwhile. The order is: V4L requests, arrivals, the status text, then a copy of the
// shared state and a refresh of the changed panels' buttons.
void PtzGlue::TakeNews() {
  std::string status;
  std::vector<Arrival> arrivals;
  std::vector<V4lRequest> v4l;
  {
    std::lock_guard<std::mutex> lock(news_mutex_);
    status.swap(status_);
    arrivals.swap(arrivals_);
    v4l.swap(v4l_requests_);
  }
  for (const V4lRequest& r : v4l) RunV4l(r);
  for (const Arrival& a : arrivals) {
    const size_t w = static_cast<size_t>(a.window);
    // GoTo, RecallPreset, SetTour(off) and each tour recall raise the generation. For example,
    // after a GoTo raises it from 4 to 5, an arrival still tagged 4 is skipped here.
    if (a.generation != goto_generation[w]) continue;  // a goal given up since
    bool arrived = false;
    // After an absolute move, gotos[w] compares the reported pan and tilt with its goal and may
    // return a follow-up command. arrived stays false on this branch, so a tour's pause waits for
    // the final zoom-and-focus arrival or a recall.
    if (a.code == kPtzAbsolute) {
      PtzCommand next;
      if (gotos[w].Arrived(a.pan, a.tilt, &next)) {
        // The follow-up goes to the interface and slot that GoTo saved in tours[w]. While a tour
        // runs these stay the tour's own.
        next.interface = tours[w].interface;
        next.slot = tours[w].slot;
        RunGoToCommand(a.window, next);
      }
    } else if (a.code == kPtzZoomAndFocusTo) {
      arrived = gotos[w].Finished();
    } else if (a.code == kMemoryRecallArrival) {
      arrived = true;
    }
    // A tour's pause starts when the camera is where the step sent it.
    if (arrived && tours[w].on) Fl::add_timeout(tours[w].pause, ptz_tour_cb, &tour_timers[w]);
  }
  if (!status.empty()) {
    win.SetErrorMessage(status, 3);
    win.redraw();
  }
  // exchange(0) reads and clears the bits in one atomic step, so a Changed made by the worker
  // after this line is kept for the next wake.
  const unsigned changed = changed_.exchange(0);
  const PtzState state = control.State();
  win.use_pan_speed = state.use_pan_speed;
  win.use_tilt_speed = state.use_tilt_speed;
  // The window's mode mirrors whether the worker is running, checked on every wake.
  win.ptz_mode = control.WorkerRunning() ? 1 : 0;
  for (int k = 0; k < kPtzPanels; ++k)
    if ((changed & (1u << k)) && panels[static_cast<size_t>(k)]) panels[static_cast<size_t>(k)]->UpdatePTZButtons();
}

// A window whose panel has not been built yet is ignored.
void PtzGlue::PanelChanged(int window) {
  if (PTZ_Window* panel = panels[static_cast<size_t>(window)]) panel->Refresh();
}

bool PtzGlue::Running() const { return control.WorkerRunning(); }

// Builds the command with ptz_command and hands it to the control's ViscaCommand path. This is
// unlike RunGoToCommand and Release, which queue work with Post.
void PtzGlue::Send(int window, int code, int speed_flag, int a1, int a2, int a3, int a4) {
  control.ViscaCommand(ptz_command(window, code, speed_flag, a1, a2, a3, a4));
}

// The displayed source's lock interface is used as an index into the panel states. If that panel
// is built, its selected interface is returned as the window. The result is -1 when nothing is
// displayed, the source is unlocked, an index is outside 0..kPtzPanels-1, or the panel is not
// built.
int PtzGlue::DisplayedWindow() {
  Camera* shown = win.Sources().At(win.Sources().displayed);
  if (!shown || shown->ptz_lock_interface < 0 || shown->ptz_lock_interface >= kPtzPanels) return -1;
  int selected;
  {
    // The panel state is shared with the worker, so it is read only under the state mutex.
    std::lock_guard<std::mutex> lock(control.StateMutex());
    const PtzPanelState& panel = control.Panel(shown->ptz_lock_interface);
    if (!panel.built) return -1;
    selected = panel.interface;
  }
  return selected >= 0 && selected < kPtzPanels ? selected : -1;
}

// Falls back to window 0, so keys still steer the first panel when the displayed source is not
// locked.
int PtzGlue::KeyWindow() {
  const int window = DisplayedWindow();
  return window >= 0 ? window : 0;
}

// ---- Presets and tours ----

void PtzGlue::Selection(int window, int* interface, int* slot) {
  // Interface and slot are read under one lock, so the pair always comes from the same moment.
  std::lock_guard<std::mutex> lock(control.StateMutex());
  *interface = control.Panel(window).interface;
  *slot = control.Panel(window).slot;
}

// A null position from the bank counts as not set.
bool PtzGlue::PresetIsSet(int window, int index) {
  int interface, slot;
  Selection(window, &interface, &slot);
  const PTZ_Position* p = banks[static_cast<size_t>(window)].At(interface, slot, index);
  return p && p->set;
}

// In a soft bank the position lives only in the local bank. Otherwise the camera's own memory is
// also set or reset at the same index. A new position takes the current pan, tilt, zoom and focus
// from the shared state.
void PtzGlue::TogglePreset(int window, int index) {
  int interface, slot;
  Selection(window, &interface, &slot);
  PtzPresetBank& bank = banks[static_cast<size_t>(window)];
  PTZ_Position* p = bank.At(interface, slot, index);
  if (!p) return;
  const bool soft = bank.Soft(interface, slot);
  if (p->set) {
    p->UnSet();
    if (!soft) control.Memory(window, PtzControl::kMemoryReset, index, nullptr, interface, slot);
  } else {
    const PtzState state = control.State();
    // A negative zoom value is stored as 0; for example, -1 becomes 0.
    p->Set(state.pan, state.tilt, std::max(state.zoom_value, 0), state.focus_value);
    if (!soft) control.Memory(window, PtzControl::kMemorySet, index, nullptr, interface, slot);
  }
  PanelChanged(window);
}

// A soft preset moves through GoTo at speed 20, and only if it is set. A camera preset first
// raises the generation so that any pending GoTo arrival is ignored. It then asks the camera to
// recall, with no completion callback, so no arrival is posted.
void PtzGlue::RecallPreset(int window, int index) {
  int interface, slot;
  Selection(window, &interface, &slot);
  PtzPresetBank& bank = banks[static_cast<size_t>(window)];
  const PTZ_Position* p = bank.At(interface, slot, index);
  if (!p) return;
  if (bank.Soft(interface, slot)) {
    if (p->set) GoTo(window, 20, *p, interface, slot);
  } else {
    ++goto_generation[static_cast<size_t>(window)];
    control.Memory(window, PtzControl::kMemoryRecall, index, nullptr, interface, slot);
  }
}

bool PtzGlue::SoftMemory(int window) {
  int interface, slot;
  Selection(window, &interface, &slot);
  return banks[static_cast<size_t>(window)].Soft(interface, slot);
}

// Out-of-range selections are ignored before the array is indexed. One example is interface -1
// when no interface opened.
void PtzGlue::SetSoftMemory(int window, bool on) {
  int interface, slot;
  Selection(window, &interface, &slot);
  if (interface < 0 || interface >= kMaxPtzInterfaces || slot < 0 || slot >= kPtzCameraSlots) return;
  banks[static_cast<size_t>(window)].soft_memory[static_cast<size_t>(interface)][static_cast<size_t>(slot)] = on ? 1 : 0;
}

int PtzGlue::PresetPage(int window) { return banks[static_cast<size_t>(window)].page; }

void PtzGlue::SetPresetPage(int window, int page) {
  // For example, -1 becomes 0, and kPtzPresetPages becomes the last page.
  banks[static_cast<size_t>(window)].page = std::clamp(page, 0, kPtzPresetPages - 1);
}

// While a tour runs, tours[w] keeps the tour's interface and slot. Otherwise the given ones are
// saved, so that TakeNews sends follow-up commands to the same camera. gotos[w].Start resets the
// goal and returns the first command.
void PtzGlue::GoTo(int window, int speed, const PTZ_Position& position, int interface, int slot) {
  const size_t w = static_cast<size_t>(window);
  ++goto_generation[w];  // a new goal: what the old one still gets back is ignored
  tours[w].interface = tours[w].on ? tours[w].interface : interface;
  tours[w].slot = tours[w].on ? tours[w].slot : slot;
  PtzCommand first = gotos[w].Start(speed, position.pan, position.tilt, position.zoom, position.focus);
  first.interface = interface;
  first.slot = slot;
  RunGoToCommand(window, first);
}

void PtzGlue::RunGoToCommand(int window, const PtzCommand& command) {
  // The generation is captured when the job is posted. If a newer goal raises it before the worker
  // finishes, TakeNews discards the arrival.
  const int generation = goto_generation[static_cast<size_t>(window)];
  // Queued, never dropped; the worker reports the position once the command has run.
  control.Post([this, window, generation, command](PtzControl& ptz) {
    ptz.DoCommand(command);
    const PtzState state = ptz.State();
    PostArrival(window, generation, command.code, state.pan, state.tilt);
  });
}

bool PtzGlue::Touring(int window) { return tours[static_cast<size_t>(window)].on; }

// The pending step timer is always removed first, so neither a restart nor a stop leaves an old
// step to fire. Stopping raises the generation, so an in-flight arrival cannot schedule a pause.
// Starting needs ptz_tour_can_start to agree; the tour then begins at index 0 and takes its first
// step at once.
void PtzGlue::SetTour(int window, bool on) {
  const size_t w = static_cast<size_t>(window);
  Fl::remove_timeout(ptz_tour_cb, &tour_timers[w]);
  if (!on) {
    tours[w].on = false;
    ++goto_generation[w];
    return;
  }
  int interface, slot;
  Selection(window, &interface, &slot);
  if (!ptz_tour_can_start(banks[w], interface, slot)) return;
  tours[w] = Tour{true, interface, slot, 0};
  banks[w].tour_index = 0;
  TourStep(window);
}

// The panel's slider value is read under the lock and passed with the current index to
// ptz_tour_step. The next index is saved before acting.
void PtzGlue::TourStep(int window) {
  const size_t w = static_cast<size_t>(window);
  Tour& tour = tours[w];
  if (!tour.on) return;
  double v;
  {
    std::lock_guard<std::mutex> lock(control.StateMutex());
    v = control.Panel(window).slider;
  }
  const PtzTourStep step = ptz_tour_step(banks[w], tour.interface, tour.slot, banks[w].tour_index, v);
  banks[w].tour_index = step.next_index;
  switch (step.action) {
    // Stop ends the tour. Skip waits step.delay and moves on without moving the camera. Both
    // recall cases only save the pause; TakeNews starts the pause timer when the arrival comes
    // back.
    case PtzTourStep::Stop:
      tour.on = false;
      PanelChanged(window);
      return;
    case PtzTourStep::Skip:
      Fl::add_timeout(step.delay, ptz_tour_cb, &tour_timers[w]);
      return;
    case PtzTourStep::RecallSoft:
      tour.pause = step.delay;
      GoTo(window, step.speed, step.position, tour.interface, tour.slot);
      return;
    case PtzTourStep::RecallCamera: {
      tour.pause = step.delay;
      // The raised generation is captured in the callback, so stopping or replacing the tour turns
      // this recall's arrival into a stale one.
      const int generation = ++goto_generation[w];
      control.Memory(
          window, PtzControl::kMemoryRecall, step.index,
          [this, window, generation](int) { PostArrival(window, generation, kMemoryRecallArrival, 0, 0); },
          tour.interface, tour.slot);
      return;
    }
  }
}

// Every panel's bank goes to one file named relative to the working directory. SavePositions
// writes the same set back.
void PtzGlue::LoadPositions() {
  std::array<PtzPresetBank*, kPtzPanels> all;
  for (size_t k = 0; k < all.size(); ++k) all[k] = &banks[k];
  load_ptz_positions("ptz_positions.json", all);
}

void PtzGlue::SavePositions() {
  std::array<const PtzPresetBank*, kPtzPanels> all;
  for (size_t k = 0; k < all.size(); ++k) all[k] = &banks[k];
  save_ptz_positions("ptz_positions.json", all);
}

// ---- Sources, settings and panels ----

Camera* PtzGlue::Bound(int window) {
  // -1 means unbound. FindById decides whether a source that was removed is still found.
  return bound[static_cast<size_t>(window)] >= 0 ? win.Sources().FindById(bound[static_cast<size_t>(window)]) : nullptr;
}

// Turning the lock off writes -1 for both fields. Turning it on copies this panel's selection.
// Every panel is refreshed because a source's lock affects each of them.
void PtzGlue::LockDisplayedSource(int window, bool on) {
  Camera* shown = win.Sources().At(win.Sources().displayed);
  if (!shown) return;
  int interface = -1, slot = -1;
  if (on) Selection(window, &interface, &slot);
  shown->ptz_lock_interface = interface;
  shown->ptz_lock_camera = slot;
  for (int k = 0; k < kPtzPanels; ++k) PanelChanged(k);
}

// A source lock slot of -1 matches any slot. An interface of -1 never matches, so a panel with
// nothing selected never reports a lock.
bool PtzGlue::DisplayedSourceLocked(int window) {
  const Camera* shown = win.Sources().At(win.Sources().displayed);
  if (!shown) return false;
  int interface, slot;
  Selection(window, &interface, &slot);
  return shown->ptz_lock_interface == interface && interface >= 0 &&
         (shown->ptz_lock_camera == slot || shown->ptz_lock_camera == -1);
}

// With no displayed source, the panel becomes unbound even when on is true. Binding also sets the
// source's ptz_wanted from the interface's ndi field, or 0 if the interface is not found.
void PtzGlue::BindDisplayedSource(int window, bool on) {
  Camera* shown = win.Sources().At(win.Sources().displayed);
  bound[static_cast<size_t>(window)] = on && shown ? shown->id : -1;
  if (on && shown) {
    const PtzInterface* in = nullptr;
    int interface, slot;
    Selection(window, &interface, &slot);
    in = control.Interface(interface);
    shown->ptz_wanted = in ? in->ndi : 0;
  }
  PanelChanged(window);
}

std::string PtzGlue::BoundAlias(int window) {
  const Camera* c = Bound(window);
  return c ? c->Label() : std::string();
}

void PtzGlue::DisplayBoundSource(int window) {
  Camera* c = Bound(window);
  if (c && win.Sources().At(win.Sources().displayed) != c) win.DisplayCamera(c);
}

// Returns 1 for on, 0 for off, and -1 when unknown: for a source that is not a capture device
// locked to this panel's interface, for any other toggle, or when the control cannot be read.
// Focus counts as on for any nonzero value. For example, ExposureAuto 3 gives 1 and ExposureAuto 1
// gives 0.
int PtzGlue::SourceToggle(int window, int which) {
  // The displayed source locked to this panel's interface answers through its own device.
  const Camera* shown = win.Sources().At(win.Sources().displayed);
  int interface, slot;
  Selection(window, &interface, &slot);
  if (!shown || interface < 0 || shown->ptz_lock_interface != interface || shown->kind != SourceKind::Capture) return -1;
  if (which != kToggleFocusAuto && which != kToggleAutoExposure) return -1;
  int value = 0;
  if (!v4l_read_control(shown->path, which == kToggleFocusAuto ? V4lControl::FocusAuto : V4lControl::ExposureAuto,
                        value))
    return -1;
  // Exposure: the device's automatic mode is 3 ("aperture priority") or 0 ("auto").
  if (which == kToggleAutoExposure) return value == 0 || value == 3 ? 1 : 0;
  return value != 0 ? 1 : 0;
}

// The follow reference is the current pan and tilt divided by 16 using integer division. For
// example, pan 100 becomes 6 and pan -100 becomes -6.
void PtzGlue::SetFollow(bool on) {
  win.ptz_follow = on ? 1 : 0;
  if (on) {
    const PtzState state = control.State();
    follow_pan = state.pan / 16;
    follow_tilt = state.tilt / 16;
  }
}

void PtzGlue::SetJoystick(bool on) {
  win.ptz_joystick = on ? 1 : 0;
  SetJoystickToggles();
  win.redraw();
}

void PtzGlue::SetJoystickToggles() {
  for (PTZ_Window* panel : panels)
    if (panel) panel->SetJoystickToggle(win.ptz_joystick != 0);
}

// Shows at most one panel, the first that is built but not in use. Spawn buttons stay visible only
// while some panel is still unused, and lock toggles are hidden on every panel.
void PtzGlue::SpawnPanel(int /*window*/) {
  int count = 0;
  for (int k = 0; k < kPtzPanels; ++k) {
    if (!in_use[static_cast<size_t>(k)] && panels[static_cast<size_t>(k)] && count == 0) {
      in_use[static_cast<size_t>(k)] = true;
      panels[static_cast<size_t>(k)]->show();
      count = 1;
    }
  }
  const bool all = std::all_of(in_use.begin(), in_use.end(), [](bool u) { return u; });
  for (PTZ_Window* panel : panels) {
    if (!panel) continue;
    panel->SetLockToggleVisible(false);
    panel->SetSpawnVisible(!all);
  }
  // With several panels, which one steers a source is chosen again: every lock goes.
  SourceTable& sources = win.Sources();
  for (int i = 0; i < sources.Count(); ++i)
    if (Camera* c = sources.At(i)) c->ptz_lock_interface = c->ptz_lock_camera = -1;
  win.redraw();
}

// Freeing a panel makes spawning possible again, so every panel shows the spawn button. The lock
// toggle returns only when exactly one panel is left in use. That count is taken after this panel
// is marked free.
void PtzGlue::HidePanel(int window) {
  PTZ_Window* panel = panels[static_cast<size_t>(window)];
  if (!panel) return;
  panel->hide();
  in_use[static_cast<size_t>(window)] = false;
  const int shown = static_cast<int>(std::count(in_use.begin(), in_use.end(), true));
  for (PTZ_Window* p : panels) {
    if (!p) continue;
    p->SetSpawnVisible(true);
    if (shown == 1) p->SetLockToggleVisible(true);
  }
  win.redraw();
}

void PtzGlue::PanelMoved(int /*window*/) { win.redraw(); }

// Returns x and y pairs in panel order, the layout BuildPanels reads back from
// gui_.ptz_window_position as stored[2k] and stored[2k+1].
std::vector<int> PtzGlue::PanelPositions() {
  std::vector<int> places;
  for (PTZ_Window* panel : panels) {
    if (!panel) continue;
    places.push_back(panel->x());
    places.push_back(panel->y());
  }
  return places;
}

void PtzGlue::BuildPanels() {
  const std::vector<int>& stored = win.gui_.ptz_window_position;
  // The current group is cleared so that PTZ_Window is not added to whatever group happens to be
  // open. Each panel is added to the window explicitly, and the group is restored afterwards.
  Fl_Group* current = Fl_Group::current();
  Fl_Group::current(nullptr);
  for (int k = 0; k < kPtzPanels; ++k) {
    const size_t at = static_cast<size_t>(2 * k);
    // Default placement steps 300 px per panel: leftwards from a 10 px right margin when
    // button_group_side is set, otherwise rightwards from x 10. Panels sit on the bottom edge.
    int x = win.gui_.button_group_side ? win.w() - PTZ_Window::kWidth - 10 - 300 * k : 10 + 300 * k;
    int y = win.h() - PTZ_Window::kHeight;
    // A stored position is used only when both values are present and not negative. It is clamped
    // to keep the panel reachable. For example, stored y 900 in a 720-tall window gives min(900,
    // 670) = 670.
    if (at + 1 < stored.size() && stored[at] >= 0 && stored[at + 1] >= 0) {
      x = std::min(stored[at], std::max(win.w() - PTZ_Window::kWidth, 0));
      y = std::min(stored[at + 1], std::max(win.h() - 50, 0));
    }
    auto* panel = new PTZ_Window(x, y, k, this);
    panel->hide();
    win.add(panel);
    panels[static_cast<size_t>(k)] = panel;
  }
  Fl_Group::current(current);
  // At start only panel 0 counts as in use; SpawnPanel adds the others.
  in_use[0] = true;
  for (PTZ_Window* panel : panels) panel->SetJoystickToggle(win.ptz_joystick != 0);
  if (win.gui_.retain_ptz) ShowPanels(true);
}

// Moves only x, using the same formula as BuildPanels, and leaves each panel's height unchanged.
void PtzGlue::PlacePanels(int side) {
  for (int k = 0; k < kPtzPanels; ++k) {
    PTZ_Window* panel = panels[static_cast<size_t>(k)];
    if (!panel) continue;
    panel->position(side ? win.w() - PTZ_Window::kWidth - 10 - 300 * k : 10 + 300 * k, panel->y());
  }
}

// Showing affects only panels in use; hiding affects all of them.
void PtzGlue::ShowPanels(bool show) {
  for (int k = 0; k < kPtzPanels; ++k) {
    PTZ_Window* panel = panels[static_cast<size_t>(k)];
    if (!panel) continue;
    if (show && in_use[static_cast<size_t>(k)]) panel->show();
    else panel->hide();
  }
  win.redraw();
}

// If any panel is visible, all are hidden and retain_ptz is cleared. Otherwise the panels in use
// are shown and retain_ptz is set.
void PtzGlue::TogglePanels() {
  bool any = false;
  for (PTZ_Window* panel : panels) any = any || (panel && panel->visible());
  ShowPanels(!any);
  win.gui_.retain_ptz = any ? 0 : 1;  // shown by the key, they stay
}

// Hover reveal for panels in use. A panel is shown when the pointer is inside its half-open
// rectangle, or when panels are retained. It is hidden when the pointer is outside, panels are not
// retained, and the panel is not pinned.
void PtzGlue::Reveal(cv::Point p, bool retained) {
  for (int k = 0; k < kPtzPanels; ++k) {
    PTZ_Window* panel = panels[static_cast<size_t>(k)];
    if (!panel || !in_use[static_cast<size_t>(k)]) continue;
    const bool over = p.x >= panel->x() && p.x < panel->x() + panel->w() && p.y >= panel->y() &&
                      p.y < panel->y() + panel->h();
    if ((over || retained) && !panel->visible()) {
      panel->show();
      panel->Refresh();
      win.redraw();
    } else if (!over && !retained && panel->visible() && !panel->Pinned()) {
      panel->hide();
      win.redraw();
    }
  }
}

void PtzGlue::SourceShown(Camera* camera) {
  // Nothing happens for a source that is not locked, or while the worker is not running.
  if (!camera || camera->ptz_lock_interface < 0 || !Running()) return;
  // Every panel that is free, or bound to this source, turns to the source's camera.
  for (int k = 0; k < kPtzPanels; ++k) {
    PTZ_Window* panel = panels[static_cast<size_t>(k)];
    const int b = bound[static_cast<size_t>(k)];
    // An unbound panel (b is -1) follows the shown source. A panel bound to a different source
    // keeps its own selection.
    if (!panel || (b >= 0 && b != camera->id)) continue;
    panel->SelectInterface(camera->ptz_lock_interface);
    if (camera->ptz_lock_camera >= 0) panel->SelectCamera(camera->ptz_lock_camera);
    panel->Refresh();
  }
}

void PtzGlue::SourceRenamed() {
  for (PTZ_Window* panel : panels)
    if (panel) panel->Refresh();
}

// Every panel bound to the removed source id becomes unbound and is refreshed.
void PtzGlue::SourceRemoved(int id) {
  for (int k = 0; k < kPtzPanels; ++k)
    if (bound[static_cast<size_t>(k)] == id) {
      bound[static_cast<size_t>(k)] = -1;
      PanelChanged(k);
    }
}

// ---- Start-up ----

void PtzGlue::Setup(const std::vector<PtzInterfaceSpec>& specs, bool home) {
  // The hooks are installed before any interface is added or opened, so status from opening
  // already goes through PostStatus to the interface thread.
  control.SetStatusHook([this](const std::string& text) { PostStatus(text); });
  PtzHooks hooks;
  hooks.changed = [this](int window) { Changed(window); };
  // The bound source's own controls when the camera fails a move: the request goes to the interface
  // thread, where sources live and their timers run.
  hooks.v4l_move = [this](int window, int code) {
    // Returns true once the request is queued; the result of running it on the interface thread is
    // not reported back.
    PostV4l(window, 0, code);
    return true;
  };
  hooks.v4l_repeat = [this](int window, int code) {
    PostV4l(window, 1, code);
    return true;
  };
  hooks.v4l_stop = [this](int window) { PostV4l(window, 2, 0); };
  control.SetHooks(std::move(hooks));
  for (const PtzInterfaceSpec& spec : specs) {
    // A negative result stops the loop, so later specs are not added either.
    const int n = control.AddInterface(spec.path, spec.local);
    if (n < 0) break;
    PtzInterface* in = control.Interface(n);
    in->alias = spec.alias;
    in->bind = spec.bind;
    // Copies lock names up to the shorter of the two lists.
    for (size_t k = 0; k < in->locks.size() && k < spec.locks.size(); ++k) in->locks[k] = spec.locks[k];
    in->ndi = spec.ndi;
  }
  int first = -1;
  // Interfaces that fail to open are skipped. first becomes the lowest index that opened, or stays
  // -1 if none did.
  for (int n = 0; n < control.InterfaceCount(); ++n) {
    PtzInterface* in = control.Interface(n);
    progress("Initialize PTZ:\n" + in->address);
    if (!control.OpenInterface(n)) continue;
    if (first < 0) first = n;
    // Each camera of the chain starts from a clear interface; then its capabilities are known.
    for (int k = 0; k < kPtzCameraSlots; ++k) {
      PtzCameraRecord& record = in->cameras[static_cast<size_t>(k)];
      // Slots with no positive address are skipped, and so are links that expect no reply.
      if (record.address <= 0 || in->link->no_reply()) continue;
      in->link->Command(visca::clear(record.address));
      visca_specs(in->link.get(), record.address, &record, ".", [](int ms) { sleep_us(ms * 1000LL); },
                  [](const std::string& text) { progress(text); });
    }
  }
  {
    // Every panel starts as built, on the first open interface and slot 0. When nothing opened,
    // the interface is -1, which the range checks elsewhere reject.
    std::lock_guard<std::mutex> lock(control.StateMutex());
    for (int k = 0; k < kPtzPanels; ++k) {
      PtzPanelState& panel = control.Panel(k);
      panel.built = true;
      panel.interface = first;
      panel.slot = 0;
    }
  }
  RelockSources();
  // Here panel k is paired with interface k: the interface's bind name chooses the panel's bound
  // source.
  for (int k = 0; k < kPtzPanels; ++k) {
    // A panel is bound to the source named by its interface's bind name.
    PtzInterface* in = control.Interface(k);
    if (!in || in->bind.empty()) continue;
    if (Camera* c = win.Sources().FindByAlias(in->bind)) {
      bound[static_cast<size_t>(k)] = c->id;
      c->ptz_wanted = in->ndi;
    }
  }
  LoadPositions();
  BuildPanels();
  // Panel 0's camera starts without digital zoom and backlight compensation.
  if (PtzInterface* in = control.Interface(first)) {
    const int camera = in->cameras[0].address;
    if (in->link && camera > 0) {
      in->link->Command(visca::set_dzoom(camera, 3));
      in->link->Command(visca::set_backlight_comp(camera, 3));
    }
  }
  control.reverse_horizontal = win.ptz_reverse_horizontal != 0;
  control.reverse_vertical = win.ptz_reverse_vertical != 0;
  // A failed start is only reported on stderr. ptz_mode then stays 0, and every MyWin entry point
  // that checks PtzRunning does nothing.
  if (!control.StartWorker()) std::fprintf(stderr, "Error: Cannot create a new thread.\n");
  win.ptz_mode = control.WorkerRunning() ? 1 : 0;
  // Home is sent before the read-backs are posted.
  if (home) Send(0, kPtzHome);
  // Every panel reads its camera's focus, zoom and position once; the worker does it after home.
  for (int k = 0; k < kPtzPanels; ++k) {
    const PtzCommand c = ptz_command(k, kPtzReadBack);
    control.Post([c](PtzControl& ptz) { ptz.DoCommand(c); });
    control.RefreshToggles(k);
  }
}

// For each interface with a link, every source whose alias equals one of its lock names gets that
// interface and slot. When several match, the last one scanned wins. Sources without an alias are
// skipped.
void PtzGlue::RelockSources() {
  SourceTable& sources = win.Sources();
  for (int n = 0; n < control.InterfaceCount(); ++n) {
    PtzInterface* in = control.Interface(n);
    if (!in->link) continue;
    for (int i = 0; i < sources.Count(); ++i) {
      Camera* c = sources.At(i);
      if (!c || c->alias.empty()) continue;
      for (int k = 0; k < kPtzCameraSlots; ++k)
        if (in->locks[static_cast<size_t>(k)] == c->alias) {
          c->ptz_lock_interface = n;
          c->ptz_lock_camera = k;
        }
    }
  }
}

// ---- Keys ----

bool PtzGlue::LittleMotion(int key) {
  // Letters and keypad digits follow a compass layout, and diagonals combine both axes. For
  // example, with speed 3, 'e' gives dx 3 and dy 3. An unlisted key returns false so that the
  // caller can use it elsewhere.
  const int s = win.ptz_little_speed;
  int dx = 0, dy = 0;
  switch (key) {
    case 'a': case keycode::kKeypad + '4': dx = -s; break;
    case 'd': case keycode::kKeypad + '6': dx = s; break;
    case 'e': case keycode::kKeypad + '9': dx = s; dy = s; break;
    case 'q': case keycode::kKeypad + '7': dx = -s; dy = s; break;
    case 's': case keycode::kKeypad + '2': dy = -s; break;
    case 'w': case keycode::kKeypad + '8': dy = s; break;
    case 'x': case keycode::kKeypad + '3': dx = s; dy = -s; break;
    case 'z': case keycode::kKeypad + '1': dx = -s; dy = -s; break;
    default: return false;
  }
  const int window = KeyWindow();
  // Mode 0 sends a relative move with speed flag 4, pan and tilt speeds 1, and the offsets dx and
  // dy.
  if (win.ptz_little_mode == 0) {
    Send(window, kPtzRelative, 4, 1, 1, dx, dy);
    return true;
  }
  // Zoom and focus steps only along w/s (keypad 8/2): read the camera, then set it, on the worker.
  if (dx != 0 || dy == 0) return true;
  // While the control reports pending work, the key is swallowed and no step is queued.
  if (control.Pending()) return true;
  const int mode = win.ptz_little_mode;
  const int step = dy;  // +s up, -s down
  // Runs on the worker thread. It reads the current values straight from the link and abandons the
  // step if any read returns nonzero.
  control.Post([window, mode, step](PtzControl& ptz) {
    ViscaLink* link = ptz.Link(window);
    const PtzCameraRecord* record = ptz.Camera(window);
    if (!link || !record || link->no_reply()) return;
    int zoom = 0, focus = 0;
    const bool want_zoom = mode == 1 || mode == 3, want_focus = mode == 2 || mode == 3;
    if (want_zoom && link->GetValue16(visca::get_zoom_value(record->address), &zoom) != 0) return;
    if (want_focus && link->GetValue16(visca::get_focus_value(record->address), &focus) != 0) return;
    const int s = std::abs(step);
    PtzCommand c;
    c.window = window;
    if (step < 0) {
      // A downward step is refused when it would reach or pass 0. For example, zoom 2 with step -3
      // stops here, while zoom 5 with step -3 becomes 2.
      if ((want_zoom && s >= zoom) || (want_focus && s >= focus)) return;
    }
    // Mode 1 moves zoom only, mode 2 focus only, and mode 3 both together with speed flag 2.
    if (mode == 1) {
      c.code = kPtzZoomTo;
      c.speed_flag = 1;
      c.a1 = zoom + step;
    } else if (mode == 2) {
      c.code = kPtzFocusTo;
      c.speed_flag = 1;
      c.a1 = focus + step;
    } else {
      c.code = kPtzZoomAndFocusTo;
      c.speed_flag = 2;
      c.a1 = zoom + step;
      c.a2 = focus + step;
    }
    ptz.DoCommand(c);
  });
  return true;
}

// ---- Pointer ----

bool PtzGlue::JoystickStep() {
  // Returning false when the position has not changed stops the timer, so each new position is
  // sent once.
  if (joystick_pos == joystick_sent) return false;
  joystick_sent = joystick_pos;
  const int x = joystick_pos.x, y = joystick_pos.y;
  // Each speed is a tenth of the offset, capped at 20, and offsets within ±9 px send nothing.
  // Screen y grows downward. For example, (35, -80) sends up-right with pan speed 3 and tilt speed
  // 8.
  const int ps = std::min(std::abs(x / 10), 20), ts = std::min(std::abs(y / 10), 20);
  int code = 0;
  if (x >= 10 && y >= 10) code = kPtzDownRight;
  else if (x >= 10 && y <= -10) code = kPtzUpRight;
  else if (x <= -10 && y >= 10) code = kPtzDownLeft;
  else if (x <= -10 && y <= -10) code = kPtzUpLeft;
  else if (x >= 10) code = kPtzRight;
  else if (x <= -10) code = kPtzLeft;
  else if (y >= 10) code = kPtzDown;
  else if (y <= -10) code = kPtzUp;
  if (code && joystick_window >= 0) Send(joystick_window, code, 2, ps, ts);
  return true;
}

void PtzGlue::StartJoystick() {
  // The flag keeps a second timer from being armed while one is already running.
  if (joystick_timer) return;
  joystick_timer = true;
  Fl::add_timeout(0.01, ptz_joystick_cb, this);
}

bool PtzGlue::Push(cv::Point p, int button) {
  const int window = DisplayedWindow();
  if (window < 0) return false;
  // The middle button cycles the wheel mode 0 to 4. Entering zoom or focus mode clears the
  // speed-controlled zoom state and stops any zoom it started.
  if (button == FL_MIDDLE_MOUSE) {
    static const char* const kNames[] = {"Digital Scaling", "Zoom", "Focus", "Zoom with speed control",
                                         "Interface Transparency"};
    wheel_mode = (wheel_mode + 1) % 5;
    win.SetCenterMessage(kNames[wheel_mode]);
    for (PTZ_Window* panel : panels)
      if (panel) panel->SetZoomFocusHighlight(wheel_mode);
    if (wheel_mode == 1 || wheel_mode == 2) {
      win.ptz_zoomer = 0;
      {
        std::lock_guard<std::mutex> lock(control.StateMutex());
        // This clears the override on the displayed window's panel. Wheel mode 3 and DrawZoomer
        // both use panel 0's override.
        control.Panel(window).zoom_speed_override = 0;
      }
      Send(window, kPtzZoomStop);
    }
    win.redraw();
    return true;
  }
  if (button != FL_LEFT_MOUSE) return false;
  const cv::Point centre(win.w() / 2, win.h() / 2);
  // The joystick starts only inside the 99 px box around the window centre. Any left press is
  // consumed, even outside the box.
  if (win.ptz_joystick && std::abs(p.x - centre.x) <= 99 && std::abs(p.y - centre.y) <= 99) {
    joystick_window = window;
    joystick_pos = p - centre;
    StartJoystick();
  }
  return true;
}

// Dragging outside the box is not handled. The target window is looked up again on every drag.
bool PtzGlue::Drag(cv::Point p) {
  const cv::Point centre(win.w() / 2, win.h() / 2);
  if (std::abs(p.x - centre.x) > 99 || std::abs(p.y - centre.y) > 99) return false;
  joystick_window = DisplayedWindow();
  if (joystick_window < 0) return false;
  joystick_pos = p - centre;
  StartJoystick();
  win.redraw();
  return true;
}

bool PtzGlue::Release(cv::Point p, int button, bool clicked, cv::Rect picture) {
  const int window = DisplayedWindow();
  if (window < 0) return false;
  // In joystick mode every release queues a pan-tilt stop with Post, whatever the button or place,
  // and resets the knob and timer.
  if (win.ptz_joystick) {
    // The stop goes to the camera whatever the mailbox holds.
    PtzCommand stop;
    stop.window = window;
    stop.code = kPtzPanTiltStop;
    control.Post([stop](PtzControl& ptz) { ptz.DoCommand(stop); });
    joystick_pos = joystick_sent = cv::Point(0, 0);
    Fl::remove_timeout(ptz_joystick_cb, this);
    joystick_timer = false;
    win.redraw();
    return true;
  }
  // Otherwise only a left click that lands inside the picture aims the camera, at pan and tilt
  // speed 20.
  if (button != FL_LEFT_MOUSE || !clicked || !picture.contains(p)) return false;
  MoveTo(window, 20, 20, p.x, p.y);
  return true;
}

// Triples the offset from the window centre and scales it down as zoom grows; zoom values of 0 or
// below count as 1. For example, in a 1280×720 window at zoom 8192, f = 0.5, and a click at (740,
// 300) sends x = trunc(300 × 0.5) = 150 and y = trunc(180 × 0.5) = 90, where positive y means up.
void PtzGlue::MoveTo(int window, int ps, int ts, int x, int y) {
  const int zoom = std::max(control.State().zoom_value, 1);
  const double f = (16384.0 - std::min(zoom, 15000)) / 16384.0;
  const int half_w = win.w() / 2, half_h = win.h() / 2;
  Send(window, kPtzRelative, 4, ps, ts, static_cast<int>(std::trunc((3 * x - 3 * half_w) * f)),
       static_cast<int>(std::trunc((3 * half_h - 3 * y) * f)));
}

bool PtzGlue::Wheel(int dy) {
  const int window = DisplayedWindow();
  // Mode 0 is not handled here and neither is a zero delta, so the wheel falls through to the
  // caller.
  if (window < 0 || wheel_mode == 0 || dy == 0) return false;
  wheel_window = window;
  switch (wheel_mode) {
    case 1:
      // A zoom is started only when the shared state's zoom field is 0. The stop timer is
      // restarted on every notch.
      if (control.State().zoom == 0) {
        Send(window, dy > 0 ? kPtzZoomIn : kPtzZoomOut);
        Fl::remove_timeout(ptz_zoom_cb, this);
        Fl::add_timeout(0.5, ptz_zoom_cb, this);
      }
      return true;
    case 2:
      Send(window, dy > 0 ? kPtzFocusFar : kPtzFocusNear);
      Fl::remove_timeout(ptz_focus_cb, this);
      Fl::add_timeout(0.1, ptz_focus_cb, this);
      return true;
    case 3: {
      // Notches add up, the sign picks the direction, and the speed is capped at 20. For example,
      // three notches up then five down give -2, which zooms out at speed 2; a total of 0 sends a
      // stop.
      win.ptz_zoomer += dy;
      int code = kPtzZoomStop, speed = 0;
      if (win.ptz_zoomer > 0) {
        speed = std::min(win.ptz_zoomer, 20);
        code = kPtzZoomIn;
      } else if (win.ptz_zoomer < 0) {
        speed = std::min(-win.ptz_zoomer, 20);
        code = kPtzZoomOut;
      }
      {
        std::lock_guard<std::mutex> lock(control.StateMutex());
        control.Panel(0).zoom_speed_override = speed;
      }
      Send(window, code);
      win.redraw();
      return true;
    }
    default:
      // How opaque the panels' backgrounds are.
      panel_alpha = std::clamp(panel_alpha + (dy > 0 ? 1 : -1), 0, 255);
      win.SetCenterMessage("Interface Transparency: " + std::to_string(panel_alpha));
      win.redraw();
      return true;
  }
}

// Draws one 10 px line per unit of speed, 2 px apart. The lines stack upward while zooming in and
// downward otherwise. For example, speed 4 zooming in draws at y, y-2, y-4 and y-6.
void PtzGlue::DrawZoomer(int x, int y) {
  int speed;
  {
    std::lock_guard<std::mutex> lock(control.StateMutex());
    speed = control.Panel(0).zoom_speed_override;
  }
  if (speed == 0) return;
  const bool up = win.ptz_zoomer > 0;
  fl_color(static_cast<Fl_Color>(up ? kSlotForeground : kSlotHighlight));
  for (int i = 0; i < std::abs(speed); ++i) {
    const int yy = up ? y - 2 * i : y + 2 * i;
    fl_line(x, yy, x + 10, yy);
  }
}

// The cross and the 199 px square match the ±99 px box that Push and Drag accept. The 10 px knob
// follows joystick_pos and is hidden at the centre.
void PtzGlue::DrawJoystickCross() {
  if (!win.ptz_joystick) return;
  const int cx = win.w() / 2, cy = win.h() / 2;
  fl_color(static_cast<Fl_Color>(kSlotHighlight));
  fl_line(cx - 99, cy, cx + 99, cy);
  fl_line(cx, cy - 99, cx, cy + 99);
  fl_rect(cx - 99, cy - 99, 199, 199);
  if (joystick_pos != cv::Point(0, 0)) fl_pie(cx + joystick_pos.x - 5, cy + joystick_pos.y - 5, 10, 10, 0, 360);
}

// ---- MyWin entry points ----

void delete_ptz_glue(PtzGlue* glue) { delete glue; }

// Without PTZ settings no glue is made, and every entry point below then does nothing.
void MyWin::SetupPTZ() {
  if (settings_.ptz.empty()) return;
  ptz_glue_ = std::unique_ptr<PtzGlue, void (*)(PtzGlue*)>(new PtzGlue(*this), delete_ptz_glue);
  ptz_glue_->Setup(settings_.ptz, settings_.ptz_home != 0);
}

// The worker is stopped before the presets are saved and the glue is destroyed.
void MyWin::ShutdownPTZ() {
  if (ptz_glue_) {
    ptz_glue_->control.StopWorker();
    ptz_glue_->SavePositions();
  }
  ptz_glue_.reset();
  ptz_mode = 0;
}

bool MyWin::PtzRunning() const { return ptz_glue_ && ptz_glue_->Running(); }

PtzControl* MyWin::Ptz() { return ptz_glue_ ? &ptz_glue_->control : nullptr; }

// Like the key entry points below, this returns 1 when handled and 0 when the worker is not
// running.
int MyWin::PTZ_MoveTo(int window, int ps, int ts, int x, int y) {
  if (!PtzRunning()) return 0;
  ptz_glue_->MoveTo(window, ps, ts, x, y);
  return 1;
}

int MyWin::LittleMotion(int key) {
  if (!PtzRunning()) return 0;
  return ptz_glue_->LittleMotion(key) ? 1 : 0;
}

int MyWin::PTZHome() {
  if (!PtzRunning()) return 0;
  ptz_glue_->Send(ptz_glue_->KeyWindow(), kPtzHome);
  return 1;
}

int MyWin::CyclePTZLittleMode() {
  if (!PtzRunning()) return 0;
  static const char* const kNames[] = {"Motion", "Zoom", "Focus", "Zoom and Focus"};
  // The value is clamped before stepping, so a stray value still lands in range. For example, 7
  // clamps to 3 and then wraps to 0.
  ptz_little_mode = (std::clamp(ptz_little_mode, 0, 3) + 1) % 4;
  SetCenterMessage(kNames[ptz_little_mode]);
  redraw();
  return 1;
}

int MyWin::IncreasePTZLittleSpeed() {
  if (!PtzRunning()) return 0;
  ++ptz_little_speed;
  SetCenterMessage("Speed: " + std::to_string(ptz_little_speed));
  redraw();
  return 1;
}

int MyWin::DecreasePTZLittleSpeed() {
  if (!PtzRunning()) return 0;
  // The speed never drops below 1.
  ptz_little_speed = std::max(ptz_little_speed - 1, 1);
  SetCenterMessage("Speed: " + std::to_string(ptz_little_speed));
  redraw();
  return 1;
}

int MyWin::TogglePTZJoystick() {
  if (!PtzRunning()) return 0;
  ptz_joystick = ptz_joystick ? 0 : 1;
  ptz_glue_->SetJoystickToggles();
  redraw();
  return 1;
}

bool MyWin::PtzPointerReady(const Camera* shown) const {
  return PtzRunning() && ptz_pointer_control && shown && shown->ptz_lock_interface >= 0;
}

bool MyWin::HandlePushForPTZ(cv::Point p, int button) { return ptz_glue_ && ptz_glue_->Push(p, button); }

bool MyWin::HandlePTZDrag(cv::Point p) { return ptz_glue_ && ptz_glue_->Drag(p); }

// The picture rectangle is passed so that click-to-aim only reacts inside the picture.
bool MyWin::HandleReleaseForPTZ(cv::Point p, int button, bool clicked) {
  return ptz_glue_ && ptz_glue_->Release(p, button, clicked, PictureRect());
}

bool MyWin::HandleMousewheelPTZ(int dy) { return ptz_glue_ && ptz_glue_->Wheel(dy); }

void MyWin::DrawPTZOverlays() {
  if (!ptz_glue_) return;
  const cv::Rect picture = PictureRect();
  // The zoom bars sit 4 px to the right of the picture, centred vertically.
  ptz_glue_->DrawZoomer(picture.x + picture.width + 4, picture.y + picture.height / 2);
  ptz_glue_->DrawJoystickCross();
}

void MyWin::TogglePtzPanels() {
  if (!ptz_glue_) return;
  ptz_glue_->TogglePanels();
  redraw();
}

void MyWin::ShowPtzPanels(bool show) {
  if (ptz_glue_ && PtzRunning()) ptz_glue_->ShowPanels(show);
}

void MyWin::PtzSourceShown(Camera* camera) {
  if (ptz_glue_) ptz_glue_->SourceShown(camera);
}

void MyWin::PtzSourceRenamed() {
  if (ptz_glue_) ptz_glue_->SourceRenamed();
}

void MyWin::PtzSourceRemoved(int source_id) {
  if (ptz_glue_) ptz_glue_->SourceRemoved(source_id);
}

void MyWin::RevealPtzPanels(cv::Point p) {
  if (ptz_glue_ && PtzRunning()) ptz_glue_->Reveal(p, gui_.retain_ptz != 0);
}

std::vector<int> MyWin::PtzPanelPositions() { return ptz_glue_ ? ptz_glue_->PanelPositions() : std::vector<int>(); }

void MyWin::PlacePtzPanels(int side) {
  if (ptz_glue_) ptz_glue_->PlacePanels(side);
}

// Copies the control's flags back into the window's fields on every tick, so a change made through
// the control shows up in the window.
void MyWin::PtzTick() {
  if (!ptz_glue_) return;
  const PtzControl& control = ptz_glue_->control;
  ptz_reverse_horizontal = control.reverse_horizontal ? 1 : 0;
  ptz_reverse_vertical = control.reverse_vertical ? 1 : 0;
  ptz_mode = PtzRunning() ? 1 : 0;
}

// The reverse direction of PtzTick: settings loaded into the window are pushed into the control,
// and every panel is refreshed.
void MyWin::PtzSettingsLoaded() {
  if (!ptz_glue_) return;
  ptz_glue_->control.reverse_horizontal = ptz_reverse_horizontal != 0;
  ptz_glue_->control.reverse_vertical = ptz_reverse_vertical != 0;
  ptz_glue_->SetJoystickToggles();
  for (int k = 0; k < kPtzPanels; ++k) ptz_glue_->PanelChanged(k);
}

void MyWin::BuildPtzLockWindow() {
  // Built once; later calls do nothing.
  if (!ptz_glue_ || ptz_glue_->lock_window) return;
  ptz_glue_->lock_window = std::make_unique<PtzLockWindow>();
  ptz_glue_->lock_window->hide();
}

void MyWin::TogglePtzLockWindow() {
  if (!ptz_glue_ || !ptz_glue_->lock_window) {
    NotAvailableYet("PTZ Lock Camera");
    return;
  }
  PtzLockWindow& window = *ptz_glue_->lock_window;
  if (window.shown()) {
    window.hide();
    return;
  }
  // Each interface is labelled by its alias, or by its address when it has no alias.
  std::vector<std::string> labels;
  for (int n = 0; n < ptz_glue_->control.InterfaceCount(); ++n) {
    const PtzInterface* in = ptz_glue_->control.Interface(n);
    labels.push_back(in->alias.empty() ? in->address : in->alias);
  }
  std::vector<PtzLockEntry> entries;
  std::vector<int> ids;
  // Entries and ids skip the same null sources, so index k refers to the same source in both
  // lists.
  for (int i = 0; i < sources_.Count(); ++i) {
    const Camera* c = sources_.At(i);
    if (!c) continue;
    entries.push_back(PtzLockEntry{c->Label(), c->ptz_lock_interface, c->ptz_lock_camera});
    ids.push_back(c->id);
  }
  window.Open(labels, entries, [this, ids](const std::vector<PtzLockEntry>& result) {
    // Sources are found again by id: one may have gone while the window was open.
    for (size_t k = 0; k < result.size() && k < ids.size(); ++k)
      if (Camera* c = sources_.FindById(ids[k])) {
        c->ptz_lock_interface = result[k].interface;
        c->ptz_lock_camera = result[k].slot;
      }
    if (ptz_glue_)
      for (int w = 0; w < kPtzPanels; ++w) ptz_glue_->PanelChanged(w);
    redraw();
  });
}

void MyWin::ViscaCommand(int window, int code, int speed_flag, int a1, int a2, int a3, int a4, int spare) {
  if (!ptz_glue_) return;
  PtzCommand c = ptz_command(window, code, speed_flag, a1, a2, a3, a4);
  // spare is set after ptz_command, which takes no spare argument.
  c.spare = spare;
  ptz_glue_->control.ViscaCommand(c);
}
