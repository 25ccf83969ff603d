// Windows built in interface units come out in pixels at the interface scale: every rectangle and
// every label and text size of each window and of its children, rows added later included.
#include <gtest/gtest.h>

#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_panel.h"
#include "output/output_paths.h"
#include "output/output_windows.h"
#include "output/speed_window.h"
#include "ui/interface_scale.h"
#include "ui/key_bindings_window.h"
#include "video/filter_dialog.h"
#include "video/filters.h"

namespace {

// One widget's rectangle and sizes; text stays 0 for widgets that are not text fields.
struct Shape {
  int x, y, w, h, label, text;
};

// Every widget of the tree, in order: its rectangle relative to the window, its label size and (for
// text fields) its text size.
void collect(Fl_Widget* w, std::vector<Shape>& out, bool top) {
  const auto* input = dynamic_cast<Fl_Input_*>(w);
  // The top window's position is the window manager's choice, so it is recorded as (0, 0) and only
  // its size is compared.
  const bool placed_by_window_manager = top && w->as_window();
  out.push_back({placed_by_window_manager ? 0 : w->x(), placed_by_window_manager ? 0 : w->y(), w->w(), w->h(),
                 w->labelsize(), input ? input->textsize() : 0});
  // Depth-first, each parent before its children, so the same window built at two scales yields
  // lists whose entries match index for index.
  if (Fl_Group* g = w->as_group())
    for (int i = 0; i < g->children(); ++i) collect(g->child(i), out, false);
}

// The scale is put back to 1 before returning, and the built window is destroyed when the pointer
// leaves scope.
std::vector<Shape> shapes_at(double scale, const std::function<Fl_Widget*()>& make) {
  set_interface_scale(scale);
  std::unique_ptr<Fl_Widget> window(make());
  std::vector<Shape> out;
  collect(window.get(), out, true);
  set_interface_scale(1);
  return out;
}

TEST(InterfaceScaleGui, EveryWindowRectangleAndTextSizeFollowsTheScale) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
  // Two named outputs give the output windows rows to lay out.
  std::vector<OutputPath> outputs(2);
  outputs[0].name = "first";
  outputs[1].name = "second";
  const std::vector<std::pair<std::string, std::function<Fl_Widget*()>>> windows = {
      {"thumbnails", [] { return new VideoThumbnailGroup(0, 75, nullptr); }},
      {"sound panel", [] { return new AudioPanel(nullptr, 600, 0, 800, 210); }},
      {"Key Bindings", [] { return new KeyBindingsWindow(); }},
      {"speed", [] { return new EncodeSpeedWindow(10, 10); }},
      {"Set Output", [&] { return new EditOutputWindow(&outputs, "/nonexistent/outputs.txt"); }},
      {"Select Output", [&] { return new SelectOutputWindow(&outputs); }},
  };
  for (const auto& [name, make] : windows) {
    // Each window is built at 1 and at 2, and every value at 2 must be exactly double: a widget 80
    // wide at scale 1 must be 160.
    const std::vector<Shape> one = shapes_at(1, make), two = shapes_at(2, make);
    ASSERT_EQ(one.size(), two.size()) << name;
    for (size_t i = 0; i < one.size(); ++i) {
      const Shape& a = one[i];
      const Shape& b = two[i];
      EXPECT_EQ(b.x, 2 * a.x) << name << " widget " << i;
      EXPECT_EQ(b.y, 2 * a.y) << name << " widget " << i;
      EXPECT_EQ(b.w, 2 * a.w) << name << " widget " << i;
      EXPECT_EQ(b.h, 2 * a.h) << name << " widget " << i;
      EXPECT_EQ(b.label, 2 * a.label) << name << " widget " << i;
      EXPECT_EQ(b.text, 2 * a.text) << name << " widget " << i;
    }
  }
}

TEST(InterfaceScaleGui, FilterWindowsDrawAndTakeTheirControlsAtTheScale) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
  for (const FilterDescriptor& d : filter_table()) {
    FilterParams f;
    // Every filter in the table must accept the single argument "a" before its dialog is built.
    ASSERT_TRUE(make_filter_params(d.name, {"a"}, f));
    std::vector<int> at[2];
    for (int k = 0; k < 2; ++k) {
      set_interface_scale(k + 1);
      std::unique_ptr<FilterDialog> w(FilterDialog::make(5, 7, &f));
      ASSERT_NE(w, nullptr) << d.name;
      // Window size, the option row's top and each slider's top, in that order.
      at[k] = {w->w(), w->h(), w->option_top()};
      for (int i = 0; i < d.slider_count; ++i) at[k].push_back(w->slider_top(i));
      set_interface_scale(1);
    }
    for (size_t i = 0; i < at[0].size(); ++i) {
      // A negative top means the window has no option row, so there is nothing to scale.
      if (at[0][i] < 0) continue;  // a window without an option row
      EXPECT_EQ(at[1][i], 2 * at[0][i]) << d.name << " measure " << i;
    }
  }
}

}  // namespace
