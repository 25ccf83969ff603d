// The main window's side of the camera control (see my_win_ptz.cpp): what it owns and the state of
// its keys and pointer, kept out of my_win.h.
#pragma once
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ptz/ptz_control.h"

struct PtzGlue {
  explicit PtzGlue(MyWin& window);
  ~PtzGlue();  // the worker is joined before anything else goes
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
  void JoystickChanged() {}
  void DrawZoomer(int x, int y);
  void DrawJoystickCross();

  // The worker's news, on any thread: a status message, a panel whose displays changed.
  void PostStatus(const std::string& text);
  void Changed(int window);
  // On the interface thread when the worker woke it.
  void TakeNews();
  void PanelChanged(int window);
  void TogglePanels() {}

  MyWin& win;
  PtzControl control;
  int wheel_mode = 0;    // 0 digital scaling, 1 zoom, 2 focus, 3 zoom with speed control, 4 transparency
  int wheel_window = 0;  // the panel the wheel's stop goes to
  int panel_alpha = 255;
  cv::Point joystick_pos, joystick_sent;  // the virtual joystick, relative to the window's centre
  int joystick_window = -1;
  bool joystick_timer = false;

 private:
  void Wake();
  int wake_[2] = {-1, -1};  // the worker writes, the interface thread reads
  std::mutex news_mutex_;   // guards status_
  std::string status_;
  std::atomic<unsigned> changed_{0};  // a bit per panel
};
