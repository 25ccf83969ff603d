// The small window under the picture that shows and edits one built-in filter's parameters: a title
// box whose top 10 pixels switch the filter off and on, one slider per parameter and an option row.
// It edits a FilterParams owned by the source and keeps neither a copy nor a pointer: it looks the
// parameters up on every use, so the owner may move or replace its filter list at any time.
#pragma once
#include "ui/drag_window.h"

#include <functional>
#include <string>
#include <vector>

struct FilterDescriptor;
struct FilterParams;

class FilterDialog : public DragWindow {
 public:
  // Height of the title box; a click in its top kToggleHeight pixels toggles the disabled flag.
  static constexpr int kTitleHeight = 20;
  static constexpr int kToggleHeight = 10;
  static constexpr int kRowHeight = 20;    // a label line above a 10-pixel control
  static constexpr int kSliderHeight = 10;
  static constexpr int kMargin = 10;       // sliders leave this much on either side

  // Finds the parameters the window edits now, or null when they are gone.
  using Lookup = std::function<FilterParams*()>;

  // The window for filter `name` (100 wide, as high as the table says), or null for a name not in
  // the table. Parameters the lookup returns for another filter are treated as gone.
  static FilterDialog* make(int x, int y, const std::string& name, Lookup lookup);
  // The same for parameters that outlive the window.
  static FilterDialog* make(int x, int y, FilterParams* params);

  FilterDialog(int x, int y, const FilterDescriptor& descriptor, Lookup lookup);

  int handle(int event) override;
  void draw() override;

  // The parameters as they are now (null when they are gone or belong to another filter).
  FilterParams* params() const;
  const char* filter_name() const;
  void set_lookup(Lookup lookup);
  // Called after every change the window makes.
  void on_change(std::function<void()> callback) { on_change_ = std::move(callback); }

  // Where the controls lie, in window coordinates: the top of slider `i`'s 10-pixel bar, and the
  // top of the option row (-1 without one).
  int slider_top(int i) const;
  int option_top() const;

 private:
  struct Row {
    bool option;
    int slider;  // index into the parameters when not the option row
    int top;
  };
  void set_from_pointer(int slider, int x);
  void changed();

  const FilterDescriptor& descriptor_;
  Lookup lookup_;
  std::vector<Row> rows_;
  int dragging_ = -1;
  std::function<void()> on_change_;
};
