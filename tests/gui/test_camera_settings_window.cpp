// "Camera Settings" and "Snapshot Settings" over a real main window: their controls as built, every
// change landing in the source displayed at that moment (or in every source with "Apply to All"), the
// label reset, display sizes that are not whole numbers above 0, loading a camera file (and refusing
// one of another size under an armed or recording source), and the repeat delay in two sliders.
#include "window_fixture.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/fl_draw.H>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "output/current_fps_window.h"
#include "settings/camera_settings_window.h"
#include "settings/snapshot_settings_window.h"
#include "sources/camera.h"
#include "ui/fl_palette.h"
#include "ui/my_slider.h"
#include "ui/palette.h"

namespace {

// Writes the text byte for byte. The temporary stream closes before the function returns, so the
// file is complete when it is read.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Fills FLTK's event globals for a left-button event at (x, y) inside w, with root coordinates
// offset by the window's position. The event goes straight to w->handle without the event queue,
// and the return value says whether w used it.
int pointer(Fl_Window* w, int event, int x, int y) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = w->x() + x;
  Fl::e_y_root = w->y() + y;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  return w->handle(event);
}

// Five rounds of up to 20 ms of event handling, about 0.1 s, so that mapping and redraws can
// finish.
void settle() {
  for (int i = 0; i < 5; ++i) Fl::wait(0.02);
}

// Open builds the main window with device scans off and a 64x36 preferred size, then creates the
// settings windows without showing them. Each static helper sets a widget's value and runs its
// callback, which is how every change in these tests reaches the sources.
class SettingsWindowsGui : public WindowTest {
 protected:
  MyWin* Open(std::vector<std::string> sources) {
    StartSettings settings;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.preferred_width = 64;
    settings.preferred_height = 36;
    settings.sources = std::move(sources);
    window_ = new MyWin(800, 600, "Tavrik", settings, false);
    window_->end();
    window_->BuildCameraSettingsWindows();
    return window_;
  }
  Camera* At(int slot) { return window_->Sources().At(slot); }
  static void Move(MySlider* slider, double value) {
    slider->value(value);
    slider->do_callback();
  }
  static void Type(Fl_Input* field, const char* text) {
    field->value(text);
    field->do_callback();
  }
  static void Press(Fl_Button* button, int value) {
    button->value(value);
    button->do_callback();
  }
};

class CameraSettingsGui : public SettingsWindowsGui {
 protected:
  CameraSettingsWindow* Settings() { return window_->CameraSettings(); }
  // sliders is indexed by CameraSlider, in the order of the table checked below.
  MySlider* Slider(CameraSlider which) { return Settings()->sliders[which]; }
};

