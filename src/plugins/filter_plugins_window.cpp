// The "Filter Plugins" window: its widgets, the drag of a filter button and the re-arrangement of the
// bins after each step. Where things go is decided by FilterBins (interface units); this file only
// turns those decisions into widget positions (pixels).
#include "plugins/filter_plugins_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include "plugins/plugin_choice.h"
#include "plugins/plugin_registry.h"
#include "ui/interface_scale.h"
#include "ui/my_button.h"
#include "ui/palette.h"
#include "ui/scale_widgets.h"
#include "video/filters.h"

namespace {

using G = FilterBinGeometry;

constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 18;
constexpr int kBuiltInBinHeight = 180;
constexpr Fl_Color kBinColor = kSlotDarkGray;
constexpr Fl_Color kBinHighlight = kSlotHighlight;

const char* const kFilterButtonTip =
    "Drag this button over from the Available bin to the Use bin to install. Drag it back to the available bin to "
    "cease using it.";

// Mode 1 takes "audio_filter_" names; every other mode takes "filter_" names.
const char* prefix_of(int mode) {
  return mode == FilterPluginsWindow::kAudioFilterPlugins ? "audio_filter_" : "filter_";
}

// Built-in mode lists the names from filter_table(). The other modes list the usable registry
// entries with the matching prefix, each turned into a label by plugin_label.
std::vector<std::string> offered_labels(int mode, const std::vector<PluginEntry>& entries) {
  std::vector<std::string> labels;
  if (mode == FilterPluginsWindow::kBuiltInFilters) {
    for (const FilterDescriptor& d : filter_table()) labels.emplace_back(d.name);
    return labels;
  }
  for (const PluginEntry& entry : usable_plugin_entries(entries, prefix_of(mode)))
    labels.push_back(plugin_label(entry.name, prefix_of(mode)));
  return labels;
}

// The dynamic_cast yields null when the widget's window is not a FilterPluginsWindow.
FilterPluginsWindow* owner_of(Fl_Widget* w) { return dynamic_cast<FilterPluginsWindow*>(w->window()); }

}  // namespace

FilterButton::FilterButton(int x, int y, const std::string& label, int id)
    : Fl_Box(FL_UP_BOX, x, y, G::kBinWidth, G::kRowHeight, nullptr), id_(id) {
  copy_label(label.c_str());
  color(kSlotSecondaryGray);
  labelcolor(kSlotForeground);
  labelsize(12);
  tooltip(kFilterButtonTip);
}

// FLTK sends drag and release events to the widget that took the push, so returning 1 here keeps
// the whole drag on this button.
int FilterButton::handle(int event) {
  FilterPluginsWindow* owner = owner_of(this);
  switch (event) {
    case FL_PUSH:
      // Other mouse buttons are refused, so they start no drag.
      if (!owner || Fl::event_button() != FL_LEFT_MOUSE) return 0;
      owner->ButtonPushed(this);
      return 1;
    case FL_DRAG:
      if (owner) owner->ButtonDragged(this);
      return 1;
    case FL_RELEASE:
      if (owner) owner->ButtonReleased(this);
      return 1;
    case FL_ENTER:
    case FL_LEAVE:
      return 1;  // so that the tooltip shows
    default:
      return Fl_Box::handle(event);
  }
}

