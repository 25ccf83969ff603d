// The "Instruments" window of a 3-D scene source (600 x 1000): for the node named at the top, one row
// each for "Translate", "Rotate" and "Scale" with start and end x, y, z, the frame count and the
// "Command" button, and a list of every instrument of the source. It edits the source's list.
#pragma once
#include <FL/Fl_Double_Window.H>

#include <functional>
#include <vector>

#include "video/instruments.h"

class Fl_Button;
class Fl_Hold_Browser;
class Fl_Input;
class Fl_Value_Input;

class InstrumentsWindow : public Fl_Double_Window {
 public:
  InstrumentsWindow();

  // The list edited (the source's); null edits nothing.
  void set_states(std::vector<MatrixState>* states);
  // Shows the rows of the node in the "Node" field and refills the list.
  void reflect();

  // The entry of the named node and type, made (at its start) when `create` is set and the name is
  // not empty; null otherwise.
  MatrixState* entry(int type, bool create);
  // Advances the row's command: "Set" -> "Once" -> "Repeat" -> "Cycle" -> "Set".
  void next_command(int type);
  // Removes every instrument of the named node.
  void remove_node();
  void on_change(std::function<void()> callback) { on_change_ = std::move(callback); }

  Fl_Input* node_input = nullptr;
  Fl_Value_Input* start_inputs[3][3] = {};  // [type][axis]
  Fl_Value_Input* end_inputs[3][3] = {};
  Fl_Value_Input* frames_inputs[3] = {};
  Fl_Button* command_buttons[3] = {};
  Fl_Hold_Browser* list = nullptr;
  Fl_Button* remove_button = nullptr;
  Fl_Button* done_button = nullptr;

 private:
  void row_edited(int type);
  void list_clicked();
  void fill_list();
  void changed();

  std::vector<MatrixState>* states_ = nullptr;
  std::function<void()> on_change_;
};
