// The "Video Settings" window over a real main window: its place and controls, the values it shows,
// what each control writes into the main window, "Close" writing "video_settings.json" (and Escape and
// the panel button not writing it), the locks while recording, and drags that keep the output origin.
#include <opencv2/imgcodecs.hpp>  // OpenCV first: it must precede X11

#include "window_fixture.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Light_Button.H>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/thumbnail_panel.h"
#include "settings/video_settings_window.h"
#include "sources/camera.h"
#include "ui/commands.h"
#include "ui/my_slider.h"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, so the
// exact-text checks below fail rather than crash when the file was never written.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Checks that the path exists, not that it is readable. The tests use it to see whether
// "video_settings.json" has been written yet.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Main windows built for the settings window. They are shown only where a test needs drawing,
// recording or key handling.
class VideoSettingsGui : public WindowTest {
 protected:
  // Settings are taken by value. Scans, preferred size and sources are always overwritten, but
  // `disregard_settings` stays as the caller left it, so "video_settings.json" can be read at
  // start-up. An empty `sources` opens a window with no source.
  MyWin* Open(StartSettings settings = {}, std::vector<std::string> sources = {"blank://0,255,0,255"}) {
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.preferred_width = 64;
    settings.preferred_height = 36;
    settings.sources = std::move(sources);
    // The window goes into `window_`. A test that opens a second one deletes the first and nulls
    // `window_` before calling Open again.
    window_ = new MyWin(800, 600, "Tavrik", settings, false);
    window_->end();
    return window_;
  }
  // Building is the step the tests treat as loading the controls' values. The returned pointer is
  // whatever the main window's accessor gives after building.
  VideoSettingsWindow* Built() {
    window_->BuildVideoSettingsWindow();
    return window_->VideoSettings();
  }
  // Stands in for a click: it sets the state the callback will read, then runs the callback, with
  // no event or event loop involved.
  static void Press(Fl_Button* button, int value) {
    button->value(value);
    button->do_callback();
  }
  // Stands in for an edit: the text is set first because the callback reads the field's value.
  static void Type(Fl_Input* field, const char* text) {
    field->value(text);
    field->do_callback();
  }
  // Frame cycles drawn directly for about `ms` milliseconds.
  void Cycles(int ms) {
    // This is a wall-clock bound, not a count. With the 10 ms sleep, 300 ms gives about 30 draws,
    // fewer if drawing is slow.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
      // `make_current` makes this window the drawing target before `draw` is called outside the
      // event loop.
      window_->make_current();
      window_->draw();
      usleep(10000);
    }
  }
  Camera* At(int slot) { return window_->Sources().At(slot); }
};

