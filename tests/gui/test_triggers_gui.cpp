// The "Triggers" window over the real main window: its controls write the displayed source's
// conditions, it exists only while open for choosing followed sources, a chosen source joins the
// displayed one's list without changing the display, the follower records with it, and the lists stay
// right when sources go. The "M" button switches its own source's motion kind.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>  // OpenCV first: it must precede X11

#include "window_fixture.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>

#include <vector>

#include "analysis/trigger_window.h"
#include "app/thumbnail_panel.h"
#include "sources/camera.h"
#include "ui/my_slider.h"

namespace {

class TriggersGui : public WindowTest {
 protected:
  // `still`: the first source is a picture file (a follower must be a device or a picture).
  MyWin* Open(int sources, bool still = false) {
    StartSettings settings;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 320;
    settings.preferred_height = 180;
    for (int i = 0; i < sources; ++i)
      settings.sources.push_back("blank://" + std::to_string(40 * i) + ",0,0,255[alias=S" + std::to_string(i) + "]");
    if (still) {
      cv::imwrite("still.png", cv::Mat(90, 160, CV_8UC3, cv::Scalar(0, 100, 0)));
      settings.sources[0] = "still.png[alias=S0]";
    }
    window_ = new MyWin(900, 600, "Tavrik", settings, false);
    window_->end();
    window_->show();
    // The frame timer runs the cycle and the scheduler, as after start-up.
    if (!Fl::has_timeout(my_window_cb, window_)) Fl::add_timeout(0.0, my_window_cb, window_);
    for (int i = 0; i < 10; ++i) Fl::wait(0.02);
    return window_;
  }
  Camera* At(int slot) { return window_->Sources().At(slot); }
  // Lets the frame cycle run a few times.
  void Cycles(int n) {
    const long long until = window_->CycleNumber() + n;
    for (int i = 0; i < 500 && window_->CycleNumber() < until; ++i) Fl::wait(0.01);
  }
  static void Click(Fl_Widget* w) { w->do_callback(); }
  static void Toggle(Fl_Light_Button* b) {
    b->value(!b->value());
    b->do_callback();
  }
};

TEST_F(TriggersGui, TheWindowWritesTheDisplayedSourcesConditions) {
  MyWin* w = Open(2);
  w->DisplayCamera(1);
  w->ToggleTriggerWindow();
  TriggerWindow* t = w->Triggers();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->shown());
  EXPECT_EQ(w->link_mode, 1);
  Toggle(t->weekdays[1]);
  Toggle(t->weekdays[3]);
  EXPECT_EQ(At(1)->detection.weekday_mask, (1 << 1) | (1 << 3));
  t->start_input->value("22:00");
  Click(t->start_input);
  t->end_input->value("06:00");
  Click(t->end_input);
  EXPECT_EQ(At(1)->detection.schedule_start, 22 * 60);
  EXPECT_EQ(At(1)->detection.schedule_end, 6 * 60);
  t->end_input->value("25:99");
  Click(t->end_input);
  EXPECT_EQ(At(1)->detection.schedule_end, 0) << "an unreadable time is no window";
  t->level->value(0.3);
  Click(t->level);
  EXPECT_DOUBLE_EQ(At(1)->detection.darkness_trigger, 0.3);
  Toggle(t->kinds[3]);  // dark
  Toggle(t->kinds[4]);  // motion
  EXPECT_EQ(At(1)->detection.trigger_kinds, kTriggerDark | kTriggerMotion);
  Toggle(t->kinds[2]);  // light takes the place of dark
  EXPECT_EQ(At(1)->detection.trigger_kinds, kTriggerLight | kTriggerMotion);
  EXPECT_FALSE(t->kinds[0]->value());
  EXPECT_EQ(At(0)->detection.trigger_kinds, 0) << "only the displayed source";
  Toggle(t->kinds[0]);  // the record button alone
  EXPECT_EQ(At(1)->detection.trigger_kinds, 0);
  Click(t->clear_button);
  EXPECT_EQ(At(1)->detection.weekday_mask, 0);
  EXPECT_STREQ(t->start_input->value(), "00:00");
  Click(t->done_button);
  EXPECT_FALSE(t->shown());
  EXPECT_EQ(w->link_mode, 0);
}

TEST_F(TriggersGui, AFollowerRecordsWithTheChosenSourceAndListsSurviveRemovals) {
  MyWin* w = Open(3, true);
  w->DisplayCamera(0);
  w->ToggleTriggerWindow();
  TriggerWindow* t = w->Triggers();
  ASSERT_EQ(t->source_buttons.size(), 3u);
  Click(t->source_buttons[2]);
  Click(t->source_buttons[2]);  // once only
  Click(t->source_buttons[0]);  // not itself
  EXPECT_EQ(At(0)->linked, std::vector<int>{2});
  EXPECT_EQ(w->Sources().displayed, 0) << "choosing a source keeps the display";
  Toggle(t->kinds[6]);  // "On Trigger Camera"
  Click(t->done_button);

  w->RecordOn(At(2));
  Cycles(3);
  EXPECT_EQ(At(2)->recording, 1);
  EXPECT_EQ(At(0)->recording, 1) << "records while the followed source does";
  w->RecordOff(At(2));
  Cycles(3);
  EXPECT_EQ(At(0)->recording, 0);

  // The followed source moves down a slot when the one before it goes.
  w->RemoveCamera(At(1));
  w->CompressCameraList();
  ASSERT_EQ(w->Sources().Count(), 2);
  EXPECT_EQ(At(0)->linked, std::vector<int>{1});
  EXPECT_EQ(At(1)->alias, "S2");
  w->RemoveCamera(At(1));
  w->CompressCameraList();
  EXPECT_TRUE(At(0)->linked.empty()) << "a source that went is dropped";
}

TEST_F(TriggersGui, TheMotionButtonSwitchesItsOwnSource) {
  MyWin* w = Open(2);
  w->DisplayCamera(0);
  ThumbGroup* second = w->ThumbnailPanel()->groups[1];
  Click(second->motion_button);
  EXPECT_EQ(At(1)->detection.trigger_kinds, kTriggerMotion);
  EXPECT_EQ(At(0)->detection.trigger_kinds, 0);
  EXPECT_EQ(w->Sources().displayed, 0) << "the display stays";
  Click(second->motion_button);
  EXPECT_EQ(At(1)->detection.trigger_kinds, 0);
}

}  // namespace
