// The slider and the invisible target over its label that resets it.
#include "ui/my_slider.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>

#include <cstdio>

// Lies over the slider's label (drawn by the slider itself) and takes clicks there.
class MySlider::LabelTarget : public Fl_Box {
 public:
  explicit LabelTarget(MySlider* slider) : Fl_Box(slider->x(), slider->y(), 0, 0), slider_(slider) {
    box(FL_NO_BOX);
    tooltip("Reset to default value");
  }
  int handle(int event) override {
    if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && slider_->active_r() && slider_->visible_r()) {
      slider_->Reset();
      return 1;
    }
    return event == FL_ENTER || event == FL_LEAVE ? 1 : Fl_Box::handle(event);
  }

 private:
  MySlider* slider_;
};

MySlider::MySlider(int x, int y, int w, int h, const char* label, double default_value)
    : Fl_Value_Slider(x, y, w, h, label), default_(default_value) {
  value(default_value);
  // Made while the slider's group is being built, so that it lands in the same group.
  if (Fl_Group::current()) target_ = new LabelTarget(this);
}

void MySlider::Reset() {
  value(clamp(default_));
  do_callback();
  redraw();
}

void MySlider::PlaceLabelTarget() {
  if (!target_ || !label() || !*label()) return;
  int lw = 0, lh = 0;
  measure_label(lw, lh);
  const Fl_Align a = align();
  int tx = x() + (w() - lw) / 2, ty = y() + h();  // below, the toolkit's default
  if (a & FL_ALIGN_INSIDE) return;  // drawn on the slider: a click there moves it
  if (a & FL_ALIGN_LEFT) tx = x() - lw - 2, ty = y() + (h() - lh) / 2;
  else if (a & FL_ALIGN_RIGHT) tx = x() + w() + 2, ty = y() + (h() - lh) / 2;
  else if (a & FL_ALIGN_TOP) ty = y() - lh;
  if (target_->x() != tx || target_->y() != ty || target_->w() != lw || target_->h() != lh) target_->resize(tx, ty, lw, lh);
}

int MySlider::format(char* buffer) { return std::snprintf(buffer, 128, "%.2f", value()); }

int MySlider::handle(int event) {
  if (event == FL_SHOW) PlaceLabelTarget();
  return Fl_Value_Slider::handle(event);
}

void MySlider::resize(int x, int y, int w, int h) {
  Fl_Value_Slider::resize(x, y, w, h);
  PlaceLabelTarget();
}

void MySlider::draw() {
  PlaceLabelTarget();
  Fl_Value_Slider::draw();
}
