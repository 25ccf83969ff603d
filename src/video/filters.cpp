// The built-in filter table and chain. The table is the one place that names the filters and their
// sliders: the filter windows, the defaults and the chain all read it.
#include "video/filters.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include "video/image_ops.h"

namespace {

// The lambda fills a descriptor from the slider list given, the option kind and label, the fixed
// option names and option_row, the place the option box takes among the sliders in the filter
// window. Height is the window height before scaling.
std::vector<FilterDescriptor> build_table() {
  std::vector<FilterDescriptor> t;
  auto add = [&t](const char* name, int height, std::vector<FilterSlider> sliders, FilterOptions options = FilterOptions::kNone,
                  const char* option_label = nullptr, std::vector<const char*> fixed = {}, int option_row = 0) {
    FilterDescriptor d{name, height, static_cast<int>(sliders.size()), {}, options, option_label, std::move(fixed), option_row};
    for (size_t i = 0; i < sliders.size() && i < kFilterParamCount; ++i) d.sliders[i] = sliders[i];
    t.push_back(std::move(d));
  };
  add("Grayscale", 22, {});
  // The five Type names follow cv::threshold's type numbers 0 to 4, which apply_filter passes
  // through as the mode.
  add("Threshold", 90, {{"Threshold", 0, 255, 128}, {"Max Value", 0, 255, 255}}, FilterOptions::kFixed, "Type",
      {"Binary", "Binary Inv.", "Truncate", "To Zero", "To Zero Inv."}, 2);
  add("Invert", 22, {});
  add("Edge Detect", 110, {{"Blur Radius", 1, 32, 3}, {"Low", 0, 255, 30}, {"High", 0, 255, 70}, {"Blend", 0, 1, 0.5}});
  add("Brightness", 42, {{"Brightness", 0, 1, 0.5}});
  add("Contrast", 42, {{"Contrast", 0, 1, 0.5}});
  add("Saturation", 42, {{"Saturation", 0, 2, 1}});
  add("Hue", 42, {{"Hue", 0, 2, 1}});
  add("CLAHE", 42, {{"CLAHE", 0, 4, 2}});
  add("Color Intensity", 110, {{"Red", 0, 2, 1}, {"Green", 0, 2, 1}, {"Blue", 0, 2, 1}, {"Alpha", 0, 2, 1}});
  add("Blur", 42, {{"Radius", 1, 64, 1}});
  add("Crop", 110, {{"Left", 0, 1, 0}, {"Right", 0, 1, 1}, {"Top", 0, 1, 0}, {"Bottom", 0, 1, 1}});
  add("Scale", 110, {{"Horizontal", 0.1, 10, 1}, {"Vertical", 0.1, 10, 1}});
  // Blend's options are the source aliases handed to make_filter_params, not fixed names.
  add("Blend", 90, {{"Balance", 0, 1, 0.5}}, FilterOptions::kSourceAliases, "Camera", {}, 1);
  add("Bevel", 130, {{"Offset", 8, 100, 30}, {"Radius", 1, 100, 32}, {"Red", 1, 255, 1}, {"Green", 1, 255, 1}, {"Blue", 1, 255, 1}});
  add("Gradient", 220,
      {{"Start Red", 1, 255, 0}, {"Start Green", 1, 255, 0}, {"Start Blue", 1, 255, 0}, {"Start Alpha", 1, 255, 0},
       {"End Red", 1, 255, 255}, {"End Green", 1, 255, 255}, {"End Blue", 1, 255, 255}, {"End Alpha", 1, 255, 255}},
      FilterOptions::kFixed, "Direction", {"Vertical", "Horizontal"}, 0);
  return t;
}

// The integer part of v, with v first held to lo..hi so that no value is out of int range.
int int_within(double v, int lo, int hi) {
  if (!(v > lo)) return lo;  // NaN lands here too
  // Truncates toward zero after the clamp: 3.9 gives 3, and 1e12 with hi 640 gives 640.
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

inline unsigned char byte_of(int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); }


// The four parameters are fractions of width and height; min and max let swapped edges still work.
// A 640-wide frame with Left 0.25 and Right 0.75 gives x1 160, x2 480, width 320. The result size
// is reported even for the whole frame, where nothing is copied and false is returned.
bool crop_filter(cv::Mat& frame, const FilterParams& f, FilterScratch& s, FilterRunResult& result) {
  const int n = frame.cols, m = frame.rows;
  for (int k = 0; k < 4; ++k)
    if (!std::isfinite(f.p[k])) return false;
  const int x1 = int_within(std::min(n * f.p[0], n * f.p[1]), 0, n);
  const int x2 = int_within(std::max(n * f.p[0], n * f.p[1]), 0, n);
  const int y1 = int_within(std::min(m * f.p[2], m * f.p[3]), 0, m);
  const int y2 = int_within(std::max(m * f.p[2], m * f.p[3]), 0, m);
  if (!(x1 < x2 && y2 - y1 >= 1)) return false;
  result.cropped = true;
  result.width = x2 - x1;
  result.height = y2 - y1;
  if (x2 - x1 == n && y2 - y1 == m) return false;  // the whole frame: nothing to copy
  // When the scratch buffer still backs the frame from an earlier crop in the chain, it is
  // released first, so copyTo allocates rather than writing over the pixels it reads.
  detach_from_frame(s.cropped, frame);
  frame(cv::Rect(x1, y1, x2 - x1, y2 - y1)).copyTo(s.cropped);
  frame = s.cropped;
  return true;
}

bool scale_filter(cv::Mat& frame, const FilterParams& f, FilterScratch& s) {
  if (!(f.p[0] >= 0.1 && f.p[1] >= 0.1)) return false;
  // Each factor times the frame side, held to kMaxImageSide: 640 columns at 1.5 become 960. The
  // test above also turns away NaN factors.
  const int w = int_within(f.p[0] * frame.cols, 0, kMaxImageSide);
  const int h = int_within(f.p[1] * frame.rows, 0, kMaxImageSide);
  if (w < 1 || h < 1) return false;
  if (w == frame.cols && h == frame.rows) return false;  // a resize to the same size is a copy
  detach_from_frame(s.scaled, frame);
  cv::resize(frame, s.scaled, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
  frame = s.scaled;
  return true;
}

bool bevel_filter(cv::Mat& frame, const FilterParams& f) {
  const double o = f.p[0];
  const int half_n = frame.cols / 2, half_m = frame.rows / 2;
  // The offset must be under half of each side, so that the inset rectangle from (o, o) to (cols -
  // o, rows - o) is not inverted.
  if (!(o < half_n && o < half_m)) return false;
  // The first colour value is held to the same bound as the offset.
  if (!(f.p[2] < half_n && f.p[2] < half_m)) return false;
  const int oi = int_within(o, -(1 << 20), 1 << 20);
  const cv::Scalar colour(f.p[2], f.p[3], f.p[4], 0);
  return rounded_rectangle(frame, cv::Point(oi, oi), cv::Point(frame.cols - oi, frame.rows - oi), colour, 3, cv::LINE_8,
                           int_within(f.p[1], -1, 1 << 20)) == 0;
}

bool apply_filter(cv::Mat& frame, const FilterParams& f, const FilterContext& ctx, FilterScratch& s,
                  FilterRunResult& result) {
  const std::string& name = f.name;
  const double* p = f.p;
  unsigned char table[256][4];
  // Gray goes through a one-channel scratch Mat and back, and the return conversion sets alpha to
  // 255.
  if (name == "Grayscale") {
    cv::cvtColor(frame, s.grey, cv::COLOR_RGBA2GRAY);
    cv::cvtColor(s.grey, frame, cv::COLOR_GRAY2RGBA);
    return true;
  }
  if (name == "Threshold") {
    const int type = (f.mode >= 1 && f.mode <= 4) ? f.mode : 0;
    cv::threshold(frame, frame, p[0], p[1], type);
    return true;
  }
  if (name == "Invert") {
    // XOR with 255 inverts the three colour channels; the 0 leaves alpha as it was.
    cv::bitwise_xor(frame, cv::Scalar(255, 255, 255, 0), frame);
    return true;
  }
  if (name == "Edge Detect")
    return edge_detect(frame, int_within(p[0], -1, 1 << 20), int_within(p[1], -(1 << 20), 1 << 20),
                       int_within(p[2], -(1 << 20), 1 << 20), p[3]) == 0;
  if (name == "Brightness") {
    // 0.5 is the neutral setting, since the offset is 0.5 * 400 - 200 = 0. At 0.75 every colour
    // value gains 100, saturating at 255, and alpha is set to 255.
    if (p[0] == 0.5 || !std::isfinite(p[0])) return false;
    brightness_table(p[0] * 400 - 200, table);
    apply_channel_table(frame, table);
    return true;
  }
  if (name == "Contrast") {
    if (p[0] == 0.5 || !std::isfinite(p[0])) return false;
    // The factor is 2 * p, so 0.5 is the identity; unlike brightness, the same factor scales alpha
    // too.
    contrast_table(2 * p[0], table);
    apply_channel_table(frame, table);
    return true;
  }
  if (name == "Saturation") return change_saturation(frame, p[0]) == 0;
  if (name == "Hue") return p[0] != 1 && change_hue(frame, p[0]) == 0;
  if (name == "CLAHE") return clahe_mat(frame, p[0]) == 0;
  if (name == "Color Intensity") {
    if (p[0] == 1 && p[1] == 1 && p[2] == 1 && p[3] == 1) return false;  // every sample stays
    gain_table(p, table);
    apply_channel_table(frame, table);
    return true;
  }
  if (name == "Blur") return p[0] != 1 && blur_mat(frame, p[0]) == 0;
  if (name == "Crop") return crop_filter(frame, f, s, result);
  if (name == "Scale") return scale_filter(frame, f, s);
  if (name == "Blend") {
    // The mode picks one of the source aliases, which the context's frame_of maps to a frame; a
    // missing or empty frame skips the blend.
    if (f.mode < 0 || f.mode >= static_cast<int>(f.options.size()) || !ctx.frame_of) return false;
    const cv::Mat* other = ctx.frame_of(f.options[f.mode]);
    if (!other || other->empty()) return false;
    return blend_two(*other, frame, 0, 0, p[0]) == 0;
  }
  if (name == "Bevel") return bevel_filter(frame, f);
  if (name == "Gradient")
    return color_gradient(frame, f.mode, cv::Scalar(p[0], p[1], p[2], p[3]), cv::Scalar(p[4], p[5], p[6], p[7])) == 0;
  return false;
}

}  // namespace

const std::vector<FilterDescriptor>& filter_table() {
  // Built once, on the first call; find_filter and the filter windows keep pointers into it, which
  // stay valid for the program's life.
  static const std::vector<FilterDescriptor> table = build_table();
  return table;
}

const FilterDescriptor* find_filter(const std::string& name) {
  for (const FilterDescriptor& d : filter_table())
    if (name == d.name) return &d;
  return nullptr;
}

// The result is built aside and moved in only on success, so an unknown name leaves out untouched.
// Sliders take the table defaults, and a source-alias filter copies at most kMaxFilterOptions
// aliases.
bool make_filter_params(const std::string& name, const std::vector<std::string>& source_aliases, FilterParams& out) {
  const FilterDescriptor* d = find_filter(name);
  if (!d) return false;
  FilterParams made;
  made.name = d->name;
  for (int i = 0; i < d->slider_count; ++i) made.p[i] = d->sliders[i].def;
  if (d->options == FilterOptions::kFixed) {
    for (const char* o : d->fixed_options) made.options.emplace_back(o);
  } else if (d->options == FilterOptions::kSourceAliases) {
    const size_t n = std::min<size_t>(source_aliases.size(), kMaxFilterOptions);
    made.options.assign(source_aliases.begin(), source_aliases.begin() + static_cast<std::ptrdiff_t>(n));
  }
  out = std::move(made);
  return true;
}

void detach_from_frame(cv::Mat& buffer, const cv::Mat& frame) {
  // When the buffer's memory range overlaps the frame's, the buffer drops its reference, so the
  // next write into it allocates fresh memory instead of overwriting the frame being read.
  if (buffer.data && frame.data && buffer.datastart < frame.dataend && frame.datastart < buffer.dataend) buffer.release();
}

void contrast_table(double factor, unsigned char table[256][4]) {
  for (int v = 0; v < 256; ++v) {
    // Alpha is scaled along with the colour channels; factor 1.5 maps 200 to 255 after saturation.
    const unsigned char b = cv::saturate_cast<unsigned char>(v * factor);
    for (int k = 0; k < 4; ++k) table[v][k] = b;
  }
}

void gain_table(const double gains[4], unsigned char table[256][4]) {
  // Per-channel gain, truncated and then held to 0..255: 100 with gain 1.5 gives 150, and 200
  // gives 255.
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 4; ++k) table[v][k] = byte_of(int_within(v * gains[k], 0, 255));
}