FilterPluginsWindow::FilterPluginsWindow(int mode, const std::vector<PluginEntry>& entries)
    : DragWindow(400, 300, G::kWindowWidth, 400, "Filter Plugins"),
      mode_(mode),
      bins_(mode == kBuiltInFilters, 0) {
  const std::vector<std::string> labels = offered_labels(mode, entries);
  const int n = static_cast<int>(labels.size());
  // An empty bin keeps this height: the registry's size in rows, or 180 for the built-in filters.
  const int bin_height = mode == kBuiltInFilters ? kBuiltInBinHeight : G::kRowHeight * n;
  // Rebuilt now that the number of labels, and so the empty-bin height, is known.
  bins_ = FilterBins(mode == kBuiltInFilters, bin_height);
  color(kSlotBackground);
  // The bins' sizes and the buttons' places change as buttons move: nothing follows the window's size.
  resizable(nullptr);

  Fl_Box* title = new Fl_Box(0, 5, G::kWindowWidth, 20, "Filter Plugins");
  title->labelcolor(kSlotForeground);
  title->labelfont(FL_HELVETICA_BOLD);
  Fl_Box* available = new Fl_Box(G::kAvailableX, 25, G::kBinWidth, 20, "Available");
  Fl_Box* use = new Fl_Box(130, 25, G::kBinWidth, 20, "Use");
  for (Fl_Box* caption : {available, use}) {
    caption->labelcolor(kSlotForeground);
    caption->labelsize(12);
  }

  bin_boxes_[0] = new Fl_Box(FL_FLAT_BOX, G::kAvailableX, G::kBinTop, G::kBinWidth, bin_height, nullptr);
  bin_boxes_[0]->tooltip(
      "The list of available filters. Drag filters from here to the Use bin to use that filter.");
  bin_boxes_[1] = new Fl_Box(FL_FLAT_BOX, G::kUseX, G::kBinTop, G::kBinWidth, bin_height, nullptr);
  bin_boxes_[1]->tooltip(
      "The list of filters in use appearing in the order they will be called. Drag filters up and down to change "
      "the order. Drag them back to the Avilable bin to remove the filter from use.");
  for (Fl_Box* bin : bin_boxes_) bin->color(kBinColor);

  // bins_ starts empty, so ids run 0, 1, 2 in label order, and each id is also its row: id 2 sits
  // at 45 + 40 = 85.
  for (const std::string& label : labels) {
    const int id = bins_.Add(label);
    MakeButton(id, G::kAvailableX, G::kBinTop + G::kRowHeight * id);
  }

  // The first layout uses FilterBins' initial formulas; after the first drag step, Arrange places
  // everything from FilterBins' own values.
  const int buttons_top = FilterBins::InitialButtonsTop(n);
  accept_ = new MyButton(10, buttons_top, kButtonWidth, kButtonHeight, "Accept");
  accept_->tooltip("Accept the selected filters in the order in which they appear.");
  accept_->callback([](Fl_Widget* w, void*) { owner_of(w)->Accept(); });
  cancel_ = new MyButton(100, buttons_top, kButtonWidth, kButtonHeight, "Cancel");
  cancel_->tooltip("Cancel any changes to the filters in use.");
  cancel_->callback([](Fl_Widget* w, void*) { w->window()->hide(); });
  use_none_ = new MyButton(G::kWindowWidth - 90, buttons_top, kButtonWidth, kButtonHeight, "Use None");
  use_none_->tooltip("Remove all filters from the Use bin.");
  use_none_->callback([](Fl_Widget* w, void*) { owner_of(w)->UseNone(); });
  for (Fl_Button* b : {accept_, cancel_, use_none_}) b->labelsize(12);
  end();
  // The sizes here are in interface units. Afterwards, Arrange converts FilterBins' units to
  // pixels with ui_px.
  size(G::kWindowWidth, FilterBins::InitialWindowHeight(n));
  scale_widget_tree(this);
}

// Used by the constructor and by DropButton when a reusable name gets a new entry.
FilterButton* FilterPluginsWindow::MakeButton(int id, int x, int y) {
  // Made outside whatever group is being built, then put into this window.
  Fl_Group* building = Fl_Group::current();
  // Clearing the current group keeps the constructor from adding the button to an open group. The
  // previous group is restored right after.
  Fl_Group::current(nullptr);
  FilterButton* button = new FilterButton(x, y, bins_.Label(id), id);
  Fl_Group::current(building);
  // add() puts the button last among the window's children, so it is drawn over the bins.
  add(button);
  // buttons_ grows to id + 1, filling the skipped slots with null.
  if (static_cast<int>(buttons_.size()) <= id) buttons_.resize(static_cast<size_t>(id) + 1, nullptr);
  buttons_[static_cast<size_t>(id)] = button;
  return button;
}

FilterButton* FilterPluginsWindow::ButtonIn(FilterBin bin, int index) const {
  const std::vector<int>& ids = bins_.Entries(bin);
  // Returns null for an index outside the bin and for a discarded entry's slot.
  if (index < 0 || index >= static_cast<int>(ids.size())) return nullptr;
  return buttons_[static_cast<size_t>(ids[static_cast<size_t>(index)])];
}

// The highlight state is read back from the box's color, which only Highlight sets.
bool FilterPluginsWindow::Highlighted(FilterBin bin) const { return BinBox(bin)->color() == kBinHighlight; }

void FilterPluginsWindow::ButtonPushed(FilterButton* button) {
  // The grab offset keeps the pointer at the same spot inside the button while it moves.
  grab_x_ = Fl::event_x() - button->x();
  grab_y_ = Fl::event_y() - button->y();
  dragged_ = button;
  // The bin and row are recorded before Lift removes the entry, so hide() can put it back there.
  for (FilterBin bin : {FilterBin::Available, FilterBin::Use}) {
    const std::vector<int>& ids = bins_.Entries(bin);
    for (size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] != button->Id()) continue;
      drag_from_ = bin;
      drag_from_row_ = static_cast<int>(i);
    }
  }
  bins_.Lift(button->Id());
}

