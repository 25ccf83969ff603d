// Panels sliding in and out of the main window's edges (see sliding_element.h).
#include "ui/sliding_element.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <algorithm>

// Gives the start of a slide in or the end of a slide out. For left or top, the panel's far edge
// sits at 0; for right or bottom, its near edge sits at the window's far edge. For example, a
// 200-wide left panel stands at x = -200.
int slide_outside(SlideSide side, int w, int h, int window_w, int window_h) {
  switch (side) {
    case SlideSide::left: return -w;
    case SlideSide::right: return window_w;
    case SlideSide::top: return -h;
    case SlideSide::bottom: return window_h;
  }
  // Reached only with a value outside the four enumerators.
  return 0;
}

// For example, from 95 toward 100 with a step of 10 gives 100, not 105, so Step can end the slide
// on exact equality.
int slide_toward(int position, int target, int step) {
  if (position < target) return std::min(target, position + step);
  if (position > target) return std::max(target, position - step);
  return position;
}

SlidingElement::SlidingElement(Fl_Widget* widget, SlideSide side) : widget_(widget), side_(side) {}

// Removes a pending step so that the timer never calls into a destroyed element.
SlidingElement::~SlidingElement() { Fl::remove_timeout(Tick, this); }

// Mid-slide, the widget's own coordinates are somewhere along the way, so the saved home is
// answered instead.
int SlidingElement::home_x() const { return moving_ ? home_x_ : widget_->x(); }
int SlidingElement::home_y() const { return moving_ ? home_y_ : widget_->y(); }

// During a slide the new home is only stored: Step uses it for the fixed axis, and Finish puts a
// hidden panel there. At rest the widget moves at once.
void SlidingElement::MoveHome(int x, int y) {
  if (moving_) {
    home_x_ = x;
    home_y_ = y;
  } else {
    widget_->position(x, y);
  }
}

void SlidingElement::Show(bool animate) {
  if (moving_) return;
  // Without a window there is no size to slide from, so the widget simply appears.
  if (!animate || !widget_->window()) {
    widget_->show();
    return;
  }
  // A panel that is already visible is not slid in again.
  if (widget_->visible()) return;
  home_x_ = widget_->x();
  home_y_ = widget_->y();
  const Fl_Widget* window = widget_->window();
  const int out = slide_outside(side_, widget_->w(), widget_->h(), window->w(), window->h());
  const bool horizontal = side_ == SlideSide::left || side_ == SlideSide::right;
  // Only the sliding axis starts outside; the other coordinate stays at home.
  widget_->position(horizontal ? out : home_x_, horizontal ? home_y_ : out);
  widget_->show();
  moving_ = true;
  showing_ = true;
  Fl::add_timeout(kFirstDelay, Tick, this);
}

void SlidingElement::Hide(bool animate, std::function<void()> hidden) {
  if (moving_) return;
  // An already hidden widget is hidden again and its callback runs at once, so `hidden` runs in
  // every case.
  if (!animate || !widget_->window() || !widget_->visible()) {
    widget_->hide();
    if (hidden) hidden();
    return;
  }
  hidden_ = std::move(hidden);
  home_x_ = widget_->x();
  home_y_ = widget_->y();
  moving_ = true;
  showing_ = false;
  Fl::add_timeout(kFirstDelay, Tick, this);
}

void SlidingElement::Tick(void* data) { static_cast<SlidingElement*>(data)->Step(); }

void SlidingElement::Step() {
  Fl_Widget* window = widget_->window();
  if (!window) {
    Finish();
    return;
  }
  const bool horizontal = side_ == SlideSide::left || side_ == SlideSide::right;
  const int home = horizontal ? home_x_ : home_y_;
  // The outside target is recomputed on each step, so a window resized mid-slide is followed. For
  // example, sliding from -200 to 0 at 10 pixels a step takes 20 steps.
  const int target = showing_ ? home : slide_outside(side_, widget_->w(), widget_->h(), window->w(), window->h());
  const int now = horizontal ? widget_->x() : widget_->y();
  const int next = slide_toward(now, target, kStepPixels);
  if (horizontal) widget_->position(next, home_y_);
  else widget_->position(home_x_, next);
  window->redraw();
  if (next == target) Finish();
  else Fl::repeat_timeout(kStepDelay, Tick, this);
}

void SlidingElement::Finish() {
  moving_ = false;
  if (!showing_) {
    // Out of sight: hidden and back at its place, ready to come in again.
    widget_->hide();
    widget_->position(home_x_, home_y_);
    if (hidden_) {
      // The callback is taken out and cleared before it runs, so it may start another Hide that
      // stores a new callback without disturbing this one.
      const std::function<void()> hidden = std::move(hidden_);
      hidden_ = nullptr;
      hidden();
    }
  }
  if (widget_->window()) widget_->window()->redraw();
}
