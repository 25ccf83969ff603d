// Transition choice: mapping between the kinds, their names in "transition.ini" and on the command
// line, and the plug-in functions found in the loaded transition libraries.
#include "output/transition_choice.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "plugins/cmdline_plugins.h"
#include "plugins/elf_symbols.h"
#include "plugins/plugin_registry.h"
#include "video/transition.h"

namespace {

// The prefix length used below is sizeof kPrefix - 1 = 11, the terminator excluded.
const char kPrefix[] = "transition_";

// The choice is returned even when the lookup fails, so an unknown name is still carried, with a
// null function, and saved back.
TransitionChoice plugin_choice(const std::string& name, const std::vector<NamedTransition>& available) {
  TransitionChoice choice;
  choose_transition_plugin(available, name, &choice);
  return choice;
}

// Exported function names of the library file at `path`, read from its bytes.
std::vector<std::string> exported_functions(const std::string& path) {
  // The whole file is read into memory and parsed from its bytes; a file that cannot be opened or
  // parsed gives an empty list.
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ElfSymbolList list = read_elf_dynamic_functions(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (list.status != ElfStatus::Ok) {
    std::fprintf(stderr, "Error: %s: %s\n", path.c_str(), list.error.c_str());
    return {};
  }
  return std::move(list.functions);
}

// A null lookup is skipped and the first function under a name wins, so command-line libraries
// take precedence over registered ones.
void add_unique(std::vector<NamedTransition>& out, const std::string& name, void* fn) {
  if (!fn) return;
  for (const NamedTransition& t : out)
    if (t.name == name) return;
  out.push_back({name, reinterpret_cast<TransitionFn>(fn)});
}

}  // namespace

std::string transition_function_name(const std::string& name) {
  // "blend" becomes "transition_blend", while "transition_blend" is kept as is, so the prefix is
  // never doubled.
  return name.compare(0, sizeof kPrefix - 1, kPrefix) == 0 ? name : kPrefix + name;
}

bool choose_transition_plugin(const std::vector<NamedTransition>& available, const std::string& name,
                              TransitionChoice* choice) {
  choice->kind = kTransitionPlugin;
  choice->plugin_name = transition_function_name(name);
  choice->plugin = nullptr;
  for (const NamedTransition& t : available) {
    if (t.name == choice->plugin_name && t.fn) {
      choice->plugin = t.fn;
      return true;
    }
  }
  std::fprintf(stderr, "Error: No transition plug-in named %s\n", choice->plugin_name.c_str());
  return false;
}

TransitionChoice transition_choice_from_line(const std::string& line, const std::vector<NamedTransition>& available) {
  TransitionChoice choice;
  // An empty line keeps the default-constructed choice.
  if (line.empty()) return choice;
  const int kind = transition_kind_from_file_name(line);
  if (kind >= 0) {
    choice.kind = kind;
    return choice;
  }
  return plugin_choice(line, available);
}

TransitionChoice transition_choice_from_option(const std::string& value,
                                               const std::vector<NamedTransition>& available) {
  TransitionChoice choice;
  if (value.empty()) return choice;
  const int kind = transition_kind_from_option(value);
  if (kind >= 0) {
    choice.kind = kind;
    return choice;
  }
  return plugin_choice(value, available);
}

std::string transition_choice_line(const TransitionChoice& choice) {
  // A plug-in choice writes its prefixed name even when no function was found, so the line reads
  // back to the same name.
  if (choice.kind == kTransitionPlugin) return choice.plugin_name;
  const char* name = transition_file_name(choice.kind);
  // A kind without a file name is written as the none kind's name.
  return name ? name : transition_file_name(kTransitionNone);
}

bool load_transition_choice(const std::string& file, const std::vector<NamedTransition>& available,
                            TransitionChoice* choice) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  std::getline(in, line);
  // Drops the carriage return of a CRLF line end so the name still matches.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  *choice = transition_choice_from_line(line, available);
  return true;
}

bool save_transition_choice(const std::string& file, const TransitionChoice& choice) {
  FILE* f = std::fopen(file.c_str(), "w");
  bool ok = f != nullptr;
  if (f) {
    // The format always writes at least the newline, so a positive count means the write
    // succeeded.
    ok = std::fprintf(f, "%s\n", transition_choice_line(choice).c_str()) > 0;
    // fclose runs even after a failed fprintf; its result counts because buffered data may fail to
    // reach the file only at close.
    ok = std::fclose(f) == 0 && ok;
  }
  if (!ok) std::fprintf(stderr, "Error: Cannot write %s: %s\n", file.c_str(), std::strerror(errno));
  return ok;
}

std::vector<NamedTransition> collect_transition_functions(const CommandLinePlugins& plugins,
                                                          const PluginRegistries* registries) {
  std::vector<NamedTransition> out;
  for (const CommandLinePlugins::Library& library : plugins.transition_files) {
    if (!library.handle) continue;
    for (const std::string& name : exported_functions(library.path)) {
      // Only prefixed names are kept, then resolved with dlsym on the already opened handle.
      if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) continue;
      add_unique(out, name, dlsym(library.handle, name.c_str()));
    }
  }
  if (registries) {
    for (const PluginEntry& entry : registries->entries(PluginKind::Transition))
      if (entry.handle) add_unique(out, entry.name, dlsym(entry.handle, entry.name.c_str()));
  }
  return out;
}
