// Playback of one media: a worker thread decodes and shows each picture when the play clock reaches it;
// a sound thread feeds the sound output and turns what the server reports as played into the play
// clock, so the pictures follow the sound heard. Without sound the play clock is the system clock.
#include "sources/media_player.h"

#include <opencv2/core/mat.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/tav_simple_pulse.h"
#include "output/codec_names.h"
#include "output/ffmpeg_log.h"
#include "sources/media_decoder.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kSoundRate = 48000;
constexpr int kSoundChannels = 2;
constexpr int kChunkFrames = kSoundRate / 100;  // the sound thread writes 10 ms at a time
constexpr int kRingFrames = kSoundRate;         // up to 1 s of decoded sound waits for the output
constexpr double kOutputLatency = 0.1;          // what the sound server buffers ahead of the speaker
// Decoded pictures wait in a queue of this many; while the sound runs short the queue may grow to
// the larger size, so that a file whose sound lags its pictures does not stall.
constexpr int kQueuedPictures = 8;
constexpr int kMostQueuedPictures = 24;
constexpr double kLowSound = 0.25;   // seconds of waiting sound below which the sound runs short
constexpr double kLargestHole = 1.0; // a hole in the sound's time stamps is filled with at most this much silence
constexpr double kSlack = 0.005;     // sound and pictures this close to their time are on time
constexpr int kMappedChunks = 128;   // 1.28 s of written sound, well beyond the output's latency
// Time stamps that step back by more than this start the media's time over; pictures and sound this
// far behind the clock (after the input stalled) have it go back to them rather than be dropped.
constexpr double kStepBack = 1.0;
constexpr double kTimeJump = 3.0;

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// The media time and how it moves on: `media` at `stamp`, then in real time while `running`, but
// not more than `reach` seconds past `stamp` (the sound thread's news comes every few milliseconds).
struct PlayClock {
  double media = 0;
  SteadyClock::time_point stamp{};
  bool running = false;
  double reach = std::numeric_limits<double>::infinity();

  double At(SteadyClock::time_point now) const {
    if (!running) return media;
    return media + std::clamp(Seconds(now - stamp), 0.0, reach);
  }
};

// The sound thread's record of the last chunks written: which media time each frame of the output
// stream carries, and whether the media moved on over it (sound, or silence past the end) or stood
// still (pause, waiting for the decoder).
class SoundMap {
 public:
  void Reset(double media) {
    count_ = 0;
    base_media_ = media;
  }
  void Add(int64_t start, int64_t end, double start_media, bool advancing) {
    const int slot = (first_ + count_) % kMappedChunks;
    chunks_[slot] = Chunk{start, end, start_media, advancing};
    if (count_ < kMappedChunks) ++count_;
    else first_ = (first_ + 1) % kMappedChunks;
  }
  // The media time at output frame `frame`.
  double At(int64_t frame, bool* advancing) const {
    *advancing = false;
    for (int i = count_ - 1; i >= 0; --i) {
      const Chunk& c = chunks_[(first_ + i) % kMappedChunks];
      if (frame < c.start) continue;
      *advancing = c.advancing && frame < c.end;
      return c.start_media + (c.advancing ? static_cast<double>(std::min(frame, c.end) - c.start) / kSoundRate : 0);
    }
    return count_ > 0 ? chunks_[first_].start_media : base_media_;
  }

 private:
  struct Chunk {
    int64_t start, end;
    double start_media;
    bool advancing;
  };
  Chunk chunks_[kMappedChunks];
  int first_ = 0, count_ = 0;
  double base_media_ = 0;
};

// Decoded pictures in presentation order, in slots allocated once.
class PictureQueue {
 public:
  int size() const { return count_; }
  MediaPicture& front() { return slots_[first_]; }
  MediaPicture& at(int i) { return slots_[(first_ + i) % kMostQueuedPictures]; }
  void pop() {
    front().clear();
    first_ = (first_ + 1) % kMostQueuedPictures;
    --count_;
  }
  // Takes `picture` (leaving it empty); the oldest picture goes when the queue is full.
  void push(MediaPicture& picture) {
    if (count_ == kMostQueuedPictures) pop();
    MediaPicture& slot = slots_[(first_ + count_) % kMostQueuedPictures];
    slot.clear();
    slot.swap(picture);
    ++count_;
  }
  void clear() {
    while (count_ > 0) pop();
  }

