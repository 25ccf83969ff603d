// Command keys in the real main window: switching sources in and out of split screen, zoom, scale,
// freeze, the exit key, panels, and bindings read from the definitions file at start.
#include <gtest/gtest.h>

#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/my_win.h"
#include "sources/camera.h"
#include "ui/command_keys.h"
#include "ui/key_bindings_window.h"
#include "ui/main_menu.h"
#include "window_fixture.h"

namespace {

class CommandKeysGui : public WindowTest {
 protected:
  MyWin* Open(int sources, StartSettings settings = {}) {
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 64;
    settings.preferred_height = 36;
    for (int i = 0; i < sources; ++i) settings.sources.push_back("blank://" + std::to_string(i * 40) + ",0,0,255");
    window_ = new MyWin(800, 600, "Tavrik", settings, false);
    window_->end();
    window_->show();
    for (int i = 0; i < 10; ++i) Fl::wait(0.01);
    return window_;
  }
  // A key press as the window gets it: the key code and the modifier state.
  int Press(int key, int state = 0) {
    Fl::e_keysym = key;
    Fl::e_state = state;
    const int used = window_->handle(FL_KEYDOWN);
    Fl::e_state = 0;
    return used;
  }
  Camera* Shown() { return window_->Sources().At(window_->DisplayedSlot()); }
};

TEST_F(CommandKeysGui, DigitsAndArrowsSwitchTheDisplayedSource) {
  Open(4);
  EXPECT_EQ(Press('3'), 1);
  EXPECT_EQ(window_->DisplayedSlot(), 3);
  Press(FL_Down);
  EXPECT_EQ(window_->DisplayedSlot(), 0) << "after the last, the first";
  Press(FL_Up);
  EXPECT_EQ(window_->DisplayedSlot(), 3);
  Press(FL_Up);
  EXPECT_EQ(window_->DisplayedSlot(), 2);
  Press('7');
  EXPECT_EQ(window_->DisplayedSlot(), 2) << "no source in slot 7";
  EXPECT_EQ(Press('y'), 0) << "an unbound key is left to others";
}

TEST_F(CommandKeysGui, InSplitScreenOnlyTheSplitSelectionsAct) {
  StartSettings settings;
  settings.split = 1;
  Open(5, settings);
  EXPECT_EQ(Press(FL_Escape), 1) << "consumed";
  EXPECT_FALSE(window_->ExitCountdownRunning()) << "Escape does nothing in split screen";
  Press(FL_Down);
  EXPECT_EQ(window_->DisplayedSlot(), 0);
  Press('2');
  EXPECT_EQ(window_->DisplayedSlot(), 2);
  Press(FL_Escape);
  EXPECT_TRUE(window_->ExitCountdownRunning()) << "out of split screen, Escape starts the countdown";
}

TEST_F(CommandKeysGui, ZoomScaleAndFreeze) {
  Open(2);
  Press('=');
  EXPECT_DOUBLE_EQ(Shown()->effects.zoom, 1) << "= alone does nothing";
  Press('=', FL_SHIFT);
  Press('=', FL_SHIFT);
  EXPECT_NEAR(Shown()->effects.zoom, 1.02, 1e-9);
  for (int i = 0; i < 5; ++i) Press('-');
  EXPECT_DOUBLE_EQ(Shown()->effects.zoom, 1) << "never below 1";
  window_->image_display_scale = 9.995;
  Press(FL_Page_Up);
  EXPECT_NEAR(window_->image_display_scale, 10.005, 1e-9);
  Press(FL_Page_Up);
  EXPECT_NEAR(window_->image_display_scale, 10.005, 1e-9) << "not above 10 again";
  Press(FL_End);
  EXPECT_DOUBLE_EQ(window_->image_display_scale, 1);
  Press(FL_Pause);
  EXPECT_EQ(Shown()->frozen, 1);
  Press(FL_Pause);
  EXPECT_EQ(Shown()->frozen, 0);
  // F2 hides and shows the source panel.
  ASSERT_NE(window_->ThumbnailPanel(), nullptr);
  const bool visible = window_->ThumbnailPanel()->visible();
  Press(FL_F + 2);
  EXPECT_NE(window_->ThumbnailPanel()->visible() != 0, visible);
  Press(FL_F + 2);
  EXPECT_EQ(window_->ThumbnailPanel()->visible() != 0, visible);
  // F1 shows and hides the command panel (the pointer may have shown it already).
  const bool panel = window_->CommandPanel()->visible();
  Press(FL_F + 1);
  EXPECT_NE(window_->CommandPanel()->visible() != 0, panel);
  Press(FL_F + 1);
  EXPECT_EQ(window_->CommandPanel()->visible() != 0, panel);
  // A command of a part not built yet says so.
  Press('.');
  EXPECT_EQ(window_->StatusMessage(), "Review: not available yet");
}

TEST_F(CommandKeysGui, BindingsComeFromTheDefinitionsFile) {
  ASSERT_EQ(mkdir("Setups", 0755), 0);
  std::ofstream("Setups/key_definitions.txt") << "TOGGLE FROZEN\t[ctrl]\tf\nCYCLE DOWN THUMBGROUP\tn\n";
  Open(3);
  Press('f');
  EXPECT_EQ(Shown()->frozen, 1);
  Press(FL_Pause);
  EXPECT_EQ(Shown()->frozen, 1) << "Pause is no longer bound";
  Press('n');
  EXPECT_EQ(window_->DisplayedSlot(), 1);
}

TEST_F(CommandKeysGui, KeyBindingsRebindsAndKeepsTheBindingForTheNextStart) {
  Open(2);
  window_->ShowKeyBindings();
  KeyBindingsWindow* keys = window_->KeyBindings();
  ASSERT_NE(keys, nullptr);
  EXPECT_STREQ(keys->KeyButton(kToggleFrozen)->label(), "Pause");
  keys->KeyButton(kToggleFrozen)->do_callback();
  EXPECT_EQ(keys->Editing(), kToggleFrozen);
  keys->TypeKey("k");
  EXPECT_STREQ(keys->KeyButton(kToggleFrozen)->label(), "k");
  // Another command's editor, then Reset: the buttons show the bindings in force again.
  keys->KeyButton(kReview)->do_callback();
  keys->ChooseKeyName("Function 9");
  EXPECT_STREQ(keys->KeyButton(kReview)->label(), "Function 9");
  keys->Reset();
  EXPECT_STREQ(keys->KeyButton(kReview)->label(), ".");
  EXPECT_STREQ(keys->KeyButton(kToggleFrozen)->label(), "Pause");
  keys->KeyButton(kToggleFrozen)->do_callback();
  keys->TypeKey("k");
  keys->Accept();
  EXPECT_FALSE(keys->visible());
  Press('k');
  EXPECT_EQ(Shown()->frozen, 1) << "applied at once";
  Press('k');
  delete window_;
  window_ = nullptr;
  // Kept: a new window reads it from the definitions file.
  Open(2);
  Press('k');
  EXPECT_EQ(Shown()->frozen, 1);
  Press(FL_Pause);
  EXPECT_EQ(Shown()->frozen, 1) << "Pause is no longer bound";
  // Cancel drops the edits.
  window_->ShowKeyBindings();
  window_->KeyBindings()->KeyButton(kToggleFrozen)->do_callback();
  window_->KeyBindings()->TypeKey("m");
  window_->KeyBindings()->Cancel();
  Press('m');
  EXPECT_EQ(Shown()->frozen, 1);
}

}  // namespace
