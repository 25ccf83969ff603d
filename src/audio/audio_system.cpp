// The main window's audio: building the sources at start, the mixer's life, the panel's actions,
// microphone sets, camera binding and the level graph.
#include "app/my_win.h"  // first: it brings OpenCV, which must precede the toolkit's X11 headers

#include "audio/audio_system.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <cjson/cJSON.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>

#include "app/progress.h"
#include "audio/audio_graph.h"
#include "audio/audio_labels.h"
#include "audio/audio_panel.h"
#include "audio/audio_settings_window.h"
#include "audio/pulse_audio_button.h"
#include "audio/pulse_devices.h"
#include "audio/pulse_microphone.h"
#include "audio/pulse_mixer.h"
#include "common/json_file.h"
#include "plugins/plugin_registry.h"
#include "sources/camera.h"

namespace {

// Widgets made outside a constructor must not land in whatever group happens to be open.
class NoCurrentGroup {
 public:
  // Saves the open group and clears it, so widgets created in this scope get no parent; the
  // destructor puts the saved group back, so nested scopes unwind in reverse order.
  NoCurrentGroup() : saved_(Fl_Group::current()) { Fl_Group::current(nullptr); }
  ~NoCurrentGroup() { Fl_Group::current(saved_); }

 private:
  Fl_Group* saved_;
};

}  // namespace

AudioSystem::AudioSystem(MyWin* window) : window_(window) {}

// The mixer goes first, joining the threads that read the sources, before the controls and their
// sources are removed. The panel is taken out of its parent before it is deleted, so the main
// window keeps no pointer to a deleted child.
AudioSystem::~AudioSystem() {
  DeleteMixer();
  ClearControls();
  delete settings_window_;
  settings_window_ = nullptr;
  if (panel_) {
    if (panel_->parent()) panel_->parent()->remove(panel_);
    delete panel_;
    panel_ = nullptr;
  }
}

// After the file is read, SettingsChanged refreshes the copy of the incidental volume that the
// record thread reads.
void AudioSystem::LoadAudioSettings(const std::string& path) {
  read_audio_settings(path, settings);
  SettingsChanged();
}

void AudioSystem::SaveAudioSettings(const std::string& path) { write_audio_settings(path, settings); }

// The value is published through an atomic, so the record thread reads IncidentalVolume and never
// reads `settings` itself.
void AudioSystem::SettingsChanged() { incidental_volume_ = settings.incidental_volume; }

// Without a window, as in tests, the interface counts as not transparent.
bool AudioSystem::TransparentInterface() const { return window_ && window_->Gui().transparent_interface; }

void AudioSystem::Report(const std::string& text) {
  progress(text);
  std::fputs(text.c_str(), stderr);
}

// A second call keeps the first panel. The panel stays visible only when the window's interface
// settings retain audio; without a window it is hidden and has no parent.
void AudioSystem::BuildPanel(int x, int y, int w, int h) {
  if (panel_) return;
  {
    NoCurrentGroup none;
    panel_ = new AudioPanel(this, x, y, w, h);
  }
  if (window_) window_->add(panel_);
  if (!window_ || !window_->Gui().retain_audio) panel_->hide();
}

// Also built on demand by ToggleSettingsWindow; a second call does nothing.
void AudioSystem::BuildSettingsWindow() {
  if (settings_window_) return;
  NoCurrentGroup none;
  settings_window_ = new AudioSettingsWindow(this);
  settings_window_->hide();
}

void AudioSystem::SetMixer(std::unique_ptr<PulseMixer> mixer) {
  // The pointer read by the record thread's callbacks is cleared before the old mixer is
  // destroyed, so Mixer() never returns a mixer being deleted. It is published again only once the
  // new mixer is owned, and each new mixer takes the mute switch from the settings.
  mixer_ptr_ = nullptr;
  mixer_.reset();  // joins the old one's threads first
  mixer_ = std::move(mixer);
  mixer_ptr_ = mixer_.get();
  if (mixer_) mixer_->muted = settings.mute;
}

