// The only place that writes the palette and the interface font into FLTK.
#include "ui/fl_palette.h"

#include <FL/Fl.H>
#include <FL/Enumerations.H>

#include <set>

void apply_palette_to_fltk(const Palette& palette) {
  for (int i = 0; i < kPaletteSlotCount; ++i) {
    Fl::set_color(static_cast<Fl_Color>(kPaletteFirstSlot + i), static_cast<uchar>(palette[i].r),
                  static_cast<uchar>(palette[i].g), static_cast<uchar>(palette[i].b));
  }
}

Palette palette_from_fltk() {
  Palette palette;
  for (int i = 0; i < kPaletteSlotCount; ++i) {
    uchar r = 0, g = 0, b = 0;
    Fl::get_color(static_cast<Fl_Color>(kPaletteFirstSlot + i), r, g, b);
    palette[i] = Rgb{r, g, b};
  }
  return palette;
}

void apply_interface_font(const std::string& face) {
  if (face.empty()) return;
  // FLTK keeps the pointer it is given, not a copy: every face ever set lives here until the end, so
  // that the owner of the text (a settings struct, a window) may change or go away.
  static std::set<std::string> faces;
  const std::string& kept = *faces.insert(face).first;
  Fl::set_font(FL_HELVETICA, kept.c_str());
}
