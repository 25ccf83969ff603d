// The "Dynamic Coloring" window (425 x 240): the tolerance and replacement sliders for new colour
// replacement entries, "Clear Last", "Clear All" and "Done". While it is shown the main window is in
// colour-pick mode and hands clicks on the picture to pick(). It edits the displayed source's table.
#pragma once
#include <opencv2/core/mat.hpp>

#include <FL/Fl_Double_Window.H>

#include <functional>

#include "video/color_it.h"

class Fl_Button;
class Fl_Value_Slider;

class DynamicColoringWindow : public Fl_Double_Window {
 public:
  static constexpr int kDefaultTolerance = 24;

  DynamicColoringWindow();

  // The table the window edits (the displayed source's); null edits nothing.
  void set_table(ColorTable* table) { table_ = table; }
  ColorTable* table() const { return table_; }

  // True while the window is shown: clicks on the picture pick colours.
  bool picking() { return shown() && visible(); }

  // The tolerances and replacement the sliders hold; the target colour is left 0.
  ColorEntry settings() const;

  // A click on the displayed picture at picture position (x, y): the left button appends an entry
  // for the frame's pixel there (inside the source's width x height), the right one removes the
  // newest entry. True when the table changed.
  bool pick(const cv::Mat& frame, int x, int y, int width, int height, int button);

  void clear_last();
  void clear_all();
  int handle(int event) override;

  // Called after every change the window makes to the table.
  void on_change(std::function<void()> callback) { on_change_ = std::move(callback); }

  // Slider order: "Red Tolerance", "Green Tolerance", "Blue Tolerance", "Red Replace",
  // "Green Replace", "Blue Replace", "Alpha Replace".
  Fl_Value_Slider* sliders[7] = {};
  Fl_Button* clear_last_button = nullptr;
  Fl_Button* clear_all_button = nullptr;
  Fl_Button* done_button = nullptr;

 private:
  void slider_moved();
  void changed();

  ColorTable* table_ = nullptr;
  std::function<void()> on_change_;
};
