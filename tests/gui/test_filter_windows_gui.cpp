// The filter window, the "Dynamic Coloring" window and the "Instruments" window in-process: pointer
// events and widget callbacks change the plain state the windows edit, and the title box's colour
// follows the disabled flag on screen.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ui/fl_palette.h"
#include "ui/palette.h"
#include "video/dynamic_coloring_window.h"
#include "video/filter_dialog.h"
#include "video/filters.h"
#include "video/instruments_window.h"

namespace {

// Every test here skips without a display; the palette is pushed into FLTK first so that the
// colour slots read back by fltk_colour match what the windows draw.
class FilterWindowsGui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    apply_palette_to_fltk(default_palette(false));
  }
};

// Sends one pointer event at window position (x, y) straight to the window.
int pointer(Fl_Window* w, int event, int x, int y, int button = FL_LEFT_MOUSE) {
  // Sets FLTK's event globals and then calls handle() directly, so the window reads the position
  // and button as if from a real event without going through the event loop; FLTK reports the
  // button as e_keysym minus FL_Button, hence the sum.
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_keysym = FL_Button + button;
  return w->handle(event);
}

// EXPECT_TRUE only records a failure, so an unknown name still returns a default FilterParams and
// the test goes on to fail on its own checks.
FilterParams made(const std::string& name, std::vector<std::string> aliases = {}) {
  FilterParams f;
  EXPECT_TRUE(make_filter_params(name, aliases, f));
  return f;
}

// Each descriptor in the filter table gets a window of fixed width 100 and the table's height; a
// one-entry alias list is passed to every filter.
TEST_F(FilterWindowsGui, WindowSizeComesFromTheTable) {
  for (const FilterDescriptor& d : filter_table()) {
    FilterParams f = made(d.name, {"a"});
    std::unique_ptr<FilterDialog> w(FilterDialog::make(5, 7, &f));
    ASSERT_NE(w, nullptr) << d.name;
    EXPECT_EQ(w->w(), 100) << d.name;
    EXPECT_EQ(w->h(), d.height) << d.name;
    // Every control lies inside the window.
    for (int i = 0; i < d.slider_count; ++i) EXPECT_LE(w->slider_top(i) + FilterDialog::kSliderHeight, d.height) << d.name;
    if (d.options != FilterOptions::kNone) {
      EXPECT_LE(w->option_top() + FilterDialog::kRowHeight, d.height) << d.name;
    }
  }
  // A name set directly, without make_filter_params, is not found in the table, so make returns
  // null, as it does for null params.
  FilterParams unknown;
  unknown.name = "Sharpen";
  EXPECT_EQ(FilterDialog::make(0, 0, &unknown), nullptr);
  EXPECT_EQ(FilterDialog::make(0, 0, nullptr), nullptr);
}

