// The "Transitions" window: one picture button per built-in transition and one button per transition
// plug-in. A choice is applied to the transition state and saved to "transition.ini" at once.
#pragma once
#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>
#include <vector>

#include "output/transition_choice.h"

class Fl_Box;
class Fl_Button;
class Fl_Image;
struct TransitionState;

class TransitionsWindow : public Fl_Double_Window {
 public:
  static constexpr int kButtonWidth = 84;
  static constexpr int kButtonHeight = 52;
  static constexpr int kColumns = 7;

  // `choice` and `state` belong to the main window and must outlive this window. The pictures are read
  // from `image_dir` ("Images/transition_none.png", ...); a missing picture gives a text button.
  TransitionsWindow(TransitionChoice* choice, TransitionState* state, std::vector<NamedTransition> plugins,
                    std::string ini_file, std::string image_dir = "Images");
  ~TransitionsWindow() override;

  // Chooses a built-in kind (`plugin` < 0) or plug-in number `plugin`: applies it, saves it, moves the
  // marker and calls the change callback.
  void Select(int kind, int plugin = -1);
  // Called after every choice (e.g. to hand the plug-in function to the drawing step).
  void on_change(std::function<void()> callback) { on_change_ = std::move(callback); }

  // The button of a built-in kind (null for kinds without one), of plug-in i, and the marker.
  Fl_Button* kind_button(int kind) const;
  Fl_Button* plugin_button(int i) const { return plugin_buttons_[i]; }
  int plugin_count() const { return static_cast<int>(plugin_buttons_.size()); }
  Fl_Button* close_button() const { return close_; }
  Fl_Box* marker() const { return marker_; }

 private:
  void MoveMarker();

  TransitionChoice* choice_;
  TransitionState* state_;
  std::vector<NamedTransition> plugins_;
  std::string ini_file_;
  std::vector<Fl_Button*> kind_buttons_;  // in the order of the picture table
  std::vector<Fl_Button*> plugin_buttons_;
  std::vector<Fl_Image*> images_;
  Fl_Box* marker_;
  Fl_Button* close_;
  std::function<void()> on_change_;
};
