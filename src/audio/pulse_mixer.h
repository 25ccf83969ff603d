// The mixer: once per block of 1024 frames its record thread reads every audio source, averages the
// selected ones into one block, adds the clips being played and hands the block to its consumers
// (encoders, raw audio file, NDI, monitor output, spectrum). It is the clock of every recording.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_constants.h"

class AudioHost;
class MicrophoneList;
class PulseAudio;
class SpectrumAnalyser;

class PulseMixer {
 public:
  // Opens the ten players on the default output (made playable, then paused) and plans the transform.
  PulseMixer(AudioHost* host, MicrophoneList* mics, int frames, int channels);
  // Stops and joins both threads, then closes the players.
  ~PulseMixer();
  PulseMixer(const PulseMixer&) = delete;
  PulseMixer& operator=(const PulseMixer&) = delete;

  // Record thread (`pulse_record_all`) and play thread (`pulse_play_all`); each starts at most once.
  void StartRecordThread();
  void StartPlayThread();
  // Asks the record thread to end after its current step; it answers with stop = -1.
  void RequestStop();
  // Requests the stop and joins the record thread.
  void JoinRecordThread();
  bool RecordThreadRunning() const { return record_thread_.joinable(); }

  // Adds one source's block with its two gains, or a block with one gain, into the mix block.
  void Mix(PulseAudio* source);
  void Mix(const int16_t* samples, double gain);
  // Replaces clip slot `slot` (0..9) with a copy of frames x channels samples, mixed into the recording
  // one block per cycle at the incidental volume while clip player `slot` plays it. 0, or -1.
  int MixSupplemental(int slot, const int16_t* samples, int frames, int channels);
  // Mixes the next block of every clip slot; once per cycle. The last part of a clip is mixed padded
  // with silence.
  void SupplementalPass();

  void Mute() { muted = 1; }
  void Unmute() { muted = 0; }
  void Resume() { recording = 1; }
  void Stop() { recording = 0; }

  // The block being built and the last completed one (block_length samples). Only the record thread
  // writes them; consumers called from the record thread may read them.
  int16_t* MixBlock() { return mix_.data(); }
  const int16_t* LastBlock() const { return last_.data(); }
  // Copies for drawing on another thread: the block to show (the last block while recording, else the
  // block being built) and the spectrum of the last cycle.
  void DisplayCopy(std::vector<int16_t>& block, std::vector<double>& spectrum) const;

  // The sound server took the mixer's output streams: it is there to record from.
  bool HasServer() const;
  PulseAudio* Player(int k) const { return k >= 0 && k < kMixerPlayers ? players_[k].get() : nullptr; }
  int ClipSlotLength(int slot) const;  // samples left in slot, 0 when empty
  long long Cycles() const { return cycles_; }

  // Flags, each written by one side and polled by the other.
  std::atomic<int> ready{0};      // 1 once the cycle's block is complete (encoders wait for it)
  std::atomic<int> recording{0};  // a recording runs
  std::atomic<int> first{1};      // the next contribution initialises the mix block
  std::atomic<int> stop{0};       // 1 asks the record thread to end, -1 once it has ended
  std::atomic<int> muted{0};
  std::atomic<int> monitor{0};    // each block is also played on player 0
  std::atomic<int> spectrum{0};   // compute the spectrum each cycle
  std::atomic<int> clip_index{1}; // the clip player the next clip uses, 1 to 9

  const int frames;
  const int channels;
  const int block_length;  // samples per block
  const int rate;

  // Guards the clip slots; taken by the supplemental pass, MixSupplemental and the clip threads.
  mutable std::recursive_mutex lock;

 private:
  void RecordLoop();
  void PlayLoop();
  // The spectrum of the finished block and the copies for drawing.
  void FinishCycle();
  // Sleeps up to `us`, returning early when a stop is requested.
  void SleepFor(int64_t us);

  AudioHost* host_;
  MicrophoneList* mics_;
  std::vector<int16_t> mix_, last_;
  std::array<std::unique_ptr<PulseAudio>, kMixerPlayers> players_;
  std::unique_ptr<SpectrumAnalyser> analyser_;
  bool mixed_since_analysis_ = false;  // record thread only

  struct Clip {
    std::vector<int16_t> samples;
    int position = 0;
  };
  std::array<Clip, kMixerPlayers> clips_;  // protected by `lock`
  std::vector<int16_t> clip_pad_;       // the padded last part of a clip; protected by `lock`

  mutable std::mutex display_mutex_;  // protects display_block_ and display_spectrum_
  std::vector<int16_t> display_block_;
  std::vector<double> display_spectrum_;

  std::mutex sleep_mutex_;  // with wake_: interruptible pauses of the record thread
  std::condition_variable wake_;
  std::thread record_thread_, play_thread_;
  std::atomic<long long> cycles_{0};
};