TEST_F(VideoSettingsGui, TheWindowIsBuiltHiddenAtItsPlaceWithItsControls) {
  Open();
  VideoSettingsWindow* v = Built();
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->shown());
  EXPECT_EQ(v->border(), 0);
  // Packing the four numbers into a `cv::Rect` compares them in one check and prints all of them
  // on failure.
  EXPECT_EQ(cv::Rect(v->x(), v->y(), v->w(), v->h()), cv::Rect(360, 200, 800, 438));
  EXPECT_STREQ(v->help_box->label(),
               "%Y = current year\t%M = current month\t%D = current day\n%h = hour\t%m = minute\t%s = second\n"
               "%u = microsecond\t%U = millisecond\n%S = current time in seconds\t%d = duration\n"
               "%frame = recorded frames\t%source = path to video source");
  // The heading is any child labelled "Video Settings" other than the close button, wherever it
  // sits among the children.
  bool heading = false;
  for (int i = 0; i < v->children(); ++i)
    heading = heading || (v->child(i)->label() && std::string(v->child(i)->label()) == "Video Settings" &&
                          v->child(i) != v->close_button);
  EXPECT_TRUE(heading);
  struct Labelled {
    Fl_Widget* widget;
    const char* label;
  };
  // A null label marks the second field of a pair (height, position y). For those only the tooltip
  // and the containment are checked.
  const Labelled controls[] = {
      {v->output_width_input, "Output Size"},
      {v->output_height_input, nullptr},
      {v->timestamp_button, "Timestamp"},
      {v->format_input, "Format"},
      {v->text_color_button, "F"},
      {v->background_color_button, "B"},
      {v->font_size_input, "Timestamp Font Size"},
      {v->position_x_input, "Timestamp Position"},
      {v->position_y_input, nullptr},
      {v->fps_slider, "FPS"},
      {v->encode_fps_slider, "Encode FPS (factor)"},
      {v->minimum_fps_slider, "Minimum FPS"},
      {v->realtime_button, "Realtime Encoding"},
      {v->embed_pip_button, "Embed PIP"},
      {v->gather_codecs_button, "Gather Codecs"},
      {v->tag_file_button, "Create Tag File"},
      {v->record_main_button, "Record Main Window"},
      {v->frame_scaling_button, "Frame Scaled Output"},
      {v->crop_scaling_button, "Crop Scaling"},
      {v->crop_output_button, "Crop Output"},
      {v->multistream_button, "Multistream Output"},
      {v->display_recording_button, "Display Recording"},
      {v->record_displayed_button, "Record Displayed"},
      {v->html_background_button, "HTML Background"},
      {v->close_button, "Close"},
  };
  for (const Labelled& c : controls) {
    ASSERT_NE(c.widget, nullptr);
    if (c.label) {
      EXPECT_STREQ(c.widget->label(), c.label);
    }
    // The tooltip must be non-null and non-empty. The failure message falls back to "second field"
    // when there is no label.
    EXPECT_TRUE(c.widget->tooltip() && *c.widget->tooltip()) << (c.label ? c.label : "second field");
    // `contains` holds for any descendant, so a control inside a nested group still passes.
    EXPECT_TRUE(v->contains(c.widget));
  }
  // The switches: 120 x 20 in three columns of four, in their order top to bottom.
  const std::vector<std::vector<Fl_Widget*>> columns = {
      {v->realtime_button, v->embed_pip_button, v->gather_codecs_button, v->tag_file_button},
      {v->record_main_button, v->frame_scaling_button, v->crop_scaling_button, v->crop_output_button},
      {v->multistream_button, v->display_recording_button, v->record_displayed_button, v->html_background_button}};
  // The grid rule is that each switch shares its column's x with row 0 and its row's y with column
  // 0. Rows grow downwards and columns grow rightwards.
  for (size_t c = 0; c < columns.size(); ++c) {
    for (size_t r = 0; r < columns[c].size(); ++r) {
      Fl_Widget* w = columns[c][r];
      EXPECT_EQ(w->w(), 120) << w->label();
      EXPECT_EQ(w->h(), 20) << w->label();
      EXPECT_EQ(w->x(), columns[c][0]->x()) << w->label();
      EXPECT_EQ(w->y(), columns[0][r]->y()) << w->label();
      if (r > 0) {
        EXPECT_GT(w->y(), columns[c][r - 1]->y()) << w->label();
      }
      if (c > 0) {
        EXPECT_GT(w->x(), columns[c - 1][r]->x()) << w->label();
      }
    }
  }
  // This is checked on a freshly built window, before anything has happened.
  EXPECT_FALSE(v->gather_codecs_button->active()) << "until codecs can be gathered";
  struct SliderCase {
    MySlider* slider;
    double lo, hi, step, default_value;
  };
  // Each case gives minimum, maximum, step and default. The step is compared with
  // `EXPECT_DOUBLE_EQ`, the others exactly.
  for (const SliderCase& s : {SliderCase{v->fps_slider, 0, 100, 0.5, 0}, SliderCase{v->encode_fps_slider, 0.01, 25, 0.01, 1},
                              SliderCase{v->minimum_fps_slider, 0.01, 60, 1, 20}}) {
    EXPECT_EQ(s.slider->minimum(), s.lo) << s.slider->label();
    EXPECT_EQ(s.slider->maximum(), s.hi) << s.slider->label();
    EXPECT_DOUBLE_EQ(s.slider->step(), s.step) << s.slider->label();
    EXPECT_EQ(s.slider->default_value(), s.default_value) << s.slider->label();
  }
}

