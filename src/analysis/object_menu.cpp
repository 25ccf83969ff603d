// The object menu (see object_menu.h).
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include "analysis/object_menu.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include <algorithm>

#include "sources/camera.h"
#include "ui/palette.h"

namespace {

// Every button is a direct child of the menu, so its window is the menu itself.
ObjectMenu* owner(Fl_Widget* w) { return static_cast<ObjectMenu*>(w->window()); }

constexpr int kColumns = 3, kButtonW = 180, kButtonH = 14;

}  // namespace

// Sized for 41 rows of three buttons (123 / 3) plus the bottom row: 560 x 634 pixels.
ObjectMenu::ObjectMenu(MyWin* window)
    : DragWindow(kColumns * kButtonW + 20, (kPerPage / kColumns) * kButtonH + 60, "Select Objects"), window_(window) {
  box(FL_UP_BOX);
  for (int i = 0; i < kPerPage; ++i) {
    auto* b = new Fl_Button(10 + kButtonW * (i % kColumns), 10 + kButtonH * (i / kColumns), kButtonW - 2, kButtonH - 1);
    b->labelsize(10);
    b->box(FL_FLAT_BOX);
    // The button's position in the page travels as the callback's data pointer and comes back as
    // the integer given to ClassClicked.
    b->callback([](Fl_Widget* w, void* index) { owner(w)->ClassClicked(static_cast<int>(reinterpret_cast<intptr_t>(index))); },
                reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    buttons.push_back(b);
  }
  const int y = h() - 40;
  clear_button = new Fl_Button(10, y, 120, 28, "Clear All");
  clear_button->callback([](Fl_Widget* w, void*) { owner(w)->SelectAll(false); });
  all_button = new Fl_Button(140, y, 120, 28, "Select All");
  all_button->callback([](Fl_Widget* w, void*) { owner(w)->SelectAll(true); });
  previous_button = new Fl_Button(w() - 250, y, 115, 28, "Previous Page");
  previous_button->callback([](Fl_Widget* w, void*) { owner(w)->Page(-1); });
  next_button = new Fl_Button(w() - 125, y, 115, 28, "Next Page");
  next_button->callback([](Fl_Widget* w, void*) { owner(w)->Page(1); });
  end();
  set_non_modal();
}

void ObjectMenu::SetClasses(const std::vector<std::string>& names) {
  names_ = names;
  page_ = 0;
  Refill();
}

void ObjectMenu::Refill() {
  // Marks come from the displayed source, which may be absent; then every class is drawn as not
  // watched.
  const Camera* shown = window_->Sources().At(window_->Sources().displayed);
  for (int i = 0; i < kPerPage; ++i) {
    Fl_Button* b = buttons[static_cast<size_t>(i)];
    // Button i of page p shows class p * 123 + i, so on page 1 button 0 shows class 123; buttons
    // past the end of the list are hidden.
    const size_t index = static_cast<size_t>(page_ * kPerPage + i);
    if (index >= names_.size()) {
      b->hide();
      continue;
    }
    b->label(names_[index].c_str());  // the list outlives the buttons' use of it
    const bool watched = shown && std::find(shown->detection.classes.begin(), shown->detection.classes.end(),
                                            names_[index]) != shown->detection.classes.end();
    b->color(static_cast<Fl_Color>(watched ? kSlotForeground : kSlotHighlight));
    b->labelcolor(watched ? FL_BLACK : FL_BLACK);
    b->show();
  }
  previous_button->activate();
  if (page_ == 0) previous_button->deactivate();
  next_button->activate();
  // Next is disabled once this page reaches the end: with 200 names, page 0 ends at 123 and keeps
  // it enabled, while page 1 reaches 246 and disables it.
  if (static_cast<size_t>((page_ + 1) * kPerPage) >= names_.size()) next_button->deactivate();
  redraw();
}

void ObjectMenu::Toggle() {
  if (shown()) {
    hide();
    return;
  }
  Refill();
  show();
}

// Toggles an exact, case-sensitive name match in the displayed source's list, then refills so the
// button's colour follows.
void ObjectMenu::ClassClicked(int button) {
  Camera* shown = window_->Sources().At(window_->Sources().displayed);
  const size_t index = static_cast<size_t>(page_ * kPerPage + button);
  if (!shown || index >= names_.size()) return;
  std::vector<std::string>& watched = shown->detection.classes;
  auto it = std::find(watched.begin(), watched.end(), names_[index]);
  if (it != watched.end()) watched.erase(it);
  else watched.push_back(names_[index]);
  Refill();
}

void ObjectMenu::SelectAll(bool on) {
  Camera* shown = window_->Sources().At(window_->Sources().displayed);
  if (!shown) return;
  // Select All copies every offered name and Clear All empties the list; nothing changes without a
  // displayed source.
  shown->detection.classes = on ? names_ : std::vector<std::string>();
  Refill();
}

void ObjectMenu::Page(int step) {
  // The page count is rounded up and is at least 1, so an empty list still clamps to page 0; with
  // 300 names the pages run 0 to 2.
  const int pages = std::max(1, static_cast<int>((names_.size() + kPerPage - 1) / kPerPage));
  page_ = std::clamp(page_ + step, 0, pages - 1);
  Refill();
}
