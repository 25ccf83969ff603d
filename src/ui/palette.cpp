// Palette defaults; light mode swaps background and foreground and inverts the greys and highlight.
#include "ui/palette.h"

Palette default_palette(bool light_mode) {
  if (light_mode) {
    return {{{205, 205, 205}, {55, 55, 55}, {100, 0, 0}, {0, 0, 100}, {255, 255, 255}, {0, 0, 0},
             {0, 15, 55}, {128, 128, 128}, {200, 0, 0}, {0, 0, 200}, {128, 128, 255}}};
  }
  return {{{50, 50, 50}, {200, 200, 200}, {100, 0, 0}, {0, 0, 100}, {0, 0, 0}, {255, 255, 255},
           {255, 240, 200}, {128, 128, 128}, {200, 0, 0}, {0, 0, 200}, {128, 128, 255}}};
}
