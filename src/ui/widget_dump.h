// The button path of a widget (its label, then "|" and the label of each enclosing widget up to the
// top-level window, "(null)" for a missing label), and the widget dump that lets outside tests find
// buttons: with TAVRIK_WIDGET_DUMP=file every shown button appends "path<TAB>label<TAB>x y w h" (root
// pixels) when it is first drawn and whenever its place changes, so the last line of a path holds.
#pragma once
#include <string>

class Fl_Widget;

std::string create_path_to_widget(const Fl_Widget* widget);

// What a button remembers for the dump.
struct WidgetDumpState {
  std::string path;           // built at first show and kept
  int x = -1, y = -1, w = -1, h = -1;
  std::string label;
};

// Appends the widget's line when its place or label changed since the last one (nothing without the
// variable; an unopenable file is reported once).
void dump_widget(const Fl_Widget* widget, WidgetDumpState& state);
