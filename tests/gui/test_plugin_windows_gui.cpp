// The plug-in selection windows in the real main window: toggled by the command panel, filter buttons
// dragged between the bins with pointer events, and Accept putting built-in filters, filter, audio
// filter and interface plug-ins (fixture libraries of their own folder) to use; the plug-in camera list.
#include <gtest/gtest.h>

#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/my_win.h"
#include "audio/audio_system.h"
#include "audio/pulse_mixer.h"
#include "audio/pulse_audio_button.h"
#include "audio/pulse_microphone.h"
#include "plugins/filter_plugins_window.h"
#include "plugins/fltk_plugin_window.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_registry.h"
#include "plugins/pseudo_camera_window.h"
#include "sources/camera.h"
#include "sources/source_kind.h"
#include "ui/commands.h"
#include "ui/interface_scale.h"
#include "video/filter_dialog.h"
#include "video/filters.h"
#include "wav_file.h"
#include "window_fixture.h"

namespace {

using Names = std::vector<std::string>;

class PluginWindows : public WindowTest {
 protected:
  void SetUp() override {
    // Stops here when the base fixture skipped the test or failed in its own SetUp.
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // At scale 1.0 the layout numbers in the tests are plain units.
    set_interface_scale(1.0);
    // The registries hold just the fixture plug-ins while the windows are built from them.
    PluginRegistries& registries = plugin_registries();
    // The registries are emptied first, so only the fixture folders' entries are present when the
    // main window builds its windows.
    registries.clear();
    // The loader's messages go to /dev/null to keep the test output quiet.
    FILE* quiet = std::fopen("/dev/null", "w");
    ASSERT_NE(quiet, nullptr);
    // The assertions fix the selection folder at three entries and the camera folder at one.
    ASSERT_EQ(registries.list_shared_exports(PLUGIN_FIXTURE_SELECTION_DIR, quiet, quiet), 3);
    ASSERT_EQ(registries.list_shared_exports(PLUGIN_FIXTURE_CAMERAS_DIR, quiet, quiet), 1);
    std::fclose(quiet);
  }
  void TearDown() override {
    WindowTest::TearDown();
    // Cleared after the base TearDown so no later call reaches the window through this pointer.
    window_ = nullptr;
    Fl::wait(0);  // widgets deleted on the way go now
    // The registries are emptied only after the pending widget deletions, while the plug-in
    // windows are gone.
    plugin_registries().clear();
    // Removes the log variable that the FLTK plug-in test sets, so later tests see it unset.
    unsetenv("PLUGIN_FIXTURE_LOG");
  }

  MyWin* Open(std::vector<std::string> sources, std::vector<std::string> audio_sources = {}) {
    StartSettings settings;
    // No device or audio scans, and stored settings are ignored, so the sources are exactly the
    // ones passed in. Small preferred frames keep the capture cheap.
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 64;
    settings.preferred_height = 36;
    settings.sources = std::move(sources);
    settings.audio_sources = std::move(audio_sources);
    window_ = new MyWin(1000, 700, "Tavrik", settings, false);
    window_->end();
    window_->show();
    // Ten short event-loop passes let the new window show and its sources start.
    for (int i = 0; i < 10; ++i) Fl::wait(0.01);
    return window_;
  }
  void Press(const char* label) {
    // Looks the label up in the command panel's rows and runs that row as a press would. An
    // unknown label fails the test.
    const CommandRow* row = find_command_row(label);
    ASSERT_NE(row, nullptr) << label;
    run_command_row(*window_, *row);
  }
  // The source in the displayed slot; the no-source test expects null here.
  Camera* Shown() { return window_->Sources().At(window_->DisplayedSlot()); }
  FilterPluginsWindow* Chooser(int mode) { return window_->FilterChoiceWindow(mode); }
  // The displayed source's picture after the capture step of one frame cycle (drawn now, directly).
  cv::Vec4b CapturedCentre() {
    window_->make_current();
    // Drawing directly runs one capture step now, so the frame reflects the filters just accepted.
    window_->draw();
    const Camera* c = Shown();
    return c->frame.at<cv::Vec4b>(c->frame.rows / 2, c->frame.cols / 2);
  }
  // Filter names in application order, the order the Use bin gave them.
  Names FilterNames(const Camera* c) {
    Names names;
    for (const FilterParams& f : c->filters) names.push_back(f.name);
    return names;
  }
};

// One pointer event at window position (x, y), through the toolkit's event dispatch.
int send(Fl_Window* w, int event, int x, int y) {
  // Sets both window and root coordinates, because the drag code may read either.
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = w->x() + x;
  Fl::e_y_root = w->y() + y;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  // Button 1 counts as held during push and drag and as released on release, as in a real mouse
  // sequence.
  Fl::e_state = event == FL_RELEASE ? 0 : FL_BUTTON1;
  // Clears the click flag, so a push and release are not taken as a click.
  Fl::e_is_click = 0;
  // Returns the dispatch result; 1 means a widget took the event.
  return Fl::handle(event, w);
}

// Where the pointer goes to drop a button grabbed at its middle into `row` of a bin.
int bin_pointer_x(FilterBin bin) { return FilterBins::BinX(bin) + FilterBinGeometry::kBinWidth / 2; }
// Aims 10 pixels into the row rather than at its top line, so the drop lands clearly inside that
// row.
int bin_pointer_y(int row) { return FilterBinGeometry::kBinTop + FilterBinGeometry::kRowHeight * row + 10; }

// Pushes `button` at its middle, drags it in a few steps to the pointer position and releases it there.
// `during` runs after the last drag step, before the release.
void drag(FilterPluginsWindow* w, FilterButton* button, int to_x, int to_y, const std::function<void()>& during = {}) {
  ASSERT_NE(button, nullptr);
  // The button is grabbed at its middle, so its left edge ends half a button width left of the
  // target.
  const int from_x = button->x() + button->w() / 2, from_y = button->y() + button->h() / 2;
  ASSERT_EQ(send(w, FL_PUSH, from_x, from_y), 1) << "the button takes the push";
  // Four equal drag steps; the last lands exactly on the target. For example, from x 70 to 170 the
  // steps go to 95, 120, 145 and 170.
  for (int i = 1; i <= 4; ++i) send(w, FL_DRAG, from_x + (to_x - from_x) * i / 4, from_y + (to_y - from_y) * i / 4);
  // `during` runs with the button still held, so checks can see the highlight and the gap opened
  // in the bin.
  if (during) during();
  send(w, FL_RELEASE, to_x, to_y);
}

void drag_to(FilterPluginsWindow* w, FilterBin from, int index, FilterBin to, int row) {
  // Moves the `index`-th button of bin `from` to row `row` of bin `to`.
  drag(w, w->ButtonIn(from, index), bin_pointer_x(to), bin_pointer_y(row));
}

// Gives the button's position within the bin's labels, or -1 when the label is absent.
int index_of(FilterPluginsWindow* w, FilterBin bin, const std::string& label) {
  const Names labels = w->Labels(bin);
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == label) return static_cast<int>(i);
  return -1;
}

