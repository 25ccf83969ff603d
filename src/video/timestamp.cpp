// Time stamp drawing.
#include "video/timestamp.h"

#include <cairo.h>

#include <algorithm>

void timestamp_frame(cairo_t* cr, const TimestampSettings& s, const ExpandContext& context, long long elapsed_s,
                     TextEnvironment& environment) {
  if (!cr) return;
  const ExpandedText text = expand_text(s.format, context);
  // A size of 0 or less falls back to 24; larger sizes are capped at kMaxTextSize.
  const int size = s.font_size > 0 ? std::min(s.font_size, kMaxTextSize) : 24;
  double clock_y = s.y + 15;
  if (!text.text.empty()) {
    cairo_save(cr);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t sample, extents;
    // A sample of every letter, digit and common sign gives the line height whatever characters
    // the text has.
    cairo_text_extents(cr, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890|/.,!@#$%^&*()-=+", &sample);
    cairo_text_extents(cr, utf8_sanitized(text.text).c_str(), &extents);
    // The line is at least the font size, else the truncated sample height; the baseline sits one
    // line below y.
    const double line = std::max(static_cast<double>(size), static_cast<double>(static_cast<int>(sample.height)));
    const double h = extents.height > 0 ? extents.height : size;
    const double baseline = s.y + line;
    if (s.background.a > 0) {
      my_cairo_set_source_rgba(cr, s.background.r, s.background.g, s.background.b, s.background.a);
      cairo_rectangle(cr, s.x, baseline - h, extents.x_advance, h * 5 / 4);
      cairo_fill(cr);
    }
    cairo_restore(cr);
    TextDrawOptions options;
    options.color = s.color;
    options.outline = {0, 0, 0, 255};
    int font_size = size;
    my_cairo_draw_text(cr, s.x, s.y, text, font_size, options, environment);
    // Clocks start a quarter text height below the baseline plus 15; without text they start at y
    // + 15.
    clock_y = baseline + h / 4 + 15;
  }
  double x = s.x;
  // Each clock is a square four font sizes wide; a time-of-day clock shifts the elapsed clock
  // right by one side.
  const double side = 4.0 * size;
  if (text.flags & 1) {
    draw_clock(cr, -1, 0, 0, x, clock_y, side, side, s.color, s.background);
    x += side;
  }
  if (text.flags & 2) {
    draw_clock(cr, static_cast<int>(elapsed_s / 3600), static_cast<int>(elapsed_s / 60),
               static_cast<int>(elapsed_s % 60), x, clock_y, side, side, s.color, s.background);
  }
}
