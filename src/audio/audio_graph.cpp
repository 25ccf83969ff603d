// Drawing of the audio graph with FLTK primitives; geometry follows the picture it is drawn over.
#include "audio/audio_graph.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/audio_settings.h"
#include "ui/palette.h"
#include "ui/interface_scale.h"

GraphColour spectrum_line_colour(int bar, int line) {
  GraphColour c{3 * line, 0, 0};
  if (bar % 2 == 0) c.g = 100 - line;
  else c.b = 100 - line;
  return c;
}

// The value is clamped to -1..1, scaled by 64 and rounded up, so heights run from 0 to 64; for
// example, 0.5 gives 32 lines, 0.01 gives ceil(0.64) = 1, and -0.3 gives 0.
int spectrum_bar_height(double value) {
  const double d = std::max(-1.0, std::min(1.0, value)) * 64.0;
  return d > 0 ? static_cast<int>(std::ceil(d)) : 0;
}

void draw_audio_graph(int x, int y, int w, int h, const AudioGraphInput& in, int* display_timer) {
  if ((in.display & 1) && in.spectrum) {
    const int count = in.spectrum_count;
    for (int i = 0; i < count; ++i) {
      const int lines = spectrum_bar_height(in.spectrum[i]);
      // Bars start 10 pixels apart, centred on the picture; with 100 bars the first starts 500
      // pixels left of centre. Each is 7 pixels wide (bx to bx + 6), which leaves a 3-pixel gap.
      const int bx = x + w / 2 - count * 5 + 10 * i;
      for (int j = 0; j < lines; ++j) {
        const GraphColour c = spectrum_line_colour(i, j);
        if (c.r == 0 && c.g == 0 && c.b == 0) fl_color(56);
        else fl_color(static_cast<uchar>(c.r), static_cast<uchar>(c.g), static_cast<uchar>(c.b));
        // Lines stack upward, one per unit of height, from 60 pixels above the bottom edge.
        fl_xyline(bx, y + h - 60 - j, bx + 6);
      }
    }
  }
  if ((in.display & 2) && in.have_mixer && in.block) {
    const bool stereo = in.channels == 2;
    const int pairs = in.block_length / 2;
    // In stereo, channel 0 sits on a baseline 100 pixels above the bottom and channel 1 on one 60
    // above; in mono, channel 0 uses 80.
    const int base0 = y + h - (stereo ? 100 : 80);
    const int base1 = y + h - 60;
    // Samples are read as interleaved pairs, one column per pair, and the columns are centred; for
    // example, 2048 samples give 1024 columns starting 512 pixels left of centre. In mono only the
    // even samples are drawn.
    const int left = x + w / 2 - in.block_length / 4;
    for (int e = 0; e < pairs; ++e) {
      for (int c = 0; c < (stereo ? 2 : 1); ++c) {
        // Full scale 32767 maps to 239 pixels; samples from -136 to 136 truncate to 0 and draw
        // nothing. Negative samples draw below the baseline.
        const int v = in.muted ? 0 : in.block[2 * e + c] * 15 / 2048;
        if (v == 0) continue;
        fl_color(c == 0 ? kSlotCyan : kSlotHighlight);
        const int base = c == 0 ? base0 : base1;
        fl_yxline(left + e, base, base - v);
      }
    }
    if (in.muted) {
      fl_color(kSlotHighlight);
      fl_font(FL_HELVETICA, ui_px(36));
      fl_draw("MUTING", x, y, w, h, FL_ALIGN_CENTER);
    }
  }
  // The counter drops by one per draw, so the mode's name stays for that many draws, in a 32-unit
  // strip whose top is 112 units above the bottom.
  if (display_timer && *display_timer > 0) {
    --*display_timer;
    fl_color(kSlotForeground);
    fl_font(FL_HELVETICA, ui_px(32));
    fl_draw(audio_display_name(in.display), x, y + h - ui_px(80 + 32), w, ui_px(32), FL_ALIGN_CENTER);
  }
}
