// Plug-in libraries named on the command line: filter files, transition files and the screen-capture
// plug-in, with the functions resolved from them.
#pragma once
#include <string>
#include <vector>

#include "plugins/plugin_api.h"

struct StartSettings;

struct CommandLinePlugins {
  struct Library {
    std::string path;
    void* handle = nullptr;
  };
  std::vector<Library> filter_files;
  std::vector<Library> transition_files;
  Library capture_file;

  // Filter and audio filter functions share one running index: a position holds one of the two,
  // the other list has a null there; null positions are skipped when a list is run.
  std::vector<FilterFn> filter_functions;
  std::vector<AudioFilterFn> audio_filter_functions;
  std::vector<std::string> function_names;  // the name found at each position

  TransitionFn transition = nullptr;
  PseudoCameraFn pseudo_camera = nullptr;
  HandleEventsFn handle_events = nullptr;
  InitCaptureFn init_capture = nullptr;
  CaptureFn capture = nullptr;
  FinishCaptureFn finish_capture = nullptr;

  // Opens the capture plug-in, then the filter files in order, then the transition files.
  void Open(const StartSettings& settings);
  // Calls finish_capture when resolved and closes every library that was opened.
  void Close();
  ~CommandLinePlugins() { Close(); }
};

CommandLinePlugins& command_line_plugins();
