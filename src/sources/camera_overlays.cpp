// What a source shows of other sources: its sub-windows, its picture-in-picture list, and the purge
// that keeps none of them pointing at a source that is being removed.
#include <opencv2/core.hpp>

#include <algorithm>

#include "sources/camera.h"
#include "sources/camera_host.h"
#include "sources/source_table.h"

// Collects the source ids of the occupied sub-window slots, in slot order, skipping empty slots;
// picture-in-picture entries are not included, so only sub-windows count as what this source shows
// when recursion is checked.
std::vector<int> Camera::ShownSources() const {
  std::vector<int> shown;
  for (const auto& window : sub_windows)
    if (window) shown.push_back(window->source_id);
  return shown;
}

// A null source returns true, which makes AddImageWindow refuse it. Otherwise check_recursion gets
// this source's id, the candidate's id and a lookup that yields each source's ShownSources(); an
// id no longer in the table yields an empty list.
bool Camera::CheckRecursion(const Camera* source) const {
  if (!source) return true;
  SourceTable& table = host_->Sources();
  return check_recursion(id, source->id, [&table](int source_id) {
    const Camera* c = table.FindById(source_id);
    return c ? c->ShownSources() : std::vector<int>{};
  });
}

// Returns the slot index, or -1 when the source is null, is this source, fails CheckRecursion, or
// every slot is taken. The first empty slot is reused, so indices of the other windows never
// shift.
int Camera::AddImageWindow(Camera* source, const cv::Point2d* at) {
  if (!source || source == this || CheckRecursion(source)) return -1;
  auto free_slot = std::find_if(sub_windows.begin(), sub_windows.end(), [](const auto& w) { return !w; });
  if (free_slot == sub_windows.end()) return -1;
  const int index = static_cast<int>(free_slot - sub_windows.begin());
  // Prefers the source's declared size and falls back to its current frame only when the width or
  // height is not positive.
  const cv::Size source_size = source->width > 0 && source->height > 0 ? cv::Size(source->width, source->height)
                                                                       : source->frame.size();
  const cv::Size host_size = !frame.empty() ? frame.size() : cv::Size(width, height);
  *free_slot = std::make_unique<SubWindowState>(
      make_sub_window(index, id, source->id, current_layer, source_size, host_size, at));
  return index;
}

// Unlike AddImageWindow, this prefers the source's current frame size over its declared size.
// Default PipSettings are used when the host offers none.
PipAdd Camera::AddPIPByCamera(Camera* source) {
  if (!source) return PipAdd::kRefused;
  const PipSettings* setup = host_->PipSetup();
  const PipSettings settings = setup ? *setup : PipSettings{};
  const cv::Size source_size = !source->frame.empty() ? source->frame.size() : cv::Size(source->width, source->height);
  const cv::Size host_size = !frame.empty() ? frame.size() : cv::Size(width, height);
  return pips.add_by_source(id, source->id, source_size, host_size, settings);
}

void Camera::RemovePIPByCamera(const Camera* source) {
  if (source) pips.remove_by_source(source->id);
}

// Clears all three kinds of reference to the removed source: list entries, the single
// pip_source_id (reset to -1) and sub-window slots. Slots are emptied, not erased, so the other
// windows keep their indices.
void Camera::PurgeSource(int source_id) {
  pips.remove_by_source(source_id);
  if (pip_source_id == source_id) pip_source_id = -1;
  for (auto& window : sub_windows)
    if (window && window->source_id == source_id) window.reset();
}
