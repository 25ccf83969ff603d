// FFmpeg demuxing and decoding of a media's video and audio streams, with one swscale conversion from
// the decoder's pixel format into the caller's RGBA buffer and one swresample conversion of the sound.
#include "sources/media_decoder.h"

#include <opencv2/core/mat.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kLargestSide = 16384;  // no frame the program handles is larger
constexpr int kLargestChannelCount = 64;

bool UsableSize(int w, int h) { return w >= 1 && h >= 1 && w <= kLargestSide && h <= kLargestSide; }

std::string Explain(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// "file:..." and plain paths are local; anything else with a scheme goes through the network.
bool IsNetworkLocation(const std::string& location) {
  const size_t colon = location.find("://");
  return colon != std::string::npos && colon > 0 && location.compare(0, colon, "file") != 0;
}

int64_t FrameDuration(const AVFrame* f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
  return f->duration;
#else
  return f->pkt_duration;
#endif
}

}  // namespace

MediaPicture::MediaPicture() : frame_(av_frame_alloc()) {}
MediaPicture::~MediaPicture() { av_frame_free(&frame_); }
bool MediaPicture::empty() const { return !frame_ || !frame_->buf[0]; }
void MediaPicture::swap(MediaPicture& other) noexcept {
  std::swap(frame_, other.frame_);
  std::swap(time_, other.time_);
  std::swap(duration_, other.duration_);
}
void MediaPicture::clear() {
  if (frame_) av_frame_unref(frame_);
}

MediaSound::MediaSound() : frame_(av_frame_alloc()) {}
MediaSound::~MediaSound() { av_frame_free(&frame_); }
bool MediaSound::empty() const { return !frame_ || !frame_->buf[0]; }
void MediaSound::clear() {
  if (frame_) av_frame_unref(frame_);
}

RgbaConverter::~RgbaConverter() { sws_freeContext(sws_); }

bool RgbaConverter::Convert(const MediaPicture& picture, cv::Mat& rgba) {
  if (picture.empty()) return false;
  const AVFrame* frame = picture.frame_;
  const int w = frame->width, h = frame->height;
  if (!UsableSize(w, h)) return false;
  const AVPixelFormat from = static_cast<AVPixelFormat>(frame->format);
  sws_ = sws_getCachedContext(sws_, w, h, from, w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) return false;
  rgba.create(h, w, CV_8UC4);
  uint8_t* planes[4] = {rgba.data, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(rgba.step[0]), 0, 0, 0};
  if (sws_scale(sws_, frame->data, frame->linesize, 0, h, planes, strides) != h) return false;
  // Pictures are shown opaque whatever the file stores in an alpha plane.
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(from);
  if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
    for (int y = 0; y < h; ++y) {
      uint8_t* p = rgba.ptr<uint8_t>(y) + 3;
      for (int x = 0; x < w; ++x, p += 4) *p = 255;
    }
  }
  return true;
}

SoundConverter::SoundConverter(int rate, int channels)
    : rate_(rate > 0 ? rate : 48000), channels_(channels > 0 && channels <= 8 ? channels : 2) {}
SoundConverter::~SoundConverter() { swr_free(&swr_); }

void SoundConverter::Reset() {
  swr_free(&swr_);
  in_format_ = -1;
}

bool SoundConverter::Setup(const AVFrame* f) {
  const int in_channels = f->ch_layout.nb_channels;
  if (in_channels < 1 || in_channels > kLargestChannelCount || f->sample_rate < 1) return false;
  const uint64_t mask = f->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? f->ch_layout.u.mask : 0;
  if (swr_ && in_format_ == f->format && in_rate_ == f->sample_rate && in_channels_ == in_channels &&
      in_layout_mask_ == mask)
    return true;
  swr_free(&swr_);
  in_format_ = -1;
  AVChannelLayout in_layout{};
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in_layout, in_channels);
  else if (av_channel_layout_copy(&in_layout, &f->ch_layout) < 0) return false;
  AVChannelLayout out_layout{};
  av_channel_layout_default(&out_layout, channels_);
  int r = swr_alloc_set_opts2(&swr_, &out_layout, AV_SAMPLE_FMT_S16, rate_, &in_layout,
                              static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&out_layout);
  av_channel_layout_uninit(&in_layout);
  if (r >= 0 && in_channels == 1 && channels_ > 1) {
    // A mono media is heard at its own level on every channel, not panned down by 3 dB.
    double every[8];
    for (int c = 0; c < channels_; ++c) every[c] = 1.0;
    r = swr_set_matrix(swr_, every, 1);
  }
  if (r < 0 || swr_init(swr_) < 0) {
    swr_free(&swr_);
    return false;
  }
  in_format_ = f->format;
  in_rate_ = f->sample_rate;
  in_channels_ = in_channels;
  in_layout_mask_ = mask;
  return true;
}

