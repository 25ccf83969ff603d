// Stateless operations on frames (8-bit RGBA cv::Mat, channel 0 red) used by the filter chain,
// picture-in-picture, derived sources, desktop grabs and PTZ calibration.
#pragma once
#include <opencv2/core/types.hpp>

namespace cv {
class Mat;
}

// Every operation returns 0 on success and -1 when its input cannot be handled (empty or wrongly
// shaped frames, regions outside the frame, non-finite numbers, sizes no frame could have); after a
// failure the frames it would have changed are as they were. Library errors are caught and reported
// as one "Error: <operation>: ..." line on standard error; plain input checks report only the status,
// since a misconfigured source would otherwise repeat its line at frame rate.

// The largest side of a picture an operation creates from the numbers it is given.
constexpr int kMaxImageSide = 16384;
// mask_it reads at most this many points from its arrays.
constexpr int kMaxMaskPoints = 1024;

// Shrinks `src` (8-bit, 1, 3 or 4 channels) into a new height x width RGBA frame: top-left corner,
// bilinear, aspect kept, transparent black around it. A source that already fits is copied unscaled
// (as RGBA). src and dst may be the same frame.
int scale_mat_to_fit(const cv::Mat& src, cv::Mat& dst, int width, int height);

// dst becomes a deep copy of the region (x, y, w, h) of src: negative x or y count as 0 (the size is
// kept), a region reaching past the right or bottom edge is cut at the edge, and an empty region
// copies the whole source.
int crop_section(const cv::Mat& src, cv::Mat& dst, int x, int y, int w, int h);

// The frame becomes a copy of the region, which must lie wholly inside it.
int crop_mat(cv::Mat& frame, int x, int y, int w, int h);

// Rotates by `angle` degrees counter-clockwise about the centre, onto a canvas that holds all of the
// rotated picture; uncovered corners are transparent black.
int rotate_mat(double angle, cv::Mat& frame);

// Box blur of (int)size x (int)size in place; sizes up to 1 leave the frame alone.
int blur_mat(cv::Mat& frame, double size);

// Contrast-limited adaptive histogram equalisation (8 x 8 tiles) of the lightness; the frame (3 or 4
// channels) comes back as 4 channels with alpha 255.
int clahe_mat(cv::Mat& frame, double clip_limit);

// Multiply one HSV component (8-bit: hue 0..179, saturation and value 0..255) by `factor`, keeping the
// integer part within the component's range; the frame (3 or 4 channels) comes back as RGBA, alpha 255.
int change_saturation(cv::Mat& frame, double factor);
int change_hue(cv::Mat& frame, double factor);
int change_intensity(cv::Mat& frame, double factor);

// dst = src inside the polygon (x[i], y[i]), i < n, 8-connected edges, and 0 outside. n is capped at
// kMaxMaskPoints; n < 1 leaves nothing inside. src and dst may be the same frame.
int mask_it(const cv::Mat& src, cv::Mat& dst, int n, const int* x, const int* y);

// Blends a linear ramp from `start` to `end` over channels 0..2, line by line: direction 0 changes
// from row to row, 1 from column to column, others do nothing. Element 3 of the running colour is the
// blend weight (0..255) and is not written into the alpha channel.
int color_gradient(cv::Mat& frame, int direction, const cv::Scalar& start, const cv::Scalar& end);

// Paints the outline of the rounded rectangle (top_left, bottom_right, corner radius) and everything
// outside it with `color`; the inside keeps the picture. The frame comes back as RGBA, alpha 255. A
// colour of exactly (0, 0, 0) lets the picture through everywhere.
int rounded_rectangle(cv::Mat& frame, cv::Point top_left, cv::Point bottom_right, const cv::Scalar& color,
                      int thickness, int line_type, int radius);

// Where pixel (row i, column j) of `frame` has a partner (i + y_offset, j + x_offset) in `other`,
// channels 0..2 become the integer part of frame*balance + other*(1 - balance); alpha is kept.
// A balance of 1 or more does nothing.
int blend_two(const cv::Mat& other, cv::Mat& frame, int x_offset, int y_offset, double balance);

// Canny edges (L1 gradient, aperture 3) of the grey picture box-blurred by blur_size, written into all
// four channels (0 or 255). With blend < 1 channels 0..2 become edge*blend + input*(1 - blend) (integer
// part) while alpha keeps the edges. The frame comes back as 4 channels.
int edge_detect(cv::Mat& frame, int blur_size, double low_threshold, double high_threshold, double blend);
int edge_detect_with_blend(cv::Mat& frame, double blend);

// Keys out green (key_code 0: alpha = 1 - a1*(G - a2*R)) or blue (1: alpha = 1 - a1*(B - a2*R)), with
// colours scaled 0..1 and alpha clamped to 0..1; the colour is multiplied by alpha. Any other key code
// gives transparent black. output becomes an RGBA frame of the input's size; input (3 or 4 channels) and
// output may be the same frame, and an output already of that shape is reused, so a source that keys
// its own frame allocates nothing.
int chromakey(const cv::Mat& input, cv::Mat& output, int key_code, double a1, double a2);

// Copies the overlay's (8-bit RGBA) pixels whose alpha is not 0 onto the target at (x, y), opaque.
// Negative x or y count as 0. Draws only when the whole overlay lies inside the target; otherwise
// nothing is drawn and -1 is returned.
int draw_transparency(cv::Mat& target, const cv::Mat& overlay, int x, int y);

// Best position of `templ` in `image` by OpenCV template matching (method 0..5): the minimum for the
// squared-difference methods 0 and 1, the maximum for the others. Fails, leaving x and y, when the
// template is empty, larger than the image, or of another type.
int matching_method(int method, const cv::Mat& image, const cv::Mat& templ, int& x, int& y);
