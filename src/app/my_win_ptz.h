// The main window's side of the camera control (see my_win_ptz.cpp): what it owns and the state of
// its keys and pointer, kept out of my_win.h.
#pragma once
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ptz/ptz_control.h"
#include "ptz/ptz_panel_host.h"
#include "ptz/ptz_presets.h"

class PTZ_Window;
class PtzLockWindow;

struct PtzGlue : public PtzPanelHost {
  struct V4lRequest {
    int window, kind, code;  // kind: 0 move, 1 repeat, 2 stop
  };

  explicit PtzGlue(MyWin& window);
  ~PtzGlue() override;  // the worker is joined before anything else goes
  PtzGlue(const PtzGlue&) = delete;
  PtzGlue& operator=(const PtzGlue&) = delete;

  // Opens the interfaces, readies the panels' state, locks the sources named by the lock names,
  // starts the worker and queues the first read-backs (and home when asked).
  void Setup(const std::vector<PtzInterfaceSpec>& specs, bool home);
  void RelockSources();
  bool Running() const;
  void Send(int window, int code, int speed_flag = 0, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0);
  // The panel steering the displayed source (by its lock), or -1; the keys fall back to panel 0.
  int DisplayedWindow();
  int KeyWindow();

  bool LittleMotion(int key);
  void MoveTo(int window, int ps, int ts, int x, int y);
  bool Push(cv::Point p, int button);
  bool Drag(cv::Point p);
  bool Release(cv::Point p, int button, bool clicked, cv::Rect picture);
  bool Wheel(int dy);
  bool JoystickStep();  // one run of the virtual joystick; false ends the repetition
  void StartJoystick();
  void SetJoystickToggles();
  void DrawZoomer(int x, int y);
  void DrawJoystickCross();

  // The worker's news, on any thread: a status message, a panel whose displays changed.
  void PostStatus(const std::string& text);
  void PostArrival(int window, int generation, int code, int pan, int tilt);
  void PostV4l(int window, int kind, int code);
  void RunV4l(const V4lRequest& request);
  void Changed(int window);
  // On the interface thread when the worker woke it.
  void TakeNews();
  void PanelChanged(int window);
  void TogglePanels();
  // Panels shown while the pointer is over them (all the time when kept on screen).
  void Reveal(cv::Point p, bool retained);
  void ShowPanels(bool show);
  void BuildPanels();
  void PlacePanels(int side);
  void SourceShown(Camera* camera);
  void SourceRenamed();
  void SourceRemoved(int id);
  std::vector<int> PanelPositions();

  // ---- What the panels ask ----
  PtzControl& Ptz() override { return control; }
  bool PresetIsSet(int window, int index) override;
  void TogglePreset(int window, int index) override;
  void RecallPreset(int window, int index) override;
  bool SoftMemory(int window) override;
  void SetSoftMemory(int window, bool on) override;
  int PresetPage(int window) override;
  void SetPresetPage(int window, int page) override;
  bool Touring(int window) override;
  void SetTour(int window, bool on) override;
  void LockDisplayedSource(int window, bool on) override;
  bool DisplayedSourceLocked(int window) override;
  void BindDisplayedSource(int window, bool on) override;
  std::string BoundAlias(int window) override;
  void DisplayBoundSource(int window) override;
  int SourceToggle(int window, int which) override;
  bool Follow() override { return win.ptz_follow != 0; }
  void SetFollow(bool on) override;
  bool Joystick() override { return win.ptz_joystick != 0; }
  void SetJoystick(bool on) override;
  void SpawnPanel(int window) override;
  void HidePanel(int window) override;
  void PanelMoved(int window) override;

  // Presets and tours.
  void GoTo(int window, int speed, const PTZ_Position& position, int interface, int slot);
  void RunGoToCommand(int window, const PtzCommand& command);
  void TourStep(int window);
  void LoadPositions();
  void SavePositions();
  Camera* Bound(int window);
  // The panel's selection (interface, slot) as the panel state holds it.
  void Selection(int window, int* interface, int* slot);

  MyWin& win;
  PtzControl control;
  std::array<PtzPresetBank, kPtzPanels> banks;
  std::array<PtzGoTo, kPtzPanels> gotos{{PtzGoTo(0), PtzGoTo(1), PtzGoTo(2), PtzGoTo(3), PtzGoTo(4), PtzGoTo(5)}};
  std::array<int, kPtzPanels> goto_generation{};
  struct Tour {
    bool on = false;
    int interface = -1, slot = -1;
    double pause = 0;  // seconds after the arrival of the recall under way
  };
  std::array<Tour, kPtzPanels> tours;
  struct TourTimer {
    PtzGlue* glue;
    int window;
  };
  std::array<TourTimer, kPtzPanels> tour_timers;
  std::array<int, kPtzPanels> bound{{-1, -1, -1, -1, -1, -1}};  // bound source ids
  std::array<PTZ_Window*, kPtzPanels> panels{};                  // children of the main window
  std::array<bool, kPtzPanels> in_use{};
  int follow_pan = 0, follow_tilt = 0;
  std::unique_ptr<PtzLockWindow> lock_window;
  int wheel_mode = 0;    // 0 digital scaling, 1 zoom, 2 focus, 3 zoom with speed control, 4 transparency
  int wheel_window = 0;  // the panel the wheel's stop goes to
  int panel_alpha = 255;
  cv::Point joystick_pos, joystick_sent;  // the virtual joystick, relative to the window's centre
  int joystick_window = -1;
  bool joystick_timer = false;

 private:
  void Wake();
  int wake_[2] = {-1, -1};  // the worker writes, the interface thread reads
  std::mutex news_mutex_;   // guards status_ and arrivals_
  std::string status_;
  struct Arrival {
    int window, generation, code, pan, tilt;
  };
  std::vector<Arrival> arrivals_;  // goals' commands the worker completed
  std::vector<V4lRequest> v4l_requests_;  // the fallback to the bound source's own controls
  friend void ptz_tour_cb(void*);
  std::atomic<unsigned> changed_{0};  // a bit per panel
};
