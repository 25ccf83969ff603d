// Dynamic colouring through per-channel bit masks: for each channel value, the set of entries whose
// tolerance that value meets. A pixel's matches are the AND of its three sets, and the highest bit is
// the last matching entry, whose replacement wins; each pixel costs three lookups whatever the count.
#include "video/color_it.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// One counter is shared by every table, so no two changes anywhere get the same version. The first
// value handed out is 1, which can never equal a scratch's unbuilt marker of all ones.
std::uint64_t next_version() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

// Entry k sets bit k & 63 of word k >> 6: entry 70 is word 1, bit 6. The test is strict, so a
// tolerance of 0 matches nothing, and target 100 with tolerance 24 matches the values 77 to 123.
void build(const ColorTable& table, ColorItScratch& s) {
  std::memset(s.masks, 0, sizeof s.masks);
  const std::vector<ColorEntry>& e = table.entries();
  s.count = table.count();
  for (int k = 0; k < s.count; ++k) {
    const int target[3] = {e[k].r, e[k].g, e[k].b};
    const int tol[3] = {e[k].tol_r, e[k].tol_g, e[k].tol_b};
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v)
        if (std::abs(v - target[c]) < tol[c]) s.masks[c][v][k >> 6] |= std::uint64_t{1} << (k & 63);
  }
  s.built_version = table.version();
}

template <bool kWide>
void replace_rows(cv::Mat& frame, const ColorItScratch& s, const std::uint32_t* replacement) {
  const auto& m = s.masks;
  for (int i = 0; i < frame.rows; ++i) {
    std::uint8_t* p = frame.ptr<std::uint8_t>(i);
    for (int j = 0; j < frame.cols; ++j, p += 4) {
      // A bit survives the AND only when all three channels of the pixel fall inside that entry's
      // tolerances.
      const std::uint64_t lo = m[0][p[0]][0] & m[1][p[1]][0] & m[2][p[2]][0];
      int k;
      if (kWide) {
        const std::uint64_t hi = m[0][p[0]][1] & m[1][p[1]][1] & m[2][p[2]][1];
        // The high word is checked first because entries 64 to 127 are newer and win. Bit 6 there
        // gives k = 127 - 57 = 70.
        if (hi)
          k = 127 - __builtin_clzll(hi);
        else if (lo)
          k = 63 - __builtin_clzll(lo);
        else
          continue;
      } else {
        if (!lo) continue;
        k = 63 - __builtin_clzll(lo);
      }
      // All four bytes are overwritten, alpha included.
      std::memcpy(p, &replacement[k], 4);
    }
  }
}

}  // namespace

bool ColorTable::push(const ColorEntry& entry) {
  if (count() >= kMaxColorEntries) return false;
  entries_.push_back(entry);
  touch();
  return true;
}

bool ColorTable::rewrite_newest(const ColorEntry& entry) {
  if (entries_.empty()) return false;
  entries_.back() = entry;
  touch();
  return true;
}

bool ColorTable::remove_newest() {
  if (entries_.empty()) return false;
  entries_.pop_back();
  touch();
  return true;
}

void ColorTable::clear() {
  entries_.clear();
  touch();
}

void ColorTable::assign(const std::vector<ColorEntry>& entries) {
  // Anything after the first kMaxColorEntries entries is dropped.
  entries_.assign(entries.begin(), entries.size() > kMaxColorEntries ? entries.begin() + kMaxColorEntries : entries.end());
  touch();
}

void ColorTable::touch() { version_ = next_version(); }

void color_it(cv::Mat& frame, const ColorTable& table, ColorItScratch& scratch) {
  // Frames that are empty or not RGBA, and empty tables, leave the frame unchanged.
  if (table.count() == 0 || frame.empty() || frame.type() != CV_8UC4) return;
  if (scratch.built_version != table.version()) build(table, scratch);
  // Each entry's replacement is packed once per frame, in memory order r, g, b, a, so every
  // matching pixel needs only one 4-byte copy.
  std::uint32_t replacement[kMaxColorEntries];
  const std::vector<ColorEntry>& e = table.entries();
  for (int k = 0; k < scratch.count; ++k) {
    const std::uint8_t bytes[4] = {e[k].rep_r, e[k].rep_g, e[k].rep_b, e[k].rep_a};
    std::memcpy(&replacement[k], bytes, 4);
  }
  // The second mask word is only read when a table has more than 64 entries.
  if (scratch.count > 64)
    replace_rows<true>(frame, scratch, replacement);
  else
    replace_rows<false>(frame, scratch, replacement);
}

bool pick_color(ColorTable& table, const cv::Mat& frame, int x, int y, int width, int height, const ColorEntry& settings) {
  // The click must fall inside both the source size and the frame, which may differ.
  if (x < 0 || y < 0 || x >= width || y >= height || x >= frame.cols || y >= frame.rows) return false;
  if (frame.type() != CV_8UC4) return false;
  const std::uint8_t* p = frame.ptr<std::uint8_t>(y) + static_cast<size_t>(x) * 4;
  ColorEntry entry = settings;
  entry.r = p[0];
  entry.g = p[1];
  entry.b = p[2];
  return table.push(entry);
}
