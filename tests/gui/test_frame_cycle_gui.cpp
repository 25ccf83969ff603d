// The frame cycle in-process: which sources each cycle captures, coupling of display and recording,
// "No Frame", the status message's lifetime, the companion source, the thumbnail buttons by kind,
// and dropping a thumbnail on a split source.
#include <gtest/gtest.h>

#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/my_win.h"
#include "app/thumbnail_panel.h"
#include "sources/camera.h"
#include "ui/palette.h"
#include "window_fixture.h"
#include "ui/fl_palette.h"

namespace {

class FrameCycleGui : public WindowTest {
 protected:
  MyWin* Open(std::vector<std::string> sources, StartSettings settings = {}) {
    settings.scan = 0;
    settings.audio_scan = 0;  // keeps each window quick to build
    settings.disregard_settings = 1;
    settings.preferred_width = 64;
    settings.preferred_height = 36;
    settings.sources = std::move(sources);
    window_ = new MyWin(800, 600, "Tavrik", settings, false);
    window_->end();
    window_->show();
    for (int i = 0; i < 10; ++i) Fl::wait(0.01);
    return window_;
  }
  // One frame cycle, drawn now (directly, so that no cycle depends on when the window is mapped).
  void Cycle() {
    window_->make_current();
    window_->draw();
  }
  Camera* At(int slot) { return window_->Sources().At(slot); }
  void ClearNewFrames() {
    for (int i = 0; i < window_->Sources().Count(); ++i) At(i)->new_frame = 0;
  }
};

TEST_F(FrameCycleGui, OnlyTheSourcesThatMatterAreCaptured) {
  Open({"blank://1,0,0,255", "blank://2,0,0,255", "blank://3,0,0,255"});
  window_->thumbnail_phase = 0;
  Cycle();  // phase 0: every source
  for (int i = 0; i < 3; ++i) EXPECT_EQ(At(i)->new_frame, 1) << i;
  for (int n = 0; n < 60; ++n) {
    ClearNewFrames();
    Cycle();
    ASSERT_EQ(At(0)->new_frame, 1) << "cycle " << n;
    ASSERT_EQ(At(1)->new_frame, 0) << "cycle " << n;
    ASSERT_EQ(At(2)->new_frame, 0) << "cycle " << n;
  }
  EXPECT_EQ(window_->thumbnail_phase, 0);
  ClearNewFrames();
  Cycle();
  EXPECT_EQ(At(2)->new_frame, 1);

  // A recording source and the companion are captured on every cycle.
  At(2)->recording = 1;
  window_->ToggleCompanion(1);
  ClearNewFrames();
  Cycle();
  EXPECT_EQ(At(1)->new_frame, 1);
  EXPECT_EQ(At(2)->new_frame, 1);
}

TEST_F(FrameCycleGui, CouplingModeOneDisplaysTheOnlyRecordingSource) {
  StartSettings settings;
  settings.coupling_mode = 1;
  Open({"blank://1,0,0,255", "blank://2,0,0,255", "blank://3,0,0,255"}, settings);
  At(1)->recording = 1;
  At(2)->recording = 1;
  Cycle();
  EXPECT_EQ(window_->DisplayedSlot(), 0);  // two record: the display stays
  At(1)->recording = 0;
  Cycle();
  EXPECT_EQ(window_->DisplayedSlot(), 2);
}

TEST_F(FrameCycleGui, CouplingModeTwoMovesTheRecording) {
  StartSettings settings;
  settings.coupling_mode = 2;
  Open({"blank://1,0,0,255", "blank://2,0,0,255"}, settings);
  window_->RecordOn(At(0));
  window_->Scheduled();
  ASSERT_EQ(At(0)->recording, 1);
  window_->DisplayCamera(1);
  EXPECT_EQ(At(0)->recording, 0);
  EXPECT_EQ(At(1)->recording, 1);
}

TEST_F(FrameCycleGui, LinkModeAddsToTheLinkedListInstead) {
  Open({"blank://1,0,0,255", "blank://2,0,0,255", "blank://3,0,0,255"});
  window_->link_mode = 1;
  window_->DisplayCamera(2);
  window_->DisplayCamera(2);
  window_->DisplayCamera(0);
  EXPECT_EQ(window_->DisplayedSlot(), 0);
  EXPECT_EQ(At(0)->linked, std::vector<int>{2});
  // The linked source's thumbnail is outlined in cyan, the others are not.
  wait_until_mapped(window_);
  Fl::wait(0.05);
  window_->thumbnail_phase = 0;
  Cycle();
  XSync(fl_display, False);
  const auto corner = [&](int slot) {
    const ThumbButton* b = window_->ThumbnailPanel()->groups[slot]->picture;
    unsigned char p[3] = {0, 0, 0};
    window_->make_current();
    fl_read_image(p, b->x(), b->y() + b->h() - 1, 1, 1);
    return std::vector<int>{p[0], p[1], p[2]};
  };
  unsigned char r, g, b;
  Fl::get_color(static_cast<Fl_Color>(kSlotCyan), r, g, b);
  EXPECT_EQ(corner(2), (std::vector<int>{r, g, b}));
  EXPECT_NE(corner(1), (std::vector<int>{r, g, b}));
}

TEST_F(FrameCycleGui, CompanionToggling) {
  Open({"blank://1,0,0,255", "blank://2,0,0,255", "blank://3,0,0,255"});
  window_->ToggleCompanion(0);  // the displayed source's own thumbnail
  EXPECT_EQ(window_->CompanionSlot(), -1);
  window_->ToggleCompanion(2);
  EXPECT_EQ(window_->CompanionSlot(), 2);
  window_->ToggleCompanion(2);
  EXPECT_EQ(window_->CompanionSlot(), -1);
  window_->ToggleCompanion(1);
  window_->DisplayCamera(2);  // displaying another source clears it
  EXPECT_EQ(window_->CompanionSlot(), -1);
}

// Started without a rate, every source measures its own, displayed or not, in split screen too.
TEST_F(FrameCycleGui, EverySourceWithoutARateMeasuresItsOwn) {
  for (int split : {0, 1}) {
    SCOPED_TRACE(split ? "split screen" : "one source displayed");
    StartSettings settings;
    settings.fps = 0;
    settings.split = split;
    Open({"blank://1,0,0,255", "blank://2,0,0,255"}, settings);
    window_->thumbnail_phase = 0;
    for (int i = 0; i < 5; ++i) Cycle();
    EXPECT_GT(At(0)->fps_frames, 0);
    EXPECT_GT(At(1)->fps_frames, 0) << "the source that is not displayed measures too";
    // Once its measurement is stable the source has a rate.
    At(1)->fps_stable_count = 101;
    Cycle();
    EXPECT_GE(At(1)->fps, 4);
    EXPECT_LE(At(0)->fps, 0) << "each source has its own measurement";
    delete window_;
    window_ = nullptr;
  }
}

TEST_F(FrameCycleGui, NoFrameAfterThirtyOneEmptyCycles) {
  Open({"edge://"});  // then emptied below: a displayed source without frames
  At(0)->referenced = nullptr;
  At(0)->kind = SourceKind::Media;  // a media source whose player gave no picture yet
  At(0)->frame.release();
  At(0)->clean_frame.release();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 30; ++i) Cycle();
  EXPECT_EQ(At(0)->empty_count, 30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30 * 30));
  EXPECT_NE(window_->StatusMessage(), "No Frame");
  Cycle();
  EXPECT_EQ(At(0)->empty_count, 0);  // the count restarted
  EXPECT_EQ(window_->StatusMessage(), "No Frame");
}