void brightness_table(double offset, unsigned char table[256][4]) {
  for (int v = 0; v < 256; ++v) {
    const unsigned char b = cv::saturate_cast<unsigned char>(v + offset);
    table[v][0] = table[v][1] = table[v][2] = b;
    table[v][3] = 255;
  }
}

void apply_channel_table(cv::Mat& frame, const unsigned char table[256][4]) {
  if (frame.empty() || frame.type() != CV_8UC4) return;
  // One word per channel and value holding the result byte in that channel's place: a pixel is then
  // four lookups OR-ed together and one store.
  std::uint32_t words[4][256];
  for (int k = 0; k < 4; ++k)
    for (int v = 0; v < 256; ++v) {
      unsigned char bytes[4] = {0, 0, 0, 0};
      bytes[k] = table[v][k];
      // memcpy puts byte k at memory offset k whatever the byte order, so after the OR and the
      // copy back, channel k lands in p[k].
      std::memcpy(&words[k][v], bytes, 4);
    }
  for (int i = 0; i < frame.rows; ++i) {
    unsigned char* p = frame.ptr<unsigned char>(i);
    for (int j = 0; j < frame.cols; ++j, p += 4) {
      const std::uint32_t out = words[0][p[0]] | words[1][p[1]] | words[2][p[2]] | words[3][p[3]];
      std::memcpy(p, &out, 4);
    }
  }
}

bool run_filter(cv::Mat& frame, const FilterParams& filter, const FilterContext& ctx, FilterScratch& scratch,
                FilterRunResult& result) {
  // Disabled or unnamed entries, and frames that are not 8-bit four-channel, are passed over with
  // false.
  if (filter.disabled || filter.name.empty()) return false;
  if (frame.empty() || frame.type() != CV_8UC4) return false;
  // OpenCV and standard exceptions from one filter are printed to stderr and give false, so one
  // failing filter does not stop the chain.
  try {
    return apply_filter(frame, filter, ctx, scratch, result);
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: filter %s: %s\n", filter.name.c_str(), e.err.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: filter %s: %s\n", filter.name.c_str(), e.what());
  }
  return false;
}

FilterRunResult run_filters(cv::Mat& frame, const std::vector<FilterParams>& list, const FilterContext& ctx,
                            FilterScratch& scratch) {
  FilterRunResult result;
  // Filters run in list order on the same frame, each seeing the previous one's output; their
  // return values are dropped, and only what they write into result (the crop size) is returned.
  for (const FilterParams& f : list) run_filter(frame, f, ctx, scratch, result);
  return result;
}
