// Instrument animation. An axis counts as arrived when it is within kInstrumentArrival of its end or
// has gone past it in its direction of travel: a value moved by hand beyond the end would otherwise
// travel away for ever.
#include "video/instruments.h"

#include <cmath>
#include <utility>

namespace {

// With a zero step, only the tolerance counts. With end 10 and step 1, a current value of 10.5 has
// passed the end and counts as arrived.
bool arrived(double current, double end, double step) {
  if (std::fabs(end - current) <= kInstrumentArrival) return true;
  return (step > 0 && current > end) || (step < 0 && current < end);
}

}  // namespace

const char* instrument_command_name(int command) {
  switch (command) {
    case kCommandSet: return "Set";
    case kCommandOnce: return "Once";
    case kCommandRepeat: return "Repeat";
    case kCommandCycle: return "Cycle";
    // Any unknown command is named "Set", matching next_instrument_command, which sends unknown
    // commands to Set.
    default: return "Set";
  }
}

int next_instrument_command(int command) {
  switch (command) {
    case kCommandSet: return kCommandOnce;
    case kCommandOnce: return kCommandRepeat;
    case kCommandRepeat: return kCommandCycle;
    default: return kCommandSet;
  }
}

const char* instrument_type_name(int type) {
  switch (type) {
    case kInstrumentTranslate: return "Translate";
    case kInstrumentRotate: return "Rotate";
    case kInstrumentScale: return "Scale";
    // Callers must handle null for unknown types.
    default: return nullptr;
  }
}

void advance_instrument(MatrixState& s) {
  // Fewer than one frame counts as one, so the step covers the whole distance. Start 0, end 10 and
  // 4 frames give a step of 2.5.
  const int frames = s.frames < 1 ? 1 : s.frames;
  double step[3];
  for (int a = 0; a < 3; ++a) step[a] = (s.end[a] - s.start[a]) / frames;
  switch (s.command) {
    case kCommandSet:
      for (int a = 0; a < 3; ++a) s.current[a] = s.start[a];
      break;
    case kCommandOnce: {
      bool moving = false;
      // Every axis keeps stepping while any axis is still short of its end, so one that arrived
      // early may go past its end.
      for (int a = 0; a < 3; ++a) moving = moving || !arrived(s.current[a], s.end[a], step[a]);
      if (moving)
        for (int a = 0; a < 3; ++a) s.current[a] += step[a];
      break;
    }
    case kCommandRepeat:
    case kCommandCycle:
      for (int a = 0; a < 3; ++a) {
        s.current[a] += step[a];
        if (!arrived(s.current[a], s.end[a], step[a])) continue;
        // Repeat jumps back to the start. Cycle swaps the ends, which reverses the next step's
        // sign.
        if (s.command == kCommandRepeat)
          s.current[a] = s.start[a];
        else
          std::swap(s.start[a], s.end[a]);
      }
      break;
    default: break;
  }
  ++s.counter;
}

void run_instruments(std::vector<MatrixState>& states, const InstrumentCalls& calls) {
  for (MatrixState& s : states) {
    advance_instrument(s);
    const std::function<void(const std::string&, double, double, double)>* call = nullptr;
    // An unknown type is still advanced but calls nothing, and an empty callback is skipped.
    if (s.type == kInstrumentTranslate) call = &calls.translate;
    if (s.type == kInstrumentRotate) call = &calls.rotate;
    if (s.type == kInstrumentScale) call = &calls.scale;
    if (call && *call) (*call)(s.name, s.current[0], s.current[1], s.current[2]);
  }
}