std::string read_text(const std::string& path) {
  // Gives an empty string while the log file does not exist yet.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts newline characters; each call the FLTK plug-in logs ends its line with one.
int line_count(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST_F(PluginWindows, BuiltHiddenAtStartAndToggledByTheCommandPanel) {
  Open({"blank://100,0,0,255"});
  struct Case {
    const char* label;
    Fl_Window* window;
  } cases[] = {
      {"Filters", Chooser(FilterPluginsWindow::kBuiltInFilters)},
      {"Filter Plugins", Chooser(FilterPluginsWindow::kFilterPlugins)},
      {"Audio Filter Plugins", Chooser(FilterPluginsWindow::kAudioFilterPlugins)},
      {"FLTK Plugin", window_->FltkPlugins()},
  };
  // For each window: hidden at start, a top-level window without a border, shown non-modal by a
  // press and hidden by a second press of the same row.
  for (const Case& c : cases) {
    ASSERT_NE(c.window, nullptr) << c.label;
    EXPECT_FALSE(c.window->visible()) << c.label << ": hidden at start";
    EXPECT_EQ(c.window->parent(), nullptr) << c.label << ": a window of its own";
    EXPECT_FALSE(c.window->border()) << c.label;
    Press(c.label);
    EXPECT_TRUE(c.window->visible()) << c.label;
    EXPECT_FALSE(c.window->modal()) << c.label;
    EXPECT_TRUE(c.window->non_modal()) << c.label;
    // Lets the shown window be mapped before the second press hides it.
    Fl::wait(0.05);
    Press(c.label);
    EXPECT_FALSE(c.window->visible()) << c.label << ": pressed again it hides";
  }
  // The choosers are indexed by their mode, so chooser `n` reports mode `n`.
  EXPECT_EQ(Chooser(0)->FilterMode(), 0);
  EXPECT_EQ(Chooser(1)->FilterMode(), 1);
  EXPECT_EQ(Chooser(2)->FilterMode(), 2);
  EXPECT_NE(window_->PseudoCameras(), nullptr);
  EXPECT_FALSE(window_->PseudoCameras()->visible());
  // Building the windows from the fixture registries leaves no status message.
  EXPECT_TRUE(window_->StatusMessage().empty()) << window_->StatusMessage();
  // Escape hides a shown window as the tool windows do.
  Press("Filters");
  Fl::e_keysym = FL_Escape;
  Chooser(2)->handle(FL_KEYBOARD);
  EXPECT_FALSE(Chooser(2)->visible());
}

TEST_F(PluginWindows, TheWindowsAreLaidOutAsBuilt) {
  Open({"blank://100,0,0,255"});
  FilterPluginsWindow* builtin = Chooser(FilterPluginsWindow::kBuiltInFilters);
  EXPECT_STREQ(builtin->label(), "Filter Plugins");
  EXPECT_EQ(builtin->x(), 400);
  EXPECT_EQ(builtin->y(), 300);
  EXPECT_EQ(builtin->w(), 280);
  EXPECT_EQ(builtin->Labels(FilterBin::Available),
            Names({"Grayscale", "Threshold", "Invert", "Edge Detect", "Brightness", "Contrast", "Saturation", "Hue",
                   "CLAHE", "Color Intensity", "Blur", "Crop", "Scale", "Blend", "Bevel", "Gradient"}));
  EXPECT_TRUE(builtin->Labels(FilterBin::Use).empty());
  // 22 per available filter plus 87: 16 filters give 439.
  EXPECT_EQ(builtin->h(), 22 * 16 + 87);
  // Accept sits 32 above the bottom: 22 × 16 + 55 = 407.
  EXPECT_EQ(builtin->AcceptButton()->y(), 22 * 16 + 55);
  EXPECT_EQ(builtin->AcceptButton()->x(), 10);
  EXPECT_EQ(builtin->CancelButton()->x(), 100);
  // Use None is right-aligned, 90 from the window's right edge: 280 − 90 = 190.
  EXPECT_EQ(builtin->UseNoneButton()->x(), 280 - 90);
  EXPECT_EQ(builtin->AcceptButton()->w(), 80);
  EXPECT_EQ(builtin->AcceptButton()->h(), 18);
  EXPECT_STREQ(builtin->AcceptButton()->tooltip(), "Accept the selected filters in the order in which they appear.");
  EXPECT_STREQ(builtin->CancelButton()->tooltip(), "Cancel any changes to the filters in use.");
  EXPECT_STREQ(builtin->UseNoneButton()->tooltip(), "Remove all filters from the Use bin.");
  EXPECT_EQ(builtin->BinBox(FilterBin::Available)->x(), 10);
  EXPECT_EQ(builtin->BinBox(FilterBin::Use)->x(), 140);
  EXPECT_EQ(builtin->BinBox(FilterBin::Use)->y(), 45);
  EXPECT_EQ(builtin->BinBox(FilterBin::Use)->h(), 180);
  EXPECT_STREQ(builtin->BinBox(FilterBin::Available)->tooltip(),
               "The list of available filters. Drag filters from here to the Use bin to use that filter.");
  FilterButton* third = builtin->ButtonIn(FilterBin::Available, 2);
  EXPECT_EQ(third->x(), 10);
  // Bin rows are 20 apart from y 45, so the third button (index 2) is at 85.
  EXPECT_EQ(third->y(), 45 + 40);
  EXPECT_EQ(third->w(), 120);
  EXPECT_EQ(third->h(), 20);
  EXPECT_STREQ(third->tooltip(),
               "Drag this button over from the Available bin to the Use bin to install. Drag it back to the available "
               "bin to cease using it.");

  // The plug-in windows offer the fixture plug-ins by name less prefix.
  FilterPluginsWindow* filters = Chooser(FilterPluginsWindow::kFilterPlugins);
  EXPECT_EQ(filters->Labels(FilterBin::Available), Names({"green"}));
  // The Use bin gets one 20-pixel row per registry entry: one plug-in gives 20.
  EXPECT_EQ(filters->BinBox(FilterBin::Use)->h(), 20) << "one row per registry entry";
  // One offered plug-in: 22 + 87 = 109.
  EXPECT_EQ(filters->h(), 22 + 87);
  EXPECT_EQ(Chooser(FilterPluginsWindow::kAudioFilterPlugins)->Labels(FilterBin::Available), Names({"mute"}));

  FltkPluginWindow* fltk = window_->FltkPlugins();
  EXPECT_STREQ(fltk->label(), "FLTK Plugins");
  EXPECT_EQ(fltk->x(), 260);
  EXPECT_EQ(fltk->y(), 300);
  EXPECT_EQ(fltk->w(), 200);
  ASSERT_EQ(fltk->ButtonCount(), 1);
  EXPECT_STREQ(fltk->Button(0)->label(), "touch");
  EXPECT_EQ(fltk->Button(0)->y(), 28);
  // Plug-in buttons take no keyboard focus.
  EXPECT_FALSE(fltk->Button(0)->visible_focus()) << "no keyboard focus";
  EXPECT_EQ(fltk->AcceptButton()->y(), 28 + 20 + 10);
  EXPECT_EQ(fltk->CancelButton()->x(), 110);
  // One button row: 28 + 20 + 40 = 88.
  EXPECT_EQ(fltk->h(), 28 + 20 + 40);
  EXPECT_STREQ(fltk->AcceptButton()->tooltip(),
               "Accept the list of activated plug-ins. Selected plug-ins begin execution.");
  EXPECT_STREQ(fltk->CancelButton()->tooltip(), "Close the dialog.");

  PseudoCameraWindow* cameras = window_->PseudoCameras();
  EXPECT_STREQ(cameras->label(), "Pseudo Camera");
  EXPECT_EQ(cameras->x(), 1075);
  EXPECT_EQ(cameras->w(), 140);
  ASSERT_EQ(cameras->ButtonCount(), 5);
  // Five camera buttons 22 apart: 22 × 5 + 42 = 152. Cancel follows directly below them at 10 + 22
  // × 5 = 120.
  EXPECT_EQ(cameras->h(), 22 * 5 + 42);
  EXPECT_EQ(cameras->Button(1)->y(), 10 + 22);
  EXPECT_EQ(cameras->CancelButton()->y(), 10 + 22 * 5);
}

TEST_F(PluginWindows, DraggingMovesButtonsBetweenTheBins) {
  Open({"blank://100,0,0,255"});
  Press("Filters");
  FilterPluginsWindow* w = Chooser(FilterPluginsWindow::kBuiltInFilters);
  ASSERT_TRUE(w->visible());
  const int invert = index_of(w, FilterBin::Available, "Invert");
  FilterButton* moving = w->ButtonIn(FilterBin::Available, invert);
  // While it is over the Use bin, that bin is highlighted and the button follows the pointer.
  drag(w, moving, bin_pointer_x(FilterBin::Use), bin_pointer_y(0), [&] {
    EXPECT_TRUE(w->Highlighted(FilterBin::Use));
    EXPECT_FALSE(w->Highlighted(FilterBin::Available));
    // During the drag the button takes the Use bin's column x, 140.
    EXPECT_EQ(moving->x(), 140);
    // The moving button is raised to the last child so it draws over the bins.
    EXPECT_EQ(w->child(w->children() - 1), moving) << "drawn over everything";
  });
  EXPECT_FALSE(w->Highlighted(FilterBin::Use)) << "cleared on release";
  EXPECT_EQ(w->Labels(FilterBin::Use), Names({"Invert"}));
  EXPECT_EQ(w->ButtonIn(FilterBin::Use, 0), moving);
  EXPECT_EQ(moving->x(), 140);
  EXPECT_EQ(moving->y(), 45);
  Names available = w->Labels(FilterBin::Available);
  // The dragged button itself moves to Use, and a fresh Invert is appended to Available, so the
  // count stays 16.
  EXPECT_EQ(available.back(), "Invert") << "a new Invert is offered at the end";
  EXPECT_EQ(available.size(), 16u);
  EXPECT_NE(w->ButtonIn(FilterBin::Available, 15), moving);
  // The rows close up after the lift: index 2 is back at 45 + 40.
  EXPECT_EQ(w->ButtonIn(FilterBin::Available, 2)->y(), 45 + 40) << "the rows close up";

  // A second button dropped on the first row of Use goes on top; while it hovers there the Use bin
  // opens a gap at that row.
  drag(w, w->ButtonIn(FilterBin::Available, index_of(w, FilterBin::Available, "Hue")), bin_pointer_x(FilterBin::Use),
       bin_pointer_y(0), [&] { EXPECT_EQ(w->ButtonIn(FilterBin::Use, 0)->y(), 45 + 20) << "the gap row"; });
  // Dropping on row 0 inserts above the Invert already there.
  EXPECT_EQ(w->Labels(FilterBin::Use), Names({"Hue", "Invert"}));
  // Dragged down within Use.
  drag_to(w, FilterBin::Use, 0, FilterBin::Use, 1);
  EXPECT_EQ(w->Labels(FilterBin::Use), Names({"Invert", "Hue"}));
  // Dragged back over the Available side it is highlighted there, and the copy in use goes away.
  drag(w, w->ButtonIn(FilterBin::Use, 1), bin_pointer_x(FilterBin::Available), bin_pointer_y(3),
       [&] { EXPECT_TRUE(w->Highlighted(FilterBin::Available)); });
  // Dropping on Available removes the copy in use. Available keeps 16 because each filter is
  // offered once.
  EXPECT_EQ(w->Labels(FilterBin::Use), Names({"Invert"}));
  EXPECT_EQ(w->Labels(FilterBin::Available).size(), 16u);
  // Runs pending events without blocking before the next drag starts.
  Fl::wait(0);

  // Escape in the middle of a drag: the button goes back to its place.
  const Names before = w->Labels(FilterBin::Available);
  FilterButton* grabbed = w->ButtonIn(FilterBin::Available, 1);
  // A push 5 pixels inside the second Available button, then one drag step that lifts it out of
  // its bin.
  send(w, FL_PUSH, grabbed->x() + 5, grabbed->y() + 5);
  send(w, FL_DRAG, 200, 60);
  EXPECT_EQ(w->Labels(FilterBin::Available).size(), 15u) << "lifted";
  Fl::e_keysym = FL_Escape;
  // Escape hides the window while the button is still held.
  w->handle(FL_KEYBOARD);
  EXPECT_FALSE(w->visible());
  send(w, FL_RELEASE, 200, 60);
  // The release after hiding puts the lifted button back, so both bins are as before.
  EXPECT_EQ(w->Labels(FilterBin::Available), before);
  EXPECT_EQ(w->Labels(FilterBin::Use), Names({"Invert"}));
  EXPECT_EQ(grabbed->x(), 10);
  // Back in its old row, index 1, at 45 + 20.
  EXPECT_EQ(grabbed->y(), 45 + 20);
  EXPECT_FALSE(w->Highlighted(FilterBin::Use));

  // A filter plug-in goes back into the Available bin where it is dropped.
  Press("Filter Plugins");
  FilterPluginsWindow* p = Chooser(FilterPluginsWindow::kFilterPlugins);
  drag_to(p, FilterBin::Available, 0, FilterBin::Use, 0);
  EXPECT_EQ(p->Labels(FilterBin::Use), Names({"green"}));
  // A plug-in has a single button, so moving it to Use leaves Available empty.
  EXPECT_TRUE(p->Labels(FilterBin::Available).empty()) << "plug-ins are not offered twice";
  drag_to(p, FilterBin::Use, 0, FilterBin::Available, 0);
  EXPECT_EQ(p->Labels(FilterBin::Available), Names({"green"}));
  EXPECT_TRUE(p->Labels(FilterBin::Use).empty());
  // The window's height follows the taller bin.
  EXPECT_EQ(p->h(), 45 + 20 + 65);
  EXPECT_EQ(p->AcceptButton()->y(), p->h() - 30);
}

TEST_F(PluginWindows, BlurTwiceGivesTwoFiltersWithWindowsOfTheirOwnInUseOrder) {
  Open({"blank://100,0,0,255"});
  Camera* c = Shown();
  FilterPluginsWindow* w = Chooser(FilterPluginsWindow::kBuiltInFilters);
  Press("Filters");
  // Dropping into row `i` puts the second Blur below the first.
  for (int i = 0; i < 2; ++i)
    drag_to(w, FilterBin::Available, index_of(w, FilterBin::Available, "Blur"), FilterBin::Use, i);
  EXPECT_EQ(w->Labels(FilterBin::Use), Names({"Blur", "Blur"}));
  // Accept copies the Use order into the source's filter list and hides the window.
  w->AcceptButton()->do_callback();
  EXPECT_FALSE(w->visible()) << "Accept hides the window";
  ASSERT_EQ(FilterNames(c), Names({"Blur", "Blur"}));
  // Each Blur gets its own dialog, bound to its own entry in `filters`.
  FilterDialog* first = window_->FilterWindow(c, 0);
  FilterDialog* second = window_->FilterWindow(c, 1);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->params(), &c->filters[0]);
  EXPECT_EQ(second->params(), &c->filters[1]);
  // Distinct settings, 5 and 9, let the later steps track which Blur went where.
  first->params()->p[0] = 5;
  second->params()->p[0] = 9;

  // Colour intensity (red doubled) before the grey conversion gives grey; after it, red stays ahead.
  Press("Filters");
  // Color Intensity in row 0 and Grayscale in row 1 go ahead of the two Blurs.
  drag_to(w, FilterBin::Available, index_of(w, FilterBin::Available, "Color Intensity"), FilterBin::Use, 0);
  drag_to(w, FilterBin::Available, index_of(w, FilterBin::Available, "Grayscale"), FilterBin::Use, 1);
  EXPECT_EQ(w->Labels(FilterBin::Use), Names({"Color Intensity", "Grayscale", "Blur", "Blur"}));
  w->AcceptButton()->do_callback();
  ASSERT_EQ(FilterNames(c), Names({"Color Intensity", "Grayscale", "Blur", "Blur"}));
  // The Blurs shift to indices 2 and 3 and keep both their dialogs and their parameters.
  EXPECT_EQ(window_->FilterWindow(c, 2), first) << "the Blurs keep their windows";
  EXPECT_EQ(window_->FilterWindow(c, 3), second);
  EXPECT_EQ(c->filters[2].p[0], 5) << "and their settings";
  EXPECT_EQ(c->filters[3].p[0], 9);
  // Gain 2 on the first channel of the Color Intensity filter, now at index 0.
  c->filters[0].p[0] = 2;  // red gain
  // With Grayscale after it, all three colour channels come out equal. The nonzero check shows the
  // picture did not turn black.
  cv::Vec4b px = CapturedCentre();
  EXPECT_EQ(px[0], px[1]) << "grey";
  EXPECT_EQ(px[1], px[2]);
  EXPECT_GT(px[0], 0);

  Press("Filters");
  // Moving row 0 to row 1 puts Color Intensity after Grayscale.
  drag_to(w, FilterBin::Use, 0, FilterBin::Use, 1);  // Color Intensity after Grayscale
  EXPECT_EQ(w->Labels(FilterBin::Use), Names({"Grayscale", "Color Intensity", "Blur", "Blur"}));
  w->AcceptButton()->do_callback();
  ASSERT_EQ(FilterNames(c), Names({"Grayscale", "Color Intensity", "Blur", "Blur"}));
  // The filter keeps its own parameters when it moves, and its dialog now points at the new
  // position.
  EXPECT_EQ(c->filters[1].p[0], 2) << "the red gain moved with its filter";
  EXPECT_EQ(window_->FilterWindow(c, 1)->params(), &c->filters[1]);
  px = CapturedCentre();
  // Applied after the grey conversion, the gain lifts the first channel above the other two.
  EXPECT_GT(px[0], px[1]) << "red doubled after the grey conversion";
  EXPECT_EQ(px[1], px[2]);
}

TEST_F(PluginWindows, AcceptKeepsUnchangedFiltersAndUseNoneEmptiesTheList) {
  Open({"blank://100,0,0,255"});
  Camera* c = Shown();
  FilterPluginsWindow* w = Chooser(FilterPluginsWindow::kBuiltInFilters);
  Press("Filters");
  drag_to(w, FilterBin::Available, index_of(w, FilterBin::Available, "Threshold"), FilterBin::Use, 0);
  w->AcceptButton()->do_callback();
  ASSERT_EQ(FilterNames(c), Names({"Threshold"}));
  FilterDialog* dialog = window_->FilterWindow(c, 0);
  // Non-default settings show whether a later Accept rebuilt the filter or kept it.
  c->filters[0].p[0] = 42;
  c->filters[0].mode = 3;

  // Accepted again unchanged, and with another filter added behind it.
  Press("Filters");
  // Accepting an unchanged Use bin leaves the filter's settings as they were.
  w->AcceptButton()->do_callback();
  EXPECT_EQ(c->filters[0].p[0], 42);
  Press("Filters");
  // Hue is added behind Threshold, in row 1.
  drag_to(w, FilterBin::Available, index_of(w, FilterBin::Available, "Hue"), FilterBin::Use, 1);
  w->AcceptButton()->do_callback();
  ASSERT_EQ(FilterNames(c), Names({"Threshold", "Hue"}));
  EXPECT_EQ(c->filters[0].p[0], 42);
  EXPECT_EQ(c->filters[0].mode, 3);
  // The kept Threshold still has the same dialog.
  EXPECT_EQ(window_->FilterWindow(c, 0), dialog);

  // Cancel leaves the source alone, and the bins keep what was edited.
  Press("Filters");
  // Use None empties the Use bin and offers each filter once in Available, 16 in all.
  w->UseNoneButton()->do_callback();
  EXPECT_TRUE(w->Labels(FilterBin::Use).empty());
  EXPECT_EQ(w->Labels(FilterBin::Available).size(), 16u) << "each filter offered once";
  // Cancel hides the window and leaves the source's two filters in place.
  w->CancelButton()->do_callback();
  EXPECT_FALSE(w->visible());
  EXPECT_EQ(FilterNames(c).size(), 2u);
  Press("Filters");
  // The bins still show the emptied Use bin from before Cancel.
  EXPECT_TRUE(w->Labels(FilterBin::Use).empty());
  // Accepting an empty Use bin removes every filter and its dialog.
  w->AcceptButton()->do_callback();
  EXPECT_TRUE(c->filters.empty());
  EXPECT_EQ(window_->FilterWindow(c, 0), nullptr);
  Fl::wait(0);
}

TEST_F(PluginWindows, GreenFilterPluginPaintsTheDisplayedSourceUntilUseNone) {
  // Two sources of different colours, so a change to the undisplayed one would show.
  Open({"blank://100,0,0,255", "blank://0,0,100,255"});
  Camera* c = Shown();
  Camera* other = window_->Sources().At(1);
  EXPECT_EQ(CapturedCentre(), cv::Vec4b(100, 0, 0, 255));
  FilterPluginsWindow* w = Chooser(FilterPluginsWindow::kFilterPlugins);
  Press("Filter Plugins");
  // The fixture plug-in "green" is the only Available button, index 0.
  drag_to(w, FilterBin::Available, 0, FilterBin::Use, 0);
  w->AcceptButton()->do_callback();
  ASSERT_EQ(c->filter_plugins.size(), 1u);
  // Stored under its full export name "filter_green", while the button shows "green".
  EXPECT_EQ(c->filter_plugins[0].first, "filter_green");
  EXPECT_EQ(CapturedCentre(), cv::Vec4b(0, 255, 0, 255));
  // Only the displayed source receives the filter plug-in.
  EXPECT_TRUE(other->filter_plugins.empty()) << "only the displayed source";

  Press("Filter Plugins");
  // Use None returns the plug-in button to Available.
  w->UseNoneButton()->do_callback();
  EXPECT_EQ(w->Labels(FilterBin::Available), Names({"green"}));
  w->AcceptButton()->do_callback();
  EXPECT_TRUE(c->filter_plugins.empty());
  EXPECT_EQ(CapturedCentre(), cv::Vec4b(100, 0, 0, 255));
}

TEST_F(PluginWindows, AudioFilterPluginGoesToRunningMicrophonesOnly) {
  // One second of stereo at 44100 Hz, every sample 4000, so the mixed peak is well above the 1000
  // threshold.
  write_wav("a.wav", 44100, 2, std::vector<int16_t>(44100 * 2, 4000));
  write_wav("b.wav", 44100, 2, std::vector<int16_t>(44100 * 2, 4000));
  Open({"blank://100,0,0,255"}, {"a.wav", "b.wav"});
  AudioSystem* audio = window_->Audio();
  ASSERT_NE(audio, nullptr);
  ASSERT_EQ(audio->Controls().size(), 2u);
  PulseAudioButton* running = audio->Controls()[0];
  PulseAudioButton* stopped = audio->Controls()[1];
  // Selecting a control runs its microphone; deselecting stops it, as the `stopped` flags then
  // show.
  running->SetSelected(true);
  stopped->SetSelected(false);
  ASSERT_EQ(stopped->Mic()->stopped.load(), 1);
  ASSERT_EQ(running->Mic()->stopped.load(), 0);
  // Something to be emptied on the stopped one.
  const auto mute = reinterpret_cast<AudioFilterFn>(
      dlsym(plugin_registries().entries(PluginKind::AudioFilter).at(0).handle, "audio_filter_mute"));
  ASSERT_NE(mute, nullptr);
  // The stopped microphone is given a filter in advance, so the test can see that Accept empties
  // it.
  stopped->Mic()->AddFilter(mute, "audio_filter_mute");

  FilterPluginsWindow* w = Chooser(FilterPluginsWindow::kAudioFilterPlugins);
  Press("Audio Filter Plugins");
  drag_to(w, FilterBin::Available, 0, FilterBin::Use, 0);
  // The running source is heard in the mix before the plug-in and not after it.
  auto mix_peak = [&] {
    std::vector<int16_t> block;
    std::vector<double> spectrum;
    PulseMixer* mixer = audio->Mixer();
    // -1 when there is no mixer, so the polling loop keeps going.
    if (!mixer) return -1;
    Fl::wait(0.15);  // a few mixer blocks
    // Copies the latest mixed block; the spectrum is not used here.
    mixer->DisplayCopy(block, spectrum);
    int peak = 0;
    // Cast to int before `abs`, so -32768 gives 32768 without overflow.
    for (int16_t v : block) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
  };
  // The record thread mixes while the mix is monitored.
  ASSERT_NE(audio->Mixer(), nullptr);
  audio->Mixer()->monitor = 1;
  audio->RunPulse(0);
  int peak = 0;
  // Each poll waits 0.15 s, so up to 20 polls allow about three seconds for the source to be
  // heard.
  for (int i = 0; i < 20 && peak <= 1000; ++i) peak = mix_peak();
  EXPECT_GT(peak, 1000) << "the running source is heard in the mix";
  w->AcceptButton()->do_callback();
  // Accept gives the mute filter to the running microphone and removes the earlier filter from the
  // stopped one.
  EXPECT_EQ(running->Mic()->FilterNames(), Names({"audio_filter_mute"}));
  EXPECT_TRUE(stopped->Mic()->FilterNames().empty());
  // Polls until a block is all zeros, giving the mixer time to apply the filter.
  for (int i = 0; i < 20 && peak != 0; ++i) peak = mix_peak();
  EXPECT_EQ(peak, 0) << "the plug-in silences the mix";

  Press("Audio Filter Plugins");
  // Use None and Accept take the filter off the running microphone again.
  w->UseNoneButton()->do_callback();
  w->AcceptButton()->do_callback();
  EXPECT_TRUE(running->Mic()->FilterNames().empty());
}

TEST_F(PluginWindows, AcceptWithoutADisplayedSourceChangesNothing) {
  write_wav("a.wav", 44100, 2, std::vector<int16_t>(44100 * 2, 4000));
  // Audio only, with no video sources, so no source is displayed.
  Open({}, {"a.wav"});
  ASSERT_EQ(Shown(), nullptr);
  PulseAudioButton* mic = window_->Audio()->Controls().at(0);
  mic->SetSelected(true);
  for (int mode : {0, 1, 2}) {
    // Shows the chooser for each mode directly rather than through the command panel.
    window_->ToggleFilterWindow(mode);
    FilterPluginsWindow* w = Chooser(mode);
    ASSERT_TRUE(w->visible()) << mode;
    drag_to(w, FilterBin::Available, 0, FilterBin::Use, 0);
    w->AcceptButton()->do_callback();
    EXPECT_FALSE(w->visible()) << mode << ": hidden all the same";
    // Accept still hides the window, and the bins keep what was chosen.
    EXPECT_EQ(w->Labels(FilterBin::Use).size(), 1u) << mode << ": the bins keep the choice";
  }
  EXPECT_TRUE(mic->Mic()->FilterNames().empty()) << "not even the microphones change";
}

TEST_F(PluginWindows, FltkPluginRunsOncePerAcceptWhileItsButtonIsOn) {
  // The fixture plug-in appends one line per call to the file named in PLUGIN_FIXTURE_LOG.
  const std::string log = work_->path() + "/calls.log";
  setenv("PLUGIN_FIXTURE_LOG", log.c_str(), 1);
  Open({"blank://100,0,0,255"});
  FltkPluginWindow* w = window_->FltkPlugins();
  Press("FLTK Plugin");
  ASSERT_TRUE(w->visible());
  // With the button off, Accept calls nothing and the log is never written.
  w->AcceptButton()->do_callback();
  EXPECT_FALSE(w->visible());
  EXPECT_EQ(read_text(log), "") << "its button is off";

  Press("FLTK Plugin");
  w->Button(0)->value(1);
  w->AcceptButton()->do_callback();
  EXPECT_EQ(read_text(log), "fltk_touch window\n") << "called with the main window";
  EXPECT_FALSE(w->visible());
  // Accept called again without showing the window runs the plug-in again, since its button stayed
  // on.
  w->AcceptButton()->do_callback();
  EXPECT_EQ(line_count(read_text(log)), 2) << "again on every Accept while on";

  Press("FLTK Plugin");
  // Showing the window switches every plug-in button off, so this Accept calls nothing.
  EXPECT_EQ(w->Button(0)->value(), 0) << "showing the window switches the buttons off";
  w->AcceptButton()->do_callback();
  EXPECT_EQ(line_count(read_text(log)), 2);
  Press("FLTK Plugin");
  w->Button(0)->value(1);
  // Cancel hides the window without calling the plug-in, even with its button on.
  w->CancelButton()->do_callback();
  EXPECT_FALSE(w->visible());
  EXPECT_EQ(line_count(read_text(log)), 2) << "Cancel calls nothing";
}

TEST_F(PluginWindows, PseudoCameraListHandsOverThePluginAddress) {
  Open({"blank://100,0,0,255"});
  PseudoCameraWindow* w = window_->PseudoCameras();
  // One button per camera function, in registry order, named without "camera_".
  const std::vector<PluginEntry>& registry = plugin_registries().entries(PluginKind::Camera);
  // One button per camera entry, in registry order.
  ASSERT_EQ(w->ButtonCount(), static_cast<int>(registry.size()));
  int solid = -1;
  for (int i = 0; i < w->ButtonCount(); ++i) {
    // Each label is the registry name without its "camera_" prefix.
    EXPECT_EQ("camera_" + std::string(w->Button(i)->label()), registry[static_cast<size_t>(i)].name);
    if (std::string(w->Button(i)->label()) == "solid") solid = i;
  }
  ASSERT_GE(solid, 0);
  std::vector<std::string> chosen;
  // The callback given here receives the address of the chosen camera.
  window_->ShowPseudoCameras([&](const std::string& address) { chosen.push_back(address); });
  EXPECT_TRUE(w->visible());
  EXPECT_TRUE(w->non_modal());
  w->Button(solid)->do_callback();
  EXPECT_EQ(chosen, Names({"plugin://camera_solid"}));
  EXPECT_FALSE(w->visible());
  window_->ShowPseudoCameras([&](const std::string& address) { chosen.push_back(address); });
  // Cancel hides the window and sends no address.
  w->CancelButton()->do_callback();
  EXPECT_FALSE(w->visible());
  EXPECT_EQ(chosen.size(), 1u) << "Cancel only hides";
  // The address it hands over makes a plug-in camera source.
  const int slot = window_->SetupCamera(chosen[0], "", 64, 36, 20, "", RgbaColor{0, 0, 0, 255},
                                        RgbaColor{255, 255, 255, 255}, 0);
  // A slot of 0 or more means the plug-in address created a source.
  ASSERT_GE(slot, 0);
  EXPECT_EQ(window_->Sources().At(slot)->kind, SourceKind::PluginCamera);
}

TEST_F(PluginWindows, DraggingFollowsTheInterfaceScale) {
  // The guard sets scale 2 and restores 1.0 even when an assertion leaves the test early.
  struct ScaleGuard {
    ScaleGuard() { set_interface_scale(2.0); }
    ~ScaleGuard() { set_interface_scale(1.0); }
  } scale;
  {
    // Built directly from an empty plug-in list, so the built-in filters are laid out at scale 2.
    FilterPluginsWindow w(FilterPluginsWindow::kBuiltInFilters, {});
    // Every length doubles: width 2 × 280 and height 2 × 439.
    EXPECT_EQ(w.w(), 560);
    EXPECT_EQ(w.h(), 2 * (22 * 16 + 87));
    w.show();
    FilterButton* blur = w.ButtonIn(FilterBin::Available, index_of(&w, FilterBin::Available, "Blur"));
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->h(), 40);
    // The pointer targets are doubled to match the scaled layout.
    drag(&w, blur, 2 * bin_pointer_x(FilterBin::Use), 2 * bin_pointer_y(0));
    EXPECT_EQ(w.Labels(FilterBin::Use), Names({"Blur"}));
    // The dropped button sits at the doubled Use position: 2 × 140 and 2 × 45.
    EXPECT_EQ(blur->x(), 280);
    EXPECT_EQ(blur->y(), 90);
    // The replacement copy at the end of Available is created at the same scale.
    FilterButton* copy = w.ButtonIn(FilterBin::Available, 15);
    EXPECT_EQ(copy->h(), 40) << "a new button is scaled as well";
    EXPECT_EQ(copy->labelsize(), blur->labelsize());
    // Dropped a little right of the middle line, which lies at 100 units: still the Available side.
    drag(&w, w.ButtonIn(FilterBin::Available, 0), 2 * (100 + 60) - 1, 2 * bin_pointer_y(0));
    EXPECT_EQ(w.Labels(FilterBin::Use), Names({"Blur"}));
    // The Available bin is the taller one: 16 rows of 20 give 2 × (45 + 320 + 65) = 860 pixels.
    EXPECT_EQ(w.h(), 2 * (45 + 16 * 20 + 65));
    w.hide();
  }
}

