// Camera control: the configured VISCA interfaces and their camera records, the PTZ panels' plain state,
// the one-command mailbox and the worker thread that runs every motion command. No FLTK: the panels
// and the main window are views over this state and hear of changes through hooks, which the owner
// moves to the interface thread.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ptz/ptz_limits.h"
#include "ptz/visca_link.h"
#include "ptz/visca_specs.h"

// Command codes put in the mailbox.
enum PtzCode : int {
  kPtzReadBack = 0,
  kPtzUp = 1,
  kPtzDown = 2,
  kPtzRight = 4,
  kPtzUpRight = 5,
  kPtzDownRight = 6,
  kPtzLeft = 8,
  kPtzUpLeft = 9,
  kPtzDownLeft = 10,
  kPtzZoomIn = 16,
  kPtzZoomOut = 17,
  kPtzFocusFar = 18,
  kPtzFocusNear = 19,
  kPtzHome = 20,
  kPtzEndWorker = 21,
  kPtzPanTiltStop = 22,
  kPtzZoomStop = 23,
  kPtzFocusStop = 24,
  kPtzRelative = 25,
  kPtzApertureOpen = 26,
  kPtzApertureClose = 27,
  kPtzZoomTo = 28,
  kPtzAbsolute = 29,
  kPtzFocusTo = 30,
  kPtzZoomAndFocusTo = 31,
};

struct PtzCommand {
  int window = 0, code = 0, speed_flag = 0;
  int a1 = 0, a2 = 0, a3 = 0, a4 = 0, spare = 0;
  // A camera other than the panel's selection (a tour keeps the camera it started on); -1: the panel's.
  int interface = -1, slot = -1;
};

inline PtzCommand ptz_command(int window, int code, int speed_flag = 0, int a1 = 0, int a2 = 0, int a3 = 0,
                              int a4 = 0) {
  PtzCommand c;
  c.window = window;
  c.code = code;
  c.speed_flag = speed_flag;
  c.a1 = a1;
  c.a2 = a2;
  c.a3 = a3;
  c.a4 = a4;
  return c;
}

struct PtzInterface {
  std::string address, local, alias, bind;
  std::array<std::string, kPtzCameraSlots> locks;
  int ndi = 0;
  std::unique_ptr<ViscaLink> link;  // null: not opened
  int camera_count = 1;
  std::array<PtzCameraRecord, kPtzCameraSlots> cameras;
};

// A panel's plain state; its widgets are views over it.
struct PtzPanelState {
  bool built = false;
  int interface = -1;  // selected interface, -1 none
  int slot = 0;        // selected camera slot
  std::array<int, kMaxPtzInterfaces> last_slot{};
  double pan_speed = 12, tilt_speed = 10;
  int focus_speed = 1, zoom_speed = 20, zoom_speed_override = 0;
  bool zoom_speed_mode = false;
  double slider = 0.5;  // "Speed", 0.01 to 1
  // The camera's switches as last read: 1 on, 0 off, -1 unknown (the camera did not answer).
  std::array<int, 4> toggles{{-1, -1, -1, -1}};
};

// The camera switches a panel shows, in the order of PtzPanelState::toggles.
enum PtzToggle : int { kToggleFocusAuto = 0, kToggleAutoExposure = 1, kToggleBacklight = 2, kToggleDigitalZoom = 3 };

// Written by the worker, read by the views.
struct PtzState {
  int motion = 0, zoom = 0, focus = 0;  // last direction; 1 in / -1 out; 1 far / -1 near
  int zoom_value = -1, focus_value = 0;
  int pan = 0, tilt = 0;
  int use_pan_speed = 0, use_tilt_speed = 0;
};

// The NDI form of a request, for a target that takes PTZ over NDI.
struct PtzNdiRequest {
  enum Kind { PanTiltSpeed, ZoomSpeed, FocusSpeed, PanTiltPosition } kind = PanTiltSpeed;
  float a = 0, b = 0;
};

struct PtzHooks {
  // The target of the panel's commands takes PTZ over NDI; the request goes there instead.
  std::function<bool(int window)> uses_ndi;
  std::function<void(int window, const PtzNdiRequest&)> ndi;
  // The panel's bound camera, for the V4L fallback: a move code (8 up, 4 down, 1 right, 2 left), a
  // repeat code for zoom and focus (32 in, 16 out, 64 far, 128 near), and the stop. False without one.
  std::function<bool(int window, int move_code)> v4l_move;
  std::function<bool(int window, int repeat_code)> v4l_repeat;
  std::function<void(int window)> v4l_stop;
  // The panel's displays (zoom, focus, position) and toggles changed.
  std::function<void(int window)> changed;
};

