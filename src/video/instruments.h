// Instruments of a 3-D scene source: each entry moves, turns or scales one named node of the scene,
// frame by frame, and hands the node's current values to the scene renderer.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "settings/key_table.h"

enum InstrumentType { kInstrumentTranslate = 0, kInstrumentRotate = 1, kInstrumentScale = 2 };
enum InstrumentCommand { kCommandSet = 0, kCommandRepeat = 1, kCommandCycle = 2, kCommandOnce = 3 };

// Values within this distance of their end have arrived.
constexpr double kInstrumentArrival = 0.001;

struct MatrixState {
  std::string name;  // the scene node
  int type = kInstrumentTranslate;
  int command = kCommandSet;
  int frames = 1;  // frames from start to end; below 1 counts as 1
  double start[3] = {};
  double end[3] = {};
  double current[3] = {};
  long long counter = 0;  // frames run
  KeptJson kept;          // keys of its saved record that this version does not use
};

// The scene renderer's transforms, by node name; an empty function is not called.
struct InstrumentCalls {
  std::function<void(const std::string& node, double x, double y, double z)> translate, rotate, scale;
};

// The name on the "Command" button, and the command the button goes to next:
// "Set" -> "Once" -> "Repeat" -> "Cycle" -> "Set".
const char* instrument_command_name(int command);
int next_instrument_command(int command);
// "Translate", "Rotate", "Scale"; null for other types.
const char* instrument_type_name(int type);

// Advances one entry by one frame: its command moves `current` (and for "Cycle" may exchange start
// and end), then its counter counts the frame.
void advance_instrument(MatrixState& state);
// Advances every entry and hands each one's current values to the transform of its type.
void run_instruments(std::vector<MatrixState>& states, const InstrumentCalls& calls);
