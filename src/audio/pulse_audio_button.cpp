// One audio source control: widgets, their actions on the source, and the level meter.
#include "audio/pulse_audio_button.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Toggle_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>

#include "audio/audio_system.h"
#include "audio/pulse_microphone.h"
#include "ui/palette.h"
#include "ui/my_button.h"
#include "ui/interface_scale.h"
#include "ui/scale_widgets.h"

namespace {

// Each widget given these callbacks is created between the Fl_Group constructor and end(), so its
// parent is this control; the cast is unchecked.
PulseAudioButton* control_of(Fl_Widget* w) { return static_cast<PulseAudioButton*>(w->parent()); }

void label_cb(Fl_Widget* w, void*) { control_of(w)->ShowLabelEditor(); }
void label_input_cb(Fl_Widget* w, void*) { control_of(w)->FinishLabelEdit(); }
// The toggle's new value drives SetSelected, which also starts or stops the source.
void select_cb(Fl_Widget* w, void*) {
  control_of(w)->SetSelected(static_cast<Fl_Button*>(w)->value() != 0);
}
void effects_cb(Fl_Widget* w, void*) { control_of(w)->EffectsToggled(); }
void repeat_cb(Fl_Widget* w, void*) { control_of(w)->RepeatToggled(); }
void remove_cb(Fl_Widget* w, void*) { control_of(w)->RemoveClicked(); }
void volume_cb(Fl_Widget* w, void*) { control_of(w)->VolumeChanged(); }

// Returns `b`, so a button can be created and styled in one expression.
Fl_Button* styled(Fl_Button* b, const char* tip) {
  b->tooltip(tip);
  b->labelsize(10);
  b->box(FL_FLAT_BOX);
  b->color(kSlotDarkGray);
  b->selection_color(kSlotDarkBlue);
  b->labelcolor(kSlotForeground);
  return b;
}

// Range 0 to 1, starting at 0.5 like MicrophoneSettings' default volumes; a slider_size of 4 / w
// makes the knob about 4 pixels wide.
Fl_Slider* volume_slider(int x, int y, int w, const char* tip) {
  auto* s = new Fl_Slider(x, y, w, 10);
  s->type(FL_HOR_FILL_SLIDER);
  s->bounds(0.0, 1.0);
  s->slider_size(4.0 / w);
  s->value(0.5);
  s->box(FL_FLAT_BOX);
  s->color(kSlotBackground);
  s->selection_color(kSlotGray);
  s->tooltip(tip);
  s->callback(volume_cb);
  return s;
}

}  // namespace

// The mean of the two volumes times the level, scaled so that 16384 fills the width. For w = 200,
// volumes 0.5 and 0.5 and level 8192: a = 4096, giving 200 × 4096 / 16384 = 50 pixels. The result
// can exceed `w`; DrawMeter stops at the width.
int level_meter_pixels(int w, double volume1, double volume2, double level) {
  const double a = std::fabs((volume1 + volume2) * 0.5 * level);
  return static_cast<int>(w * a / 16384.0);
}

// The same value on a 0 to 255 scale, kept to its low 8 bits: a = 8192 gives 127, which DrawMeter
// mixes as red 127, green 128.
int level_meter_red(double volume1, double volume2, double level) {
  const double a = std::fabs((volume1 + volume2) * 0.5 * level);
  return static_cast<int>(a * 255.0 / 16384.0) & 255;
}

// `mic_` is created before the widgets because the repeat switch's visibility depends on it. The
// label button and its input share one rectangle, and only one is shown at a time.
PulseAudioButton::PulseAudioButton(AudioSystem* system, const std::string& name, int rate, int channels, int x,
                                   int y, int w, int h, const std::string& label)
    : Fl_Group(x, y, w, h), system_(system), label_(label) {
  box(FL_FLAT_BOX);
  color(kSlotBackground);
  name_repeated_group(this, "Audio Source " + name);
  mic_ = std::make_shared<PulseMicrophone>(system, name, rate, channels);

  label_button = styled(new MyButton(x, y, w - 18, 18), "Edit the audio source's label");
  label_button->copy_label(label_.c_str());
  label_button->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
  label_button->callback(label_cb);
  label_input = new Fl_Input(x, y, w - 18, 18);
  label_input->textsize(10);
  label_input->tooltip("Edit the audio source's label");
  label_input->when(FL_WHEN_ENTER_KEY_ALWAYS);
  label_input->callback(label_input_cb);
  label_input->hide();
  remove_button = styled(new MyButton(x + w - 16, y, 16, 18, "x"), "Remove this audio source");
  remove_button->callback(remove_cb);

  select_button = styled(new MyToggleButton(x, y + 20, 60, 18, "Select"),
                         "Select this audio source for the mix and recordings");
  select_button->callback(select_cb);
  effects_button = styled(new MyToggleButton(x + 62, y + 20, 20, 18, "E"), "Show the audio effects of this source");
  effects_button->callback(effects_cb);
  repeat_button = styled(new MyToggleButton(x + 84, y + 20, 20, 18, "r"), "Repeat the sound file at its end");
  repeat_button->callback(repeat_cb);
  // Repeating is read only when decoding a sound file, so the switch is hidden for a source that
  // opened as a record stream.
  if (mic_->is_microphone) repeat_button->hide();

  volume1_slider = volume_slider(x, y + 42, w, "Volume of the left channel (or of the only one)");
  volume2_slider = volume_slider(x, y + 54, w, "Volume of the right channel");
  ShowSecondVolume(channels != 1);
  end();
  scale_widget_tree(this);  // built in interface units
  // Set after scale_widget_tree; SetSelected changes it from then on.
  select_button->labelcolor(kSlotGray);  // the switch starts off
}

