// Dynamic colouring: a table of up to 128 target colours with per-channel tolerances and a
// replacement colour, and the per-frame step that replaces every matching pixel.
#pragma once
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <vector>

constexpr int kMaxColorEntries = 128;

struct ColorEntry {
  std::uint8_t r = 0, g = 0, b = 0;              // the colour looked for
  std::uint8_t tol_r = 24, tol_g = 24, tol_b = 24;  // a channel matches when |v - target| < tolerance
  std::uint8_t rep_r = 0, rep_g = 0, rep_b = 0, rep_a = 0;
};

// The entries in order; a pixel matching several takes the replacement of the last of them.
// Change the entries through the methods, or call touch() after changing them by hand, so that the
// lookup built from them is rebuilt.
class ColorTable {
 public:
  const std::vector<ColorEntry>& entries() const { return entries_; }
  int count() const { return static_cast<int>(entries_.size()); }
  // A number that differs after every change (and between any two different tables).
  std::uint64_t version() const { return version_; }

  // Appends an entry; false when the table is full.
  bool push(const ColorEntry& entry);
  // Replaces the newest entry; false when there is none.
  bool rewrite_newest(const ColorEntry& entry);
  // Removes the newest entry; false when there is none.
  bool remove_newest();
  void clear();
  // Replaces every entry (at most kMaxColorEntries are kept).
  void assign(const std::vector<ColorEntry>& entries);
  void touch();

 private:
  std::vector<ColorEntry> entries_;
  std::uint64_t version_ = 0;
};

// The lookup of one table: for each channel and value, the bit set of entries that channel matches.
struct ColorItScratch {
  std::uint64_t masks[3][256][2] = {};
  std::uint64_t built_version = ~std::uint64_t{0};
  int count = 0;
};

// Replaces the four channels of every pixel of the RGBA frame that matches an entry. The lookup is
// rebuilt only when the table's version differs from the one it was built from.
void color_it(cv::Mat& frame, const ColorTable& table, ColorItScratch& scratch);

// The colour-pick click: appends an entry whose target is the frame's pixel at picture position (x, y)
// and whose tolerances and replacement come from `settings`. The position must lie inside both the
// source's size (width x height) and the frame. False when nothing was added.
bool pick_color(ColorTable& table, const cv::Mat& frame, int x, int y, int width, int height,
                const ColorEntry& settings);