// The file is written before the window exists, so the values below come from it. Keys and
// settings do not share names: "forced fps" becomes `fps` and "speed factor" becomes the encode
// slider.
TEST_F(VideoSettingsGui, ControlsShowTheFilesValuesWhenBuiltAndTheSlidersTheCurrentOnes) {
  std::ofstream("video_settings.json") << R"({"output width": 640, "output height": 480, "forced fps": 12,
    "speed factor": 2.5, "minimum fps": 33.0, "stream only": 1, "muxing": 0, "embed pip": 1,
    "tag recognized": 1, "frame scaling": 0, "crop scaling": 1, "crop output": 1, "single stream": 0,
    "timestamp": 1, "timestamp format": "at \"%h\"", "timestamp rr": 0, "timestamp gg": 0, "timestamp bb": 0,
    "timestamp background rr": 10, "timestamp background gg": 200, "timestamp background bb": 30,
    "timestamp font sz": 40, "timestamp position x": 7, "timestamp position y": 77, "html background": 1})";
  StartSettings settings;
  // Coupling mode 2 is what turns "Record Displayed" on among the switches below; mode 2 is the
  // one the DisplayRecording test ties to that switch.
  settings.coupling_mode = 2;
  Open(settings);
  // The source's rate is set before building, so the FPS slider must take it over the file's
  // forced 12.
  At(0)->fps = 42.5;
  VideoSettingsWindow* v = Built();
  EXPECT_STREQ(v->output_width_input->value(), "640");
  EXPECT_STREQ(v->output_height_input->value(), "480");
  EXPECT_EQ(v->timestamp_button->value(), 1);
  EXPECT_STREQ(v->format_input->value(), "at \"%h\"");
  EXPECT_EQ(v->text_color_button->color(), FL_BLACK) << "black when red, green and blue are 0";
  EXPECT_EQ(v->background_color_button->color(), fl_rgb_color(10, 200, 30));
  EXPECT_STREQ(v->font_size_input->value(), "40");
  EXPECT_STREQ(v->position_x_input->value(), "7");
  EXPECT_STREQ(v->position_y_input->value(), "77");
  EXPECT_EQ(v->fps_slider->value(), 42.5) << "the displayed source's rate";
  EXPECT_EQ(v->encode_fps_slider->value(), 2.5) << "the speed factor, not the default";
  EXPECT_EQ(v->minimum_fps_slider->value(), 33.0);
  struct SwitchCase {
    Fl_Button* button;
    int value;
  };
  // Some switches show the inverse of their setting. "Multistream" is on here with "single
  // stream": 0, and "Realtime" is off while `buffered` is 1.
  for (const SwitchCase& c : {SwitchCase{v->realtime_button, 0}, SwitchCase{v->embed_pip_button, 1},
                              SwitchCase{v->tag_file_button, 1}, SwitchCase{v->record_main_button, 0},
                              SwitchCase{v->frame_scaling_button, 0}, SwitchCase{v->crop_scaling_button, 1},
                              SwitchCase{v->crop_output_button, 1}, SwitchCase{v->multistream_button, 1},
                              SwitchCase{v->display_recording_button, 0}, SwitchCase{v->record_displayed_button, 1},
                              SwitchCase{v->html_background_button, 1}})
    EXPECT_EQ(c.button->value(), c.value) << c.button->label();
  // The file's values reached the main window.
  EXPECT_EQ(window_->OutputWidth(), 640);
  // "forced fps": 12 in the file ends up as the window's `fps`.
  EXPECT_EQ(window_->Settings().fps, 12);
  EXPECT_EQ(window_->Settings().buffered, 1);
  EXPECT_EQ(window_->Settings().streaming_only, 1);
  EXPECT_EQ(window_->Timestamp()->format, "at \"%h\"");

  // Without a displayed source the slider shows the rate given to new sources.
  delete window_;
  window_ = nullptr;
  Open(StartSettings{}, {});
  EXPECT_EQ(Built()->fps_slider->value(), 12);
}

// Both modes run in one test. The file is rewritten and the window deleted each round, so the
// second round does not see the first's state.
TEST_F(VideoSettingsGui, TheFileReplacesTheCommandLineUnlessSettingsAreDisregarded) {
  for (int disregard : {0, 1}) {
    SCOPED_TRACE(disregard);
    std::ofstream("video_settings.json") << R"({"output width": 640, "single stream": 1, "timestamp": 0})";
    StartSettings settings;
    settings.disregard_settings = disregard;
    settings.output_width = 800;
    settings.single_stream = 0;
    settings.timestamp = 1;
    Open(settings);
    Built();
    // With `disregard` 1 the command-line values 800, 0 and 1 stand. With 0 the file's 640, 1 and
    // 0 replace them.
    EXPECT_EQ(window_->OutputWidth(), disregard ? 800 : 640);
    EXPECT_EQ(window_->Settings().single_stream, disregard ? 0 : 1);
    EXPECT_EQ(window_->Timestamp()->on, disregard ? 1 : 0);
    delete window_;
    window_ = nullptr;
  }
}

