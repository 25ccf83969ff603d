// The audio panel in-process: source controls with labels, selection, removal, volume sliders in mono
// and stereo, the level meter's pixels, the monitor, mute and bind buttons, the settings window with
// its reset rule, microphone set files (JSON and binary records), --select_audio, and the audio graph.
#include <gtest/gtest.h>

#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/fl_draw.H>
#include <cjson/cJSON.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../system/test_audio_support.h"
#include "audio/audio_graph.h"
#include "audio/audio_panel.h"
#include "audio/audio_settings_window.h"
#include "audio/audio_system.h"
#include "audio/microphone_records.h"
#include "audio/pulse_audio_button.h"
#include "audio/pulse_microphone.h"
#include "audio/pulse_mixer.h"
#include "common/json_file.h"
#include "sources/camera.h"
#include "ui/fl_palette.h"
#include "ui/palette.h"

namespace {

// Captured pixels are compared by their three colour channels. The ints are filled from unsigned
// bytes, so each stays in 0..255 and can also be built from palette values.
struct Pixel {
  int r, g, b;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
// Lets gtest print a failing Pixel as "r,g,b" rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const Pixel& p) { return os << p.r << "," << p.g << "," << p.b; }

// Reads the whole file into a string. A file that cannot be opened gives an empty string, because
// streaming a failed buffer only sets the output stream's fail bit.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class AudioPanelGui : public ::testing::Test {
 protected:
  // Skips when there is no X display. Each test then runs inside a fresh directory under /tmp, so
  // relative files such as audio_settings.json, set.json and the WAV clips are written and read
  // only there. The previous directory is kept so TearDown can return to it.
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    fl_open_display();
    apply_palette_to_fltk(default_palette(false));
    char name[] = "/tmp/tavrik-audio-gui.XXXXXX";
    dir_ = mkdtemp(name);
    old_dir_ = get_current_dir_name();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Two one-second stereo clips at 44100 Hz, each 44100 frames times 2 channels of a constant
    // sample: 4000 in a.wav and -2000 in b.wav. They give the tests sources without any audio
    // device.
    audio_test::write_wav("a.wav", 44100, 2, std::vector<int16_t>(44100 * 2, 4000));
    audio_test::write_wav("b.wav", 44100, 2, std::vector<int16_t>(44100 * 2, -2000));
  }
  // The window is deleted first, and Fl::wait(0) runs pending FLTK work such as deferred
  // deletions. Only then is the directory left and removed.
  void TearDown() override {
    delete window_;
    window_ = nullptr;
    Fl::wait(0);
    if (!old_dir_.empty() && chdir(old_dir_.c_str()) != 0) ADD_FAILURE();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Builds the main window with device scans off, the audio panel retained, a 64x36 preferred
  // video size and the given audio and video sources. It waits at most 200 rounds of 10 ms for the
  // first drawn frame, so it returns after about two seconds even if nothing is ever drawn.
  MyWin* Open(std::vector<std::string> audio_sources, std::vector<std::string> sources = {}) {
    StartSettings settings;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.retain_audio = 1;
    settings.preferred_width = 64;
    settings.preferred_height = 36;
    settings.sources = std::move(sources);
    settings.audio_sources = std::move(audio_sources);
    window_ = new MyWin(1900, 700, "Tavrik", settings, false);
    window_->end();
    window_->show();
    for (int i = 0; i < 200 && !window_->frame_drawn; ++i) Fl::wait(0.01);
    return window_;
  }
  // Both helpers assume Open has run. Control uses at(), so an index past the last control throws
  // rather than reading past the vector.
  AudioSystem& Audio() { return *window_->Audio(); }
  PulseAudioButton* Control(int i) { return Audio().Controls().at(static_cast<size_t>(i)); }

  // Clearing frame_drawn before the redraw makes the wait last until a new frame is drawn, so the
  // read-back shows values set just before the call. The buffer covers the whole window as
  // row-major RGB, three bytes per pixel.
  std::vector<unsigned char> Capture() {
    window_->frame_drawn = 0;
    window_->redraw();
    for (int i = 0; i < 200 && !window_->frame_drawn; ++i) Fl::wait(0.01);
    Fl::flush();
    window_->make_current();
    std::vector<unsigned char> pixels(static_cast<size_t>(window_->w() * window_->h() * 3));
    fl_read_image(pixels.data(), 0, 0, window_->w(), window_->h());
    return pixels;
  }
  // Offset of (x, y) in a Capture buffer. For the 1900-wide window, (2, 1) is at (1*1900 + 2)*3 =
  // 5706.
  Pixel At(const std::vector<unsigned char>& p, int x, int y) {
    const unsigned char* q = &p[static_cast<size_t>((y * window_->w() + x) * 3)];
    return {q[0], q[1], q[2]};
  }

  std::string dir_, old_dir_;
  MyWin* window_ = nullptr;
};

// "missing_device" cannot be opened, so only the two WAV files get controls. The bracketed alias
// becomes the label, while the microphone's name stays the bare file name.
TEST_F(AudioPanelGui, ControlsShowInThePanelWithTheirLabels) {
  Open({"a.wav[alias=Alpha]", "b.wav", "missing_device"});
  ASSERT_EQ(Audio().Controls().size(), 2u) << "the unusable device is removed";
  AudioPanel* panel = Audio().Panel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->visible()) << "retained on screen";
  EXPECT_EQ(panel->x(), 600);
  EXPECT_EQ(Control(0)->Label(), "Alpha");
  EXPECT_EQ(Control(0)->Mic()->name, "a.wav");
  EXPECT_EQ(Control(1)->Label(), "b wav");
  EXPECT_EQ(Control(0)->parent(), panel);
  EXPECT_EQ(Control(0)->x(), panel->ControlX(0));
  EXPECT_EQ(Control(1)->x(), panel->ControlX(1));
  EXPECT_TRUE(Control(0)->repeat_button->visible()) << "files may repeat";
  EXPECT_TRUE(Control(0)->volume2_slider->visible()) << "stereo";
  EXPECT_EQ(Control(0)->Mic()->volume1.load(), 0.5);
  EXPECT_EQ(Control(0)->volume1_slider->value(), 0.5);
  EXPECT_EQ(Audio().Microphones().Count(), 2);
  EXPECT_EQ(Audio().audio, 1);
  EXPECT_TRUE(Audio().Mixer());
  // Hiding and showing all panels takes the audio panel along.
  window_->HideAllElements();
  EXPECT_FALSE(panel->visible());
  window_->ShowAllElements();
  EXPECT_TRUE(panel->visible());
}

