// The bookkeeping behind the "Filter Plugins" window: which names stand in the "Available" and "Use"
// bins and in what order, what a drop does, and where rows, bins and buttons lie (interface units).
// Plain logic without widgets, so that the window stays a thin view over it.
#pragma once
#include <string>
#include <vector>

enum class FilterBin { Available, Use };

// Geometry of the window in interface units.
struct FilterBinGeometry {
  static constexpr int kRowHeight = 20;
  static constexpr int kBinWidth = 120;
  static constexpr int kBinTop = 45;
  static constexpr int kAvailableX = 10;
  static constexpr int kUseX = 140;
  // A dragged button whose left edge is left of this highlights the Available bin...
  static constexpr int kHighlightSplitX = 100;
  // ...and is dropped there when released left of this.
  static constexpr int kDropSplitX = 101;
  static constexpr int kBelowBins = 65;     // window bottom below the lower bin's bottom
  static constexpr int kButtonsAbove = 30;  // Accept, Cancel and "Use None" stand this far above it
  static constexpr int kWindowWidth = 280;
};

class FilterBins {
 public:
  // `reusable`: the Available bin offers each name for as many uses as wanted (built-in filters): it
  // keeps one entry per name, and an entry leaving the Use bin for it is discarded. `min_bin_height`:
  // the height of an empty bin.
  FilterBins(bool reusable, int min_bin_height) : reusable_(reusable), min_bin_height_(min_bin_height) {}

  // A new entry at the end of the Available bin; its id.
  int Add(const std::string& label);
  const std::string& Label(int id) const { return labels_.at(static_cast<size_t>(id)); }
  int IdCount() const { return static_cast<int>(labels_.size()); }
  const std::vector<int>& Entries(FilterBin bin) const { return bin == FilterBin::Use ? use_ : available_; }
  std::vector<std::string> Labels(FilterBin bin) const;
  // True when the entry stands in a bin (false while lifted or once discarded).
  bool Placed(int id) const;

  // A drag: the entry leaves its bin and follows the pointer; while it hovers over a bin that bin
  // keeps an empty row at `row`; the drop puts it at `row` of the bin on that side.
  void Lift(int id);
  void Hover(FilterBin bin, int row);
  void EndHover() { hovering_ = false; }
  bool Hovering(FilterBin* bin) const;
  struct DropResult {
    bool discarded = false;  // the entry is gone (its button goes too)
    int added = -1;          // id of a new Available entry with the same label, or -1
  };
  DropResult Drop(int id, FilterBin side, int row);
  // "Use None": every Use entry goes back to the Available bin; the ids discarded on the way.
  std::vector<int> UseNone();

  // The row a pointer at `y` (window units) points at in a bin, 0 to the bin's entry count.
  int RowAt(FilterBin bin, int y) const;
  static FilterBin SideForHighlight(int button_x) {
    return button_x < FilterBinGeometry::kHighlightSplitX ? FilterBin::Available : FilterBin::Use;
  }
  static FilterBin SideForDrop(int button_x) {
    return button_x < FilterBinGeometry::kDropSplitX ? FilterBin::Available : FilterBin::Use;
  }

  // Arrangement: the top of the entry at `index` of a bin (an open gap pushes later rows down), the
  // height of a bin, the window height and the row of the three buttons.
  static int BinX(FilterBin bin) {
    return bin == FilterBin::Use ? FilterBinGeometry::kUseX : FilterBinGeometry::kAvailableX;
  }
  int RowTop(FilterBin bin, int index) const;
  int BinHeight(FilterBin bin) const;
  int WindowHeight() const;
  int ButtonsTop() const { return WindowHeight() - FilterBinGeometry::kButtonsAbove; }
  // The window as first built with n Available entries.
  static int InitialWindowHeight(int n) { return 22 * n + 87; }
  static int InitialButtonsTop(int n) { return 22 * n + 55; }

 private:
  std::vector<int>& List(FilterBin bin) { return bin == FilterBin::Use ? use_ : available_; }
  bool AvailableHolds(const std::string& label) const;
  // Rows a bin shows: its entries plus the gap while hovered.
  int Rows(FilterBin bin) const;

  bool reusable_;
  int min_bin_height_;
  std::vector<std::string> labels_;  // by id; ids are never reused
  std::vector<int> available_, use_;
  bool hovering_ = false;
  FilterBin hover_bin_ = FilterBin::Available;
  int hover_row_ = 0;
};
