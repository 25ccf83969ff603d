// The "Snapshot Settings" window's controls and callbacks, each writing into the snapshot settings of
// the source displayed when it fires.
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include "settings/snapshot_settings_window.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>

#include "settings/key_table.h"
#include "sources/camera.h"
#include "ui/my_button.h"
#include "ui/my_slider.h"
#include "ui/palette.h"
#include "ui/scale_widgets.h"

// Shown as the label of help_box. FLTK keeps a label's pointer rather than a copy, so the text
// must live as long as the window, which a static string does.
const char* const SnapshotSettingWindow::kHelpText =
    "Insert into the path:\n\n%home = home directory\t\t\t%cwd = current working directory\n%Y = current "
    "year\t\t\t%M = current month\t\t\t%D = current day\n%h = hour\t\t\t\t%m = minute\t\t\t\t%s = second\n%u = "
    "microsecond\t\t\t%U = millisecond\t\t\t%S = current time in seconds\n%frame = recorded frames\t\t%source = "
    "path to video source\n\nSo: \"snapshot_%Y_%M_%D_%h_%m_%s.flv\" will produce "
    "\"snapshot_2024_1_22_13_6_31.flv\" on January 22nd, 2024";

namespace {

// The input's maximum_size is this minus one, so at most 4095 characters are typed. The callback
// caps the stored format by the same value.
constexpr size_t kFilenameCapacity = 4096;  // bytes with the terminator
constexpr int kSliderLeft = 110, kSliderWidth = 420;

// One row of the trigger row. Its position in kTriggers is the snapshot condition value it stands
// for.
struct TriggerButton {
  const char* label;
  const char* tip;
};
const TriggerButton kTriggers[SnapshotSettingWindow::kTriggerCount] = {
    {"Trigger on Button", "Trigger the snapshot when the Snapshot button is selected."},
    {"Trigger on Start", "Trigger a snapshot as soon as the displayed camera is ready."},
    {"Trigger on Record", "Trigger the snapshot when the Record button is selected."},
    {"Continuous", "Trigger the snapshot continuously."},
};

// Every callback's widget lies in this window, and window() returns the nearest enclosing window.
// The trigger buttons sit in an Fl_Group, not a window, so the cast still reaches this object.
SnapshotSettingWindow* owner(Fl_Widget* w) { return static_cast<SnapshotSettingWindow*>(w->window()); }

// Fires on every keystroke and writes into whichever source is displayed at that moment. With no
// displayed source the edit is dropped and the text stays only in the input.
void snapshot_filename_format_cb(Fl_Widget* w, void*) {
  if (Camera* c = owner(w)->Displayed())
    c->detection.snapshot_format = cut_text(static_cast<Fl_Input*>(w)->value(), kFilenameCapacity);
}

// The slider's range is 0 to 60 with step 1, so the int cast drops no fraction.
void snapshot_initial_delay_slider_cb(Fl_Widget* w, void*) {
  if (Camera* c = owner(w)->Displayed())
    c->detection.snapshot_initial_delay = static_cast<int>(static_cast<MySlider*>(w)->value());
}

// Both repeat sliders share this callback because the stored delay combines the two values.
void snapshot_repeat_delay_slider_cb(Fl_Widget* w, void*) { owner(w)->RepeatMoved(); }
void snapshot_trigger_cb(Fl_Widget* w, void*) { owner(w)->TriggerChosen(); }

void snapshot_scale_slider_cb(Fl_Widget* w, void*) {
  if (Camera* c = owner(w)->Displayed()) c->detection.snapshot_scale = static_cast<MySlider*>(w)->value();
}

void hide_window_cb(Fl_Widget* w, void*) { owner(w)->hide(); }

// Builds one horizontal slider 420 wide and 20 high, with its label on the left. It is called only
// while the constructor builds the window, so each slider joins the window. The y argument alone
// sets each row's position.
MySlider* slider(int y, const char* label, double lo, double hi, double step, double default_value, const char* tip,
                 Fl_Callback* cb) {
  auto* s = new MySlider(kSliderLeft, y, kSliderWidth, 20, label, default_value);
  s->type(FL_HOR_NICE_SLIDER);
  s->bounds(lo, hi);
  s->step(step);
  s->align(FL_ALIGN_LEFT);
  s->labelsize(12);
  s->labelcolor(kSlotForeground);
  s->textsize(12);
  s->textcolor(kSlotForeground);
  s->color(kSlotDarkGray);
  s->tooltip(tip);
  s->callback(cb);
  return s;
}

}  // namespace

