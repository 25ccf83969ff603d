// The only place that writes the palette into FLTK.
#include "ui/fl_palette.h"

#include <FL/Fl.H>

void apply_palette_to_fltk(const Palette& palette) {
  for (int i = 0; i < kPaletteSlotCount; ++i) {
    Fl::set_color(static_cast<Fl_Color>(kPaletteFirstSlot + i), static_cast<uchar>(palette[i].r),
                  static_cast<uchar>(palette[i].g), static_cast<uchar>(palette[i].b));
  }
}
