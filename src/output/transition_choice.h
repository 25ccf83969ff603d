// The operator's choice of transition between sources: its kind, and for the plug-in kind the
// plug-in function and its name; stored as the first line of "transition.ini". The lookup runs over a
// plain list of (name, function) pairs so that it needs no libraries to test.
#pragma once
#include <string>
#include <vector>

#include "plugins/plugin_api.h"

struct CommandLinePlugins;
class PluginRegistries;

struct NamedTransition {
  std::string name;  // the exported function's name, "transition_..."
  TransitionFn fn = nullptr;
};

struct TransitionChoice {
  int kind = 0;             // a TransitionKind
  std::string plugin_name;  // for the plug-in kind: the function's name, "transition_..."
  TransitionFn plugin = nullptr;  // null when the plug-in kind names no function found
};

// "transition_" + name unless the name already starts with it.
std::string transition_function_name(const std::string& name);

// Selects the plug-in kind with the function `name` (prefixed as above) from `available`. The name is
// kept even when no function of that name exists (then the function is null and false is returned,
// with an "Error: " line), so that the choice is saved back as it was.
bool choose_transition_plugin(const std::vector<NamedTransition>& available, const std::string& name,
                              TransitionChoice* choice);

// The choice a line of "transition.ini" names: a built-in kind's name, else the plug-in of that name.
// An empty line selects no transition.
TransitionChoice transition_choice_from_line(const std::string& line, const std::vector<NamedTransition>& available);
// The choice a `--transition=` value names: "blend", "wipe_l2r", ..., else the plug-in of that name.
TransitionChoice transition_choice_from_option(const std::string& value,
                                               const std::vector<NamedTransition>& available);
// The first line of "transition.ini" for `choice` (without line end).
std::string transition_choice_line(const TransitionChoice& choice);

// Reads the first line of `file`; false (and `choice` unchanged) when the file cannot be read.
bool load_transition_choice(const std::string& file, const std::vector<NamedTransition>& available,
                            TransitionChoice* choice);
// Writes "transition.ini"; false with an "Error: " line on failure.
bool save_transition_choice(const std::string& file, const TransitionChoice& choice);

// The exported "transition_*" functions of the transition plug-in libraries named on the command line,
// then those registered from the plug-in folder (when `registries` is given), in that order.
std::vector<NamedTransition> collect_transition_functions(const CommandLinePlugins& plugins,
                                                          const PluginRegistries* registries);
