// Audio sources: construction as a record source of 1024-frame blocks, plug-ins, NDI reception and the
// callback that mixes each block.
#include "audio/pulse_microphone.h"

#include <algorithm>
#include <cstdio>

#include "audio/audio_constants.h"
#include "audio/audio_host.h"
#include "audio/mix_arithmetic.h"
#include "audio/pulse_mixer.h"

namespace {
// Atomic because the receiver table can be installed while constructors and the record thread read
// it; it stays null until set_ndi_audio_receiver is called.
std::atomic<const NdiAudioReceiver*> g_ndi_receiver{nullptr};
}  // namespace

void set_ndi_audio_receiver(const NdiAudioReceiver* receiver) { g_ndi_receiver.store(receiver); }

// An empty name passes null as the device to PulseAudio. The stored name is cut to 4095 bytes, and
// each block is kMixFrames frames long.
PulseMicrophone::PulseMicrophone(AudioHost* host, const std::string& source_name, int rate, int channels)
    : PulseAudio(source_name.empty() ? nullptr : source_name.c_str(), 0, kMixFrames, rate, channels),
      owner(host),
      name(source_name.substr(0, 4095)) {
  callback = pulse_grab_sample;
  callback_context = host;
  // A receiver is created only when the base construction marked the source for NDI with a path,
  // and only if a receiver table is already installed. Installing one later does not give this
  // source a receiver.
  if (ndi_capture && !ndi_path.empty()) {
    if (const NdiAudioReceiver* ndi = g_ndi_receiver.load()) ndi_receiver_ = ndi->create(ndi_path.c_str());
  }
}

// The receiver is destroyed through whichever table is installed at this moment.
PulseMicrophone::~PulseMicrophone() {
  if (ndi_receiver_) {
    if (const NdiAudioReceiver* ndi = g_ndi_receiver.load()) ndi->destroy(ndi_receiver_);
  }
}

int PulseMicrophone::RecvNDI(int16_t* block) {
  const NdiAudioReceiver* ndi = g_ndi_receiver.load();
  if (!ndi || !ndi_receiver_) return -1;
  // At most frames × channels samples are written. Any non-negative count counts as success, so a
  // short frame leaves the rest of the block from the previous cycle.
  const int got = ndi->receive(ndi_receiver_, block, number_of_samples * number_of_channels, number_of_channels, 1000);
  if (got < 0) {
    std::fprintf(stderr, "No NDI audio data received.\n");
    return -1;
  }
  return 0;
}

void PulseMicrophone::ClearFilters() {
  std::lock_guard<std::mutex> lock(filters_mutex_);
  filters_.clear();
}

bool PulseMicrophone::AddFilter(AudioFilterFn function, const std::string& filter_name) {
  std::lock_guard<std::mutex> lock(filters_mutex_);
  if (!function || static_cast<int>(filters_.size()) >= kMaxFilterPlugins) return false;
  filters_.emplace_back(function, filter_name);
  return true;
}

// Nulls are removed and the list is trimmed before the lock is taken, so the lock is held only for
// the swap.
void PulseMicrophone::ReplaceFilters(std::vector<std::pair<AudioFilterFn, std::string>> filters) {
  filters.erase(std::remove_if(filters.begin(), filters.end(), [](const auto& f) { return f.first == nullptr; }),
                filters.end());
  if (static_cast<int>(filters.size()) > kMaxFilterPlugins) filters.resize(kMaxFilterPlugins);
  {
    std::lock_guard<std::mutex> lock(filters_mutex_);
    filters_.swap(filters);
  }
  // The old list is freed here, outside the lock.
}

std::vector<std::string> PulseMicrophone::FilterNames() const {
  std::lock_guard<std::mutex> lock(filters_mutex_);
  std::vector<std::string> names;
  for (const auto& f : filters_) names.push_back(f.second);
  return names;
}

int PulseMicrophone::FilterCount() const {
  std::lock_guard<std::mutex> lock(filters_mutex_);
  return static_cast<int>(filters_.size());
}

// The lock is held for the whole chain, so an edit from the interface thread waits until every
// plug-in has run. Each plug-in works on the same buffer in place, in the order they were added,
// with the current volume1.
void PulseMicrophone::RunFilters() {
  std::lock_guard<std::mutex> lock(filters_mutex_);
  for (const auto& f : filters_)
    f.first(number_of_samples, number_of_channels, sample_count, hz, buffer_size, Buffer(), volume1.load());
}

MicrophoneSettings PulseMicrophone::Settings() const {
  MicrophoneSettings s;
  s.kept = kept;
  s.name = name;
  s.in_use = in_use;
  s.mute = mute;
  s.number_of_samples = number_of_samples;
  s.number_of_channels = number_of_channels;
  s.sample_rate = sample_rate;
  s.ch = ch;
  s.sample_count = sample_count;
  s.hz = hz;
  s.buffer_size = buffer_size;
  s.volume1 = volume1;
  s.volume2 = volume2;
  s.is_microphone = is_microphone;
  s.repeating = repeating;
  s.low_pass = low_pass;
  s.low_pass_frequency = low_pass_frequency;
  s.high_pass = high_pass;
  s.high_pass_frequency = high_pass_frequency;
  s.reverb = reverb;
  s.reverb_delay = reverb_delay;
  s.reverb_decay = reverb_decay;
  s.compress = compress;
  s.compress_high = compress_high;
  s.compress_low = compress_low;
  s.compress_percent = compress_percent;
  s.filter_plugin_names = FilterNames();
  s.ndi_capture = ndi_capture;
  s.ndi_path = ndi_path;
  return s;
}

// Only these fields are copied. The name, mute, repeating, the format fields and the NDI fields
// keep their current values.
void PulseMicrophone::ApplySettings(const MicrophoneSettings& s) {
  kept = s.kept;
  in_use = s.in_use;
  volume1 = s.volume1;
  volume2 = s.volume2;
  low_pass = s.low_pass;
  low_pass_frequency = s.low_pass_frequency;
  high_pass = s.high_pass;
  high_pass_frequency = s.high_pass_frequency;
  reverb = s.reverb;
  reverb_delay = s.reverb_delay;
  reverb_decay = s.reverb_decay;
  compress = s.compress;
  compress_high = s.compress_high;
  compress_low = s.compress_low;
  compress_percent = s.compress_percent;
}

// With a null owner, the host is taken from the microphone's own owner pointer.
void pulse_grab_sample(void* owner, PulseAudio* source) {
  auto* host = static_cast<AudioHost*>(owner);
  if (!host && source) {
    if (auto* mic = dynamic_cast<PulseMicrophone*>(source)) host = mic->owner;
  }
  PulseMixer* mixer = host ? host->Mixer() : nullptr;
  // A stopped source gets no NDI reception, no filters and no mix.
  if (source && !source->stopped) {
    auto* mic = dynamic_cast<PulseMicrophone*>(source);
    if (mic && mic->ndi_capture) {
      // When no frame arrives, both the block and level keep their previous values. buffer_size is
      // in bytes, so half of it is the sample count.
      if (mic->RecvNDI(mic->Buffer()) == 0) {
        if (mic->mute) mic->Silence();
        else mic->level = block_level(mic->Buffer(), mic->buffer_size / 2, mic->level.load());
      }
    }
    // Filters run for every microphone, NDI or not, and after muting, so a muted block passes
    // through them as silence.
    if (mic) mic->RunFilters();
    if (mixer) mixer->Mix(source);
  }
  // Clips are mixed once per cycle by the record thread itself (PulseMixer::SupplementalPass), so that
  // they advance one block per cycle however many sources contribute.
}
