// Drawing and pointer handling of the progress strip.
#include "ui/progress_scrubber.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>

#include "ui/interface_scale.h"
#include "ui/palette.h"

ProgressScrubber::ProgressScrubber(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
  tooltip("The play position: click to go there; the button pauses and resumes.");
}

// Changes smaller than 1e-4 of the media, with the same paused state, skip the redraw, so a
// position that is polled often does not repaint the strip each time. For example, going from
// 0.50000 to 0.50005 keeps the old drawing.
void ProgressScrubber::SetPosition(double fraction, bool paused) {
  if (std::fabs(fraction - fraction_) < 1e-4 && paused == paused_) return;
  fraction_ = fraction;
  paused_ = paused;
  redraw();
}

int ProgressScrubber::handle(int event) {
  switch (event) {
    case FL_PUSH: {
      const int button = ui_px(kButtonWidth);
      // The leftmost ui_px(kButtonWidth) pixels are the pause button, and the rest maps linearly
      // to 0..1. For example, with a 26-pixel button in a 226-pixel strip, a press 126 pixels in
      // seeks to 100 / 200 = 0.5.
      if (Fl::event_x() < x() + button) {
        if (on_pause) on_pause();
      } else if (w() > button) {
        const double f = std::clamp(static_cast<double>(Fl::event_x() - x() - button) / (w() - button), 0.0, 1.0);
        if (on_seek) on_seek(f);
      }
      return 1;
    }
    // These are claimed without acting on them: only a press seeks or pauses, never a drag or
    // release.
    case FL_RELEASE:
    case FL_DRAG:
    case FL_ENTER:
    case FL_LEAVE:
    case FL_MOVE:
      return 1;
    default:
      return Fl_Widget::handle(event);
  }
}

void ProgressScrubber::draw() {
  const int button = ui_px(kButtonWidth);
  fl_rectf(x(), y(), w(), h(), static_cast<Fl_Color>(kSlotBackground));
  fl_color(kSlotForeground);
  fl_draw_symbol(paused_ ? "@>" : "@||", x() + 4, y() + 4, button - 8, h() - 8, kSlotForeground);
  const int bar_x = x() + button, bar_w = w() - button, bar_h = std::max(4, h() / 3), bar_y = y() + (h() - bar_h) / 2;
  fl_rectf(bar_x, bar_y, bar_w, bar_h, static_cast<Fl_Color>(kSlotGray));
  // A negative fraction (unknown position) leaves the bar unfilled and draws no marker.
  if (fraction_ >= 0) {
    const int filled = static_cast<int>(bar_w * std::clamp(fraction_, 0.0, 1.0));
    fl_rectf(bar_x, bar_y, filled, bar_h, static_cast<Fl_Color>(kSlotHighlight));
    // The marker is 4 pixels wide, centred on the end of the fill, and nearly as tall as the
    // strip.
    fl_rectf(bar_x + filled - 2, y() + 2, 4, h() - 4, static_cast<Fl_Color>(kSlotForeground));
  }
}
