// Text drawing through cairo, by code point; inline commands; clocks.
#include "video/text_draw.h"

#include <opencv2/imgproc.hpp>

#include <cairo.h>

#include <cstdint>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/clock.h"
#include "common/numbers.h"
#include "common/process.h"
#include "video/color_names.h"

namespace {

// The stack is one process-wide list shared by every cairo context: a pop sets whichever matrix
// was pushed last, whatever context pushed it.
constexpr int kMatrixStackSize = 128;
std::vector<cairo_matrix_t> g_matrix_stack;  // used on the main thread only

bool starts(const std::string& text, size_t at, const char* literal) {
  return text.compare(at, std::strlen(literal), literal) == 0;
}

// Each call re-selects the whole face from the cursor's name, slant and weight. Changing one of
// them therefore relies on the other two staying in the cursor.
void select_face(cairo_t* cr, const TextCursor& c) {
  cairo_select_font_face(cr, c.face.c_str(), c.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         c.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

void set_color(cairo_t* cr, const TextColor& c) { my_cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Paints an RGBA picture at x, y through cairo, premultiplied so that transparency stays transparent.
void paint_rgba(cairo_t* cr, const cv::Mat& rgba, double x, double y) {
  // Pictures of any other type are skipped without a report.
  if (rgba.empty() || rgba.type() != CV_8UC4) return;
  // cairo takes premultiplied colour. Each of the first three channels is scaled by alpha/255 with
  // integer division, so (200, 100, 50, 128) becomes (100, 50, 25, 128). The channels keep their
  // order, which matches the red/blue exchange of the colour setters.
  cv::Mat pre(rgba.size(), CV_8UC4);
  for (int row = 0; row < rgba.rows; ++row) {
    const cv::Vec4b* s = rgba.ptr<cv::Vec4b>(row);
    cv::Vec4b* d = pre.ptr<cv::Vec4b>(row);
    for (int col = 0; col < rgba.cols; ++col) {
      const int a = s[col][3];
      d[col] = cv::Vec4b(static_cast<uchar>(s[col][0] * a / 255), static_cast<uchar>(s[col][1] * a / 255),
                         static_cast<uchar>(s[col][2] * a / 255), static_cast<uchar>(a));
    }
  }
  // The surface borrows pre's pixels without copying them, so it is destroyed before pre goes out
  // of scope.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pre.data, CAIRO_FORMAT_ARGB32, pre.cols, pre.rows,
                                                                 static_cast<int>(pre.step));
  // Saving and restoring keeps the caller's source, the text colour, after the picture is painted.
  cairo_save(cr);
  cairo_set_source_surface(cr, surface, x, y);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
}

}  // namespace

void my_cairo_set_source_rgb(cairo_t* cr, int r, int g, int b) {
  // Red and blue are passed crosswise: r = 255, g = 0, b = 0 sets cairo's source to (0, 0, 1).
  cairo_set_source_rgb(cr, b / 255.0, g / 255.0, r / 255.0);
}

void my_cairo_set_source_rgba(cairo_t* cr, int r, int g, int b, int a) {
  cairo_set_source_rgba(cr, b / 255.0, g / 255.0, r / 255.0, a / 255.0);
}

void my_cairo_set_source_rgba(cairo_t* cr, unsigned int packed) {
  // The packed word holds red in its top byte and alpha in its lowest, so 0xFF000080 is red at
  // alpha 128.
  my_cairo_set_source_rgba(cr, (packed >> 24) & 255, (packed >> 16) & 255, (packed >> 8) & 255, packed & 255);
}

void my_cairo_push_matrix(cairo_t* cr) {
  if (static_cast<int>(g_matrix_stack.size()) >= kMatrixStackSize) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  g_matrix_stack.push_back(m);
}

void my_cairo_pop_matrix(cairo_t* cr) {
  if (g_matrix_stack.empty()) return;
  cairo_set_matrix(cr, &g_matrix_stack.back());
  g_matrix_stack.pop_back();
}

int matrix_stack_depth() { return static_cast<int>(g_matrix_stack.size()); }

void my_cairo_set_line_style(cairo_t* cr, int flags, int width) {
  // Bit 0x200 picks round caps, else square.
  cairo_set_line_cap(cr, (flags & 0x200) ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
  // Bits 0x2000 and 0x1000 ask for round or miter joins. Both together give bevel, and neither
  // leaves the context's join as it was.
  const bool round = flags & 0x2000, miter = flags & 0x1000;
  if (round && miter) cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
  else if (round) cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  else if (miter) cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  // Dashes (bit 0x1) win over dots (bit 0x2). Dashes force square caps and dots force round caps,
  // whatever bit 0x200 asked for. Both patterns start 1 unit in, and with neither bit the line is
  // solid.
  if (flags & 0x1) {
    static const double dashes[] = {14, 12};
    cairo_set_dash(cr, dashes, 2, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  } else if (flags & 0x2) {
    static const double dots[] = {1, 12};
    cairo_set_dash(cr, dots, 2, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  } else {
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  cairo_set_line_width(cr, width);
}

TextPipe::~TextPipe() { Finish(); }

void TextPipe::Start(const std::string& command) {
  if (fd >= 0) return;  // one open pipe at a time
  const int64_t now = monotonic_ms();
  // The same command asked for again within 1000 ms of its last start is not started again. The
  // time is recorded before popen2, so a failed start also waits out the second.
  if (command == last_command && last_start_ms >= 0 && now - last_start_ms < 1000) return;
  last_command = command;
  last_start_ms = now;
  int to_child = -1;
  pid = popen2(command, &to_child, nullptr);
  // On failure pid is not positive and fd stays -1, so later Finish calls write nothing.
  fd = pid > 0 ? to_child : -1;
  // The frame cycle writes to it: a program that does not read must never block a write.
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void TextPipe::Finish() {
  if (fd >= 0) {
    // The line goes out on the non-blocking descriptor, so a full pipe simply loses it.
    ssize_t ignored = ::write(fd, "\n", 1);
    (void)ignored;
    ::close(fd);
    fd = -1;
  }
  // The program ends on the closed input; it is waited for (and ended after two seconds) elsewhere.
  reap_child_later(pid, 2000);
  pid = -1;
}

size_t utf8_sequence_length(const std::string& text, size_t position) {
  // Strict: the shortest form only, no surrogates, nothing above U+10FFFF and no U+xxFFFE/U+xxFFFF,
  // exactly what cairo takes (anything else puts its context in an error state for good).
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[position + i]); };
  // position must be below text.size(), because the byte there is read without a check.
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  // Lead bytes C0, C1 and F5..FF are rejected outright. C0 and C1 could only begin overlong
  // two-byte forms, and F5 and above would code beyond U+10FFFF.
  const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || position + n > text.size()) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((byte(i) >> 6) != 2) return 1;
  // The lead keeps 7 - n payload bits (mask 0x1F, 0x0F or 0x07). For example, C3 A9 gives 0x03 <<
  // 6 | 0x29 = 0xE9, which is at least 0x80, so 2 is returned.
  uint32_t code = c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) code = (code << 6) | (byte(i) & 0x3F);
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // smallest[n] is the lowest code point that needs n bytes, so E0 80 80 (code 0) is overlong and
  // yields 1. The last test catches the final two code points of every plane: U+FFFE, U+FFFF,
  // U+1FFFE and so on.
  if (code < smallest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || (code & 0xFFFE) == 0xFFFE)
    return 1;
  return n;
}

std::string utf8_sanitized(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8_sequence_length(text, i);
    // Only the single bad byte is replaced, and the scan resumes at the next byte. A surrogate
    // such as ED A0 80 therefore becomes three U+FFFD.
    if (n == 1 && static_cast<unsigned char>(text[i]) >= 0x80) out += "\xEF\xBF\xBD";
    else out.append(text, i, n);
    i += n;
  }
  return out;
}

size_t text_string_commands(const ExpandedText& expanded, size_t p, cairo_t* cr, TextCursor& c,
                            TextEnvironment& env) {
  const std::string& t = expanded.text;
  // argument returns the text up to the next ']' and the position just after it, or npos when no
  // ']' follows.
  auto argument = [&](size_t from, std::string& out) -> size_t {
    const size_t close = t.find(']', from);
    if (close == std::string::npos) return std::string::npos;
    out = t.substr(from, close - from);
    return close + 1;
  };
  while (p < t.size()) {
    // A command acts only when every byte of it, up to its closing bracket, is the operator's own.
    const size_t close_at = t.find(']', p);
    const bool outside = expanded.TouchesOutside(p, close_at == std::string::npos ? t.size() : close_at + 1);
    // An unclosed command ends the operator's text; text from outside is drawn as it was typed.
    const size_t unclosed = outside ? p : t.size();
    std::string arg;
    size_t next = std::string::npos;
    // "\\n" here is the two characters backslash and n, which move down by the font size. A real
    // newline is handled by the drawer and moves by the line height instead.
    if (starts(t, p, "\\n")) {
      c.x = c.line_start_x;
      c.y += c.font_size;
      p += 2;
      continue;
    }
    if (starts(t, p, "\\t")) {
      // Tab stops fall every 100 pixels of the frame, not of the line. x = 130 goes to 200, while
      // x = 200 stays put, and so does 200.5, since the test truncates to an int.
      const int ix = static_cast<int>(c.x);
      if (ix % 100 != 0) c.x = (ix / 100 + 1) * 100;
      p += 2;
      continue;
    }
    // Any other character ends the run of commands and is handed back to be drawn.
    if (t[p] != '[') return p;
    if (starts(t, p, "[color]")) {
      c.color = c.default_color;
      set_color(cr, c.color);
      p += 7;
    } else if (starts(t, p, "[color=")) {
      if ((next = argument(p + 7, arg)) == std::string::npos) return unclosed;
      const std::uint32_t rgba = return_color_by_name(arg);
      c.color = {color_channel(rgba, 0), color_channel(rgba, 1), color_channel(rgba, 2), color_channel(rgba, 3)};
      set_color(cr, c.color);
      p = next;
    } else if (starts(t, p, "[face]")) {
      c.face = c.default_face;
      select_face(cr, c);
      p += 6;
    } else if (starts(t, p, "[face=")) {
      if ((next = argument(p + 6, arg)) == std::string::npos) return unclosed;
      c.face = arg;
      select_face(cr, c);
      p = next;
    } else if (starts(t, p, "[style]")) {
      c.italic = c.bold = false;
      select_face(cr, c);
      p += 7;
    } else if (starts(t, p, "[style=")) {
      if ((next = argument(p + 7, arg)) == std::string::npos) return unclosed;
      if (arg.rfind("italic", 0) == 0) c.italic = true;
      if (arg.rfind("bold", 0) == 0) c.bold = true;
      select_face(cr, c);
      p = next;
    } else if (starts(t, p, "[size]")) {
      // "[size]" only reapplies the cursor's current size; it does not undo an earlier "[size=N]".
      cairo_set_font_size(cr, c.font_size);
      p += 6;
    } else if (starts(t, p, "[size=")) {
      if ((next = argument(p + 6, arg)) == std::string::npos) return unclosed;
      // The font size is a visible limit: 1 to 255.
      c.font_size = std::min(255, std::max(1, parse_int(arg)));
      // For example, "[size=300]" becomes 255 and "[size=0]" becomes 1.
      cairo_set_font_size(cr, c.font_size);
      // The baseline is pushed down to at least one font size from the top of the frame.
      if (c.y < c.font_size) c.y = c.font_size;
      p = next;
    } else if (outside) {
      return p;  // anything else from outside is drawn as it is
    } else if (starts(t, p, "[audio]")) {
      p += 7;
    } else if (starts(t, p, "[audio=")) {
      if ((next = argument(p + 7, arg)) == std::string::npos) return unclosed;
      // Without play_audio the command is consumed and does nothing.
      if (env.play_audio) env.play_audio(arg);
      p = next;
    } else if (starts(t, p, "[pipe=")) {
      if ((next = argument(p + 6, arg)) == std::string::npos) return unclosed;
      if (env.pipe) env.pipe->Start(arg);
      p = next;
    } else if (starts(t, p, "[pipe]")) {
      if (env.pipe) env.pipe->Finish();
      p += 6;
    } else if (starts(t, p, "[image=")) {
      if ((next = argument(p + 7, arg)) == std::string::npos) return unclosed;
      if (env.load_image) {
        const cv::Mat picture = env.load_image(arg);
        if (!picture.empty()) {
          // The picture's top edge sits one font size above the baseline, and the pen does not
          // move right. Its height is kept for a later "[image]".
          paint_rgba(cr, picture, c.x, c.y - c.font_size);
          c.last_image_height = picture.rows;
        }
      }
      // After a picture the colour goes back to the default, dropping any earlier "[color=...]".
      c.color = c.default_color;
      set_color(cr, c.color);
      p = next;
    } else if (starts(t, p, "[image]")) {
      // "[image]" starts a new line below the last picture, by its height rather than the font
      // size. With no picture drawn yet it only returns to the line start.
      c.x = c.line_start_x;
      c.y += c.last_image_height;
      p += 7;
    } else if (starts(t, p, "[reset]")) {
      if (env.frame && !env.frame->empty()) {
        // The frame is filled directly, outside cairo, so the target surface is marked dirty for
        // cairo to take up the changed pixels.
        env.frame->setTo(cv::Scalar(env.background.r, env.background.g, env.background.b, env.background.a));
        cairo_surface_mark_dirty(cairo_get_target(cr));
      }
      c.x = c.line_start_x;
      c.y = c.start_y;
      p += 7;
    } else {
      // An unknown bracket command is drawn as text, starting from its '['.
      return p;
    }
  }
  return p;
}

TextDrawResult my_cairo_draw_text(cairo_t* cr, double x, double y, const ExpandedText& text, int& font_size,
                                  const TextDrawOptions& o, TextEnvironment& env) {
  TextDrawResult result;
  if (!cr) return result;
  TextCursor c;
  // The size is clamped to 1..1024 here and written back at the end, so the caller sees the last
  // "[size=N]".
  c.font_size = std::min(kMaxTextSize, std::max(1, font_size));
  c.face = c.default_face = o.face.empty() ? "Sans" : o.face;
  c.italic = o.flags & kFontItalic;
  c.bold = o.flags & kFontBold;
  c.color = c.default_color = o.color;
  set_color(cr, c.color);
  select_face(cr, c);
  cairo_set_font_size(cr, c.font_size);

  cairo_text_extents_t sample;
  // The line height is the inked height of a sample of letters, digits and signs, scaled by
  // y_scale, but never less than the font size. Font 32 with a sample 40 high at y_scale 1 gives
  // 40.
  cairo_text_extents(cr, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890|/.,!@#$%^&*()-=+", &sample);
  const double line_height = std::max(static_cast<double>(c.font_size), std::floor(sample.height * o.y_scale));
  c.x = c.line_start_x = x;
  // start_y is also where "[reset]" sends the pen back.
  c.y = c.start_y = y + line_height;

  double widest = x, lowest = c.y;
  // The cursor is a 2-pixel vertical bar at the pen, rising one line height from the baseline.
  auto draw_cursor = [&]() {
    cairo_save(cr);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, c.x, c.y - line_height);
    cairo_line_to(cr, c.x, c.y);
    cairo_stroke(cr);
    cairo_restore(cr);
  };

  const std::string& t = text.text;
  size_t i = 0;
  int character = 0;
  while (i < t.size()) {
    // Commands run before every character, so character counts only code points and real newlines,
    // which is what cursor_index counts.
    i = text_string_commands(text, i, cr, c, env);
    if (i >= t.size()) break;
    if (o.cursor_index == character) draw_cursor();
    if (t[i] == '\n') {
      c.x = c.line_start_x;
      c.y += line_height;
      ++i;
      ++character;
      continue;
    }
    // One code point at a time: a character is never split into its bytes.
    const size_t n = utf8_sequence_length(t, i);
    std::string glyph = t.substr(i, n);
    if (n == 1 && static_cast<unsigned char>(glyph[0]) >= 0x80) glyph = "\xEF\xBF\xBD";  // not UTF-8
    i += n;
    ++character;

    // Extents are measured unscaled and the advance is multiplied by x_scale, while the glyph
    // itself is drawn under the x_scale, y_scale transform at the pen.
    cairo_text_extents_t e;
    cairo_text_extents(cr, glyph.c_str(), &e);
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_scale(cr, o.x_scale, o.y_scale);
    cairo_move_to(cr, 0, 0);
    // Outlined glyphs are filled in the text colour, then stroked 2.56 units wide in the outline
    // colour, a width that the transform also scales.
    if (o.flags & kFontOutline) {
      cairo_text_path(cr, glyph.c_str());
      set_color(cr, c.color);
      cairo_fill_preserve(cr);
      set_color(cr, o.outline);
      cairo_set_line_width(cr, 2.56);
      cairo_stroke(cr);
    } else {
      cairo_show_text(cr, glyph.c_str());
    }
    cairo_restore(cr);
    set_color(cr, c.color);
    c.x += e.x_advance * o.x_scale;
    widest = std::max(widest, c.x);
    // widest and lowest follow the pen and the baseline, so the reported height ends at the last
    // baseline and leaves out descenders.
    lowest = std::max(lowest, c.y);
  }
  if (o.cursor_index == character) draw_cursor();
  font_size = c.font_size;
  result.width = static_cast<int>(widest - x);
  result.height = static_cast<int>(lowest - y);
  // A failed context stays failed, so the caller is told to make a new one.
  result.cairo_failed = cairo_status(cr) != CAIRO_STATUS_SUCCESS;
  if (result.cairo_failed) {
    std::fprintf(stderr, "Error: Text drawing failed: %s\n", cairo_status_to_string(cairo_status(cr)));
  }
  return result;
}

TextDrawResult my_cairo_draw_text(cairo_t* cr, double x, double y, const std::string& text, int size) {
  ExpandedText plain;
  plain.text = text;
  // The whole text is marked as outside, so only the presentation commands, \n and \t act, and no
  // environment is needed.
  plain.outside.emplace_back(0, text.size());  // previews run no commands
  TextEnvironment none;
  TextDrawOptions options;
  return my_cairo_draw_text(cr, x, y, plain, size, options, none);
}

void draw_clock(cairo_t* cr, int hour, int minute, int second, double x, double y, double w, double h,
                TextColor text, TextColor face) {
  // A negative hour takes hour, minute and second all from the local clock, ignoring the passed
  // minute and second.
  if (hour < 0) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    hour = t.tm_hour;
    minute = t.tm_min;
    second = t.tm_sec;
  }
  // The face keeps 5 pixels inside the box's shorter side, so a 100 x 100 box gives radius 45.
  const double cx = x + w / 2, cy = y + h / 2, radius = std::min(w, h) / 2 - 5;
  if (radius <= 0) return;
  cairo_save(cr);
  // Dashes left by line styles are cleared so the face and hands draw solid.
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
  set_color(cr, face);
  cairo_fill_preserve(cr);
  set_color(cr, text);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  for (int tick = 0; tick < 12; ++tick) {
    const double angle = tick * M_PI / 6;  // from 3 o'clock, clockwise (y grows downwards)
    // Ticks at 12, 3, 6 and 9 are twice as long. Lengths truncate to whole pixels, so radius 45
    // gives inner ends at 36 and 41.
    const double k = tick % 3 == 0 ? 0.2 : 0.1;
    const double inner = radius - static_cast<int>(k * radius);
    cairo_move_to(cr, cx + inner * std::cos(angle), cy + inner * std::sin(angle));
    cairo_line_to(cr, cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    cairo_stroke(cr);
  }
  // Hand angles run clockwise from 12 o'clock (x uses sin, y uses minus cos). The hour hand also
  // moves half a degree a minute, so 3:30 points at 105 degrees, and hours 15 and 3 coincide.
  const double a = hour * M_PI / 6 + minute * M_PI / 360, b = minute * M_PI / 30, s = second * M_PI / 30;
  const struct {
    double width, along_x, along_y, angle;
  } hands[] = {{3, 0.75, 0.5, a}, {2, 0.85, 0.7, b}, {1, 0.98, 0.75, s}};
  for (const auto& hand : hands) {
    cairo_set_line_width(cr, hand.width);
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + hand.along_x * radius * std::sin(hand.angle), cy - hand.along_y * radius * std::cos(hand.angle));
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}
