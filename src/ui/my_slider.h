// A value slider that shows its value with two decimals and goes back to its default value when its
// label is clicked (applied as if the slider had been moved there).
#pragma once
#include <FL/Fl_Value_Slider.H>

class MySlider : public Fl_Value_Slider {
 public:
  MySlider(int x, int y, int w, int h, const char* label = nullptr, double default_value = 0.0);
  void set_default(double value) { default_ = value; }
  double default_value() const { return default_; }
  // Sets the default value and calls the callback.
  void Reset();
  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;
  int format(char* buffer) override;  // always two decimals

 private:
  class LabelTarget;
  void PlaceLabelTarget();
  double default_;
  LabelTarget* target_ = nullptr;  // a child of the same group, over the drawn label
};
