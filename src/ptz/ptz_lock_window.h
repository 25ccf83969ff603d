// "Lock PTZ to Camera": the video sources as boxes dragged between the rows of the cameras they are
// locked to (seven rows an interface) and the column of unlocked sources. A view over a list of
// PtzLockEntry: "Accept" hands the edited list to its owner, "Cancel" (or Escape) drops it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "ptz/ptz_lock_rows.h"
#include "ui/drag_window.h"

class Fl_Box;
class Fl_Button;
class Fl_Scroll;
class Fl_Widget;

class PtzLockWindow : public DragWindow {
 public:
  static constexpr int kWidth = 620, kHeight = 600;
  static constexpr int kNoRow = -1;     // the "Unassigned" column
  static constexpr int kNowhere = -2;   // neither a row nor the column

  PtzLockWindow();
  ~PtzLockWindow() override;

  // Fills the window: seven rows "<label> : <slot>" for each interface label, and a box for each entry
  // in the row of its lock (or in "Unassigned"). `accept` gets the entries with their new locks.
  void Open(const std::vector<std::string>& interface_labels, const std::vector<PtzLockEntry>& entries,
            std::function<void(const std::vector<PtzLockEntry>&)> accept);

  // Where entry `i` is now: a row, or kNoRow.
  int EntryRow(size_t i) const;
  // Moves entry `i` to a row or to kNoRow, as a drop there does; false for a row that does not exist.
  bool MoveEntry(size_t i, int row);
  // The row or column under a point of the window (window coordinates), or kNowhere.
  int RowAt(int x, int y) const;
  void Accept();
  void Cancel();

  // For tests and the owner's layout checks.
  Fl_Widget* EntryBox(size_t i) const;
  Fl_Widget* RowBox(int row) const;
  Fl_Button* AcceptButton() const { return accept_button_; }
  Fl_Button* CancelButton() const { return cancel_button_; }
  size_t EntryCount() const { return entries_.size(); }

  // Called by the entry boxes while they are dragged (window coordinates).
  void DragStart(size_t i, int x, int y);
  void DragMove(int x, int y);
  void DragEnd(int x, int y);

 protected:
  void draw() override;

 private:
  void Clear();
  void Layout();

  Fl_Scroll* assigned_ = nullptr;
  Fl_Scroll* unassigned_ = nullptr;
  Fl_Button* accept_button_ = nullptr;
  Fl_Button* cancel_button_ = nullptr;
  std::vector<Fl_Box*> rows_;   // children of assigned_
  std::vector<Fl_Box*> boxes_;  // one per entry, in assigned_ or unassigned_
  std::vector<std::string> row_labels_;
  std::vector<PtzLockEntry> entries_;
  std::vector<int> entry_rows_;
  std::function<void(const std::vector<PtzLockEntry>&)> accept_;
  int dragging_ = -1;  // the entry being dragged, -1 none
  int drag_x_ = 0, drag_y_ = 0, grab_dx_ = 0, grab_dy_ = 0;
};