// After BuildCameraSettingsWindows the window exists but is not shown. It is borderless, sits at
// 360,200 with size 800x633, and has a "Camera Settings" heading among its children.
TEST_F(CameraSettingsGui, BuiltHiddenWithEveryControlOfItsTable) {
  Open({"blank://10,20,30,255"});
  CameraSettingsWindow* s = Settings();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->shown());
  EXPECT_EQ(s->border(), 0);
  EXPECT_EQ(cv::Rect(s->x(), s->y(), s->w(), s->h()), cv::Rect(360, 200, 800, 633));
  bool heading = false;
  for (int i = 0; i < s->children(); ++i)
    heading = heading || (s->child(i)->label() && std::string(s->child(i)->label()) == "Camera Settings");
  EXPECT_TRUE(heading);

  struct Row {
    const char* label;
    double lo, hi, default_value;
    const char* tip;
  };
  // One row per slider in the order the window stacks them: label, minimum, maximum, default value
  // and tooltip.
  const Row rows[kCameraSliderCount] = {
      {"Contrast", 0, 1, 0.5, "Contrast applied to the image after it is received from the camera."},
      {"Brightness", 0, 1, 0.5, "Brightness applied to the image after it is received from the camera."},
      {"Saturation", 0, 2, 1, "Color saturation applied to the image after it is received from the camera."},
      {"Hue", 0, 2, 1, "Hue adjustment applied to the image after it is received from the camera."},
      {"Value", 0, 2, 1, "Color intensity applied to the image after it is received from the camera."},
      {"Red Value", 0, 2, 1, "Red intensity applied to the image after it is received from the camera."},
      {"Green Value", 0, 2, 1, "Green intensity applied to the image after it is received from the camera."},
      {"Blue Value", 0, 2, 1, "Blue intensity applied to the image after it is received from the camera."},
      {"Alpha Value", 0, 2, 1, "Alpha intensity applied to the image after it is received from the camera."},
      {"Aspect Width", 0, 2, 1, "Aspect ratio adjustment. This will stretch the image is cropping is not applied."},
      {"Aspect Height", 0, 2, 1, "Aspect ratio adjustment. This will stretch the image is cropping is not applied."},
      {"Motion Threshold", 10, 10000, 100, "The amount of change required to trigger the motion sensor."},
      {"Object Recog. Threshold", 0, 1, 0.5, "The certainty of recognition necessary to trigger recording."},
      {"Object Recog. Interval", 1, 100, 10, "How often the object recognition looks at a frame."},
      {"Capture Interval", 0.1, 60, 0, "How frequently recording samples the frames arriving from this camera."},
      {"Retrieve Interval", 1, 1000000, 10000, "How often this camera is sampled at all."},
  };
  // Besides the row's values, each slider must stand lower than the one before it.
  for (int i = 0; i < kCameraSliderCount; ++i) {
    const MySlider* slider = s->sliders[static_cast<size_t>(i)];
    ASSERT_NE(slider, nullptr);
    EXPECT_STREQ(slider->label(), rows[i].label);
    EXPECT_EQ(slider->minimum(), rows[i].lo) << rows[i].label;
    EXPECT_EQ(slider->maximum(), rows[i].hi) << rows[i].label;
    EXPECT_EQ(slider->default_value(), rows[i].default_value) << rows[i].label;
    EXPECT_STREQ(slider->tooltip(), rows[i].tip);
    if (i > 0) {
      EXPECT_GT(slider->y(), s->sliders[static_cast<size_t>(i - 1)]->y()) << rows[i].label << " stands below";
    }
  }
  // Two sliders move in whole steps: recognition interval by 1 and retrieve interval by 10000.
  EXPECT_EQ(s->sliders[kRecognitionIntervalSlider]->step(), 1);
  EXPECT_EQ(s->sliders[kRetrieveIntervalSlider]->step(), 10000);

  struct Labelled {
    Fl_Widget* widget;
    const char* label;
    const char* tip;
  };
  // The height input has no label of its own, so only its tooltip is checked, next to the width
  // input's "Display Size". Every widget must lie inside the window.
  const Labelled others[] = {
      {s->alias_input, "Alias", "Alias is used to identify a camera and should be unique and human readable.\n"},
      {s->display_width_input, "Display Size", "The resolution of the displayed image from this camera."},
      {s->display_height_input, nullptr, "The resolution of the displayed image from this camera."},
      {s->apply_all_button, "Apply to All", "Apply subsequent changes to all active cameras."},
      {s->load_button, "Load",
       "Load settings from a camera file. This may change all settings other than source and alias. If the incoming "
       "resolution is changed, the camera may be reset."},
      {s->close_button, "Close", "Close the dialog."},
  };
  for (const Labelled& o : others) {
    ASSERT_NE(o.widget, nullptr);
    if (o.label) {
      EXPECT_STREQ(o.widget->label(), o.label);
    }
    EXPECT_STREQ(o.widget->tooltip(), o.tip);
    EXPECT_TRUE(s->contains(o.widget));
  }

  // The panel's command shows it filled from the displayed source; the command again, "Close" and
  // Escape hide it.
  At(0)->alias = "front door";
  At(0)->effects.hue = 1.5;
  // The first toggle fills the window from the displayed source, so the alias and the hue of 1.5
  // set just above appear.
  window_->ToggleCameraSettings();
  settle();
  EXPECT_TRUE(s->shown() && s->visible());
  EXPECT_STREQ(s->alias_input->value(), "front door");
  EXPECT_EQ(s->sliders[kHueSlider]->value(), 1.5);
  window_->ToggleCameraSettings();
  EXPECT_FALSE(s->visible());
  window_->ToggleCameraSettings();
  s->close_button->do_callback();
  EXPECT_FALSE(s->visible());
  window_->ToggleCameraSettings();
  settle();
  // Escape reaches the window as a shortcut event, with the keysym set by hand.
  Fl::e_keysym = FL_Escape;
  s->handle(FL_SHORTCUT);
  EXPECT_FALSE(s->visible());
}