TEST_F(PluginWindows, EntriesWithoutALibraryAreNotListed) {
  const PluginEntry& green = plugin_registries().entries(PluginKind::Filter).at(0);
  const PluginEntry& touch = plugin_registries().entries(PluginKind::Fltk).at(0);
  const PluginEntry& solid = plugin_registries().entries(PluginKind::Camera).at(0);
  // An entry with a null library handle is left out; only "green" is listed.
  FilterPluginsWindow filters(FilterPluginsWindow::kFilterPlugins, {{"filter_ghost", nullptr}, green});
  EXPECT_EQ(filters.Labels(FilterBin::Available), Names({"green"}));
  FilterPluginsWindow audio(FilterPluginsWindow::kAudioFilterPlugins, {{"audio_filter_ghost", nullptr}});
  EXPECT_TRUE(audio.Labels(FilterBin::Available).empty());
  // With nothing listed, only the base height of 87 is left.
  EXPECT_EQ(audio.h(), 87);
  FltkPluginWindow fltk({touch, {"fltk_ghost", nullptr}}, nullptr);
  ASSERT_EQ(fltk.ButtonCount(), 1);
  EXPECT_STREQ(fltk.Button(0)->label(), "touch");
  PseudoCameraWindow cameras({{"camera_ghost", nullptr}, solid});
  ASSERT_EQ(cameras.ButtonCount(), 1);
  EXPECT_STREQ(cameras.Button(0)->label(), "solid");
  // One listed camera: 22 + 42 = 64.
  EXPECT_EQ(cameras.h(), 22 + 42);
}

}  // namespace
