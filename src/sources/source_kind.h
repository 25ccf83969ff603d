// The 25 source kinds and the rules that depend on the kind, declared once.
#pragma once

enum class SourceKind {
  Capture = 0,
  Text = 1,
  Pipe = 2,
  Desktop = 3,
  StillImage = 4,
  Blank = 5,
  Window = 6,
  Media = 7,
  Html = 8,
  PseudoCamera = 9,
  PluginCamera = 10,
  Sourced = 11,
  Alternating = 12,
  All = 13,
  FrameFile = 14,
  Edge = 15,
  Chroma = 16,
  Scene3D = 17,
  Timer = 18,
  Clock = 19,
  DynamicText = 20,
  Alert = 21,
  Slideshow = 22,
  Vector = 23,
  Split = 24,
};
constexpr int kSourceKindCount = 25;

class Camera;
// Produces a source's frame on the capture step; null for kinds whose frame only changes when
// something else draws it.
using AcquireFn = void (*)(Camera& camera);

struct SourceKindRules {
  SourceKind kind;
  const char* name;
  AcquireFn acquire;
  bool referenceable;  // may be the source of sourced/edge/chroma and a tile of split
  bool tileable;       // may be shown by alternating and all
  bool accepted;       // created sources of this kind are kept even without an open device
};

const SourceKindRules& source_kind_rules(SourceKind kind);
inline bool kind_referenceable(SourceKind k) { return source_kind_rules(k).referenceable; }
inline bool kind_tileable(SourceKind k) { return source_kind_rules(k).tileable; }
