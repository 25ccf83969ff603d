// The output, transition and speed windows in-process: widget callbacks and keyboard and pointer events
// change the output list, "outputs.txt", the transition choice, "transition.ini" and the speed, and
// the surrounding callbacks come in the right order.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/x.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/fl_draw.H>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "output/output_paths.h"
#include "output/output_windows.h"
#include "output/speed_window.h"
#include "output/transition_choice.h"
#include "output/transitions_window.h"
#include "ui/fl_palette.h"
#include "ui/palette.h"
#include "video/transition.h"

namespace {

// Reads the whole file in binary mode so that comparisons see its bytes exactly, with "\n" left as
// written. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Cuts `__FILE__` at its last "/tests/" and appends "/Images". For example,
// "/src/proj/tests/gui/t.cpp" becomes "/src/proj/Images". If the path has no "/tests/", `rfind`
// gives npos and the whole path is kept.
std::string images_dir() {
  std::string here = __FILE__;  // .../tests/gui/this file
  return here.substr(0, here.rfind("/tests/")) + "/Images";
}

class OutputWindowsGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip comes before the temporary directory is made, so `dir_` stays empty and TearDown
    // removes nothing.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    // The default palette fills the colour slots, so checks against `kSlotDarkRed`,
    // `kSlotDarkBlue` and `kSlotHighlight` compare with known colours.
    apply_palette_to_fltk(default_palette(false));
    char pattern[] = "/tmp/tavrik-outwin-XXXXXX";
    // `mkdtemp` replaces the trailing XXXXXX in `pattern` itself, so after it succeeds `pattern`
    // holds the created directory's name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Goes through the shell with `rm -rf`, so everything the test wrote under the directory is
    // removed with it.
    if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
  }
  // Types `text` into the focused widget of `w`, one key event per character.
  static void type(Fl_Window* w, Fl_Widget* field, const std::string& text) {
    // Focus comes first: `Fl::handle` on the window delivers FL_KEYBOARD to the focused widget, so
    // the field gets the keys.
    Fl::focus(field);
    for (char c : text) {
      char s[2] = {c, 0};
      // The cast through unsigned char keeps bytes above 127 from becoming negative key codes.
      Fl::e_keysym = static_cast<unsigned char>(c);
      Fl::e_text = s;
      Fl::e_length = 1;
      Fl::handle(FL_KEYBOARD, w);
    }
  }
  // Sends `n` BackSpace key events, each deleting the character before the cursor. `e_text` is
  // empty and `e_length` is zero so nothing is inserted. Callers place the cursor first.
  static void backspaces(Fl_Window* w, Fl_Widget* field, int n) {
    Fl::focus(field);
    for (int i = 0; i < n; ++i) {
      Fl::e_keysym = FL_BackSpace;
      Fl::e_text = const_cast<char*>("");
      Fl::e_length = 0;
      Fl::handle(FL_KEYBOARD, w);
    }
  }
  // Per-test temporary directory that the windows write into; empty when the test was skipped.
  std::string dir_;
};