TEST_F(FilterWindowsGui, SlidersMapThePointerLinearly) {
  FilterParams f = made("Threshold");
  std::unique_ptr<FilterDialog> w(FilterDialog::make(0, 0, &f));
  int changes = 0;
  w->on_change([&] { ++changes; });
  const int y0 = w->slider_top(0) + 5, y1 = w->slider_top(1) + 5;
  struct Case {
    int event, x, y;
    double p1, p2;
  };
  // The slider runs from x 10 to x 90 over 0..255: x 50 gives (50 - 10) / 80 * 255 = 127.5, and x
  // 26 on the second slider gives 16 / 80 = 0.2, so 51. Points outside the window clamp to the
  // ends.
  const std::vector<Case> cases = {
      {FL_PUSH, 10, y0, 0, 255},       // left end of the first slider
      {FL_DRAG, 90, y0, 255, 255},     // dragged to the right end
      {FL_DRAG, 50, y0, 127.5, 255},   // half way
      {FL_DRAG, 300, y0, 255, 255},    // beyond the window: held at the end
      {FL_DRAG, -40, y0, 0, 255},
      {FL_RELEASE, -40, y0, 0, 255},
      {FL_DRAG, 50, y0, 0, 255},       // no longer dragging
      {FL_PUSH, 26, y1, 0, 51},        // the second slider: a fifth of 0..255
      {FL_PUSH, 5, y0, 0, 51},         // in the margin: not on the slider
      {FL_PUSH, 50, y0 - 10, 0, 51},   // the label line above it
  };
  for (const Case& c : cases) {
    pointer(w.get(), c.event, c.x, c.y);
    EXPECT_DOUBLE_EQ(f.p[0], c.p1) << c.event << " at " << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(f.p[1], c.p2) << c.event << " at " << c.x << "," << c.y;
  }
  pointer(w.get(), FL_RELEASE, 26, y1);
  // Six events land on a slider while pressed or dragging; the release, the drag after it and the
  // two misses add none.
  EXPECT_EQ(changes, 6);
  // A slider whose range does not start at 0.
  FilterParams scale = made("Scale");
  std::unique_ptr<FilterDialog> s(FilterDialog::make(0, 0, &scale));
  pointer(s.get(), FL_PUSH, 50, s->slider_top(1) + 1);
  // The Scale slider spans 0.1..10, so its midpoint is 0.1 + 0.5 * 9.9 = 5.05; the untouched first
  // value stays at 1.
  EXPECT_DOUBLE_EQ(scale.p[1], 0.1 + 0.5 * 9.9);
  EXPECT_DOUBLE_EQ(scale.p[0], 1);
}

TEST_F(FilterWindowsGui, OptionRowAdvancesAndWraps) {
  FilterParams f = made("Threshold");
  std::unique_ptr<FilterDialog> w(FilterDialog::make(0, 0, &f));
  const int y = w->option_top() + 15;
  // Threshold has five modes: each press and release moves to the next and the fifth wraps back to
  // 0.
  for (int expected : {1, 2, 3, 4, 0, 1}) {
    pointer(w.get(), FL_PUSH, 50, y);
    pointer(w.get(), FL_RELEASE, 50, y);
    EXPECT_EQ(f.mode, expected);
  }
  FilterParams blend = made("Blend", {"one", "two"});
  std::unique_ptr<FilterDialog> b(FilterDialog::make(0, 0, &blend));
  EXPECT_GT(b->option_top(), b->slider_top(0)) << "the camera choice follows the balance slider";
  pointer(b.get(), FL_PUSH, 50, b->option_top() + 2);
  EXPECT_EQ(blend.mode, 1);
  pointer(b.get(), FL_PUSH, 50, b->option_top() + 2);
  EXPECT_EQ(blend.mode, 0);
  FilterParams lonely = made("Blend", {});
  std::unique_ptr<FilterDialog> l(FilterDialog::make(0, 0, &lonely));
  pointer(l.get(), FL_PUSH, 50, l->option_top() + 2);
  EXPECT_EQ(lonely.mode, 0);
  FilterParams gradient = made("Gradient");
  std::unique_ptr<FilterDialog> g(FilterDialog::make(0, 0, &gradient));
  EXPECT_LT(g->option_top(), g->slider_top(0)) << "the direction comes first";
}

// Reads the colour at (x, y) of a shown window.
cv::Vec3b on_screen(Fl_Window* w, int x, int y) {
  // Pixels can be read back only once the window manager has mapped the window.
  for (int i = 0; i < 200; ++i) {
    XWindowAttributes a;
    // Up to 200 waits of 0.02 s, four seconds in all, for the window to become viewable, since
    // reading pixels from an unmapped window gives nothing useful.
    if (w->shown() && XGetWindowAttributes(fl_display, fl_xid(w), &a) && a.map_state == IsViewable) break;
    Fl::wait(0.02);
  }
  // Redraw and flush, then a few short waits, so the drawing has reached the X server before
  // fl_read_image reads it from the current window.
  w->redraw();
  Fl::flush();
  for (int i = 0; i < 5; ++i) Fl::wait(0.02);
  w->make_current();
  unsigned char rgb[3] = {0, 0, 0};
  fl_read_image(rgb, x, y, 1, 1);
  return cv::Vec3b(rgb[0], rgb[1], rgb[2]);
}

