// The window manager's title-bar height, read from the frame extents it publishes.
#pragma once

class Fl_Window;

// Waits at most `timeout_ms` for the window manager to publish the frame extents of the shown
// `window` and returns the top extent; 0 when none arrives (no window manager runs).
int title_bar_height(Fl_Window* window, int timeout_ms = 500);
