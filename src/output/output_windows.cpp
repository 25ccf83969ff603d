// "Set Output" and "Select Output": rows of widgets rebuilt from the output list; the list itself
// changes only on "Accept" (or a toggle), so "Cancel" can always go back to it.
#include "output/output_windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Scroll.H>

#include <algorithm>
#include <cstdint>

#include "ui/palette.h"
#include "ui/interface_scale.h"
#include "ui/my_button.h"
#include "ui/scale_widgets.h"

namespace {

// These are unscaled design units; scale_widget_tree and ui_px turn them into pixels. kPathX is
// shared by the path heading and every row's path field so that they line up.
constexpr int kMargin = 10;
constexpr int kScrollTop = 30;
constexpr int kScrollHeight = 300;
constexpr int kPathX = 300;

// Used as the help box's label. FLTK's label() keeps the pointer rather than copying the text, so
// this must stay a static array.
const char kHelp[] =
    "A path is a file name without extension, a network address (anything with \"://\", e.g. "
    "rtmp://server/app/key) or an NDI output (ndi://NAME, or ndi_rgbx://, ndi_bgrx://, ndi_i420://, "
    "ndi_uyva://, ndi_uyvy:// to choose the pixel format). Tokens: %home home folder, %cwd current "
    "folder, %Y year, %M month, %D day, %h hour, %m minute, %s second, %u microseconds, %U milliseconds, "
    "%S seconds since 1970, %frame frame counter, %source shown source, %d recording time, "
    "[file=PATH] contents of a file, [curl=URL] text fetched from a URL.\n"
    "Example: %home/Videos/show_%Y_%M_%D_%h%m%s";

// Turns output_path_kind's 0, 1 and 2 into the label beside the path field. Any other value reads
// as a file.
const char* kind_label(int kind) {
  switch (kind) {
    case 1: return "URL:";
    case 2: return "NDI:";
    default: return "File:";
  }
}

// Adapts a member function to FLTK's plain callback signature. The object comes back through the
// user-data pointer passed to callback().
template <typename Owner, void (Owner::*Method)()>
void call(Fl_Widget*, void* owner) {
  (static_cast<Owner*>(owner)->*Method)();
}

}  // namespace

// Builds the headings, the empty scroll area, the help box and the buttons in unscaled units, then
// scales that tree once. Rebuild then adds rows already sized in pixels through ui_px, so the rows
// are never scaled twice.
EditOutputWindow::EditOutputWindow(std::vector<OutputPath>* outputs, std::string file)
    : DragWindow(kWidth, kHeight, "Set Output"), outputs_(outputs), file_(std::move(file)) {
  color(kSlotBackground);
  struct Heading {
    int x, w;
    const char* text;
  };
  for (const Heading& h : {Heading{kMargin, 50, "Active"}, Heading{70, 180, "Name"},
                           Heading{kPathX, 390, "Path/URL (sans extension)"}}) {
    Fl_Box* b = new Fl_Box(h.x, 6, h.w, 20, h.text);
    b->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    b->labelcolor(kSlotForeground);
    b->labelfont(FL_BOLD);
  }
  scroll_ = new Fl_Scroll(kMargin, kScrollTop, kWidth - 2 * kMargin, kScrollHeight);
  scroll_->type(Fl_Scroll::VERTICAL);
  scroll_->color(kSlotBackground);
  // Calling end() at once keeps the later widgets in the window rather than in the scroll area.
  // AddRow reopens the scroll area with begin() for each row.
  scroll_->end();
  help_ = new Fl_Box(kMargin, kScrollTop + kScrollHeight + 10, kWidth - 2 * kMargin, 145, kHelp);
  help_->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  help_->labelsize(12);
  help_->labelcolor(kSlotForeground);
  const int by = kHeight - 35;
  add_ = new MyButton(kMargin, by, 80, 25, "Add");
  add_->tooltip("Add another output path");
  add_->callback(call<EditOutputWindow, &EditOutputWindow::Add>, this);
  cancel_ = new MyButton(kWidth - 2 * 90 - kMargin, by, 80, 25, "Cancel");
  cancel_->tooltip("Cancel changes and close");
  cancel_->callback(call<EditOutputWindow, &EditOutputWindow::Cancel>, this);
  accept_ = new MyButton(kWidth - 90 - kMargin, by, 90, 25, "Accept");
  accept_->tooltip("Accept the current output paths and close");
  accept_->callback(call<EditOutputWindow, &EditOutputWindow::Accept>, this);
  end();
  scale_widget_tree(this);  // the rows are made in pixels
  Rebuild();
}

// clear() deletes the row widgets, so rows_ is emptied with them to drop its stale pointers. Rows
// are rebuilt in list order, which keeps each row index equal to its list index.
void EditOutputWindow::Rebuild() {
  scroll_->clear();  // keeps the scroll bars
  rows_.clear();
  for (const OutputPath& o : *outputs_) AddRow(o);
  Relayout();
}