 private:
  MediaPicture slots_[kMostQueuedPictures];
  int first_ = 0, count_ = 0;
};

}  // namespace

struct MediaPlayer::Impl {
  Impl(const std::string& where, const Options& how) : location(where), shown(mask_url(where)), options(how) {
    if (!std::isfinite(options.volume)) options.volume = 0.5;
    options.volume = std::clamp(options.volume, 0.0, 1.0);
    if (!std::isfinite(options.start_delay_s) || options.start_delay_s < 0) options.start_delay_s = 1.0;
    if (!std::isfinite(options.network_timeout_s) || options.network_timeout_s <= 0) options.network_timeout_s = 10;
  }

  const std::string location;
  const std::string shown;  // the location as messages show it: no password or stream key
  Options options;

  std::atomic<bool> stop{false};
  std::atomic<int> state{static_cast<int>(State::Opening)};
  std::atomic<bool> has_video{false}, has_sound{false};
  std::atomic<double> duration{0};
  std::atomic<bool> muted{false};
  std::thread worker;  // owned by the player; started by Create, joined by the destructor

  mutable std::mutex mutex;
  std::condition_variable wake;  // the worker waits on it for commands, a stop or room for sound
  bool nudged = false;           // protected by mutex
  bool paused = false;           // protected by mutex
  std::string failure;           // protected by mutex
  bool seek_pending = false;     // protected by mutex: a seek waits for the worker
  bool seeking = false;          // protected by mutex: the worker is moving to seek_target
  double seek_target = 0;        // protected by mutex
  PlayClock clock;               // protected by mutex
  bool sound_clock = false;      // protected by mutex: the sound thread runs the clock
  bool clock_held = false;       // protected by mutex: the system clock waits for the first picture
  // Decoded sound on its way to the output: a ring of kRingFrames frames, all protected by mutex.
  std::vector<int16_t> ring;
  int ring_read = 0, ring_count = 0;
  double ring_time = 0;            // media time of the frame at ring_read
  uint64_t ring_epoch = 0;         // moves on at every seek and loop: the sound thread starts over
  double segment_start = 0;        // where the media was sought to
  bool ring_input_ended = false;   // no more sound comes in this pass
  bool ring_free_running = false;  // the pictures are ahead: the clock runs on over silence
  std::atomic<bool> sound_alive{false};
  std::atomic<bool> sound_stop{false};

  // The picture hand-off: the worker converts into `back` and swaps it with `front` under the lock.
  std::mutex picture_mutex;
  cv::Mat front;                        // protected by picture_mutex
  uint64_t generation = 0;              // protected by picture_mutex
  std::atomic<uint64_t> published{0};   // the generation of `front`, readable without the lock
  cv::Mat back;                         // the worker's own

  // The worker's own.
  std::unique_ptr<MediaDecoder> decoder;
  bool warned_input = false;

