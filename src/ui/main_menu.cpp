// The command panel's buttons, layout and keyboard use.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include "ui/main_menu.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "app/my_win.h"
#include "ui/button_store.h"
#include "ui/commands.h"
#include "ui/interface_scale.h"
#include "ui/palette.h"

namespace {

// The buttons are created inside the MainMenu's group, so their parent is the MainMenu. This cast
// relies on that.
void button_cb(Fl_Widget* w, void*) {
  auto* button = static_cast<MenuButton*>(w);
  static_cast<MainMenu*>(button->parent())->Run(button->index());
}

}  // namespace

// The label and tooltip come from the row at `index`, which must be a valid index into
// command_rows().
MenuButton::MenuButton(int x, int y, int w, int h, MainMenu* menu, int index)
    : MyButton(x, y, w, h), menu_(menu), index_(index) {
  const CommandRow& row = command_rows()[static_cast<size_t>(index)];
  copy_label(row.label);
  tooltip(row.tooltip);
  labelsize(11);
  callback(button_cb);
  // "Record" answers F10 unless the operator gave it another key.
  if (std::string(row.label) == "Record") shortcut(FL_F + 10);
}

// This is always the row's untoggled label, never the toggled or custom text the button may show.
std::string MenuButton::PathLabel() const { return command_rows()[static_cast<size_t>(index_)].label; }

// Hovering moves the highlight. A press highlights too, then goes on to MyButton, so the button's
// callback still runs.
int MenuButton::handle(int event) {
  if (event == FL_ENTER) {
    menu_->Highlight(index_);
    return 1;
  }
  if (event == FL_PUSH) menu_->Highlight(index_);
  return MyButton::handle(event);
}

// A lit button is drawn inverted, with the highlight fill and text in the background colour. The
// label is clipped to the button.
void MenuButton::draw() {
  EnsureStored();
  Memory().Dump(this);
  const bool lit = menu_->Highlighted() == index_;
  // Text in the foreground colour on the background colour, which every palette keeps apart.
  fl_rectf(x(), y(), w(), h(), static_cast<Fl_Color>(lit ? kSlotHighlight : kSlotBackground));
  fl_color(static_cast<Fl_Color>(kSlotForeground));
  fl_rect(x(), y(), w(), h());
  fl_color(static_cast<Fl_Color>(lit ? kSlotBackground : kSlotForeground));
  fl_font(labelfont(), labelsize());
  fl_draw(label(), x(), y(), w(), h(), FL_ALIGN_CENTER | FL_ALIGN_CLIP);
}

// The group is ui_px(kWidth) wide. AdjustHeight changes that width later when the buttons need
// more than one column.
MainMenu::MainMenu(int x, int y, int h, MyWin* window) : Fl_Group(x, y, ui_px(kWidth), h), window_(window) {
  box(FL_NO_BOX);
  const size_t n = command_rows().size();
  for (size_t i = 0; i < n; ++i)
    buttons_.push_back(new MenuButton(x + ui_px(4), y + ui_px(4), ui_px(kWidth - 8), ui_px(22), this, static_cast<int>(i)));
  end();
  // All buttons start hidden until the first Apply.
  HideButtons();
}

// The highlight is cleared too, so no hidden button stays lit.
void MainMenu::HideButtons() {
  for (MenuButton* b : buttons_) b->hide();
  highlighted_ = -1;
}

// Entries marked Keep leave a button's visibility unchanged. A custom label replaces only the
// row's own label. For example, with custom "REC" on Record, the button shows literal_label("REC")
// normally but "Stop" while toggled. copy_label is called only when the text changes.
void MainMenu::Apply(const PanelView& view, int window_height) {
  for (size_t i = 0; i < buttons_.size() && i < view.show.size(); ++i) {
    MenuButton* b = buttons_[i];
    if (view.show[i] == ButtonShow::Show) b->show();
    else if (view.show[i] == ButtonShow::Hide) b->hide();
    // The operator's label stands for the row's own; a toggled label still shows the state.
    const std::string row_label = command_rows()[i].label;
    const std::string want = !b->CustomLabel().empty() && view.labels[i] == row_label ? literal_label(b->CustomLabel())
                                                                                      : view.labels[i];
    if (want != b->label()) b->copy_label(want.c_str());
  }
  // A highlight on a button that is now hidden is dropped, so Enter cannot run an invisible
  // command.
  if (highlighted_ >= 0 && !buttons_[static_cast<size_t>(highlighted_)]->visible()) highlighted_ = -1;
  AdjustHeight(window_height);
  redraw();
}