int SoundConverter::Convert(const MediaSound& sound, std::vector<int16_t>& out) {
  if (sound.empty()) return -1;
  const AVFrame* f = sound.frame_;
  if (f->nb_samples < 1 || !Setup(f)) return -1;
  const int room = swr_get_out_samples(swr_, f->nb_samples);
  if (room < 0) return -1;
  const size_t old = out.size();
  out.resize(old + static_cast<size_t>(room) * static_cast<size_t>(channels_));
  uint8_t* to = reinterpret_cast<uint8_t*>(out.data() + old);
  const int got = swr_convert(swr_, &to, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  out.resize(old + static_cast<size_t>(std::max(got, 0)) * static_cast<size_t>(channels_));
  return got < 0 ? -1 : got;
}

namespace {

// Makes the library's blocking calls give up when the owner cancels or the network stays silent.
struct Interruption {
  const std::atomic<bool>* cancel = nullptr;
  double timeout_s = 0;
  std::chrono::steady_clock::time_point deadline{};
  bool timed_out = false;

  void Arm() {
    timed_out = false;
    if (timeout_s > 0)
      deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(timeout_s));
  }
  static int Check(void* opaque) {
    auto* self = static_cast<Interruption*>(opaque);
    if (self->cancel && self->cancel->load()) return 1;
    if (self->timeout_s > 0 && std::chrono::steady_clock::now() > self->deadline) {
      self->timed_out = true;
      return 1;
    }
    return 0;
  }
};

// One decoded stream of the media.
struct Track {
  AVCodecContext* codec = nullptr;
  int index = -1;
  bool done = false;        // the decoder gave its last frame
  double time_base = 0;     // seconds per time-stamp unit
  double next_time = 0;     // where a frame without a time stamp goes
  double frame_interval = 0.04;

  ~Track() { avcodec_free_context(&codec); }
  bool Active() const { return codec && !done; }
};

}  // namespace

struct MediaDecoder::Impl {
  AVFormatContext* format = nullptr;
  Track video, audio;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  Interruption interruption;  // the format context points here: the Impl never moves
  double start = 0;           // seconds of the media's first time stamp
  bool input_ended = false;   // the demuxer has no more packets; the decoders were told so
  std::string input_error;

  ~Impl() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
  }

  double Seconds(const Track& t, int64_t stamp) const {
    return stamp == AV_NOPTS_VALUE ? t.next_time : static_cast<double>(stamp) * t.time_base - start;
  }

  // Opens the best stream of `type` into `t`; false (with the reason) when the stream is there but
  // cannot be decoded, true with no codec when there is no such stream.
  bool OpenTrack(AVMediaType type, Track& t, const char** reason) {
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return true;
    const AVStream* s = format->streams[index];
    const AVCodecParameters* parameters = s->codecpar;
    if (type == AVMEDIA_TYPE_VIDEO && !UsableSize(parameters->width, parameters->height)) {
      *reason = "unusable picture size";
      return false;
    }
    t.codec = avcodec_alloc_context3(decoder);
    if (!t.codec) {
      *reason = "cannot allocate a decoder";
      return false;
    }
    if (avcodec_parameters_to_context(t.codec, parameters) < 0) {
      *reason = "cannot configure the decoder";
      return false;
    }
    t.codec->pkt_timebase = s->time_base;
    if (type == AVMEDIA_TYPE_VIDEO) t.codec->thread_count = 0;  // as many as the machine has
    if (avcodec_open2(t.codec, decoder, nullptr) < 0) {
      *reason = "cannot open the decoder";
      return false;
    }
    t.index = index;
    t.time_base = av_q2d(s->time_base);
    const AVRational rate =
        s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate : s->r_frame_rate;
    const double per_second = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    if (per_second > 0.5 && per_second < 1000) t.frame_interval = 1 / per_second;
    return true;
  }

  // Both decoders back to an empty state, their next frame at `seconds`.
  void Restart(double seconds) {
    for (Track* t : {&video, &audio}) {
      if (!t->codec) continue;
      avcodec_flush_buffers(t->codec);
      t->done = false;
      t->next_time = seconds;
    }
    input_ended = false;
    input_error.clear();
  }

  // The next decoded frame of either track in `frame`, and its track; End when both tracks are done.
  Item Next() {
    int errors = 0;
    for (;;) {
      bool all_done = true, again = false;
      for (Track* t : {&video, &audio}) {
        if (!t->Active()) continue;
        const int r = avcodec_receive_frame(t->codec, frame);
        if (r == 0) {
          if (t == &audio) return Item::Sound;
          // A picture of an unusable size is passed over, as a damaged packet is.
          if (UsableSize(frame->width, frame->height)) return Item::Picture;
          av_frame_unref(frame);
          all_done = false;
          again = true;  // the decoder may hold more before it takes input again
          continue;
        }
        if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && input_ended)) {
          t->done = true;  // the decoder is empty, or wants input it cannot have
          continue;
        }
        // A frame that fails to decode is passed over; a long run of them ends the track.
        if (r != AVERROR(EAGAIN) && ++errors > 100) {
          t->done = true;
          continue;
        }
        all_done = false;
      }
      if (all_done) return Item::End;
      if (again || input_ended) continue;
      interruption.Arm();
      const int r = av_read_frame(format, packet);
      if (r < 0) {
        if (r != AVERROR_EOF) input_error = interruption.timed_out ? "no answer in time" : Explain(r);
        input_ended = true;
        for (Track* t : {&video, &audio})
          if (t->Active()) avcodec_send_packet(t->codec, nullptr);
        continue;
      }
      // A damaged packet is skipped; the next one may decode.
      for (Track* t : {&video, &audio})
        if (t->Active() && packet->stream_index == t->index) (void)avcodec_send_packet(t->codec, packet);
      av_packet_unref(packet);
    }
  }

  MediaPicture picture;  // what Read(cv::Mat&) decodes into
  MediaSound sound;      // sound passed over by Read
  RgbaConverter converter;
};

