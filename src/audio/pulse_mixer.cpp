// The mixer's arithmetic on its blocks, the clip slots, and its two threads: the record thread that
// produces one block per cycle (active while something consumes blocks, idle otherwise) and the play
// thread that services a clip player.
#include "audio/pulse_mixer.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>

#include "audio/audio_host.h"
#include "audio/microphone_list.h"
#include "audio/mix_arithmetic.h"
#include "audio/pulse_audio.h"
#include "audio/pulse_microphone.h"
#include "audio/spectrum.h"
#include "audio/tav_simple_pulse.h"
#include "common/clock.h"

namespace {
// When the record thread falls this far behind the wall clock (a stalled read), it does not burst to
// catch up: the clock is moved instead.
constexpr int64_t kMaxCatchUpUs = 500000;
}  // namespace

// block_length counts samples: 1024 frames in stereo give 2048 int16 values. Each player is
// started and paused at once, so its stream exists before any clip arrives; HasServer tests the
// first one.
PulseMixer::PulseMixer(AudioHost* host, MicrophoneList* mics, int frame_count, int channel_count)
    : frames(frame_count),
      channels(channel_count),
      block_length(frame_count * channel_count),
      rate(host ? host->SampleRate() : kDefaultSampleRate),
      host_(host),
      mics_(mics) {
  mix_.assign(static_cast<size_t>(block_length), 0);
  last_.assign(static_cast<size_t>(block_length), 0);
  display_block_.assign(static_cast<size_t>(block_length), 0);
  for (int k = 0; k < kMixerPlayers; ++k) {
    players_[k] = std::make_unique<PulseAudio>(nullptr, 1, frames, rate, channels);
    players_[k]->Play();
    players_[k]->Pause();
  }
  analyser_ = std::make_unique<SpectrumAnalyser>(frames, rate);
}

// The order matters. Monitor writes are interrupted and the record thread is joined before the
// clips are cleared and the players stopped. The players are freed last, after the play thread has
// been joined, because both threads use them.
PulseMixer::~PulseMixer() {
  spectrum = 0;
  if (host_) host_->MixerGone();
  for (auto& p : players_)
    if (p && p->Stream()) p->Stream()->Interrupt();  // a monitor write must not hold the thread
  JoinRecordThread();
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (Clip& c : clips_) c = Clip();
  }
  for (auto& p : players_) {
    if (!p) continue;
    p->Pause();
    p->Stop();
  }
  if (play_thread_.joinable()) play_thread_.join();
  for (auto& p : players_) p.reset();
}

bool PulseMixer::HasServer() const { return players_[0] && players_[0]->error == 0 && players_[0]->Stream(); }

// Calling this while the thread is joinable does nothing. If creation fails, there is no thread,
// only the message.
void PulseMixer::StartRecordThread() {
  if (record_thread_.joinable()) return;
  try {
    record_thread_ = std::thread(&PulseMixer::RecordLoop, this);
  } catch (const std::system_error&) {
    std::fprintf(stderr, "Error: Cannot create a new thread.\n");
  }
}

void PulseMixer::StartPlayThread() {
  if (play_thread_.joinable()) return;
  try {
    play_thread_ = std::thread(&PulseMixer::PlayLoop, this);
  } catch (const std::system_error&) {
    std::fprintf(stderr, "Error: Cannot create a new thread.\n");
  }
}

// stop is 0 while running, 1 once a stop is requested, and -1 after the loop ends; the
// compare-exchange keeps a finished -1 from turning back into 1. Notifying under sleep_mutex_
// wakes a SleepFor at once.
void PulseMixer::RequestStop() {
  int expected = 0;
  stop.compare_exchange_strong(expected, 1);
  std::lock_guard<std::mutex> guard(sleep_mutex_);
  wake_.notify_all();
}

// Waits at most 500 ms for the loop to mark -1. If it has not, a stalled device read is
// interrupted, and then the join waits with no limit.
void PulseMixer::JoinRecordThread() {
  RequestStop();
  if (!record_thread_.joinable()) return;
  {
    std::unique_lock<std::mutex> guard(sleep_mutex_);
    wake_.wait_for(guard, std::chrono::milliseconds(500), [&] { return stop.load() == -1; });
  }
  // Still inside a read of a device that stalls: make that read return.
  if (stop.load() != -1 && mics_) mics_->InterruptReading();
  record_thread_.join();
}