void EditOutputWindow::AddRow(const OutputPath& output) {
  const int i = static_cast<int>(rows_.size());
  // The row index travels in the path field's user data, because an FLTK callback receives only
  // the widget. The index stays correct because rows are only appended or rebuilt whole, never
  // removed one by one.
  void* index = reinterpret_cast<void*>(static_cast<intptr_t>(i));
  // The row's widgets sit straight in the scroll area (a group per row would keep the children's first
  // places and undo the moves made when rows are hidden); Relayout places them.
  scroll_->begin();
  Row r;
  // Every widget starts at the top of the scroll area; Relayout moves it to its row.
  r.active = new MyLightButton(scroll_->x(), scroll_->y(), ui_px(50), ui_px(kRowHeight - 4));
  r.active->labelsize(ui_px(FL_NORMAL_SIZE));
  name_repeated_group(r.active, "Output " + std::to_string(i));  // names the row in its path
  r.active->tooltip("Activate this output path");
  r.active->selection_color(kSlotHighlight);
  r.active->value(output.active);
  r.name = new Fl_Input(ui_px(70), scroll_->y(), ui_px(180), ui_px(kRowHeight - 4));
  r.name->textsize(ui_px(FL_NORMAL_SIZE));
  r.name->labelsize(ui_px(FL_NORMAL_SIZE));
  r.name->tooltip("Edit the name of the output path");
  r.name->value(output.name.c_str());
  r.path = new Fl_Input(ui_px(kPathX), scroll_->y(), ui_px(390), ui_px(kRowHeight - 4));
  r.path->textsize(ui_px(FL_NORMAL_SIZE));
  r.path->labelsize(ui_px(FL_NORMAL_SIZE));
  r.path->tooltip("Edit the output path");
  r.path->value(output.path.c_str());
  // FL_WHEN_CHANGED fires on every key press, so the kind label and colour follow the typing as it
  // happens.
  r.path->when(FL_WHEN_CHANGED);
  r.path->user_data(index);
  r.path->callback([](Fl_Widget* w, void*) {
    // The lambda captures nothing, so it finds its EditOutputWindow through the widget's top-level
    // window.
    static_cast<EditOutputWindow*>(w->window())->PathChanged(static_cast<int>(reinterpret_cast<intptr_t>(w->user_data())), true);
  });
  scroll_->end();
  rows_.push_back(r);
  // Passing edited as false lets a new row with an empty path (from Add) be labelled without being
  // hidden.
  PathChanged(i, false);
}

// Only an edit hides a row, and only the first time. The hidden widgets stay in rows_, so the
// indexes of later rows still match their user data.
void EditOutputWindow::PathChanged(int i, bool edited) {
  Row& r = rows_[i];
  const std::string path = r.path->value();
  if (path.empty()) {
    // An emptied path removes the output; "Accept" skips it.
    if (edited && r.visible) {
      r.visible = false;
      r.active->hide();
      r.name->hide();
      r.path->hide();
      Relayout();
    }
    r.path->label(kind_label(0));
    return;
  }
  const int kind = output_path_kind(path);
  r.path->label(kind_label(kind));
  r.path->labelcolor(kSlotForeground);
  // URLs get dark red and NDI outputs dark blue, both with white text. Files return to FLTK's
  // default input colours, so a path that changes kind while it is typed never keeps the old
  // colour.
  if (kind == 1 || kind == 2) {
    r.path->color(kind == 1 ? kSlotDarkRed : kSlotDarkBlue);
    r.path->textcolor(FL_WHITE);
  } else {
    r.path->color(FL_BACKGROUND2_COLOR);
    r.path->textcolor(FL_FOREGROUND_COLOR);
  }
  r.path->redraw();
  r.path->redraw_label();
}

// Scrolls to the top first, so that scroll_->y() is where the first row goes. Visible rows are
// stacked kRowHeight apart from there; hidden rows keep their old place and y.
void EditOutputWindow::Relayout() {
  scroll_->scroll_to(0, 0);
  int y = scroll_->y();
  for (Row& r : rows_) {
    if (!r.visible) continue;
    r.y = y;
    r.active->resize(scroll_->x(), y + ui_px(2), r.active->w(), r.active->h());
    r.name->resize(ui_px(70), y + ui_px(2), r.name->w(), r.name->h());
    r.path->resize(ui_px(kPathX), y + ui_px(2), r.path->w(), r.path->h());
    y += ui_px(kRowHeight);
  }
  add_->activate();
  // The cap counts hidden rows too and matches the 128-entry limit of parse_output_paths.
  if (rows_.size() >= kMaxOutputPaths) add_->deactivate();
  scroll_->redraw();
}

