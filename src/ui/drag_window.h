// A borderless tool window: a press on its background (one no child takes) followed by a drag moves
// it, and Escape hides it. Focus changes are accepted so that it can take keys.
#pragma once
#include <FL/Fl_Double_Window.H>

class DragWindow : public Fl_Double_Window {
 public:
  DragWindow(int w, int h, const char* title = nullptr);
  DragWindow(int x, int y, int w, int h, const char* title = nullptr);
  int handle(int event) override;

 protected:
  // Called instead of hide() when Escape is pressed; windows that must tell someone override it.
  virtual void EscapePressed() { hide(); }

 private:
  int press_x_ = 0, press_y_ = 0;
  bool dragging_ = false;
};