MediaDecoder::MediaDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaDecoder::~MediaDecoder() = default;

std::unique_ptr<MediaDecoder> MediaDecoder::Open(const std::string& path, std::string* error) {
  MediaOpenOptions options;
  options.pictures = true;
  options.sound = false;
  std::string detailed;
  auto decoder = Open(path, options, &detailed);
  // Only the reason itself, without the library's explanation.
  if (!decoder && error) *error = detailed.substr(0, detailed.find(": "));
  return decoder;
}

std::unique_ptr<MediaDecoder> MediaDecoder::Open(const std::string& location, const MediaOpenOptions& options,
                                                 std::string* error) {
  auto impl = std::make_unique<Impl>();
  Impl& d = *impl;
  auto fail = [&](const std::string& what, int code = 0) -> std::unique_ptr<MediaDecoder> {
    if (error) {
      *error = what;
      if (d.interruption.timed_out || code == AVERROR(ETIMEDOUT))
        *error += ": no answer within " + Decimal(options.timeout_s) + " s";
      else if (options.cancel && options.cancel->load()) *error += ": cancelled";
      else if (code < 0) *error += ": " + Explain(code);
    }
    return nullptr;
  };
  const bool network = IsNetworkLocation(location);
  if (network) {
    static std::once_flag network_ready;
    std::call_once(network_ready, [] { avformat_network_init(); });
  }
  d.interruption.cancel = options.cancel;
  d.interruption.timeout_s = network ? options.timeout_s : 0;
  d.format = avformat_alloc_context();
  if (!d.format) return fail("out of memory");
  d.format->interrupt_callback.callback = &Interruption::Check;
  d.format->interrupt_callback.opaque = &d.interruption;
  AVDictionary* settings = nullptr;
  if (network && options.timeout_s > 0)
    av_dict_set_int(&settings, "rw_timeout", static_cast<int64_t>(options.timeout_s * 1e6), 0);
  // A live stream would otherwise be watched for seconds to guess a frame rate it does not need.
  if (network) av_dict_set_int(&settings, "fpsprobesize", 0, 0);
  d.interruption.Arm();
  int r = avformat_open_input(&d.format, location.c_str(), nullptr, &settings);
  av_dict_free(&settings);
  if (r < 0) return fail(network ? "cannot open the location" : "cannot open the file", r);
  d.interruption.Arm();
  r = avformat_find_stream_info(d.format, nullptr);
  if (r < 0) return fail("cannot read the stream information", r);
  d.start = d.format->start_time != AV_NOPTS_VALUE ? static_cast<double>(d.format->start_time) / AV_TIME_BASE : 0;
  const char* reason = nullptr;
  if (options.pictures && !d.OpenTrack(AVMEDIA_TYPE_VIDEO, d.video, &reason)) return fail(reason);
  // Sound that cannot be decoded leaves the pictures alone.
  if (options.sound && !d.OpenTrack(AVMEDIA_TYPE_AUDIO, d.audio, &reason)) {
    if (!d.video.codec) return fail(reason);
    avcodec_free_context(&d.audio.codec);
    d.audio.index = -1;
  }
  if (!d.video.codec && !d.audio.codec) {
    if (!options.sound) return fail("no video stream");
    return fail(options.pictures ? "no video or audio stream" : "no audio stream");
  }
  // The demuxer passes over the streams nobody decodes.
  for (unsigned i = 0; i < d.format->nb_streams; ++i)
    if (static_cast<int>(i) != d.video.index && static_cast<int>(i) != d.audio.index)
      d.format->streams[i]->discard = AVDISCARD_ALL;
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.packet || !d.frame) return fail("out of memory");
  return std::unique_ptr<MediaDecoder>(new MediaDecoder(std::move(impl)));
}