PulseAudioButton::~PulseAudioButton() = default;

void PulseAudioButton::SetLabel(const std::string& label) {
  label_ = label;
  label_button->copy_label(label_.c_str());
  label_button->redraw();
}

bool PulseAudioButton::Selected() const { return select_button->value() != 0; }

// Selecting clears `stopped` and calls Record; deselecting calls Stop. The gray label marks the
// switch as off, except with a transparent interface.
void PulseAudioButton::SetSelected(bool on) {
  select_button->value(on ? 1 : 0);
  if (on) {
    mic_->stopped = 0;
    mic_->Record();
    select_button->labelcolor(kSlotForeground);
  } else {
    mic_->Stop();
    const bool transparent = system_ && system_->TransparentInterface();
    select_button->labelcolor(transparent ? kSlotForeground : kSlotGray);
  }
  select_button->redraw();
}

// Sets the source and the sliders together; setting an FLTK value does not fire the slider
// callback.
void PulseAudioButton::SetVolumes(double v1, double v2) {
  mic_->volume1 = v1;
  mic_->volume2 = v2;
  volume1_slider->value(v1);
  volume2_slider->value(v2);
}

void PulseAudioButton::ShowSecondVolume(bool stereo) {
  if (stereo) volume2_slider->show();
  else volume2_slider->hide();
}

// Both sliders are read whichever one moved, so the hidden second slider still sets volume2.
void PulseAudioButton::VolumeChanged() {
  mic_->volume1 = volume1_slider->value();
  mic_->volume2 = volume2_slider->value();
}

void PulseAudioButton::RepeatToggled() { mic_->repeating = repeat_button->value() ? 1 : 0; }

void PulseAudioButton::EffectsToggled() {
  if (system_) system_->ShowEffects(this, effects_button->value() != 0);
}

void PulseAudioButton::ShowLabelEditor() {
  label_input->value(label_.c_str());
  label_button->hide();
  label_input->show();
  label_input->take_focus();
}

// Reached on every Enter press, changed or not, because of FL_WHEN_ENTER_KEY_ALWAYS.
void PulseAudioButton::FinishLabelEdit() {
  SetLabel(label_input->value());
  label_input->hide();
  label_button->show();
}

void PulseAudioButton::RemoveClicked() {
  if (system_) system_->RemoveControl(this);
}

int PulseAudioButton::handle(int event) {
  // A right press belongs to no one here (and must not reach the main window's menu).
  if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) return 1;
  return Fl_Group::handle(event);
}

// `peak` is only ever raised here. A mark `mark` pixels wide is drawn every `step` pixels up to n,
// and the colour runs from green toward red as the level grows.
void PulseAudioButton::DrawMeter() {
  const double v1 = mic_->volume1, v2 = mic_->volume2, level = mic_->level;
  const int n = level_meter_pixels(w(), v1, v2, level);
  if (n > peak) peak = n;
  const int k = level_meter_red(v1, v2, level);
  const int bar = ui_px(5), step = std::max(2, ui_px(3)), mark = std::max(1, ui_px(2));
  const int by = y() + h() - bar;
  fl_rectf(x(), by, w(), bar, kSlotBackground);
  fl_color(static_cast<uchar>(k), static_cast<uchar>(255 - k), 0);
  for (int offset = 0; offset < n && offset < w(); offset += step) fl_rectf(x() + offset, by, mark, bar);
  // Keeps the square peak marker inside the control: with w = 200, bar = 5 and peak = 250 it is
  // drawn at x + 195.
  const int px = x() + (peak < w() - bar ? peak : w() - bar);
  fl_rectf(px, by, bar, bar, kSlotRed);
}

// The meter is drawn after the children, so it overwrites the bottom strip.
void PulseAudioButton::draw() {
  Fl_Group::draw();
  DrawMeter();
}
