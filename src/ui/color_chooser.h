// A colour dialog (420 x 125) that updates the caller's colour while it is shown and returns when it
// is closed; with an alpha slider in its four-value form.
#pragma once

void my_color_chooser(const char* title, int& r, int& g, int& b);
void my_color_chooser(const char* title, int& r, int& g, int& b, int& a);
