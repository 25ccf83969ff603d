// Codec log window: a text browser over the whole window, shown on request.
#include "output/codec_log_window.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>

#include "ui/palette.h"
#include "ui/scale_widgets.h"

namespace {
// Both pointers are set together by build and cleared together by destroy. While they are null,
// adding lines and showing the window do nothing.
Fl_Double_Window* g_window = nullptr;
Fl_Browser* g_browser = nullptr;
}  // namespace

void build_codec_log_window() {
  // A second build keeps the first window.
  if (g_window) return;
  g_window = new Fl_Double_Window(1200, 800, "Codec Log");
  g_browser = new Fl_Browser(0, 0, 1200, 800);
  g_browser->color(kSlotBackground);
  g_browser->textcolor(kSlotForeground);
  g_window->resizable(g_browser);
  g_window->end();
  scale_widget_tree(g_window);
  // The window starts hidden until show_codec_log_window is called.
  g_window->hide();
}

void codec_log_add(const std::string& line) {
  if (g_browser) g_browser->add(line.c_str());
}

void show_codec_log_window() {
  if (g_window) g_window->show();
}

void destroy_codec_log_window() {
  // The browser is a child of the window, so deleting the window deletes it as well.
  delete g_window;
  g_window = nullptr;
  g_browser = nullptr;
}
