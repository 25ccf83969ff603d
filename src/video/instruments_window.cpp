// The instruments editor. Each row stands for one (node, type) entry of the source's list: editing a
// field of a row makes the entry when the node has none of that type yet.
#include "video/instruments_window.h"
#include "ui/my_button.h"
#include "ui/scale_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Value_Input.H>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Row t (0 Translate, 1 Rotate, 2 Scale) sits at y = 75 + 45 t, so the list below the third row
// starts at 75 + 135 + 10 = 220.
constexpr int kRowTop = 75, kRowStep = 45;

// Callbacks reach the editor through the widget's window, which holds because every widget is made
// inside this constructor before end().
InstrumentsWindow* owner(Fl_Widget* w) { return static_cast<InstrumentsWindow*>(w->window()); }
// A row's type travels as the callback's user data, packed into the pointer value itself rather
// than pointing at anything; type_data packs it.
int type_of(void* data) { return static_cast<int>(reinterpret_cast<std::intptr_t>(data)); }
void* type_data(int type) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(type)); }

}  // namespace

InstrumentsWindow::InstrumentsWindow() : Fl_Double_Window(600, 1000, "Instruments") {
  node_input = new Fl_Input(60, 10, 250, 25, "Node");
  node_input->when(FL_WHEN_CHANGED);
  node_input->callback([](Fl_Widget* w, void*) { owner(w)->reflect(); });
  new Fl_Box(100, 45, 170, 20, "Start x, y, z");
  new Fl_Box(285, 45, 170, 20, "End x, y, z");
  new Fl_Box(465, 45, 50, 20, "Frames");
  for (int t = 0; t < 3; ++t) {
    const int y = kRowTop + t * kRowStep;
    auto* label = new Fl_Box(10, y, 85, 25, instrument_type_name(t));
    label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    // One captureless callback serves every start, end and frames input of a row; the row is told
    // apart only by the data passed with it.
    auto edited = [](Fl_Widget* w, void* data) { owner(w)->row_edited(type_of(data)); };
    for (int a = 0; a < 3; ++a) {
      start_inputs[t][a] = new Fl_Value_Input(100 + a * 57, y, 55, 25);
      end_inputs[t][a] = new Fl_Value_Input(285 + a * 57, y, 55, 25);
      for (Fl_Value_Input* in : {start_inputs[t][a], end_inputs[t][a]}) {
        in->step(0.001);
        in->callback(edited, type_data(t));
      }
    }
    frames_inputs[t] = new Fl_Value_Input(465, y, 50, 25);
    frames_inputs[t]->bounds(1, 1e6);
    frames_inputs[t]->step(1);
    frames_inputs[t]->value(1);
    frames_inputs[t]->callback(edited, type_data(t));
    command_buttons[t] = new MyButton(520, y, 70, 25, instrument_command_name(kCommandSet));
    command_buttons[t]->tooltip("Command: Set, Once, Repeat or Cycle");
    command_buttons[t]->callback([](Fl_Widget* w, void* data) { owner(w)->next_command(type_of(data)); }, type_data(t));
  }
  list = new Fl_Hold_Browser(10, kRowTop + 3 * kRowStep + 10, 580, 1000 - (kRowTop + 3 * kRowStep + 10) - 45);
  // Static, because the browser keeps the pointer to this array; the trailing 0 ends the column
  // list.
  static int columns[] = {250, 100, 80, 0};
  list->column_widths(columns);
  list->callback([](Fl_Widget* w, void*) { owner(w)->list_clicked(); });
  remove_button = new MyButton(10, 965, 120, 25, "Remove Node");
  remove_button->callback([](Fl_Widget* w, void*) { owner(w)->remove_node(); });
  done_button = new MyButton(470, 965, 120, 25, "Done");
  done_button->callback([](Fl_Widget* w, void*) { w->window()->hide(); });
  end();
  scale_widget_tree(this);
}

void InstrumentsWindow::set_states(std::vector<MatrixState>* states) {
  // The window does not own the list; reflect shows the current node's rows from the new list at
  // once.
  states_ = states;
  reflect();
}