void AudioSystem::CreateMixer() {
  // The new mixer gets the source list, kMixFrames and the current channel count; any mixer
  // already present is replaced through SetMixer.
  SetMixer(std::make_unique<PulseMixer>(this, &mics_, kMixFrames, settings.channels));
}

void AudioSystem::ScanPulse(int named_only) {
  // Kept so that Rescan repeats the same mode. With `named_only` 1 no device scan runs and
  // `default_input` stays empty, so no source is preselected.
  scan_mode_ = named_only;
  struct Named {
    std::string name, description;
  };
  std::vector<Named> names;
  std::string default_input;
  if (named_only != 1) {
    // The scan is capped at kMaxAudioSources and also reports the default input's name. Names are
    // opened in this order: scanned devices, then the window's configured sources, then
    // named_sources.
    for (const PulseDeviceInfo& d : pulse_list_devices(&default_input, nullptr, true, kMaxAudioSources))
      names.push_back({d.name, d.description});
  }
  if (window_)
    for (const std::string& s : window_->Settings().audio_sources) names.push_back({s, ""});
  for (const std::string& s : named_sources) names.push_back({s, ""});

  // The mixer exists before any source is added, so AddAudioSource finds it (`created` is false)
  // and starts no threads for each source.
  CreateMixer();
  for (Named& n : names) {
    const std::string label = audio_source_label(n.name, n.description);
    progress("Initialize audio:\n" + label);
    PulseAudioButton* control = AddAudioSource(0, n.name, label);
    // Only the device named as the default input is selected and marked in use. A source that
    // failed to open returns null and is skipped.
    if (control && !default_input.empty() && n.name == default_input) {
      control->SetSelected(true);
      control->Mic()->in_use = 1;
    }
  }
  LayoutControls();
  // Threads start when there are sources, when encoding is direct (buffered 0, or no window), or
  // when a sound server answers even with no source.
  const bool direct_encoding = !window_ || window_->Settings().buffered == 0;
  // With a server, buffered takes get their sound file even while no source is selected.
  if (!names.empty() || direct_encoding || (mixer_ && mixer_->HasServer())) {
    RunPulse(0);
    RunPulse(1);
  }
  // Set even when no thread was started.
  audio = 1;
}

PulseAudioButton* AudioSystem::AddAudioSource(int start_threads, const std::string& name, const std::string& label) {
  // A mixer made here has no running threads yet, so at the end its threads are started even when
  // `start_threads` is 0.
  const bool created = !mixer_;
  if (created) CreateMixer();
  PulseAudioButton* control = nullptr;
  {
    NoCurrentGroup none;
    control = new PulseAudioButton(this, name, settings.sample_rate, settings.channels, 0, 0, kAudioControlWidth,
                                   kAudioControlHeight, label);
  }
  // A device that failed when opened is reported, hidden and deleted at once; nothing is added to
  // mics_ or controls_.
  if (control->Mic()->error) {
    Report("Non-responsive audio device removed:\n" + name + "\n");
    control->hide();
    delete control;
    return nullptr;
  }
  control->SetVolumes(0.5, 0.5);
  // The list counts emptied entries too, so after many removals Append can fail even with few live
  // sources.
  if (!mics_.Append(control->Mic())) {
    std::fprintf(stderr, "Error: No room for another audio source: %s\n", name.c_str());
    delete control;
    return nullptr;
  }
  controls_.push_back(control);
  LayoutControls();
  if (start_threads == 1 || created) {
    RunPulse(0);
    RunPulse(1);
  }
  return control;
}

bool AudioSystem::SoundServerReachable() const { return mixer_ && mixer_->HasServer(); }

// Restarts every source that has no error and is not stopped; this check does not look at
// `in_use`.
void AudioSystem::StartTake() {
  for (PulseAudioButton* c : controls_) {
    PulseMicrophone* mic = c->Mic().get();
    if (mic && mic->error == 0 && mic->stopped == 0) mic->Record();
  }
}

void AudioSystem::RunPulse(int play) {
  if (!mixer_) return;
  if (play) mixer_->StartPlayThread();
  else mixer_->StartRecordThread();
}