// Order matters here. The controls are built first and end() closes the window. Scaling then sees
// every child, and Update runs last so the controls show the displayed source's values.
SnapshotSettingWindow::SnapshotSettingWindow(MyWin* window)
    : DragWindow(kX, kY, kWidth, kHeight, "Snapshot Settings"), main_(window) {
  color(kSlotBackground);
  filename_input = new Fl_Input(80, 10, 510, 22, "Filename");
  filename_input->labelsize(12);
  filename_input->labelcolor(kSlotForeground);
  filename_input->textsize(12);
  // The maximum is 4095 characters, which leaves room for the terminator counted in
  // kFilenameCapacity.
  filename_input->maximum_size(static_cast<int>(kFilenameCapacity) - 1);
  filename_input->tooltip(
      "The filename for the image file. Special codes (see below) can be inserted in the path to create dynamic "
      "filenames.");
  // The callback runs on each change, not only on Enter or on leaving the field.
  filename_input->when(FL_WHEN_CHANGED);
  filename_input->callback(snapshot_filename_format_cb);

  help_box = new Fl_Box(10, 38, 580, 150, kHelpText);
  help_box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  help_box->labelsize(10);
  help_box->labelcolor(kSlotForeground);

  // The rows step down by 26 pixels: 196, 222, 248, and then the trigger row at 276.
  initial_delay_slider = slider(196, "Initial Delay", 0, 60, 1, 0, "How long to wait before the snapshot is triggered.",
                                snapshot_initial_delay_slider_cb);
  repeat_seconds_slider = slider(222, "Repeat (sec.)", 0, 60, 1, 0,
                                 "For a repeating snapshot, how long to wait in seconds between each.",
                                 snapshot_repeat_delay_slider_cb);
  repeat_minutes_slider = slider(248, "Repeat (min.)", 0, 60, 1, 0,
                                 "For a repeating snapshot, how long to wait in minutes between each.",
                                 snapshot_repeat_delay_slider_cb);

  // The trigger row: radio buttons of their own group, so that only they exclude each other.
  auto* row = new Fl_Group(10, 276, 580, 22);
  // The buttons start 147 pixels apart, at x = 10, 157, 304 and 451.
  for (int i = 0; i < kTriggerCount; ++i) {
    auto* b = new MyLightButton(10 + i * 147, 276, 140, 22, kTriggers[i].label);
    b->type(FL_RADIO_BUTTON);
    b->labelsize(11);
    b->tooltip(kTriggers[i].tip);
    b->callback(snapshot_trigger_cb);
    // Slot i holds the button for condition i. TriggerChosen and Update both depend on this match.
    trigger_buttons[static_cast<size_t>(i)] = b;
  }
  // Closes the row group. Without it, the scale slider and the Close button would be added to the
  // row instead of the window.
  row->end();

  // The scale runs from 0.05 to 1 in steps of 0.05, and a new window starts at 1.
  scale_slider = slider(306, "Scale", 0.05, 1, 0.05, 1, "Scale the resulting image.", snapshot_scale_slider_cb);

  close_button = new MyButton(490, 338, 100, 24, "Close");
  close_button->labelsize(12);
  close_button->tooltip("Close this dialog.");
  close_button->callback(hide_window_cb);
  end();
  scale_widget_tree(this);
  Update();
}

// Returns null when the displayed index is not below the table's count. Every callback and Update
// check for that null before writing or reading.
Camera* SnapshotSettingWindow::Displayed() const {
  SourceTable& table = main_->Sources();
  return table.displayed < table.Count() ? table.At(table.displayed) : nullptr;
}

// Example: 30 on the seconds slider and 2 on the minutes slider give 30 + 60 × 2 = 150 seconds.
// Update splits 150 back into 30 and 2.
void SnapshotSettingWindow::RepeatMoved() {
  Camera* c = Displayed();
  if (!c) return;
  c->detection.snapshot_repeat_delay =
      static_cast<int>(repeat_seconds_slider->value()) + 60 * static_cast<int>(repeat_minutes_slider->value());
}

// The buttons form one radio group, so at most one is pressed. If none is pressed, the condition
// keeps its old value and the main window is not told.
void SnapshotSettingWindow::TriggerChosen() {
  Camera* c = Displayed();
  if (!c) return;
  for (int i = 0; i < kTriggerCount; ++i) {
    if (trigger_buttons[static_cast<size_t>(i)]->value()) {
      c->detection.snapshot_condition = i;
      main_->SnapshotConditionChanged(c);  // "on start" and "continuous" begin with the next frame
      return;
    }
  }
}

// Reads only from the displayed source. redraw() at the end makes the new values visible at once.
void SnapshotSettingWindow::Update() {
  const Camera* c = Displayed();
  if (!c) return;
  const DetectionSettings& d = c->detection;
  filename_input->value(d.snapshot_format.c_str());
  initial_delay_slider->value(d.snapshot_initial_delay);
  repeat_seconds_slider->value(d.snapshot_repeat_delay % 60);
  repeat_minutes_slider->value(d.snapshot_repeat_delay / 60);
  scale_slider->value(d.snapshot_scale);
  for (int i = 0; i < kTriggerCount; ++i)
    trigger_buttons[static_cast<size_t>(i)]->value(i == d.snapshot_condition ? 1 : 0);
  redraw();
}
