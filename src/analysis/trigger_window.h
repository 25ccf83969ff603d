// "Triggers": the recording conditions of the displayed source (weekdays, a time window, the light
// level, the kinds), and the sources it follows. A view: every event looks the displayed source up and
// writes its settings at once; showing the window refills it.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "ui/drag_window.h"

class Fl_Button;
class Fl_Input;
class Fl_Light_Button;
class Fl_Pack;
class Fl_Scroll;
class MySlider;
class MyWin;
class Camera;

// "hh:mm" as minutes since midnight; -1 for anything else (hours 0..23, minutes 0..59).
int parse_hhmm(const std::string& text);
std::string format_hhmm(int minutes);

class TriggerWindow : public DragWindow {
 public:
  static constexpr int kWidth = 430, kHeight = 450;
  explicit TriggerWindow(MyWin* window);

  // Fills every control from the displayed source and lists the sources.
  void Refill();
  // Shows it (the display then chooses followed sources) or hides it.
  void Toggle();
  void hide() override;

  // For the callbacks.
  void WeekdayClicked();
  void PeriodChanged();
  void LevelChanged();
  void KindClicked(int index);
  void SourceClicked(int slot);
  void ClearClicked();

  // The controls, for tests.
  std::array<Fl_Light_Button*, 7> weekdays{};
  Fl_Input* start_input = nullptr;
  Fl_Input* end_input = nullptr;
  MySlider* level = nullptr;
  std::array<Fl_Light_Button*, 7> kinds{};  // "On Record Button", then the six kinds in bit order
  std::vector<Fl_Button*> source_buttons;
  Fl_Button* clear_button = nullptr;
  Fl_Button* done_button = nullptr;

 protected:
  void EscapePressed() override { hide(); }

 private:
  Camera* Shown();
  void ShowKinds(int kinds);
  MyWin* window_;
  Fl_Scroll* sources_ = nullptr;
  std::vector<std::string> source_labels_;
};