TEST_F(VideoSettingsGui, SwitchesWriteTheirSettings) {
  Open();
  VideoSettingsWindow* v = Built();
  struct Case {
    Fl_Button* button;
    std::function<int()> setting;
    int when_on, when_off;
  };
  // `w` is captured by value so each case's lambda reads the live window without capturing the
  // test object.
  MyWin* w = window_;
  const Case cases[] = {
      {v->timestamp_button, [w] { return w->Timestamp()->on; }, 1, 0},
      {v->embed_pip_button, [w] { return w->Settings().embed_pip; }, 1, 0},
      {v->tag_file_button, [w] { return w->tag_recognized; }, 1, 0},
      {v->frame_scaling_button, [w] { return w->Settings().frame_scaling; }, 1, 0},
      {v->crop_scaling_button, [w] { return w->crop_scaling; }, 1, 0},
      {v->crop_output_button, [w] { return w->Settings().crop_output; }, 1, 0},
      {v->multistream_button, [w] { return w->Settings().single_stream; }, 0, 1},
      {v->realtime_button, [w] { return w->Settings().buffered; }, 0, 1},
      {v->html_background_button, [w] { return w->html_background; }, 1, 0},
  };
  // On, off, on checks both directions and a return. For "Multistream" and "Realtime" the setting
  // is the inverse: on gives `single_stream` 0 and `buffered` 0.
  for (const Case& c : cases) {
    Press(c.button, 1);
    EXPECT_EQ(c.setting(), c.when_on) << c.button->label();
    Press(c.button, 0);
    EXPECT_EQ(c.setting(), c.when_off) << c.button->label();
    Press(c.button, 1);
    EXPECT_EQ(c.setting(), c.when_on) << c.button->label();
  }
}

TEST_F(VideoSettingsGui, FieldsTakeWholeNumbersAboveZeroOnly) {
  Open();
  VideoSettingsWindow* v = Built();
  MyWin* w = window_;
  struct Case {
    Fl_Input* field;
    std::function<int()> setting;
    const char* typed;
    // Cases run in order on one window, so a refused value keeps what the case before left. After
    // "1280" is taken, "0", "-640", "", "12x" and "8" all leave the width at 1280.
    int expected;  // -1000: the previous value stays
  };
  const Case cases[] = {
      {v->output_width_input, [w] { return w->OutputWidth(); }, "1280", 1280},
      {v->output_width_input, [w] { return w->OutputWidth(); }, "0", -1000},
      {v->output_width_input, [w] { return w->OutputWidth(); }, "-640", -1000},
      {v->output_width_input, [w] { return w->OutputWidth(); }, "", -1000},
      {v->output_width_input, [w] { return w->OutputWidth(); }, "12x", -1000},
      {v->output_width_input, [w] { return w->OutputWidth(); }, "8", -1000},  // the file would refuse it
      {v->output_height_input, [w] { return w->OutputHeight(); }, "720", 720},
      {v->output_height_input, [w] { return w->OutputHeight(); }, "0", -1000},
      {v->font_size_input, [w] { return w->Timestamp()->font_size; }, "48", 48},
      {v->font_size_input, [w] { return w->Timestamp()->font_size; }, "0", -1000},
      {v->position_x_input, [w] { return w->Timestamp()->x; }, "120", 120},
      {v->position_x_input, [w] { return w->Timestamp()->x; }, "-5", -1000},
      {v->position_y_input, [w] { return w->Timestamp()->y; }, "90", 90},
      {v->position_y_input, [w] { return w->Timestamp()->y; }, "abc", -1000},
  };
  for (const Case& c : cases) {
    // The value before is read per case, because each field's earlier cases have changed it.
    const int before = c.setting();
    Type(c.field, c.typed);
    EXPECT_EQ(c.setting(), c.expected == -1000 ? before : c.expected) << c.field->label() << " " << c.typed;
  }
  // Each edit counts, without Enter: the field's callback runs on every change.
  EXPECT_NE(v->output_width_input->when() & FL_WHEN_CHANGED, 0);
}

TEST_F(VideoSettingsGui, TheFormatIsTakenWhenEditingEndsCutAt4095Bytes) {
  Open();
  VideoSettingsWindow* v = Built();
  // Setting the value alone runs no callback, so the timestamp keeps its old format until the
  // callback below runs.
  v->format_input->value("%h:%m \"live\"");
  EXPECT_NE(window_->Timestamp()->format, "%h:%m \"live\"") << "not while typing";
  v->format_input->do_callback();
  EXPECT_EQ(window_->Timestamp()->format, "%h:%m \"live\"");
  const std::string long_text(5000, 'y');
  // The field's own limit would otherwise hold the text shorter. Raising it lets the 4095-byte cut
  // seen in the setting come from the window's code.
  v->format_input->maximum_size(8000);  // text set by a program is not limited by the field
  Type(v->format_input, long_text.c_str());
  EXPECT_EQ(window_->Timestamp()->format, std::string(4095, 'y'));

  // A text still in the field when "Close" is pressed is saved with the rest.
  v->show();
  v->format_input->value("typed before Close");
  // The field is marked changed as typing would mark it. Close then takes the text even though the
  // field's callback never ran.
  v->format_input->set_changed();
  v->close_button->do_callback();
  EXPECT_EQ(window_->Timestamp()->format, "typed before Close");
  EXPECT_NE(slurp("video_settings.json").find("\"timestamp format\": \"typed before Close\""), std::string::npos);
}

