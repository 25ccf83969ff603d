// The frame cycle of the main window: its draw routine captures what is needed, hands recording frames
// on, shows the displayed source, refreshes the thumbnails and draws the status texts, in that order.
#include <opencv2/imgproc.hpp>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/my_win.h"
#include "sources/media_player.h"
#include "sources/media_source.h"
#include "ui/progress_scrubber.h"
#include "app/overlay_host.h"
#include "app/thumbnail_panel.h"
#include "audio/audio_system.h"
#include "common/clock.h"
#include "sources/camera.h"
#include "video/frame_fingerprint.h"
#include "ui/interface_scale.h"
#include "ui/palette.h"

// Runs one frame cycle per redraw. Sources are captured (and recorded) before anything of the
// picture is drawn, child widgets are drawn next, and the dragged thumbnail, selection outline,
// panel edges and status texts follow them, so each later step paints over the earlier ones.
void MyWin::draw() {
  // A function-level static, so it is shared by every MyWin and only the first draw of the process
  // reports the startup time.
  static bool first_cycle = true;
  if (first_cycle) {
    first_cycle = false;
    if (std::getenv("TAVRIK_TRACE_STARTUP")) {
      std::printf("Startup: first frame drawn after %.3f s\n", (monotonic_us() - process_start_us()) / 1e6);
      std::fflush(stdout);
    }
  }
  const int64_t cycle_start = monotonic_us();

  fl_rectf(0, 0, w(), h(), kSlotBackground);
  fl_color(kSlotHighlight);
  fl_font(0, ui_px(11));

  // The display follows the recording source when exactly one records.
  if (settings_.coupling_mode == 1) {
    // Counts the recording sources, because with two or more recording the display cannot tell
    // which one to follow and stays where it is.
    int recording = -1, count = 0;
    for (int i = 0; i < sources_.Count(); ++i) {
      Camera* c = sources_.At(i);
      if (c && c->recording) {
        recording = i;
        ++count;
      }
    }
    if (count == 1 && recording != sources_.displayed) DisplayCamera(recording);
  }

  ++cycle_number_;
  // With no sources, or while exiting, nothing is captured or drawn from sources; only the panels
  // and texts below are drawn.
  if (sources_.Count() == 0 || exiting_) {
    SetErrorMessage("No Source\n(click here)", 3);
  } else {
    CaptureSources();
    if (settings_.split) {
      // The background is filled again after capture, so the split-screen layout starts from an
      // empty window.
      fl_rectf(0, 0, w(), h(), kSlotBackground);
      SplitScreen();
    } else {
      DrawPTZOverlays();
      // The centre message lasts for center_message_timer cycles, one fewer on each draw.
      if (center_message_timer > 0) {
        --center_message_timer;
        fl_color(kSlotHighlight);
        fl_font(0, ui_px(36));
        fl_draw(center_message_.c_str(), 0, 0, w(), h(), FL_ALIGN_CENTER);
      }
      DrawThumbnails();
      DrawGuidelines();
      if (!settings_.embed_pip) {
        if (settings_.multipip == 0) DrawPIP();
        else DrawPIPsAfter();
      }
    }
  }
  FollowPanelState();
  DrawProgressTexts();
  DrawEncodingMessage();
  DrawExtractingMessage();

  draw_children();
  // The dragged thumbnail is drawn after draw_children() so it appears above the panels; the 3
  // passed to fl_draw_image means three bytes per pixel.
  if (dragged_thumbnail_ >= 0 && thumbnails_) {
    const ThumbGroup* dragged = thumbnails_->groups[dragged_thumbnail_];
    if (!dragged->image.empty())
      fl_draw_image(dragged->image.data(), drag_x_, drag_y_, dragged->image_size.width, dragged->image_size.height, 3);
  }
  if (!settings_.split && selection_rect.width > 0 && selection_rect.height > 0) {
    fl_color(kSlotForeground);
    fl_rect(selection_rect.x, selection_rect.y, selection_rect.width, selection_rect.height);
  }
  DrawPanelEdges();

  // Counts 0 to 60 and wraps, so phase 0 comes once every 61 cycles; thumbnail images and the
  // capture of idle sources wait for it.
  thumbnail_phase = thumbnail_phase >= 60 ? 0 : thumbnail_phase + 1;
  frame_drawn = 1;

  DrawStatusTexts();

  // The environment is read only once, on the first draw, because the static is initialised once.
  static const bool time_cycles = std::getenv("TAVRIK_CYCLE_TIMES") != nullptr;
  if (time_cycles) {
    std::printf("cycle %lld us\n", static_cast<long long>(monotonic_us() - cycle_start));
    std::fflush(stdout);
  }
}