void FilterPluginsWindow::ButtonDragged(FilterButton* button) {
  // Ignores buttons that are not being dragged, such as one whose right-button push was refused.
  if (button != dragged_) return;
  // The last child is drawn over the bins and the other buttons.
  if (find(button) != children() - 1) add(button);
  // FLTK positions are pixels, so the bin side and row below convert them with ui_units.
  button->position(Fl::event_x() - grab_x_, Fl::event_y() - grab_y_);
  // The side follows the button's left edge, the row follows the pointer. A left edge at 90 units
  // highlights Available.
  const FilterBin side = FilterBins::SideForHighlight(ui_units(button->x()));
  bins_.Hover(side, bins_.RowAt(side, ui_units(Fl::event_y())));
  Highlight(true, side);
  Arrange();
  redraw();
}

void FilterPluginsWindow::ButtonReleased(FilterButton* button) {
  if (button != dragged_) return;
  // dragged_ is cleared first, so a hide() after this point does not put the button back.
  dragged_ = nullptr;
  DropButton(button);
}

void FilterPluginsWindow::DropButton(FilterButton* button) {
  const int id = button->Id();
  // The drop split is 101 while the highlight split is 100, so a left edge at exactly 100 units
  // drops into Available.
  const FilterBin side = FilterBins::SideForDrop(ui_units(button->x()));
  const FilterBins::DropResult result = bins_.Drop(id, side, bins_.RowAt(side, ui_units(Fl::event_y())));
  if (result.discarded) {
    // The slot is nulled before deletion, so Arrange, ButtonIn and UseNone skip it.
    buttons_[static_cast<size_t>(id)] = nullptr;
    button->hide();
    remove(button);
    Fl::delete_widget(button);  // it may be handling the event that got it here
  }
  if (result.added >= 0) {
    // The copy is made after the window was scaled, so it is scaled on its own. Arrange then moves
    // it to its row.
    FilterButton* copy = MakeButton(result.added, G::kAvailableX, G::kBinTop);
    scale_widget_tree(copy);
  }
  Highlight(false, side);
  Arrange();
  redraw();
}

// Without a drag in progress, this only hides the window.
void FilterPluginsWindow::hide() {
  if (FilterButton* button = dragged_) {
    // The release will not come to this window any more.
    dragged_ = nullptr;
    // The lifted entry is dropped back at its recorded bin and row, as if released there.
    bins_.Drop(button->Id(), drag_from_, drag_from_row_);
    Highlight(false, drag_from_);
    Arrange();
  }
  DragWindow::hide();
}

void FilterPluginsWindow::Accept() {
  // The names are taken before hide(), and on_accept runs only after the window is hidden.
  const std::vector<std::string> labels = bins_.Labels(FilterBin::Use);
  hide();
  if (on_accept) on_accept(labels);
}

void FilterPluginsWindow::UseNone() {
  // Entries that go back to Available keep their buttons and are placed by Arrange. Only discarded
  // ones lose their buttons.
  for (int id : bins_.UseNone()) {
    FilterButton* button = buttons_[static_cast<size_t>(id)];
    buttons_[static_cast<size_t>(id)] = nullptr;
    // Slots already emptied have no widget left to delete.
    if (!button) continue;
    button->hide();
    remove(button);
    Fl::delete_widget(button);
  }
  Arrange();
  redraw();
}

// At most one bin is highlighted; `on` false clears both.
void FilterPluginsWindow::Highlight(bool on, FilterBin bin) {
  for (FilterBin b : {FilterBin::Available, FilterBin::Use}) {
    BinBox(b)->color(on && b == bin ? kBinHighlight : kBinColor);
    BinBox(b)->redraw();
  }
}

void FilterPluginsWindow::Arrange() {
  // Only the height follows the bins; the width stays as built.
  size(w(), ui_px(bins_.WindowHeight()));
  for (FilterBin bin : {FilterBin::Available, FilterBin::Use}) {
    const int x = ui_px(FilterBins::BinX(bin));
    BinBox(bin)->resize(x, ui_px(G::kBinTop), ui_px(G::kBinWidth), ui_px(bins_.BinHeight(bin)));
    const std::vector<int>& ids = bins_.Entries(bin);
    for (size_t i = 0; i < ids.size(); ++i) {
      // A lifted entry is in neither bin, so the dragged button keeps following the pointer and is
      // not placed here.
      FilterButton* button = buttons_[static_cast<size_t>(ids[i])];
      if (!button) continue;
      button->resize(x, ui_px(bins_.RowTop(bin, static_cast<int>(i))), ui_px(G::kBinWidth), ui_px(G::kRowHeight));
      // show() also reveals buttons made since the last arrangement.
      button->show();
    }
  }
  // Accept, Cancel and Use None keep their x positions and only move up or down with the window's
  // bottom.
  const int top = ui_px(bins_.ButtonsTop());
  for (Fl_Button* b : {accept_, cancel_, use_none_}) b->position(b->x(), top);
}