TEST_F(VideoSettingsGui, ColourButtonsAskFromTheCurrentColourAndTakeTheAnswer) {
  Open();
  VideoSettingsWindow* v = Built();
  struct Asked {
    std::string title;
    int r, g, b, a;
  };
  std::vector<Asked> asked;
  int answer[4] = {12, 34, 56, 78};
  // The colour dialog hook is replaced. It records the title and the starting red, green, blue and
  // alpha, then answers 12, 34, 56, 78.
  window_->ask_color = [&](const char* title, int& r, int& g, int& b, int& a) {
    asked.push_back({title, r, g, b, a});
    r = answer[0], g = answer[1], b = answer[2], a = answer[3];
  };
  v->text_color_button->do_callback();
  v->background_color_button->do_callback();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, "Timestamp Text Color");
  // The text colour starts at 255, 240, 128, 255 and the background at all zero, alpha included.
  EXPECT_EQ((std::vector<int>{asked[0].r, asked[0].g, asked[0].b, asked[0].a}), (std::vector<int>{255, 240, 128, 255}));
  EXPECT_EQ(asked[1].title, "Timestamp Background Color");
  EXPECT_EQ((std::vector<int>{asked[1].r, asked[1].g, asked[1].b, asked[1].a}), (std::vector<int>{0, 0, 0, 0}));
  const TextColor& c = window_->Timestamp()->color;
  const TextColor& bg = window_->Timestamp()->background;
  EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a, bg.r, bg.g, bg.b, bg.a}),
            (std::vector<int>{12, 34, 56, 78, 12, 34, 56, 78}));
  // Both buttons took the same answer. Each button's face shows only red, green and blue; alpha
  // does not enter the button colour.
  EXPECT_EQ(v->text_color_button->color(), fl_rgb_color(12, 34, 56));
  EXPECT_EQ(v->background_color_button->color(), fl_rgb_color(12, 34, 56));

  // Asked again, the dialog starts from the colour in force, so closing it unchanged keeps that colour.
  window_->ask_color = [&](const char* title, int& r, int& g, int& b, int& a) { asked.push_back({title, r, g, b, a}); };
  v->text_color_button->do_callback();
  EXPECT_EQ((std::vector<int>{asked[2].r, asked[2].g, asked[2].b, asked[2].a}), (std::vector<int>{12, 34, 56, 78}));
  EXPECT_EQ(window_->Timestamp()->color.r, 12);

  // An answer of all-zero red, green and blue must give `FL_BLACK` on the button.
  window_->ask_color = [&](const char*, int& r, int& g, int& b, int&) { r = g = b = 0; };
  v->text_color_button->do_callback();
  EXPECT_EQ(v->text_color_button->color(), FL_BLACK);
}

TEST_F(VideoSettingsGui, SlidersSetTheirSettingsAndTheirLabelsResetThem) {
  Open();
  VideoSettingsWindow* v = Built();
  MyWin* w = window_;
  struct Case {
    MySlider* slider;
    double moved_to;
    std::function<double()> setting;
    double expected_moved, expected_reset;
  };
  // The fps setting keeps only whole numbers, so 24.5 reads back as 24. The defaults the reset
  // returns to are 0, 1 and 20.
  const Case cases[] = {
      {v->fps_slider, 24.5, [w] { return w->Settings().fps; }, 24, 0},
      {v->encode_fps_slider, 3.25, [w] { return w->speed_factor; }, 3.25, 1},
      {v->minimum_fps_slider, 45, [w] { return w->minimum_fps; }, 45, 20},
  };
  for (const Case& c : cases) {
    c.slider->value(c.moved_to);
    c.slider->do_callback();
    EXPECT_EQ(c.setting(), c.expected_moved) << c.slider->label();
    // `Reset` moves the slider to its default, and the setting follows without a separate
    // callback.
    c.slider->Reset();
    EXPECT_EQ(c.setting(), c.expected_reset) << c.slider->label();
    EXPECT_EQ(c.slider->value(), c.slider->default_value()) << c.slider->label();
  }
}