  void Nudge() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      nudged = true;
    }
    wake.notify_all();
  }

  void Fail(const std::string& reason) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      failure = reason;
    }
    state = static_cast<int>(State::Failed);
    std::fprintf(stderr, "Error: Cannot play \"%s\": %s.\n", shown.c_str(), reason.c_str());
  }

  double ClockNow() const {
    std::lock_guard<std::mutex> lock(mutex);
    return clock.At(SteadyClock::now());
  }

  std::unique_ptr<MediaDecoder> OpenDecoder(std::string* error) {
    MediaOpenOptions how;
    how.pictures = true;
    how.sound = options.sound;
    how.timeout_s = options.network_timeout_s;
    how.cancel = &stop;
    return MediaDecoder::Open(location, how, error);
  }

  // A new pass from `start`: the sound waiting and the output's timing belong to the old one.
  void StartSegment(double start) {
    std::lock_guard<std::mutex> lock(mutex);
    ring_read = ring_count = 0;
    ring_time = start;
    ++ring_epoch;
    segment_start = start;
    ring_input_ended = false;
    ring_free_running = false;
    seeking = false;
    clock.media = start;
    clock.stamp = SteadyClock::now();
    clock.running = false;
    clock_held = !sound_clock;
  }

  // The system clock starts with the first picture of a pass, however long the decoder took.
  void ReleaseClock() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!clock_held) return;
    clock_held = false;
    clock.stamp = SteadyClock::now();
    clock.running = !paused;
  }

  void Present(MediaPicture& picture, RgbaConverter& converter) {
    if (!converter.Convert(picture, back)) return;
    std::lock_guard<std::mutex> lock(picture_mutex);
    std::swap(front, back);
    published = ++generation;
  }

  void Run();
  void Play(bool sound_active);
  void SoundLoop(TavSimple& output);
};

void MediaPlayer::Impl::Run() {
  ffmpeg_log_add_secret(location);
  std::string error;
  decoder = OpenDecoder(&error);
  if (!decoder) {
    if (!stop) Fail(error);
    return;
  }
  has_video = decoder->HasPictures();
  has_sound = decoder->HasSound();
  duration = decoder->Duration();

  std::unique_ptr<TavSimple> output;
  if (has_sound) {
    PulseStreamParams p;
    p.record = false;
    p.application = "tavrik";
    p.stream_name = shown;
    p.rate = kSoundRate;
    p.channels = kSoundChannels;
    p.use_attr = true;
    const uint32_t bytes_per_second = kSoundRate * kSoundChannels * 2;
    p.attr.maxlength = static_cast<uint32_t>(-1);
    p.attr.tlength = static_cast<uint32_t>(bytes_per_second * kOutputLatency) / 4 * 4;
    p.attr.prebuf = static_cast<uint32_t>(-1);
    p.attr.minreq = bytes_per_second / 50 / 4 * 4;
    p.attr.fragsize = static_cast<uint32_t>(-1);
    std::string why;
    output = TavSimple::Open(p, &why);
    if (!output)
      std::fprintf(stderr, "Warning: No sound output for \"%s\" (%s); its pictures play without sound.\n",
                   shown.c_str(), why.c_str());
  }
  state = static_cast<int>(State::Playing);

  std::thread sound_thread;
  if (output && !stop) {
    ring.assign(static_cast<size_t>(kRingFrames) * kSoundChannels, 0);
    {
      std::lock_guard<std::mutex> lock(mutex);
      sound_clock = true;
    }
    sound_alive = true;
    try {
      sound_thread = std::thread(&Impl::SoundLoop, this, std::ref(*output));
    } catch (const std::system_error&) {
      sound_alive = false;
      std::lock_guard<std::mutex> lock(mutex);
      sound_clock = false;
    }
  }
  Play(sound_thread.joinable());
  if (sound_thread.joinable()) {
    sound_stop = true;
    output->Interrupt();
    sound_thread.join();
  }
  output.reset();
  decoder.reset();
}

