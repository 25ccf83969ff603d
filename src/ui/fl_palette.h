// Installs a palette into FLTK's colour map (slots 64 to 74).
#pragma once
#include "ui/palette.h"

void apply_palette_to_fltk(const Palette& palette);
