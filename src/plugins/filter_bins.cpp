// The "Available" and "Use" bins of the "Filter Plugins" window as plain lists of entry ids.
#include "plugins/filter_bins.h"

#include <algorithm>

namespace {

// Clamps to 0 through the list's size inclusive, so a row may name the slot after the last entry:
// with three entries, row 7 gives 3 (append) and row -2 gives 0.
int clamp_row(int row, const std::vector<int>& list) {
  return std::max(0, std::min(row, static_cast<int>(list.size())));
}

// Erase-remove drops every occurrence of `id`; a list without it is left unchanged.
void erase_id(std::vector<int>& list, int id) { list.erase(std::remove(list.begin(), list.end(), id), list.end()); }

}  // namespace

int FilterBins::Add(const std::string& label) {
  labels_.push_back(label);
  // Ids are indices into labels_, which only grows, so the first Add returns 0, the next 1, and so
  // on.
  const int id = static_cast<int>(labels_.size()) - 1;
  available_.push_back(id);
  return id;
}

std::vector<std::string> FilterBins::Labels(FilterBin bin) const {
  std::vector<std::string> out;
  for (int id : Entries(bin)) out.push_back(Label(id));
  return out;
}

bool FilterBins::Placed(int id) const {
  return std::find(available_.begin(), available_.end(), id) != available_.end() ||
         std::find(use_.begin(), use_.end(), id) != use_.end();
}

// Removes from both bins, so the caller need not know which one holds the entry.
void FilterBins::Lift(int id) {
  erase_id(available_, id);
  erase_id(use_, id);
}

void FilterBins::Hover(FilterBin bin, int row) {
  hovering_ = true;
  hover_bin_ = bin;
  // The gap row is clamped against the bin's entries at the moment of hovering.
  hover_row_ = clamp_row(row, Entries(bin));
}

bool FilterBins::Hovering(FilterBin* bin) const {
  if (hovering_ && bin) *bin = hover_bin_;
  return hovering_;
}

bool FilterBins::AvailableHolds(const std::string& label) const {
  for (int id : available_)
    if (Label(id) == label) return true;
  return false;
}

FilterBins::DropResult FilterBins::Drop(int id, FilterBin side, int row) {
  DropResult result;
  hovering_ = false;
  // An unknown id ends the hover and returns the default result: not discarded, nothing added.
  if (id < 0 || id >= IdCount()) return result;
  Lift(id);
  const std::string& label = Label(id);
  // In reusable mode Available keeps one entry per name; Lift has already removed this entry, so a
  // match here is a different entry.
  if (side == FilterBin::Available && reusable_ && AvailableHolds(label)) {
    // The Available bin already offers this name: the copy that was in use is no longer needed.
    result.discarded = true;
    return result;
  }
  std::vector<int>& list = List(side);
  list.insert(list.begin() + clamp_row(row, list), id);
  // Moving a reusable name into Use leaves Available without it, so a fresh entry with the same
  // label is appended and its id returned for the caller to give it a button.
  if (side == FilterBin::Use && reusable_ && !AvailableHolds(label)) result.added = Add(label);
  return result;
}

std::vector<int> FilterBins::UseNone() {
  std::vector<int> discarded;
  hovering_ = false;
  for (int id : use_) {
    // AvailableHolds sees entries appended earlier in this loop: if two Use entries share a name
    // Available lacks, the first goes back and the second is discarded.
    if (reusable_ && AvailableHolds(Label(id))) discarded.push_back(id);
    else available_.push_back(id);
  }
  use_.clear();
  return discarded;
}

int FilterBins::RowAt(FilterBin bin, int y) const {
  const int offset = y - FilterBinGeometry::kBinTop;
  // Pointers above the bin give row 0. For example, y = 95 gives offset 50 and row 2, then the row
  // is clamped to the entry count.
  const int row = offset < 0 ? 0 : offset / FilterBinGeometry::kRowHeight;
  return clamp_row(row, Entries(bin));
}

int FilterBins::Rows(FilterBin bin) const {
  // The open gap counts as one more row, so the bin grows while hovered.
  return static_cast<int>(Entries(bin).size()) + (hovering_ && hover_bin_ == bin ? 1 : 0);
}

int FilterBins::RowTop(FilterBin bin, int index) const {
  // For example, with the gap at row 1, index 0 stays at 45 and index 1 moves from 65 to 85.
  const bool after_gap = hovering_ && hover_bin_ == bin && index >= hover_row_;
  return FilterBinGeometry::kBinTop + FilterBinGeometry::kRowHeight * (index + (after_gap ? 1 : 0));
}

int FilterBins::BinHeight(FilterBin bin) const {
  // An empty or short bin keeps the minimum height given at construction.
  return std::max(min_bin_height_, FilterBinGeometry::kRowHeight * Rows(bin));
}

int FilterBins::WindowHeight() const {
  // The taller bin sets the height; two bins of 60 give 45 + 60 + 65 = 170.
  const int lowest = FilterBinGeometry::kBinTop + std::max(BinHeight(FilterBin::Available), BinHeight(FilterBin::Use));
  return lowest + FilterBinGeometry::kBelowBins;
}
