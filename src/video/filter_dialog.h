// The small window under the picture that shows and edits one built-in filter's parameters: a title
// box whose top 10 pixels switch the filter off and on, one slider per parameter and an option row.
// It edits a FilterParams owned by the source and keeps no copy of its own.
#pragma once
#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>
#include <vector>

struct FilterDescriptor;
struct FilterParams;

class FilterDialog : public Fl_Double_Window {
 public:
  // Height of the title box; a click in its top kToggleHeight pixels toggles the disabled flag.
  static constexpr int kTitleHeight = 20;
  static constexpr int kToggleHeight = 10;
  static constexpr int kRowHeight = 20;    // a label line above a 10-pixel control
  static constexpr int kSliderHeight = 10;
  static constexpr int kMargin = 10;       // sliders leave this much on either side

  // The window for `params->name` (100 wide, as high as the table says), or null for a name not in
  // the table. `params` must outlive the window.
  static FilterDialog* make(int x, int y, FilterParams* params);

  FilterDialog(int x, int y, const FilterDescriptor& descriptor, FilterParams* params);

  int handle(int event) override;
  void draw() override;

  FilterParams* params() const { return params_; }
  // Points the window at another copy of the same filter's parameters (after the owner moved them).
  void set_params(FilterParams* params);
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
  FilterParams* params_;
  std::vector<Row> rows_;
  int dragging_ = -1;
  std::function<void()> on_change_;
};