// With no sources the panel's size comes from the two constants alone.
TEST_F(AudioPanelGui, WithoutSourcesThePanelShrinksToItsButtons) {
  Open({});
  EXPECT_EQ(Audio().Panel()->w(), kAudioPanelButtonsWidth);
  EXPECT_EQ(Audio().Panel()->h(), kAudioPanelEmptyHeight);
  EXPECT_TRUE(Audio().Mixer()) << "direct encoding: the mixer and its threads run without sources";
}

// A source starts stopped. Pressing select starts it unpaused and counts it as active, and
// releasing select stops it again. Setting a widget's value and then calling do_callback plays the
// part of a user's change without any events.
TEST_F(AudioPanelGui, SelectRepeatVolumeAndLabelEditing) {
  Open({"a.wav"});
  PulseAudioButton* c = Control(0);
  EXPECT_EQ(c->Mic()->stopped, 1);
  c->select_button->value(1);
  c->select_button->do_callback();
  EXPECT_EQ(c->Mic()->stopped, 0);
  EXPECT_EQ(c->Mic()->paused, 0);
  EXPECT_EQ(Audio().CountActiveMics(), 1);
  c->select_button->value(0);
  c->select_button->do_callback();
  EXPECT_EQ(c->Mic()->stopped, 1);
  EXPECT_EQ(Audio().CountActiveMics(), 0);

  c->repeat_button->value(1);
  c->repeat_button->do_callback();
  EXPECT_EQ(c->Mic()->repeating, 1);
  c->volume1_slider->value(0.2);
  c->volume1_slider->do_callback();
  c->volume2_slider->value(0.9);
  c->volume2_slider->do_callback();
  EXPECT_DOUBLE_EQ(c->Mic()->volume1, 0.2);
  EXPECT_DOUBLE_EQ(c->Mic()->volume2, 0.9);

  // The label button hides itself and shows an input. Committing the input stores the text and
  // brings the button back with the new label.
  c->label_button->do_callback();
  EXPECT_TRUE(c->label_input->visible());
  EXPECT_FALSE(c->label_button->visible());
  c->label_input->value("Renamed");
  c->label_input->do_callback();
  EXPECT_EQ(c->Label(), "Renamed");
  EXPECT_TRUE(c->label_button->visible());
  EXPECT_STREQ(c->label_button->label(), "Renamed");
}

