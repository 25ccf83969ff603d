// Streams, files and NDI sources behind one block interface, and the read and play steps the mixer's
// threads run on them.
#include "audio/pulse_audio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "audio/mix_arithmetic.h"
#include "audio/sound_file_decoder.h"
#include "audio/tav_simple_pulse.h"

namespace {

std::atomic<AudioEffectsFn> g_effects{nullptr};

bool ends_with(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

PulseStreamParams stream_params(bool record, const char* device, int rate, int channels) {
  PulseStreamParams p;
  p.record = record;
  p.stream_name = record ? "record" : "play";
  if (device) p.device = device;
  p.rate = rate;
  p.channels = channels;
  if (record) {
    // About one second of room, so that a busy record thread does not lose input; short fragments keep
    // the capture latency low.
    p.use_attr = true;
    p.attr.maxlength = static_cast<uint32_t>(std::max(8192, rate * channels * 2));
    p.attr.tlength = 1;
    p.attr.prebuf = 1;
    p.attr.minreq = 1;
    p.attr.fragsize = 2048;
  }
  return p;
}

}  // namespace

void set_audio_effects(AudioEffectsFn effects) { g_effects.store(effects); }

PulseAudio::PulseAudio(const char* name, int dir, int frames, int rate, int channels)
    : direction(dir),
      number_of_samples(frames),
      number_of_channels(channels),
      sample_rate(rate),
      ch(std::max(channels, 1)),
      buffer_size(frames * channels * 2),
      device_name_(name ? name : "") {
  buffer_.assign(static_cast<size_t>(std::max(frames * std::max(channels, 1), 1)), 0);
  if (direction != 0) {
    stream_ = TavSimple::Open(stream_params(false, name, rate, channels));
    if (!stream_) {
      error = 1;
      return;
    }
    paused = 1;
    stopped = 1;
    return;
  }
  OpenRecordOrFallback(name);
}

void PulseAudio::OpenRecordOrFallback(const char* name) {
  stream_ = TavSimple::Open(stream_params(true, name, sample_rate, number_of_channels));
  if (stream_) {
    // Prime the stream: a device that opens but never delivers is found here.
    unsigned char prime[32];
    if (stream_->Read(prime, sizeof prime) < 0) error = 1;
    paused = 1;
    stopped = 1;
    is_microphone = 1;
    return;
  }
  if (!name) return;  // no default input: no source, but no error either

  error = 1;
  const std::string n = name;
  if (n.compare(0, 6, "ndi://") == 0) {
    if (n.size() > 6) {
      ndi_path = n.substr(6, 259);
      ndi_capture = 1;
      error = 0;
    }
  } else if (ends_with(n, ".mp3") || ends_with(n, ".wav") || ends_with(n, ".flac")) {
    std::string why;
    decoder_ = SoundFileDecoder::Open(n, sample_rate, number_of_channels, &why);
    if (decoder_) error = 0;
    else std::fprintf(stderr, "Error: Cannot decode %s: %s\n", n.c_str(), why.c_str());
  }
  paused = 1;
  stopped = 1;
}

PulseAudio::~PulseAudio() {
  stopped = 1;
  stream_.reset();
}

void PulseAudio::Silence() { std::fill(buffer_.begin(), buffer_.end(), static_cast<int16_t>(0)); }

void PulseAudio::Record() {
  paused = 0;
  stopped = 0;
  if (is_microphone && stream_) {
    stream_->Flush();
  } else if (decoder_) {
    std::lock_guard<std::mutex> lock(decoder_mutex_);
    decoder_->Rewind();
  }
}

void PulseAudio::NotifyState() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  state_changed_.notify_all();
}

void PulseAudio::WaitWhilePaused() {
  std::unique_lock<std::mutex> lock(state_mutex_);
  state_changed_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !paused || stopped; });
}

void PulseAudio::Play() {
  paused = 0;
  stopped = 0;
  NotifyState();
}