class PtzControl {
 public:
  PtzControl();
  ~PtzControl();  // stops the worker and closes the interfaces
  PtzControl(const PtzControl&) = delete;
  PtzControl& operator=(const PtzControl&) = delete;

  // ---- Interfaces and panels ----
  // Adds a configured interface (at most 9); its index, or -1.
  int AddInterface(const std::string& address, const std::string& local = std::string());
  PtzInterface* Interface(int n);
  int InterfaceCount() const { return static_cast<int>(interfaces_.size()); }
  // Opens interface n after its port test; false with "Error: Cannot open VISCA device at: [...]".
  bool OpenInterface(int n);
  // Port test: opens a temporary interface, clears the camera and asks for its information.
  static bool TestPort(const std::string& address, const std::string& local, const ViscaTimeouts& timeouts);
  void SetTimeouts(const ViscaTimeouts& timeouts) { timeouts_ = timeouts; }
  // Called with the status message when a camera does not answer (on the thread that asked).
  void SetStatusHook(std::function<void(const std::string&)> hook) { status_hook_ = std::move(hook); }
  void SetHooks(PtzHooks hooks) { hooks_ = std::move(hooks); }

  PtzPanelState& Panel(int window) { return panels_[static_cast<size_t>(window)]; }
  // The camera record of a panel's selected interface and slot, or null.
  PtzCameraRecord* Camera(int window);
  ViscaLink* Link(int window);
  std::mutex& StateMutex() { return state_mutex_; }  // guards panels_ and state_
  PtzState State();

  std::atomic<bool> reverse_horizontal{false}, reverse_vertical{false};  // set by the panels, read by the worker

  // ---- The mailbox and the worker ----
  // Puts a command in the mailbox, replacing one still pending. Codes 25 and 29 are dropped while
  // another sender holds the mailbox or the worker runs a command (motion requests repeat quickly).
  void ViscaCommand(const PtzCommand& command);
  // A command or a queued job is waiting or running.
  bool Pending();
  // Starts the worker ("ptz worker"); false when one already runs.
  bool StartWorker();
  // Ends the worker: command 21, a wake-up, the stop descriptor (ends an exchange in progress), join.
  void StopWorker();
  bool WorkerRunning() const { return running_.load(); }  // "ptz mode"
  // Runs one command (on the worker, or directly for the read-back after start-up).
  void DoCommand(const PtzCommand& command);
  // Runs `job` on the worker after the pending mailbox command, in the order posted; never dropped.
  // The interface thread makes no exchange of its own once the worker runs: switches, small steps,
  // memories and read-backs go this way. Jobs still queued when the worker ends are discarded.
  void Post(std::function<void(PtzControl&)> job);
  size_t QueuedJobs();

  // Queued: sets a camera switch of the panel's camera, then reads all four back.
  void SetToggle(int window, int which, bool on);
  // Queued: reads the four switches of the panel's camera into its state.
  void RefreshToggles(int window);
  // On the worker: reads the switches now.
  void ReadToggles(int window);
  // Queued: camera memory set, recall (a move: waits for its completion) and reset for a preset.
  // `done` (may be empty) runs on the worker with the result (0 success).
  void Memory(int window, int operation, int channel, std::function<void(int result)> done = nullptr,
              int interface = -1, int slot = -1);
  enum { kMemorySet = 0, kMemoryRecall = 1, kMemoryReset = 2 };

  // Speeds from a panel's "Speed" slider value, as the slider sets them.
  void ApplySlider(int window, double value);

 private:
  void WorkerLoop();
  void ReadBack(int window, ViscaLink* link, int camera, bool focus, bool zoom, bool position);
  int ReadValue(ViscaLink* link, const visca::Message& inquiry, int fallback);

  std::vector<PtzInterface> interfaces_;
  std::array<PtzPanelState, kPtzPanels> panels_;
  PtzState state_;
  std::mutex state_mutex_;
  PtzHooks hooks_;
  ViscaTimeouts timeouts_;
  std::function<void(const std::string&)> status_hook_;

  std::mutex mailbox_mutex_;  // guards mailbox_, pending_, busy_
  std::condition_variable mailbox_cv_;
  PtzCommand mailbox_;
  bool pending_ = false;
  bool busy_ = false;
  std::deque<std::function<void(PtzControl&)>> jobs_;
  std::thread worker_;
  std::atomic<bool> running_{false};
  int stop_pipe_[2] = {-1, -1};  // written once to end every wait of the interfaces
};