// With Apply to All off, slider and size changes reach only the displayed slot 1. With it on, they
// reach all three sources. The alias always goes to the displayed source alone. Turning the button
// off again limits later moves to slot 1.
TEST_F(CameraSettingsGui, ApplyToAllStoresSliderAndSizeChangesInEverySourceTheAliasOnlyInTheDisplayedOne) {
  Open({"blank://1,1,1,255", "blank://2,2,2,255", "blank://3,3,3,255"});
  window_->DisplayCamera(1);
  CameraSettingsWindow* s = Settings();
  auto brightness = [&] {
    return std::vector<double>{At(0)->effects.brightness, At(1)->effects.brightness, At(2)->effects.brightness};
  };
  auto widths = [&] { return std::vector<double>{At(0)->display_width, At(1)->display_width, At(2)->display_width}; };
  // The starting widths depend on the sources, so they are read first and only slot 1 is expected
  // to differ after the first edit.
  const std::vector<double> widths_before = widths();

  Press(s->apply_all_button, 0);
  Move(Slider(kBrightnessSlider), 0.8);
  EXPECT_EQ(brightness(), (std::vector<double>{0.5, 0.8, 0.5}));
  Type(s->display_width_input, "320");
  EXPECT_EQ(widths(), (std::vector<double>{widths_before[0], 320, widths_before[2]}));

  Press(s->apply_all_button, 1);
  Move(Slider(kBrightnessSlider), 0.8);
  EXPECT_EQ(brightness(), (std::vector<double>{0.8, 0.8, 0.8}));
  Type(s->display_width_input, "400");
  EXPECT_EQ(widths(), (std::vector<double>{400, 400, 400}));
  const std::string alias0 = At(0)->alias, alias2 = At(2)->alias;
  Type(s->alias_input, "lobby");
  EXPECT_EQ(At(0)->alias + "|" + At(1)->alias + "|" + At(2)->alias, alias0 + "|lobby|" + alias2);

  Press(s->apply_all_button, 0);
  Move(Slider(kBrightnessSlider), 0.25);
  EXPECT_EQ(brightness(), (std::vector<double>{0.8, 0.25, 0.8}));
}

// Each case moves one slider while slot 1 is displayed and checks that only slot 1 changed. It
// then switches to slot 0 and back, and the slider must reload from each source in turn.
TEST_F(CameraSettingsGui, EachChangeGoesToTheSourceDisplayedThenAndEveryControlFollowsTheDisplay) {
  Open({"blank://1,1,1,255", "blank://2,2,2,255"});
  CameraSettingsWindow* s = Settings();
  struct Case {
    CameraSlider slider;
    double moved_to;
    std::function<double(const Camera&)> setting;
    double stored;
  };
  const Case cases[] = {
      {kContrastSlider, 0.7, [](const Camera& c) { return c.effects.contrast; }, 0.7},
      {kSaturationSlider, 1.5, [](const Camera& c) { return c.effects.saturation; }, 1.5},
      {kHueSlider, 0.25, [](const Camera& c) { return c.effects.hue; }, 0.25},
      {kValueSlider, 1.75, [](const Camera& c) { return c.effects.intensity; }, 1.75},
      {kRedSlider, 0.5, [](const Camera& c) { return c.effects.gains[0]; }, 0.5},
      {kGreenSlider, 0.6, [](const Camera& c) { return c.effects.gains[1]; }, 0.6},
      {kBlueSlider, 0.7, [](const Camera& c) { return c.effects.gains[2]; }, 0.7},
      {kAlphaSlider, 0.8, [](const Camera& c) { return c.effects.gains[3]; }, 0.8},
      {kAspectWidthSlider, 1.25, [](const Camera& c) { return c.forced_aspect_x; }, 1.25},
      {kAspectHeightSlider, 0.75, [](const Camera& c) { return c.forced_aspect_y; }, 0.75},
      // Integer settings take the integer part.
      {kMotionThresholdSlider, 250.75, [](const Camera& c) { return c.detection.motion_threshold; }, 250},
      {kRecognitionThresholdSlider, 0.9, [](const Camera& c) { return c.detection.recognition_threshold; }, 0.9},
      {kRecognitionIntervalSlider, 42, [](const Camera& c) { return c.detection.recognize_interval; }, 42},
      {kCaptureIntervalSlider, 2.5, [](const Camera& c) { return c.capture_interval; }, 2.5},
      {kRetrieveIntervalSlider, 50000.5, [](const Camera& c) { return c.grab_pause_us; }, 50000},
  };
  // Each case displays slot 1 again first, because the previous case ended with display switches.
  for (const Case& c : cases) {
    window_->DisplayCamera(1);
    const double other_before = c.setting(*At(0));
    Move(Slider(c.slider), c.moved_to);
    EXPECT_EQ(c.setting(*At(1)), c.stored) << Slider(c.slider)->label();
    EXPECT_EQ(c.setting(*At(0)), other_before) << Slider(c.slider)->label() << ": not displayed";
    // The display changes: the control shows the other source's value, and the next change goes there.
    window_->DisplayCamera(0);
    EXPECT_EQ(Slider(c.slider)->value(), c.setting(*At(0))) << Slider(c.slider)->label();
    window_->DisplayCamera(1);
    EXPECT_EQ(Slider(c.slider)->value(), c.stored) << Slider(c.slider)->label();
  }
  // Fields set directly on a source appear when it is displayed: the alias and height read back as
  // "zero" and "123".
  At(0)->alias = "zero";
  At(0)->display_height = 123;
  window_->DisplayCamera(0);
  EXPECT_STREQ(s->alias_input->value(), "zero");
  EXPECT_STREQ(s->display_height_input->value(), "123");
}

