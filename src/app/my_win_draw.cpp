// The frame cycle of the main window (its draw routine) and the status texts drawn over it.
#include <opencv2/imgproc.hpp>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/my_win.h"
#include "common/clock.h"
#include "sources/camera.h"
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

  ++cycle_number_;
  if (sources_.Count() == 0 || exiting_) {
    SetErrorMessage("No Source\n(click here)", 3);
  } else {
    for (int i = 0; i < sources_.Count(); ++i) {
      Camera* camera = sources_.At(i);
      if (!camera) {
        std::fprintf(stderr, "ERROR: Current stream is NULL.\n");
        sources_.Compress();
        continue;
      }
      if (thumbnail_phase == 0 || i == sources_.displayed || settings_.split || camera->copy_source ||
          camera->snapshot_pending || camera->recording) {
        camera->Capture(0);
      }
    }
    DrawDisplayedSource();
  }

  draw_children();

  thumbnail_phase = thumbnail_phase >= 60 ? 0 : thumbnail_phase + 1;
  frame_drawn = 1;

  DrawStatusTexts();
}

void MyWin::DrawDisplayedSource() {
  Camera* camera = sources_.At(sources_.displayed);
  if (!camera || camera->frame.empty() || camera->frame.type() != CV_8UC4) return;
  const cv::Mat& frame = camera->frame;
  // Fit the picture into the window, keeping its proportions; linear scaling keeps 1080p cheap.
  const double scale = std::min(static_cast<double>(w()) / frame.cols, static_cast<double>(h()) / frame.rows);
  const int dw = std::max(1, static_cast<int>(frame.cols * scale));
  const int dh = std::max(1, static_cast<int>(frame.rows * scale));
  display_buffer_.resize(static_cast<size_t>(dw) * dh * 4);
  cv::Mat shown(dh, dw, CV_8UC4, display_buffer_.data());
  if (dw == frame.cols && dh == frame.rows) frame.copyTo(shown);
  else cv::resize(frame, shown, shown.size(), 0, 0, cv::INTER_LINEAR);
  fl_draw_image(display_buffer_.data(), (w() - dw) / 2, (h() - dh) / 2, dw, dh, 4);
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