void PulseAudio::Pause() { paused = 1; }

void PulseAudio::Resume() {
  paused = 0;
  stopped = 0;
  if (is_microphone && stream_) stream_->Flush();
  NotifyState();
}

void PulseAudio::Stop() {
  paused = 1;
  stopped = 1;
  if (stream_) stream_->Flush();
  NotifyState();
}

void PulseAudio::Interrupt() {
  busy = 1;
  if (stream_) stream_->Interrupt();
  NotifyState();
}

int PulseAudio::SampleAudioFile() {
  std::lock_guard<std::mutex> lock(decoder_mutex_);
  if (!decoder_) return -1;
  const int frames = number_of_samples;
  int got = decoder_->Read(buffer_.data(), frames);
  if (got < 0) return got;
  int total = got;
  if (got < frames && repeating) {
    // Continue from the beginning within the same block: no gap at the loop point.
    for (int attempts = 0; total < frames && attempts < 2; ++attempts) {
      if (decoder_->Rewind() < 0) break;
      const int more = decoder_->Read(buffer_.data() + static_cast<size_t>(total) * number_of_channels,
                                      frames - total);
      if (more < 0) return more;
      if (more == 0) break;  // an empty file
      total += more;
      attempts = 0;
    }
  }
  // After the end, and after a short last block, the rest is silence rather than old samples.
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(total) * number_of_channels, buffer_.end(),
            static_cast<int16_t>(0));
  return got;
}

void read_pulse_mic(PulseAudio* s, int active) {
  s->cycle_done = 0;
  if (s->busy || s->error) {
    s->cycle_done = 1;
    return;
  }
  const int samples = s->buffer_size / 2;
  if (s->paused) {
    if (!active) {
      // Idle drain: keep the stream empty so that selecting the source later delivers no old sound.
      if (s->is_microphone) {
        if (!s->stream_ || tav_simple_read(s->stream_.get(), s->Buffer(), static_cast<size_t>(s->buffer_size), nullptr) < 0)
          s->error = 1;
      }
      if (s->buffer_size >= 2) s->level = static_cast<double>(s->Buffer()[0]);
      s->Silence();
    }
    if (s->stopped) s->cycle_done = 1;
    return;
  }
  if (s->stopped) {
    s->cycle_done = 1;
    return;
  }
  if (!active && s->IsFile()) {
    // A sound file is heard from its beginning when a take starts: nothing of it is used up meanwhile.
    s->Silence();
    s->level = 0.0;
    return;
  }
  if (s->is_microphone) {
    if (!s->stream_) {
      s->error = 1;
      if (s->stopped) s->cycle_done = 1;
      return;
    }
    const int r = tav_simple_read(s->stream_.get(), s->Buffer(), static_cast<size_t>(s->buffer_size), nullptr);
    if (AudioEffectsFn effects = g_effects.load()) effects(*s);
    if (r < 0) s->error = 1;
  } else if (s->ndi_capture) {
    // The block is filled by the callback (NDI reception).
  } else if (s->IsFile()) {
    if (s->SampleAudioFile() < 0) s->error = 1;
  }
  if (s->mute) {
    s->Silence();
  } else if (s->buffer_size >= 2) {
    s->level = block_level(s->Buffer(), samples, s->level.load());
  }
  if (s->callback) s->callback(s->callback_context, s);
  if (s->stopped) s->cycle_done = 1;
}

void pulse_play(PulseAudio* p) {
  while (p->stopped == 0) {
    p->cycle_done = 0;
    if (p->paused) {
      // Nothing is written while paused; the loop sleeps until the stream is played or stopped.
      p->Silence();
      p->WaitWhilePaused();
      continue;
    }
    if (p->callback) p->callback(p->callback_context, p);
    if (p->mute) p->Silence();
    if (TavSimple* stream = p->Stream()) {
      if (stream->Write(p->Buffer(), static_cast<size_t>(p->buffer_size)) < 0) break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  p->cycle_done = 1;
}
