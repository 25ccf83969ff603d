// Drawing a quick text into a frame: the settings become the drawer's options, the outline takes the
// inverse colour, and the text is expanded as the operator's.
#include "video/quick_text_draw.h"

#include <algorithm>

// Each switch adds its own FontFlags bit, so bold and outline together give kFontBold |
// kFontOutline.
int quick_text_flags(const QuickTextSettings& s) {
  return (s.bold ? kFontBold : 0) | (s.italic ? kFontItalic : 0) | (s.outline ? kFontOutline : 0);
}

TextColor quick_text_outline(const QuickTextSettings& s) {
  // Each channel is clamped to 0..255 before it is inverted, so 300 gives 0 and -5 gives 255;
  // alpha is clamped but not inverted.
  auto inverse = [](int v) { return 255 - std::clamp(v, 0, 255); };
  return TextColor{inverse(s.r), inverse(s.g), inverse(s.b), std::clamp(s.a, 0, 255)};
}

int quick_text_character_index(const std::string& text, int position) {
  if (position <= 0) return 0;
  const size_t end = std::min(text.size(), static_cast<size_t>(position));
  int characters = 0;
  // A UTF-8 sequence that starts before `end` counts once even when its later bytes lie past
  // `position`.
  for (size_t i = 0; i < end; i += utf8_sequence_length(text, i)) ++characters;
  return characters;
}

TextDrawResult draw_quick_text(cairo_t* cr, const QuickTextSettings& s, double x, double y, int cursor_index,
                               const ExpandContext& context, TextEnvironment& environment) {
  // An empty text is still drawn while a cursor is wanted, so the focused input shows its cursor.
  if (!cr || (s.text.empty() && cursor_index < 0)) return TextDrawResult{};
  TextDrawOptions options;
  options.face = s.face;
  options.flags = quick_text_flags(s);
  options.cursor_index = cursor_index;
  options.color = TextColor{std::clamp(s.r, 0, 255), std::clamp(s.g, 0, 255), std::clamp(s.b, 0, 255),
                            std::clamp(s.a, 0, 255)};
  options.outline = quick_text_outline(s);
  // The drawer gets a local copy of the size, so whatever it does with it leaves s.size as it was.
  int size = s.size;
  if (context.trust == TextTrust::Operator)
    return my_cairo_draw_text(cr, x, y + s.size, expand_text(s.text, context), size, options, environment);
  // Any other trust is replaced on a copy of the context; the caller's context keeps its own
  // trust.
  ExpandContext operator_context = context;
  operator_context.trust = TextTrust::Operator;
  return my_cairo_draw_text(cr, x, y + s.size, expand_text(s.text, operator_context), size, options, environment);
}
