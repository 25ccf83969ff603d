// The "Audio Settings" window: sample rate, channels, graph display, direct mixing of clips and their
// volume. Built hidden at start-up; accepting saves "audio_settings.json" and rebuilds the audio when
// the rate or the channel count changed.
#pragma once
#include "ui/drag_window.h"

class AudioSystem;
class Fl_Button;
class Fl_Choice;
class Fl_Light_Button;
class Fl_Value_Slider;

constexpr int kAudioRateChoices = 12;
extern const int kAudioRates[kAudioRateChoices];
// Display choices in menu order ("None", "Amplitude", "Frequency", "Both") and their values.
extern const int kAudioDisplayValues[4];

class AudioSettingsWindow : public DragWindow {
 public:
  explicit AudioSettingsWindow(AudioSystem* system);

  // Shows the current values; the rate and channel choices are disabled while an encoder is active.
  void Reflect();
  void Accept();
  void Cancel();

  Fl_Choice* rate_choice = nullptr;
  Fl_Choice* channels_choice = nullptr;
  Fl_Choice* display_choice = nullptr;
  Fl_Light_Button* direct_mix_button = nullptr;
  Fl_Value_Slider* volume_slider = nullptr;
  Fl_Button* accept_button = nullptr;
  Fl_Button* cancel_button = nullptr;

 private:
  AudioSystem* system_;
};
