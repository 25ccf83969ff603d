// The lock window's widgets: two scrolled columns, entry boxes that follow the pointer as a drawn ghost
// while dragged (so that they can leave their scrolled column) and land in the row under the pointer.
#include "ptz/ptz_lock_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Scroll.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "ptz/ptz_limits.h"
#include "ui/my_button.h"

namespace {

// Lets the user lock video sources to camera slots by dragging boxes between an assigned column of
// rows (seven per interface) and an unassigned column. Open builds the rows and one LockEntryBox
// per entry and records each entry's row in entry_rows_; Layout places every box from that vector
// alone. A box forwards its press, drag and release to DragStart, DragMove and DragEnd, which
// track the dragged index and pointer, and draw paints the ghost over the children. Accept turns
// entry_rows_ back into entries through ptz_lock_apply; Cancel only hides.
constexpr int kRowHeight = 26;
constexpr int kRowLabelWidth = 130;  // the "<interface> : <slot>" part of a row; boxes sit right of it
constexpr int kBoxWidth = 110;
// kColumnTop and kColumnHeight match both scrolls' geometry in the constructor; draw clips the
// target outline to this band.
constexpr int kColumnTop = 54;
constexpr int kColumnHeight = 496;

// Labels from outside are shown as written: '@' would otherwise start a symbol.
std::string literal(const std::string& text) {
  // For example "a@b" becomes "a@@b"; every other character is copied unchanged.
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '@') out += '@';
  }
  return out;
}

class LockEntryBox : public Fl_Box {
 public:
  LockEntryBox(PtzLockWindow* owner, size_t index, const std::string& label)
      : Fl_Box(FL_UP_BOX, 0, 0, kBoxWidth, kRowHeight - 4, nullptr), owner_(owner), index_(index) {
    copy_label(literal(label).c_str());
    // Without this an '&' in a source's label would be taken as a shortcut mark.
    clear_flag(SHORTCUT_LABEL);
    color(fl_lighter(FL_YELLOW));
    labelsize(12);
    align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  }
  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
        // Other buttons leave the push unclaimed, so no drag starts and the window's drag state is
        // untouched.
        if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
        owner_->DragStart(index_, Fl::event_x(), Fl::event_y());
        return 1;
      case FL_DRAG:
        // The box that took FL_PUSH keeps getting drag and release events even outside its bounds,
        // so releasing anywhere ends the drag.
        owner_->DragMove(Fl::event_x(), Fl::event_y());
        return 1;
      case FL_RELEASE:
        owner_->DragEnd(Fl::event_x(), Fl::event_y());
        return 1;
      default:
        return Fl_Box::handle(event);
    }
  }

 private:
  PtzLockWindow* owner_;
  size_t index_;
};

// Half-open bounds: two rows that touch never both claim the pointer.
bool contains_point(const Fl_Widget* w, int x, int y) {
  return x >= w->x() && x < w->x() + w->w() && y >= w->y() && y < w->y() + w->h();
}

}  // namespace

PtzLockWindow::PtzLockWindow() : DragWindow(kWidth, kHeight, "Lock PTZ to Camera") {
  auto* title = new Fl_Box(FL_FLAT_BOX, 0, 0, kWidth, 28, "Lock PTZ to Camera");
  title->labelfont(FL_BOLD);
  auto* assigned_label = new Fl_Box(10, 32, 390, 20, "Assigned");
  assigned_label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  auto* unassigned_label = new Fl_Box(410, 32, 200, 20, "Unassigned");
  unassigned_label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  assigned_ = new Fl_Scroll(10, kColumnTop, 390, kColumnHeight);
  assigned_->type(Fl_Scroll::VERTICAL);
  assigned_->box(FL_DOWN_BOX);
  assigned_->end();
  unassigned_ = new Fl_Scroll(410, kColumnTop, 200, kColumnHeight);
  unassigned_->type(Fl_Scroll::VERTICAL);
  unassigned_->box(FL_DOWN_BOX);
  unassigned_->end();
  accept_button_ = new MyButton(410, 560, 95, 30, "Accept");
  accept_button_->callback([](Fl_Widget*, void* w) { static_cast<PtzLockWindow*>(w)->Accept(); }, this);
  cancel_button_ = new MyButton(515, 560, 95, 30, "Cancel");
  cancel_button_->callback([](Fl_Widget*, void* w) { static_cast<PtzLockWindow*>(w)->Cancel(); }, this);
  end();
}