void MyWin::CaptureSources() {
  FollowBufferedRecording();
  FollowDirectRecording();
  ShowEncoderStatus();
  // Recorded time: each recording source adds the time since the previous cycle.
  const int64_t now_ms = monotonic_ms();
  // The first cycle adds nothing, and a long gap is capped at one second. For example, with the
  // last cycle at 5000 ms and now at 5040 ms, 40 ms is added; after a 3 s stall, only 1000 ms is
  // added.
  const int64_t step_ms = last_cycle_ms_ > 0 ? std::min<int64_t>(now_ms - last_cycle_ms_, 1000) : 0;
  last_cycle_ms_ = now_ms;
  for (int i = 0; i < sources_.Count(); ++i) {
    Camera* c = sources_.At(i);
    if (c && c->recording) c->recorded_ms += step_ms;
  }
  for (int i = 0; i < sources_.Count(); ++i) {
    Camera* camera = sources_.At(i);
    if (!camera) {
      std::fprintf(stderr, "ERROR: Current stream is NULL.\n");
      // After compressing, i is stepped back so the source that moved into this slot is still
      // visited in this pass.
      sources_.Compress();
      RefreshThumbnails();
      --i;
      continue;
    }
    // A source that follows its linked sources records while any of them records.
    if (camera->on && (camera->CaptureOpen() || camera->kind == SourceKind::StillImage) &&
        camera->FollowsLinked()) {
      // Recording becomes 1 if any linked slot other than itself records, and 0 otherwise, so the
      // follower stops as soon as all of them stop.
      int any = 0;
      for (int slot : camera->linked) {
        Camera* other = sources_.At(slot);
        if (other && other != camera && other->recording) any = 1;
      }
      camera->recording = any;
    }
    current_source_ = i;
    const bool displayed = i == sources_.displayed;
    // A source that is not displayed, recording, shown standalone, detecting, copied or awaiting a
    // snapshot is captured only on phase 0. This keeps idle sources to one capture per 61 cycles.
    if (thumbnail_phase == 0 || displayed || settings_.split || camera->copy_source ||
        camera->snapshot_pending || camera->recording || StandaloneShown(camera->id) || Detecting(*camera)) {
      camera->Capture(0);
      Camera* companion = sources_.At(companion_);
      if (companion && companion != camera && companion->on) companion->Capture(0);
    }

    if (camera->frame.empty()) {
      if (displayed) {
        // The displayed source reports "No Frame" after 31 empty cycles in a row and then starts
        // counting again. Each empty cycle also pauses 30 ms.
        if (++camera->empty_count > 30) {
          SetErrorMessage("No Frame", 3);
          camera->empty_count = 0;
        }
        sleep_us(30000);
      }
      continue;
    }
    ++camera->frame_counter;
    camera->last_frame_ms = monotonic_ms();
    camera->empty_count = 0;

    if (displayed && settings_.embed_pip) DrawEmbeddedPIP();
    // One reading of the picture tells the encoders and the display whether it changed. A device
    // picture nothing drew on is read once, when it arrives; the cycles that follow without a new
    // picture know it by its number.
    if (displayed || camera->recording || StandaloneShown(camera->id)) {
      if (!camera->FrameIsClean()) {
        camera->fingerprint = frame_fingerprint(camera->frame);
      } else if (camera->clean_fingerprint_of != camera->CleanPicture()) {
        camera->fingerprint = camera->clean_fingerprint = frame_fingerprint(camera->frame);
        camera->clean_fingerprint_of = camera->CleanPicture();
      } else {
        camera->fingerprint = camera->clean_fingerprint;
      }
      // fingerprint_cycle ties the fingerprint to this cycle; drawing into the frame afterwards
      // sets it to -1 so the stale reading is not used.
      camera->fingerprint_cycle = cycle_number_;
    }
    // The picture as it is now (with the embedded picture-in-picture) is what is recorded.
    if (camera->recording && !settings_.old) {
      // A time-lapse recording takes precedence; only when RecordTimeLapse returns false does the
      // buffered or direct path record the frame.
      if (RecordTimeLapse(camera)) {
      } else if (settings_.buffered) RecordBuffered(camera);
      else RecordDirect(camera);
    }
    if (displayed) {
      // The crop rectangle being dragged over a sub-window is drawn into the frame.
      for (const auto& window : camera->sub_windows)
        if (window && window->transform == kTransformCropDrag) {
          draw_crop_drag_rectangle(camera->Cairo(), *window);
          camera->MarkDrawn();
          camera->fingerprint_cycle = -1;  // the picture changed after it was read
        }
      if (!settings_.split) {
        Camera* companion = sources_.At(companion_);
        DisplayOutput(camera, camera->frame, companion);
        DrawPictureMarks(camera, companion != nullptr && companion != camera);
        DrawDetectionMarks(*camera);
        DrawOverlayWidgets();
        DrawFilterDialogs();
      }
      // The audio graph waits until the source's frame rate is known.
      if (camera->fps > 0 && !settings_.split && audio_ && audio_->Mixer())
        audio_->DrawAudioGraph(picture_x_, picture_y_, picture_w_, picture_h_);
    }
    // Every source started without a rate measures its own, in split screen too; the progress box
    // is shown for the displayed one.
    if (camera->fps <= 0) CalcInitialFPS(camera, displayed && !settings_.split);
  }
}

