// An audio source of the window: a PulseAudio input, a sound file or an NDI source, with its name,
// audio filter plug-ins and the "in use" mark saved with sets and setups.
#pragma once
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/microphone_records.h"
#include "audio/pulse_audio.h"
#include "plugins/plugin_api.h"

class AudioHost;

// Reception of NDI audio, installed by the NDI module. Without it NDI sources stay silent.
struct NdiAudioReceiver {
  // Creates a receiver for the named NDI source; null when it cannot.
  void* (*create)(const char* ndi_name);
  void (*destroy)(void* receiver);
  // Waits up to `timeout_ms` for one audio frame and writes at most `max_samples` interleaved int16
  // samples (reference level 20 dB); the number written, or -1 when no frame arrived.
  int (*receive)(void* receiver, int16_t* block, int max_samples, int channels, int timeout_ms);
};
void set_ndi_audio_receiver(const NdiAudioReceiver* receiver);

class PulseMicrophone : public PulseAudio {
 public:
  PulseMicrophone(AudioHost* owner, const std::string& name, int rate, int channels);
  ~PulseMicrophone() override;

  // Captures one NDI audio frame into `block` (timeout 1000 ms); 0, or -1 with "No NDI audio data
  // received.\n" when none arrived (the block is then unchanged).
  int RecvNDI(int16_t* block);
  bool PacesItself() const override { return is_microphone != 0 || ndi_receiver_ != nullptr; }

  // Audio filter plug-ins (at most 128), run on every block before it is mixed.
  void ClearFilters();
  bool AddFilter(AudioFilterFn function, const std::string& name);
  // Puts a whole list in place in one step (null functions left out, at most 128), so that the record
  // thread runs either the old list or the new one.
  void ReplaceFilters(std::vector<std::pair<AudioFilterFn, std::string>> filters);
  std::vector<std::string> FilterNames() const;
  int FilterCount() const;
  void RunFilters();

  // The saved form, and applying one (volumes, effects, "in use", NDI fields; not the name).
  MicrophoneSettings Settings() const;
  void ApplySettings(const MicrophoneSettings& settings);

  AudioHost* const owner;
  std::string name;  // as created: device name, file path or "ndi://" address
  KeptJson kept;     // keys of its saved record that this version does not know (interface thread)
  std::atomic<int> in_use{0};

 private:
  mutable std::mutex filters_mutex_;  // protects filters_ (interface thread edits, record thread runs)
  std::vector<std::pair<AudioFilterFn, std::string>> filters_;
  void* ndi_receiver_ = nullptr;
};

// The callback of every microphone: NDI reception, the audio filter plug-ins, then the mix.
void pulse_grab_sample(void* owner, PulseAudio* source);