// The second volume is shown only when the channel count is not 1. The window is redrawn after the
// panel has placed the controls.
void AudioSystem::LayoutControls() {
  if (panel_) panel_->PlaceControls(controls_);
  for (PulseAudioButton* c : controls_) c->ShowSecondVolume(settings.channels != 1);
  if (window_) window_->redraw();
}

PulseAudioButton* AudioSystem::ControlOf(const PulseMicrophone* mic) const {
  for (PulseAudioButton* c : controls_)
    if (c->Mic().get() == mic) return c;
  return nullptr;
}

// A control not in the list is ignored. Its list entry is emptied first; if the record thread
// stays inside a read past Remove's bound, only a warning is printed. Fl::delete_widget defers the
// deletion to the event loop, because the press that asked for it may still be running in the
// control's own callback.
void AudioSystem::RemoveControl(PulseAudioButton* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return;
  controls_.erase(it);
  if (!mics_.Remove(control->Mic().get()))
    std::fprintf(stderr, "Warning: audio source %s is still being read; it is released later.\n",
                 control->Mic()->name.c_str());
  control->hide();
  if (control->parent()) control->parent()->remove(control);
  Fl::delete_widget(control);  // the press that asked for it is still being handled
  LayoutControls();
}

// Controls are deleted directly here. Each source is removed in turn, each waiting for a running
// read of it, and then Clear resets the count so new sources start at entry 0. The panel is given
// the empty list so it keeps no pointers to deleted controls.
void AudioSystem::ClearControls() {
  for (PulseAudioButton* c : controls_) {
    mics_.Remove(c->Mic().get());
    if (c->parent()) c->parent()->remove(c);
    delete c;
  }
  controls_.clear();
  mics_.Clear();
  if (panel_) panel_->PlaceControls(controls_);
}

void AudioSystem::ResetAudio() {
  DropAll();
  Rescan();
}

// The record flag is cleared and the record thread joined before any control goes, so no read runs
// while sources are deleted; SetMixer(nullptr) then joins the mixer's other threads.
void AudioSystem::DropAll() {
  if (mixer_) {
    mixer_->recording = 0;
    mixer_->JoinRecordThread();
  }
  ClearControls();
  SetMixer(nullptr);
}

void AudioSystem::Rescan() { ScanPulse(scan_mode_); }

// An unchanged format returns true without a reset. Example: going from 48000 stereo to 44100
// stereo with no locked recordings stores the new values, and ResetAudio then drops every source
// and rescans them in the scan mode used at start-up.
bool AudioSystem::ChangeFormat(int rate, int channels) {
  if (rate == settings.sample_rate && channels == settings.channels) return true;
  if (outputs.format_locked && outputs.format_locked()) {
    std::fprintf(stderr, "Error: The sound format cannot change while recordings hold sound.\n");
    if (window_) window_->SetErrorMessage("The sound format cannot change now:\nForce Encode or Reset Recording first", 5);
    return false;
  }
  settings.sample_rate = rate;
  settings.channels = channels;
  ResetAudio();
  return true;
}

void AudioSystem::SelectAudio(const std::vector<std::string>& names) {
  // Each name is matched against a control's label, or against its device name when the label is
  // empty, and the first match wins. A match selects that control, marks it in use and clears
  // `in_use` on every earlier control. A name with no match clears `in_use` on every control and
  // leaves the selection as it is. Example: for names A then B with controls A, B, C, A ends out
  // of use and B in use.
  for (const std::string& value : names) {
    int match = -1;
    for (size_t i = 0; i < controls_.size(); ++i) {
      const std::string& key = controls_[i]->Label().empty() ? controls_[i]->Mic()->name : controls_[i]->Label();
      if (key == value) {
        match = static_cast<int>(i);
        break;
      }
    }
    if (match < 0) {
      for (PulseAudioButton* c : controls_) c->Mic()->in_use = 0;
      continue;
    }
    controls_[match]->SetSelected(true);
    controls_[match]->Mic()->in_use = 1;
    for (int j = 0; j < match; ++j) controls_[j]->Mic()->in_use = 0;
  }
}

void AudioSystem::ToggleMonitor() {
  if (!mixer_) return;
  // Flips the mixer's monitor flag between 0 and 1; without a mixer the label is not refreshed
  // either.
  mixer_->monitor = mixer_->monitor ? 0 : 1;
  RefreshPanelLabels();
}

