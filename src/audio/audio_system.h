// The main window's audio: its settings, the list of audio sources and their controls, the mixer and
// its threads, the audio panel, the settings window, microphone sets, the binding of sources to
// cameras and the level graph. The main window owns one and calls it at the steps of its
// construction, frame cycle and shut-down.
#pragma once
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_host.h"
#include "audio/audio_settings.h"
#include "audio/microphone_list.h"
#include "audio/microphone_records.h"

class AudioPanel;
class AudioSettingsWindow;
class Camera;
class MyWin;
class PulseAudioButton;
class PulseMixer;
struct cJSON;

// Consumers of the mixer's blocks and other subsystems' parts of the audio panel. Each slot is set
// once, in the main window's constructor before "Initialize audio", and only read afterwards; empty
// slots do nothing. Called on the record thread unless noted.
struct AudioOutputs {
  std::function<bool()> ndi_streaming;                 // the window sends NDI
  std::function<void(PulseMixer&)> send_ndi;           // one block to the NDI sender
  // Hands the block to every running encoder (and, when `contributed` is false, waits for them under
  // the encoder-wait lock); returns the encoders' state (>= 1 while any is active).
  std::function<int(PulseMixer&, bool contributed)> encode;
  std::function<void(PulseMixer&)> buffered_block;     // appends the block to "audio.bin"
  std::function<void(PulseMixer&)> buffered_idle;      // closes "audio.bin" when open
  std::function<void(PulseMixer&)> block_done;         // observers of every active block
  // Interface thread: the effects window bound to a source is shown or hidden.
  std::function<void(PulseMicrophone*, bool show)> show_effects;
  // Interface thread: every encoder's audio mute follows the mute switch.
  std::function<void(int mute)> mute_encoders;
  // Interface thread: recordings exist that hold sound of the present rate and channel count (open
  // encoders, buffered takes not yet encoded or reset); the format must not change under them.
  std::function<bool()> format_locked;
};

class AudioSystem : public AudioHost {
 public:
  // `window` may be null (tests): then there is no panel parent, no status message and no cameras.
  explicit AudioSystem(MyWin* window);
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // Settings and their file.
  AudioSettings settings;  // interface thread
  void LoadAudioSettings(const std::string& path);
  void SaveAudioSettings(const std::string& path);
  // Call after changing settings.incidental_volume from code: the record thread reads a copy.
  void SettingsChanged();

  // Construction steps of the main window.
  void BuildPanel(int x, int y, int w, int h);  // "Initialize audio thumbnails": the panel, hidden
  void BuildSettingsWindow();                   // "Constructing settings windows"
  // "Initialize audio": `named_only` 1 opens only the named sources (no device scan).
  void ScanPulse(int named_only);
  void OpenNamedPulse() { ScanPulse(1); }
  // Applies the --select_audio= names in order.
  void SelectAudio(const std::vector<std::string>& names);
  int audio = 0;  // 1 once the sources were built at start

  // Names kept as audio sources by a setup (opened by ScanPulse besides the command line's).
  std::vector<std::string> named_sources;

  // Adds one control for a device name, file path or "ndi://" address (creating the mixer when there is
  // none); `start_threads` 1 also starts the record and play threads. Null when the source is
  // unusable (reported and removed).
  PulseAudioButton* AddAudioSource(int start_threads, const std::string& name, const std::string& label);
  // Starts the play thread (`play` non-zero) or the record thread of the mixer.
  void RunPulse(int play);
  int CountActiveMics() const { return mics_.CountActive(); }
  // A sound server answers: recordings then always carry a sound track.
  bool SoundServerReachable() const;
  // A take starts: every selected source starts afresh (a microphone's stale sound is dropped, a
  // sound file starts from its beginning).
  void StartTake();
  int CountMics() const { return mics_.Count(); }  // every sound source, selected or not
  // After a change of rate or channels: everything audio is rebuilt with the scan mode of the start.
  void ResetAudio();
  // Every audio source goes, the mixer's threads joined first; Rescan opens them as at start-up.
  void DropAll();
  void Rescan();
  void RemoveControl(PulseAudioButton* control);
  const std::vector<PulseAudioButton*>& Controls() const { return controls_; }
  PulseAudioButton* ControlOf(const PulseMicrophone* mic) const;
  MicrophoneList& Microphones() { return mics_; }