void MediaPlayer::Impl::Play(bool sound_active) {
  PictureQueue queue;
  MediaPicture incoming;
  MediaSound sound;
  RgbaConverter rgba;
  SoundConverter resampler(kSoundRate, kSoundChannels);
  // One block of converted sound (and the silence before it) waiting for room in the ring.
  std::vector<int16_t> pending;
  pending.reserve(static_cast<size_t>((kLargestHole + 1) * kSoundRate) * kSoundChannels);
  size_t pending_done = 0;  // frames of `pending` already in the ring
  double pending_time = 0;
  const double dt = 1.0 / kSoundRate;

  bool input_ended = false;
  bool first_pass = true;
  int64_t decoded = 0;  // pictures and blocks of sound of the first pass
  double start = 0;     // of the present pass
  double end_time = 0;  // of the last picture or sound decoded in this pass

  // What the pass has of each kind: the first pictures and sound after a seek may lie before it.
  struct Kind {
    bool reached = false;  // a picture (block of sound) at or after the pass's start came
    double last = 0;       // the time of the latest one
    bool behind = false;   // the other kind stepped back in time and this one has not yet
  };
  Kind pictures_kind, sound_kind;
  // The first picture (in `incoming`) or block of sound (in `pending`) after a step back in time,
  // held until what came before the step has played.
  enum class Held { Nothing, Picture, Sound };
  Held held = Held::Nothing;
  double held_time = 0;
  // The pictures are far ahead of the sound (it ended early, or has a long hole): until sound comes
  // again, the clock runs on over silence.
  bool sound_lags = false;

  auto pending_frames = [&] { return pending.size() / kSoundChannels - pending_done; };
  auto reset_pass = [&](double from) {
    pictures_kind = Kind();
    sound_kind = Kind();
    held = Held::Nothing;
    sound_lags = false;
    queue.clear();
    incoming.clear();
    sound.clear();
    pending.clear();
    pending_done = 0;
    resampler.Reset();
    input_ended = false;
    start = from;
    end_time = from;
    StartSegment(from);
  };
  reset_pass(0);

  // What becomes of a picture or block of sound from `t` to `t + length`. Those before the position
  // sought to are dropped. Where the time stamps of one kind step back (a live stream that started
  // over, files joined together), the pass goes on from the new time once the old side has played;
  // what of the other kind still comes from the old side is dropped until that kind steps back too.
  enum class Verdict { Drop, Keep, Hold };
  auto judge = [&](double t, double length, Kind& kind) {
    if (!kind.reached) {
      if (t + length <= start + 1e-6) return Verdict::Drop;
      kind.reached = true;
      kind.last = t;
      return Verdict::Keep;
    }
    Kind& other = &kind == &pictures_kind ? sound_kind : pictures_kind;
    const bool stepped_back = t < kind.last - kStepBack;
    kind.last = t;
    if (kind.behind) {
      if (stepped_back || ClockNow() > start + kTimeJump) {
        kind.behind = false;  // it caught up with the other's step (or never steps back)
        return Verdict::Keep;
      }
      return Verdict::Drop;
    }
    if (stepped_back) {
      other.behind = other.reached && t < other.last - kStepBack;
      held_time = t;
      return Verdict::Hold;
    }
    if (t < ClockNow() - kTimeJump) {
      // Far behind the clock after the input stalled: the clock goes back rather than drop the rest.
      queue.clear();
      start = end_time = t;
      other.behind = false;
      StartSegment(t);
    }
    return Verdict::Keep;
  };

  while (!stop) {
    // Commands, and a sound output that went away.
    double target = -1;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (seek_pending) {
        seek_pending = false;
        seeking = true;
        target = seek_target;
      }
      if (sound_active && !sound_alive) {
        sound_active = false;
        sound_clock = false;
        ring_count = 0;  // nobody takes it any more
        pending.clear();
        pending_done = 0;
        const auto now = SteadyClock::now();
        clock.media = clock.At(now);
        clock.stamp = now;
        clock.running = !paused;
        clock.reach = std::numeric_limits<double>::infinity();
        std::fprintf(stderr, "Warning: The sound output of \"%s\" stopped; its pictures go on without sound.\n",
                     shown.c_str());
      }
    }
    if (target >= 0) {
      const double length = duration.load();
      if (length > 0) target = std::min(target, length);
      if (decoder->Seek(target)) {
        reset_pass(target);
      } else {
        std::fprintf(stderr, "Warning: \"%s\" cannot seek to %.3f s.\n", shown.c_str(), target);
        std::lock_guard<std::mutex> lock(mutex);
        seeking = false;
      }
      continue;
    }

    // Converted sound into the ring, as far as it has room.
    if (pending_frames() > 0 && held != Held::Sound) {
      std::lock_guard<std::mutex> lock(mutex);
      const size_t n = std::min(pending_frames(), static_cast<size_t>(kRingFrames - ring_count));
      if (n > 0 && ring_count == 0) ring_time = pending_time;
      for (size_t i = 0; i < n; ++i) {
        const size_t slot = static_cast<size_t>((ring_read + ring_count + static_cast<int>(i)) % kRingFrames);
        const size_t to = slot * kSoundChannels;
        const size_t from = (pending_done + i) * kSoundChannels;
        for (int c = 0; c < kSoundChannels; ++c) ring[to + c] = pending[from + c];
      }
      ring_count += static_cast<int>(n);
      pending_done += n;
      pending_time += static_cast<double>(n) * dt;
      if (pending_frames() == 0) {
        pending.clear();
        pending_done = 0;
      }
    }

    // The newest picture whose time has come is shown; older ones are passed over unconverted.
    const double media = ClockNow();
    int due = -1;
    for (int i = 0; i < queue.size() && queue.at(i).time() <= media + kSlack; ++i) due = i;
    if (due >= 0) {
      for (int i = 0; i < due; ++i) queue.pop();
      Present(queue.front(), rgba);
      queue.pop();
    }

    int ring_frames = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ring_frames = ring_count;
      // Less than the sound thread takes at a time waits for more that may not come.
      if (ring_count >= kChunkFrames) sound_lags = false;
      else if (has_video && queue.size() >= kMostQueuedPictures) sound_lags = true;
      ring_free_running = input_ended || held != Held::Nothing || sound_lags;
      ring_input_ended = input_ended;
    }

    // After a step back in time, the new side starts once the old side has played.
    if (held != Held::Nothing && queue.size() == 0 && (!sound_active || ring_frames == 0) &&
        media >= end_time - kSlack) {
      start = end_time = held_time;
      StartSegment(held_time);
      if (held == Held::Picture) {
        end_time = held_time + incoming.duration();
        queue.push(incoming);
        ReleaseClock();
      } else {
        end_time = held_time + static_cast<double>(pending_frames()) * dt;
        pending_time = held_time;
      }
      held = Held::Nothing;
      continue;
    }

    // At the end, after the last picture and sound and the pause, the media starts again.
    if (input_ended && queue.size() == 0 && pending_frames() == 0 && (!sound_active || ring_frames == 0)) {
      if (first_pass && decoded == 0) {
        const std::string why = decoder->InputError();
        Fail(std::string(has_video ? "no picture could be decoded" : "no sound could be decoded") +
             (why.empty() ? "" : " (" + why + ")"));
        return;
      }
      if (media >= end_time + options.start_delay_s) {
        if (!decoder->Rewind()) {
          // A stream that cannot seek (a live network stream) is opened again.
          std::string error;
          decoder.reset();
          decoder = OpenDecoder(&error);
          if (!decoder) {
            if (!stop) Fail(error);
            return;
          }
        }
        first_pass = false;
        reset_pass(0);
        continue;
      }
    }

    // Decoding, while pictures or sound run short.
    bool want = !input_ended && pending_frames() == 0 && held == Held::Nothing;
    if (want && has_video) {
      want = queue.size() < kQueuedPictures ||
             (sound_active && queue.size() < kMostQueuedPictures && ring_frames < kLowSound * kSoundRate);
    } else if (want && sound_active) {
      want = ring_frames < kRingFrames;
    }
    if (want) {
      switch (decoder->ReadNext(incoming, sound)) {
        case MediaDecoder::Item::Picture:
          if (first_pass) ++decoded;
          switch (judge(incoming.time(), incoming.duration(), pictures_kind)) {
            case Verdict::Keep:
              end_time = std::max(end_time, incoming.time() + incoming.duration());
              queue.push(incoming);
              ReleaseClock();
              break;
            case Verdict::Hold:
              held = Held::Picture;
              break;
            case Verdict::Drop:
              incoming.clear();
              break;
          }
          break;
        case MediaDecoder::Item::Sound: {
          if (first_pass) ++decoded;
          double t = sound.time();
          const int got = sound_active || !has_video ? resampler.Convert(sound, pending) : 0;
          sound.clear();
          if (!has_video) ReleaseClock();
          if (got <= 0) {
            pending.clear();
            break;
          }
          const Verdict verdict = judge(t, got * dt, sound_kind);
          if (verdict == Verdict::Drop || !sound_active) {
            if (verdict == Verdict::Keep) end_time = std::max(end_time, t + got * dt);
            pending.clear();
            break;
          }
          if (verdict == Verdict::Hold) {
            held = Held::Sound;
            break;
          }
          end_time = std::max(end_time, t + got * dt);
          // A hole in the sound is heard as silence, the sound after it at its time.
          double ring_end = -1;
          {
            std::lock_guard<std::mutex> lock(mutex);
            if (ring_count > 0) ring_end = ring_time + ring_count * dt;
          }
          if (ring_end >= 0 && t > ring_end + 0.05) {
            const size_t hole = static_cast<size_t>(std::lround(std::min(t - ring_end, kLargestHole) * kSoundRate));
            pending.insert(pending.begin(), hole * kSoundChannels, 0);
            t -= static_cast<double>(hole) * dt;
          }
          pending_time = t;
          break;
        }
        case MediaDecoder::Item::End: {
          input_ended = true;
          const std::string why = decoder->InputError();
          if (!why.empty() && !warned_input) {
            warned_input = true;
            std::fprintf(stderr, "Warning: \"%s\" ended early: %s.\n", shown.c_str(), why.c_str());
          }
          ReleaseClock();
          break;
        }
      }
      continue;
    }

    // Nothing to do until the next picture is due, a command comes or the sound takes some.
    double wait = 0.01;
    if (queue.size() > 0) wait = std::clamp(queue.front().time() - media, 0.001, 0.01);
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, std::chrono::duration<double>(wait), [&] { return stop || seek_pending || nudged; });
    nudged = false;
  }
}

