// Frames made by the source model itself: still pictures, solid frames, and the kinds that show other
// sources (a copy, an edge or chroma picture, one source after another, or tiles of several).
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>

#include "common/clock.h"
#include "sources/acquire.h"
#include "sources/camera.h"
#include "sources/camera_host.h"
#include "sources/source_table.h"
#include "video/image_ops.h"

namespace {

constexpr int kMaxTiles = 9;

// Copies `source` into `out`, or, when the requested size is smaller in both directions, cuts out
// that region (at the requested corner when given, else centred) and scales it to `target`.
void cut_or_copy(const cv::Mat& source, cv::Mat& out, int req_w, int req_h, int req_x, int req_y,
                 cv::Size target) {
  // The region is cut only when the request is smaller than the source in both directions, so an
  // equal or larger request copies the whole frame. For example, a 640x480 source with a 320x240
  // request and no corner cuts from (160, 120).
  if (req_w > 0 && req_h > 0 && req_w < source.cols && req_h < source.rows) {
    int x = req_x >= 0 ? req_x : (source.cols - req_w) / 2;
    int y = req_y >= 0 ? req_y : (source.rows - req_h) / 2;
    // Clamping keeps the cut inside the source: with req_x 500 and req_w 320 on a 640-wide source,
    // x becomes 320.
    x = std::min(std::max(x, 0), source.cols - req_w);
    y = std::min(std::max(y, 0), source.rows - req_h);
    cv::resize(source(cv::Rect(x, y, req_w, req_h)), out, target, 0, 0, cv::INTER_LINEAR);
  } else {
    source.copyTo(out);
  }
}

// A derived source with nothing to reference shows an opaque solid frame of the preferred size,
// and its size follows that frame.
void placeholder(Camera& c) {
  c.frame.create(c.Host()->PreferredHeight(), c.Host()->PreferredWidth(), CV_8UC4);
  c.frame.setTo(cv::Scalar(55, 100, 150, 255));
  c.width = c.frame.cols;
  c.height = c.frame.rows;
}

// Lays out `tiles` (frames or empty) over the frame: one fills it, 2-4 take halves, 5-9 thirds.
void draw_tiles(Camera& c, const std::vector<const cv::Mat*>& tiles) {
  // An unset size falls back to the preferred output size.
  if (c.width <= 0 || c.height <= 0) {
    c.width = c.Host()->PreferredWidth();
    c.height = c.Host()->PreferredHeight();
  }
  c.frame.create(c.height, c.width, CV_8UC4);
  // The background is fully transparent, so cells without a usable tile stay see-through.
  c.frame.setTo(cv::Scalar(0, 0, 0, 0));
  const int n = static_cast<int>(tiles.size());
  if (n == 0) return;
  // For example, five tiles on a 640x480 frame give three divisions, so each cell is 213x160.
  const int divisions = n == 1 ? 1 : (n <= 4 ? 2 : 3);
  const int tw = c.width / divisions, th = c.height / divisions;
  if (tw <= 0 || th <= 0) return;
  int x = 0, y = 0;
  for (const cv::Mat* tile : tiles) {
    // The row wraps when the next cell would pass the right edge. With two divisions at width 640,
    // the third tile starts at (0, 240).
    if (x + tw > c.width) {
      x = 0;
      y += th;
    }
    // Rows run out after divisions squared cells, so tiles beyond that are not drawn.
    if (y + th > c.height) break;
    // Only RGBA tiles are drawn. An empty or null tile still takes its cell, which keeps the later
    // tiles in place.
    if (tile && !tile->empty() && tile->type() == CV_8UC4) {
      cv::resize(*tile, c.frame(cv::Rect(x, y, tw, th)), cv::Size(tw, th), 0, 0, cv::INTER_LINEAR);
    }
    x += tw;
  }
}

}  // namespace