TEST_F(OutputWindowsGui, SetOutputLabelsColoursAndHidesRowsByPath) {
  // One entry with a plain file path and one with an rtmp URL, so both row kinds, "File:" and
  // "URL:", appear.
  std::vector<OutputPath> list = {{"Disk", "take_%Y", true}, {"YT", "rtmp://h/live/key", false}};
  EditOutputWindow w(&list, dir_ + "/outputs.txt");
  EXPECT_EQ(w.w(), 720);
  EXPECT_EQ(w.h(), 530);
  EXPECT_STREQ(w.label(), "Set Output");
  EXPECT_EQ(w.border(), 0);
  w.show();
  // Draws the shown window so row positions and labels are settled before they are read.
  Fl::flush();
  ASSERT_EQ(w.row_count(), 2);
  // The rows stack under the headings, each row's three fields on one line.
  auto row_top = [&](int i) {
    EXPECT_EQ(w.row_active(i)->y(), w.row_path(i)->y()) << i;
    EXPECT_EQ(w.row_name(i)->y(), w.row_path(i)->y()) << i;
    return w.row_path(i)->y();
  };
  EXPECT_GE(row_top(0), 30);
  // Each row sits exactly one `kRowHeight` below the one before it.
  EXPECT_EQ(row_top(1), row_top(0) + EditOutputWindow::kRowHeight);
  EXPECT_STREQ(w.row_path(0)->label(), "File:");
  EXPECT_STREQ(w.row_path(1)->label(), "URL:");
  EXPECT_EQ(w.row_path(1)->color(), static_cast<Fl_Color>(kSlotDarkRed));
  EXPECT_TRUE(w.row_active(0)->value());
  EXPECT_FALSE(w.row_active(1)->value());
  EXPECT_STREQ(w.row_active(0)->tooltip(), "Activate this output path");
  EXPECT_STREQ(w.row_name(0)->tooltip(), "Edit the name of the output path");
  EXPECT_STREQ(w.row_path(0)->tooltip(), "Edit the output path");
  EXPECT_NE(std::string(w.help_box()->label()).find("%Y"), std::string::npos);
  EXPECT_NE(std::string(w.help_box()->label()).find("Example:"), std::string::npos);

  // Typing turns the file row into an NDI row, and back.
  w.row_path(0)->value("");
  // The field was emptied, so the cursor goes to 0 and the typed text forms the whole value.
  w.row_path(0)->position(0);
  type(&w, w.row_path(0), "ndi://Cam");
  EXPECT_STREQ(w.row_path(0)->value(), "ndi://Cam");
  EXPECT_STREQ(w.row_path(0)->label(), "NDI:");
  EXPECT_EQ(w.row_path(0)->color(), static_cast<Fl_Color>(kSlotDarkBlue));
  backspaces(&w, w.row_path(0), 6);
  EXPECT_STREQ(w.row_path(0)->label(), "File:");
  EXPECT_NE(w.row_path(0)->color(), static_cast<Fl_Color>(kSlotDarkBlue));

  // Emptying the URL row hides it and the row below moves up; an added row is empty but shown.
  const int second_y = w.row_y(1);
  // Pressing Add appends a third, empty row below the two existing ones.
  w.add_button()->do_callback();
  ASSERT_EQ(w.row_count(), 3);
  EXPECT_TRUE(w.row_visible(2));
  EXPECT_EQ(w.row_y(2), second_y + EditOutputWindow::kRowHeight);
  // The cursor goes to the end so the backspaces erase the whole path.
  w.row_path(1)->position(w.row_path(1)->size());
  backspaces(&w, w.row_path(1), static_cast<int>(std::string("rtmp://h/live/key").size()));
  EXPECT_FALSE(w.row_visible(1));
  // The hidden row gives up its place: row 2 moves to where row 1 was.
  EXPECT_EQ(w.row_y(2), second_y);
  EXPECT_EQ(row_top(2), row_top(0) + EditOutputWindow::kRowHeight);
  // The list itself is untouched until Accept.
  EXPECT_EQ(list[1].path, "rtmp://h/live/key");
  w.hide();
}

TEST_F(OutputWindowsGui, AcceptFinishesEncodersWritesPrivatelyAndResets) {
  std::vector<OutputPath> list = {{"Disk", "take", true}, {"Old", "old_take", true}};
  const std::string file = dir_ + "/outputs.txt";
  EditOutputWindow w(&list, file);
  std::vector<std::string> calls;
  // Each callback records the list size, whether the window is still shown and, for reset, the
  // file's contents, so the expected strings pin down the order of the steps.
  w.on_finish_encoders([&] {
    calls.push_back("finish:" + std::to_string(list.size()) + (w.visible() ? ":shown" : ":hidden"));
  });
  w.on_reset_recording([&] {
    calls.push_back("reset:" + std::to_string(list.size()) + (w.visible() ? ":shown" : ":hidden") + ":" + slurp(file));
  });
  w.show();
  // An emptied path counts as a removed row when Accept builds the new list.
  w.row_path(1)->value("");  // emptied: dropped on Accept
  w.add_button()->do_callback();
  w.row_name(2)->value("Live");
  w.row_path(2)->value("rtmp://h/app/k");
  w.row_active(2)->value(1);
  // Clearing the first row's toggle makes "Disk" inactive in the accepted list.
  w.row_active(0)->value(0);
  w.add_button()->do_callback();  // left empty: dropped
  w.accept_button()->do_callback();

  const std::vector<OutputPath> expected = {{"Disk", "take", false}, {"Live", "rtmp://h/app/k", true}};
  EXPECT_EQ(list, expected);
  // One line per output: "*" for active or a space for inactive, the name in brackets, then the
  // path.
  const std::string text = " [Disk]take\n*[Live]rtmp://h/app/k\n";
  EXPECT_EQ(slurp(file), text);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Only the owner may read or write the saved outputs.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Finish runs while the window is still shown. Reset runs after it is hidden, when the file
  // already holds the new text.
  EXPECT_EQ(calls, (std::vector<std::string>{"finish:2:shown", "reset:2:hidden:" + text}));
  EXPECT_FALSE(w.visible());
  EXPECT_EQ(w.row_count(), 2);  // rebuilt from the accepted list
}