// Press and release land 10 pixels left of the retrieve slider, on its label. That puts the slider
// back to its default of 10000 and stores it in grab_pause_us in place of 250000.
TEST_F(CameraSettingsGui, ClickingTheRetrieveIntervalLabelStores10000InTheGrabPause) {
  Open({"blank://1,1,1,255"});
  CameraSettingsWindow* s = Settings();
  At(0)->grab_pause_us = 250000;
  window_->ToggleCameraSettings();
  // The window is on screen before pointer events are aimed at its slider's position.
  wait_until_mapped(s);
  settle();
  MySlider* retrieve = Slider(kRetrieveIntervalSlider);
  EXPECT_EQ(retrieve->value(), 250000);
  pointer(s, FL_PUSH, retrieve->x() - 10, retrieve->y() + retrieve->h() / 2);
  pointer(s, FL_RELEASE, retrieve->x() - 10, retrieve->y() + retrieve->h() / 2);
  EXPECT_EQ(retrieve->value(), 10000);
  EXPECT_EQ(At(0)->grab_pause_us, 10000);
  s->hide();
}

// The size starts at 200x100. For width, "0", "abc", "12x" and "99999" are refused; for height, ""
// and "-5" are refused, all leaving 200x100. Then "640" sets the width, " 360 " with spaces sets
// the height, and a final "0" for height is refused, leaving 640x360.
TEST_F(CameraSettingsGui, DisplaySizeTakesOnlyWholeNumbersAboveZero) {
  Open({"blank://1,1,1,255"});
  CameraSettingsWindow* s = Settings();
  At(0)->display_width = 200;
  At(0)->display_height = 100;
  window_->DisplayCamera(0);
  struct Case {
    const char* typed;
    bool width;
    double width_after, height_after;
  };
  const Case cases[] = {
      {"0", true, 200, 100},   {"abc", true, 200, 100},     {"", false, 200, 100},
      {"-5", false, 200, 100}, {"12x", true, 200, 100},     {"99999", true, 200, 100},
      {"640", true, 640, 100}, {" 360 ", false, 640, 360},  {"0", false, 640, 360},
  };
  for (const Case& c : cases) {
    Type(c.width ? s->display_width_input : s->display_height_input, c.typed);
    EXPECT_EQ(At(0)->display_width, c.width_after) << "\"" << c.typed << "\"";
    EXPECT_EQ(At(0)->display_height, c.height_after) << "\"" << c.typed << "\"";
    // A refused value gives way to the size in force.
    EXPECT_EQ(std::string(s->display_width_input->value()), std::to_string(static_cast<int>(c.width_after)));
    EXPECT_EQ(std::string(s->display_height_input->value()), std::to_string(static_cast<int>(c.height_after)));
  }
}