struct ButtonCase {
  std::string address;
  bool motion, background, text, pause;
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.address; }

class ThumbnailButtons : public FrameCycleGui, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ThumbnailButtons, FollowTheSourceKind) {
  Open({GetParam().address});
  ASSERT_EQ(window_->Sources().Count(), 1);
  ThumbGroup* g = window_->ThumbnailPanel()->groups[0];
  EXPECT_EQ(g->motion_button->visible() != 0, GetParam().motion);
  EXPECT_EQ(g->background_button->visible() != 0, GetParam().background);
  EXPECT_EQ(g->text_button->visible() != 0, GetParam().text);
  EXPECT_EQ(g->pause_button->visible() != 0, GetParam().pause);
  EXPECT_FALSE(g->objects_button->visible());  // only with --detect
  EXPECT_STREQ(g->alias_button->label(), At(0)->alias.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ThumbnailButtons,
                         ::testing::Values(ButtonCase{"some words", false, true, true, false},
                                           ButtonCase{"blank://1,2,3,4", false, true, false, false},
                                           ButtonCase{"all://", true, false, false, false}));

TEST_F(FrameCycleGui, AliasEditingSetsTheAlias) {
  Open({"blank://1,2,3,255[alias=Old]"});
  ThumbGroup* g = window_->ThumbnailPanel()->groups[0];
  g->ShowAliasEditor();
  EXPECT_TRUE(g->alias_input->visible());
  EXPECT_STREQ(g->alias_input->value(), "Old");
  g->alias_input->value("Stage left");
  g->alias_input->do_callback();
  EXPECT_EQ(At(0)->alias, "Stage left");
  EXPECT_TRUE(g->alias_button->visible());
  EXPECT_STREQ(g->alias_button->label(), "Stage left");
}

TEST_F(FrameCycleGui, DroppingAThumbnailOnASplitNamesTheTile) {
  Open({"split://2,2;a,b,c,d", "blank://0,255,0,255[alias=Green]"});
  window_->image_display_scale = 0;  // the picture fitted into the window
  Cycle();  // places the picture
  // The picture of a 64 x 36 frame fills the 800 wide window: 800 x 450, from y = 75.
  window_->StartThumbnailDrag(1);
  window_->MoveThumbnailDrag(100, 75 + 300);  // lower-left quarter
  window_->EndThumbnailDrag();
  EXPECT_EQ(At(0)->split_names, (std::vector<std::string>{"a", "b", "Green", "d"}));
}

TEST_F(FrameCycleGui, WheelAndScrollToDisplayed) {
  std::vector<std::string> sources;
  for (int i = 0; i < 8; ++i) sources.push_back("blank://" + std::to_string(i) + ",0,0,255");
  Open(sources);
  VideoThumbnailGroup* panel = window_->ThumbnailPanel();
  EXPECT_EQ(panel->first_shown, 0);
  // Each wheel step over the panel scrolls it by one thumbnail; outside the panel it does nothing.
  const auto wheel = [&](int x, int y, int dy) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_dy = dy;
    return panel->handle(FL_MOUSEWHEEL);
  };
  const int inside_x = panel->x() + 20, inside_y = panel->y() + 20;
  EXPECT_EQ(wheel(inside_x, inside_y, 1), 1);
  EXPECT_EQ(wheel(inside_x, inside_y, 1), 1);
  EXPECT_EQ(panel->first_shown, 2);
  EXPECT_FALSE(panel->groups[0]->visible());
  EXPECT_EQ(wheel(inside_x, inside_y, -1), 1);
  EXPECT_EQ(panel->first_shown, 1);
  EXPECT_EQ(wheel(panel->x() + panel->w() + 10, inside_y, 1), 0);
  EXPECT_EQ(panel->first_shown, 1);
  for (int i = 0; i < 20; ++i) wheel(inside_x, inside_y, 1);
  EXPECT_EQ(panel->first_shown, 7) << "at most the last source";
  for (int i = 0; i < 20; ++i) wheel(inside_x, inside_y, -1);
  EXPECT_EQ(panel->first_shown, 0);
  window_->DisplayCamera(7);
  EXPECT_EQ(panel->first_shown, 3);  // max(7 - 4, 0 + 1)
  EXPECT_TRUE(panel->groups[7]->visible());
  EXPECT_FALSE(panel->groups[2]->visible());
}

}  // namespace
