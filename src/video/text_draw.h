// Drawing text into frames through cairo: the colour helpers (red and blue exchanged, because cairo
// stores blue, green, red, alpha), the matrix stack, line styles, the inline command language, the
// general text drawer and analog clocks.
#pragma once
#include <opencv2/core/mat.hpp>

#include <functional>
#include <string>
#include <sys/types.h>

#include "video/text_expand.h"

typedef struct _cairo cairo_t;

struct TextColor {
  int r = 255, g = 255, b = 255, a = 255;
};

void my_cairo_set_source_rgb(cairo_t* cr, int r, int g, int b);
void my_cairo_set_source_rgba(cairo_t* cr, int r, int g, int b, int a);
void my_cairo_set_source_rgba(cairo_t* cr, unsigned int packed_rrggbbaa);
// Pushes beyond 128 entries are ignored; a pop on an empty stack does nothing.
void my_cairo_push_matrix(cairo_t* cr);
void my_cairo_pop_matrix(cairo_t* cr);
int matrix_stack_depth();
void my_cairo_set_line_style(cairo_t* cr, int flags, int width);

enum FontFlags { kFontBold = 1, kFontItalic = 2, kFontOutline = 4 };

// Text sizes set by the operator (a source's font size, the time stamp, the Edit Text window) go up to
// this, enough for titles on 4K pictures and far from what could exhaust memory; "[size=N]" inside a
// text stays within 1 to 255.
constexpr int kMaxTextSize = 1024;

// A program started by "[pipe=...]": its standard input stays open until "[pipe]"; the program is
// reaped. A text redrawn every frame starts its command once per distinct text, at most once a second.
struct TextPipe {
  pid_t pid = -1;
  int fd = -1;
  std::string last_command;
  int64_t last_start_ms = -1;
  ~TextPipe();
  void Start(const std::string& command);
  void Finish();  // writes an empty line and closes the pipe at once; the program is reaped later
};

// What the commands of a text may reach, given by the source that draws it.
struct TextEnvironment {
  cv::Mat* frame = nullptr;       // the picture "[reset]" fills (the source's current frame)
  TextColor background{0, 0, 0, 0};
  TextPipe* pipe = nullptr;       // null: "[pipe=]" is ignored
  std::function<void(const std::string&)> play_audio;          // "[audio=FILE]"
  std::function<cv::Mat(const std::string&)> load_image;       // "[image=PATH]" as RGBA
};

// The state the inline commands change while one text is drawn.
struct TextCursor {
  double x = 0, y = 0;               // pen position (y: baseline)
  double line_start_x = 0, start_y = 0;
  int font_size = 32;
  std::string face = "Sans", default_face = "Sans";
  bool italic = false, bold = false;
  TextColor color, default_color;
  int last_image_height = 0;
};

// Applies the commands that begin at `position` and returns the position of the first other character
// (text.size() when an unclosed command ends the processing). Positions marked as outside text only
// accept presentation commands (color, face, style, size, \n, \t).
size_t text_string_commands(const ExpandedText& text, size_t position, cairo_t* cr, TextCursor& cursor,
                            TextEnvironment& environment);

struct TextDrawResult {
  int width = 0, height = 0;
  bool cairo_failed = false;  // the context is in an error state and must be made anew
};

struct TextDrawOptions {
  double x_scale = 1, y_scale = 1;
  std::string face = "Sans";
  int flags = 0;  // FontFlags
  int cursor_index = -1;
  TextColor color, outline{0, 0, 0, 255};
};

// Draws `text` (already expanded) with its first baseline one line height below y; font size may be
// changed by the text's commands (it is an in/out value).
TextDrawResult my_cairo_draw_text(cairo_t* cr, double x, double y, const ExpandedText& text,
                                  int& font_size, const TextDrawOptions& options, TextEnvironment& environment);
// A plain drawer for previews.
TextDrawResult my_cairo_draw_text(cairo_t* cr, double x, double y, const std::string& text, int size);

// An analog clock in the box x, y, w, h; hour -1 means the current local time.
void draw_clock(cairo_t* cr, int hour, int minute, int second, double x, double y, double w, double h,
                TextColor text, TextColor face);

// The number of bytes of the valid UTF-8 sequence at `position` (1 for a byte that begins none: an
// overlong form, a surrogate, a code point above U+10FFFF or a U+xxFFFE/U+xxFFFF noncharacter).
size_t utf8_sequence_length(const std::string& text, size_t position);
// The text with every byte that begins no valid sequence replaced by U+FFFD, as cairo can take it.
std::string utf8_sanitized(const std::string& text);
