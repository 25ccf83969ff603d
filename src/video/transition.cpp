// Transition drawing and progress. Progress is accumulated in double steps, which is what makes a
// blend last 11 frames, a wipe 6 and each half of fade to black 40.
#include "video/transition.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>

const TransitionName kTransitionNames[7] = {
    {kTransitionNone, "NONE", nullptr},
    {kTransitionBlend, "BLEND", "blend"},
    {kTransitionWipeLeftToRight, "L2R WIPE", "wipe_l2r"},
    {kTransitionWipeRightToLeft, "R2L WIPE", "wipe_r2l"},
    {kTransitionWipeTopToBottom, "T2B WIPE", "wipe_t2b"},
    {kTransitionWipeBottomToTop, "B2T WIPE", "wipe_b2t"},
    {kTransitionFadeToBlack, "FADE TO BLACK", "fade2black"},
};

namespace {

// Progress added per drawn frame; a plug-in kind without a plug-in moves at the blend rate.
double step_of(int kind, bool have_plugin) {
  switch (kind) {
    case kTransitionWipeLeftToRight:
    case kTransitionWipeRightToLeft:
    case kTransitionWipeTopToBottom:
    case kTransitionWipeBottomToTop: return 0.2;
    case kTransitionFadeFromBlack:
    case kTransitionFadeToBlack: return 0.025;
    case kTransitionPlugin: return have_plugin ? 0.025 : 0.1;
    default: return 0.1;
  }
}

// The integer part of `lines * p`, held to 0..lines.
int share(int lines, double p) {
  const double v = lines * p;
  // NaN and non-positive products give 0; 1920 lines at p 0.3 give 576.
  if (!(v > 0)) return 0;
  if (v >= lines) return lines;
  return static_cast<int>(v);
}

void draw(int kind, double p, cv::Mat& frame, const cv::Mat& from, TransitionFn plugin) {
  const int n = frame.cols, m = frame.rows;
  switch (kind) {
    // frame becomes p times the arriving frame plus 1 - p times the leaving one, so p 0 shows only
    // the old source.
    case kTransitionBlend: cv::addWeighted(frame, p, from, 1 - p, 0, frame); break;
    case kTransitionWipeLeftToRight: {
      const int s = share(n, p);
      // Columns from s on still show the leaving source: at p 0.2 on 1920 columns, columns 384 to
      // 1919 are copied from it.
      if (s < n) from.colRange(s, n).copyTo(frame.colRange(s, n));
      break;
    }
    case kTransitionWipeRightToLeft: {
      const int s = n - share(n, p);
      if (s > 0) from.colRange(0, s).copyTo(frame.colRange(0, s));
      break;
    }
    case kTransitionWipeTopToBottom: {
      const int s = share(m, p);
      if (s < m) from.rowRange(s, m).copyTo(frame.rowRange(s, m));
      break;
    }
    case kTransitionWipeBottomToTop: {
      const int s = m - share(m, p);
      if (s > 0) from.rowRange(0, s).copyTo(frame.rowRange(0, s));
      break;
    }
    // Second half: the arriving frame brightens from black as p rises.
    case kTransitionFadeFromBlack: cv::addWeighted(frame, p, frame, 0, 0, frame); break;
    // First half: the leaving frame darkens and replaces the arriving one entirely.
    case kTransitionFadeToBlack: cv::addWeighted(from, 1 - p, from, 0, 0, frame); break;
    case kTransitionPlugin:
      if (plugin) {
        // The plug-in reads and writes whole rows of packed pixels.
        if (!frame.isContinuous()) frame = frame.clone();
        cv::Mat packed = from.isContinuous() ? from : from.clone();
        plugin(n, m, 4, packed.data, frame.data, p);
      }
      break;
    default: break;
  }
}

}  // namespace

const char* transition_file_name(int kind) {
  // Kinds missing from the table, fade from black and the plug-in kind, give null.
  for (const TransitionName& t : kTransitionNames)
    if (t.kind == kind) return t.file_name;
  return nullptr;
}

int transition_kind_from_file_name(const std::string& name) {
  for (const TransitionName& t : kTransitionNames)
    if (name == t.file_name) return t.kind;
  return -1;
}

int transition_kind_from_option(const std::string& value) {
  for (const TransitionName& t : kTransitionNames)
    if (t.option_name && value == t.option_name) return t.kind;
  return -1;
}

void transition_begin(TransitionState& state, int from_source) {
  state.from = from_source;
  state.running = state.kind;
  state.p = 0;
  // -1 lets the next step act whatever its cycle number.
  state.last_cycle = -1;
}

bool transition_step(TransitionState& state, cv::Mat& frame, const cv::Mat& from_frame, TransitionFn plugin,
                     long long cycle) {
  if (state.from < 0 || cycle == state.last_cycle) return false;
  if (frame.empty() || frame.type() != CV_8UC4 || from_frame.size() != frame.size() || from_frame.type() != frame.type())
    return false;
  // The cycle is marked before drawing, so a frame whose drawing throws still uses up its cycle
  // and its step of progress.
  state.last_cycle = cycle;
  try {
    draw(state.running, state.p, frame, from_frame, plugin);
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: transition: %s\n", e.err.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: transition: %s\n", e.what());
  }
  const double step = step_of(state.running, plugin != nullptr);
  if (state.p + step <= 1) {
    state.p += step;
  } else if (state.running == kTransitionFadeToBlack) {
    state.running = kTransitionFadeFromBlack;
    state.p = 0;
  } else {
    // Any other kind is finished: no source is being left and the chosen kind is ready for the
    // next change.
    state.from = -1;
    state.running = state.kind;
    state.p = 0;
  }
  return true;
}
