// Main window size rules.
#include "app/main_window_size.h"

WindowSize main_window_size(int option_width, int option_height, int screen_width, int screen_height,
                            int title_bar) {
  WindowSize size;
  size.w = option_width < 960 ? screen_width : option_width;
  // Height 0 on a 1080 screen with a 30-pixel title bar gives 1080 - 15 = 1065.
  size.h = option_height < 540 ? screen_height - title_bar / 2 : option_height;
  return size;
}
