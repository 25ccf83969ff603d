// The "Snapshot Settings" window: file name, delays, trigger and scale of the displayed source's
// snapshots. Like "Camera Settings" it keeps no copy; each control writes into the source displayed at
// the moment of the change.
#pragma once
#include <array>

#include "ui/drag_window.h"

class Camera;
class Fl_Box;
class Fl_Button;
class Fl_Input;
class Fl_Light_Button;
class MyWin;
class MySlider;

class SnapshotSettingWindow : public DragWindow {
 public:
  static constexpr int kWidth = 600, kHeight = 370;
  static constexpr int kX = 360, kY = 200;
  static constexpr int kTriggerCount = 4;  // "Trigger on Button", "on Start", "on Record", "Continuous"
  static const char* const kHelpText;

  // Built hidden with all its controls, filled from the displayed source when there is one.
  explicit SnapshotSettingWindow(MyWin* window);

  // Every control shows the displayed source's setting: the repeat delay as seconds (mod 60) and
  // minutes, and the trigger button of its condition pressed (none for a condition outside 0 to 3).
  // Without a displayed source nothing changes.
  void Update();
  MyWin* Main() const { return main_; }
  Camera* Displayed() const;

  // The repeat delay from both repeat sliders: whole seconds + 60 x whole minutes.
  void RepeatMoved();
  // The condition becomes the index of the first pressed trigger button.
  void TriggerChosen();

  Fl_Input* filename_input = nullptr;
  Fl_Box* help_box = nullptr;
  MySlider* initial_delay_slider = nullptr;
  MySlider* repeat_seconds_slider = nullptr;
  MySlider* repeat_minutes_slider = nullptr;
  std::array<Fl_Light_Button*, kTriggerCount> trigger_buttons{};
  MySlider* scale_slider = nullptr;
  Fl_Button* close_button = nullptr;

 private:
  MyWin* main_;
};
