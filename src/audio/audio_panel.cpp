// The audio panel's layout and button actions; the actions themselves live in the audio system.
#include "audio/audio_panel.h"

#include <FL/Fl_Button.H>

#include "audio/audio_system.h"
#include "audio/pulse_audio_button.h"
#include "ui/palette.h"
#include "ui/my_button.h"
#include "ui/interface_scale.h"
#include "ui/scale_widgets.h"

namespace {

// Every callback receives the AudioSystem pointer that the constructor passes as user data.
AudioSystem* system_of(void* data) { return static_cast<AudioSystem*>(data); }
void monitor_cb(Fl_Widget*, void* data) { system_of(data)->ToggleMonitor(); }
void mute_cb(Fl_Widget*, void* data) { system_of(data)->ToggleMute(); }
void bind_cb(Fl_Widget*, void* data) { system_of(data)->ToggleBinding(); }
void save_cb(Fl_Widget*, void* data) { system_of(data)->SaveMicrophones(); }
void load_cb(Fl_Widget*, void* data) { system_of(data)->LoadMicrophones(); }
void settings_cb(Fl_Widget*, void* data) { system_of(data)->ToggleSettingsWindow(); }

// All six buttons share this 77 x 22 flat style; their coordinates are in interface units, which
// are scaled later.
Fl_Button* panel_button(int x, int y, const char* label, const char* tip, Fl_Callback* cb, void* data) {
  auto* b = new MyButton(x, y, 77, 22, label);
  b->tooltip(tip);
  b->labelsize(10);
  b->box(FL_FLAT_BOX);
  b->color(kSlotDarkGray);
  b->labelcolor(kSlotForeground);
  b->callback(cb, data);
  return b;
}

}  // namespace

AudioPanel::AudioPanel(AudioSystem* system, int x, int y, int w, int h)
    : Fl_Group(x, y, w, h), full_w(w), full_h(h), system_(system) {
  box(FL_FLAT_BOX);
  color(kSlotBackground);
  // The buttons form two columns at x + 2 and x + 80, in rows 23 units apart.
  monitor_button = panel_button(x + 2, y + 2, "Monitor Audio", "Play the mix on the default output", monitor_cb, system);
  mute_button = panel_button(x + 80, y + 2, "Mute Audio", "Silence the mix and the recorded sound", mute_cb, system);
  bind_button = panel_button(x + 2, y + 25, "Bind to Camera",
                             "Bind currently selected audio sources to displayed camera.", bind_cb, system);
  settings_button = panel_button(x + 80, y + 25, "Audio Settings", "Show or hide the audio settings", settings_cb, system);
  save_button = panel_button(x + 2, y + 48, "Save Sources", "Save the audio sources to a set file", save_cb, system);
  load_button = panel_button(x + 80, y + 48, "Load Sources", "Add the audio sources of a set file", load_cb, system);
  end();
  resizable(nullptr);  // shrinking and growing the panel never moves its children
  // Scaling must come after end(), so that every button is already a child; full_w and full_h are
  // then read again, so that they hold the scaled size PlaceControls restores.
  scale_widget_tree(this);  // built in interface units
  full_w = this->w();
  full_h = this->h();
}

// Controls go into columns of 155 units right of the 160-unit button area, and rows of 68 units;
// for example, index 9 is column 2, row 1, at x + 160 + 310 and y + 2 + 68 units.
int AudioPanel::ControlX(int index) const {
  return x() + ui_px(kAudioPanelButtonsWidth) + (index % kAudioPanelColumns) * ui_px(kAudioControlStepX);
}

int AudioPanel::ControlY(int index) const {
  return y() + ui_px(2) + (index / kAudioPanelColumns) * ui_px(kAudioControlStepY);
}

void AudioPanel::PlaceControls(const std::vector<PulseAudioButton*>& controls) {
  int placed = 0;
  for (PulseAudioButton* c : controls) {
    // The three rows of seven have 21 cells, but only indices 0 to 19 are filled.
    if (placed < kAudioPanelPlaced) {
      // A control is added only when it is not already a child, so repeated calls keep one entry;
      // controls beyond the 20th are taken out of the panel and hidden.
      if (c->parent() != this) add(c);
      c->position(ControlX(placed), ControlY(placed));
      c->show();
      ++placed;
    } else {
      if (c->parent() == this) remove(c);
      c->hide();
    }
  }
  // With no controls the panel shrinks to the 160 x 71-unit button area; otherwise it returns to
  // its built size.
  if (controls.empty()) size(ui_px(kAudioPanelButtonsWidth), ui_px(kAudioPanelEmptyHeight));
  else size(full_w, full_h);
  redraw();
}