// Writes camera files and answers the load dialog itself.
class CameraSettingsFileGui : public CameraSettingsGui {
 protected:
  // A camera file for a blank source of the given size with a brightness of its own.
  static std::string CameraFile(const char* name, int width, int height, double brightness) {
    // The file's address and alias differ from every source's, so the results show which fields a
    // load takes from the file.
    const std::string path = std::string(name) + ".json";
    write_file(path, "{\n\t\"path\": \"blank://9,9,9,255\",\n\t\"alias\": \"from file\",\n\t\"width\": " +
                         std::to_string(width) + ",\n\t\"height\": " + std::to_string(height) +
                         ",\n\t\"brightness\": " + std::to_string(brightness) + "\n}\n");
    return path;
  }
  // Replaces the main window's file question. Each call records title, pattern and directory as
  // one "|"-joined string and returns path; an empty path acts as a cancelled dialog.
  void Answer(const std::string& path) {
    window_->ask_file = [this, path](const char* title, const char* pattern, const char* directory, bool) {
      asked_.push_back(std::string(title) + "|" + pattern + "|" + directory);
      return path;
    };
  }
  std::vector<std::string> asked_;
};

// A file whose size equals the displayed source's changes that same Camera object. A file of twice
// the size replaces the source with a new one of a new id, built from the old source's address and
// alias, while the brightness 0.3 comes from the file.
TEST_F(CameraSettingsFileGui, LoadAppliesTheFileToTheDisplayedSourceInPlaceOrReplacesItForAnotherSize) {
  Open({"blank://1,1,1,255", "blank://2,2,2,255"});
  CameraSettingsWindow* s = Settings();
  window_->DisplayCamera(1);
  At(1)->alias = "porch";
  Camera* shown = At(1);
  // Size and id are read before any load, since a size-changing load destroys this object.
  const int w = shown->width, h = shown->height, id = shown->id;

  Answer(CameraFile("same", w, h, 0.2));
  s->load_button->do_callback();
  EXPECT_EQ(asked_, std::vector<std::string>{"Select a camera file|*.json|./Cameras/*"});
  ASSERT_EQ(window_->Sources().Count(), 2);
  EXPECT_EQ(At(1), shown) << "same size: loaded in place";
  EXPECT_DOUBLE_EQ(At(1)->effects.brightness, 0.2);
  EXPECT_DOUBLE_EQ(Slider(kBrightnessSlider)->value(), 0.2) << "the window shows what was loaded";
  EXPECT_EQ(At(0)->effects.brightness, 0.5);

  // Cancelled: nothing changes.
  Answer("");
  s->load_button->do_callback();
  EXPECT_EQ(window_->Sources().Count(), 2);
  EXPECT_DOUBLE_EQ(At(1)->effects.brightness, 0.2);

  // Another size: the source is made again from its own address and alias (not the file's), and the
  // new one is displayed in its place.
  Answer(CameraFile("larger", w * 2, h * 2, 0.3));
  s->load_button->do_callback();
  ASSERT_EQ(window_->Sources().Count(), 2);
  // After a replacement the displayed slot holds the new source, so it is found through
  // DisplayedSlot.
  Camera* now = At(window_->DisplayedSlot());
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now->id, id) << "a new source";
  EXPECT_EQ(window_->Sources().FindById(id), nullptr) << "the old one is gone";
  EXPECT_EQ(now->path, "blank://2,2,2,255");
  EXPECT_EQ(now->alias, "porch");
  EXPECT_DOUBLE_EQ(now->effects.brightness, 0.3);
  EXPECT_STREQ(s->alias_input->value(), "porch");
}

