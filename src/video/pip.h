// Picture-in-picture: the per-source list of 32 PIP slots, where the main PIP and the list items are
// placed, and copying a PIP picture with its outline into the host frame. Sources are stable ids.
#pragma once
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <array>

constexpr int kPipSlots = 32;

// One slot: the source shown (-1 = empty slot), its place and size in the host frame, and a flag.
struct Pip {
  int source_id = -1;
  int x = 0, y = 0, w = 0, h = 0;
  int flag = 0;
  bool empty() const { return source_id < 0; }
};

// The main window's PIP settings: size as a fraction of the PIP source's size, top-left as fractions
// of the host frame, outline colour (any component below 0 = no outline).
struct PipSettings {
  double size = 0.25;
  double x_position = 0.74;
  double y_position = 0.73;
  int red = 255, green = 255, blue = 255;
};

// Result of PipList::add_by_source.
enum class PipAdd { kAdded, kRemoved, kRefused };

struct PipList {
  std::array<Pip, kPipSlots> slots;

  // Toggles `source_id` in the list of host `host_id`: a source already listed is removed from every
  // slot (kRemoved); a source cannot show itself, and a full list or a picture without size takes no
  // more (kRefused); otherwise a PIP sized by settings.size and placed by the position fractions,
  // pulled back by its overhang past the host's right and bottom edges, takes the first empty slot.
  PipAdd add_by_source(int host_id, int source_id, cv::Size source_size, cv::Size host_size,
                       const PipSettings& settings);
  // Puts `pip` into the first empty slot; returns the slot, or -1 when all 32 are taken.
  int add(const Pip& pip);
  // Clears every slot showing the source; returns how many were cleared.
  int remove_by_source(int source_id);
  int count() const;
};

// Size of a PIP picture: (int)(size * columns) x (int)(size * rows) of its source.
cv::Size pip_size(cv::Size source_size, double size);

// Place of the main embedded PIP in a host frame: the top-left at the position fractions of the
// host, moved left and up by whatever would overhang the right and bottom edges (negative positions
// count as 0). False when the PIP is empty or larger than the host: it is not drawn.
bool place_main_pip(cv::Size host_size, cv::Size source_size, const PipSettings& settings, cv::Rect& place);

// Top-left of item n (0, 1, ... over the filled slots) of a PIP list of pictures pw x ph in a host of
// X x Y for the list modes 0/1 right, 2 left, 3 top, 4 bottom (others as 1).
cv::Point pip_list_position(int mode, int n, int pw, int ph, int X, int Y);

// Caller-owned buffer for the resized PIP picture.
struct PipScratch {
  cv::Mat resized;
};

// Copies pip_frame, resized (bilinear) to place's size, into the host frame at place, and, unless a
// component of `outline` (red, green, blue) is below 0, draws a 1-pixel outline on the picture's
// border pixels with channels 0, 1, 2 = red, green, blue and alpha 255. The place must lie wholly
// inside the host. Returns 0 when drawn, -1 otherwise (host unchanged).
int draw_embedded_pip(cv::Mat& host, const cv::Mat& pip_frame, const cv::Rect& place, const cv::Scalar& outline,
                      PipScratch& scratch);

// Item n of a PIP list in embedded mode: pip_frame resized by settings.size, placed by
// pip_list_position and drawn as draw_embedded_pip does, only when it lies fully inside the host.
// Returns 0 when drawn, 1 when it does not fit, -1 on bad input.
int draw_pip_list_item(cv::Mat& host, const cv::Mat& pip_frame, int mode, int n, const PipSettings& settings,
                       PipScratch& scratch);