// Audio is off and stream-only on at start, so the two presses show which of them each direction
// changes.
TEST_F(VideoSettingsGui, RealtimeEncodingSetsAudioOrStreamOnlyAndTheTimeBeforeItIsNotCounted) {
  StartSettings settings;
  settings.audio = 0;
  settings.streaming_only = 1;
  Open(settings);
  VideoSettingsWindow* v = Built();
  Press(v->realtime_button, 0);
  EXPECT_EQ(window_->Settings().buffered, 1);
  // Buffering clears stream-only but leaves audio off.
  EXPECT_EQ(window_->Settings().streaming_only, 0) << "buffering cannot stream only";
  EXPECT_EQ(window_->Settings().audio, 0);
  // Stream-only is set back on so the next press can show that realtime keeps it. Realtime also
  // turns audio on.
  window_->MutableSettings().streaming_only = 1;
  Press(v->realtime_button, 1);
  EXPECT_EQ(window_->Settings().buffered, 0);
  EXPECT_EQ(window_->Settings().audio, 1);
  EXPECT_EQ(window_->Settings().streaming_only, 1);

  // A recording source: the time between its last cycle and the switch is left out.
  window_->show();
  window_->RecordOn(At(0));
  window_->Scheduled();
  Cycles(300);
  const long long before = At(0)->recorded_ms;
  EXPECT_GT(before, 0);
  // The wait of 1.2 s runs no cycles, so all of it is the gap before the switch.
  usleep(1200000);
  Press(v->realtime_button, 1);
  Cycles(30);
  // Counted, the pause would add a whole second (the most one cycle adds).
  EXPECT_LT(At(0)->recorded_ms - before, 600) << "the time before the switch was counted";
  window_->RecordOff(At(0));
}

TEST_F(VideoSettingsGui, MultistreamClickIsUndoneWhileASourceRecords) {
  Open();
  VideoSettingsWindow* v = Built();
  window_->show();
  ASSERT_EQ(window_->Settings().single_stream, 1);
  window_->RecordOn(At(0));
  // `Scheduled` runs before the check so that `recording_active` reflects the `RecordOn` above.
  window_->Scheduled();
  ASSERT_EQ(window_->recording_active, 1);
  Press(v->multistream_button, 1);
  // The refused click is reverted on the button itself, not only in the setting.
  EXPECT_EQ(v->multistream_button->value(), 0) << "the switch shows the mode in force";
  EXPECT_EQ(window_->Settings().single_stream, 1);
  window_->RecordOff(At(0));
  // `Scheduled` runs again here so that `recording_active` drops to 0 before the second press.
  window_->Scheduled();
  ASSERT_EQ(window_->recording_active, 0);
  Press(v->multistream_button, 1);
  EXPECT_EQ(window_->Settings().single_stream, 0);
}

TEST_F(VideoSettingsGui, DisplayRecordingAndRecordDisplayedExcludeEachOther) {
  Open();
  VideoSettingsWindow* v = Built();
  Fl_Button* display = v->display_recording_button;
  Fl_Button* record = v->record_displayed_button;
  struct Step {
    Fl_Button* pressed;
    int value;
    int mode, display_on, record_on;
  };
  // Columns are pressed button, value, then coupling mode, display switch, record switch. Mode 1
  // is "Display Recording", 2 is "Record Displayed", 0 is neither. Pressing one clears the other,
  // and turning the pressed one off gives 0.
  const Step steps[] = {
      {display, 1, 1, 1, 0}, {record, 1, 2, 0, 1}, {display, 1, 1, 1, 0},
      {display, 0, 0, 0, 0}, {record, 1, 2, 0, 1}, {record, 0, 0, 0, 0},
  };
  for (const Step& s : steps) {
    Press(s.pressed, s.value);
    EXPECT_EQ(window_->Settings().coupling_mode, s.mode) << s.pressed->label() << " " << s.value;
    EXPECT_EQ(display->value(), s.display_on) << s.pressed->label() << " " << s.value;
    EXPECT_EQ(record->value(), s.record_on) << s.pressed->label() << " " << s.value;
  }
}

TEST_F(VideoSettingsGui, RecordedFramesMakeSizeAndRateControlsInactiveUntilReset) {
  StartSettings settings;
  // Recording starts from `buffered` 1, and the cycles below must leave `recorded_frames` above
  // zero.
  settings.buffered = 1;
  Open(settings);
  window_->show();
  window_->RecordOn(At(0));
  window_->Scheduled();
  Cycles(400);
  window_->RecordOff(At(0));
  ASSERT_GT(window_->recorded_frames, 0);
  // `ShowVideoSettings` is used here instead of `Built`, and the test then reads the window
  // through the accessor.
  window_->ShowVideoSettings();
  VideoSettingsWindow* v = window_->VideoSettings();
  const std::vector<Fl_Widget*> locked = {v->output_width_input, v->output_height_input, v->fps_slider,
                                          v->encode_fps_slider,  v->minimum_fps_slider,  v->realtime_button,
                                          v->multistream_button};
  // The window height input has no label, so "height" names it in a failure.
  for (Fl_Widget* w : locked) EXPECT_FALSE(w->active()) << (w->label() ? w->label() : "height");
  EXPECT_TRUE(v->embed_pip_button->active());
  EXPECT_TRUE(v->timestamp_button->active());
  window_->ResetRecording();
  ASSERT_EQ(window_->recorded_frames, 0);
  // The refresh reactivates the controls, which works here because the window is shown.
  window_->RefreshVideoSettings();
  for (Fl_Widget* w : locked) EXPECT_TRUE(w->active()) << (w->label() ? w->label() : "height");
  v->hide();
}

