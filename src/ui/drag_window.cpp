// Moving borderless windows by their background. They are tool windows of the main window: marked
// non-modal, they are transient for it, so the window manager keeps them above it (also when it is
// full screen) and does not stack a window opened on a slow cycle below the window clicked.
#include "ui/drag_window.h"

#include <FL/Fl.H>

DragWindow::DragWindow(int w, int h, const char* title) : Fl_Double_Window(w, h, title) {
  clear_border();
  set_non_modal();
}

DragWindow::DragWindow(int x, int y, int w, int h, const char* title) : Fl_Double_Window(x, y, w, h, title) {
  clear_border();
  set_non_modal();
}

int DragWindow::handle(int event) {
  switch (event) {
    case FL_PUSH:
      if (Fl_Double_Window::handle(event)) return 1;
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      press_x_ = Fl::event_x_root() - x();
      press_y_ = Fl::event_y_root() - y();
      dragging_ = true;
      return 1;
    case FL_DRAG:
      if (!dragging_) return Fl_Double_Window::handle(event);
      position(Fl::event_x_root() - press_x_, Fl::event_y_root() - press_y_);
      return 1;
    case FL_RELEASE:
      if (!dragging_) return Fl_Double_Window::handle(event);
      dragging_ = false;
      return 1;
    case FL_KEYBOARD:
    case FL_SHORTCUT:
      if (Fl::event_key() == FL_Escape) {
        if (Fl_Double_Window::handle(event) && event == FL_KEYBOARD) return 1;  // a child used it
        EscapePressed();
        return 1;
      }
      return Fl_Double_Window::handle(event);
    case FL_FOCUS:
    case FL_UNFOCUS:
      Fl_Double_Window::handle(event);
      return 1;
    default:
      return Fl_Double_Window::handle(event);
  }
}
