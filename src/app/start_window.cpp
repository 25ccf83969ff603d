// Start window: progress messages with their pacing, the title lines and the thumbnail row.
#include "app/start_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/clock.h"
#include "ui/palette.h"
#include "ui/interface_scale.h"

namespace {
// The run's one start window, set through set_start_window; while it is null, progress() only
// traces and nothing is shown or sent to the placard.
StartWindow* g_start_window = nullptr;
}

StartWindow* start_window() { return g_start_window; }
void set_start_window(StartWindow* window) { g_start_window = window; }

StartWindow::StartWindow(int x, int y, int w, int h, const char* title)
    : Fl_Double_Window(x, y, w, h, title) {
  color(kSlotBackground);
  message_box_ = new Fl_Box(FL_FLAT_BOX, 0, 0, w, h, nullptr);
  message_box_->color(kSlotBackground);
  message_box_->labelcolor(kSlotForeground);
  // Below 1080 lines the whole part of the screen ratio is 0: keep the text readable.
  message_box_->labelsize(32 * std::max(1, Fl::h() / 1080));
  end();
}

void StartWindow::Update(const std::string& text) {
  // Pacing, stderr echo and drawing happen only while the window draws itself and the delay is not
  // negative. The placard line below is sent in every case and does nothing when no placard stream
  // is open. For example, with a 500000 us delay and the last message 200000 us ago, this sleeps
  // 300000 us.
  if (self_drawing && message_delay_us >= 0) {
    const int64_t since = monotonic_us() - last_message_us_;
    if (since < message_delay_us) sleep_us(message_delay_us - since);
    std::fprintf(stderr, "%s\n", text.c_str());
    message_ = text;
    message_box_->label(message_.c_str());
    redraw();
    // Lets FLTK paint the new label now, because start-up goes on blocking the event loop after
    // this returns.
    Fl::check();
    // Taken after the paint, so the next delay counts from when this message became visible.
    last_message_us_ = monotonic_us();
    // Once thumbnails are shown, each later message stays at least one extra second.
    if (!thumbnails_.empty()) sleep_us(1000000);
  }
  placard.Line(text);
}

void StartWindow::AddThumbnail(const uint8_t* rgba160x90) {
  // Past 128 thumbnails a new one is neither kept nor sent to the placard.
  if (thumbnails_.size() >= kMaxStartThumbnails) return;
  // Copies exactly 57600 bytes, so the caller must pass a full 160 x 90 RGBA image.
  thumbnails_.emplace_back(rgba160x90, rgba160x90 + kPlacardThumbBytes);
  placard.Thumbnail(rgba160x90, kPlacardThumbBytes);
  if (self_drawing) redraw();
}

void StartWindow::draw() {
  Fl_Double_Window::draw();
  if (!self_drawing) return;
  fl_color(kSlotForeground);
  fl_font(0, ui_px(64));
  fl_draw("TavRik", 0, 0, w(), h() - ui_px(400), FL_ALIGN_CENTER);
  fl_font(0, ui_px(24));
  fl_draw("live video production", 0, 0, w(), h() - ui_px(300), FL_ALIGN_CENTER);
  const int count = static_cast<int>(thumbnails_.size());
  // Each thumbnail takes 162 px (160 plus a 2 px gap), so half a slot is 81. With 3 thumbnails on
  // a 1920 px window, x starts at 717 and the row ends at 1201.
  int x = w() / 2 - 81 * count;
  for (const auto& thumb : thumbnails_) {
    fl_draw_image(thumb.data(), x, h() / 2 + 140, kPlacardThumbWidth, kPlacardThumbHeight, 4);
    x += 162;
  }
}