cv::Vec3b fltk_colour(int index) {
  unsigned char r, g, b;
  Fl::get_color(static_cast<Fl_Color>(index), r, g, b);
  return cv::Vec3b(r, g, b);
}

TEST_F(FilterWindowsGui, TitleClickTogglesTheFilter) {
  // The two palette slots must differ, or the title colour checks below could not tell enabled
  // from disabled.
  ASSERT_NE(fltk_colour(68), fltk_colour(71));
  FilterParams invert = made("Invert");
  std::unique_ptr<FilterDialog> w(FilterDialog::make(40, 40, &invert));
  w->show();
  for (int i = 0; i < 50 && !w->shown(); ++i) Fl::wait(0.02);
  EXPECT_EQ(on_screen(w.get(), 2, 2), fltk_colour(68));
  const cv::Mat picture(2, 2, CV_8UC4, cv::Scalar(10, 20, 30, 40));
  FilterContext ctx;
  FilterScratch scratch;
  // run_filters receives a copy of invert taken at each call, so every run sees the current
  // disabled flag.
  auto run = [&] {
    cv::Mat frame = picture.clone();
    run_filters(frame, {invert}, ctx, scratch);
    return frame.at<cv::Vec4b>(0, 0);
  };
  // The title strip is the top 10 rows, y 0 to 9; a press alone toggles, as the press at (3, 0)
  // shows without a release.
  pointer(w.get(), FL_PUSH, 50, 9);  // the last row of the top 10 pixels
  pointer(w.get(), FL_RELEASE, 50, 9);
  EXPECT_EQ(invert.disabled, 1);
  EXPECT_EQ(on_screen(w.get(), 2, 2), fltk_colour(71));
  EXPECT_EQ(run(), cv::Vec4b(10, 20, 30, 40));
  pointer(w.get(), FL_PUSH, 3, 0);
  EXPECT_EQ(invert.disabled, 0);
  EXPECT_EQ(on_screen(w.get(), 2, 2), fltk_colour(68));
  // Inverting (10, 20, 30, 40) gives 255 minus each colour channel, (245, 235, 225), with alpha 40
  // kept.
  EXPECT_EQ(run(), cv::Vec4b(245, 235, 225, 40));
  pointer(w.get(), FL_PUSH, 3, 10);  // below the top 10 pixels: no toggle
  EXPECT_EQ(invert.disabled, 0);
  w->hide();
}

TEST_F(FilterWindowsGui, SliderBarFollowsTheValue) {
  FilterParams f = made("Brightness");
  std::unique_ptr<FilterDialog> w(FilterDialog::make(40, 40, &f));
  w->show();
  for (int i = 0; i < 50 && !w->shown(); ++i) Fl::wait(0.02);
  const int y = w->slider_top(0) + 5;
  // Brightness spans 0..1, so x 30 gives (30 - 10) / 80 = 0.25; the bar is filled up to x 30, so x
  // 25 shows the highlight and x 35 the unfilled colour.
  pointer(w.get(), FL_PUSH, 30, y);  // a quarter
  pointer(w.get(), FL_RELEASE, 30, y);
  EXPECT_DOUBLE_EQ(f.p[0], 0.25);
  EXPECT_EQ(on_screen(w.get(), 25, y), fltk_colour(kSlotHighlight));
  EXPECT_EQ(on_screen(w.get(), 35, y), fltk_colour(kSlotSecondaryGray));
  w->hide();
}