void AudioSystem::ToggleMute() {
  // The switch lives in `settings`, so it carries over to a rebuilt mixer through SetMixer; the
  // encoders and the current mixer both follow it.
  settings.mute = settings.mute ? 0 : 1;
  if (outputs.mute_encoders) outputs.mute_encoders(settings.mute);
  if (mixer_) mixer_->muted = settings.mute;
  RefreshPanelLabels();
}

void AudioSystem::ToggleSettingsWindow() {
  BuildSettingsWindow();
  // A window that is already shown is hidden. Otherwise it takes the current values and opens just
  // below the panel; its x adds the main window's x because the settings window has no parent.
  if (settings_window_->shown() && settings_window_->visible()) {
    settings_window_->hide();
    return;
  }
  settings_window_->Reflect();
  if (panel_) settings_window_->position(panel_->x() + (window_ ? window_->x() : 0), panel_->y() + panel_->h() + 10);
  settings_window_->show();
}

void AudioSystem::ShowEffects(PulseAudioButton* control, bool show) {
  if (outputs.show_effects) outputs.show_effects(control->Mic().get(), show);
}

void AudioSystem::RefreshPanelLabels() {
  if (!panel_) return;
  // The labels are string literals, which matter because FLTK's label() stores the pointer without
  // copying it.
  panel_->monitor_button->label(mixer_ && mixer_->monitor ? "Stop Monitoring Audio" : "Monitor Audio");
  panel_->mute_button->label(settings.mute ? "Unmute Audio" : "Mute Audio");
  panel_->redraw();
}

// Binding.

int AudioSystem::BoundCount(const Camera* camera) const {
  auto it = bindings_.find(camera);
  // -1 tells "not bound" apart from a binding with no names, which BindMics stores when every
  // source is stopped.
  return it == bindings_.end() ? -1 : static_cast<int>(it->second.size());
}

std::vector<std::string> AudioSystem::BoundNames(const Camera* camera) const {
  auto it = bindings_.find(camera);
  return it == bindings_.end() ? std::vector<std::string>() : it->second;
}

void AudioSystem::SetBound(const Camera* camera, const std::vector<std::string>& names) {
  if (!camera) return;
  // Names beyond kMaxAudioSources are dropped; bindings are keyed by the camera's address.
  std::vector<std::string> kept(names.begin(), names.begin() + std::min<size_t>(names.size(), kMaxAudioSources));
  bindings_[camera] = kept;
}

void AudioSystem::BindMics(Camera* camera) {
  if (!camera) return;
  std::vector<std::string> names;
  // Binds every source that is not stopped, whether selected or not.
  for (PulseAudioButton* c : controls_)
    if (!c->Mic()->stopped) names.push_back(c->Mic()->name);
  SetBound(camera, names);
  ActivateBoundLabels(camera);
}

void AudioSystem::UnBindMics(Camera* camera) {
  bindings_.erase(camera);
  ActivateBoundLabels(camera);
}

void AudioSystem::ActivateBoundLabels(const Camera* camera) {
  if (!panel_) return;
  // Reads "Unbind" whenever the camera has a binding, even an empty one.
  const bool bound = camera && BoundCount(camera) >= 0;
  panel_->bind_button->label(bound ? "Unbind Camera" : "Bind to Camera");
  panel_->bind_button->tooltip(bound ? "Remove audio source binding from displayed camera."
                                     : "Bind currently selected audio sources to displayed camera.");
  panel_->bind_button->redraw();
}

void AudioSystem::ActivateBoundMics(Camera* camera) {
  ActivateBoundLabels(camera);
  // Only a bound camera changes the selection: every control is cleared, then each control whose
  // device name is in the binding is selected. Bound names with no control are ignored.
  if (!camera || BoundCount(camera) < 0) return;
  const std::vector<std::string> names = BoundNames(camera);
  for (PulseAudioButton* c : controls_) c->SetSelected(false);
  for (PulseAudioButton* c : controls_)
    if (std::find(names.begin(), names.end(), c->Mic()->name) != names.end()) c->SetSelected(true);
}

