// A plain text picture: the frame a text source shows (its address, or an error) before anything
// richer draws on it.
#pragma once
#include <opencv2/core/mat.hpp>

#include <string>

#include "sources/camera.h"

// Fills `frame` (RGBA, width x height) with `background` and draws `text` line by line in `color`.
void render_text_frame(cv::Mat& frame, const std::string& text, int width, int height,
                       const RgbaColor& background, const RgbaColor& color, const std::string& font,
                       int font_size);