void InstrumentsWindow::changed() {
  // The list is refilled before the owner is told, so it already shows the edit.
  fill_list();
  if (on_change_) on_change_();
}

// A new entry keeps its defaults: zero start, end and current, one frame, command Set. push_back
// may reallocate, so a pointer from an earlier call may be invalid after one that creates.
MatrixState* InstrumentsWindow::entry(int type, bool create) {
  if (!states_ || type < 0 || type > 2) return nullptr;
  const std::string name = node_input->value();
  if (name.empty()) return nullptr;
  for (MatrixState& s : *states_)
    if (s.name == name && s.type == type) return &s;
  if (!create) return nullptr;
  MatrixState s;
  s.name = name;
  s.type = type;
  states_->push_back(s);
  return &states_->back();
}

void InstrumentsWindow::row_edited(int type) {
  MatrixState* s = entry(type, true);
  if (!s) return;
  // Tested before the start is overwritten: a new entry (current = start = 0) edited to start {1,
  // 2, 3} gets current {1, 2, 3}, while an entry mid-run keeps its current.
  const bool was_at_start = std::equal(s->current, s->current + 3, s->start);
  for (int a = 0; a < 3; ++a) {
    s->start[a] = start_inputs[type][a]->value();
    s->end[a] = end_inputs[type][a]->value();
  }
  // A typed 0.7 truncates to 0 and is raised to 1.
  s->frames = std::max(1, static_cast<int>(frames_inputs[type]->value()));
  // A new or resting entry follows its start, so the scene shows the edit at once.
  if (was_at_start) std::copy(s->start, s->start + 3, s->current);
  changed();
}

void InstrumentsWindow::next_command(int type) {
  // Clicking the button of a row with no entry yet makes one, so the first click turns a fresh Set
  // entry into Once.
  MatrixState* s = entry(type, true);
  if (!s) return;
  s->command = next_instrument_command(s->command);
  command_buttons[type]->label(instrument_command_name(s->command));
  command_buttons[type]->redraw();
  changed();
}

void InstrumentsWindow::remove_node() {
  if (!states_) return;
  const std::string name = node_input->value();
  // Drops the entries of every type for the node; a name with none leaves the list as it was but
  // still notifies the owner.
  states_->erase(std::remove_if(states_->begin(), states_->end(), [&](const MatrixState& s) { return s.name == name; }),
                 states_->end());
  reflect();
  if (on_change_) on_change_();
}

void InstrumentsWindow::reflect() {
  for (int t = 0; t < 3; ++t) {
    // create is false here, so showing a node with no entry of a type fills zeros and Set without
    // adding anything.
    const MatrixState* s = entry(t, false);
    for (int a = 0; a < 3; ++a) {
      start_inputs[t][a]->value(s ? s->start[a] : 0);
      end_inputs[t][a]->value(s ? s->end[a] : 0);
    }
    frames_inputs[t]->value(s ? std::max(1, s->frames) : 1);
    command_buttons[t]->label(instrument_command_name(s ? s->command : kCommandSet));
  }
  fill_list();
  redraw();
}

void InstrumentsWindow::fill_list() {
  list->clear();
  if (!states_) return;
  char line[512];
  for (const MatrixState& s : *states_) {
    const char* type = instrument_type_name(s.type);
    // %.200s caps the name so the line fits the 512-byte buffer; the tabs split the columns set in
    // the constructor.
    std::snprintf(line, sizeof line, "%.200s\t%s\t%s\t%d frames", s.name.c_str(), type ? type : "?",
                  instrument_command_name(s.command), s.frames);
    list->add(line);
  }
}

void InstrumentsWindow::list_clicked() {
  const int line = list->value();
  // Browser lines count from 1 and follow the order of states_, since fill_list adds one line per
  // entry in order.
  if (!states_ || line < 1 || line > static_cast<int>(states_->size())) return;
  node_input->value((*states_)[static_cast<size_t>(line - 1)].name.c_str());
  reflect();
  // reflect refilled the list and cleared its selection, so the clicked line is selected again.
  list->value(line);
}
