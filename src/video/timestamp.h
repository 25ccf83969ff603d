// The time stamp imprinted on frames: its settings, and drawing it with its box and row of clocks.
#pragma once
#include <string>

#include "video/text_draw.h"
#include "video/text_expand.h"

struct TimestampSettings {
  int on = 0;
  std::string format = "%Y/%M/%D %h:%m:%s (%frame) [%source]";
  TextColor color{255, 240, 128, 255};
  TextColor background{0, 0, 0, 0};
  int font_size = 24;
  int x = 10, y = 32;
};

// Draws the time stamp. The box lies behind the text: from the text's top (position y plus the line
// height, less the text height) to a quarter of the text height below its baseline; the clocks go below.
// `elapsed_s` is the shown source's elapsed recording time for the elapsed-time clock. The format is
// the operator's text: its commands act through `environment` ("[image=]", "[reset]"...), while what
// its expansion brought from outside (file and fetched contents, source names) is only drawn.
void timestamp_frame(cairo_t* cr, const TimestampSettings& settings, const ExpandContext& context,
                     long long elapsed_s, TextEnvironment& environment);
