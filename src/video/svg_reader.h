// Vector drawings (SVG files) rendered into frames, for the previews of the new-source window and
// for drawing sources.
#pragma once
#include <string>

namespace cv {
class Mat;
}

// Renders the SVG file at `path` (a local file) at its natural size, top-left at (0, 0), into a
// width x height RGBA frame (straight alpha; uncovered pixels transparent black). Returns 0, or -1 with
// an "Error: " line when the file does not load or the size is not 1..16384 a side; `output` is then
// left as it was.
int read_svg_file(cv::Mat& output, const std::string& path, int width, int height);
