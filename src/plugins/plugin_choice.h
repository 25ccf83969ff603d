// What the plug-in windows offer and how a choice becomes functions: the registry entries that are
// usable (their library is open), the label shown for each, resolving chosen labels by name in the
// entries' libraries, and the smallest edit of a source's built-in filter list that reaches a choice.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "plugins/plugin_registry.h"

// Filter plug-ins per source and audio filter plug-ins per microphone.
constexpr size_t kMaxChosenPlugins = 128;

// The entries that have a library handle and whose name starts with `prefix`, in registry order.
std::vector<PluginEntry> usable_plugin_entries(const std::vector<PluginEntry>& entries, const std::string& prefix);
// The name shown for an entry: its name less `prefix` (the whole name when it lacks the prefix).
std::string plugin_label(const std::string& name, const std::string& prefix);

struct ResolvedPlugin {
  std::string name;  // the exported name, prefix included
  void* function;
};
// For each label in order, `prefix` + label is looked up in the library of every usable entry of
// exactly that name; found functions are listed in that order, at most `limit`. Names that do not
// resolve are skipped.
std::vector<ResolvedPlugin> resolve_chosen_plugins(const std::vector<PluginEntry>& entries, const std::string& prefix,
                                                   const std::vector<std::string>& labels, size_t limit);

// The edit of a source's built-in filter list from the `current` names to the `wanted` ones. Existing
// filters are matched to wanted names in order (each wanted name takes the first unused filter of
// that name), so that a filter that stays keeps its settings and its window.
struct FilterListEdit {
  std::vector<int> remove;       // indices into the current list, highest first
  std::vector<std::string> add;  // appended after the removals, in this order
  // For each wanted position, the index in the list after the removals and additions.
  std::vector<int> order;
};
FilterListEdit plan_filter_list_edit(const std::vector<std::string>& current, const std::vector<std::string>& wanted);
