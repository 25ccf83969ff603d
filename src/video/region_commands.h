// Region commands: copies, cut-outs, crops, fills, magnifiers, outlines and borders that the
// operator draws on a source's picture with the rubber band, applied to frames in list order.
#pragma once
#include <opencv2/core/mat.hpp>

#include <optional>
#include <string>
#include <functional>
#include <vector>

#include "video/cairo_paint.h"

constexpr int kMaxMiscTargets = 128;

enum MiscCopyKind {
  kDynamicCopy = 0,
  kStaticCopy = 1,
  kCutOut = 2,
  kCropRegion = 3,
  kFillRegion = 4,
  kTextRegion = 5,
  kMagnify = 6,
  kRectangleRegion = 7,
  kBorder = 8,
};

// A place the command's picture is pasted: onto the frames of source_id, top-left at (x, y).
struct MiscTarget {
  int source_id = -1;
  int x = -1, y = -1;
  bool enabled = false;
};

struct MiscCopy {
  int kind = kDynamicCopy;
  bool active = false;
  int source_id = -1;  // the source whose picture the region lies on
  int x = 0, y = 0, w = 0, h = 0;
  int r = 128, g = 128, b = 128, a = 255;  // fill colour
  cv::Mat picture;                         // copies: the region's pixels
  std::string text;                        // text commands
  std::vector<MiscTarget> targets;         // at most kMaxMiscTargets
};

// What one pass over a frame did, for the caller.
struct RegionPassResult {
  bool frame_replaced = false;      // a Crop or Magnify gave the frame new memory: rebuild its cairo context
  std::vector<int> text_commands;   // slots of active Text commands of this source, to be drawn by the caller
};

// Caller-owned buffers for a pass, kept between frames.
struct RegionScratch {
  cv::Mat region;
  PaintScratch paint;
};

struct RegionCommands {
  // One slot per command ever added; a removed command leaves an empty slot.
  std::vector<std::optional<MiscCopy>> slots;
  int selected_command = -1;
  int selected_target = -1;
  bool resize = false;

  // Adds a command of `kind` for the region (x, y, w, h) on source_id's picture; returns its slot.
  // Copies (kinds 0 and 1) take the region of `frame` (intersected with it) as their picture and
  // start inactive; every other kind starts active; Fill takes `colour` (r, g, b, a); Text gets the
  // text "Sample Text".
  int add(int kind, int source_id, int x, int y, int w, int h, const cv::Mat& frame,
          const cv::Scalar& colour = cv::Scalar(128, 128, 128, 255));
  // A loaded picture: an inactive static copy of the picture's own size at (x, y).
  int add_picture(int source_id, int x, int y, const cv::Mat& picture);
  // Every command becomes active and, while it has fewer than 128 targets, gets displayed_source as
  // a new enabled target at (x, y), or at the command's own x, y when x or y is negative.
  void paste(int displayed_source, int x = -1, int y = -1);
  // With a selected target, clears that target; with a selected command and no target, deletes the
  // command. The selection is reset. Returns whether anything was removed.
  bool remove_selected();
  // Deletes every command of the source; returns how many.
  int remove_all_of_source(int source_id);
  // Deletes every command and empties the list; returns the sources whose copy-source flag must be
  // cleared (each command's source, once).
  std::vector<int> clear_all();
  // Forgets a removed source: its commands are deleted and targets showing it cleared.
  void purge_source(int source_id);
  MiscCopy* at(int slot);
};

// Applies the active commands in list order to the frame of source S (8-bit RGBA) with cr, a context
// over that frame (may be null: nothing is then painted through cairo). W, H: the output size (0 =
// not set) for Magnify. Every region is intersected with the frame and skipped when that is empty.
// `draw_text`, when given, draws an active Text command at its place in the list (else the slot goes
// to the result's text_commands); it is called with the frame's pixels up to date for cairo.
RegionPassResult apply_region_commands(RegionCommands& list, int S, cv::Mat& frame, cairo_t* cr, int W, int H,
                                       RegionScratch& scratch,
                                       const std::function<void(int slot)>& draw_text = nullptr);