TEST_F(FilterWindowsGui, DynamicColoringWindow) {
  DynamicColoringWindow w;
  EXPECT_EQ(w.w(), 425);
  EXPECT_EQ(w.h(), 240);
  EXPECT_STREQ(w.label(), "Dynamic Coloring");
  const char* labels[] = {"Red Tolerance", "Green Tolerance", "Blue Tolerance", "Red Replace", "Green Replace", "Blue Replace",
                          "Alpha Replace"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(w.sliders[i]->label(), labels[i]);
    // The first three sliders are tolerances starting at 24; the four replacements start at 0.
    EXPECT_EQ(w.sliders[i]->value(), i < 3 ? 24 : 0);
  }
  EXPECT_STREQ(w.clear_last_button->label(), "Clear Last");
  EXPECT_STREQ(w.clear_all_button->label(), "Clear All");
  EXPECT_STREQ(w.done_button->label(), "Done");

  cv::Mat frame(10, 10, CV_8UC4, cv::Scalar(1, 2, 3, 255));
  frame.at<cv::Vec4b>(4, 6) = cv::Vec4b(255, 0, 0, 255);
  frame.at<cv::Vec4b>(5, 6) = cv::Vec4b(0, 0, 250, 255);
  ColorTable table;
  EXPECT_FALSE(w.pick(frame, 6, 4, 10, 10, FL_LEFT_MOUSE)) << "no table yet";
  w.set_table(&table);
  int changes = 0;
  w.on_change([&] { ++changes; });

  // With the table empty the callback has no entry to rewrite, but the 255 stays in the slider and
  // becomes the alpha replacement of each entry picked later.
  w.sliders[6]->value(255);
  w.sliders[6]->do_callback();  // nothing to rewrite yet
  EXPECT_EQ(table.count(), 0);
  ASSERT_TRUE(w.pick(frame, 6, 4, 10, 10, FL_LEFT_MOUSE));
  ASSERT_TRUE(w.pick(frame, 6, 5, 10, 10, FL_LEFT_MOUSE));
  EXPECT_FALSE(w.pick(frame, 6, 5, 6, 10, FL_LEFT_MOUSE)) << "beyond the source's width";
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(table.entries()[0].r, 255);
  EXPECT_EQ(table.entries()[0].tol_g, 24);
  EXPECT_EQ(table.entries()[0].rep_a, 255);
  EXPECT_EQ(table.entries()[1].b, 250);

  // Moving a slider rewrites the newest entry only, keeping its target.
  w.sliders[3]->value(200);
  w.sliders[3]->do_callback();
  w.sliders[0]->value(3);
  w.sliders[0]->do_callback();
  EXPECT_EQ(table.entries()[1].rep_r, 200);
  EXPECT_EQ(table.entries()[1].tol_r, 3);
  EXPECT_EQ(table.entries()[1].b, 250);
  EXPECT_EQ(table.entries()[0].rep_r, 0);

  // The picture changes as the table says.
  ColorItScratch scratch;
  cv::Mat shown = frame.clone();
  // The pixel at (6, 5) matches entry 1 within its red tolerance of 3 and becomes (200, 0, 0,
  // 255); the one at (6, 4) matches entry 0 and takes its replacement, 0 colour with alpha 255.
  color_it(shown, table, scratch);
  EXPECT_EQ(shown.at<cv::Vec4b>(5, 6), cv::Vec4b(200, 0, 0, 255));
  EXPECT_EQ(shown.at<cv::Vec4b>(4, 6), cv::Vec4b(0, 0, 0, 255));

  // A right click removes the newest entry instead of adding one; Clear Last on an empty table
  // leaves it empty.
  EXPECT_TRUE(w.pick(frame, 0, 0, 10, 10, FL_RIGHT_MOUSE));
  EXPECT_EQ(table.count(), 1);
  w.clear_last_button->do_callback();
  EXPECT_EQ(table.count(), 0);
  w.clear_last_button->do_callback();  // nothing left: no harm
  for (int i = 0; i < 3; ++i) w.pick(frame, i, 0, 10, 10, FL_LEFT_MOUSE);
  EXPECT_EQ(table.count(), 3);
  w.clear_all_button->do_callback();
  EXPECT_EQ(table.count(), 0);
  EXPECT_GE(changes, 8);

  // Shown, the window puts the main window into colour-pick mode; "Done" and Escape hide it.
  EXPECT_FALSE(w.picking());
  w.show();
  for (int i = 0; i < 50 && !w.shown(); ++i) Fl::wait(0.02);
  EXPECT_TRUE(w.picking());
  w.done_button->do_callback();
  EXPECT_FALSE(w.picking());
  w.show();
  Fl::e_keysym = FL_Escape;
  EXPECT_EQ(w.handle(FL_KEYDOWN), 1);
  EXPECT_FALSE(w.visible());
}

