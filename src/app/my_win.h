// The main window: owns the sources, the mixer, the encoders and the companion windows, and runs the
// frame cycle in its draw routine. Subsystems hang off it; it composes them rather than implementing
// them all here.
#pragma once
#include <FL/Fl_Double_Window.H>

#include <cstdint>
#include <string>

#include "app/start_settings.h"
#include "settings/gui_settings.h"

class Fl_Group;

class MyWin : public Fl_Double_Window {
 public:
  MyWin(int w, int h, const char* title, const StartSettings& settings, bool light_mode);
  ~MyWin() override;

  void draw() override;
  int handle(int event) override;

  // Shows `text` centred in the status box for `seconds`; replaces any earlier message.
  void SetErrorMessage(const std::string& text, double seconds);
  // Timer-side work of one tick (clock fields, triggers).
  void Scheduled();
  // Finishes every recording (called before the window goes away).
  void Done();
  // Stops threads and releases everything the window owns, in shut-down order. Idempotent.
  void Shutdown();

  // Exit countdown: Escape starts it, Escape while it runs exits.
  void EscapePressed();
  bool ExitCountdownRunning() const { return exit_deadline_us_ != 0; }
  bool Exiting() const { return exiting_; }

  const StartSettings& Settings() const { return settings_; }
  const GuiSettings& Gui() const { return gui_; }

  // Clock fields refreshed every tick for the text commands.
  int hour = 0, minute = 0, second = 0, year = 0, month = 0, day = 0, weekday = 0;
  double frame_interval = 0.01;
  int thumbnail_phase = 0;  // 0..60, sources refresh their thumbnail on phase 0
  int frame_drawn = 0;      // set by each cycle, read and cleared by the main-window recorder
  int record_frame_width = 0, record_frame_height = 0;

 private:
  friend void my_window_cb(void*);
  friend void exit_countdown_cb(void*);
  void DrawStatusTexts();
  void ErrorMessage();
  void OpenGlobalRecording();

  StartSettings settings_;
  GuiSettings gui_;
  Fl_Group* resize_group_ = nullptr;

  std::string error_message_;
  double error_seconds_ = 0;
  int64_t error_set_us_ = 0;

  int64_t exit_deadline_us_ = 0;  // 0: no countdown
  bool exiting_ = false;
  bool shut_down_ = false;

  int global_fd_ = -1;  // "global.bin" while the main window is recorded
  int64_t global_opened_us_ = 0;
  int global_frames_ = 0;
};

// The frame timer callback; scheduled 0.1 s after start-up.
void my_window_cb(void* window);
// Checks the exit countdown once a second and clears it when it has run out.
void exit_countdown_cb(void* window);
// The main window's close callback and the end of the exit countdown.
void quit_cb(Fl_Widget* widget, void* window);

// The main window of this run once start-up has built it, else null.
MyWin* main_window();
void set_main_window(MyWin* window);