// Draws over the picture rectangle (picture_x_ … picture_h_); nothing is drawn when that rectangle
// is empty.
void MyWin::DrawPictureMarks(const Camera* camera, bool with_companion) {
  const cv::Rect picture(picture_x_, picture_y_, picture_w_, picture_h_);
  if (picture.width < 1 || picture.height < 1) return;
  // With output cropping, the output's area is marked by its corners: a window of a larger frame, or
  // the output-sized picture inside a larger display.
  if (settings_.crop_output && !with_companion && !camera->frame.empty()) {
    const int fw = camera->frame.cols, fh = camera->frame.rows;
    const int ow = std::min(OutputWidth(), fw), oh = std::min(OutputHeight(), fh);
    const bool window_of_frame = ow < fw || oh < fh;
    const bool inside_display = settings_.DisplayedWidth() > ow || settings_.DisplayedHeight() > oh;
    if (window_of_frame || inside_display) {
      // Frame pixels are scaled to screen pixels. For a 1920×1080 frame, 1280×720 output, a
      // 960×540 picture and crop_output_x 320: sx is 0.5, x is picture.x+160, r is x+639 and arm
      // is max(4, min(639,359)/8), which is 44.
      const double sx = static_cast<double>(picture.width) / fw, sy = static_cast<double>(picture.height) / fh;
      const int x = picture.x + (window_of_frame ? static_cast<int>(crop_output_x * sx) : 0);
      const int y = picture.y + (window_of_frame ? static_cast<int>(crop_output_y * sy) : 0);
      const int r = x + static_cast<int>(ow * sx) - 1, b = y + static_cast<int>(oh * sy) - 1;
      const int arm = std::max(4, std::min(r - x, b - y) / 8);
      fl_color(kSlotHighlight);
      fl_line(x, y + arm, x, y, x + arm, y);
      fl_line(r - arm, y, r, y, r, y + arm);
      fl_line(x, b - arm, x, b, x + arm, b);
      fl_line(r - arm, b, r, b, r, b - arm);
    }
  }
  // Handles in three corners of the picture, each 25 px square, shown while their flags are set.
  if (move_corner) fl_rectf(picture.x + 2, picture.y + 2, 25, 25, kSlotHighlight);
  if (resize_corner) fl_rectf(picture.x + picture.width - 25, picture.y + picture.height - 25, 25, 25, kSlotBlue);
  if (third_corner) fl_rectf(picture.x, picture.y + picture.height - 25, 25, 25, 63);
  // The placement grid helps to place sub-windows; on a recording source only while one is moved.
  bool transforming = false;
  for (const auto& window : camera->sub_windows)
    if (window && !window->buttonize && window->transform != 0) transforming = true;
  // Grid lines are spaced grid_size screen pixels apart; a size of 0 or 1 disables them.
  if (settings_.grid_size > 1 && (!camera->recording || transforming)) {
    fl_color(kSlotGray);
    for (int x = picture.x; x < picture.x + picture.width; x += settings_.grid_size)
      fl_yxline(x, picture.y, picture.y + picture.height - 1);
    for (int y = picture.y; y < picture.y + picture.height; y += settings_.grid_size)
      fl_xyline(picture.x, y, picture.x + picture.width - 1);
  }
  // The snapshot outline lasts snapshot_flash cycles. When the picture covers the window, the
  // whole window is outlined instead so the 4 px border stays visible.
  if (snapshot_flash > 0) {
    --snapshot_flash;
    const bool fills = picture.width >= w() && picture.height >= h();
    const cv::Rect r = fills ? cv::Rect(0, 0, w(), h()) : picture;
    fl_color(kSlotForeground);
    fl_line_style(FL_SOLID, 4);
    fl_rect(r.x, r.y, r.width, r.height);
    fl_line_style(0);
  }
}

