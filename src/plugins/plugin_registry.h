// The five registries of plug-in functions (filters, audio filters, cameras, transitions, FLTK plug-ins),
// filled at start-up by scanning the plug-in directory. The registries own the libraries they reference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

enum class PluginKind { Filter, AudioFilter, Camera, Transition, Fltk };
constexpr size_t kPluginKindCount = 5;

struct PluginKindInfo {
  PluginKind kind;
  const char* prefix;  // exported function names starting with this go to this registry
  const char* label;   // start of the line printed for each registered function
  bool print_handle;   // that line also shows the library handle
  const char* noun;    // for messages
};

// Indexed by PluginKind; the scan derives prefixes, output lines and messages from it.
inline constexpr std::array<PluginKindInfo, kPluginKindCount> kPluginKinds = {{
    {PluginKind::Filter, "filter_", "FILTER", false, "filter"},
    {PluginKind::AudioFilter, "audio_filter_", "AUDIO FILTER", false, "audio filter"},
    {PluginKind::Camera, "camera_", "CAMERA", true, "camera"},
    {PluginKind::Transition, "transition_", "TRANSITION", true, "transition"},
    {PluginKind::Fltk, "fltk_", "FLTK", true, "FLTK plug-in"},
}};

// Returns false when no registry takes a function of this name.
bool plugin_kind_of(const std::string& function_name, PluginKind* kind);

struct PluginEntry {
  std::string name;
  void* handle;  // dlopen handle, owned by the PluginRegistries holding the entry
};

constexpr size_t kMaxRegistryEntries = 1024;

// Filled once at start-up on the main thread and only read afterwards, hence no lock.
class PluginRegistries {
 public:
  PluginRegistries() = default;
  ~PluginRegistries();
  PluginRegistries(const PluginRegistries&) = delete;
  PluginRegistries& operator=(const PluginRegistries&) = delete;

  // Scans `dir` for regular files named "*.so" in version order ("2.so" before "10.so") and registers
  // their exported functions by name prefix, at most kMaxRegistryEntries per registry, printing one line
  // per registered function to `out`. Files that are not valid libraries are skipped with an "Error: "
  // line on `err`. A missing directory is not an error. Returns the number of libraries kept open.
  int list_shared_exports(const std::string& dir, FILE* out = stdout, FILE* err = stderr);

  const std::vector<PluginEntry>& entries(PluginKind kind) const;
  size_t library_count() const { return libraries_.size(); }

  // Empties every registry and closes the libraries.
  void clear();

 private:
  struct LibraryCloser {
    void operator()(void* handle) const;
  };
  using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

  bool load_library(const std::string& path, FILE* out, FILE* err);

  std::array<std::vector<PluginEntry>, kPluginKindCount> entries_;
  std::vector<LibraryHandle> libraries_;  // in load order
};

// The program's registries.
PluginRegistries& plugin_registries();
