// Source creation into the table and removal with its cascade.
#include "sources/source_setup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "sources/camera_host.h"
#include "sources/source_table.h"

namespace {

// Canonical absolute path; empty when realpath fails, for example for a missing file or a scheme
// address.
std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace

bool scan_for_duplicate_paths(const SourceTable& table, const std::string& path) {
  const std::string target = resolved(path);
  // An unresolvable path never counts as a duplicate.
  if (target.empty()) return false;
  for (int i = 0; i < table.Count(); ++i) {
    const Camera* c = table.At(i);
    // Comparing canonical forms matches "./a.png" against its absolute spelling.
    if (c && resolved(c->path) == target) return true;
  }
  return false;
}

bool source_accepted(const Camera& camera) {
  const SourceKind kind = camera.kind;
  // An open capture or NDI receiver is accepted whatever the kind.
  if (camera.CaptureOpen() || camera.ndi_capture) return true;
  // A still image is kept only when it did not end up with a capture object.
  if (kind == SourceKind::StillImage) return !camera.HasCapture();
  return kind != SourceKind::Capture && source_kind_rules(kind).accepted;
}

Camera* setup_camera(CameraHost& host, const std::string& address, const std::string& alias, int width,
                     int height, int font_size, const std::string& font_name, const RgbaColor& background,
                     const RgbaColor& text_color, int chroma_color) {
  SourceTable& table = host.Sources();
  if (table.Full()) {
    std::fprintf(stderr, "Error: All %d source slots are in use.\n", kMaxSources);
    return nullptr;
  }
  // The new source's id is the slot it will be appended to.
  auto* camera = new Camera(&host, table.Count(), address.c_str(), -1, host.FrameRateSetting(), width, height,
                            background, text_color, chroma_color);
  camera->font_size = font_size;
  camera->font_name = font_name.empty() ? "Sans" : font_name;
  // A rejected source is deleted before Append, so the table is unchanged.
  if (!source_accepted(*camera)) {
    delete camera;
    return nullptr;
  }
  table.Append(camera);
  if (!alias.empty()) camera->alias = alias;
  else if (camera->alias.empty()) camera->alias = alias_from_address(address);
  return camera;
}

void delete_source(SourceTable& table, Camera* camera) {
  if (!camera) return;
  // Nothing may keep showing a source that is gone: references, overlays and the host's lists.
  for (int i = 0; i < table.Count(); ++i) {
    Camera* other = table.At(i);
    if (!other || other == camera) continue;
    if (other->referenced == camera) other->referenced = nullptr;
    other->PurgeSource(camera->id);
  }
  // The host is told before the delete, while the id is still meaningful.
  if (camera->Host()) camera->Host()->SourceRemoved(camera->id);
  delete camera;
}

void remove_camera(SourceTable& table, Camera* camera) {
  if (!camera) {
    for (int i = 0; i < table.Count(); ++i) {
      Camera* c = table.At(i);
      // With no camera given, every source that references nothing is removed. Deleting one clears
      // the references to it, so a derived source later in the table is removed in the same pass.
      if (c && !c->referenced) {
        table.ClearSlot(i);
        delete_source(table, c);
      }
    }
  } else {
    const int slot = table.IndexOf(camera);
    if (slot < 0) return;
    for (int i = 0; i < table.Count(); ++i) {
      Camera* c = table.At(i);
      // Sources showing `camera` go first, then `camera` itself.
      if (c && c->referenced == camera) {
        table.ClearSlot(i);
        delete_source(table, c);
      }
    }
    table.ClearSlot(slot);
    delete_source(table, camera);
  }
  table.Compress();
  // Keeps the shown index in range: three sources left with displayed 4 gives 2, and an empty
  // table gives 0.
  if (table.displayed >= table.Count()) table.displayed = table.Count() > 0 ? table.Count() - 1 : 0;
}

void remove_source(SourceTable& table, int slot) {
  // The last remaining source is never removed.
  if (slot < 0 || slot >= table.Count() || table.Count() <= 1) return;
  table.displayed = 0;
  Camera* camera = table.At(slot);
  table.Erase(slot);
  // Sources referencing it are not removed; delete_source only clears their reference.
  delete_source(table, camera);
}
