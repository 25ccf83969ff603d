// The colour replacement window. Moving a slider rewrites the newest entry, so the operator can tune
// the entry just picked while watching its effect on the picture.
#include "video/dynamic_coloring_window.h"
#include "ui/my_button.h"
#include "ui/my_slider.h"
#include "ui/scale_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Value_Slider.H>

namespace {

// Slider captions, indexed like sliders[]: 0-2 are the tolerances and 3-6 the replacement colour,
// the order settings() reads them back in.
const char* const kSliderLabels[7] = {"Red Tolerance", "Green Tolerance", "Blue Tolerance", "Red Replace",
                                      "Green Replace", "Blue Replace",    "Alpha Replace"};

// Slider value as a byte, rounded to nearest and held to 0..255: 127.6 gives 128 and anything
// below 0 gives 0.
int slider_byte(const Fl_Value_Slider* s) {
  const double v = s->value();
  return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<int>(v + 0.5));
}

}  // namespace

// Seven sliders stacked 26 pixels apart from y = 10; the three tolerances start at
// kDefaultTolerance and the replacements at 0. Each callback gets this window as its data pointer.
DynamicColoringWindow::DynamicColoringWindow() : Fl_Double_Window(425, 240, "Dynamic Coloring") {
  for (int i = 0; i < 7; ++i) {
    auto* s = new MySlider(135, 10 + i * 26, 280, 20, kSliderLabels[i], i < 3 ? kDefaultTolerance : 0);
    s->type(FL_HOR_NICE_SLIDER);
    s->align(FL_ALIGN_LEFT);
    s->bounds(0, 255);
    s->step(1);
    s->value(i < 3 ? kDefaultTolerance : 0);
    s->callback([](Fl_Widget*, void* w) { static_cast<DynamicColoringWindow*>(w)->slider_moved(); }, this);
    sliders[i] = s;
  }
  clear_last_button = new MyButton(10, 205, 125, 25, "Clear Last");
  clear_last_button->callback([](Fl_Widget*, void* w) { static_cast<DynamicColoringWindow*>(w)->clear_last(); }, this);
  clear_all_button = new MyButton(150, 205, 125, 25, "Clear All");
  clear_all_button->callback([](Fl_Widget*, void* w) { static_cast<DynamicColoringWindow*>(w)->clear_all(); }, this);
  done_button = new MyButton(290, 205, 125, 25, "Done");
  done_button->callback([](Fl_Widget*, void* w) { static_cast<DynamicColoringWindow*>(w)->hide(); }, this);
  // Closes the window's group so widgets created later are not added to it; scale_widget_tree then
  // works on the finished set of children.
  end();
  scale_widget_tree(this);
}

ColorEntry DynamicColoringWindow::settings() const {
  ColorEntry e;
  e.tol_r = static_cast<std::uint8_t>(slider_byte(sliders[0]));
  e.tol_g = static_cast<std::uint8_t>(slider_byte(sliders[1]));
  e.tol_b = static_cast<std::uint8_t>(slider_byte(sliders[2]));
  e.rep_r = static_cast<std::uint8_t>(slider_byte(sliders[3]));
  e.rep_g = static_cast<std::uint8_t>(slider_byte(sliders[4]));
  e.rep_b = static_cast<std::uint8_t>(slider_byte(sliders[5]));
  e.rep_a = static_cast<std::uint8_t>(slider_byte(sliders[6]));
  return e;
}

void DynamicColoringWindow::changed() {
  if (on_change_) on_change_();
}

void DynamicColoringWindow::slider_moved() {
  // Sliders only tune an existing entry: with no table or an empty one, moving them changes
  // nothing.
  if (!table_ || table_->count() == 0) return;
  ColorEntry e = settings();
  const ColorEntry& newest = table_->entries().back();
  // The target colour comes from the newest entry, as settings() leaves it 0; only tolerances and
  // replacement are taken from the sliders.
  e.r = newest.r;
  e.g = newest.g;
  e.b = newest.b;
  table_->rewrite_newest(e);
  changed();
}

bool DynamicColoringWindow::pick(const cv::Mat& frame, int x, int y, int width, int height, int button) {
  if (!table_) return false;
  bool done = false;
  // The left button appends an entry for the pixel under the pointer with the current slider
  // settings; the right button undoes the newest entry; other buttons change nothing.
  if (button == FL_LEFT_MOUSE)
    done = pick_color(*table_, frame, x, y, width, height, settings());
  else if (button == FL_RIGHT_MOUSE)
    done = table_->remove_newest();
  if (done) changed();
  return done;
}

void DynamicColoringWindow::clear_last() {
  if (table_ && table_->remove_newest()) changed();
}

void DynamicColoringWindow::clear_all() {
  if (!table_) return;
  table_->clear();
  changed();
}

int DynamicColoringWindow::handle(int event) {
  // Escape closes the window like Done and is consumed, whether it arrives as a key press or as a
  // shortcut.
  if ((event == FL_KEYDOWN || event == FL_SHORTCUT) && Fl::event_key() == FL_Escape) {
    hide();
    return 1;
  }
  return Fl_Double_Window::handle(event);
}