TEST_F(OutputWindowsGui, CancelRestoresTheRowsAndWritesNothing) {
  std::vector<OutputPath> list = {{"Disk", "take", true}};
  const std::string file = dir_ + "/outputs.txt";
  EditOutputWindow w(&list, file);
  int resets = 0, finishes = 0;
  w.on_reset_recording([&] { ++resets; });
  w.on_finish_encoders([&] { ++finishes; });
  w.show();
  w.row_name(0)->value("Changed");
  w.add_button()->do_callback();
  w.cancel_button()->do_callback();
  EXPECT_FALSE(w.visible());
  ASSERT_EQ(w.row_count(), 1);
  EXPECT_STREQ(w.row_name(0)->value(), "Disk");
  EXPECT_EQ(list, (std::vector<OutputPath>{{"Disk", "take", true}}));
  // A nonzero result from `access` means Cancel never created the file.
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  EXPECT_EQ(resets + finishes, 0);
}

TEST_F(OutputWindowsGui, AddStopsAtTheListLimit) {
  // The list starts one short of the limit, so a single Add reaches it.
  std::vector<OutputPath> list(kMaxOutputPaths - 1, OutputPath{"n", "p", false});
  EditOutputWindow w(&list, dir_ + "/outputs.txt");
  EXPECT_TRUE(w.add_button()->active());
  w.add_button()->do_callback();
  EXPECT_EQ(w.row_count(), static_cast<int>(kMaxOutputPaths));
  EXPECT_FALSE(w.add_button()->active());
  // The button is inactive, but `do_callback` still runs the callback. No row is added, so the
  // callback checks the limit itself.
  w.add_button()->do_callback();
  EXPECT_EQ(w.row_count(), static_cast<int>(kMaxOutputPaths));
}

TEST_F(OutputWindowsGui, SelectOutputTogglesByPositionAndMasksTips) {
  // Both entries share the name "Cam", so a toggle that looked outputs up by name would reach the
  // wrong one.
  std::vector<OutputPath> list = {{"Cam", "take", false}, {"Cam", "rtmp://u:pw@h/live/key", true}};
  SelectOutputWindow w(&list);
  int resets = 0;
  w.on_reset_recording([&] { ++resets; });
  EXPECT_STREQ(w.label(), "Select Output");
  EXPECT_STREQ(w.tooltip(), "Select the outputs for the muxed audio/video stream while recording.");
  ASSERT_EQ(w.toggle_count(), 2);
  EXPECT_STREQ(w.toggle(1)->label(), "Cam");
  // The tooltip shows the URL with its user part and its last path segment replaced by "****".
  EXPECT_STREQ(w.toggle(1)->tooltip(), "rtmp://****@h/live/****");
  EXPECT_FALSE(w.toggle(0)->value());
  EXPECT_TRUE(w.toggle(1)->value());
  w.show();
  Fl::flush();
  // A click on the second toggle switches that output, not the first of the same name.
  Fl_Light_Button* t = w.toggle(1);
  // Points 5 pixels inside the toggle. The key symbol tells the toolkit the left button was used.
  Fl::e_x = t->x() + 5;
  Fl::e_y = t->y() + 5;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  // A push followed by a release is a full click on the toggle, delivered through the window's
  // event dispatch.
  Fl::handle(FL_PUSH, &w);
  Fl::handle(FL_RELEASE, &w);
  // Only the clicked second output changes, and it switches off.
  EXPECT_FALSE(list[1].active);
  EXPECT_FALSE(list[0].active);
  EXPECT_EQ(resets, 1);
  w.toggle(0)->value(1);
  // Setting the value and running the callback stands in for a click without pointer events.
  w.toggle(0)->do_callback();
  EXPECT_TRUE(list[0].active);
  EXPECT_EQ(resets, 2);

  // The window follows the list's length.
  const int h2 = w.h();
  list.push_back({"Third", "x", true});
  // The window is told to rebuild after the list grows; appending to the list alone changes no
  // widgets.
  w.Rebuild();
  EXPECT_EQ(w.toggle_count(), 3);
  // The height grows by exactly one row for the third toggle.
  EXPECT_EQ(w.h(), h2 + SelectOutputWindow::kRowHeight);
  EXPECT_GT(w.close_button()->y(), w.toggle(2)->y());
  w.close_button()->do_callback();
  EXPECT_FALSE(w.visible());
}

