// The audio graph over the displayed picture: the spectrum as bars, the waveform of the mix block per
// channel, "MUTING" while muted, and the name of the display mode for a while after it changed.
#pragma once
#include <cstdint>

struct AudioGraphInput {
  int display = 1;            // bit 0 frequency, bit 1 amplitude
  bool have_mixer = false;
  const int16_t* block = nullptr;  // the block to draw (block_length samples)
  int block_length = 0;
  int channels = 2;
  bool muted = false;
  const double* spectrum = nullptr;
  int spectrum_count = 0;
};

// Draws into the current FLTK window over the picture at (x, y) of size w x h. `display_timer` counts
// down once per call while above 0; the display mode's name is drawn meanwhile.
void draw_audio_graph(int x, int y, int w, int h, const AudioGraphInput& input, int* display_timer);

// Colour of line j of spectrum bar i (red = 3j; green or blue = 100 - j by the bar's parity).
struct GraphColour {
  int r, g, b;
};
GraphColour spectrum_line_colour(int bar, int line);
// Height in lines of a spectrum value (clamped to +-1, times 64); 0 for values at or below 0.
int spectrum_bar_height(double value);
