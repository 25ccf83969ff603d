// One producer or consumer of audio blocks: a record stream on a PulseAudio input, a playback stream
// on an output, a sound file decoded block by block, or an NDI source filled by the NDI receiver.
// Blocks are interleaved signed 16-bit little-endian samples.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TavSimple;
class SoundFileDecoder;
class PulseAudio;

// Built-in effects of a record stream (low pass, high pass, reverb, compression), installed by the
// effects module; run by the read step on each block a microphone read. Null: none.
using AudioEffectsFn = void (*)(PulseAudio& source);
void set_audio_effects(AudioEffectsFn effects);

class PulseAudio {
 public:
  // `direction` 0 opens a record stream on device `name` (null: the default input), falling back to an
  // "ndi://" address or a ".mp3", ".wav" or ".flac" file of that name; non-zero opens a playback
  // stream on `name` (null: the default output). Check `error` afterwards.
  PulseAudio(const char* name, int direction, int frames, int rate, int channels);
  virtual ~PulseAudio();
  PulseAudio(const PulseAudio&) = delete;
  PulseAudio& operator=(const PulseAudio&) = delete;

  // Starts reading: a microphone's stream is flushed (nothing stale is delivered), a file restarts.
  void Record();
  void Play();
  void Pause();
  // Like Record without restarting a file.
  void Resume();
  void Stop();

  // Decodes the next block of a file source: frames read, 0 at the end (the block is then silence, or
  // the file's beginning when repeating), negative on error.
  int SampleAudioFile();
  // Makes a blocking stream call return at once; used when the source is being deleted.
  void Interrupt();
  // Whether the source's reads wait for real time (a live stream), so that no other pacing is needed.
  virtual bool PacesItself() const { return is_microphone != 0; }

  TavSimple* Stream() const { return stream_.get(); }
  bool IsFile() const { return decoder_ != nullptr; }
  int16_t* Buffer() { return buffer_.data(); }
  const int16_t* Buffer() const { return buffer_.data(); }
  const std::string& DeviceName() const { return device_name_; }
  void Silence();

  // Flags written by one thread and polled by another.
  std::atomic<int> error{0};       // 1: unusable; every read step skips it
  std::atomic<int> stopped{0};     // 1: not selected
  std::atomic<int> cycle_done{0};  // 1 once a step noticed the source stopped
  std::atomic<int> paused{0};
  std::atomic<int> hold{0};        // clip players: the clip is held
  std::atomic<int> mute{0};
  std::atomic<int> busy{0};        // 1: being deleted; every read step skips it

  const int direction;
  const int number_of_samples;
  const int number_of_channels;
  const int sample_rate;
  const int ch;
  int sample_count = 0;  // handed to audio filter plug-ins
  int hz = 0;            // handed to audio filter plug-ins
  const int buffer_size;  // bytes per block

  std::atomic<double> volume1{0.0}, volume2{0.0};  // gains of even (left) and odd (right) samples
  std::atomic<double> level{0.0};                  // mean absolute sample value of the last block
  int is_microphone = 0;                           // an open record stream (set at construction)
  std::atomic<int> repeating{0};

  // Effect switches and parameters, changed by the effects window while the record thread reads them.
  std::atomic<int> low_pass{0};
  std::atomic<float> low_pass_frequency{0.0f};
  std::atomic<int> high_pass{0};
  std::atomic<float> high_pass_frequency{0.0f};
  std::atomic<int> reverb{0};
  std::atomic<double> reverb_delay{0.25}, reverb_decay{0.25};
  std::atomic<int> compress{0};
  std::atomic<double> compress_high{0.75}, compress_low{0.25}, compress_percent{0.1};

  int ndi_capture = 0;
  std::string ndi_path;  // the NDI source name, at most 259 bytes

  // Called with (callback_context, this) after each completed read step of a record source and before
  // each write of a playback stream. Set before the source is handed to a thread.
  using BlockCallback = void (*)(void* context, PulseAudio* source);
  BlockCallback callback = nullptr;
  void* callback_context = nullptr;

 private:
  friend void read_pulse_mic(PulseAudio* source, int active);
  friend void pulse_play(PulseAudio* stream);
  void OpenRecordOrFallback(const char* name);
  void NotifyState();
  // Waits (bounded) until the stream is no longer paused or is stopped.
  void WaitWhilePaused();

  std::string device_name_;
  std::vector<int16_t> buffer_;  // one block, owned
  std::unique_ptr<TavSimple> stream_;
  std::mutex decoder_mutex_;  // the decoder: decoded by the record thread, rewound by the interface
  std::unique_ptr<SoundFileDecoder> decoder_;
  std::mutex state_mutex_;  // with state_changed_: a paused playback loop sleeps until Play or Stop
  std::condition_variable state_changed_;
};

// One read step of a record source (`active` 1 while the mixer produces output, 0 while it idles).
void read_pulse_mic(PulseAudio* source, int active);
// The service loop of a playback stream; returns once the stream is stopped.
void pulse_play(PulseAudio* stream);
