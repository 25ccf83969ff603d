// SVG files rendered with librsvg into a cairo surface and handed over as a straight-alpha RGBA frame.
// The toolkit's own image classes have no SVG reader, so the drawing never passes through a window.
#include "video/svg_reader.h"

#include <opencv2/core.hpp>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

constexpr int kMaxSvgSide = 16384;

struct GObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct ErrorRelease {
  void operator()(GError* error) const { g_error_free(error); }
};

int fail(const std::string& path, const char* why) {
  std::fprintf(stderr, "Error: read_svg_file: %s: %s\n", path.c_str(), why);
  return -1;
}

// The size the drawing gives itself: its width and height in pixels (96 per inch), else its view box;
// a drawing with neither fills the requested area.
RsvgRectangle natural_area(RsvgHandle* handle, int width, int height) {
  RsvgRectangle area{0, 0, static_cast<double>(width), static_cast<double>(height)};
  double w = 0, h = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0) {
    area.width = w;
    area.height = h;
    return area;
  }
  gboolean has_viewbox = FALSE;
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &has_viewbox, &viewbox);
  if (has_viewbox && viewbox.width > 0 && viewbox.height > 0) {
    area.width = viewbox.width;
    area.height = viewbox.height;
  }
  return area;
}

// cairo keeps each pixel as a native 32-bit premultiplied ARGB word; frames want straight R, G, B, A.
void to_straight_rgba(cairo_surface_t* surface, cv::Mat& out) {
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int i = 0; i < out.rows; ++i) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(stride) * i);
    std::uint8_t* o = out.ptr<std::uint8_t>(i);
    for (int j = 0; j < out.cols; ++j, o += 4) {
      const std::uint32_t px = in[j];
      const unsigned a = px >> 24;
      if (a == 0) {
        o[0] = o[1] = o[2] = o[3] = 0;
        continue;
      }
      const unsigned premultiplied[3] = {(px >> 16) & 0xff, (px >> 8) & 0xff, px & 0xff};
      for (int k = 0; k < 3; ++k) {
        const unsigned v = (premultiplied[k] * 255 + a / 2) / a;
        o[k] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
      }
      o[3] = static_cast<std::uint8_t>(a);
    }
  }
}

}  // namespace

int read_svg_file(cv::Mat& output, const std::string& path, int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSvgSide || height > kMaxSvgSide) return fail(path, "bad picture size");
  if (path.empty()) return fail(path, "no file name");
  // A path, never a URI: a preview must not reach out to the network.
  std::unique_ptr<GFile, GObjectRelease> file(g_file_new_for_path(path.c_str()));
  GError* raw_error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectRelease> handle(
      rsvg_handle_new_from_gfile_sync(file.get(), RSVG_HANDLE_FLAGS_NONE, nullptr, &raw_error));
  std::unique_ptr<GError, ErrorRelease> error(raw_error);
  if (!handle) return fail(path, error ? error->message : "cannot read the drawing");
  rsvg_handle_set_dpi(handle.get(), 96.0);

  // The drawing's own alpha is kept over transparent black (a new image surface is all zero), so that a
  // drawing can be laid over other pictures.
  std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return fail(path, cairo_status_to_string(cairo_surface_status(surface.get())));
  {
    std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(surface.get()));
    const RsvgRectangle area = natural_area(handle.get(), width, height);
    raw_error = nullptr;
    const gboolean drawn = rsvg_handle_render_document(handle.get(), cr.get(), &area, &raw_error);
    error.reset(raw_error);
    if (!drawn) return fail(path, error ? error->message : "cannot draw the drawing");
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return fail(path, cairo_status_to_string(cairo_status(cr.get())));
  }
  cairo_surface_flush(surface.get());
  try {
    cv::Mat out = output;
    out.create(height, width, CV_8UC4);
    to_straight_rgba(surface.get(), out);
    output = out;
  } catch (const std::exception& e) {
    return fail(path, e.what());
  }
  return 0;
}
