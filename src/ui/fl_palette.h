// Installs a palette into FLTK's colour map (slots 64 to 74), and the interface font's face.
#pragma once
#include <string>

#include "ui/palette.h"

void apply_palette_to_fltk(const Palette& palette);
// The palette as FLTK holds it now: slots 64 to 74 read back from its colour map.
Palette palette_from_fltk();

// Makes `face` the face of FLTK font 0, the one the interface draws with. An empty face leaves it.
void apply_interface_font(const std::string& face);