MediaDecoder::Item MediaDecoder::ReadNext(MediaPicture& picture, MediaSound& sound) {
  Impl& d = *impl_;
  const Item item = d.Next();
  if (item == Item::Picture) {
    Track& t = d.video;
    picture.clear();
    picture.time_ = d.Seconds(t, d.frame->best_effort_timestamp);
    const int64_t length = FrameDuration(d.frame);
    picture.duration_ = length > 0 ? static_cast<double>(length) * t.time_base : t.frame_interval;
    t.next_time = picture.time_ + picture.duration_;
    av_frame_move_ref(picture.frame_, d.frame);
  } else if (item == Item::Sound) {
    Track& t = d.audio;
    sound.clear();
    sound.time_ = d.Seconds(t, d.frame->best_effort_timestamp);
    if (d.frame->sample_rate > 0)
      t.next_time = sound.time_ + static_cast<double>(d.frame->nb_samples) / d.frame->sample_rate;
    av_frame_move_ref(sound.frame_, d.frame);
  }
  return item;
}

bool MediaDecoder::Read(MediaPicture& picture) {
  for (;;) {
    const Item item = ReadNext(picture, impl_->sound);
    if (item == Item::Picture) return true;
    if (item == Item::End) return false;
    impl_->sound.clear();
  }
}

bool MediaDecoder::Read(cv::Mat& rgba) {
  Impl& d = *impl_;
  while (Read(d.picture)) {
    const bool converted = d.converter.Convert(d.picture, rgba);
    d.picture.clear();
    if (converted) return true;
  }
  return false;
}

bool MediaDecoder::Rewind() {
  Impl& d = *impl_;
  const int index = d.video.codec ? d.video.index : d.audio.index;
  const AVStream* s = d.format->streams[index];
  const int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
  d.interruption.Arm();
  if (av_seek_frame(d.format, index, start, AVSEEK_FLAG_BACKWARD) < 0) {
    d.interruption.Arm();
    if (avformat_seek_file(d.format, -1, INT64_MIN, 0, 0, 0) < 0) return false;
  }
  d.Restart(0);
  return true;
}

bool MediaDecoder::Seek(double seconds) {
  Impl& d = *impl_;
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const int64_t origin = d.format->start_time != AV_NOPTS_VALUE ? d.format->start_time : 0;
  const int64_t target = origin + static_cast<int64_t>(std::llround(seconds * AV_TIME_BASE));
  d.interruption.Arm();
  if (avformat_seek_file(d.format, -1, INT64_MIN, target, target, 0) < 0) {
    d.interruption.Arm();
    if (av_seek_frame(d.format, -1, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  }
  d.Restart(seconds);
  return true;
}

int MediaDecoder::Width() const { return impl_->video.codec ? impl_->video.codec->width : 0; }
int MediaDecoder::Height() const { return impl_->video.codec ? impl_->video.codec->height : 0; }
bool MediaDecoder::HasPictures() const { return impl_->video.codec != nullptr; }
bool MediaDecoder::HasSound() const { return impl_->audio.codec != nullptr; }
double MediaDecoder::Duration() const {
  const int64_t d = impl_->format->duration;
  return d != AV_NOPTS_VALUE && d > 0 ? static_cast<double>(d) / AV_TIME_BASE : 0;
}
std::string MediaDecoder::InputError() const { return impl_->input_error; }