// Has the TransitionFn signature and does nothing; only its address is compared.
void swirl(int, int, int, unsigned char*, unsigned char*, double) {}

TEST_F(OutputWindowsGui, TransitionsSaveAndApplyEveryChoice) {
  TransitionChoice choice{kTransitionFadeToBlack, "", nullptr};
  TransitionState state;
  state.kind = kTransitionFadeToBlack;
  const std::string ini = dir_ + "/transition.ini";
  // The plug-in is registered under "transition_swirl" and its button shows "swirl". The pictures
  // come from the project's Images folder.
  TransitionsWindow w(&choice, &state, {{"transition_swirl", swirl}}, ini, images_dir());
  int changes = 0;
  w.on_change([&] { ++changes; });

  struct Tip {
    int kind;
    const char* tooltip;
  };
  // Every built-in kind with a button has its tooltip and a picture loaded from the Images folder.
  for (const Tip& t : {Tip{kTransitionNone, "Abruptly transition from camera to camera"},
                       Tip{kTransitionBlend, "Dissolve images from one camera into the next"},
                       Tip{kTransitionFadeToBlack, "Fade to black"},
                       Tip{kTransitionWipeLeftToRight, "Wipe from left to right"},
                       Tip{kTransitionWipeRightToLeft, "Wipe from right to left"},
                       Tip{kTransitionWipeTopToBottom, "Wipe from the top to the bottom"},
                       Tip{kTransitionWipeBottomToTop, "Wipe from the bottom to the top"}}) {
    ASSERT_NE(w.kind_button(t.kind), nullptr) << t.kind;
    EXPECT_STREQ(w.kind_button(t.kind)->tooltip(), t.tooltip);
    EXPECT_NE(w.kind_button(t.kind)->image(), nullptr) << t.tooltip;
  }
  // Fade from black gets no button in this window.
  EXPECT_EQ(w.kind_button(kTransitionFadeFromBlack), nullptr);
  ASSERT_EQ(w.plugin_count(), 1);
  EXPECT_STREQ(w.plugin_button(0)->label(), "swirl");
  EXPECT_STREQ(w.plugin_button(0)->tooltip(), "A custom transition");
  EXPECT_STREQ(w.close_button()->tooltip(), "Close the window and apply any changes");

  // The marker surrounds the current choice from the start.
  auto marked = [&](Fl_Widget* b) {
    // True when the marker is shown and encloses the button strictly on all four sides.
    return w.marker()->visible() && w.marker()->x() < b->x() && w.marker()->y() < b->y() &&
           w.marker()->x() + w.marker()->w() > b->x() + b->w() && w.marker()->y() + w.marker()->h() > b->y() + b->h();
  };
  EXPECT_TRUE(marked(w.kind_button(kTransitionFadeToBlack)));

  struct Step {
    Fl_Button* button;
    int kind;
    TransitionFn fn;
    const char* file;
  };
  // Each step lists the button, the kind and plug-in function it must select, and the exact text
  // then saved in "transition.ini". A plug-in is saved by its full export name.
  for (const Step& s : {Step{w.kind_button(kTransitionWipeBottomToTop), kTransitionWipeBottomToTop, nullptr, "B2T WIPE\n"},
                        Step{w.plugin_button(0), kTransitionPlugin, swirl, "transition_swirl\n"},
                        Step{w.kind_button(kTransitionBlend), kTransitionBlend, nullptr, "BLEND\n"}}) {
    // One click updates the choice, the transition state, the ini file and the marker together,
    // and fires `on_change` once.
    s.button->do_callback();
    EXPECT_EQ(choice.kind, s.kind);
    EXPECT_EQ(choice.plugin, s.fn);
    EXPECT_EQ(state.kind, s.kind);
    EXPECT_EQ(slurp(ini), s.file);
    EXPECT_TRUE(marked(s.button)) << s.file;
  }
  // Three steps give three change notifications.
  EXPECT_EQ(changes, 3);

  // On screen the marker is drawn in the highlight colour beside the chosen button.
  w.show();
  Fl::flush();
  // Pixels can be read back only once the window manager has mapped the window.
  for (int i = 0; i < 200; ++i) {
    XWindowAttributes a;
    if (w.shown() && XGetWindowAttributes(fl_display, fl_xid(&w), &a) && a.map_state == IsViewable) break;
    Fl::wait(0.02);
  }
  w.redraw();
  // A few short event-loop passes let the requested redraw reach the screen.
  for (int i = 0; i < 20; ++i) Fl::wait(0.01);
  // Makes the window the drawing target, so `fl_read_image` reads from it.
  w.make_current();
  unsigned char p[3];
  // Reads one pixel, one in from the marker's left edge at its vertical middle.
  fl_read_image(p, w.marker()->x() + 1, w.marker()->y() + w.marker()->h() / 2, 1, 1);
  uchar r, g, b;
  Fl::get_color(kSlotHighlight, r, g, b);
  EXPECT_EQ(p[0], r);
  EXPECT_EQ(p[1], g);
  EXPECT_EQ(p[2], b);
  w.close_button()->do_callback();
  EXPECT_FALSE(w.visible());
}

