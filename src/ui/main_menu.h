// The command panel ("main menu"): a column of buttons, one per row of the command table, shown by the
// rules of ui/command_panel_rules for the displayed source. The pointer, Up/Down and Space/Enter
// work it; Escape hides it; dragging its background moves it.
#pragma once
#include <FL/Fl_Group.H>

#include <string>
#include <vector>

#include "ui/command_panel_rules.h"
#include "ui/my_button.h"
#include "ui/panel_drag.h"

class MyWin;
class MainMenu;

class MenuButton : public MyButton {
 public:
  MenuButton(int x, int y, int w, int h, MainMenu* menu, int index);
  int handle(int event) override;
  void draw() override;
  int index() const { return index_; }

 protected:
  // Named by its row's label in its path, whatever the state shows.
  std::string PathLabel() const override;

 private:
  MainMenu* menu_;
  int index_;
};

class MainMenu : public Fl_Group {
 public:
  static constexpr int kWidth = 200;

  MainMenu(int x, int y, int h, MyWin* window);

  // Hides every button.
  void HideButtons();
  // Shows, hides and labels the buttons as the rules say (a button no rule touches keeps its state),
  // then lays them out for a window `window_height` high.
  void Apply(const PanelView& view, int window_height);
  // Every shown button 22 high with label size 11, made smaller a pixel at a time (down to 10) while
  // they need more than the window's height less 120; those that still do not fit go on in a second
  // column.
  void AdjustHeight(int window_height);

  MenuButton* Button(const std::string& label) const;  // by its untoggled label
  const std::vector<MenuButton*>& Buttons() const { return buttons_; }
  int Highlighted() const { return highlighted_; }
  void Highlight(int index);
  // Runs the button's row of the command table.
  void Run(int index);
  // A key that is some shown button's shortcut runs that button, even while the panel itself is
  // hidden or slid away. True when a button took it.
  bool RunShortcut();
  // Opened by a command key: Up/Down/Space/Enter work it without the pointer inside.
  void set_keyboard_open(bool open) { keyboard_open_ = open; }
  bool keyboard_open() const { return keyboard_open_; }
  // With a transparent interface the panel draws no background of its own.
  void set_transparent(bool transparent) { transparent_ = transparent; }

  int handle(int event) override;
  void draw() override;

 private:
  int NextShown(int from, int step) const;
  MyWin* window_;
  std::vector<MenuButton*> buttons_;
  int highlighted_ = -1;
  bool keyboard_open_ = false;
  bool transparent_ = false;
  PanelDrag drag_;
};
