// The region command list and its per-frame pass. Sources are named by id, so removing a source is a
// purge of ids; the pass paints through the caller's cairo context until a command replaces the frame.
#include "video/region_commands.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "video/frame_fit.h"
#include "video/text_draw.h"

namespace {

// The far edges are computed in long long so x + w cannot overflow int; e.g. (-10, 5, 30, 20) on a
// 15x15 frame gives (0, 5, 15, 10), and a region wholly outside gives an empty rect.
cv::Rect clip(int x, int y, int w, int h, const cv::Mat& frame) {
  const long long x0 = std::max(0, x), y0 = std::max(0, y);
  const long long x1 = std::min<long long>(static_cast<long long>(x) + w, frame.cols);
  const long long y1 = std::min<long long>(static_cast<long long>(y) + h, frame.rows);
  if (x1 <= x0 || y1 <= y0) return cv::Rect();
  return cv::Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

// The magnified region: the shorter side decides, the other follows the output's aspect; cut at the
// frame's edges, then shrunk again to the aspect so the picture is never stretched.
cv::Rect magnify_region(const MiscCopy& c, const cv::Mat& frame, int W, int H) {
  // Example with a 1920x1080 output and a 400x300 region: h < w, so w becomes 300*1920/1080 = 533
  // and h stays 300.
  int w = c.w, h = c.h;
  if (h < w)
    w = static_cast<int>(static_cast<double>(h) * W / H);
  else
    h = static_cast<int>(static_cast<double>(w) * H / W);
  cv::Rect r = clip(c.x, c.y, w, h, frame);
  if (r.empty()) return r;
  // Clipping can cut one side only, so the too-large side is cut back: 533x300 clipped to 500x300
  // has 500*1080 < 300*1920, so the height becomes 500*1080/1920 = 281.
  if (static_cast<long long>(r.width) * H > static_cast<long long>(r.height) * W)
    r.width = static_cast<int>(static_cast<long long>(r.height) * W / H);
  else
    r.height = static_cast<int>(static_cast<long long>(r.width) * H / W);
  return r.width > 0 && r.height > 0 ? r : cv::Rect();
}

// Everything of the frame outside `keep` becomes transparent black.
void border(cv::Mat& frame, const cv::Rect& keep) {
  // Top and bottom strips span the full width, left and right strips only keep's rows, so each
  // corner is cleared once; a strip is empty when keep touches that edge.
  const int N = frame.cols, M = frame.rows;
  const cv::Rect parts[] = {cv::Rect(0, 0, N, keep.y), cv::Rect(0, keep.y + keep.height, N, M - keep.y - keep.height),
                            cv::Rect(0, keep.y, keep.x, keep.height),
                            cv::Rect(keep.x + keep.width, keep.y, N - keep.x - keep.width, keep.height)};
  for (const cv::Rect& r : parts)
    if (r.width > 0 && r.height > 0) frame(r).setTo(cv::Scalar::all(0));
}

// The context drawing goes to: the caller's until the frame is replaced, then one of our own over the
// new frame for the rest of the pass.
struct PassContext {
  // The context passed in by the caller; it is not owned.
  cairo_t* caller;
  std::unique_ptr<CairoOverMat> own;
  // Once the frame has been replaced, every later command must draw through the context over the
  // new memory.
  cairo_t* get() const { return own ? own->get() : caller; }
  void replace(cv::Mat& frame) { own = std::make_unique<CairoOverMat>(frame); }
};

// Copies paste onto source S through their targets whatever source they were taken from; every
// other kind acts only when its own source is S.
void apply_one(MiscCopy& c, int slot, int S, cv::Mat& frame, PassContext& ctx, int W, int H, RegionScratch& sc,
               RegionPassResult& result) {
  cairo_t* cr = ctx.get();
  if (c.kind == kDynamicCopy || c.kind == kStaticCopy) {
    // A dynamic copy takes its picture again from the frame each time its own source is processed;
    // cairo is flushed first so earlier drawing of the pass is in the pixels read.
    if (c.kind == kDynamicCopy && c.source_id == S) {
      flush_target(cr);
      crop_frame(frame, c.picture, c.x, c.y, c.w, c.h);
    }
    // Pictures are pasted only through cairo, so a null cr pastes nothing.
    if (c.picture.empty() || c.w <= 0 || c.h <= 0 || !cr) return;
    for (const MiscTarget& t : c.targets) {
      if (!t.enabled || t.source_id != S) continue;
      // A target whose picture would lie wholly off the frame is skipped.
      if (clip(t.x, t.y, c.picture.cols, c.picture.rows, frame).empty()) continue;
      paint_rgba(cr, c.picture, t.x, t.y, sc.paint);
    }
    return;
  }
  if (c.source_id != S) return;
  switch (c.kind) {
    case kCutOut: {
      const cv::Rect r = clip(c.x, c.y, c.w, c.h, frame);
      if (r.empty()) return;
      // Direct writes to the Mat are bracketed by a flush and a mark-dirty so the cairo surface
      // and the pixels agree.
      flush_target(cr);
      frame(r).setTo(cv::Scalar::all(0));
      mark_target_dirty(cr);
      return;
    }
    case kCropRegion: {
      flush_target(cr);
      // Cropping the frame into itself gives it new memory on success, so later commands must draw
      // through a context over that memory, not through cr.
      if (crop_frame(frame, frame, c.x, c.y, c.w, c.h) == 0) {
        result.frame_replaced = true;
        ctx.replace(frame);
      }
      return;
    }
    case kFillRegion: {
      const cv::Rect r = clip(c.x, c.y, c.w, c.h, frame);
      if (r.empty() || !cr) return;
      // Save and restore keep the caller's source colour and path for the commands that follow.
      cairo_save(cr);
      my_cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
      cairo_fill(cr);
      cairo_restore(cr);
      return;
    }
    case kTextRegion:
      // Only recorded here; apply_region_commands either draws it at once or leaves it in the
      // result.
      result.text_commands.push_back(slot);
      return;
    case kMagnify: {
      flush_target(cr);
      // Without an output size Magnify acts as a plain crop.
      if (W <= 0 || H <= 0) {
        if (crop_frame(frame, frame, c.x, c.y, c.w, c.h) == 0) {
          result.frame_replaced = true;
          ctx.replace(frame);
        }
        return;
      }
      const cv::Rect r = magnify_region(c, frame, W, H);
      if (r.empty()) return;
      cv::resize(frame(r), sc.region, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
      // When the magnified picture has the frame's size it is copied into the existing memory and
      // cr stays valid; otherwise the frame gets new memory and the pass switches contexts.
      if (frame.size() == sc.region.size()) {
        sc.region.copyTo(frame);
        mark_target_dirty(cr);
      } else {
        frame = sc.region.clone();
        result.frame_replaced = true;
        ctx.replace(frame);
      }
      return;
    }
    case kRectangleRegion: {
      // cv::rectangle includes both corner pixels, so the tested box is one pixel wider and
      // taller; the line is white with 0 in the fourth channel.
      if (clip(c.x, c.y, c.w + 1, c.h + 1, frame).empty()) return;
      flush_target(cr);
      cv::rectangle(frame, cv::Point(c.x, c.y), cv::Point(c.x + c.w, c.y + c.h), cv::Scalar(255, 255, 255, 0), 1,
                    cv::LINE_8);
      mark_target_dirty(cr);
      return;
    }
    case kBorder: {
      const cv::Rect r = clip(c.x, c.y, c.w, c.h, frame);
      if (r.empty()) return;
      flush_target(cr);
      border(frame, r);
      mark_target_dirty(cr);
      return;
    }
    default:
      return;
  }
}

}  // namespace

int RegionCommands::add(int kind, int source_id, int x, int y, int w, int h, const cv::Mat& frame,
                        const cv::Scalar& colour) {
  MiscCopy c;
  c.kind = kind;
  c.source_id = source_id;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  // Copies stay inactive until paste gives them a place to appear.
  c.active = !(kind == kDynamicCopy || kind == kStaticCopy);
  if (!c.active) crop_frame(frame, c.picture, x, y, w, h);
  if (kind == kFillRegion) {
    c.r = static_cast<int>(colour[0]);
    c.g = static_cast<int>(colour[1]);
    c.b = static_cast<int>(colour[2]);
    c.a = static_cast<int>(colour[3]);
  }
  if (kind == kTextRegion) c.text = "Sample Text";
  slots.emplace_back(std::move(c));
  return static_cast<int>(slots.size()) - 1;
}

int RegionCommands::add_picture(int source_id, int x, int y, const cv::Mat& picture) {
  MiscCopy c;
  c.kind = kStaticCopy;
  c.source_id = source_id;
  c.x = x;
  c.y = y;
  c.w = picture.cols;
  c.h = picture.rows;
  c.picture = picture.clone();
  slots.emplace_back(std::move(c));
  return static_cast<int>(slots.size()) - 1;
}

void RegionCommands::paste(int displayed_source, int x, int y) {
  for (std::optional<MiscCopy>& slot : slots) {
    if (!slot) continue;
    slot->active = true;
    // A command is activated even when its targets are full; it only gets no new one.
    if (static_cast<int>(slot->targets.size()) >= kMaxMiscTargets) continue;
    MiscTarget t;
    t.source_id = displayed_source;
    // Both coordinates must be non-negative to be used; x = 10, y = -1 falls back to the command's
    // own x and y.
    t.x = x >= 0 && y >= 0 ? x : slot->x;
    t.y = x >= 0 && y >= 0 ? y : slot->y;
    t.enabled = true;
    slot->targets.push_back(t);
  }
}

MiscCopy* RegionCommands::at(int slot) {
  if (slot < 0 || slot >= static_cast<int>(slots.size()) || !slots[slot]) return nullptr;
  return &*slots[slot];
}

bool RegionCommands::remove_selected() {
  MiscCopy* c = at(selected_command);
  bool removed = false;
  if (c && selected_target >= 0) {
    if (selected_target < static_cast<int>(c->targets.size())) {
      // The target is cleared in place, not erased, so the indices of the other targets stay
      // valid; a default MiscTarget is disabled with source -1.
      c->targets[selected_target] = MiscTarget();
      removed = true;
    }
  } else if (c) {
    // The slot stays, emptied, so the other commands keep their slot numbers.
    slots[selected_command].reset();
    removed = true;
  }
  selected_command = selected_target = -1;
  return removed;
}

int RegionCommands::remove_all_of_source(int source_id) {
  int removed = 0;
  for (int i = 0; i < static_cast<int>(slots.size()); ++i)
    if (slots[i] && slots[i]->source_id == source_id) {
      slots[i].reset();
      ++removed;
      // A deleted selected command would leave a dangling selection, so it is reset.
      if (selected_command == i) selected_command = selected_target = -1;
    }
  return removed;
}

std::vector<int> RegionCommands::clear_all() {
  std::vector<int> sources;
  for (const std::optional<MiscCopy>& slot : slots)
    if (slot && std::find(sources.begin(), sources.end(), slot->source_id) == sources.end())
      sources.push_back(slot->source_id);
  slots.clear();
  selected_command = selected_target = -1;
  return sources;
}

void RegionCommands::purge_source(int source_id) {
  remove_all_of_source(source_id);
  // Targets of other sources' commands that paste onto the removed source are cleared too.
  for (std::optional<MiscCopy>& slot : slots)
    if (slot)
      for (MiscTarget& t : slot->targets)
        if (t.source_id == source_id) t = MiscTarget();
}

RegionPassResult apply_region_commands(RegionCommands& list, int S, cv::Mat& frame, cairo_t* cr, int W, int H,
                                       RegionScratch& scratch, const std::function<void(int slot)>& draw_text) {
  RegionPassResult result;
  // Only 8-bit 4-channel frames are processed; anything else returns an empty result.
  if (frame.empty() || frame.type() != CV_8UC4) return result;
  PassContext ctx{cr, nullptr};
  for (int i = 0; i < static_cast<int>(list.slots.size()); ++i) {
    std::optional<MiscCopy>& slot = list.slots[i];
    if (!slot || !slot->active) continue;
    try {
      const size_t texts = result.text_commands.size();
      apply_one(*slot, i, S, frame, ctx, W, H, scratch, result);
      // Apply_one pushes at most one slot; with draw_text given that slot is taken back off the
      // list and drawn now, after a flush so the drawer sees current pixels.
      if (draw_text && result.text_commands.size() > texts) {
        // Drawn now, so that later commands of the list act on it (and earlier ones lie beneath).
        result.text_commands.pop_back();
        flush_target(ctx.get());
        draw_text(i);
      }
    } catch (const cv::Exception& e) {
      std::fprintf(stderr, "Error: region command %d: %s\n", i, e.err.c_str());
    }
  }
  // Our own context is released here; anything it drew is in the frame's memory.
  if (ctx.own) flush_target(ctx.own->get());
  return result;
}