TEST_F(OutputWindowsGui, MissingPicturesGiveTextButtons) {
  // A default choice with no Images folder: buttons fall back to text, and the marker is still
  // shown.
  TransitionChoice choice;
  TransitionState state;
  TransitionsWindow w(&choice, &state, {}, dir_ + "/transition.ini", dir_ + "/no-images");
  EXPECT_EQ(w.kind_button(kTransitionBlend)->image(), nullptr);
  EXPECT_STREQ(w.kind_button(kTransitionBlend)->label(), "Blend");
  EXPECT_EQ(w.plugin_count(), 0);
  EXPECT_TRUE(w.marker()->visible());
}

TEST_F(OutputWindowsGui, SpeedButtonsReportTheirNumberAndResetChoosesOne) {
  EncodeSpeedWindow w(0, 0);
  std::vector<int> speeds;
  w.on_speed([&](int s) { speeds.push_back(s); });
  // Eleven buttons from -32 to 32; index 5 is "1", the starting speed.
  const char* labels[] = {"-32", "-16", "-8", "-4", "-2", "1", "2", "4", "8", "16", "32"};
  for (int i = 0; i < EncodeSpeedWindow::kCount; ++i) EXPECT_STREQ(w.button(i)->label(), labels[i]);
  EXPECT_EQ(w.speed(), 1);
  w.show();
  Fl::flush();
  // Pointer clicks on "-4" and on "16".
  for (int i : {3, 9}) {
    Fl::e_x = w.button(i)->x() + 5;
    Fl::e_y = w.button(i)->y() + 5;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::handle(FL_PUSH, &w);
    Fl::handle(FL_RELEASE, &w);
  }
  EXPECT_EQ(speeds, (std::vector<int>{-4, 16}));
  EXPECT_EQ(w.speed(), 16);
  // The buttons act as a group: choosing 16 switches the "-4" button off.
  EXPECT_TRUE(w.button(9)->value());
  EXPECT_FALSE(w.button(3)->value());
  // Reset chooses 1 again and reports it through `on_speed`, the third entry in `speeds`.
  w.Reset();
  EXPECT_EQ(speeds.back(), 1);
  EXPECT_TRUE(w.button(5)->value());
  EXPECT_FALSE(w.button(9)->value());
  // 3 is not among the labelled speeds, so nothing is reported and the speed stays 1.
  w.Choose(3);  // not a button: ignored
  EXPECT_EQ(speeds.size(), 3u);
  EXPECT_EQ(w.speed(), 1);
  w.hide();
}

}  // namespace