// A size change is refused with "Stop the recording first" while the source is armed or recording,
// and the object and its size are kept. A same-size file still loads while armed, and an idle
// source takes the other size.
TEST_F(CameraSettingsFileGui, LoadOfAnotherSizeIsRefusedWhileTheSourceIsArmedOrRecording) {
  Open({"blank://1,1,1,255"});
  CameraSettingsWindow* s = Settings();
  struct Case {
    const char* name;
    bool armed, recording, other_size;
    bool loaded;
  };
  const Case cases[] = {
      {"armed, other size", true, false, true, false},
      {"recording, other size", false, true, true, false},
      {"armed, same size", true, false, false, true},
      {"idle, other size", false, false, true, true},
  };
  for (const Case& c : cases) {
    Camera* shown = At(0);
    const int w = shown->width, h = shown->height;
    shown->effects.brightness = 0.5;
    // RecordOn arms the source and the recording flag is set directly. The status message is
    // cleared so each case reads only its own result.
    if (c.armed) window_->RecordOn(shown);
    shown->recording = c.recording ? 1 : 0;
    window_->SetErrorMessage("", 0);
    // The other size adds 16 to the width and 8 to the height.
    Answer(CameraFile(c.name, c.other_size ? w + 16 : w, c.other_size ? h + 8 : h, 0.9));
    s->load_button->do_callback();
    Camera* after = At(0);
    ASSERT_NE(after, nullptr) << c.name;
    EXPECT_EQ(window_->Sources().Count(), 1) << c.name;
    EXPECT_EQ(after->effects.brightness, c.loaded ? 0.9 : 0.5) << c.name;
    EXPECT_EQ(window_->StatusMessage(), c.loaded ? "" : "Stop the recording first") << c.name;
    if (!c.loaded) {
      EXPECT_EQ(after, shown) << c.name << ": the source was kept";
      EXPECT_EQ(cv::Size(after->width, after->height), cv::Size(w, h)) << c.name;
    }
    // Recording and arming are undone on whatever source now sits in slot 0, so the next case
    // starts idle.
    after->recording = 0;
    window_->RecordOff(after);
  }
}

class SnapshotSettingsGui : public SettingsWindowsGui {
 protected:
  SnapshotSettingWindow* Settings() { return window_->SnapshotSettings(); }
};

// Hidden and borderless when built, 600x370 at 360,200. The filename codes are written as the help
// box's label.
TEST_F(SnapshotSettingsGui, BuiltHiddenWithItsControlsAndTheHelpText) {
  Open({"blank://1,1,1,255"});
  SnapshotSettingWindow* s = Settings();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->shown());
  EXPECT_EQ(s->border(), 0);
  EXPECT_EQ(cv::Rect(s->x(), s->y(), s->w(), s->h()), cv::Rect(360, 200, 600, 370));
  EXPECT_STREQ(s->help_box->label(),
               "Insert into the path:\n\n%home = home directory\t\t\t%cwd = current working directory\n%Y = current "
               "year\t\t\t%M = current month\t\t\t%D = current day\n%h = hour\t\t\t\t%m = minute\t\t\t\t%s = "
               "second\n%u = microsecond\t\t\t%U = millisecond\t\t\t%S = current time in seconds\n%frame = recorded "
               "frames\t\t%source = path to video source\n\nSo: \"snapshot_%Y_%M_%D_%h_%m_%s.flv\" will produce "
               "\"snapshot_2024_1_22_13_6_31.flv\" on January 22nd, 2024");
  EXPECT_EQ(s->help_box->tooltip(), nullptr) << "shown as label text, not as a tooltip";
  struct Row {
    MySlider* slider;
    const char* label;
    double lo, hi, step, default_value;
    const char* tip;
  };
  // Initial delay and both repeat sliders run 0..60 in steps of 1 with default 0. Scale runs
  // 0.05..1 in steps of 0.05 with default 1.
  const Row rows[] = {
      {s->initial_delay_slider, "Initial Delay", 0, 60, 1, 0, "How long to wait before the snapshot is triggered."},
      {s->repeat_seconds_slider, "Repeat (sec.)", 0, 60, 1, 0,
       "For a repeating snapshot, how long to wait in seconds between each."},
      {s->repeat_minutes_slider, "Repeat (min.)", 0, 60, 1, 0,
       "For a repeating snapshot, how long to wait in minutes between each."},
      {s->scale_slider, "Scale", 0.05, 1, 0.05, 1, "Scale the resulting image."},
  };
  for (const Row& r : rows) {
    ASSERT_NE(r.slider, nullptr);
    EXPECT_STREQ(r.slider->label(), r.label);
    EXPECT_EQ(r.slider->minimum(), r.lo) << r.label;
    EXPECT_EQ(r.slider->maximum(), r.hi) << r.label;
    EXPECT_DOUBLE_EQ(r.slider->step(), r.step) << r.label;
    EXPECT_EQ(r.slider->default_value(), r.default_value) << r.label;
    EXPECT_STREQ(r.slider->tooltip(), r.tip);
  }
  const char* const triggers[][2] = {
      {"Trigger on Button", "Trigger the snapshot when the Snapshot button is selected."},
      {"Trigger on Start", "Trigger a snapshot as soon as the displayed camera is ready."},
      {"Trigger on Record", "Trigger the snapshot when the Record button is selected."},
      {"Continuous", "Trigger the snapshot continuously."},
  };
  // The trigger buttons are radio buttons in a single row, indexed in the order of the table
  // above.
  for (int i = 0; i < SnapshotSettingWindow::kTriggerCount; ++i) {
    Fl_Light_Button* b = s->trigger_buttons[static_cast<size_t>(i)];
    EXPECT_STREQ(b->label(), triggers[i][0]);
    EXPECT_STREQ(b->tooltip(), triggers[i][1]);
    EXPECT_EQ(b->type(), FL_RADIO_BUTTON);
    if (i > 0) {
      EXPECT_EQ(b->y(), s->trigger_buttons[0]->y()) << "one row";
    }
  }
  EXPECT_STREQ(s->filename_input->label(), "Filename");
  EXPECT_STREQ(s->filename_input->tooltip(),
               "The filename for the image file. Special codes (see below) can be inserted in the path to create "
               "dynamic filenames.");
  EXPECT_STREQ(s->close_button->label(), "Close");
  EXPECT_STREQ(s->close_button->tooltip(), "Close this dialog.");
  window_->ToggleSnapshotSettings();
  settle();
  EXPECT_TRUE(s->visible());
  s->close_button->do_callback();
  EXPECT_FALSE(s->visible());
}