// Button height shrinks from 22 units toward 10 until every visible button fits. At scale 1, with
// a window 620 high the room is 500; 30 buttons stop at height 14 (30 × 16 = 480), with label size
// 8. With 60 buttons the height stops at 10, each column holds 500 / 12 = 41, and two columns
// result.
void MainMenu::AdjustHeight(int window_height) {
  int shown = 0;
  for (MenuButton* b : buttons_) shown += b->visible() ? 1 : 0;
  // Sizes in interface units, drawn in pixels.
  const int room = std::max(ui_px(10), window_height - ui_px(120));
  const int gap = ui_px(2), full = ui_px(22), smallest = ui_px(10), column_width = ui_px(kWidth);
  int height = full;
  while (height > smallest && shown * (height + gap) > room) --height;
  const int label = height >= full ? ui_px(11) : std::max(4, height - ui_px(6));
  // What still does not fit continues in further columns, towards the window's inside.
  const int per_column = std::max(1, room / (height + gap));
  const int columns = (shown + per_column - 1) / per_column;
  const int width = column_width * std::max(1, columns);
  if (w() != width) {
    // When the panel reaches the parent's right edge, it grows to the left so that it stays inside
    // the window. Otherwise it grows to the right.
    const bool at_right_edge = parent() && x() + w() >= parent()->w();
    if (at_right_edge) position(std::max(0, parent()->w() - width), y());
    size(width, h());
  }
  int n = 0;
  for (MenuButton* b : buttons_) {
    if (!b->visible()) continue;
    // Buttons fill columns top to bottom. With 41 per column, the 45th visible button (n = 44)
    // goes to column 1, row 3.
    const int column = n / per_column, row = n % per_column;
    b->resize(x() + column * column_width + ui_px(4), y() + ui_px(4) + row * (height + gap), column_width - ui_px(8),
              height);
    b->labelsize(label);
    ++n;
  }
}

// Only untoggled labels find a button; a toggled text gives null.
MenuButton* MainMenu::Button(const std::string& label) const {
  const int i = command_panel_index(label);
  return i >= 0 ? buttons_[static_cast<size_t>(i)] : nullptr;
}

// Redraws only when the highlight actually changes.
void MainMenu::Highlight(int index) {
  if (highlighted_ == index) return;
  highlighted_ = index;
  redraw();
}

// After the command runs, ShowButtons refreshes the panel, because the command may have changed
// the state the panel rules read.
void MainMenu::Run(int index) {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
  Highlight(index);
  run_command_row(*window_, command_rows()[static_cast<size_t>(index)]);
  window_->ShowButtons();
}

// Only visible buttons are tested, in panel order, and the first match runs. The shortcut is read
// after EnsureStored.
bool MainMenu::RunShortcut() {
  for (MenuButton* b : buttons_) {
    if (!b->visible()) continue;
    b->EnsureStored();
    if (b->shortcut() && Fl::test_shortcut(b->shortcut())) {
      Run(b->index());
      return true;
    }
  }
  return false;
}

// When there is no visible button in that direction, `from` comes back unchanged.
int MainMenu::NextShown(int from, int step) const {
  for (int i = from + step; i >= 0 && i < static_cast<int>(buttons_.size()); i += step)
    if (buttons_[static_cast<size_t>(i)]->visible()) return i;
  return from;
}

int MainMenu::handle(int event) {
  switch (event) {
    case FL_ENTER:
      Fl_Group::handle(event);
      // The panel takes focus on entry so that the arrow keys reach it.
      take_focus();
      return 1;
    case FL_LEAVE:
      Fl_Group::handle(event);
      Highlight(-1);
      // Focus is handed back to the main window only when the panel still holds it.
      if (Fl::focus() == this) window_->take_focus();
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_KEYBOARD: {
      // Keys are taken only while the panel was opened from the keyboard or while the pointer is
      // over it.
      if (!keyboard_open_ && !Fl::event_inside(this)) return 0;
      const int key = Fl::event_key();
      if (key == FL_Up || key == FL_Down) {
        // With nothing lit, Down starts from -1 and finds the first visible button, and Up starts
        // past the end and finds the last.
        const int start = highlighted_ >= 0 ? highlighted_ : (key == FL_Down ? -1 : static_cast<int>(buttons_.size()));
        const int next = NextShown(start, key == FL_Down ? 1 : -1);
        // NextShown returns the start when nothing is found, which may be -1 or the size, so the
        // range check ignores that case.
        if (next >= 0 && next < static_cast<int>(buttons_.size())) Highlight(next);
        return 1;
      }
      if ((key == ' ' || key == FL_Enter || key == FL_KP_Enter) && highlighted_ >= 0) {
        Run(highlighted_);
        return 1;
      }
      if (key == FL_Escape) {
        keyboard_open_ = false;
        window_->HideCommandPanel();
        return 1;
      }
      if (key == FL_Tab) {
        window_->take_focus();
        // Returning 0 lets the main window go on to handle Tab.
        return 0;  // the main window handles it
      }
      return 0;
    }
    case FL_PUSH:
      // Children get the press first. A press on the background starts a drag of the panel.
      if (Fl_Group::handle(event)) return 1;
      drag_.Start(*this);
      return 1;
    case FL_DRAG:
      // When Move reports no drag in progress, the event goes to the group as usual.
      if (!drag_.Move(*this, *window_)) return Fl_Group::handle(event);
      window_->redraw();
      return 1;
    case FL_RELEASE:
      if (!drag_.End()) return Fl_Group::handle(event);
      return 1;
    default:
      return Fl_Group::handle(event);
  }
}

void MainMenu::draw() {
  // A transparent panel draws no background, so only its buttons appear.
  if (!transparent_) fl_rectf(x(), y(), w(), h(), static_cast<Fl_Color>(kSlotDarkGray));
  draw_children();
}
