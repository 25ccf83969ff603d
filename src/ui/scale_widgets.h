// A window or panel built in interface units brought to pixels in one pass: every rectangle and every
// label and text size of it and its children goes through ui_px. Windows call it once, at the end of
// their construction; at scale 1 it changes nothing.
#pragma once

class Fl_Widget;

void scale_widget_tree(Fl_Widget* root);