// The delay is stored as seconds plus 60 times minutes: 30 + 2*60 = 150. 45.9 seconds counts as
// 45, giving 165, and moving back to 30 restores 150. Slot 1 stays at 0 throughout.
TEST_F(SnapshotSettingsGui, RepeatSecondsAndMinutesStoreTheirSumAndShowBack) {
  Open({"blank://1,1,1,255", "blank://2,2,2,255"});
  SnapshotSettingWindow* s = Settings();
  window_->DisplayCamera(0);
  Move(s->repeat_seconds_slider, 30);
  Move(s->repeat_minutes_slider, 2);
  EXPECT_EQ(At(0)->detection.snapshot_repeat_delay, 150);
  Move(s->repeat_seconds_slider, 45.9);  // whole seconds only
  EXPECT_EQ(At(0)->detection.snapshot_repeat_delay, 165);
  Move(s->repeat_seconds_slider, 30);
  EXPECT_EQ(At(1)->detection.snapshot_repeat_delay, 0);

  // The sliders are refilled from the displayed source: slot 1 shows 0 and 0, and slot 0's 150
  // shows as 30 seconds and 2 minutes.
  window_->DisplayCamera(1);
  EXPECT_EQ(s->repeat_seconds_slider->value(), 0);
  EXPECT_EQ(s->repeat_minutes_slider->value(), 0);
  window_->DisplayCamera(0);
  EXPECT_EQ(s->repeat_seconds_slider->value(), 30);
  EXPECT_EQ(s->repeat_minutes_slider->value(), 2);
  // Shown later through the panel's command, the same.
  s->repeat_seconds_slider->value(0);
  // Showing the window through the toggle reloads it from the source, which overwrites the 0 set
  // by hand.
  window_->ToggleSnapshotSettings();
  EXPECT_EQ(s->repeat_seconds_slider->value(), 30);
  EXPECT_EQ(s->repeat_minutes_slider->value(), 2);
  window_->ToggleSnapshotSettings();
}