TEST_F(FilterWindowsGui, InstrumentsWindow) {
  InstrumentsWindow w;
  EXPECT_EQ(w.w(), 600);
  EXPECT_EQ(w.h(), 1000);
  EXPECT_STREQ(w.label(), "Instruments");
  std::vector<MatrixState> states;
  w.set_states(&states);

  // Without a node name a row's callback creates no entry.
  w.start_inputs[kInstrumentTranslate][0]->value(2);
  w.start_inputs[kInstrumentTranslate][0]->do_callback();
  EXPECT_TRUE(states.empty()) << "no node named yet";

  w.node_input->value("arm");
  w.node_input->do_callback();
  w.start_inputs[kInstrumentTranslate][0]->value(2);
  w.end_inputs[kInstrumentTranslate][2]->value(-4);
  w.frames_inputs[kInstrumentTranslate]->value(8);
  // The frames callback creates the entry from every input of the translate row, and its current
  // value starts at the start value.
  w.frames_inputs[kInstrumentTranslate]->do_callback();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].name, "arm");
  EXPECT_EQ(states[0].type, kInstrumentTranslate);
  EXPECT_EQ(states[0].start[0], 2);
  EXPECT_EQ(states[0].end[2], -4);
  EXPECT_EQ(states[0].frames, 8);
  EXPECT_EQ(states[0].current[0], 2) << "a new entry starts at its start";

  // The command button cycles Set -> Once -> Repeat -> Cycle -> Set.
  Fl_Button* command = w.command_buttons[kInstrumentTranslate];
  EXPECT_STREQ(command->label(), "Set");
  const std::vector<std::pair<int, const char*>> order = {
      {kCommandOnce, "Once"}, {kCommandRepeat, "Repeat"}, {kCommandCycle, "Cycle"}, {kCommandSet, "Set"}};
  for (const auto& [cmd, label] : order) {
    command->do_callback();
    EXPECT_EQ(states[0].command, cmd);
    EXPECT_STREQ(command->label(), label);
  }

  // A second row of the same node is its own entry; the list shows both.
  w.command_buttons[kInstrumentRotate]->do_callback();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1].type, kInstrumentRotate);
  EXPECT_EQ(states[1].command, kCommandOnce);
  EXPECT_EQ(w.list->size(), 2);
  EXPECT_NE(std::string(w.list->text(2)).find("Rotate"), std::string::npos);

  // Another node shows empty rows; choosing the first from the list brings its values back.
  w.node_input->value("wheel");
  w.node_input->do_callback();
  EXPECT_EQ(w.start_inputs[kInstrumentTranslate][0]->value(), 0);
  EXPECT_STREQ(w.command_buttons[kInstrumentRotate]->label(), "Set");
  w.list->value(1);
  w.list->do_callback();
  EXPECT_STREQ(w.node_input->value(), "arm");
  EXPECT_EQ(w.start_inputs[kInstrumentTranslate][0]->value(), 2);
  EXPECT_EQ(w.frames_inputs[kInstrumentTranslate]->value(), 8);
  EXPECT_STREQ(w.command_buttons[kInstrumentRotate]->label(), "Once");

  // The animation runs from what the window wrote.
  std::vector<double> xs;
  InstrumentCalls calls;
  calls.translate = [&](const std::string& node, double x, double, double) {
    EXPECT_EQ(node, "arm");
    xs.push_back(x);
  };
  states[0].command = kCommandOnce;
  states[0].end[0] = 4;
  // One run of a Once entry from 2 to 4 over 8 frames moves a step of (4 - 2) / 8 = 0.25, so the
  // single translate call gets 2.25.
  run_instruments(states, calls);
  ASSERT_EQ(xs.size(), 1u);
  EXPECT_DOUBLE_EQ(xs[0], 2.25);

  // Remove deletes the entries and the list lines.
  w.remove_button->do_callback();
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(w.list->size(), 0);
}

}  // namespace
