// Colour names and small number lists written as text; one table serves the reader and any list of
// names shown to the user.
#include "video/color_names.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

const std::array<NamedColor, 16> kColorNames = {{
    {"red", 0xff0000ffu},
    {"green", 0x00ff00ffu},
    {"blue", 0x0000ffffu},
    {"black", 0x000000ffu},
    {"white", 0xffffffffu},
    {"silver", 0xc0c0c0ffu},
    {"gray", 0x808080ffu},
    {"maroon", 0x800000ffu},
    {"yellow", 0xffff00ffu},
    {"olive", 0x808000ffu},
    {"lime", 0x00ff00ffu},
    {"aqua", 0x00ffffffu},
    {"teal", 0x008080ffu},
    {"navy", 0x000080ffu},
    {"fuchsia", 0xff00ffffu},
    {"purple", 0x800080ffu},
}};

// A decimal integer at `pos` (blanks and a sign allowed), clamped to int; `pos` moves past the digits.
// No digits read as 0 and leave `pos` where it was.
int read_int(const std::string& text, std::size_t& pos) {
  std::size_t p = pos;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p]))) return 0;
  long long value = 0;
  while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
    value = value * 10 + (text[p++] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  pos = p;
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

}  // namespace

const std::array<NamedColor, 16>& color_names() { return kColorNames; }

std::uint32_t return_color_by_name(const char* text) {
  if (!text) return 0;
  for (const NamedColor& c : kColorNames)
    if (std::strncmp(text, c.name, std::strlen(c.name)) == 0) return c.rgba;
  if (text[0] == '0' && text[1] == 'x') return static_cast<std::uint32_t>(std::strtoull(text + 2, nullptr, 16));
  return static_cast<std::uint32_t>(std::strtoll(text, nullptr, 10));
}

std::size_t parse_quadlet(const std::string& text, int& a, int& b, int& c, int& d) {
  int* const outputs[4] = {&a, &b, &c, &d};
  std::size_t pos = 0;
  for (int k = 0; k < 4 && pos < text.size(); ++k) {
    *outputs[k] = read_int(text, pos);
    if (k == 3) break;
    const std::size_t comma = text.find(',', pos);
    pos = comma == std::string::npos ? text.size() : comma + 1;
  }
  return pos;
}
