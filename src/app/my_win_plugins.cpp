// The main window's side of plug-in selection: it builds the "Filter Plugins", "FLTK Plugins" and
// "Pseudo Camera" windows, shows and hides them, and applies an accepted choice to the displayed
// source's filter lists or to the microphones. The windows themselves live in src/plugins/.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "app/my_win.h"
#include "audio/audio_system.h"
#include "audio/pulse_microphone.h"
#include "audio/microphone_list.h"
#include "plugins/filter_plugins_window.h"
#include "plugins/fltk_plugin_window.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_registry.h"
#include "plugins/pseudo_camera_window.h"
#include "sources/camera.h"
#include "video/filter_dialog.h"
#include "video/filters.h"

struct PluginWindowSet {
  std::array<std::unique_ptr<FilterPluginsWindow>, 3> filters;  // by mode
  std::unique_ptr<FltkPluginWindow> fltk;
  std::unique_ptr<PseudoCameraWindow> cameras;
};

namespace {

void delete_plugin_windows(PluginWindowSet* set) { delete set; }

// A hidden window comes up non-modal with the keyboard focus; a shown one goes.
void toggle_window(Fl_Window* window) {
  if (!window) return;
  if (window->visible()) {
    window->hide();
    return;
  }
  window->set_non_modal();
  window->show();
  window->take_focus();
}

}  // namespace

void MyWin::BuildPluginWindows() {
  const PluginRegistries& registries = plugin_registries();
  // Top-level windows, not children of whatever group is being built (this window, at start-up).
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  auto set = std::unique_ptr<PluginWindowSet, void (*)(PluginWindowSet*)>(new PluginWindowSet, delete_plugin_windows);
  const int modes[] = {FilterPluginsWindow::kBuiltInFilters, FilterPluginsWindow::kFilterPlugins,
                       FilterPluginsWindow::kAudioFilterPlugins};
  for (int mode : modes) {
    const PluginKind kind =
        mode == FilterPluginsWindow::kAudioFilterPlugins ? PluginKind::AudioFilter : PluginKind::Filter;
    auto window = std::make_unique<FilterPluginsWindow>(mode, registries.entries(kind));
    window->on_accept = [this, mode](const std::vector<std::string>& labels) { AcceptFilterChoice(mode, labels); };
    window->hide();
    set->filters[static_cast<size_t>(mode)] = std::move(window);
  }
  set->cameras = std::make_unique<PseudoCameraWindow>(registries.entries(PluginKind::Camera));
  set->cameras->hide();
  set->fltk = std::make_unique<FltkPluginWindow>(registries.entries(PluginKind::Fltk), this);
  set->fltk->hide();
  Fl_Group::current(building);
  plugin_windows_ = std::move(set);
}

FilterPluginsWindow* MyWin::FilterChoiceWindow(int mode) const {
  if (!plugin_windows_ || mode < 0 || mode >= static_cast<int>(plugin_windows_->filters.size())) return nullptr;
  return plugin_windows_->filters[static_cast<size_t>(mode)].get();
}

FltkPluginWindow* MyWin::FltkPlugins() const { return plugin_windows_ ? plugin_windows_->fltk.get() : nullptr; }

PseudoCameraWindow* MyWin::PseudoCameras() const {
  return plugin_windows_ ? plugin_windows_->cameras.get() : nullptr;
}

void MyWin::ToggleFilterWindow(int mode) { toggle_window(FilterChoiceWindow(mode)); }

void MyWin::ToggleFltkPlugins() {
  FltkPluginWindow* window = FltkPlugins();
  if (!window) return;
  if (!window->visible()) window->SwitchAllOff();
  toggle_window(window);
}

void MyWin::ShowPseudoCameras(std::function<void(const std::string& address)> on_choose) {
  PseudoCameraWindow* window = PseudoCameras();
  if (!window) return;
  window->on_choose = std::move(on_choose);
  window->ShowList();
}

void MyWin::AcceptFilterChoice(int mode, const std::vector<std::string>& labels) {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown) return;
  const PluginRegistries& registries = plugin_registries();
  switch (mode) {
    case FilterPluginsWindow::kBuiltInFilters:
      ApplyBuiltInFilters(shown, labels);
      break;
    case FilterPluginsWindow::kFilterPlugins: {
      std::vector<std::pair<std::string, FilterFn>> list;
      for (ResolvedPlugin& found :
           resolve_chosen_plugins(registries.entries(PluginKind::Filter), "filter_", labels, kMaxChosenPlugins))
        list.emplace_back(std::move(found.name), reinterpret_cast<FilterFn>(found.function));
      // The capture step runs on this thread: the list is simply replaced.
      shown->filter_plugins.swap(list);
      break;
    }
    case FilterPluginsWindow::kAudioFilterPlugins: {
      std::vector<std::pair<AudioFilterFn, std::string>> list;
      for (ResolvedPlugin& found : resolve_chosen_plugins(registries.entries(PluginKind::AudioFilter), "audio_filter_",
                                                         labels, kMaxChosenPlugins))
        list.emplace_back(reinterpret_cast<AudioFilterFn>(found.function), std::move(found.name));
      if (!audio_) break;
      MicrophoneList& mics = audio_->Microphones();
      for (int i = 0; i < mics.Count(); ++i) {
        const std::shared_ptr<PulseMicrophone> mic = mics.At(i);
        if (!mic) continue;
        // A stopped microphone loses its plug-ins; the record thread may be running any of them.
        mic->ReplaceFilters(mic->stopped ? std::vector<std::pair<AudioFilterFn, std::string>>() : list);
      }
      break;
    }
    default:
      break;
  }
  redraw();
}

void MyWin::ApplyBuiltInFilters(Camera* camera, const std::vector<std::string>& labels) {
  // Names the filter table does not know cannot be added; past the limit nothing more fits.
  std::vector<std::string> wanted;
  for (const std::string& label : labels) {
    if (find_filter(label) && static_cast<int>(wanted.size()) < kMaxFilters) wanted.push_back(label);
  }
  std::vector<std::string> current;
  for (const FilterParams& f : camera->filters) current.push_back(f.name);
  const FilterListEdit edit = plan_filter_list_edit(current, wanted);
  for (int index : edit.remove) RemoveFilter(camera, index);
  for (const std::string& name : edit.add) {
    if (!AddFilter(camera, name)) return;  // the list stays as far as it got
  }
  // Filters and their windows in the Use bin's order; the windows follow their parameters by place.
  std::vector<FilterDialog*>& row = filter_dialogs_[camera->id];
  const size_t n = camera->filters.size();
  if (row.size() != n || edit.order.size() != n) return;
  std::vector<FilterParams> filters;
  std::vector<FilterDialog*> dialogs;
  filters.reserve(n);
  dialogs.reserve(n);
  for (int from : edit.order) {
    filters.push_back(std::move(camera->filters[static_cast<size_t>(from)]));
    dialogs.push_back(row[static_cast<size_t>(from)]);
  }
  // Moved back element by element, so that the source's list keeps its storage.
  std::move(filters.begin(), filters.end(), camera->filters.begin());
  row = std::move(dialogs);
  SyncFilterDialogs(camera);
}
