// Scaling a widget tree from interface units to pixels (see scale_widgets.h).
#include "ui/scale_widgets.h"

#include <FL/Fl_Browser_.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Output.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Widget.H>

#include <algorithm>

#include "ui/interface_scale.h"

namespace {

// Results never go below 1, so a small scale cannot turn a label or text size into zero.
int text_px(int size) { return std::max(1, ui_px(size)); }

void scale_one(Fl_Widget* w) {
  w->labelsize(text_px(w->labelsize()));
  // The label size is scaled for every widget, but the text size only for the first class in this
  // chain that the widget matches.
  if (auto* input = dynamic_cast<Fl_Input_*>(w)) input->textsize(text_px(input->textsize()));
  else if (auto* browser = dynamic_cast<Fl_Browser_*>(w)) browser->textsize(text_px(browser->textsize()));
  else if (auto* menu = dynamic_cast<Fl_Menu_*>(w)) menu->textsize(text_px(menu->textsize()));
  else if (auto* text = dynamic_cast<Fl_Text_Display*>(w)) text->textsize(text_px(text->textsize()));
  else if (auto* slider = dynamic_cast<Fl_Value_Slider*>(w)) slider->textsize(text_px(slider->textsize()));
  else if (auto* value = dynamic_cast<Fl_Value_Input*>(w)) value->textsize(text_px(value->textsize()));
  else if (auto* output = dynamic_cast<Fl_Value_Output*>(w)) output->textsize(text_px(output->textsize()));
  // Children are scaled first, while the group still has its unscaled rectangle.
  Fl_Group* group = w->as_group();
  if (group) {
    for (int i = 0; i < group->children(); ++i) scale_one(group->child(i));
  }
  // The widget's own rectangle without laying its (already scaled) children out again.
  w->Fl_Widget::resize(ui_px(w->x()), ui_px(w->y()), std::max(1, ui_px(w->w())), std::max(1, ui_px(w->h())));
  // The group takes the scaled layout as the starting point for its later resizes.
  if (group) group->init_sizes();
}

}  // namespace

void scale_widget_tree(Fl_Widget* root) {
  // Nothing records that a tree was scaled, so at any scale other than 1 a second call on the same
  // tree scales it again.
  if (!root || interface_scale() == 1.0) return;
  scale_one(root);
}