void AudioSystem::PruneBindings() {
  if (!window_) return;
  // Drops bindings whose camera is no longer among the window's sources, so a stale address key
  // cannot match a later camera at the same address.
  for (auto it = bindings_.begin(); it != bindings_.end();) {
    bool alive = false;
    for (int i = 0; i < window_->Sources().Count(); ++i)
      if (window_->Sources().At(i) == it->first) alive = true;
    it = alive ? std::next(it) : bindings_.erase(it);
  }
}

void AudioSystem::FollowDisplayedCamera(Camera* camera) {
  PruneBindings();
  // Pruning runs on every frame, but the selection changes only when the displayed camera differs
  // from the last one, so a manual selection made while the same camera is displayed is kept.
  if (camera == last_displayed_) return;
  last_displayed_ = camera;
  ActivateBoundMics(camera);
}

void AudioSystem::ToggleBinding() {
  if (!window_) return;
  // Acts on the camera in the displayed slot; nothing happens when that slot is empty.
  Camera* camera = window_->Sources().At(window_->DisplayedSlot());
  if (!camera) return;
  if (BoundCount(camera) < 0) BindMics(camera);
  else UnBindMics(camera);
}

// Microphone sets.

std::vector<MicrophoneSettings> AudioSystem::MicrophoneSettingsList() const {
  std::vector<MicrophoneSettings> list;
  for (int i = 0; i < mics_.Count(); ++i)
    if (std::shared_ptr<PulseMicrophone> mic = mics_.At(i)) list.push_back(mic->Settings());
  return list;
}

void AudioSystem::SaveMicrophonesAsJSON(JsonWriter& out) const {
  for (MicrophoneSettings& mic : MicrophoneSettingsList()) write_microphone(out, mic);
}

int AudioSystem::SaveMicrophones(const std::string& path) {
  if (!write_settings_file(path, microphone_set_text(MicrophoneSettingsList()))) {
    if (window_) window_->SetErrorMessage("Error: Cannot open file.", 3);
    return -1;
  }
  return 0;
}

void AudioSystem::ParseJSONMicrophones(const cJSON* array) {
  // `n` is the current count, so every existing entry is searched for a source of the record's
  // name.
  for (const MicrophoneSettings& record : read_microphones(array)) ApplyMicrophone(record, mics_.Count());
}

int AudioSystem::LoadMicrophones(const std::string& path) {
  JsonDoc doc;
  // Only a failed read of the JSON file returns -1.
  if (read_json_file(path, doc) != JsonReadStatus::Ok) return -1;
  ParseJSONMicrophones(cJSON_GetObjectItemCaseSensitive(doc.get(), kMicrophonesKey));
  return 0;
}

void AudioSystem::SaveMicrophones() {
  // The chooser starts in the folder through the default name; the working folder stays as it is.
  ::mkdir("./Microphones", 0755);
  // The result of mkdir is not checked, so an existing folder is fine.
  const char* path = fl_file_chooser("Save an audio source set to a file", "*.json", "./Microphones/sample.json");
  if (path) SaveMicrophones(std::string(path));
}

void AudioSystem::LoadMicrophones() {
  const char* path = fl_file_chooser("Select an audio source set file", "*.json", "./Microphones/*");
  if (path) LoadMicrophones(std::string(path));
}

int AudioSystem::LoadMicrophone(int fd, int n) {
  MicrophoneSettings record;
  // 1 is the signal that ends LoadMicrophonesBinary's loop.
  if (read_microphone_record(fd, record) != 0) return 1;
  ApplyMicrophone(record, n);
  return 0;
}

