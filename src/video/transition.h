// The transition drawn when the displayed source changes: its kinds and their names, its progress,
// and the step that draws it on the arriving source's frame once per frame cycle.
#pragma once
#include <opencv2/core/mat.hpp>

#include <string>

#include "plugins/plugin_api.h"

enum TransitionKind {
  kTransitionNone = 0,
  kTransitionBlend = 1,
  kTransitionWipeLeftToRight = 2,
  kTransitionWipeRightToLeft = 3,
  kTransitionWipeTopToBottom = 4,
  kTransitionWipeBottomToTop = 5,
  kTransitionFadeFromBlack = 6,  // the second half of fade to black; never chosen directly
  kTransitionFadeToBlack = 7,
  kTransitionPlugin = 8,
};

// A kind the operator can choose, with its name in the settings file and on the command line.
struct TransitionName {
  int kind;
  const char* file_name;    // "BLEND", ...
  const char* option_name;  // "blend", ...; null where the command line has no name
};
// Every built-in kind the operator can choose (not the plug-in kind, whose name is the plug-in's).
extern const TransitionName kTransitionNames[7];

// The settings-file name of `kind`, or null for the plug-in kind and kinds with no name.
const char* transition_file_name(int kind);
// The kind named by a settings-file line or a command-line value; -1 when it names none, which
// means a transition plug-in of that name.
int transition_kind_from_file_name(const std::string& name);
int transition_kind_from_option(const std::string& value);

struct TransitionState {
  int kind = kTransitionNone;     // chosen by the operator
  int running = kTransitionNone;  // the kind being drawn; 6 during the second half of fade to black
  double p = 0;                   // progress 0..1
  int from = -1;                  // the source being left, -1 when no transition runs
  long long last_cycle = -1;      // the frame cycle on which the step last acted
};

// The displayed source changed, leaving `from_source`: a transition of the chosen kind starts at 0.
void transition_begin(TransitionState& state, int from_source);

// Draws the running transition on `frame` (the arriving source's RGBA frame) from `from_frame` and
// advances it. Acts only while a source is being left, at most once per `cycle`, and only when the two
// frames have the same columns, rows and type; otherwise nothing changes and the transition stays
// pending. The caller calls it for the displayed source while single-stream output is on.
// `plugin` draws the plug-in kind. True when it acted.
bool transition_step(TransitionState& state, cv::Mat& frame, const cv::Mat& from_frame, TransitionFn plugin,
                     long long cycle);
