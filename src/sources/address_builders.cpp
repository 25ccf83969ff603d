// Address building and field checks of the New Source window, kept apart from the widgets so that every
// builder can be checked without a display.
#include "sources/address_builders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sources/source_address.h"

namespace {

// Compares the prefix without regard to case. Characters are cast to unsigned char before tolower,
// which needs that for negative char values. An empty prefix always matches.
bool starts_nocase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// A carriage return counts as a line break as well as a line feed.
bool has_line_break(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Trims spaces and tabs at both ends, then requires all of the rest to be a base-10 integer within
// [low, high]; errno catches overflow. " 42 " gives 42, while "4 2", "" and an all-blank text
// fail. On failure `value` is left untouched.
bool whole_number(const std::string& text, long long low, long long high, long long* value) {
  const size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return false;
  const size_t b = text.find_last_not_of(" \t");
  const std::string t = text.substr(a, b - a + 1);
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno || end == t.c_str() || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// A number entry that may be a fraction ("0.5"): its value, or false.
bool number(const std::string& text, double* value) {
  // strtod skips leading whitespace itself, and trailing blanks are skipped below. isfinite
  // refuses infinity and NaN.
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(v)) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  *value = v;
  return true;
}

}  // namespace

// An empty field stays empty, so a bare scheme is never produced. The prefix is checked without
// regard to case, so a field already starting with the scheme in other capitals is kept as typed.
std::string put_scheme_in_front(const std::string& field, const std::string& scheme) {
  if (field.empty()) return field;
  return starts_nocase(field, scheme) ? field : scheme + field;
}

// Angle brackets are dropped, and a backslash followed by "n" becomes a real line break. A
// two-line example such as "<host>" and "<port>" joined by that pair gives "host", a line break,
// then "port".
std::string menu_example_to_field(const std::string& example) {
  std::string out;
  for (size_t i = 0; i < example.size(); ++i) {
    const char c = example[i];
    if (c == '<' || c == '>') continue;
    if (c == '\\' && i + 1 < example.size() && example[i + 1] == 'n') {
      out += '\n';
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

// The 64-byte buffer holds the prefix plus four ints of at most 11 characters each, with their
// commas.
std::string blank_address(int r, int g, int b, int a) {
  char text[64];
  std::snprintf(text, sizeof text, "blank://%d,%d,%d,%d", r, g, b, a);
  return text;
}

// When the field gives no name after the scheme, the displayed source's name is used, and the
// alias becomes "Copy of " plus that name unless an alias was given. With an empty field, a
// displayed size of 1280x720 and entries "0.5" and "0.25", the result is "640" and "180". When the
// field does name a source, such fractions become "0". Entries of at least 1, and texts that are
// not numbers, are returned as typed.
DerivedFields derive_source_fields(const std::string& field, const std::string& scheme,
                                   const std::string& displayed_name, int displayed_width, int displayed_height,
                                   const std::string& alias, const std::string& width, const std::string& height) {
  DerivedFields out;
  out.alias = alias;
  out.width = width;
  out.height = height;
  std::string name = starts_nocase(field, scheme) ? field.substr(scheme.size()) : field;
  const bool named = !name.empty();
  if (!named) {
    name = displayed_name;
    if (alias.empty()) out.alias = "Copy of " + name;
  }
  out.address = scheme + name;
  // Entries below 1 are fractions of the displayed source's size.
  auto scaled = [&](const std::string& entry, int size) {
    double v = 0;
    if (!number(entry, &v) || v >= 1) return entry;
    if (named) return std::string("0");
    return std::to_string(static_cast<long long>(v * size));
  };
  out.width = scaled(width, displayed_width);
  out.height = scaled(height, displayed_height);
  return out;
}

// The fields are joined by line breaks, so a line break inside a field is refused first. Next come
// the required fields; the password may be empty. The port is checked last.
bool irc_address(const std::string& server, const std::string& port, const std::string& user,
                 const std::string& password, const std::string& channel, std::string* address, std::string* error) {
  long long p = 0;
  for (const std::string* field : {&server, &port, &user, &password, &channel}) {
    if (has_line_break(*field)) {
      *error = "Each field holds one line.";
      return false;
    }
  }
  if (server.empty() || user.empty() || channel.empty()) {
    *error = "Server, user and channel are needed.";
    return false;
  }
  if (!whole_number(port, 1, 65535, &p)) {
    *error = "The port is a number from 1 to 65535.";
    return false;
  }
  *address = "irc://" + server + "\n" + std::to_string(p) + "\n" + user + "\n" + password + "\n" + channel;
  return true;
}

bool url_address(const std::string& url, const std::string& css, std::string* address, std::string* error) {
  std::string location = url;
  if (starts_nocase(location, "http://")) location.erase(0, 7);
  if (starts_nocase(location, "https://")) location.erase(0, 8);
  if (location.empty() || has_line_break(location)) {
    *error = location.empty() ? "A URL is needed." : "The URL holds one line.";
    return false;
  }
  *address = css.empty() ? "html://" + location : "html://" + location + "\n" + css;
  return true;
}

bool split_address(int columns, int rows, const std::vector<std::string>& names, std::string* address,
                   std::string* error) {
  if (columns < 1 || rows < 1 || static_cast<long long>(columns) * rows > kMaxSplitNames) {
    *error = "A split screen has 1 to 128 tiles.";
    return false;
  }
  std::string text = "split://" + std::to_string(columns) + "," + std::to_string(rows) + ";";
  // The product was already checked against kMaxSplitNames in long long, so it fits in an int
  // here.
  const size_t tiles = static_cast<size_t>(columns * rows);
  for (size_t i = 0; i < tiles; ++i) {
    const std::string name = i < names.size() && !names[i].empty() ? names[i] : "[blank]";
    if (name.find_first_of(",;\r\n") != std::string::npos) {
      *error = "\"" + name + "\" cannot be a tile: a name with \",\" or \";\" cannot be split.";
      return false;
    }
    if (i) text += ",";
    text += name;
  }
  *address = text;
  return true;
}

// Always succeeds. Any non-zero `military` is written as 1.
bool clock_address(int military, int format, std::string* address) {
  *address = "clock://" + std::to_string(military ? 1 : 0) + ":" + std::to_string(format);
  return true;
}

// "1:30" gives 90 seconds and "2:00:00:05" gives 172805 seconds. A fifth field, or an empty field
// as in "1::2", returns false.
bool read_duration_text(const std::string& text, long long* seconds) {
  // days:hours:minutes:seconds, fields counted from the right.
  std::vector<long long> parts;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    long long v = 0;
    if (parts.size() == 4 ||
        !whole_number(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start), 0,
                      1000000000, &v))
      return false;
    parts.push_back(v);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  static const long long kFactors[4] = {86400, 3600, 60, 1};
  long long value = 0;
  // The index 4 - size + i lines up the last field with the factor 1, so a shorter text counts
  // from seconds upward.
  for (size_t i = 0; i < parts.size(); ++i) value += parts[i] * kFactors[4 - parts.size() + i];
  *seconds = value;
  return true;
}

bool timer_address(const std::string& start, const std::string& stop, int format, std::string* address,
                   std::string* error) {
  long long a = 0, b = 0;
  if (!read_duration_text(start, &a) || !read_duration_text(stop, &b)) {
    *error = "Start and stop are written dd:hh:mm:ss.";
    return false;
  }
  *address = "timer://" + std::to_string(a) + "," + std::to_string(b) + ":" + std::to_string(format);
  return true;
}

// The fields are joined by ':', so the text file name may not hold one. The audio file, the last
// field, is checked only for line breaks. The duration may run from -1 to 1000000.
bool alert_address(const std::string& text_file, int trigger_mode, int display_mode, const std::string& duration,
                   int opaque, const std::string& audio_file, std::string* address, std::string* error) {
  long long seconds = 0;
  if (text_file.empty()) {
    *error = "An alert needs a text file.";
    return false;
  }
  if (text_file.find(':') != std::string::npos || has_line_break(text_file) || has_line_break(audio_file)) {
    *error = "The text file name cannot hold \":\" or a line break.";
    return false;
  }
  if (!whole_number(duration, -1, 1000000, &seconds)) {
    *error = "The duration is a whole number of seconds (-1 keeps the alert).";
    return false;
  }
  *address = "alert://" + text_file + ":" + std::to_string(trigger_mode) + ":" + std::to_string(display_mode) + ":" +
             std::to_string(seconds) + ":" + std::to_string(opaque ? 1 : 0) + ":" + audio_file;
  return true;
}

// With empty_allowed, a blank width or height leaves *width or *height untouched. Both outputs are
// written before the split check, so a false return from that check may still have set them.
bool check_source_fields(const std::string& address, const std::string& alias, const std::string& width_text,
                         const std::string& height_text, bool empty_allowed, int* width, int* height,
                         std::string* error) {
  if (address.size() > kMaxAddressLength || alias.size() > kMaxAddressLength) {
    *error = "Addresses and aliases hold at most 4096 bytes.";
    return false;
  }
  if (has_line_break(alias)) {
    *error = "The alias holds one line.";
    return false;
  }
  long long w = 0, h = 0;
  const bool keep_w = empty_allowed && width_text.find_first_not_of(" \t") == std::string::npos;
  const bool keep_h = empty_allowed && height_text.find_first_not_of(" \t") == std::string::npos;
  if ((!keep_w && !whole_number(width_text, 1, 16384, &w)) || (!keep_h && !whole_number(height_text, 1, 16384, &h))) {
    *error = "Width and height are whole numbers from 1 to 16384.";
    return false;
  }
  if (!keep_w) *width = static_cast<int>(w);
  if (!keep_h) *height = static_cast<int>(h);
  if (starts_nocase(address, "split://")) {
    // Counted here, before the parser quietly holds the numbers to what fits.
    const std::string argument = address.substr(8);
    const std::string size = argument.substr(0, argument.find(';'));
    const size_t comma = size.find(',');
    long long columns = 2, rows = 2;
    if (!size.empty() && !whole_number(size.substr(0, comma), 1, 1000000, &columns)) columns = 0;
    if (comma != std::string::npos && !whole_number(size.substr(comma + 1), 1, 1000000, &rows)) rows = 0;
    if (columns < 1 || rows < 1 || columns * rows > kMaxSplitNames) {
      *error = "A split screen has 1 to 128 tiles.";
      return false;
    }
  }
  return true;
}
