// The control of one audio source in the audio panel: its label (editable), the "Select" switch, the
// effects toggle, two volume sliders, the repeat toggle for files, the remove button and a level meter.
// It creates and owns its audio source.
#pragma once
#include <FL/Fl_Group.H>

#include <memory>
#include <string>

class AudioSystem;
class Fl_Button;
class Fl_Input;
class Fl_Slider;
class PulseMicrophone;

class PulseAudioButton : public Fl_Group {
 public:
  PulseAudioButton(AudioSystem* system, const std::string& name, int rate, int channels, int x, int y, int w,
                   int h, const std::string& label);
  ~PulseAudioButton() override;

  void draw() override;
  int handle(int event) override;

  const std::shared_ptr<PulseMicrophone>& Mic() const { return mic_; }
  const std::string& Label() const { return label_; }
  void SetLabel(const std::string& label);

  // The "Select" switch as if clicked: on starts the source (Record), off stops it.
  void SetSelected(bool on);
  bool Selected() const;
  // Volume sliders and source volumes together.
  void SetVolumes(double v1, double v2);
  // Shows the second volume slider only in stereo.
  void ShowSecondVolume(bool stereo);

  void ShowLabelEditor();
  void FinishLabelEdit();
  void RemoveClicked();
  void EffectsToggled();
  void RepeatToggled();
  void VolumeChanged();

  int peak = 0;  // the level meter's peak mark, in pixels

  Fl_Button* label_button = nullptr;
  Fl_Input* label_input = nullptr;
  Fl_Button* select_button = nullptr;
  Fl_Button* effects_button = nullptr;
  Fl_Button* repeat_button = nullptr;
  Fl_Button* remove_button = nullptr;
  Fl_Slider* volume1_slider = nullptr;
  Fl_Slider* volume2_slider = nullptr;

 private:
  void DrawMeter();
  AudioSystem* system_;
  std::shared_ptr<PulseMicrophone> mic_;
  std::string label_;
};

// The level meter's geometry: bar length in pixels for width `w`, gains and level, and its colour
// component k (red = k, green = 255 - k).
int level_meter_pixels(int w, double volume1, double volume2, double level);
int level_meter_red(double volume1, double volume2, double level);
