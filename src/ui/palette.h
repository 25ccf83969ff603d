// The interface palette: FLTK colour indexes 64 to 74 by role, with the dark and light defaults.
#pragma once
#include <array>

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

constexpr int kPaletteFirstSlot = 64;
constexpr int kPaletteSlotCount = 11;
using Palette = std::array<Rgb, kPaletteSlotCount>;  // index 0 is slot 64

// Role slots, by their FLTK index.
enum PaletteSlot {
  kSlotDarkGray = 64,
  kSlotSecondaryGray = 65,
  kSlotDarkRed = 66,
  kSlotDarkBlue = 67,
  kSlotBackground = 68,  // "color black"
  kSlotForeground = 69,  // "color white"
  kSlotHighlight = 70,   // "color yellow"
  kSlotGray = 71,
  kSlotRed = 72,
  kSlotBlue = 73,
  kSlotCyan = 74,
};

Palette default_palette(bool light_mode);
inline Rgb& palette_slot(Palette& p, int slot) { return p[slot - kPaletteFirstSlot]; }
inline const Rgb& palette_slot(const Palette& p, int slot) { return p[slot - kPaletteFirstSlot]; }
