// Button paths and the widget dump file.
#include "ui/widget_dump.h"

#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstdlib>

namespace {

FILE* dump_file() {
  // The variable is read and the file opened only at the first call. A failure is reported then,
  // and every later call returns null.
  static FILE* file = [] {
    const char* path = std::getenv("TAVRIK_WIDGET_DUMP");
    if (!path || !*path) return static_cast<FILE*>(nullptr);
    // Append mode keeps lines from earlier runs; a reader takes the last line of each path.
    FILE* f = std::fopen(path, "a");
    if (!f) std::fprintf(stderr, "Warning: Cannot write the widget dump \"%s\".\n", path);
    return f;
  }();
  return file;
}

}  // namespace

std::string create_path_to_widget(const Fl_Widget* widget) {
  std::string path;
  // Labels run from the widget outward: a button "OK" in a group "Tools" in a window "Main" gives
  // "OK|Tools|Main".
  for (const Fl_Widget* w = widget; w; w = w->parent()) {
    if (w != widget) path += '|';
    path += w->label() ? w->label() : "(null)";
    if (!w->parent()) break;
  }
  // The path is cut to 255 bytes.
  if (path.size() > 255) path.resize(255);
  return path;
}

void dump_widget(const Fl_Widget* widget, WidgetDumpState& state) {
  FILE* file = dump_file();
  if (!file || !widget) return;
  // The path is built once and kept, even if an enclosing label changes later.
  if (state.path.empty()) state.path = create_path_to_widget(widget);
  const Fl_Window* top = widget->top_window();
  if (!top) return;
  // Widgets inside a sub-window have coordinates relative to it.
  int x = widget->x(), y = widget->y();
  // Each window between the widget and the top window adds its offset, then the top window's root
  // position turns the sum into root coordinates.
  for (const Fl_Window* w = widget->window(); w && w != top; w = w->window()) x += w->x(), y += w->y();
  x += top->x_root();
  y += top->y_root();
  const std::string label = widget->label() ? widget->label() : "";
  // Nothing is written while the position, size and label match the last line.
  if (x == state.x && y == state.y && widget->w() == state.w && widget->h() == state.h && label == state.label) return;
  state.x = x;
  state.y = y;
  state.w = widget->w();
  state.h = widget->h();
  state.label = label;
  std::fprintf(file, "%s\t%s\t%d %d %d %d\n", state.path.c_str(), label.c_str(), x, y, state.w, state.h);
  // Flushed at once so that a test reading the file sees the line without waiting.
  std::fflush(file);
}