// Returns early as soon as stop leaves 0, so a stop request cuts any pause short.
void PulseMixer::SleepFor(int64_t us) {
  if (us <= 0) return;
  std::unique_lock<std::mutex> guard(sleep_mutex_);
  wake_.wait_for(guard, std::chrono::microseconds(us), [&] { return stop.load() != 0; });
}

// While muted, the whole mix is cleared, including sources mixed earlier in the cycle. n caps the
// samples at the source's buffer: 4096 bytes give 2048.
void PulseMixer::Mix(PulseAudio* source) {
  mixed_since_analysis_ = true;
  if (muted) {
    std::fill(mix_.begin(), mix_.end(), static_cast<int16_t>(0));
    return;
  }
  const int n = std::min(block_length, source->buffer_size / 2);
  mix_block(mix_.data(), source->Buffer(), n, source->volume1.load(), source->volume2.load(), first != 0);
}

void PulseMixer::Mix(const int16_t* samples, double gain) {
  mixed_since_analysis_ = true;
  if (muted) {
    std::fill(mix_.begin(), mix_.end(), static_cast<int16_t>(0));
    return;
  }
  mix_block(mix_.data(), samples, block_length, gain, gain, first != 0);
}

// Replaces any clip already in the slot, starting again at position 0; a failed copy leaves the
// slot empty.
int PulseMixer::MixSupplemental(int slot, const int16_t* samples, int clip_frames, int clip_channels) {
  if (slot < 0 || slot >= kMixerPlayers || !samples || clip_frames <= 0 || clip_channels <= 0) return -1;
  std::lock_guard<std::recursive_mutex> guard(lock);
  clips_[slot] = Clip();
  try {
    clips_[slot].samples.assign(samples, samples + static_cast<size_t>(clip_frames) * clip_channels);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Error: Could not allocate audio supplemental buffer.\n");
    clips_[slot] = Clip();
    return -1;
  }
  return 0;
}

int PulseMixer::ClipSlotLength(int slot) const {
  if (slot < 0 || slot >= kMixerPlayers) return 0;
  std::lock_guard<std::recursive_mutex> guard(lock);
  return static_cast<int>(clips_[slot].samples.size()) - clips_[slot].position;
}

// With no host, the gain is 0.5. A stopped player discards its clip, and a held one keeps it
// without advancing. With a 2048-sample block, a 5000-sample clip mixes 2048, then 2048, then 904
// samples padded with 1144 zeros, and is then removed.
void PulseMixer::SupplementalPass() {
  const double gain = host_ ? host_->IncidentalVolume() : 0.5;
  std::lock_guard<std::recursive_mutex> guard(lock);
  for (int k = 0; k < kMixerPlayers; ++k) {
    Clip& clip = clips_[k];
    if (clip.samples.empty()) continue;
    PulseAudio* player = players_[k].get();
    if (!player) continue;
    if (player->stopped) {
      clip = Clip();
      continue;
    }
    if (player->hold) continue;
    const int left = static_cast<int>(clip.samples.size()) - clip.position;
    if (left >= block_length) {
      Mix(clip.samples.data() + clip.position, gain);
      clip.position += block_length;
    } else {
      // The last part, padded with silence.
      std::vector<int16_t>& pad = clip_pad_;
      pad.assign(static_cast<size_t>(block_length), 0);
      std::copy(clip.samples.begin() + clip.position, clip.samples.end(), pad.begin());
      Mix(pad.data(), gain);
      clip.position = static_cast<int>(clip.samples.size());
    }
    if (clip.position >= static_cast<int>(clip.samples.size())) clip = Clip();
  }
}

// The spectrum is analysed only when something was mixed since the last analysis. While recording,
// the display shows last_, the mix of the last cycle any source contributed to. Block and spectrum
// are copied under one lock, so DisplayCopy gets a matching pair.
void PulseMixer::FinishCycle() {
  if (spectrum && mixed_since_analysis_) analyser_->Analyse(mix_.data(), block_length);
  mixed_since_analysis_ = false;
  std::lock_guard<std::mutex> guard(display_mutex_);
  const std::vector<int16_t>& shown = recording ? last_ : mix_;
  std::copy(shown.begin(), shown.end(), display_block_.begin());
  display_spectrum_.assign(analyser_->Values(), analyser_->Values() + analyser_->Count());
}

