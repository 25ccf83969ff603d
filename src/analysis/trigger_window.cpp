// The "Triggers" window (see trigger_window.h).
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include "analysis/trigger_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Scroll.H>

#include <algorithm>
#include <cstdio>

#include "analysis/detection_settings.h"
#include "sources/camera.h"
#include "ui/my_slider.h"

namespace {

TriggerWindow* owner(Fl_Widget* w) { return static_cast<TriggerWindow*>(w->window()); }

// Sunday first: button d stands for bit d of the weekday mask.
constexpr const char* kWeekdayLabels[7] = {"S", "M", "T", "W", "T", "F", "S"};
// Index 0 is the no-kind button; index k from 1 on stands for bit k - 1 of the trigger kinds.
constexpr const char* kKindLabels[7] = {"On Record Button", "On Schedule",       "On Detect Light",  "On Detect Dark",
                                        "On Detect Motion", "On Detect Object", "On Trigger Camera"};

}  // namespace

int parse_hhmm(const std::string& text) {
  int h = -1, m = -1;
  char end = 0;
  // A trailing character makes the scan count 3, so "13:01x" is refused, while "13:5" reads as
  // 785.
  if (std::sscanf(text.c_str(), "%d:%d%c", &h, &m, &end) != 2) return -1;
  if (h < 0 || h > 23 || m < 0 || m > 59) return -1;
  return h * 60 + m;
}

std::string format_hhmm(int minutes) {
  char text[16];
  // 785 becomes "13:05"; the hour is kept to two digits.
  std::snprintf(text, sizeof text, "%02d:%02d", (minutes / 60) % 100, minutes % 60);
  return text;
}

TriggerWindow::TriggerWindow(MyWin* window) : DragWindow(kWidth, kHeight, "Triggers"), window_(window) {
  box(FL_UP_BOX);
  auto* heading = new Fl_Box(10, 6, kWidth - 20, 20, "Record Triggers");
  heading->labelfont(FL_BOLD);
  for (int d = 0; d < 7; ++d) {
    // Each light button toggles its own state before calling back, and WeekdayClicked then reads
    // all seven.
    auto* b = new Fl_Light_Button(10 + 58 * d, 32, 54, 24, kWeekdayLabels[d]);
    b->callback([](Fl_Widget* w, void*) { owner(w)->WeekdayClicked(); });
    weekdays[static_cast<size_t>(d)] = b;
  }
  new Fl_Box(10, 64, 120, 24, "Period (hh:mm)");
  start_input = new Fl_Input(140, 64, 70, 24);
  start_input->value("13:01");
  start_input->tooltip("Schedule the start time for triggering record.");
  // Every keystroke rewrites the source's schedule, so a half-typed time clears it until the text
  // reads again.
  start_input->when(FL_WHEN_CHANGED);
  start_input->callback([](Fl_Widget* w, void*) { owner(w)->PeriodChanged(); });
  end_input = new Fl_Input(220, 64, 70, 24);
  end_input->value("14:00");
  end_input->tooltip("Schedule the stop time for triggering record.");
  end_input->when(FL_WHEN_CHANGED);
  end_input->callback([](Fl_Widget* w, void*) { owner(w)->PeriodChanged(); });
  level = new MySlider(110, 96, 300, 22, "Light/Dark", 0.5);
  level->type(FL_HOR_NICE_SLIDER);
  level->bounds(0, 1);
  level->value(0.5);
  level->align(FL_ALIGN_LEFT);
  level->tooltip("Set the trigger point for recording based on light/dark");
  level->callback([](Fl_Widget* w, void*) { owner(w)->LevelChanged(); });
  for (int k = 0; k < 7; ++k) {
    // Two columns of buttons: kind k sits in column k % 2, row k / 2.
    auto* b = new Fl_Light_Button(10 + 205 * (k % 2), 128 + 28 * (k / 2), 200, 24, kKindLabels[k]);
    b->callback([](Fl_Widget* w, void* index) { owner(w)->KindClicked(static_cast<int>(reinterpret_cast<intptr_t>(index))); },
                reinterpret_cast<void*>(static_cast<intptr_t>(k)));
    kinds[static_cast<size_t>(k)] = b;
  }
  sources_ = new Fl_Scroll(10, 246, kWidth - 20, 150);
  sources_->box(FL_DOWN_BOX);
  sources_->end();
  clear_button = new Fl_Button(10, 410, 120, 28, "Clear");
  clear_button->tooltip("Clear selected record trigger conditions.");
  clear_button->callback([](Fl_Widget* w, void*) { owner(w)->ClearClicked(); });
  done_button = new Fl_Button(kWidth - 130, 410, 120, 28, "Done");
  done_button->tooltip("Close the dialog. Trigger conditions will be tested after Record is selected.");
  done_button->callback([](Fl_Widget* w, void*) { owner(w)->hide(); });
  end();
  set_non_modal();
}

Camera* TriggerWindow::Shown() { return window_->Sources().At(window_->Sources().displayed); }

