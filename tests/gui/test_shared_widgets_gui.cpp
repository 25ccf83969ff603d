// The shared widgets: a button's path and the shortcut and label stored for it, rows told apart by
// their undrawn names, the slider whose label resets it, and the tool window moved by its background
// and hidden by Escape.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "ui/button_store.h"
#include "ui/drag_window.h"
#include "ui/my_button.h"
#include "ui/my_slider.h"

namespace {

// Each test gets a fresh temporary directory, and TearDown points the button store back at the
// working directory. A test skipped for lack of a display leaves dir_ empty, so TearDown then does
// nothing.
class SharedWidgetsGui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
    // rather than a string literal.
    char dir[] = "/tmp/tavrik-widgets-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    if (dir_.empty()) return;
    button_store().Load();  // back to the working directory's files
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Five waits of 0.02 s (about a tenth of a second) let the window map and its pending events run
  // before anything is checked.
  static void settle() {
    for (int i = 0; i < 5; ++i) Fl::wait(0.02);
  }
  std::string dir_;
};

// Fakes a mouse event by setting FLTK's event globals directly. The root coordinates are the
// window origin plus the local point, so code that tracks the pointer on screen sees consistent
// values.
int pointer(Fl_Window* w, int event, int x, int y, int button = FL_LEFT_MOUSE) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = w->x() + x;
  Fl::e_y_root = w->y() + y;
  Fl::e_keysym = FL_Button + button;
  return w->handle(event);
}

TEST_F(SharedWidgetsGui, ButtonsTakeWhatIsStoredForTheirPath) {
  // 262258 is FL_CTRL (0x40000 = 262144) plus 'r' (114), which matches the check for buttons[1].
  // The second entry's number is rejected, as the check for buttons[0] shows.
  std::ofstream(dir_ + "/shortcuts.txt") << "Go|Thumbnail 1|Panel\t262258\nGo|Thumbnail 0|Panel\t99999999\n";
  // The second entry's path has an extra " x", so it matches no button. buttons[0] gets no label
  // and keeps "Go".
  std::ofstream(dir_ + "/relabel.txt") << "Go|Thumbnail 1|Panel\tR@D & more\nGo|Thumbnail 1|Panel x\tnot this\n";
  button_store().Load(dir_);
  Fl_Window window(300, 100, "Panel");
  MyButton* buttons[2];
  for (int i = 0; i < 2; ++i) {
    auto* row = new Fl_Group(10, 10 + 40 * i, 200, 30);
    // The name is not drawn, but it puts "Thumbnail N" into each button's path. This is what tells
    // the two identical "Go" buttons apart.
    name_repeated_group(row, "Thumbnail " + std::to_string(i));
    buttons[i] = new MyButton(10, 10 + 40 * i, 100, 30, "Go");
    row->end();
  }
  window.end();
  window.show();
  settle();
  EXPECT_EQ(buttons[0]->Path(), "Go|Thumbnail 0|Panel");
  EXPECT_EQ(buttons[1]->Path(), "Go|Thumbnail 1|Panel");
  EXPECT_EQ(buttons[0]->shortcut(), 0) << "an invalid stored number is ignored";
  EXPECT_STREQ(buttons[0]->label(), "Go");
  EXPECT_EQ(buttons[1]->shortcut(), FL_CTRL | 'r');
  EXPECT_EQ(buttons[1]->CustomLabel(), "R@D & more");
  // FLTK treats '@' as the start of a symbol, so the stored label's '@' is doubled to be drawn as
  // text.
  EXPECT_STREQ(buttons[1]->label(), "R@@D & more") << "shown literally";
  window.hide();
}

TEST_F(SharedWidgetsGui, ClickingASliderLabelResetsItAsIfMoved) {
  DragWindow window(300, 100, "Sliders");
  auto* slider = new MySlider(100, 10, 120, 20, "Level", 0.5);
  slider->type(FL_HOR_NICE_SLIDER);
  slider->align(FL_ALIGN_LEFT);
  int calls = 0;
  slider->callback([](Fl_Widget*, void* n) { ++*static_cast<int*>(n); }, &calls);
  window.end();
  window.show();
  settle();
  slider->value(0.9);
  char text[128];
  slider->format(text);
  EXPECT_STREQ(text, "0.90");
  // x = 80 is left of the slider's x = 100, inside its left-aligned label. The press and release
  // reset the value to the constructor's 0.5 and run the callback once.
  pointer(&window, FL_PUSH, 80, 20);
  pointer(&window, FL_RELEASE, 80, 20);
  EXPECT_DOUBLE_EQ(slider->value(), 0.5);
  EXPECT_EQ(calls, 1);
  // A press on the window's background elsewhere leaves the slider alone.
  slider->value(0.9);
  // The point (150, 80) is below the slider, which spans y 10 to 30.
  pointer(&window, FL_PUSH, 150, 80);
  pointer(&window, FL_RELEASE, 150, 80);
  EXPECT_DOUBLE_EQ(slider->value(), 0.9);
  window.hide();
}

TEST_F(SharedWidgetsGui, ToolWindowMovesByItsBackgroundAndEscapeHidesIt) {
  DragWindow window(200, 200, 200, 100, "Tool");
  new MyButton(10, 10, 80, 25, "Press");
  window.end();
  window.show();
  settle();
  const int x0 = window.x(), y0 = window.y();
  // The point (150, 60) misses the button at 10..90 by 10..35, so the press lands on the window
  // background. Only the root coordinates change before the drag, so the window moves by that root
  // delta.
  pointer(&window, FL_PUSH, 150, 60);
  Fl::e_x_root += 30;
  Fl::e_y_root += 20;
  window.handle(FL_DRAG);
  window.handle(FL_RELEASE);
  EXPECT_EQ(window.x(), x0 + 30);
  EXPECT_EQ(window.y(), y0 + 20);
  // A press on the button does not move the window.
  pointer(&window, FL_PUSH, 20, 20);
  Fl::e_x_root += 50;
  window.handle(FL_DRAG);
  window.handle(FL_RELEASE);
  EXPECT_EQ(window.x(), x0 + 30);
  Fl::e_keysym = FL_Escape;
  window.handle(FL_SHORTCUT);
  EXPECT_FALSE(window.shown());
}

}  // namespace
