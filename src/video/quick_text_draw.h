// The settings of a region command's quick text and the pure drawing of it into a frame through
// cairo, kept apart from the widget that edits it so that frames can be drawn and tested headless.
#pragma once
#include <string>

#include "video/text_draw.h"
#include "video/text_expand.h"

// What the quick text looks like and says. The edit widgets are views over one of these.
struct QuickTextSettings {
  std::string face = "sans";
  int size = 32;
  bool bold = false, italic = false, outline = false;
  int r = 255, g = 255, b = 255, a = 255;
  std::string text;
};

// The FontFlags of the settings' bold, italic and outline switches.
int quick_text_flags(const QuickTextSettings& settings);
// The outline colour: the inverse of the text colour, with the text's own alpha.
TextColor quick_text_outline(const QuickTextSettings& settings);
// The character index the drawer counts for the byte offset `position` of `text` (one per UTF-8
// code point); offsets past the end give the number of characters.
int quick_text_character_index(const std::string& text, int position);

// Draws the settings' text with its box's top-left at (x, y) of the context's frame: the text is
// handed to the drawer at (x, y + size), so its first baseline lies one line height further down.
// The text is the operator's own and is expanded with that trust; commands in it cannot change the
// settings (a "[size=N]" lasts for this drawing only). cursor_index -1 draws no cursor.
TextDrawResult draw_quick_text(cairo_t* cr, const QuickTextSettings& settings, double x, double y,
                               int cursor_index, const ExpandContext& context, TextEnvironment& environment);
