// Widget callbacks written as lambdas: the window keeps the functions, the widgets point at them.
#pragma once
#include <FL/Fl_Widget.H>

#include <functional>
#include <list>

class WidgetActions {
 public:
  void Bind(Fl_Widget* widget, std::function<void()> action) {
    actions_.push_back(std::move(action));
    widget->callback([](Fl_Widget*, void* function) { (*static_cast<std::function<void()>*>(function))(); },
                     &actions_.back());
  }

 private:
  std::list<std::function<void()>> actions_;  // a list: the addresses handed out never move
};