void TriggerWindow::ShowKinds(int k) {
  kinds[0]->value(k == 0);
  // The first button is lit only when no kind is set; the others show bits 0 to 5, so kinds 5
  // lights buttons 1 and 3.
  for (int bit = 0; bit < 6; ++bit) kinds[static_cast<size_t>(bit + 1)]->value((k >> bit) & 1);
}

void TriggerWindow::Refill() {
  Camera* c = Shown();
  if (c) {
    const DetectionSettings& s = c->detection;
    for (int d = 0; d < 7; ++d) weekdays[static_cast<size_t>(d)]->value((s.weekday_mask >> d) & 1);
    // An end of 0 marks no time window; the inputs then keep whatever text they already hold.
    if (s.schedule_end > 0) {
      start_input->value(format_hhmm(s.schedule_start).c_str());
      end_input->value(format_hhmm(s.schedule_end).c_str());
    }
    level->value(s.darkness_trigger);
    ShowKinds(s.trigger_kinds);
  }
  // A button per source; a click makes the displayed source follow it.
  sources_->clear();
  source_buttons.clear();
  source_labels_.clear();
  SourceTable& table = window_->Sources();
  // All labels are built before any button because FLTK keeps the label pointer, and growing the
  // vector during the button loop could move the strings it points to.
  for (int i = 0; i < table.Count(); ++i) source_labels_.push_back(table.At(i) ? table.At(i)->Label() : std::string());
  sources_->begin();
  for (int i = 0; i < table.Count(); ++i) {
    auto* b = new Fl_Button(sources_->x() + 4 + 136 * (i % 3), sources_->y() + 4 + 30 * (i / 3), 130, 26,
                            source_labels_[static_cast<size_t>(i)].c_str());
    b->tooltip("Trigger the displayed camera based on the trigger state of the selected camera.");
    b->callback([](Fl_Widget* w, void* slot) { owner(w)->SourceClicked(static_cast<int>(reinterpret_cast<intptr_t>(slot))); },
                reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    // Sources the displayed one follows are marked yellow.
    if (c && std::find(c->linked.begin(), c->linked.end(), i) != c->linked.end()) b->color(FL_YELLOW);
    source_buttons.push_back(b);
  }
  sources_->end();
  redraw();
}

void TriggerWindow::Toggle() {
  if (shown()) {
    hide();
    return;
  }
  Refill();
  // While the window is shown, link_mode is 1; the hide override sets it back to 0 however the
  // window closes, Done and Escape included.
  window_->link_mode = 1;
  show();
}

void TriggerWindow::hide() {
  window_->link_mode = 0;
  DragWindow::hide();
}

void TriggerWindow::WeekdayClicked() {
  Camera* c = Shown();
  if (!c) return;
  int mask = 0;
  for (int d = 0; d < 7; ++d)
    if (weekdays[static_cast<size_t>(d)]->value()) mask |= 1 << d;
  c->detection.weekday_mask = mask;
}

void TriggerWindow::PeriodChanged() {
  Camera* c = Shown();
  if (!c) return;
  // Zeroed first, so text that does not parse leaves the source with no window; 22:00 to 06:00
  // gives start 1320 and end 360.
  c->detection.schedule_start = c->detection.schedule_end = 0;
  const int start = parse_hhmm(start_input->value()), end = parse_hhmm(end_input->value());
  // Both readable and different: a window (one that ends before it starts runs over midnight).
  if (start >= 0 && end >= 0 && start != end) {
    c->detection.schedule_start = start;
    c->detection.schedule_end = end;
  }
}

void TriggerWindow::LevelChanged() {
  if (Camera* c = Shown()) c->detection.darkness_trigger = level->value();
}

void TriggerWindow::KindClicked(int index) {
  Camera* c = Shown();
  if (!c) return;
  int& k = c->detection.trigger_kinds;
  if (index == 0) {
    k = 0;
  } else {
    const int bit = 1 << (index - 1);
    // The pressed button's own toggled light decides whether its bit is set or cleared.
    if (kinds[static_cast<size_t>(index)]->value()) k |= bit;
    else k &= ~bit;
    // Light and dark exclude each other.
    if (bit == kTriggerLight && (k & bit)) k &= ~kTriggerDark;
    if (bit == kTriggerDark && (k & bit)) k &= ~kTriggerLight;
  }
  // ShowKinds redraws every button from k, so a light the exclusion cleared goes out and the
  // no-kind button follows.
  ShowKinds(k);
  window_->RefreshThumbnails();
}

void TriggerWindow::SourceClicked(int slot) {
  // The main window decides which source is followed; refilling then recolours the source buttons.
  window_->ChooseTriggerSource(slot);
  Refill();
}

void TriggerWindow::ClearClicked() {
  Camera* c = Shown();
  if (!c) return;
  c->detection.weekday_mask = 0;
  c->detection.schedule_start = c->detection.schedule_end = 0;
  c->detection.darkness_trigger = 0.5;
  c->detection.trigger_kinds = 0;
  c->linked.clear();
  // The inputs are reset here because Refill leaves them alone once the schedule end is 0.
  start_input->value("00:00");
  end_input->value("00:00");
  Refill();
  window_->RefreshThumbnails();
}
