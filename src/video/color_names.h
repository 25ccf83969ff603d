// Colours written as text in settings, text commands and annotations: the table of colour names, the
// name-or-number reader and the comma-separated quadlet reader.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct NamedColor {
  const char* name;
  std::uint32_t rgba;  // 0xRRGGBBAA
};

// The named colours in the order they are tried; "green" and "lime" are both full green.
const std::array<NamedColor, 16>& color_names();

// The colour of the first name the text begins with ("reddish" is red), else the text read as a
// number: hexadecimal after "0x", decimal otherwise; text that is no number gives 0.
std::uint32_t return_color_by_name(const char* text);
inline std::uint32_t return_color_by_name(const std::string& text) { return return_color_by_name(text.c_str()); }

// Channel k (0 red .. 3 alpha) of a packed 0xRRGGBBAA colour.
constexpr int color_channel(std::uint32_t rgba, int k) { return static_cast<int>((rgba >> (24 - 8 * k)) & 0xff); }

// Reads a decimal integer into `a`, then after each following comma the next integer into b, c, d. It
// stops at the end of the text or after the fourth integer; outputs it did not reach are left as they
// were. Returns the offset in `text` where it stopped.
std::size_t parse_quadlet(const std::string& text, int& a, int& b, int& c, int& d);