TEST_F(VideoSettingsGui, CloseWritesTheFileEscapeAndThePanelButtonDoNot) {
  StartSettings settings;
  // `retain_commands` is set so that running the "Video Settings" row works like its panel button.
  // The test finds and runs that row by name.
  settings.retain_commands = 1;
  Open(settings);
  window_->show();
  const CommandRow* row = find_command_row("Video Settings");
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->action, nullptr);
  run_command_row(*window_, *row);
  VideoSettingsWindow* v = window_->VideoSettings();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->shown() && v->visible());
  window_->MutableSettings().output_width = 1024;
  // The second run hides the window. The output width was changed while it was shown, yet no file
  // appears.
  run_command_row(*window_, *row);
  EXPECT_FALSE(v->visible()) << "pressed again it hides";
  EXPECT_FALSE(exists("video_settings.json"));

  // Shown again it shows the values changed meanwhile.
  run_command_row(*window_, *row);
  EXPECT_STREQ(v->output_width_input->value(), "1024");
  // The keysym, the text and its length are filled in as FLTK does for a real Escape key before
  // `handle` is called.
  Fl::e_keysym = FL_Escape;
  Fl::e_text = const_cast<char*>("\033");
  Fl::e_length = 1;
  v->handle(FL_KEYBOARD);
  EXPECT_FALSE(v->visible());
  EXPECT_FALSE(exists("video_settings.json"));

  run_command_row(*window_, *row);
  Press(v->html_background_button, 1);
  v->close_button->do_callback();
  EXPECT_FALSE(v->visible());
  const std::string text = slurp("video_settings.json");
  // The saved text uses one tab per key. "html background" is the last key, followed directly by
  // the closing brace.
  EXPECT_NE(text.find("\t\"output width\": 1024,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t\"html background\": 1\n}"), std::string::npos) << text;
}

TEST_F(VideoSettingsGui, AFileThatCannotBeWrittenKeepsTheOldOneAndTheSettings) {
  const std::string old_text = "{\n\t\"output width\": 800\n}\n";
  // The old file's exact text is kept so that an untouched file can be recognised byte for byte
  // afterwards.
  std::ofstream("video_settings.json") << old_text;
  Open();
  VideoSettingsWindow* v = Built();
  Type(v->output_width_input, "1920");
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // `SIGXFSZ` is ignored, so a write past the size limit fails with an error instead of ending the
  // test process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  // With the limit at 64 bytes, writing the full settings file fails. The test expects the old
  // text to survive.
  limit.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  testing::internal::CaptureStderr();
  v->close_button->do_callback();
  const std::string err = testing::internal::GetCapturedStderr();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(err.find("Error: Cannot write video_settings.json: "), std::string::npos) << err;
  EXPECT_EQ(slurp("video_settings.json"), old_text);
  EXPECT_EQ(window_->OutputWidth(), 1920) << "the setting stays in memory";
  EXPECT_EQ(window_->StatusMessage(), "Cannot Save video_settings.json");
  // Writable again, the next "Close" saves it.
  v->close_button->do_callback();
  EXPECT_NE(slurp("video_settings.json").find("\"output width\": 1920,"), std::string::npos);
}

TEST_F(VideoSettingsGui, RecordMainWindowStartsAndStopsTheMainWindowRecording) {
  Open();
  window_->show();
  // The window is mapped before recording starts, since the recording captures the main window.
  wait_until_mapped(window_);
  VideoSettingsWindow* v = Built();
  Press(v->record_main_button, 1);
  EXPECT_EQ(window_->record_all, 1);
  EXPECT_TRUE(exists("global.bin"));
  // Each round redraws, lets FLTK draw, and then appends one recording step, 20 in all.
  for (int i = 0; i < 20; ++i) {
    window_->redraw();
    Fl::wait(0.02);
    window_->RecordAll();
  }
  Press(v->record_main_button, 0);
  EXPECT_EQ(window_->record_all, 0);
  const long long size = static_cast<long long>(slurp("global.bin").size());
  EXPECT_GT(size, 16) << "pictures after the header";
  // After the switch is off, a direct `RecordAll` call must leave the file size unchanged.
  window_->RecordAll();
  EXPECT_EQ(static_cast<long long>(slurp("global.bin").size()), size) << "stopped: nothing more is written";
}