void MyWin::DrawOverlayWidgets() {
  // Region texts are synced even when there is no overlay host to draw on.
  SyncRegionTexts();
  if (!overlay_host_) return;
  image_windows_->Sync();
  shape_boxes_->Sync();
  if (highlight_image_windows) draw_sub_window_highlights(*overlay_host_);
  draw_selected_sub_window_outline(*overlay_host_);
  if (buttonized_visible) draw_sub_window_buttons(*overlay_host_, cv::Size(w(), h()));
  draw_shape_highlights(*overlay_host_);
}

// Estimates a source's rate from frames counted since a start time that all sources share. Elapsed
// time is in whole seconds (at least 1), and the rate is 85% of frames per second, but never below
// 4.
void MyWin::CalcInitialFPS(Camera* camera, bool draw_progress) {
  const int64_t now = monotonic_us();
  if (fps_measure_start_us_ == 0) fps_measure_start_us_ = now;
  ++camera->fps_frames;
  const long long elapsed = std::max<long long>(1, (now - fps_measure_start_us_) / 1000000);
  // For example, 300 frames after 10 s gives 30 × 0.85 = 25.5 FPS.
  const double rate = std::max(4.0, camera->fps_frames / static_cast<double>(elapsed) * 0.85);
  if (static_cast<int>(rate) == camera->fps_previous_whole) ++camera->fps_stable_count;
  camera->fps_previous_whole = static_cast<int>(rate);
  // The estimate is accepted after 100 s, or once its whole-number part has repeated more than 100
  // times. The counters are then cleared so the source leaves measurement.
  if (elapsed > 99 || camera->fps_stable_count > 100) {
    camera->fps = rate;
    camera->fps_frames = 0;
    camera->fps_stable_count = 0;
    return;
  }
  if (!draw_progress) return;
  char text[64];
  std::snprintf(text, sizeof text, "Testing: %lld (%2.2f FPS)", elapsed, rate);
  const int bw = ui_px(170), bh = ui_px(22);
  const int bx = w() / 2 - bw / 2, by = h() / 2 - bh / 2;
  fl_rectf(bx, by, bw, bh, kSlotBackground);
  fl_color(kSlotHighlight);
  fl_font(0, ui_px(14));
  fl_draw(text, bx, by, bw, bh, FL_ALIGN_CENTER);
}

void MyWin::RestartFrameRateMeasurement() {
  fps_measure_start_us_ = 0;
  // fps_previous_whole is set to -1, which no rate (always at least 4) can equal, so the first new
  // reading never counts as stable.
  for (int i = 0; i < sources_.Count(); ++i)
    if (Camera* c = sources_.At(i)) c->fps_frames = 0, c->fps_stable_count = 0, c->fps_previous_whole = -1;
}

void MyWin::DrawThumbnails() {
  if (!thumbnails_) return;
  // Layout runs every cycle, even when the panel is hidden or it is not phase 0.
  thumbnails_->Layout();
  if (!thumbnails_->visible()) return;
  if (thumbnail_phase != 0) return;
  for (int i = 0; i < sources_.Count(); ++i) {
    Camera* c = sources_.At(i);
    if (!c || !c->on || c->frame.empty()) continue;
    // A device that closed keeps its last picture.
    if (c->HasCapture() && c->kind == SourceKind::Capture && !c->CaptureOpen() && !c->ndi_capture) continue;
    thumbnails_->groups[i]->SetImage(c);
  }
}

