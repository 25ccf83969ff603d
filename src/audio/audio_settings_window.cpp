// The audio settings dialog; it edits the audio system's settings and never holds its own copy.
#include "audio/audio_settings_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Value_Slider.H>

#include <string>

#include "audio/audio_system.h"
#include "ui/palette.h"
#include "ui/my_button.h"
#include "ui/my_slider.h"
#include "ui/scale_widgets.h"

// These are the rate menu's twelve entries in menu order; index 8 is 44100.
const int kAudioRates[kAudioRateChoices] = {8000,  9600,  11025, 12000, 16000, 22050,
                                            24000, 32000, 44100, 48000, 88200, 192000};
// This maps the display menu's index to display bits. The menu order is None, Amplitude,
// Frequency, Both, so index 1 stores 2 (amplitude) and index 2 stores 1 (frequency).
const int kAudioDisplayValues[4] = {0, 2, 1, 3};

namespace {

// A button's window() is the dialog. close_cb is the window's own callback, so it receives the
// dialog itself, and closing the window acts as Cancel.
AudioSettingsWindow* window_of(Fl_Widget* w) { return static_cast<AudioSettingsWindow*>(w->window()); }
void accept_cb(Fl_Widget* w, void*) { window_of(w)->Accept(); }
void cancel_cb(Fl_Widget* w, void*) { window_of(w)->Cancel(); }
void close_cb(Fl_Widget* w, void*) { static_cast<AudioSettingsWindow*>(w)->Cancel(); }

Fl_Choice* choice(int y, const char* label, const char* tip) {
  auto* c = new Fl_Choice(100, y, 120, 22, label);
  c->tooltip(tip);
  c->labelsize(12);
  c->textsize(12);
  c->labelcolor(kSlotForeground);
  return c;
}

}  // namespace

AudioSettingsWindow::AudioSettingsWindow(AudioSystem* system)
    : DragWindow(230, 174, "Audio Settings Window"), system_(system) {
  color(kSlotBackground);
  auto* title = new Fl_Box(0, 0, 230, 20, "Audio Settings");
  title->labelcolor(kSlotForeground);
  title->labelsize(13);
  rate_choice = choice(22, "Sample Rate", "Sample rate of every audio stream and of the mixer");
  for (int rate : kAudioRates) rate_choice->add(std::to_string(rate).c_str());
  // Index 8 of kAudioRates is 44100, the default rate.
  rate_choice->value(8);  // 44100
  channels_choice = choice(46, "Channels", "Mono or stereo sound");
  channels_choice->add("Mono");
  channels_choice->add("Stereo");
  display_choice = choice(70, "Display", "Audio graph over the displayed picture");
  for (const char* name : {"None", "Amplitude", "Frequency", "Both"}) display_choice->add(name);
  direct_mix_button = new MyLightButton(10, 96, 210, 20, "Direct Mix Incendentals");
  direct_mix_button->tooltip("Mix the sound clips being played into the recording");
  direct_mix_button->labelsize(12);
  volume_slider = new MySlider(100, 120, 120, 20, "Incidental Volume", 0.5);
  volume_slider->type(FL_HOR_NICE_SLIDER);
  volume_slider->bounds(0.0, 1.0);
  volume_slider->step(0.1);
  volume_slider->align(FL_ALIGN_LEFT);
  volume_slider->labelsize(12);
  volume_slider->labelcolor(kSlotForeground);
  volume_slider->tooltip("Volume of the sound clips");
  accept_button = new MyButton(10, 146, 100, 22, "Accept");
  accept_button->tooltip("Use these settings and save them");
  accept_button->callback(accept_cb);
  cancel_button = new MyButton(120, 146, 100, 22, "Cancel");
  cancel_button->tooltip("Close without changing anything");
  cancel_button->callback(cancel_cb);
  end();
  // Scaling runs after all children exist, since every coordinate above is in interface units.
  scale_widget_tree(this);
  callback(close_cb);
  border(0);
}

// Sets the menus to the system's current settings. A rate or display value not found in the tables
// leaves that menu at its previous choice. The rate and channels menus are greyed out while
// encoder_state is 1 or more.
void AudioSettingsWindow::Reflect() {
  const AudioSettings& s = system_->settings;
  for (int i = 0; i < kAudioRateChoices; ++i)
    if (kAudioRates[i] == s.sample_rate) rate_choice->value(i);
  channels_choice->value(s.channels == 1 ? 0 : 1);
  for (int i = 0; i < 4; ++i)
    if (kAudioDisplayValues[i] == s.display) display_choice->value(i);
  direct_mix_button->value(s.direct_mix ? 1 : 0);
  volume_slider->value(s.incidental_volume);
  if (system_->encoder_state.load() >= 1) {
    rate_choice->deactivate();
    channels_choice->deactivate();
  } else {
    rate_choice->activate();
    channels_choice->activate();
  }
}

void AudioSettingsWindow::Accept() {
  AudioSettings& s = system_->settings;
  // value() is -1 when no entry is chosen; the current rate and display are then kept.
  const int rate = rate_choice->value() >= 0 ? kAudioRates[rate_choice->value()] : s.sample_rate;
  // Index 0 is Mono; any other index, including -1, gives stereo.
  const int channels = channels_choice->value() == 0 ? 1 : 2;
  const int display = display_choice->value() >= 0 ? kAudioDisplayValues[display_choice->value()] : s.display;
  // A changed display restarts the 200-draw timer that draw_audio_graph counts down while it shows
  // the mode's name.
  if (display != s.display) s.display_timer = 200;
  s.display = display;
  s.direct_mix = direct_mix_button->value() ? 1 : 0;
  s.incidental_volume = volume_slider->value();
  // Rate and channels are not written here; they go to ChangeFormat after SettingsChanged has seen
  // the other fields. The file is saved last, so it holds the settings as they stand after the
  // format change.
  system_->SettingsChanged();
  system_->ChangeFormat(rate, channels);
  system_->SaveAudioSettings("audio_settings.json");
  hide();
}

// Nothing was written to the settings, so Cancel only hides the dialog; the next Reflect loads the
// settings again.
void AudioSettingsWindow::Cancel() { hide(); }

