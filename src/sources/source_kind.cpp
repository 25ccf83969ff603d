// Kind table: which kinds other sources may use, and which are kept without a device.
#include "sources/source_kind.h"

#include "sources/acquire.h"
#include "sources/clock_sources.h"
#include "sources/text_sources.h"
#include "sources/frame_file.h"
#include "sources/media_source.h"
#include "sources/outside_sources.h"
#include "sources/slideshow.h"

namespace {

// Kinds made from other sources are never referenced or tiled (that would let sources show each
// other in a loop); chroma may be tiled by alternating and all, but not referenced or split.
const SourceKindRules kRules[kSourceKindCount] = {
    {SourceKind::Capture, "capture", nullptr, true, true, false},
    {SourceKind::Text, "text", acquire_text, true, true, true},
    {SourceKind::Pipe, "pipe", acquire_text, true, true, true},
    {SourceKind::Desktop, "desktop", acquire_desktop, true, true, true},
    {SourceKind::StillImage, "still image", acquire_still_image, true, true, false},
    {SourceKind::Blank, "blank", acquire_blank, true, true, true},
    {SourceKind::Window, "window", acquire_window, true, true, true},
    {SourceKind::Media, "media", acquire_media, true, true, true},
    {SourceKind::Html, "HTML", acquire_html, true, true, true},
    {SourceKind::PseudoCamera, "pseudo camera", acquire_camera_function, true, true, true},
    {SourceKind::PluginCamera, "plug-in camera", acquire_camera_function, true, true, true},
    {SourceKind::Sourced, "sourced", acquire_derived, false, false, true},
    {SourceKind::Alternating, "alternating", acquire_alternating, false, false, true},
    {SourceKind::All, "all", acquire_tiles, false, false, true},
    {SourceKind::FrameFile, "frame file", acquire_frame_file, true, true, true},
    {SourceKind::Edge, "edge", acquire_derived, false, false, true},
    {SourceKind::Chroma, "chroma", acquire_derived, false, true, true},
    {SourceKind::Scene3D, "3-D scene", acquire_scene, true, true, true},
    {SourceKind::Timer, "timer", acquire_timer, true, true, true},
    {SourceKind::Clock, "clock", acquire_clock, true, true, true},
    {SourceKind::DynamicText, "dynamic text", acquire_dynamic_text, true, true, true},
    {SourceKind::Alert, "alert", acquire_alert, true, true, true},
    {SourceKind::Slideshow, "slideshow", acquire_slideshow, true, true, true},
    {SourceKind::Vector, "vector drawing", acquire_vector, true, true, true},
    {SourceKind::Split, "split", acquire_tiles, false, false, true},
};

}  // namespace

const SourceKindRules& source_kind_rules(SourceKind kind) {
  int i = static_cast<int>(kind);
  return kRules[(i >= 0 && i < kSourceKindCount) ? i : 0];
}
