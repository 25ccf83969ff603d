// The frame cycle of the main window (its draw routine) and the status texts drawn over it.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/my_win.h"
#include "common/clock.h"
#include "ui/palette.h"

void MyWin::draw() {
  static bool first_cycle = true;
  if (first_cycle) {
    first_cycle = false;
    if (std::getenv("TAVRIK_TRACE_STARTUP")) {
      std::printf("Startup: first frame drawn after %.3f s\n", (monotonic_us() - process_start_us()) / 1e6);
      std::fflush(stdout);
    }
  }

  fl_rectf(0, 0, w(), h(), kSlotBackground);
  fl_color(kSlotHighlight);
  fl_font(0, 11);

  SetErrorMessage("No Source\n(click here)", 3);

  draw_children();

  thumbnail_phase = thumbnail_phase >= 60 ? 0 : thumbnail_phase + 1;
  frame_drawn = 1;

  DrawStatusTexts();
}

void MyWin::DrawStatusTexts() {
  if (exiting_) {
    fl_color(kSlotForeground);
    fl_font(0, 42);
    fl_draw("Exiting", 0, 0, w(), h(), FL_ALIGN_CENTER);
    return;
  }
  if (ExitCountdownRunning()) {
    fl_color(kSlotForeground);
    fl_font(0, 64);
    fl_draw("Press Escape to Exit", 0, 0, w(), h() - 250, FL_ALIGN_CENTER);
    long long left = (exit_deadline_us_ - monotonic_us() + 999999) / 1000000;
    if (left < 0) left = 0;
    std::string seconds = std::to_string(left);
    fl_font(0, 128);
    fl_draw(seconds.c_str(), 0, 0, w(), h(), FL_ALIGN_CENTER);
    return;
  }
  ErrorMessage();
}

void MyWin::ErrorMessage() {
  if (error_message_.empty()) return;
  if (!gui_.hide_status) {
    fl_font(0, 32);
    int tw = 0, th = 0;
    fl_measure(error_message_.c_str(), tw, th, 0);
    const int bw = tw + 16, bh = th + 4;
    const int bx = (w() - bw) / 2, by = (h() - bh) / 2;
    fl_rectf(bx, by, bw, bh, kSlotRed);
    fl_color(kSlotForeground);
    fl_rect(bx, by, bw, bh);
    if (gui_.status_color_r >= 0 && gui_.status_color_g >= 0 && gui_.status_color_b >= 0) {
      fl_color(static_cast<uchar>(gui_.status_color_r), static_cast<uchar>(gui_.status_color_g),
               static_cast<uchar>(gui_.status_color_b));
    }
    fl_draw(error_message_.c_str(), bx, by, bw, bh, FL_ALIGN_CENTER);
  }
  if (monotonic_us() - error_set_us_ > static_cast<int64_t>(error_seconds_ * 1e6)) error_message_.clear();
}
