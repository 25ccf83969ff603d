// The command line: one table of options drives both passes of the parser and the help text.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "app/start_settings.h"

enum class OptionPass { First, Second };
enum class OptionValue { Flag, Required, Optional };

struct OptionContext {
  StartSettings& settings;
  FirstPassSettings& first;
};

struct OptionSpec {
  const char* name;  // full literal text, with the trailing "=" when a value is required
  OptionPass pass;
  OptionValue value;
  void (*apply)(OptionContext& ctx, const char* value);  // value: text after the name ("" if none)
  const char* help;     // comment lines, separated by '\n'
  const char* example;  // the arguments of one example command line
};

const std::vector<OptionSpec>& option_table();

// The option whose literal text begins the argument; the longest match wins so that a name that is
// the beginning of another ("--no_audio", "--no_audio_scan") never shadows it. Null when none.
const OptionSpec* find_option(const char* argument);

// First pass: the options needed before any window exists. `args` excludes the program name.
FirstPassSettings parse_first_pass(const std::vector<std::string>& args);

// Second pass: every other option, applied in order onto `settings`; first-pass options are skipped
// silently; unknown arguments add "Error: Unknown option \"%s\".\n" to settings.errors.
void parse_second_pass(const std::vector<std::string>& args, StartSettings& settings);

// Parses one --ptz= value: the path ends at the first "[", then the bracketed modifiers.
PtzInterfaceSpec parse_ptz_argument(const char* value);

void show_help(FILE* out);