// Filename, initial delay (12.7 stored as 12) and scale go to slot 1 only, so slot 0's format
// stays empty.
TEST_F(SnapshotSettingsGui, ControlsStoreIntoTheDisplayedSourceAndShowItsCondition) {
  Open({"blank://1,1,1,255", "blank://2,2,2,255"});
  SnapshotSettingWindow* s = Settings();
  window_->DisplayCamera(1);
  Type(s->filename_input, "snap_%h%m%s_%U.png");
  Move(s->initial_delay_slider, 12.7);
  Move(s->scale_slider, 0.5);
  const DetectionSettings& d = At(1)->detection;
  EXPECT_EQ(d.snapshot_format, "snap_%h%m%s_%U.png");
  EXPECT_EQ(d.snapshot_initial_delay, 12);
  EXPECT_DOUBLE_EQ(d.snapshot_scale, 0.5);
  EXPECT_EQ(At(0)->detection.snapshot_format, "");
  // Going from the last trigger to the first, exactly one button is pressed before its callback
  // runs, and the stored condition equals that button's index.
  for (int i = SnapshotSettingWindow::kTriggerCount - 1; i >= 0; --i) {
    for (int j = 0; j < SnapshotSettingWindow::kTriggerCount; ++j) s->trigger_buttons[static_cast<size_t>(j)]->value(i == j);
    s->trigger_buttons[static_cast<size_t>(i)]->do_callback();
    EXPECT_EQ(d.snapshot_condition, i);
  }
  // Shown for a source: its condition's button pressed, none for a condition out of range.
  struct Case {
    int condition;
    std::vector<int> pressed;
  };
  // Condition 7 is past the four buttons, so all of them are released.
  const Case cases[] = {{2, {0, 0, 1, 0}}, {3, {0, 0, 0, 1}}, {0, {1, 0, 0, 0}}, {7, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    At(0)->detection.snapshot_condition = c.condition;
    window_->DisplayCamera(0);
    std::vector<int> pressed;
    for (Fl_Light_Button* b : s->trigger_buttons) pressed.push_back(b->value());
    EXPECT_EQ(pressed, c.pressed) << c.condition;
    window_->DisplayCamera(1);
  }
  // Slot 0 never received a filename or scale, so "" and 1 are shown.
  window_->DisplayCamera(0);
  EXPECT_STREQ(s->filename_input->value(), "");
  EXPECT_EQ(s->scale_slider->value(), 1);
}

// The frame-rate panel paints the palette square at (11, 11) of its window, red inside while a
// recording is active, and nothing at all without content ("hide status").
TEST(FrameRatePanelGui, TheSquareIsRedInsideWhileRecordingAndNothingIsDrawnWithoutContent) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
  fl_open_display();
  apply_palette_to_fltk(default_palette(false));
  Fl_Double_Window window(500, 80, "Panel");
  // A distinct green background shows where the panel draws nothing.
  const Fl_Color background = fl_rgb_color(10, 200, 10);
  window.color(background);
  // Created with the class's own constants for place and size, and nullptr as its first argument.
  auto* panel = new CurrentFPSWindow(nullptr, CurrentFPSWindow::kX, CurrentFPSWindow::kY, CurrentFPSWindow::kWidth,
                                     CurrentFPSWindow::kHeight);
  window.end();
  window.show();
  wait_until_mapped(&window);
  // Turns an FLTK colour index, here a palette slot, into its RGB through FLTK's colour map.
  auto colour = [](Fl_Color c) {
    unsigned char r = 0, g = 0, b = 0;
    Fl::get_color(c, r, g, b);
    return cv::Vec3b(r, g, b);
  };
  // Each read forces a full redraw and settles before grabbing the single pixel.
  auto at = [&](int x, int y) {
    window.redraw();
    Fl::flush();
    settle();
    window.make_current();
    unsigned char rgb[3] = {0, 0, 0};
    fl_read_image(rgb, x, y, 1, 1);
    return cv::Vec3b(rgb[0], rgb[1], rgb[2]);
  };
  // The red interior can only be told apart from the border if the foreground and red slots
  // differ.
  ASSERT_NE(colour(kSlotForeground), colour(kSlotRed));
  PanelLines lines;
  lines.line1 = "000000 000:00 [020.00 : 020.00]  30.00 030 (64 x 36) [050]";
  struct Case {
    const char* name;
    bool content, recording;
    cv::Vec3b corner, inside;
  };
  const Case cases[] = {
      {"recording", true, true, colour(kSlotForeground), colour(kSlotRed)},
      {"not recording", true, false, colour(kSlotForeground), colour(kSlotForeground)},
      {"status hidden", false, true, colour(background), colour(background)},
  };
  for (const Case& c : cases) {
    // ClearContent is the "status hidden" case, where nothing is drawn.
    if (c.content) panel->SetContent(lines, c.recording, -1, -1, -1);
    else panel->ClearContent();
    // The square's edge covers (11,11) and (32,32), 22 pixels, and (33,33) is already background.
    // The inside points (13,13) and (30,30) are red only while recording.
    EXPECT_EQ(at(11, 11), c.corner) << c.name;
    EXPECT_EQ(at(32, 32), c.corner) << c.name << ": the square is 22 pixels wide";
    EXPECT_EQ(at(33, 33), colour(background)) << c.name;
    EXPECT_EQ(at(13, 13), c.inside) << c.name;
    EXPECT_EQ(at(30, 30), c.inside) << c.name;
  }
  window.hide();
}

}  // namespace