PtzLockWindow::~PtzLockWindow() = default;  // the widgets belong to the window's groups

void PtzLockWindow::Clear() {
  // dragging_ is reset below so that a drag in progress cannot index a deleted box.
  for (Fl_Box* b : boxes_) delete b;  // a widget leaves its group when deleted
  for (Fl_Box* r : rows_) delete r;
  boxes_.clear();
  rows_.clear();
  row_labels_.clear();
  dragging_ = -1;
}

void PtzLockWindow::Open(const std::vector<std::string>& interface_labels, const std::vector<PtzLockEntry>& entries,
                         std::function<void(const std::vector<PtzLockEntry>&)> accept) {
  Clear();
  // Rows are placed from assigned_->y(), which is only the top of the list when nothing is
  // scrolled.
  assigned_->scroll_to(0, 0);
  unassigned_->scroll_to(0, 0);
  accept_ = std::move(accept);
  entries_ = entries;
  // Interfaces past the ninth get no rows, and ptz_lock_row_of given this count sends their
  // entries to the unassigned column.
  const int interfaces = std::min(static_cast<int>(interface_labels.size()), kMaxPtzInterfaces);
  const int row_width = assigned_->w() - 4 - Fl::scrollbar_size();
  for (int n = 0; n < interfaces; ++n)
    for (int s = 0; s < kPtzCameraSlots; ++s) {
      // Slots are numbered from 1: row 7 is the second interface's first slot, labelled "<label> :
      // 1".
      row_labels_.push_back(literal(interface_labels[static_cast<size_t>(n)]) + " : " + std::to_string(s + 1));
      auto* row = new Fl_Box(FL_BORDER_FRAME, assigned_->x() + 2,
                             assigned_->y() + 2 + static_cast<int>(rows_.size()) * kRowHeight, row_width,
                             kRowHeight - 2, nullptr);
      row->copy_label(row_labels_.back().c_str());
      row->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
      row->labelsize(12);
      row->color(FL_DARK3);
      assigned_->add(row);
      rows_.push_back(row);
    }
  entry_rows_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) {
    // An unlocked or out-of-range entry gets -1 from ptz_lock_row_of and is stored as no lower
    // than kNoRow.
    entry_rows_.push_back(std::max(ptz_lock_row_of(entries_[i].interface, entries_[i].slot, interfaces), kNoRow));
    boxes_.push_back(new LockEntryBox(this, i, entries_[i].label));
  }
  Layout();
  show();
}

void PtzLockWindow::Layout() {
  // Boxes in a row share its space right of the label; the column stacks them.
  std::vector<int> in_row(rows_.size(), 0), placed(rows_.size(), 0);
  // Boxes are counted per row first so that each row splits its space evenly: with a 14-pixel
  // scrollbar a row is 372 wide, leaving 240, so three boxes get 80 each and a lone box gets 110.
  for (int r : entry_rows_)
    if (r >= 0) ++in_row[static_cast<size_t>(r)];
  int column = 0;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    Fl_Box* box = boxes_[i];
    const int r = entry_rows_[i];
    if (r >= 0) {
      const Fl_Box* row = rows_[static_cast<size_t>(r)];
      const int area = row->w() - kRowLabelWidth - 2;
      const int width = std::min(kBoxWidth, area / std::max(in_row[static_cast<size_t>(r)], 1));
      // Adding to the other scroll takes the box out of the one that held it.
      if (box->parent() != assigned_) assigned_->add(box);
      box->resize(row->x() + kRowLabelWidth + placed[static_cast<size_t>(r)]++ * width, row->y() + 1, width,
                  row->h() - 2);
    } else {
      if (box->parent() != unassigned_) unassigned_->add(box);
      // Scroll children sit in window coordinates, so subtracting yposition keeps the stack
      // aligned with the current scroll; assigned boxes follow their row, whose y already moves
      // with scrolling.
      box->resize(unassigned_->x() + 4, unassigned_->y() + 4 + column++ * kRowHeight - unassigned_->yposition(),
                  unassigned_->w() - 8 - Fl::scrollbar_size(), kRowHeight - 4);
    }
  }
  redraw();
}

