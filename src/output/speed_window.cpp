// Speed control: radio buttons, so the chosen speed stays marked while recording goes on.
#include "output/speed_window.h"

#include <FL/Fl_Button.H>

#include <cstdint>

#include "ui/palette.h"
#include "ui/my_button.h"
#include "ui/scale_widgets.h"

// Parallel to kLabels and to the button order: button i carries kSpeeds[i], so index 5 is the
// speed 1 selected at start.
const int EncodeSpeedWindow::kSpeeds[kCount] = {-32, -16, -8, -4, -2, 1, 2, 4, 8, 16, 32};

namespace {
const char* const kLabels[EncodeSpeedWindow::kCount] = {"-32", "-16", "-8", "-4", "-2", "1",
                                                        "2",   "4",   "8",  "16", "32"};
const char kTip[] = "Set recording speed as a fraction or multiplier of normal.";
}  // namespace

EncodeSpeedWindow::EncodeSpeedWindow(int x, int y) : Fl_Double_Window(x, y, kCount * kButtonWidth, kHeight) {
  color(kSlotBackground);
  tooltip(kTip);
  for (int i = 0; i < kCount; ++i) {
    Fl_Button* b = new MyButton(i * kButtonWidth, 0, kButtonWidth, kHeight, kLabels[i]);
    b->type(FL_RADIO_BUTTON);
    b->tooltip(kTip);
    b->selection_color(kSlotHighlight);
    // The speed travels as an integer in the callback's user-data pointer; parent() is this window
    // because every button is created between its construction and end().
    b->callback([](Fl_Widget* w, void* speed) {
      static_cast<EncodeSpeedWindow*>(w->parent())->Choose(static_cast<int>(reinterpret_cast<intptr_t>(speed)));
    }, reinterpret_cast<void*>(static_cast<intptr_t>(kSpeeds[i])));
    buttons_[i] = b;
  }
  end();
  scale_widget_tree(this);
  // Marks "1" directly rather than through Choose(), so no callback fires during construction.
  buttons_[5]->setonly();
}

void EncodeSpeedWindow::Reset() { Choose(1); }

// A number not in kSpeeds, such as 0 or 3, leaves the selection, speed_ and the callback
// untouched.
void EncodeSpeedWindow::Choose(int speed) {
  for (int i = 0; i < kCount; ++i) {
    if (kSpeeds[i] != speed) continue;
    buttons_[i]->setonly();
    speed_ = speed;
    if (on_speed_) on_speed_(speed);
    return;
  }
}