void acquire_still_image(Camera& c) {
  // The flag is set even when the read fails. A failed read is therefore not retried, and the
  // source turns into a text source.
  if (!c.still_loaded_) {
    cv::Mat image;
    try {
      image = cv::imread(c.path, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
      image.release();
    }
    c.still_loaded_ = true;
    if (image.empty()) {
      std::fprintf(stderr, "Error: Cannot read the picture %s\n", c.path.c_str());
      c.BecomeTextSource("Error: Cannot read the picture " + c.path);
      return;
    }
    // 16-bit pictures are brought to 8 bits by dividing by 256, so 65535 becomes about 255. Other
    // depths convert at scale 1.
    if (image.depth() != CV_8U) image.convertTo(image, CV_8U, image.depth() == CV_16U ? 1.0 / 256 : 1.0);
    c.ConvertIntoFrame(image);
    c.frame.copyTo(c.clean_frame);
    return;
  }
  // Later captures restart from the stored picture, so the processing chain never works on its own
  // earlier output.
  c.clean_frame.copyTo(c.frame);
}

void acquire_blank(Camera& c) { c.clean_frame.copyTo(c.frame); }

void acquire_vector(Camera& c) {
  if (!c.still_loaded_) {
    c.still_loaded_ = true;
    // The vector file is read once. If it yields nothing, the clean frame stays empty and later
    // captures leave the frame as it is.
    c.ReadVectorFile(c.frame, c.address.argument);
    if (!c.frame.empty()) {
      c.frame.copyTo(c.clean_frame);
      c.width = c.frame.cols;
      c.height = c.frame.rows;
    }
    return;
  }
  if (!c.clean_frame.empty()) c.clean_frame.copyTo(c.frame);
}

void acquire_derived(Camera& c) {
  Camera* ref = c.referenced;
  if (!ref) {
    placeholder(c);
    return;
  }
  // The referenced source is captured first. Its once-per-cycle guard lets several derived sources
  // share one capture.
  ref->Capture(0);
  if (ref->frame.empty()) return;
  c.width = ref->frame.cols;
  c.height = ref->frame.rows;
  if (c.kind == SourceKind::Sourced) {
    const bool at_corner = c.requested_x != -1 && c.requested_y != -1;
    // The requested size is kept only for a cut at a given corner. Otherwise the cut is scaled
    // back to the reference's size: a centred 320x240 cut of 640x480 is enlarged twofold.
    const bool cut = c.requested_w > 0 && c.requested_h > 0 && c.requested_w < c.width && c.requested_h < c.height;
    if (cut && at_corner) {
      c.width = c.requested_w;
      c.height = c.requested_h;
    }
    cut_or_copy(ref->frame, c.frame, c.requested_w, c.requested_h, at_corner ? c.requested_x : -1,
                at_corner ? c.requested_y : -1, cv::Size(c.width, c.height));
  } else {
    cut_or_copy(ref->frame, c.frame, c.requested_w, c.requested_h, -1, -1, cv::Size(c.width, c.height));
    // Every kind other than Sourced and Edge takes the chroma-key path.
    if (c.kind == SourceKind::Edge) edge_detect_with_blend(c.frame, c.edge_blend);
    else chromakey(c.frame, c.frame, c.chroma_color, 4, 1);
  }
  c.frame.copyTo(c.clean_frame);
}

void acquire_alternating(Camera& c) {
  SourceTable& table = c.Host()->Sources();
  if (table.Count() == 0) return;
  // The index is reset when the table shrank below it.
  if (c.alternating_index >= table.Count() || c.alternating_index < 0) c.alternating_index = 0;
  Camera* candidate = table.At(c.alternating_index);
  const int64_t now = monotonic_us();
  // An unusable candidate is skipped until the next capture and the frame is left unchanged.
  // Resetting the switch time gives the next candidate its full interval.
  if (!candidate || candidate == &c || !candidate->on || !kind_tileable(candidate->kind)) {
    c.alternating_index = (c.alternating_index + 1) % table.Count();
    c.alternating_switch_us = now;
    return;
  }
  candidate->Capture(0);
  if (!candidate->frame.empty()) {
    c.width = candidate->frame.cols;
    c.height = candidate->frame.rows;
    cut_or_copy(candidate->frame, c.frame, c.requested_w, c.requested_h, -1, -1, cv::Size(c.width, c.height));
    c.frame.copyTo(c.clean_frame);
  }
  // The interval is in seconds, so 2.5 waits 2,500,000 microseconds before moving on.
  if (now - c.alternating_switch_us > static_cast<int64_t>(c.alternating_interval * 1e6)) {
    c.alternating_index = (c.alternating_index + 1) % table.Count();
    c.alternating_switch_us = now;
  }
}

void acquire_tiles(Camera& c) {
  SourceTable& table = c.Host()->Sources();
  std::vector<const cv::Mat*> tiles;
  if (c.kind == SourceKind::All) {
    for (int i = 0; i < table.Count(); ++i) {
      Camera* other = table.At(i);
      if (!other || other == &c || !other->on || !kind_tileable(other->kind)) continue;
      // Sources past the ninth are passed over without being captured.
      if (static_cast<int>(tiles.size()) >= kMaxTiles) continue;  // counted, not drawn
      other->Capture(0);
      tiles.push_back(&other->frame);
    }
  } else {
    for (const std::string& name : c.split_names) {
      if (static_cast<int>(tiles.size()) >= kMaxTiles) break;
      // An empty or unusable name still adds a null tile, so each named cell keeps its position.
      Camera* other = name.empty() ? nullptr : table.FindByAlias(name);
      if (other && (other == &c || !other->on || !kind_referenceable(other->kind))) other = nullptr;
      if (other) other->Capture(0);
      tiles.push_back(other ? &other->frame : nullptr);
    }
  }
  draw_tiles(c, tiles);
  c.frame.copyTo(c.clean_frame);
}