void MediaPlayer::Impl::SoundLoop(TavSimple& output) {
  std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames) * kSoundChannels);
  SoundMap map;
  const double dt = 1.0 / kSoundRate;
  const int volume = static_cast<int>(std::lround(options.volume * 65536));
  uint64_t epoch = 0;
  bool started = false;
  int64_t written = 0;      // frames written since the output was last flushed
  double next_media = 0;    // media time of the next frame written
  int64_t latency = static_cast<int64_t>(kOutputLatency * kSoundRate);  // frames written but not yet heard

  while (!sound_stop) {
    bool advancing = false, flush = false;
    std::fill(chunk.begin(), chunk.end(), 0);
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!started || epoch != ring_epoch) {
        started = true;
        epoch = ring_epoch;
        next_media = segment_start;
        flush = true;
      }
      if (!paused) {
        // Sound that came too late for its time is passed over.
        if (ring_count > 0 && ring_time < next_media - kSlack) {
          const int late = std::min(ring_count, static_cast<int>(std::lround((next_media - ring_time) * kSoundRate)));
          ring_read = (ring_read + late) % kRingFrames;
          ring_count -= late;
          ring_time += late * dt;
        }
        // Sound whose time has not come yet is preceded by silence.
        int lead = 0;
        if (ring_count > 0 && ring_time > next_media + kSlack)
          lead = std::min(kChunkFrames, static_cast<int>(std::lround((ring_time - next_media) * kSoundRate)));
        const bool free = ring_input_ended || ring_free_running;
        if (ring_count > 0 && (lead + ring_count >= kChunkFrames || free)) {
          const int n = std::min(ring_count, kChunkFrames - lead);
          const bool silent = muted.load();
          for (int i = 0; i < n; ++i) {
            const int16_t* from = &ring[static_cast<size_t>((ring_read + i) % kRingFrames) * kSoundChannels];
            int16_t* to = &chunk[static_cast<size_t>(lead + i) * kSoundChannels];
            for (int c = 0; c < kSoundChannels; ++c)
              to[c] = silent ? 0 : static_cast<int16_t>((from[c] * volume) / 65536);
          }
          ring_read = (ring_read + n) % kRingFrames;
          ring_count -= n;
          ring_time += n * dt;
          advancing = true;
        } else if (ring_count == 0 && free) {
          advancing = true;  // past the end of the sound, or through a hole: the clock runs on over silence
        }
      }
      nudged = true;
    }
    wake.notify_all();

    if (flush) {
      if (output.Flush() < 0) break;
      written = 0;
      map.Reset(next_media);
    }
    if (output.Write(chunk.data(), chunk.size() * sizeof(int16_t)) < 0) break;
    map.Add(written, written + kChunkFrames, next_media, advancing);
    written += kChunkFrames;
    if (advancing) next_media += kChunkFrames * dt;
    const int64_t us = output.LatencyUs();
    if (us >= 0) latency = us * kSoundRate / 1000000;
    bool running = false;
    const double heard = map.At(written - latency, &running);
    std::lock_guard<std::mutex> lock(mutex);
    if (epoch == ring_epoch && sound_clock) {
      clock.media = heard;
      clock.stamp = SteadyClock::now();
      clock.running = running;
      clock.reach = 0.1;
    }
  }
  sound_alive = false;
  Nudge();
}

