// The object menu ("Select Objects"): the classes the network knows, in pages of 123 buttons; a click
// watches or stops watching a class for the displayed source. A view over the source's list of watched
// class names.
#pragma once
#include <string>
#include <vector>

#include "ui/drag_window.h"

class Fl_Button;
class MyWin;

class ObjectMenu : public DragWindow {
 public:
  static constexpr int kPerPage = 123;
  explicit ObjectMenu(MyWin* window);

  // The classes to offer (copied); back to the first page.
  void SetClasses(const std::vector<std::string>& names);
  // Labels and marks the buttons from the displayed source's watched classes.
  void Refill();
  void Toggle();

  // For the callbacks and tests.
  void ClassClicked(int button);
  void SelectAll(bool on);
  void Page(int step);
  int page() const { return page_; }
  std::vector<Fl_Button*> buttons;
  Fl_Button* clear_button = nullptr;
  Fl_Button* all_button = nullptr;
  Fl_Button* next_button = nullptr;
  Fl_Button* previous_button = nullptr;

 private:
  MyWin* window_;
  std::vector<std::string> names_;
  int page_ = 0;
};
