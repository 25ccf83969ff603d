// The main window's side of the per-source processing settings: the filter windows shown in a row
// under the picture, the "Dynamic Coloring" window with its colour picking, and the "Instruments"
// window of 3-D scene sources. The settings themselves stay in the sources.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>

#include <algorithm>

#include "app/my_win.h"
#include "sources/camera.h"
#include "video/dynamic_coloring_window.h"
#include "video/filter_dialog.h"
#include "video/instruments_window.h"

FilterDialog* MyWin::MakeFilterDialog(int source_id, const std::string& name) {
  begin();
  FilterDialog* dialog = FilterDialog::make(345, h() - 220, name, nullptr);
  end();
  if (!dialog) return nullptr;
  // The window's handle is its source and its place in that source's row of windows, which runs
  // parallel to the filter list: looked up on every use, it never points into a list that moved.
  dialog->set_lookup([this, source_id, dialog]() -> FilterParams* {
    Camera* camera = sources_.FindById(source_id);
    auto found = filter_dialogs_.find(source_id);
    if (!camera || found == filter_dialogs_.end()) return nullptr;
    const auto& row = found->second;
    const auto at = std::find(row.begin(), row.end(), dialog);
    const size_t index = static_cast<size_t>(at - row.begin());
    return at != row.end() && index < camera->filters.size() ? &camera->filters[index] : nullptr;
  });
  dialog->hide();
  return dialog;
}

void MyWin::DeleteFilterDialog(FilterDialog* dialog) {
  if (!dialog) return;
  dialog->hide();
  remove(dialog);
  Fl::delete_widget(dialog);
}

void MyWin::SyncFilterDialogs(const Camera* camera) {
  // Whoever replaced the filter list (a setup being loaded, say), the windows follow it: a row that
  // no longer matches the list by count and names is built again.
  auto& row = filter_dialogs_[camera->id];
  bool matches = row.size() == camera->filters.size();
  for (size_t i = 0; matches && i < row.size(); ++i)
    matches = row[i] && camera->filters[i].name == row[i]->filter_name();
  if (matches) return;
  for (FilterDialog* dialog : row) DeleteFilterDialog(dialog);
  row.clear();
  for (const FilterParams& params : camera->filters) row.push_back(MakeFilterDialog(camera->id, params.name));
}

bool MyWin::AddFilter(Camera* camera, const std::string& name) {
  if (!camera || static_cast<int>(camera->filters.size()) >= kMaxFilters) return false;
  std::vector<std::string> aliases;
  for (int i = 0; i < sources_.Count(); ++i) {
    if (Camera* c = sources_.At(i)) aliases.push_back(c->alias);
  }
  FilterParams params;
  if (!make_filter_params(name, aliases, params)) return false;
  camera->filters.push_back(std::move(params));
  filter_dialogs_[camera->id].push_back(MakeFilterDialog(camera->id, name));
  SyncFilterDialogs(camera);
  redraw();
  return true;
}

bool MyWin::RemoveFilter(Camera* camera, int index) {
  if (!camera || index < 0 || index >= static_cast<int>(camera->filters.size())) return false;
  camera->filters.erase(camera->filters.begin() + index);
  auto& dialogs = filter_dialogs_[camera->id];
  if (index < static_cast<int>(dialogs.size())) {
    DeleteFilterDialog(dialogs[index]);
    dialogs.erase(dialogs.begin() + index);
  }
  SyncFilterDialogs(camera);
  redraw();
  return true;
}

void MyWin::DropFilterDialogs(int source_id) {
  auto found = filter_dialogs_.find(source_id);
  if (found == filter_dialogs_.end()) return;
  for (FilterDialog* dialog : found->second) DeleteFilterDialog(dialog);
  filter_dialogs_.erase(found);
}

FilterDialog* MyWin::FilterWindow(const Camera* camera, int index) const {
  if (!camera) return nullptr;
  auto found = filter_dialogs_.find(camera->id);
  if (found == filter_dialogs_.end() || index < 0 || index >= static_cast<int>(found->second.size())) return nullptr;
  return found->second[index];
}

void MyWin::DrawFilterDialogs() {
  const Camera* shown = sources_.At(sources_.displayed);
  // Shown only while the pointer is in the band under the picture, and only the displayed source's.
  const bool in_band = Fl::event_inside(0, h() - 220, w(), 220);
  if (shown) SyncFilterDialogs(shown);
  for (auto& entry : filter_dialogs_) {
    const bool mine = shown && entry.first == shown->id && in_band;
    int x = 345;
    for (FilterDialog* dialog : entry.second) {
      if (!dialog) continue;
      if (mine) {
        if (dialog->x() != x || dialog->y() != h() - 220) dialog->position(x, h() - 220);
        if (!dialog->visible()) dialog->show();
      } else if (dialog->visible()) {
        dialog->hide();
      }
      x += 102;
    }
  }
}

void MyWin::ShowDynamicColoring() {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown) return;
  if (!coloring_window_) coloring_window_ = std::make_unique<DynamicColoringWindow>();
  coloring_window_->set_table(&shown->color_table);
  coloring_source_ = shown->id;
  coloring_window_->show();
}

DynamicColoringWindow* MyWin::ColoringWindow() const { return coloring_window_.get(); }

void MyWin::ShowInstruments(int slot) {
  Camera* camera = sources_.At(slot);
  if (!camera) return;
  if (!instruments_window_) instruments_window_ = std::make_unique<InstrumentsWindow>();
  instruments_window_->set_states(&camera->instruments);
  instruments_source_ = camera->id;
  instruments_window_->show();
}

void MyWin::ForgetProcessingWindows(int source_id) {
  DropFilterDialogs(source_id);
  if (coloring_window_ && coloring_source_ == source_id) {
    coloring_window_->set_table(nullptr);
    coloring_window_->hide();
    coloring_source_ = -1;
  }
  if (instruments_window_ && instruments_source_ == source_id) {
    instruments_window_->set_states(nullptr);
    instruments_window_->hide();
    instruments_source_ = -1;
  }
}