MediaPlayer::MediaPlayer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<MediaPlayer> MediaPlayer::Create(const std::string& location, const Options& options) {
  std::unique_ptr<MediaPlayer> player(new MediaPlayer(std::make_unique<Impl>(location, options)));
  Impl& p = *player->impl_;
  if (location.empty()) {
    p.Fail("no location given");
    return player;
  }
  try {
    p.worker = std::thread(&Impl::Run, &p);
  } catch (const std::system_error&) {
    p.Fail("cannot start a thread");
  }
  return player;
}

MediaPlayer::~MediaPlayer() {
  impl_->stop = true;
  impl_->Nudge();
  if (impl_->worker.joinable()) impl_->worker.join();
}

bool MediaPlayer::TakePicture(cv::Mat& rgba, uint64_t* generation) {
  if (!generation || impl_->published.load() <= *generation) return false;
  std::lock_guard<std::mutex> lock(impl_->picture_mutex);
  if (impl_->front.empty()) return false;
  impl_->front.copyTo(rgba);
  *generation = impl_->generation;
  return true;
}

void MediaPlayer::SetPaused(bool paused) {
  Impl& p = *impl_;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.paused == paused) return;
    p.paused = paused;
    if (!p.sound_clock && !p.clock_held) {
      const auto now = SteadyClock::now();
      p.clock.media = p.clock.At(now);
      p.clock.stamp = now;
      p.clock.running = !paused;
    }
    p.nudged = true;
  }
  p.wake.notify_all();
}

bool MediaPlayer::Paused() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->paused;
}

void MediaPlayer::SetMuted(bool muted) { impl_->muted = muted; }
bool MediaPlayer::Muted() const { return impl_->muted; }

void MediaPlayer::Seek(double seconds) {
  Impl& p = *impl_;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.seek_target = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    p.seek_pending = true;
  }
  p.wake.notify_all();
}

double MediaPlayer::Position() const {
  const Impl& p = *impl_;
  double media;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    media = p.seek_pending || p.seeking ? p.seek_target : p.clock.At(SteadyClock::now());
  }
  const double length = p.duration.load();
  if (length > 0) media = std::min(media, length);
  return std::max(media, 0.0);
}

double MediaPlayer::Duration() const { return impl_->duration; }
bool MediaPlayer::HasVideo() const { return impl_->has_video; }
bool MediaPlayer::HasSound() const { return impl_->has_sound; }
MediaPlayer::State MediaPlayer::GetState() const { return static_cast<State>(impl_->state.load()); }

std::string MediaPlayer::Failure() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->failure;
}