TEST_F(VideoSettingsGui, GatherCodecsSaysItIsNotAvailableYet) {
  Open();
  VideoSettingsWindow* v = Built();
  testing::internal::CaptureStderr();
  v->gather_codecs_button->do_callback();
  // The whole captured stderr must be exactly this one warning line, newline included.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Gather Codecs: not available yet\n");
}

TEST_F(VideoSettingsGui, RefreshUpdatesOnlyAShownWindow) {
  Open();
  VideoSettingsWindow* v = Built();
  window_->MutableTimestamp().font_size = 61;
  window_->RefreshVideoSettings();
  // A hidden window is not refreshed, so the field keeps its built value until the window is shown
  // and refreshed.
  EXPECT_STRNE(v->font_size_input->value(), "61") << "hidden: refreshed when next shown";
  v->show();
  window_->RefreshVideoSettings();
  EXPECT_STREQ(v->font_size_input->value(), "61");
  v->hide();
}

// Pointer drags over the main picture that move the output window or a source's crop keep the file.
class VideoSettingsDragGui : public VideoSettingsGui {
 protected:
  // Settings are disregarded so a "video_settings.json" left earlier cannot change the output or
  // crop. The window is mapped and given several event-loop rounds before any drag.
  void OpenShown(const std::string& source, StartSettings settings) {
    settings.disregard_settings = 1;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.preferred_width = 640;
    settings.preferred_height = 360;
    settings.sources = {source};
    window_ = new MyWin(1000, 700, "Tavrik", settings, false);
    window_->end();
    window_->show();
    wait_until_mapped(window_);
    for (int i = 0; i < 20; ++i) Fl::wait(0.01);
    // The thumbnail panel is hidden when there is one, and the window is redrawn with a few more
    // rounds after that.
    if (window_->ThumbnailPanel()) window_->ThumbnailPanel()->hide();
    window_->redraw();
    for (int i = 0; i < 5; ++i) Fl::wait(0.02);
  }
  // The drag is one push, one drag event straight to the end point, and a release. `e_x_root` and
  // `e_y_root` are set only for the push.
  void Drag(cv::Point from, cv::Point to) {
    Fl::e_x = Fl::e_x_root = from.x;
    Fl::e_y = Fl::e_y_root = from.y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    window_->handle(FL_PUSH);
    Fl::e_x = to.x;
    Fl::e_y = to.y;
    window_->handle(FL_DRAG);
    // The button state is cleared before the release, as a real release reports it.
    Fl::e_state = 0;
    window_->handle(FL_RELEASE);
  }
};

TEST_F(VideoSettingsDragGui, MovingTheOutputWindowKeepsItsOriginInTheFile) {
  StartSettings settings;
  settings.crop_output = 1;
  settings.output_width = 320;
  settings.output_height = 180;
  // The output is 320x180 over a 640x360 picture, so cropping leaves room to move it.
  OpenShown("blank://0,0,255,255", settings);
  const cv::Rect picture = window_->PictureRect();
  ASSERT_GT(picture.width, 0);
  // Outside the output window: nothing moves, nothing is written.
  Drag({picture.x + picture.width - 5, picture.y + picture.height - 5}, {picture.x + 50, picture.y + 50});
  EXPECT_FALSE(exists("video_settings.json"));
  Drag({picture.x + 10, picture.y + 10}, {picture.x + 60, picture.y + 30});
  ASSERT_GT(window_->crop_output_x, 0);
  const std::string text = slurp("video_settings.json");
  // The file must hold the same x and y the window now has, each as its own tab-indented line.
  EXPECT_NE(text.find("\t\"crop output x\": " + std::to_string(window_->crop_output_x) + ",\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\t\"crop output y\": " + std::to_string(window_->crop_output_y) + ",\n"), std::string::npos)
      << text;
}

TEST_F(VideoSettingsDragGui, MovingASourcesCropWritesTheFile) {
  // A 1280x720 picture is written to disk and opened as the source, giving a crop room to move.
  cv::imwrite("large.png", cv::Mat(720, 1280, CV_8UC3, cv::Scalar(0, 128, 255)));
  StartSettings settings;
  settings.crop_display = 1;
  OpenShown("large.png", settings);
  const cv::Rect picture = window_->PictureRect();
  ASSERT_GT(picture.width, 0);
  // The crop starts at x 300. Dragging the pointer 100 px right must lower it, so the crop moves
  // opposite to the pointer.
  window_->Sources().At(0)->fit.crop_start_x = 300;
  Drag({picture.x + 200, picture.y + 100}, {picture.x + 300, picture.y + 140});
  ASSERT_LT(window_->Sources().At(0)->fit.crop_start_x, 300);
  EXPECT_TRUE(exists("video_settings.json"));
}

}  // namespace