void MyWin::DrawProgressTexts() {
  if (!scrubber_) return;
  Camera* shown = sources_.At(sources_.displayed);
  MediaPlayer* player = shown && !settings_.split ? media_player_of(*shown) : nullptr;
  // The scrubber is hidden in split screen, for sources without a media player, and when there is
  // no picture area.
  if (!player || picture_w_ <= 0 || picture_h_ <= 0) {
    if (scrubber_->visible()) scrubber_->hide();
    return;
  }
  // Along the bottom of the picture, inside the window.
  const int height = ui_px(ProgressScrubber::kHeight);
  // Kept inside the window even when the picture extends below it.
  const int y = std::min(picture_y_ + picture_h_ - height, h() - height);
  if (scrubber_->x() != picture_x_ || scrubber_->y() != y || scrubber_->w() != picture_w_)
    scrubber_->resize(picture_x_, y, picture_w_, height);
  const double duration = player->Duration();
  // A position of -1 is passed when the duration is unknown or zero.
  scrubber_->SetPosition(duration > 0 ? player->Position() / duration : -1, player->Paused());
  const int id = shown->id;
  // The callbacks find the player again by source id on each use, so after the source is removed
  // they do nothing instead of touching a stale pointer. They are replaced every cycle.
  auto player_now = [this, id]() -> MediaPlayer* {
    Camera* c = sources_.FindById(id);
    return c ? media_player_of(*c) : nullptr;
  };
  scrubber_->on_seek = [player_now](double fraction) {
    if (MediaPlayer* p = player_now()) p->Seek(fraction * p->Duration());
  };
  scrubber_->on_pause = [this, player_now]() {
    if (MediaPlayer* p = player_now()) p->SetPaused(!p->Paused());
    RefreshThumbnails();
  };
  if (!scrubber_->visible()) scrubber_->show();
}

// Only one of these is drawn, in this order of priority: exiting, then the exit countdown, then
// the error message.
void MyWin::DrawStatusTexts() {
  if (exiting_) {
    fl_color(kSlotForeground);
    fl_font(0, ui_px(42));
    fl_draw("Exiting", 0, 0, w(), h(), FL_ALIGN_CENTER);
    return;
  }
  if (ExitCountdownRunning()) {
    fl_color(kSlotForeground);
    fl_font(0, ui_px(64));
    fl_draw("Press Escape to Exit", 0, 0, w(), h() - ui_px(250), FL_ALIGN_CENTER);
    // Rounds up to whole seconds, so 1.2 s left shows 2, and a passed deadline shows 0.
    long long left = (exit_deadline_us_ - monotonic_us() + 999999) / 1000000;
    if (left < 0) left = 0;
    std::string seconds = std::to_string(left);
    fl_font(0, ui_px(128));
    fl_draw(seconds.c_str(), 0, 0, w(), h(), FL_ALIGN_CENTER);
    return;
  }
  ErrorMessage();
}

// Draws the error in a red box centred on the window, sized from the measured text plus padding.
void MyWin::ErrorMessage() {
  if (error_message_.empty()) return;
  if (!gui_.hide_status) {
    fl_font(0, ui_px(32));
    int tw = 0, th = 0;
    fl_measure(error_message_.c_str(), tw, th, 0);
    const int bw = tw + ui_px(16), bh = th + ui_px(4);
    const int bx = (w() - bw) / 2, by = (h() - bh) / 2;
    fl_rectf(bx, by, bw, bh, kSlotRed);
    fl_color(kSlotForeground);
    fl_rect(bx, by, bw, bh);
    // The configured text colour applies only when all three components are non-negative;
    // otherwise the foreground colour remains.
    if (gui_.status_color_r >= 0 && gui_.status_color_g >= 0 && gui_.status_color_b >= 0) {
      fl_color(static_cast<uchar>(gui_.status_color_r), static_cast<uchar>(gui_.status_color_g),
               static_cast<uchar>(gui_.status_color_b));
    }
    fl_draw(error_message_.c_str(), bx, by, bw, bh, FL_ALIGN_CENTER);
  }
  // The message expires error_seconds_ after error_set_us_, even when status display is hidden, so
  // hiding it does not keep it alive.
  if (monotonic_us() - error_set_us_ > static_cast<int64_t>(error_seconds_ * 1e6)) error_message_.clear();
}
