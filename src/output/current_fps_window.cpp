// Painting the frame-rate panel: the palette square (red inside while recording), the rate line, and,
// when the codec names are known, the output line and the trigger line.
#include "output/current_fps_window.h"

#include <FL/fl_draw.H>

#include "ui/interface_scale.h"
#include "ui/palette.h"

CurrentFPSWindow::CurrentFPSWindow(MyWin* owner, int x, int y, int w, int h) : Fl_Group(x, y, w, h), owner_(owner) {
  box(FL_NO_BOX);
  end();
}

void CurrentFPSWindow::SetContent(const PanelLines& lines, bool recording_active, int status_r, int status_g,
                                  int status_b) {
  lines_ = lines;
  recording_ = recording_active;
  status_r_ = status_r;
  status_g_ = status_g;
  status_b_ = status_b;
  has_content_ = true;
}

void CurrentFPSWindow::draw() {
  if (!has_content_) return;
  const int X = x(), Y = y();
  fl_rectf(X + ui_px(1), Y + ui_px(1), ui_px(22), ui_px(22), static_cast<Fl_Color>(kSlotForeground));
  if (recording_) fl_rectf(X + ui_px(3), Y + ui_px(3), ui_px(18), ui_px(18), static_cast<Fl_Color>(kSlotRed));

  const Fl_Color status =
      status_r_ >= 0 && status_g_ >= 0 && status_b_ >= 0
          ? fl_rgb_color(static_cast<uchar>(status_r_), static_cast<uchar>(status_g_), static_cast<uchar>(status_b_))
          : static_cast<Fl_Color>(kSlotForeground);
  // Each text's top edge stands at the given offset below the panel's top.
  // A trigger item's closing line break ends its line; it is not drawn.
  auto text_at = [&](const std::string& text, int dx, int dy, int size, Fl_Color colour) {
    size_t length = text.size();
    while (length > 0 && text[length - 1] == '\n') --length;
    fl_font(0, ui_px(size));
    fl_color(colour);
    fl_draw(text.c_str(), static_cast<int>(length), X + ui_px(dx), Y + ui_px(dy) + fl_height() - fl_descent());
  };
  text_at(lines_.line1, 30, 2, 14, status);
  if (lines_.line2.empty()) return;
  text_at(lines_.line2, 30, 18, 10, status);
  for (const PanelItem& item : lines_.triggers)
    text_at(item.text, item.x, 32, 10, item.met ? status : static_cast<Fl_Color>(kSlotCyan));
}
