// Plain text frames through cairo; colours are handed to cairo with red and blue exchanged because
// cairo stores its pixels blue, green, red, alpha.
#include "sources/text_frame.h"

#include <cairo.h>

#include <cstdio>
#include <sstream>

void render_text_frame(cv::Mat& frame, const std::string& text, int width, int height,
                       const RgbaColor& background, const RgbaColor& color, const std::string& font,
                       int font_size) {
  if (width <= 0 || height <= 0) return;
  frame.create(height, width, CV_8UC4);
  frame.setTo(cv::Scalar(background.r, background.g, background.b, background.a));
  cairo_surface_t* surface = cairo_image_surface_create_for_data(frame.data, CAIRO_FORMAT_ARGB32, width,
                                                                 height, static_cast<int>(frame.step));
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, font.empty() ? "Sans" : font.c_str(), CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  const int size = font_size > 0 && font_size < 256 ? font_size : 32;
  cairo_set_font_size(cr, size);
  cairo_set_source_rgba(cr, color.b / 255.0, color.g / 255.0, color.r / 255.0, color.a / 255.0);
  std::istringstream lines(text);
  std::string line;
  double y = size * 1.5;
  while (std::getline(lines, line) && y < height + size) {
    cairo_move_to(cr, size * 0.5, y);
    cairo_show_text(cr, line.c_str());  // cairo's text call takes UTF-8 whole, never byte by byte
    y += size * 1.25;
  }
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "Warning: Text could not be drawn: %s\n", cairo_status_to_string(cairo_status(cr)));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