int PtzLockWindow::EntryRow(size_t i) const { return i < entry_rows_.size() ? entry_rows_[i] : kNowhere; }

bool PtzLockWindow::MoveEntry(size_t i, int row) {
  // A row outside kNoRow through the last row is refused and the entry keeps its place.
  if (i >= entry_rows_.size() || row < kNoRow || row >= static_cast<int>(rows_.size())) return false;
  entry_rows_[i] = row;
  Layout();
  return true;
}

int PtzLockWindow::RowAt(int x, int y) const {
  // Anywhere in the unassigned column means no row; inside the assigned column but off every row,
  // or outside both columns, gives kNowhere.
  if (contains_point(unassigned_, x, y)) return kNoRow;
  if (!contains_point(assigned_, x, y)) return kNowhere;
  for (size_t r = 0; r < rows_.size(); ++r)
    if (contains_point(rows_[r], x, y)) return static_cast<int>(r);
  return kNowhere;
}

void PtzLockWindow::Accept() {
  const std::vector<PtzLockEntry> result = ptz_lock_apply(entries_, entry_rows_);
  hide();
  // The owner may delete this window from its callback: nothing of it is used afterwards.
  const auto accept = accept_;
  if (accept) accept(result);
}

void PtzLockWindow::Cancel() { hide(); }

Fl_Widget* PtzLockWindow::EntryBox(size_t i) const { return i < boxes_.size() ? boxes_[i] : nullptr; }

Fl_Widget* PtzLockWindow::RowBox(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : nullptr;
}

void PtzLockWindow::DragStart(size_t i, int x, int y) {
  if (i >= boxes_.size()) return;
  dragging_ = static_cast<int>(i);
  grab_dx_ = x - boxes_[i]->x();
  grab_dy_ = y - boxes_[i]->y();
  drag_x_ = x;
  drag_y_ = y;
}

void PtzLockWindow::DragMove(int x, int y) {
  if (dragging_ < 0) return;
  drag_x_ = x;
  drag_y_ = y;
  redraw();
}

void PtzLockWindow::DragEnd(int x, int y) {
  if (dragging_ < 0) return;
  const size_t i = static_cast<size_t>(dragging_);
  // Cleared before the move so the redraw after Layout paints no ghost.
  dragging_ = -1;
  const int row = RowAt(x, y);
  // A drop on kNowhere leaves the entry where it was.
  if (row != kNowhere) MoveEntry(i, row);
  redraw();
}

void PtzLockWindow::draw() {
  DragWindow::draw();
  if (dragging_ < 0) return;
  // The row or column the box would land in, then the box itself under the pointer.
  const int target = RowAt(drag_x_, drag_y_);
  // The outline goes on the target row, the whole unassigned column, or nowhere.
  const Fl_Widget* area = target >= 0 ? static_cast<const Fl_Widget*>(rows_[static_cast<size_t>(target)])
                          : target == kNoRow ? static_cast<const Fl_Widget*>(unassigned_) : nullptr;
  if (area) {
    // The clip keeps the outline of a partly scrolled-out row inside the column's band, off the
    // title and the buttons.
    fl_push_clip(area == unassigned_ ? unassigned_->x() : assigned_->x(), kColumnTop,
                 area == unassigned_ ? unassigned_->w() : assigned_->w(), kColumnHeight);
    fl_color(FL_RED);
    fl_rect(area->x(), area->y(), area->w(), area->h());
    fl_pop_clip();
  }
  const Fl_Box* box = boxes_[static_cast<size_t>(dragging_)];
  // Subtracting the grab offset keeps the point that was pressed under the pointer.
  const int bx = drag_x_ - grab_dx_, by = drag_y_ - grab_dy_;
  // The ghost is drawn after the children so it shows over both columns; the real box stays in its
  // column until the drop.
  fl_draw_box(FL_UP_BOX, bx, by, box->w(), box->h(), box->color());
  fl_color(FL_BLACK);
  fl_font(box->labelfont(), box->labelsize());
  fl_push_clip(bx, by, box->w(), box->h());
  fl_draw(box->label(), bx, by, box->w(), box->h(), FL_ALIGN_CENTER);
  fl_pop_clip();
}