// The weak pointer watches the first source without keeping it alive, so its expiry shows that the
// control's removal destroyed the source.
TEST_F(AudioPanelGui, RemoveButtonDeletesTheControlAndEmptiesItsEntry) {
  Open({"a.wav", "b.wav"});
  std::weak_ptr<PulseMicrophone> first = Control(0)->Mic();
  PulseAudioButton* second = Control(1);
  Control(0)->remove_button->do_callback();
  Fl::wait(0.05);  // the deferred deletion
  ASSERT_EQ(Audio().Controls().size(), 1u);
  EXPECT_EQ(Control(0), second);
  EXPECT_EQ(second->x(), Audio().Panel()->ControlX(0)) << "the remaining controls move up";
  // The table still counts two entries: slot 0 is emptied to nullptr, and the second entry does
  // not move down.
  EXPECT_EQ(Audio().Microphones().Count(), 2) << "entries are never reused";
  EXPECT_EQ(Audio().Microphones().At(0), nullptr);
  EXPECT_TRUE(first.expired()) << "the source is destroyed with its control";
}

TEST_F(AudioPanelGui, MonoHidesTheSecondVolume) {
  // The settings file is written before Open so the mono setting is in force when the sources
  // open. With one channel the mixer's block length is 1024.
  std::ofstream("audio_settings.json") << "{\"audio channels\": 1}";
  Open({"a.wav"});
  EXPECT_EQ(Audio().settings.channels, 1);
  EXPECT_FALSE(Control(0)->volume2_slider->visible());
  EXPECT_EQ(Control(0)->Mic()->number_of_channels, 1);
  EXPECT_EQ(Audio().Mixer()->block_length, 1024);
}

TEST_F(AudioPanelGui, LevelMeterShowsTheWeightedLevel) {
  Open({"a.wav"});
  PulseAudioButton* c = Control(0);
  c->Mic()->level = 16384;  // with volumes 0.5 and 0.5: 75 of 150 pixels
  auto pixels = Capture();
  // The meter is checked along the control's second-lowest pixel row.
  const int y = c->y() + c->h() - 2;
  EXPECT_EQ(At(pixels, c->x(), y), (Pixel{127, 128, 0}));
  EXPECT_EQ(At(pixels, c->x() + 2, y), (Pixel{0, 0, 0})) << "bars are 2 pixels every 3";
  EXPECT_EQ(At(pixels, c->x() + 72, y), (Pixel{127, 128, 0}));
  EXPECT_EQ(At(pixels, c->x() + 77, y), (Pixel{200, 0, 0})) << "the peak mark";
  EXPECT_EQ(At(pixels, c->x() + 100, y), (Pixel{0, 0, 0}));
  // peak holds the bar length of 75 pixels. Once level drops to 0 the bar empties, but the mark at
  // x + 77 stays.
  EXPECT_EQ(c->peak, 75);
  c->Mic()->level = 0;
  pixels = Capture();
  EXPECT_EQ(At(pixels, c->x(), y), (Pixel{0, 0, 0}));
  EXPECT_EQ(At(pixels, c->x() + 77, y), (Pixel{200, 0, 0})) << "the peak mark stays";
}