void AudioSystem::ApplyMicrophone(const MicrophoneSettings& record, int n) {
  // A record without a name is skipped.
  if (record.name.empty()) return;
  PulseAudioButton* control = nullptr;
  // Only the first `n` entries are searched. With no match a new source is added; its threads are
  // asked for only when no mixer exists, and AddAudioSource then starts them anyway because it
  // creates the mixer.
  for (int i = 0; i < n && i < mics_.Count() && !control; ++i) {
    std::shared_ptr<PulseMicrophone> mic = mics_.At(i);
    if (mic && mic->name == record.name) control = ControlOf(mic.get());
  }
  if (!control) control = AddAudioSource(mixer_ ? 0 : 1, record.name, record.name);
  if (!control) return;  // reported; the next record may still load
  PulseMicrophone& mic = *control->Mic();
  mic.ApplySettings(record);
  control->SetVolumes(record.volume1, record.volume2);
  // Only an `in_use` of 1 selects the control; other values leave the selection as it is.
  if (record.in_use == 1) control->SetSelected(true);
  // Filters are replaced, not merged.
  mic.ClearFilters();
  // Only functions the plug-in scan registered as audio filters are accepted from a file.
  static const std::string kPrefix = "audio_filter_";
  for (const std::string& name : record.filter_plugin_names) {
    // Names without the prefix are skipped. Each registered audio filter with exactly that name is
    // looked up with dlsym in its library handle; a failed lookup adds nothing, and several
    // entries of the same name each add a filter.
    if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    for (const PluginEntry& entry : plugin_registries().entries(PluginKind::AudioFilter)) {
      if (entry.name != name) continue;
      if (void* symbol = dlsym(entry.handle, name.c_str()))
        mic.AddFilter(reinterpret_cast<AudioFilterFn>(symbol), name);
    }
  }
}

int AudioSystem::LoadMicrophonesBinary(int fd) {
  int loaded = 0;
  while (LoadMicrophone(fd, mics_.Count()) == 0) ++loaded;
  return loaded;
}

// The graph.

void AudioSystem::DrawAudioGraph(int x, int y, int w, int h) {
  PulseMixer* m = mixer_.get();
  // Bit 0 of the display choice switches the mixer's spectrum on before the copy is taken. Without
  // a mixer only `display` and `have_mixer` are filled in.
  if (m) m->spectrum = (settings.display & 1) ? 1 : 0;
  AudioGraphInput in;
  in.display = settings.display;
  in.have_mixer = m != nullptr;
  if (m) {
    // The copies go into member vectors, and the graph reads those instead of the mixer's live
    // buffers.
    m->DisplayCopy(graph_block_, graph_spectrum_);
    in.block = graph_block_.data();
    in.block_length = static_cast<int>(graph_block_.size());
    in.channels = m->channels;
    in.muted = m->muted != 0;
    in.spectrum = graph_spectrum_.data();
    in.spectrum_count = static_cast<int>(graph_spectrum_.size());
  }
  draw_audio_graph(x, y, w, h, in, &settings.display_timer);
}

// Shut-down.

void AudioSystem::RequestStop() {
  // Only sets the stop flag; DeleteMixer joins the threads later.
  if (mixer_) mixer_->RequestStop();
}

// Hides the panel, its controls and the settings window without deleting them.
void AudioSystem::HideControls() {
  for (PulseAudioButton* c : controls_) c->hide();
  if (panel_) panel_->hide();
  if (settings_window_) settings_window_->hide();
}

void AudioSystem::DeleteMixer() { SetMixer(nullptr); }

// AudioHost: the hand-off points.

bool AudioSystem::NdiStreaming() { return outputs.ndi_streaming && outputs.ndi_streaming(); }
void AudioSystem::SendNdiAudio(PulseMixer& mixer) {
  if (outputs.send_ndi) outputs.send_ndi(mixer);
}
void AudioSystem::EncodeBlock(PulseMixer& mixer, bool contributed) {
  // The returned state is stored in the atomic for other threads; it is left unchanged when no
  // encoder slot is set.
  if (outputs.encode) encoder_state = outputs.encode(mixer, contributed);
}
void AudioSystem::BufferedBlock(PulseMixer& mixer) {
  if (outputs.buffered_block) outputs.buffered_block(mixer);
}
void AudioSystem::BufferedIdle(PulseMixer& mixer) {
  if (outputs.buffered_idle) outputs.buffered_idle(mixer);
}
void AudioSystem::BlockDone(PulseMixer& mixer) {
  if (outputs.block_done) outputs.block_done(mixer);
}
// Direct mixing is switched off in the settings once the mixer is gone.
void AudioSystem::MixerGone() { settings.direct_mix = 0; }