// After the new row is placed, scrolls so that the last visible row sits at the bottom. For
// example, at scale 1, fifteen shown rows of 26 units in the 300-unit area scroll by 390 - 300 =
// 90.
void EditOutputWindow::Add() {
  if (rows_.size() >= kMaxOutputPaths) return;
  AddRow(OutputPath{});
  Relayout();
  const int shown = static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.visible; }));
  scroll_->scroll_to(0, std::max(0, shown * ui_px(kRowHeight) - scroll_->h()));
}

// Rebuilding from the unchanged list throws away every unaccepted edit, hidden rows included, so
// the window reopens showing the list as it stands.
void EditOutputWindow::Cancel() {
  hide();
  Rebuild();
}

// finish_encoders_ runs before the list is replaced. Rows with an empty path, including those
// hidden by an edit, are left out, and the rest keep their order. A failed write is reported by
// write_output_paths itself, and the new list stays in memory.
void EditOutputWindow::Accept() {
  if (finish_encoders_) finish_encoders_();
  std::vector<OutputPath> kept;
  for (const Row& r : rows_) {
    const char* path = r.path->value();
    if (!path[0]) continue;
    kept.push_back({r.name->value(), path, r.active->value() != 0});
  }
  *outputs_ = std::move(kept);
  write_output_paths(file_, *outputs_);
  hide();
  Rebuild();
  if (reset_recording_) reset_recording_();
}

// The window starts 100 units tall; Rebuild sets its real height from the number of rows.
SelectOutputWindow::SelectOutputWindow(std::vector<OutputPath>* outputs)
    : Fl_Double_Window(kWidth, 100, "Select Output"), outputs_(outputs) {
  static const char kTip[] = "Select the outputs for the muxed audio/video stream while recording.";
  color(kSlotBackground);
  tooltip(kTip);
  heading_ = new Fl_Box(kMargin, 5, kWidth - 2 * kMargin, 20, "Outputs");
  heading_->labelfont(FL_BOLD);
  heading_->labelcolor(kSlotForeground);
  heading_->tooltip(kTip);
  scroll_ = new Fl_Scroll(kMargin, 30, kWidth - 2 * kMargin, kRowHeight);
  scroll_->type(Fl_Scroll::VERTICAL);
  scroll_->color(kSlotBackground);
  scroll_->end();
  close_ = new MyButton(kWidth - 80 - kMargin, 40, 80, 25, "Close");
  // Close only hides the window, so the window and its toggles remain for the next time it opens.
  close_->callback([](Fl_Widget* w, void*) { w->window()->hide(); });
  end();
  scale_widget_tree(this);  // the rows are placed in pixels
  Rebuild();
}

// The scroll area shows between 1 and 16 rows, and further outputs scroll. For example, 3 outputs
// give a 75-unit area, Close at 30 + 75 + 10 = 115 and a window 150 tall, while 0 outputs still
// keep one row's height. Sizes go through ui_px because the constructor has already scaled the
// tree.
void SelectOutputWindow::Rebuild() {
  scroll_->clear();
  toggles_.clear();
  const int n = static_cast<int>(outputs_->size());
  const int shown = std::max(1, std::min(n, kMaxVisibleRows));
  scroll_->resize(ui_px(kMargin), ui_px(30), ui_px(kWidth - 2 * kMargin), ui_px(shown * kRowHeight));
  scroll_->begin();
  for (int i = 0; i < n; ++i) {
    const OutputPath& o = (*outputs_)[i];
    Fl_Light_Button* t = new MyLightButton(ui_px(kMargin), ui_px(30 + i * kRowHeight), ui_px(kWidth - 2 * kMargin - 20),
                                           ui_px(kRowHeight - 3));
    t->labelsize(ui_px(FL_NORMAL_SIZE));
    // An empty name falls back to the masked path, and the tooltip is always masked, so stream
    // keys never appear. copy_label and copy_tooltip copy the text, which the temporary strings
    // here need.
    t->copy_label(o.name.empty() ? mask_output_secrets(o.path).c_str() : o.name.c_str());
    t->copy_tooltip(mask_output_secrets(o.path).c_str());
    t->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    t->selection_color(kSlotHighlight);
    t->value(o.active);
    t->user_data(reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    t->callback([](Fl_Widget* w, void*) {
      static_cast<SelectOutputWindow*>(w->window())->Toggled(
          static_cast<int>(reinterpret_cast<intptr_t>(w->user_data())));
    });
    toggles_.push_back(t);
  }
  scroll_->end();
  const int close_y = 30 + shown * kRowHeight + 10;
  close_->position(ui_px(kWidth - 80 - kMargin), ui_px(close_y));
  size(ui_px(kWidth), ui_px(close_y + 35));
  redraw();
}

// Changes only the active flag in the shared list, not the file. The range check covers a list
// that has shrunk since the last Rebuild.
void SelectOutputWindow::Toggled(int i) {
  // By position, not by name: two outputs may share a name.
  if (i < 0 || i >= static_cast<int>(outputs_->size())) return;
  (*outputs_)[i].active = toggles_[i]->value() != 0;
  if (reset_recording_) reset_recording_();
}
