// Colour dialog over the toolkit's colour chooser, writing through to the caller's values.
#include "ui/color_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Value_Slider.H>

#include "ui/palette.h"
#include "ui/my_slider.h"
#include "ui/scale_widgets.h"

namespace {

// Lives on run's stack; the callbacks use it only while run's event loop keeps it alive.
struct Target {
  int* r;
  int* g;
  int* b;
  int* a;
  Fl_Color_Chooser* chooser;
  Fl_Value_Slider* alpha;
};

// Clamps to 0..255 and rounds: 0.5 gives 128.
int to_byte(double v) { return v <= 0 ? 0 : v >= 1 ? 255 : static_cast<int>(v * 255 + 0.5); }

void changed_cb(Fl_Widget*, void* data) {
  auto* t = static_cast<Target*>(data);
  *t->r = to_byte(t->chooser->r());
  *t->g = to_byte(t->chooser->g());
  *t->b = to_byte(t->chooser->b());
  if (t->a && t->alpha) *t->a = static_cast<int>(t->alpha->value());
}

void run(const char* title, int& r, int& g, int& b, int* a) {
  Fl_Double_Window window(420, 125, title);
  window.color(kSlotBackground);
  Target target{&r, &g, &b, a, nullptr, nullptr};
  // Narrowed by 40 pixels when the alpha slider takes the right edge; made before end(), so the
  // window owns and deletes it.
  target.chooser = new Fl_Color_Chooser(5, 5, a ? 370 : 410, 115);
  target.chooser->rgb(r / 255.0, g / 255.0, b / 255.0);
  target.chooser->callback(changed_cb, &target);
  // Reports every drag, so the caller's values follow the chooser while the dialog is open.
  target.chooser->when(FL_WHEN_CHANGED);
  if (a) {
    target.alpha = new MySlider(380, 5, 35, 115, nullptr, 255);
    target.alpha->bounds(255, 0);
    target.alpha->step(1);
    target.alpha->value(*a);
    target.alpha->tooltip("Opacity");
    target.alpha->callback(changed_cb, &target);
  }
  window.end();
  scale_widget_tree(&window);
  // Modal, and run returns only once the window is hidden, which keeps `target` valid for every
  // callback.
  window.set_modal();
  window.show();
  while (window.shown()) Fl::wait();
}

}  // namespace

void my_color_chooser(const char* title, int& r, int& g, int& b) { run(title, r, g, b, nullptr); }
void my_color_chooser(const char* title, int& r, int& g, int& b, int& a) { run(title, r, g, b, &a); }