void PulseMixer::DisplayCopy(std::vector<int16_t>& block, std::vector<double>& values) const {
  std::lock_guard<std::mutex> guard(display_mutex_);
  block = display_block_;
  values = display_spectrum_;
}

void PulseMixer::RecordLoop() {
  pthread_setname_np(pthread_self(), "tav-record");
  // A stop requested before the thread began ends it at once, marked finished.
  if (stop != 0) {
    stop = -1;
    return;
  }
  int64_t start_us = -1;
  double audio_time = 0;  // seconds of sound produced since the active cycles began
  while (stop == 0) {
    const bool active = recording || monitor || (host_ && host_->NdiStreaming());
    if (active) {
      if (start_us < 0) start_us = monotonic_us();
      // Each cycle adds one block's duration, for example 1024 / 48000 ≈ 21.3 ms.
      audio_time += static_cast<double>(frames) / rate;
      ready = 0;
      first = 1;
      std::fill(mix_.begin(), mix_.end(), static_cast<int16_t>(0));
      int contributed = 0;
      bool paced = false;
      const int count = mics_ ? mics_->Count() : 0;
      for (int i = 0; i < count && stop == 0; ++i) {
        std::shared_ptr<PulseMicrophone> mic = mics_->BeginRead(i);
        if (mic && mic->error == 0) {
          read_pulse_mic(mic.get(), 1);
          // first is cleared after the first readable microphone, whether or not it is stopped.
          first = 0;
          if (!mic->stopped) {
            ++contributed;
            paced = paced || mic->PacesItself();
          }
        }
        mics_->EndRead();
      }
      // last_ changes only on cycles where some source contributed.
      if (contributed) last_ = mix_;
      if (!paced) {
        // The adaptive pause: without a live stream to wait for, the wall clock paces the blocks.
        const int64_t due = start_us + static_cast<int64_t>(audio_time * 1e6);
        const int64_t wait = due - monotonic_us();
        if (wait < -kMaxCatchUpUs) start_us -= wait;
        else SleepFor(wait);
      }
      // Clips are mixed and the display copy made before ready is set; the NDI send, monitor write
      // and encoding then all see the finished block.
      SupplementalPass();
      FinishCycle();
      ready = 1;
      if (host_ && host_->NdiStreaming() && recording && stop == 0) host_->SendNdiAudio(*this);
      if (monitor && players_[0] && players_[0]->Stream())
        players_[0]->Stream()->Write(mix_.data(), static_cast<size_t>(block_length) * 2);
      if (host_) {
        host_->EncodeBlock(*this, contributed > 0);
        host_->BufferedBlock(*this);
        host_->BlockDone(*this);
      }
      ++cycles_;
    } else {
      // While idle, sources are still read, clips advance only if some source is running, and the
      // clock restarts when activity resumes.
      if (host_) host_->BufferedIdle(*this);
      bool mixed = false;
      const int count = mics_ ? mics_->Count() : 0;
      for (int i = 0; i < count && stop == 0; ++i) {
        std::shared_ptr<PulseMicrophone> mic = mics_->BeginRead(i);
        if (mic && mic->error == 0) {
          read_pulse_mic(mic.get(), 0);
          mixed = mixed || !mic->stopped;
        }
        mics_->EndRead();
      }
      if (mixed) SupplementalPass();
      FinishCycle();
      SleepFor(10000);
      audio_time = 0;
      start_us = -1;
    }
  }
  {
    // stop is set to -1 under sleep_mutex_, so the predicate wait in JoinRecordThread cannot miss
    // it.
    std::lock_guard<std::mutex> guard(sleep_mutex_);
    stop = -1;
  }
  wake_.notify_all();
}

// Plays the player at clip_index, if there is one, then advances the index. After the last slot it
// wraps to 1, so wrapping never returns to slot 0, the one used for monitor writes.
void PulseMixer::PlayLoop() {
  pthread_setname_np(pthread_self(), "tav-play");
  const int k = clip_index;
  if (PulseAudio* player = Player(k)) pulse_play(player);
  clip_index = k < kMixerPlayers - 1 ? k + 1 : 1;
}