// Each button's label names what its next press will do: while monitoring it reads "Stop
// Monitoring Audio", and while muted it reads "Unmute Audio".
TEST_F(AudioPanelGui, MonitorAndMuteButtonsNameTheirNextAction) {
  Open({"a.wav"});
  AudioPanel* panel = Audio().Panel();
  PulseMixer* mixer = Audio().Mixer();
  panel->monitor_button->do_callback();
  EXPECT_EQ(mixer->monitor, 1);
  EXPECT_STREQ(panel->monitor_button->label(), "Stop Monitoring Audio");
  panel->monitor_button->do_callback();
  EXPECT_EQ(mixer->monitor, 0);
  EXPECT_STREQ(panel->monitor_button->label(), "Monitor Audio");

  int encoders_muted = -1;
  // The encoders' mute hook receives the new state. The starting -1 would show that it was never
  // called.
  Audio().outputs.mute_encoders = [&](int mute) { encoders_muted = mute; };
  panel->mute_button->do_callback();
  EXPECT_EQ(mixer->muted, 1);
  EXPECT_EQ(Audio().settings.mute, 1);
  EXPECT_EQ(encoders_muted, 1);
  EXPECT_STREQ(panel->mute_button->label(), "Unmute Audio");
  panel->mute_button->do_callback();
  EXPECT_EQ(mixer->muted, 0);
  EXPECT_EQ(encoders_muted, 0);
  EXPECT_STREQ(panel->mute_button->label(), "Mute Audio");
}

TEST_F(AudioPanelGui, BindingFollowsTheDisplayedCamera) {
  // BoundCount returns -1 for a camera with nothing bound. Scheduled() is called after each
  // display change so the bind button and the selections catch up with the newly displayed camera.
  Open({"a.wav", "b.wav"}, {"blank://10,0,0,255", "blank://0,10,0,255"});
  AudioPanel* panel = Audio().Panel();
  Camera* first = window_->Sources().At(0);
  Camera* second = window_->Sources().At(1);
  window_->DisplayCamera(0);
  window_->Scheduled();
  Control(0)->SetSelected(true);
  panel->bind_button->do_callback();
  EXPECT_STREQ(panel->bind_button->label(), "Unbind Camera");
  EXPECT_STREQ(panel->bind_button->tooltip(), "Remove audio source binding from displayed camera.");
  EXPECT_EQ(Audio().BoundNames(first), std::vector<std::string>{"a.wav"});
  EXPECT_EQ(Audio().BoundCount(second), -1);

  // Another camera: nothing bound there, the label follows it.
  window_->DisplayCamera(1);
  window_->Scheduled();
  EXPECT_STREQ(panel->bind_button->label(), "Bind to Camera");
  Control(0)->SetSelected(false);
  Control(1)->SetSelected(true);
  // Back to the bound camera: exactly its sources are selected.
  window_->DisplayCamera(0);
  window_->Scheduled();
  EXPECT_TRUE(Control(0)->Selected());
  EXPECT_EQ(Control(0)->Mic()->stopped, 0);
  EXPECT_FALSE(Control(1)->Selected());
  EXPECT_EQ(Control(1)->Mic()->stopped, 1);
  EXPECT_STREQ(panel->bind_button->label(), "Unbind Camera");

  // Pressing while the displayed camera is bound removes its binding and restores the bind label
  // and tooltip.
  panel->bind_button->do_callback();
  EXPECT_EQ(Audio().BoundCount(first), -1);
  EXPECT_STREQ(panel->bind_button->label(), "Bind to Camera");
  EXPECT_STREQ(panel->bind_button->tooltip(), "Bind currently selected audio sources to displayed camera.");

  // A removed camera loses its binding.
  Audio().SetBound(second, {"b.wav"});
  // A binding set directly with SetBound is dropped once its camera is removed and Scheduled()
  // runs.
  window_->RemoveCamera(second);
  window_->Scheduled();
  EXPECT_EQ(Audio().BoundCount(second), -1);
}

