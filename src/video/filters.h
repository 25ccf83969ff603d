// The built-in filters of a source: one table of their names, window heights, sliders and options,
// their parameters as plain state, and the chain that applies an ordered list of them to a frame.
#pragma once
#include <opencv2/core/mat.hpp>

#include <functional>
#include <string>
#include <vector>

constexpr int kFilterParamCount = 8;
constexpr int kMaxFilterOptions = 128;
constexpr int kMaxFilters = 128;

struct FilterSlider {
  const char* label;
  double min, max, def;
};

// Where a filter's option list comes from.
enum class FilterOptions { kNone, kFixed, kSourceAliases };

// One row of the filter table. The window shows the sliders in order, with the option row (if any)
// placed after the first `option_row` sliders.
struct FilterDescriptor {
  const char* name;
  int height;  // of the filter window; the width is always kFilterWindowWidth
  int slider_count;
  FilterSlider sliders[kFilterParamCount];
  FilterOptions options;
  const char* option_label;
  std::vector<const char*> fixed_options;
  int option_row;
};

constexpr int kFilterWindowWidth = 100;

// Every built-in filter, in the order offered to the operator.
const std::vector<FilterDescriptor>& filter_table();
// The table row of `name`, or null.
const FilterDescriptor* find_filter(const std::string& name);

// The parameters of one filter of a source: the only state a filter has.
struct FilterParams {
  std::string name;
  double p[kFilterParamCount] = {};  // P1..P8, the sliders in window order
  std::vector<std::string> options;  // at most kMaxFilterOptions
  int mode = 0;                      // the selected option
  int disabled = 0;
};

// Fills `out` with the defaults of the filter `name`; false (and `out` untouched) for a name not in
// the table. "Blend" takes `source_aliases` (at most kMaxFilterOptions of them) as its options.
bool make_filter_params(const std::string& name, const std::vector<std::string>& source_aliases, FilterParams& out);

// What the chain needs from outside the source.
struct FilterContext {
  // The current frame of the source with this alias, or null when there is none.
  std::function<const cv::Mat*(const std::string& alias)> frame_of;
};

// Buffers the chain reuses from frame to frame (one per source). After a "Crop" or "Scale" the frame
// shares the pixels of `cropped` or `scaled`; each keeps its size from frame to frame, so the steps
// allocate nothing while their settings stay.
struct FilterScratch {
  cv::Mat grey;
  cv::Mat cropped;
  cv::Mat scaled;
};

// Makes `buffer` ready to receive a result computed from `frame`: when the two share pixels (the frame
// is a buffer's earlier result), the buffer lets go of them first, so that no step reads what it writes.
void detach_from_frame(cv::Mat& buffer, const cv::Mat& frame);

struct FilterRunResult {
  bool cropped = false;  // a "Crop" took effect; the source's width and height become these
  int width = 0;
  int height = 0;
};

// Applies every enabled built-in filter of `list` to the RGBA frame, in list order. Unknown names and
// disabled entries are skipped, and so is a filter whose library call fails; nothing is thrown.
FilterRunResult run_filters(cv::Mat& frame, const std::vector<FilterParams>& list, const FilterContext& ctx,
                            FilterScratch& scratch);
// One filter; true when it changed or replaced the frame's contents (skips and failures give false).
bool run_filter(cv::Mat& frame, const FilterParams& filter, const FilterContext& ctx, FilterScratch& scratch,
                FilterRunResult& result);

// The per-channel arithmetic shared with the source effects. Each fills a 4-channel 256-entry table.
// Sample v of every channel becomes v*factor, rounded and saturated.
void contrast_table(double factor, unsigned char table[256][4]);
// Channel k's sample v becomes (int)(v*gains[k]) clamped to 0..255.
void gain_table(const double gains[4], unsigned char table[256][4]);
// Colour samples get `offset` added (rounded, saturated); alpha becomes 255.
void brightness_table(double offset, unsigned char table[256][4]);
// Applies a 4-channel table to an RGBA frame in place.
void apply_channel_table(cv::Mat& frame, const unsigned char table[256][4]);
