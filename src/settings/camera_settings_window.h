// The "Camera Settings" window: alias, display size, picture adjustments, detection thresholds and
// capture timing of the displayed source, and loading a camera file into it. It keeps no copy: every
// control writes into the source displayed at the moment of the change.
#pragma once
#include <array>
#include <vector>

#include "ui/drag_window.h"

class Camera;
class Fl_Button;
class Fl_Input;
class Fl_Int_Input;
class Fl_Light_Button;
class MyWin;
class MySlider;

// The sliders, top to bottom.
enum CameraSlider : int {
  kContrastSlider,
  kBrightnessSlider,
  kSaturationSlider,
  kHueSlider,
  kValueSlider,
  kRedSlider,
  kGreenSlider,
  kBlueSlider,
  kAlphaSlider,
  kAspectWidthSlider,
  kAspectHeightSlider,
  kMotionThresholdSlider,
  kRecognitionThresholdSlider,
  kRecognitionIntervalSlider,
  kCaptureIntervalSlider,
  kRetrieveIntervalSlider,
  kCameraSliderCount
};

class CameraSettingsWindow : public DragWindow {
 public:
  static constexpr int kWidth = 800, kHeight = 633;
  static constexpr int kX = 360, kY = 200;
  // Display sizes beyond this are refused, as camera files refuse them.
  static constexpr int kMaxDisplaySide = 16384;

  // Built hidden; the controls show the displayed source's settings when there is one.
  explicit CameraSettingsWindow(MyWin* window);

  // Every control shows the displayed source's setting; without a displayed source nothing changes.
  void Update();
  MyWin* Main() const { return main_; }
  // The source displayed now (null when none).
  Camera* Displayed() const;

  // Applies the field's whole number above 0 to the display size; anything else is ignored and the
  // field shows the source's value again.
  void DisplaySizeEdited(Fl_Int_Input* field);
  // A slider moved (or was reset from its label).
  void SliderMoved(int which);
  // "Load": asks for a camera file and loads it into the displayed source. A file of another frame
  // size would replace the source, which an armed or recording source refuses.
  void LoadFromFile();

  Fl_Input* alias_input = nullptr;
  Fl_Int_Input* display_width_input = nullptr;
  Fl_Int_Input* display_height_input = nullptr;
  std::array<MySlider*, kCameraSliderCount> sliders{};
  Fl_Light_Button* apply_all_button = nullptr;
  Fl_Button* load_button = nullptr;
  Fl_Button* close_button = nullptr;

 private:
  // The sources a slider or display-size change goes to: every source with "Apply to All" on, else
  // the displayed one (none without a displayed source).
  std::vector<Camera*> Targets() const;
  void ShowDisplaySize(const Camera& camera);
  MyWin* main_;
};