// Accepting clip settings (incidental volume, direct mix, display) keeps the same mixer and
// sources. A new sample rate destroys both and reopens the sources at that rate. In both cases the
// settings file is rewritten whole.
TEST_F(AudioPanelGui, SettingsWindowResetsOnlyForRateOrChannels) {
  Open({"a.wav", "b.wav"});
  Audio().BuildSettingsWindow();
  AudioSettingsWindow* w = Audio().SettingsWindow();
  Audio().ToggleSettingsWindow();
  EXPECT_TRUE(w->shown());
  EXPECT_STREQ(w->rate_choice->text(), "44100");
  EXPECT_STREQ(w->channels_choice->text(), "Stereo");
  EXPECT_STREQ(w->display_choice->text(), "Frequency");
  EXPECT_TRUE(w->rate_choice->active());

  // The mixer pointer and a weak reference to one source tell an in-place update apart from a
  // rebuild.
  PulseMixer* before = Audio().Mixer();
  std::weak_ptr<PulseMicrophone> old_source = Control(0)->Mic();
  w->volume_slider->value(0.3);
  w->direct_mix_button->value(0);
  w->display_choice->value(3);  // "Both"
  w->accept_button->do_callback();
  EXPECT_FALSE(w->visible());
  EXPECT_EQ(Audio().Mixer(), before) << "no reset for the clip settings";
  EXPECT_FALSE(old_source.expired());
  EXPECT_EQ(Audio().settings.display, 3);
  // Choosing display 3 also sets display_timer to 200. The graph test below shows this timer
  // counting down once per drawing.
  EXPECT_EQ(Audio().settings.display_timer, 200);
  EXPECT_DOUBLE_EQ(Audio().IncidentalVolume(), 0.3);
  EXPECT_EQ(read_text("audio_settings.json"),
            "{\n\t\"audio sample rate\": 44100,\n\t\"audio channels\": 2,\n\t\"audio display\": 3,\n"
            "\t\"audio direct mix\": 0,\n\t\"audio incidental volume\": 0.300000\n}\n");

  // Direct mix is turned on again so the check after the rate change can show the reset turning it
  // off.
  Audio().settings.direct_mix = 1;
  Audio().ToggleSettingsWindow();
  w->rate_choice->value(9);  // 48000
  w->accept_button->do_callback();
  ASSERT_TRUE(Audio().Mixer());
  EXPECT_TRUE(old_source.expired()) << "a new rate rebuilds the audio";
  EXPECT_EQ(Audio().Mixer()->rate, 48000);
  ASSERT_EQ(Audio().Controls().size(), 2u) << "the sources are opened again";
  EXPECT_EQ(Control(0)->Mic()->sample_rate, 48000);
  EXPECT_EQ(Audio().settings.direct_mix, 0) << "the reset turns direct mixing of clips off";
  EXPECT_NE(read_text("audio_settings.json").find("\"audio sample rate\": 48000,"), std::string::npos);

  // With encoder_state set, reopening the window leaves the rate and channel choices inactive, and
  // Cancel only hides the window.
  Audio().encoder_state = 1;
  Audio().ToggleSettingsWindow();
  EXPECT_FALSE(w->rate_choice->active()) << "not while an encoder runs";
  EXPECT_FALSE(w->channels_choice->active());
  w->cancel_button->do_callback();
  EXPECT_FALSE(w->visible());
}

