// Resolution of the command-line plug-ins. A file that fails to open is skipped with a message.
#include "plugins/cmdline_plugins.h"

#include <cstdio>
#include <dlfcn.h>

#include "app/start_settings.h"

namespace {

// Casts the dlsym result to the function type; a missing name gives null.
template <typename Fn>
Fn symbol(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

void* open_library(const std::string& path) {
  // RTLD_NOW resolves the library's references at open, so an unresolvable dependency fails here
  // with dlerror's text rather than at a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  if (!handle) std::fprintf(stderr, "Error: Cannot open plug-in %s: %s\n", path.c_str(), dlerror());
  return handle;
}

}  // namespace

CommandLinePlugins& command_line_plugins() {
  static CommandLinePlugins plugins;
  return plugins;
}

void CommandLinePlugins::Open(const StartSettings& settings) {
  if (!settings.capture_plugin_file.empty()) {
    capture_file.path = settings.capture_plugin_file;
    capture_file.handle = open_library(capture_file.path);
    if (capture_file.handle) {
      init_capture = symbol<InitCaptureFn>(capture_file.handle, "init_capture");
      capture = symbol<CaptureFn>(capture_file.handle, "capture");
      finish_capture = symbol<FinishCaptureFn>(capture_file.handle, "finish_capture");
      // The three capture functions are used only as a set: if any is missing all are cleared,
      // while the library stays open until Close().
      if (init_capture && capture && finish_capture) {
        init_capture();
      } else {
        init_capture = nullptr;
        capture = nullptr;
        finish_capture = nullptr;
      }
    }
  }

  for (const std::string& path : settings.filter_plugin_files) {
    void* handle = open_library(path);
    if (!handle) continue;
    filter_files.push_back({path, handle});
    // Looked up again in each filter file, so the last opened one decides these two, setting them
    // to null when it lacks them.
    pseudo_camera = symbol<PseudoCameraFn>(handle, "pseudo_camera");
    handle_events = symbol<HandleEventsFn>(handle, "handle_events");
    // Every requested name is searched in every file; a name exported by two files is added twice,
    // and the three lists grow in step.
    for (const std::string& name : settings.filter_plugins) {
      if (auto fn = symbol<FilterFn>(handle, name.c_str())) {
        filter_functions.push_back(fn);
        audio_filter_functions.push_back(nullptr);
        function_names.push_back(name);
      }
    }
    for (const std::string& name : settings.audio_filter_plugins) {
      if (auto fn = symbol<AudioFilterFn>(handle, name.c_str())) {
        filter_functions.push_back(nullptr);
        audio_filter_functions.push_back(fn);
        function_names.push_back(name);
      }
    }
  }

  for (const std::string& path : settings.transition_plugin_files) {
    void* handle = open_library(path);
    if (!handle) continue;
    transition_files.push_back({path, handle});
    if (settings.transition_plugin.empty()) continue;
    // A later file exporting the requested name replaces an earlier one.
    if (auto fn = symbol<TransitionFn>(handle, settings.transition_plugin.c_str())) transition = fn;
  }
}

void CommandLinePlugins::Close() {
  // finish_capture runs before any library is unloaded, and every pointer is cleared before
  // dlclose, so none refers into a closed library.
  if (finish_capture) finish_capture();
  init_capture = nullptr;
  capture = nullptr;
  finish_capture = nullptr;
  filter_functions.clear();
  audio_filter_functions.clear();
  function_names.clear();
  transition = nullptr;
  pseudo_camera = nullptr;
  handle_events = nullptr;
  for (auto* list : {&filter_files, &transition_files}) {
    for (Library& library : *list) dlclose(library.handle);
    list->clear();
  }
  if (capture_file.handle) dlclose(capture_file.handle);
  // A second Close(), such as the destructor's, then finds nothing left to finish or close.
  capture_file = {};
}
