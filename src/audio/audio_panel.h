// The sliding audio panel: the monitor, mute, bind, set and settings buttons and, beside them, up to
// 20 audio source controls in three rows of seven.
#pragma once
#include <FL/Fl_Group.H>

#include <vector>

class AudioSystem;
class Fl_Button;
class PulseAudioButton;

constexpr int kAudioControlWidth = 150, kAudioControlHeight = 66;
constexpr int kAudioControlStepX = 155, kAudioControlStepY = 68;
constexpr int kAudioPanelColumns = 7, kAudioPanelRows = 3;
constexpr int kAudioPanelPlaced = 20;
constexpr int kAudioPanelButtonsWidth = 160, kAudioPanelEmptyHeight = 71;

class AudioPanel : public Fl_Group {
 public:
  AudioPanel(AudioSystem* system, int x, int y, int w, int h);

  // Places the first 20 controls in the grid (children of the panel) and hides the rest; with none
  // the panel shrinks to the buttons.
  void PlaceControls(const std::vector<PulseAudioButton*>& controls);
  // Where control `index` of the grid goes.
  int ControlX(int index) const;
  int ControlY(int index) const;

  Fl_Button* monitor_button = nullptr;
  Fl_Button* mute_button = nullptr;
  Fl_Button* bind_button = nullptr;
  Fl_Button* save_button = nullptr;
  Fl_Button* load_button = nullptr;
  Fl_Button* settings_button = nullptr;

  int full_w, full_h;  // the size the panel was built with

 private:
  AudioSystem* system_;
};