// The JSON set keeps each microphone's full record. After ClearControls, loading recreates both
// controls and applies every field, with volumes 0.25 and 0.75 coming back. The label returns as
// the file name rather than the alias.
TEST_F(AudioPanelGui, MicrophoneSetsSaveAndLoadWholeRecords) {
  Open({"a.wav[alias=Alpha]", "b.wav"});
  Control(0)->SetVolumes(0.25, 0.75);
  ASSERT_EQ(Audio().SaveMicrophones("set.json"), 0);
  JsonDoc doc;
  ASSERT_EQ(read_json_file("set.json", doc), JsonReadStatus::Ok);
  EXPECT_EQ(microphone_names(doc.get()), (std::vector<std::string>{"a.wav", "b.wav"}));
  const std::string text = read_text("set.json");
  EXPECT_NE(text.find("\t\t\t\"volume1\": 0.250000,\n"), std::string::npos) << text;

  Audio().ClearControls();
  EXPECT_TRUE(Audio().Controls().empty());
  ASSERT_EQ(Audio().LoadMicrophones("set.json"), 0);
  ASSERT_EQ(Audio().Controls().size(), 2u);
  EXPECT_EQ(Control(0)->Label(), "a.wav") << "name and label";
  EXPECT_EQ(Control(0)->Mic()->volume1.load(), 0.25) << "the whole record is applied";
  EXPECT_EQ(Control(0)->Mic()->volume2.load(), 0.75);

  // A truncated file makes LoadMicrophones return -1, print the parser error and leave the two
  // controls as they were. A path under /dev/null cannot be written, so SaveMicrophones returns
  // -1, reports the path on stderr and sets a status message.
  std::ofstream("broken.json") << "{\"Microphones\": [";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Audio().LoadMicrophones("broken.json"), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error: JSON Error before: "), std::string::npos);
  EXPECT_EQ(Audio().Controls().size(), 2u);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Audio().SaveMicrophones("/dev/null/set.json"), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("Error: Cannot write /dev/null/set.json", 0), 0u);
  EXPECT_EQ(window_->StatusMessage(), "Error: Cannot open file.");
}

// For each source, the encoded record is followed by its encoded plugin names. A record whose name
// matches an open source updates it in place, and one that matches none adds a source. Here the
// load returns 2 for the two records.
TEST_F(AudioPanelGui, BinaryRecordsUpdateOrAddSources) {
  Open({"a.wav"});
  MicrophoneSettings update;
  update.name = "a.wav";
  update.volume1 = 0.1;
  update.volume2 = 0.2;
  update.in_use = 1;
  update.reverb = 1;
  // Neither filter name is kept, so FilterCount stays 0.
  update.filter_plugin_names = {"audio_filter_not_registered", "printf"};
  MicrophoneSettings added;
  added.name = "b.wav";
  added.volume1 = 0.7;
  {
    std::ofstream out("mics.bin", std::ios::binary);
    for (const MicrophoneSettings* m : {&update, &added}) {
      const auto r = encode_microphone_record(*m);
      const auto f = encode_plugin_name_fields(m->filter_plugin_names);
      out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
      out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }
  }
  const int fd = ::open("mics.bin", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Audio().LoadMicrophonesBinary(fd), 2);
  ::close(fd);
  ASSERT_EQ(Audio().Controls().size(), 2u) << "the matching record updated the existing source";
  PulseMicrophone& a = *Control(0)->Mic();
  EXPECT_DOUBLE_EQ(a.volume1, 0.1);
  EXPECT_DOUBLE_EQ(Control(0)->volume2_slider->value(), 0.2);
  EXPECT_EQ(a.reverb, 1);
  EXPECT_TRUE(Control(0)->Selected()) << "in use: selected";
  EXPECT_EQ(a.stopped, 0);
  EXPECT_EQ(a.FilterCount(), 0) << "names that are not registered audio filters are refused";
  EXPECT_EQ(Control(1)->Mic()->name, "b.wav");
  EXPECT_DOUBLE_EQ(Control(1)->Mic()->volume1, 0.7);
}

