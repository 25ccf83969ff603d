// Registry entries offered by the plug-in windows, resolution of chosen names, and the filter list edit.
#include "plugins/plugin_choice.h"

#include <dlfcn.h>

std::vector<PluginEntry> usable_plugin_entries(const std::vector<PluginEntry>& entries, const std::string& prefix) {
  std::vector<PluginEntry> out;
  for (const PluginEntry& entry : entries) {
    // A null handle would make the loader search the whole program instead of the library.
    if (entry.handle && entry.name.compare(0, prefix.size(), prefix) == 0) out.push_back(entry);
  }
  return out;
}

std::string plugin_label(const std::string& name, const std::string& prefix) {
  return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
}

// The limit is checked before each comparison, so the result stops at `limit` functions. A label
// repeated in `labels`, or a name that two libraries both export, yields one function per match:
// labels {"blur", "blur"} with one "filter_blur" entry give two results.
std::vector<ResolvedPlugin> resolve_chosen_plugins(const std::vector<PluginEntry>& entries, const std::string& prefix,
                                                   const std::vector<std::string>& labels, size_t limit) {
  std::vector<ResolvedPlugin> out;
  const std::vector<PluginEntry> usable = usable_plugin_entries(entries, prefix);
  for (const std::string& label : labels) {
    const std::string name = prefix + label;
    for (const PluginEntry& entry : usable) {
      if (out.size() >= limit) return out;
      if (entry.name != name) continue;
      if (void* function = dlsym(entry.handle, name.c_str())) out.push_back(ResolvedPlugin{name, function});
    }
  }
  return out;
}

// Example: current {A,B,A} and wanted {A,C,A}. The first A takes filter 0, C finds none, and the
// second A takes filter 2. Filter 1 is removed, leaving [A,A], and C is appended at index 2, so
// order is {0,2,1}.
FilterListEdit plan_filter_list_edit(const std::vector<std::string>& current, const std::vector<std::string>& wanted) {
  FilterListEdit edit;
  std::vector<bool> used(current.size(), false);
  std::vector<int> source(wanted.size(), -1);
  for (size_t j = 0; j < wanted.size(); ++j) {
    for (size_t i = 0; i < current.size(); ++i) {
      if (!used[i] && current[i] == wanted[j]) {
        used[i] = true;
        source[j] = static_cast<int>(i);
        break;
      }
    }
  }
  // Where each kept filter stands once the others are gone.
  std::vector<int> kept_index(current.size(), -1);
  int kept = 0;
  for (size_t i = 0; i < current.size(); ++i) {
    if (used[i]) kept_index[i] = kept++;
  }
  // Descending order, so removing these one at a time never shifts an index that is still to be
  // removed.
  for (size_t i = current.size(); i-- > 0;) {
    if (!used[i]) edit.remove.push_back(static_cast<int>(i));
  }
  for (size_t j = 0; j < wanted.size(); ++j) {
    if (source[j] >= 0) {
      edit.order.push_back(kept_index[static_cast<size_t>(source[j])]);
    } else {
      // New filters sit after the kept ones, in the order they are added.
      edit.order.push_back(kept + static_cast<int>(edit.add.size()));
      edit.add.push_back(wanted[j]);
    }
  }
  return edit;
}
