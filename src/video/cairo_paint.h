// Painting straight-alpha RGBA pictures onto cairo contexts over our RGBA frames. cairo wants
// premultiplied pixels, so translucent pictures are premultiplied into a reusable buffer first.
#pragma once
#include <opencv2/core/mat.hpp>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// Caller-owned buffer for the premultiplied copy; kept between frames so painting allocates nothing.
struct PaintScratch {
  cv::Mat premultiplied;
};

// True when every pixel of the 8-bit RGBA picture has alpha 255 (such a picture is its own
// premultiplied form).
bool is_opaque_rgba(const cv::Mat& rgba);

// dst becomes src (8-bit RGBA, straight alpha) with channels 0..2 multiplied by alpha/255, rounded.
// Returns -1 for any other kind of picture.
int premultiply_rgba(const cv::Mat& src, cv::Mat& dst);

// Paints the 8-bit RGBA picture with its top-left at (x, y) in the context's user space; the
// picture's own alpha applies (cairo's OVER). The context's state is left as it was. Returns 0, or
// -1 when the picture or context cannot be used.
int paint_rgba(cairo_t* cr, const cv::Mat& rgba, double x, double y, PaintScratch& scratch);

// A cairo image surface and context over the pixels of an 8-bit RGBA frame, released on
// destruction. The frame must outlive it and keep its pixel memory.
class CairoOverMat {
 public:
  explicit CairoOverMat(cv::Mat& frame);
  ~CairoOverMat();
  CairoOverMat(const CairoOverMat&) = delete;
  CairoOverMat& operator=(const CairoOverMat&) = delete;
  // Null when the frame is not an 8-bit RGBA picture.
  cairo_t* get() const { return cr_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

// Finishes pending cairo drawing on the context's target before its pixels are read or written
// directly; mark_target_dirty tells cairo afterwards that they were changed. Both accept null.
void flush_target(cairo_t* cr);
void mark_target_dirty(cairo_t* cr);