// Three sources, the first and third both a.wav. SelectAudio goes through the controls in order,
// clearing in_use on each until the first whose label matches, and selects that one. With no
// match, every mark is cleared. A control with an empty label is matched by its name, so here the
// third control is selected, not the first labelled Alpha.
TEST_F(AudioPanelGui, SelectAudioSelectsTheFirstMatchAndClearsInUseBeforeIt) {
  Open({"a.wav[alias=Alpha]", "b.wav[alias=Beta]", "a.wav"});
  for (PulseAudioButton* c : Audio().Controls()) c->Mic()->in_use = 1;
  Audio().SelectAudio({"Beta"});
  EXPECT_FALSE(Control(0)->Selected());
  EXPECT_EQ(Control(0)->Mic()->in_use, 0);
  EXPECT_TRUE(Control(1)->Selected());
  EXPECT_EQ(Control(1)->Mic()->in_use, 1);
  EXPECT_EQ(Control(2)->Mic()->in_use, 1) << "sources after the match keep their mark";
  Audio().SelectAudio({"nothing"});
  for (PulseAudioButton* c : Audio().Controls()) EXPECT_EQ(c->Mic()->in_use, 0);
  Control(2)->SetLabel("");
  Audio().SelectAudio({"a.wav"});
  EXPECT_TRUE(Control(2)->Selected()) << "an empty label is matched by the name";
}

// ---- The graph ----

class GraphWindow : public Fl_Double_Window {
 public:
  // A fixed 400x300 window. Its draw clears to black, hands the whole area to draw_audio_graph and
  // counts the drawings so a test can wait for a new one.
  GraphWindow() : Fl_Double_Window(400, 300, "graph") {}
  void draw() override {
    fl_rectf(0, 0, w(), h(), FL_BLACK);
    // The timer is passed by address so the graph can count it down on each drawing.
    draw_audio_graph(0, 0, w(), h(), input, &timer);
    ++draws;
  }
  AudioGraphInput input;
  int timer = 0;
  int draws = 0;
};

