// The recording-speed control shown while a source is armed: eleven buttons from "-32" (a 32nd of the
// normal speed) to "32" (32 times). The choice goes to a callback that sets the encoders' picture ratio.
#pragma once
#include <FL/Fl_Double_Window.H>

#include <functional>

class Fl_Button;

class EncodeSpeedWindow : public Fl_Double_Window {
 public:
  static constexpr int kCount = 11;
  static constexpr int kButtonWidth = 34;
  static constexpr int kHeight = 24;
  static const int kSpeeds[kCount];  // -32, -16, -8, -4, -2, 1, 2, 4, 8, 16, 32

  // Built as a child of the window being built (or as a window of its own when none is).
  EncodeSpeedWindow(int x, int y);

  void on_speed(std::function<void(int)> callback) { on_speed_ = std::move(callback); }
  // Selects "1" and calls the callback with 1.
  void Reset();
  // Selects the button of `speed` and calls the callback; other numbers are ignored.
  void Choose(int speed);

  int speed() const { return speed_; }
  Fl_Button* button(int i) const { return buttons_[i]; }

 private:
  Fl_Button* buttons_[kCount];
  int speed_ = 1;
  std::function<void(int)> on_speed_;
};
