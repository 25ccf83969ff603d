// The main window's size from the options and the screen.
#pragma once

struct WindowSize {
  int w = 0, h = 0;
};

// A width below 960 means the screen width; a height below 540 means the screen height less half
// the title-bar height.
WindowSize main_window_size(int option_width, int option_height, int screen_width, int screen_height,
                            int title_bar);
