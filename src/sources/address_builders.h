// What the New Source window and its small builder windows put into the address field, and the checks
// a creation passes before a source is made. Pure: no windows, no sources.
#pragma once
#include <string>
#include <vector>

// With text in the field, `scheme` is put in front of it unless it already starts with it (letter
// case ignored); an empty field stays empty (the caller then opens a chooser or builder).
std::string put_scheme_in_front(const std::string& field, const std::string& scheme);

// A pop-up menu example as it goes into the field: "<" and ">" removed, a backslash followed by n
// turned into a line break.
std::string menu_example_to_field(const std::string& example);

// "blank://r,g,b,a".
std::string blank_address(int r, int g, int b, int a);

// The derived-source buttons ("sourced://", "edge://", "chroma://"): the field's text less the scheme
// names the source; without a name the displayed source (its alias, else its address) is used and an
// empty alias becomes "Copy of <name>". Width or height entries below 1 are fractions of the displayed
// source's size (0 when the field named a source itself).
struct DerivedFields {
  std::string address, alias, width, height;
};
DerivedFields derive_source_fields(const std::string& field, const std::string& scheme,
                                   const std::string& displayed_name, int displayed_width, int displayed_height,
                                   const std::string& alias, const std::string& width, const std::string& height);

// The builder windows. Each returns false with a reason in *error when a field cannot be used.
bool irc_address(const std::string& server, const std::string& port, const std::string& user,
                 const std::string& password, const std::string& channel, std::string* address, std::string* error);
bool url_address(const std::string& url, const std::string& css, std::string* address, std::string* error);
bool split_address(int columns, int rows, const std::vector<std::string>& names, std::string* address,
                   std::string* error);
bool clock_address(int military, int format, std::string* address);
bool timer_address(const std::string& start, const std::string& stop, int format, std::string* address,
                   std::string* error);
bool alert_address(const std::string& text_file, int trigger_mode, int display_mode, const std::string& duration,
                   int opaque, const std::string& audio_file, std::string* address, std::string* error);

// "dd:hh:mm:ss" (or fewer fields) in seconds; false for anything else.
bool read_duration_text(const std::string& text, long long* seconds);

// The checks of "Create" and "Accept": the address and alias within 4096 bytes, the alias on one line,
// width and height whole numbers from 1 to 16384 (an empty entry keeps `*width`/`*height` as given when
// `empty_allowed`), a split address within 128 tiles and without "," or ";" inside a name.
bool check_source_fields(const std::string& address, const std::string& alias, const std::string& width_text,
                         const std::string& height_text, bool empty_allowed, int* width, int* height,
                         std::string* error);
