// Rectangle shapes drawn into a source's frame by layer: outlined or filled through cairo, or erasing
// their area to transparent black. The FLTK box that edits a shape only mirrors this state.
#pragma once
#include <opencv2/core/mat.hpp>

#include <vector>

#include "settings/key_table.h"

typedef struct _cairo cairo_t;

constexpr int kMaxShapes = 1024;
constexpr int kShapeLayers = 7;  // layers 0..6

struct ShapeRectangle {
  int host_id = -1;
  int x = 0, y = 0, w = 0, h = 0;  // frame coordinates
  int layer = 0;
  bool hidden = false;
  bool highlighted = false;
  int thickness = 1;
  int style = 0;  // line style bits of my_cairo_set_line_style
  bool filled = false;
  bool erase = false;
  int fill_r = 0, fill_g = 0, fill_b = 0, fill_a = 255;
  int line_r = 255, line_g = 255, line_b = 255, line_a = 255;
  KeptJson kept;  // keys of its saved record that this version does not use
};

// Draws the first kMaxShapes shapes that are not hidden, layer 0 first up to layer 6 and in list
// order within a layer (other layers are not drawn): an erasing shape sets its rectangle, clipped to
// the frame, to (0, 0, 0, 0); any other is filled with its fill colour when filled and then stroked
// with its line colour, style and thickness. cr is a context over `frame`. Returns the number drawn.
int draw_shapes(cv::Mat& frame, cairo_t* cr, const std::vector<ShapeRectangle>& shapes);
