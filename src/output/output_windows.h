// The "Set Output" window, which edits the list of outputs and writes "outputs.txt", and the "Select
// Output" window, which switches outputs on and off while recording. Both are views over a list owned
// by the main window; what must happen around an edit (finishing encoders, resetting the recording)
// is handed in as callbacks.
#pragma once
#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>
#include <vector>

#include "output/output_paths.h"
#include "ui/drag_window.h"

class Fl_Box;
class Fl_Button;
class Fl_Input;
class Fl_Light_Button;
class Fl_Scroll;

class EditOutputWindow : public DragWindow {
 public:
  static constexpr int kWidth = 720;
  static constexpr int kHeight = 530;
  static constexpr int kRowHeight = 26;

  // `outputs` must outlive the window; `file` is where "Accept" writes the list.
  EditOutputWindow(std::vector<OutputPath>* outputs, std::string file);

  // Called by "Accept" before the list changes (finish and delete every encoder).
  void on_finish_encoders(std::function<void()> callback) { finish_encoders_ = std::move(callback); }
  // Called by "Accept" after the list is written and the window hidden ("Reset Recording").
  void on_reset_recording(std::function<void()> callback) { reset_recording_ = std::move(callback); }

  // Rebuilds the rows from the list (after the list changed elsewhere).
  void Rebuild();

  // The rows, for the tests: row i's widgets, hidden rows included.
  int row_count() const { return static_cast<int>(rows_.size()); }
  bool row_visible(int i) const { return rows_[i].visible; }
  int row_y(int i) const { return rows_[i].y; }  // top of the row in the window (while visible)
  Fl_Light_Button* row_active(int i) const { return rows_[i].active; }
  Fl_Input* row_name(int i) const { return rows_[i].name; }
  Fl_Input* row_path(int i) const { return rows_[i].path; }
  Fl_Button* add_button() const { return add_; }
  Fl_Button* cancel_button() const { return cancel_; }
  Fl_Button* accept_button() const { return accept_; }
  Fl_Box* help_box() const { return help_; }

 private:
  struct Row {
    bool visible = true;
    int y = 0;
    Fl_Light_Button* active;
    Fl_Input* name;
    Fl_Input* path;
  };
  void AddRow(const OutputPath& output);
  // Labels and colours the path field by kind; an edit that empties it hides the row.
  void PathChanged(int row, bool edited);
  void Relayout();
  void Add();
  void Cancel();
  void Accept();

  std::vector<OutputPath>* outputs_;
  std::string file_;
  std::vector<Row> rows_;
  Fl_Scroll* scroll_;
  Fl_Box* help_;
  Fl_Button* add_;
  Fl_Button* cancel_;
  Fl_Button* accept_;
  std::function<void()> finish_encoders_, reset_recording_;
};

class SelectOutputWindow : public Fl_Double_Window {
 public:
  static constexpr int kWidth = 300;
  static constexpr int kRowHeight = 25;
  static constexpr int kMaxVisibleRows = 16;

  explicit SelectOutputWindow(std::vector<OutputPath>* outputs);

  // Called after every toggle ("Reset Recording").
  void on_reset_recording(std::function<void()> callback) { reset_recording_ = std::move(callback); }

  // One toggle per output, labelled with its name; the window's height follows (up to 16 rows shown).
  void Rebuild();

  int toggle_count() const { return static_cast<int>(toggles_.size()); }
  Fl_Light_Button* toggle(int i) const { return toggles_[i]; }
  Fl_Button* close_button() const { return close_; }

 private:
  void Toggled(int i);

  std::vector<OutputPath>* outputs_;
  std::vector<Fl_Light_Button*> toggles_;
  Fl_Box* heading_;
  Fl_Scroll* scroll_;
  Fl_Button* close_;
  std::function<void()> reset_recording_;
};
