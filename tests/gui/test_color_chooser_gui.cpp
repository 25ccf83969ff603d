// The colour dialog writes the chosen colour through while it is open and returns when it closes.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <string>

#include "ui/color_chooser.h"

namespace {

// Picks a colour in the open dialog, then closes it.
void pick_and_close(void*) {
  Fl_Window* w = Fl::first_window();
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < w->children(); ++i) {
    if (auto* chooser = dynamic_cast<Fl_Color_Chooser*>(w->child(i))) {
      chooser->rgb(1.0, 0.5, 0.0);
      chooser->do_callback();
    } else if (auto* alpha = dynamic_cast<Fl_Value_Slider*>(w->child(i))) {
      alpha->value(64);
      alpha->do_callback();
    }
  }
  w->hide();
}

TEST(ColorChooserGui, WritesThroughAndReturnsWhenClosed) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
  int r = 200, g = 200, b = 200, a = 255;
  Fl::add_timeout(0.2, pick_and_close);
  my_color_chooser("Background Color", r, g, b, a);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 128);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, 64);
  int r3 = 0, g3 = 0, b3 = 0;
  Fl::add_timeout(0.2, pick_and_close);
  my_color_chooser("Text Color", r3, g3, b3);
  EXPECT_EQ(r3, 255);
}

}  // namespace
