// The command panel in the real main window: shown when retained or by F1, the rule's buttons for the
// displayed source, toggling labels, placeholders that say so, keyboard use, and the layout in a low
// window.
#include <gtest/gtest.h>

#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <string>
#include <vector>

#include "app/my_win.h"
#include "sources/camera.h"
#include "ui/main_menu.h"
#include "ui/standalone_window.h"
#include "window_fixture.h"

namespace {

class CommandPanelGui : public WindowTest {
 protected:
  MyWin* Open(int width, int height, StartSettings settings = {}, int sources = 2) {
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 64;
    settings.preferred_height = 36;
    for (int i = 0; i < sources; ++i) settings.sources.push_back("blank://" + std::to_string(100 + 50 * i) + ",0,0,255");
    window_ = new MyWin(width, height, "Tavrik", settings, false);
    window_->end();
    window_->show();
    for (int i = 0; i < 10; ++i) Fl::wait(0.01);
    return window_;
  }
  MenuButton* Button(const char* label) { return window_->CommandPanel()->Button(label); }
  void Press(const char* label) { Button(label)->do_callback(); }
  Camera* Shown() { return window_->Sources().At(window_->DisplayedSlot()); }
};

TEST_F(CommandPanelGui, RetainedPanelShowsTheRulesButtonsAndTheyAct) {
  StartSettings settings;
  settings.retain_commands = 1;
  Open(1000, 900, settings);
  MainMenu* panel = window_->CommandPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->visible());
  EXPECT_EQ(panel->x(), 1000 - MainMenu::kWidth) << "at the right edge";
  EXPECT_EQ(panel->Buttons().size(), 67u);
  EXPECT_TRUE(Button("Record")->visible());
  EXPECT_TRUE(Button("Split Screen")->visible()) << "two sources";
  EXPECT_FALSE(Button("Dump Frames")->visible()) << "nothing recorded";
  // Buttons lie one under the other, 2 apart ("Override" is hidden without trigger conditions).
  EXPECT_EQ(Button("Override")->visible(), false);
  EXPECT_EQ(Button("Snap Photo")->y() - Button("Record")->y(), Button("Record")->h() + 2);

  Press("Freeze");
  EXPECT_EQ(Shown()->frozen, 1);
  EXPECT_STREQ(Button("Freeze")->label(), "Defrost");
  Press("Freeze");
  EXPECT_EQ(Shown()->frozen, 0);
  EXPECT_STREQ(Button("Freeze")->label(), "Freeze");

  Press("Record");
  EXPECT_EQ(Shown()->armed, 1);
  EXPECT_STREQ(Button("Record")->label(), "Stop");
  EXPECT_FALSE(Button("Reset Camera")->visible()) << "hidden while recording";
  Press("Record");
  EXPECT_EQ(Shown()->armed, 0);
  EXPECT_STREQ(Button("Record")->label(), "Record");
  EXPECT_TRUE(Button("Reset Camera")->visible());

  Press("Set Interest");
  EXPECT_EQ(window_->StatusMessage(), "Set Interest: not available yet");

  // The space key runs the same operation as the button.
  Fl::e_keysym = ' ';
  window_->handle(FL_KEYDOWN);
  EXPECT_EQ(Shown()->armed, 1);
  EXPECT_STREQ(Button("Record")->label(), "Stop");
  Press("Record");
}

TEST_F(CommandPanelGui, F1OpensItAndTheKeyboardWorksIt) {
  Open(1000, 900);
  MainMenu* panel = window_->CommandPanel();
  EXPECT_FALSE(panel->visible()) << "not retained: hidden at start";
  Fl::e_keysym = FL_F + 1;
  window_->handle(FL_KEYDOWN);
  ASSERT_TRUE(panel->visible());
  const auto key = [&](int k) {
    Fl::e_keysym = k;
    return panel->handle(FL_KEYBOARD);
  };
  key(FL_Down);
  EXPECT_EQ(panel->Highlighted(), 0) << "the first shown button";
  key(FL_Up);
  EXPECT_EQ(panel->Highlighted(), 0) << "nothing above the first";
  // Down to "Freeze" and run it with Enter.
  while (panel->Highlighted() != command_panel_index("Freeze")) {
    const int before = panel->Highlighted();
    key(FL_Down);
    ASSERT_NE(panel->Highlighted(), before) << "Freeze is shown";
  }
  key(FL_Enter);
  EXPECT_EQ(Shown()->frozen, 1);
  key(FL_Escape);
  EXPECT_FALSE(panel->visible());
}

TEST_F(CommandPanelGui, InALowWindowTheButtonsShrinkAndGoOnInASecondColumn) {
  StartSettings settings;
  settings.retain_commands = 1;
  Open(800, 400, settings);
  MainMenu* panel = window_->CommandPanel();
  int lowest = 0, columns = 0, last_x = -1;
  for (MenuButton* b : panel->Buttons()) {
    if (!b->visible()) continue;
    EXPECT_GE(b->h(), 10);
    lowest = std::max(lowest, b->y() + b->h());
    if (b->x() != last_x) ++columns, last_x = b->x();
  }
  EXPECT_LE(lowest, 400 - 120 + 4) << "every shown button within the window";
  EXPECT_GE(columns, 2);
}

}  // namespace

namespace {

TEST_F(CommandPanelGui, StandaloneShowsTheSourceFittedAndGoesWithIt) {
  StartSettings settings;
  settings.retain_commands = 1;
  Open(1000, 900, settings);
  Press("Standalone Display");
  StandaloneWindow* standalone = window_->StandaloneFor(Shown()->id);
  ASSERT_NE(standalone, nullptr);
  EXPECT_TRUE(standalone->visible());
  EXPECT_EQ(standalone->w(), 64);
  EXPECT_EQ(standalone->h(), 36);
  // Fitted inside the window whatever its shape, at the top left.
  EXPECT_EQ(StandaloneWindow::FittedPlace(cv::Size(64, 36), cv::Size(200, 50)), cv::Rect(0, 0, 88, 50));
  EXPECT_EQ(StandaloneWindow::FittedPlace(cv::Size(64, 36), cv::Size(100, 90)), cv::Rect(0, 0, 100, 56));
  EXPECT_EQ(StandaloneWindow::FittedPlace(cv::Size(64, 36), cv::Size(150, 100)), cv::Rect(0, 0, 150, 84))
      << "wider than high but narrower than the picture's ratio";
  // Its picture is drawn from the source's frame.
  wait_until_mapped(standalone);
  standalone->make_current();
  standalone->draw();
  unsigned char p[3] = {0, 0, 0};
  fl_read_image(p, 30, 18, 1, 1);
  EXPECT_EQ(p[0], 100) << "the first source's red";
  // Shown larger, an unchanged picture is scaled once however often the window looks; a new one again.
  standalone->size(128, 72);
  auto run = [&] {
    for (int i = 0; i < 15; ++i) {
      window_->redraw();
      Fl::wait(0.02);
    }
  };
  run();
  const long long once = standalone->scalings();
  EXPECT_GE(once, 1);
  run();
  EXPECT_EQ(standalone->scalings(), once);
  window_->SetSourceColour(window_->DisplayedSlot(), RgbaColor{0, 0, 255, 255}, false);
  run();
  EXPECT_GT(standalone->scalings(), once) << standalone->w() << "x" << standalone->h();
  Press("Standalone Display");
  EXPECT_FALSE(standalone->visible());
  // Removing the source removes its window.
  const int id = Shown()->id;
  window_->RemoveCameraFromThumbnail(window_->DisplayedSlot());
  EXPECT_EQ(window_->StandaloneFor(id), nullptr);
}

}  // namespace
