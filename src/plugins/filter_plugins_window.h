// The "Filter Plugins" window: filter names are dragged from the "Available" bin into the "Use" bin and
// ordered there; Accept hands the Use bin's names, top first, to whoever applies them. The bins are a
// view over FilterBins; a button only names a filter.
#pragma once
#include "ui/drag_window.h"

#include <FL/Fl_Box.H>

#include <functional>
#include <string>
#include <vector>

#include "plugins/filter_bins.h"

class Fl_Button;
struct PluginEntry;

// One filter name in a bin, 120 x 20: pushed, dragged and released to move it between the bins.
class FilterButton : public Fl_Box {
 public:
  FilterButton(int x, int y, const std::string& label, int id);
  int handle(int event) override;
  int Id() const { return id_; }

 private:
  int id_;
};

// One window per mode: the filter plug-ins of the displayed source (0), the audio filter plug-ins of
// the microphones (1) and the built-in filters of the displayed source (2).
class FilterPluginsWindow : public DragWindow {
 public:
  enum Mode { kFilterPlugins = 0, kAudioFilterPlugins = 1, kBuiltInFilters = 2 };

  // `entries`: the filter (mode 0) or audio filter (mode 1) registry; only entries whose library is
  // open are offered. Mode 2 offers the built-in filters and ignores `entries`.
  FilterPluginsWindow(int mode, const std::vector<PluginEntry>& entries);
  // Hidden in the middle of a drag (Escape), the dragged button goes back where it came from.
  void hide() override;

  int FilterMode() const { return mode_; }
  // Accept hides the window, then calls this with the Use bin's names from the top.
  std::function<void(const std::vector<std::string>& labels)> on_accept;

  // The steps of a drag, read from the pointer event being handled.
  void ButtonPushed(FilterButton* button);
  void ButtonDragged(FilterButton* button);
  void ButtonReleased(FilterButton* button);
  void Accept();
  void UseNone();

  // What the window shows.
  std::vector<std::string> Labels(FilterBin bin) const { return bins_.Labels(bin); }
  FilterButton* ButtonIn(FilterBin bin, int index) const;
  Fl_Box* BinBox(FilterBin bin) const { return bin_boxes_[bin == FilterBin::Use ? 1 : 0]; }
  bool Highlighted(FilterBin bin) const;
  Fl_Button* AcceptButton() const { return accept_; }
  Fl_Button* CancelButton() const { return cancel_; }
  Fl_Button* UseNoneButton() const { return use_none_; }

 private:
  FilterButton* MakeButton(int id, int x, int y);
  void DropButton(FilterButton* button);
  void Arrange();
  void Highlight(bool on, FilterBin bin);

  int mode_;
  FilterBins bins_;
  std::vector<FilterButton*> buttons_;  // by entry id; null once its entry is discarded
  Fl_Box* bin_boxes_[2] = {nullptr, nullptr};
  Fl_Button* accept_ = nullptr;
  Fl_Button* cancel_ = nullptr;
  Fl_Button* use_none_ = nullptr;
  FilterButton* dragged_ = nullptr;
  int grab_x_ = 0, grab_y_ = 0;  // the pointer inside the dragged button
  FilterBin drag_from_ = FilterBin::Available;  // where the dragged button stood
  int drag_from_row_ = 0;
};
