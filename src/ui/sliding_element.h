// A panel of the main window that slides in from its edge when shown and out when hidden, so that the
// operator sees where it comes from; without animation it simply appears and disappears. The steps
// are the pure part; the element drives a widget with a timer.
#pragma once

#include <functional>

class Fl_Widget;

enum class SlideSide { left, right, top, bottom };

// Where a panel of size `w` x `h` stands just outside its edge of a `window_w` x `window_h` window, on
// the axis it slides along (x for left and right, y for top and bottom).
int slide_outside(SlideSide side, int w, int h, int window_w, int window_h);

// One step from `position` toward `target`: at most `step` pixels, stopping exactly on the target.
int slide_toward(int position, int target, int step);

class SlidingElement {
 public:
  static constexpr int kStepPixels = 10;
  static constexpr double kFirstDelay = 0.01;  // seconds before the first step
  static constexpr double kStepDelay = 0.001;  // seconds between steps

  SlidingElement(Fl_Widget* widget, SlideSide side);
  ~SlidingElement();
  SlidingElement(const SlidingElement&) = delete;
  SlidingElement& operator=(const SlidingElement&) = delete;

  void set_side(SlideSide side) { side_ = side; }
  // Show or hide the widget, sliding when `animate` is set. A slide under way is not restarted.
  void Show(bool animate);
  // `hidden` runs once the widget is out of sight (at once without animation).
  void Hide(bool animate, std::function<void()> hidden = nullptr);
  bool moving() const { return moving_; }
  // Gives the panel a new place; a slide under way ends there.
  void MoveHome(int x, int y);
  // The panel's place while it is not moving; where it stands when shown.
  int home_x() const;
  int home_y() const;

 private:
  static void Tick(void* data);
  void Step();
  void Finish();

  Fl_Widget* widget_;
  SlideSide side_;
  bool moving_ = false;
  bool showing_ = false;
  std::function<void()> hidden_;
  int home_x_ = 0, home_y_ = 0;
};