  // Panel actions.
  void ToggleMonitor();
  void ToggleMute();
  void ToggleBinding();  // "Bind to Camera" / "Unbind Camera" on the displayed camera
  void ToggleSettingsWindow();
  // Takes a new rate and channel count (rebuilding everything audio), unless recordings hold sound of
  // the present format: then refused with a message. True when the format is the asked one afterwards.
  bool ChangeFormat(int rate, int channels);
  void ShowEffects(PulseAudioButton* control, bool show);
  AudioPanel* Panel() const { return panel_; }
  AudioSettingsWindow* SettingsWindow() const { return settings_window_; }
  bool TransparentInterface() const;

  // Binding of audio sources to cameras.
  void BindMics(Camera* camera);
  void UnBindMics(Camera* camera);
  void ActivateBoundMics(Camera* camera);
  // Frame cycle: activates the bound sources when the displayed camera changed.
  void FollowDisplayedCamera(Camera* camera);
  // -1 when not bound, else the bound names ("bound mic cnt", "bound mic" of the setup).
  int BoundCount(const Camera* camera) const;
  std::vector<std::string> BoundNames(const Camera* camera) const;
  void SetBound(const Camera* camera, const std::vector<std::string>& names);

  // Microphone sets.
  std::vector<MicrophoneSettings> MicrophoneSettingsList() const;
  // The records of every audio source into an open array of records (setups).
  void SaveMicrophonesAsJSON(JsonWriter& out) const;
  int SaveMicrophones(const std::string& path);   // 0, or -1 ("Error: Cannot open file.")
  int LoadMicrophones(const std::string& path);   // JSON set; 0, or -1
  // The records of an array applied whole: an existing source of the record's name, else a new one.
  void ParseJSONMicrophones(const cJSON* array);
  void ApplyMicrophone(const MicrophoneSettings& record, int n);
  void SaveMicrophones();  // asks for a file
  void LoadMicrophones();  // asks for a file
  // Binary records: 0 when a record was loaded, 1 at the end or on a short read.
  int LoadMicrophone(int fd, int n);
  int LoadMicrophonesBinary(int fd);

  // Frame cycle step: the spectrum and waveform over the displayed picture.
  void DrawAudioGraph(int x, int y, int w, int h);

  // Shut-down steps.
  void RequestStop();    // the mixer's stop flag
  void HideControls();   // the panel and its controls
  void DeleteMixer();    // joins the mixer's threads and deletes it
  void ClearControls();  // deletes every control and its source

  AudioOutputs outputs;
  std::atomic<int> encoder_state{0};  // >= 1 while an encoder reports activity

  // AudioHost.
  PulseMixer* Mixer() override { return mixer_ptr_.load(); }
  int SampleRate() const override { return settings.sample_rate; }
  double IncidentalVolume() const override { return incidental_volume_.load(); }
  bool NdiStreaming() override;
  void SendNdiAudio(PulseMixer& mixer) override;
  void EncodeBlock(PulseMixer& mixer, bool contributed) override;
  void BufferedBlock(PulseMixer& mixer) override;
  void BufferedIdle(PulseMixer& mixer) override;
  void BlockDone(PulseMixer& mixer) override;
  void MixerGone() override;

 private:
  void CreateMixer();
  void SetMixer(std::unique_ptr<PulseMixer> mixer);
  void LayoutControls();
  void Report(const std::string& text);
  void RefreshPanelLabels();
  void PruneBindings();
  void ActivateBoundLabels(const Camera* camera);

  MyWin* window_;
  int scan_mode_ = 0;  // the argument of the first ScanPulse
  MicrophoneList mics_;
  std::unique_ptr<PulseMixer> mixer_;
  std::atomic<PulseMixer*> mixer_ptr_{nullptr};  // the same, for the record thread's callbacks
  std::atomic<double> incidental_volume_{0.5};
  std::vector<PulseAudioButton*> controls_;  // in creation order; owned (children of the panel or none)
  AudioPanel* panel_ = nullptr;               // a child of the main window
  AudioSettingsWindow* settings_window_ = nullptr;
  std::map<const Camera*, std::vector<std::string>> bindings_;
  const Camera* last_displayed_ = nullptr;
  std::vector<int16_t> graph_block_;
  std::vector<double> graph_spectrum_;
};