// The block holds 1024 stereo frames: left samples 2048 and right samples -1024 throughout.
// Display 3 draws both spectrum and waveform. The spectrum has three values, and the third is
// negative.
TEST(AudioGraphGui, DrawsSpectrumBarsWaveformAndMuting) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
  fl_open_display();
  apply_palette_to_fltk(default_palette(false));
  GraphWindow window;
  std::vector<double> spectrum = {1.0, 0.5, -1.0};
  std::vector<int16_t> block(2048, 0);
  for (int e = 0; e < 1024; ++e) {
    block[2 * e] = 2048;       // 15 pixels up around h - 100
    block[2 * e + 1] = -1024;  // 7 pixels down around h - 60
  }
  window.input.display = 3;
  window.input.have_mixer = true;
  window.input.block = block.data();
  window.input.block_length = 2048;
  window.input.channels = 2;
  window.input.spectrum = spectrum.data();
  window.input.spectrum_count = 3;
  window.timer = 2;
  window.show();
  for (int i = 0; i < 100 && window.draws == 0; ++i) Fl::wait(0.02);
  // grab waits, up to 100 rounds of 20 ms, for the draw count to rise past its value before the
  // redraw. It then reads the 400x300 window as row-major RGB.
  auto grab = [&] {
    const int before = window.draws;
    window.redraw();
    for (int i = 0; i < 100 && window.draws == before; ++i) Fl::wait(0.02);
    Fl::flush();
    window.make_current();
    std::vector<unsigned char> p(400 * 300 * 3);
    fl_read_image(p.data(), 0, 0, 400, 300);
    return p;
  };
  auto at = [](const std::vector<unsigned char>& p, int x, int y) {
    const unsigned char* q = &p[static_cast<size_t>((y * 400 + x) * 3)];
    return Pixel{q[0], q[1], q[2]};
  };
  // Zeroing the timer before the capture keeps the mode name off the pixels being checked.
  window.timer = 0;
  auto p = grab();
  // Bar 0 at x = 200 - 15 = 185, lines from y = 240 upward: line j is (3j, 100 - j, 0).
  EXPECT_EQ(at(p, 185, 239), (Pixel{3, 99, 0}));
  // Line j = 10 stands at y = 230 and gives (3*10, 100 - 10, 0) = (30, 90, 0).
  EXPECT_EQ(at(p, 188, 230), (Pixel{30, 90, 0}));
  // A value of 1.0 draws 64 lines; the top one is j = 63, giving (189, 37, 0).
  EXPECT_EQ(at(p, 191, 240 - 63), (Pixel{189, 37, 0}));
  EXPECT_EQ(at(p, 191, 240 - 64), (Pixel{0, 0, 0})) << "64 lines";
  EXPECT_EQ(at(p, 192, 230), (Pixel{0, 0, 0})) << "7 pixels wide";
  // Bar 1 (odd: blue) is 32 lines high; bar 2 (negative) is not drawn.
  EXPECT_EQ(at(p, 195, 240 - 10), (Pixel{30, 0, 90}));
  // Line j = 31 gives (93, 0, 69): the same 3j and 100 - j rule with green and blue swapped. The
  // value 0.5 draws half of 64 lines.
  EXPECT_EQ(at(p, 195, 240 - 31), (Pixel{93, 0, 69}));
  EXPECT_EQ(at(p, 195, 240 - 32), (Pixel{0, 0, 0}));
  // x = 205 is where bar 2 would start, 10 pixels after bar 1, and it stays black.
  EXPECT_EQ(at(p, 205, 239), (Pixel{0, 0, 0}));
  // Waveform: the left channel 15 pixels up from h - 100, the right one 7 down from h - 60, from x = 200 - 512.
  const Rgb cyan = palette_slot(default_palette(false), kSlotCyan);
  const Rgb yellow = palette_slot(default_palette(false), kSlotHighlight);
  // The left channel fills upward from y = 200: y = 190 and 185 are cyan, and 184 is black. The
  // right channel fills downward from y = 240: y = 245 is yellow, and 248 is black.
  EXPECT_EQ(at(p, 10, 300 - 100 - 10), (Pixel{cyan.r, cyan.g, cyan.b}));
  EXPECT_EQ(at(p, 10, 300 - 100 - 15), (Pixel{cyan.r, cyan.g, cyan.b}));
  EXPECT_EQ(at(p, 10, 300 - 100 - 16), (Pixel{0, 0, 0}));
  EXPECT_EQ(at(p, 10, 300 - 60 + 5), (Pixel{yellow.r, yellow.g, yellow.b}));
  EXPECT_EQ(at(p, 10, 300 - 60 + 8), (Pixel{0, 0, 0}));

  // The display mode's name shows while its timer runs, one frame less per drawing.
  window.timer = 5;
  grab();
  // A grab may draw more than once, so the check only requires that the timer fell and stayed at
  // or above 0.
  EXPECT_LT(window.timer, 5);
  EXPECT_GE(window.timer, 0);
  window.timer = 0;

  // Display 2 lacks the spectrum bit that 3 had. Being muted removes the waveform and draws the
  // word MUTING in the highlight colour, counted inside a 160x40 region near the centre.
  window.input.muted = true;
  window.input.display = 2;
  p = grab();
  EXPECT_EQ(at(p, 10, 300 - 100 - 10), (Pixel{0, 0, 0})) << "no waveform while muted";
  const Rgb yellow2 = palette_slot(default_palette(false), kSlotHighlight);
  int highlighted = 0;
  for (int y = 130; y < 170; ++y)
    for (int x = 120; x < 280; ++x) highlighted += at(p, x, y) == (Pixel{yellow2.r, yellow2.g, yellow2.b});
  EXPECT_GT(highlighted, 50) << "MUTING";
  EXPECT_EQ(at(p, 185, 239), (Pixel{0, 0, 0})) << "no spectrum without its bit";
}

}  // namespace
