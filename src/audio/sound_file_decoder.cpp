// FFmpeg demuxing, decoding and resampling of one sound file; converted frames wait in a small queue
// until a block asks for them.
#include "audio/sound_file_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

struct SoundFileDecoder::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int rate = 44100, channels = 2;
  // The converter is set up from the first decoded frame, whose layout is authoritative.
  int swr_format = -1, swr_rate = 0;
  AVChannelLayout swr_layout{};
  bool input_ended = false;  // the demuxer has no more packets; the decoder was told so
  bool drained = false;      // the decoder and the converter are empty
  std::vector<int16_t> queue;  // converted samples not handed out yet
  size_t queue_start = 0;

  ~Impl() {
    swr_free(&swr);
    av_channel_layout_uninit(&swr_layout);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  size_t QueuedFrames() const { return (queue.size() - queue_start) / static_cast<size_t>(channels); }

  bool SetupConverter(const AVFrame* f) {
    AVChannelLayout in_layout{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0) {
      av_channel_layout_default(&in_layout, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 1);
    } else if (av_channel_layout_copy(&in_layout, &f->ch_layout) < 0) {
      return false;
    }
    if (swr && swr_format == f->format && swr_rate == f->sample_rate &&
        av_channel_layout_compare(&swr_layout, &in_layout) == 0) {
      av_channel_layout_uninit(&in_layout);
      return true;
    }
    swr_free(&swr);
    AVChannelLayout out_layout{};
    av_channel_layout_default(&out_layout, channels);
    const int r = swr_alloc_set_opts2(&swr, &out_layout, AV_SAMPLE_FMT_S16, rate, &in_layout,
                                      static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out_layout);
    // A mono file is heard on both channels at its own level, not panned down by 3 dB.
    if (r >= 0 && in_layout.nb_channels == 1 && channels == 2) {
      static const double kBoth[2] = {1.0, 1.0};
      swr_set_matrix(swr, kBoth, 1);
    }
    if (r < 0 || swr_init(swr) < 0) {
      av_channel_layout_uninit(&in_layout);
      swr_free(&swr);
      return false;
    }
    av_channel_layout_uninit(&swr_layout);
    swr_layout = in_layout;
    swr_format = f->format;
    swr_rate = f->sample_rate;
    return true;
  }

  // Converts `f` (or, with null, what the converter still holds) onto the queue.
  bool Convert(const AVFrame* f) {
    if (!swr) return f == nullptr;
    const int in_samples = f ? f->nb_samples : 0;
    const int room = swr_get_out_samples(swr, in_samples);
    if (room < 0) return false;
    if (room == 0) return true;
    if (queue_start > 0) {
      queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queue_start));
      queue_start = 0;
    }
    const size_t old = queue.size();
    queue.resize(old + static_cast<size_t>(room) * channels);
    uint8_t* out = reinterpret_cast<uint8_t*>(queue.data() + old);
    const int got = swr_convert(swr, &out, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                in_samples);
    if (got < 0) {
      queue.resize(old);
      return false;
    }
    queue.resize(old + static_cast<size_t>(got) * channels);
    return true;
  }

  // Decodes until at least `frames` frames are queued or the file is drained; false on an error.
  bool Fill(size_t frames) {
    while (QueuedFrames() < frames && !drained) {
      int r = avcodec_receive_frame(codec, frame);
      if (r == 0) {
        const bool ok = SetupConverter(frame) && Convert(frame);
        av_frame_unref(frame);
        if (!ok) return false;
        continue;
      }
      if (r == AVERROR_EOF) {
        if (!Convert(nullptr)) return false;
        drained = true;
        break;
      }
      if (r != AVERROR(EAGAIN)) return false;
      if (input_ended) {  // the decoder wants input it cannot have: treat as drained
        drained = true;
        break;
      }
      r = av_read_frame(format, packet);
      if (r < 0) {
        input_ended = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) {
        r = avcodec_send_packet(codec, packet);
        // A damaged packet is skipped; the next may decode.
        (void)r;
      }
      av_packet_unref(packet);
    }
    return true;
  }
};

SoundFileDecoder::SoundFileDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SoundFileDecoder::~SoundFileDecoder() = default;

std::unique_ptr<SoundFileDecoder> SoundFileDecoder::Open(const std::string& path, int rate, int channels,
                                                         std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->rate = rate > 0 ? rate : 44100;
  impl->channels = channels > 0 ? channels : 1;
  auto fail = [&](const char* what) -> std::unique_ptr<SoundFileDecoder> {
    if (error) *error = what;
    return nullptr;
  };
  if (avformat_open_input(&impl->format, path.c_str(), nullptr, nullptr) < 0) return fail("cannot open the file");
  if (avformat_find_stream_info(impl->format, nullptr) < 0) return fail("cannot read the stream information");
  const AVCodec* decoder = nullptr;
  impl->stream = av_find_best_stream(impl->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (impl->stream < 0 || !decoder) return fail("no audio stream");
  impl->codec = avcodec_alloc_context3(decoder);
  if (!impl->codec) return fail("cannot allocate a decoder");
  if (avcodec_parameters_to_context(impl->codec, impl->format->streams[impl->stream]->codecpar) < 0)
    return fail("cannot configure the decoder");
  if (avcodec_open2(impl->codec, decoder, nullptr) < 0) return fail("cannot open the decoder");
  impl->packet = av_packet_alloc();
  impl->frame = av_frame_alloc();
  if (!impl->packet || !impl->frame) return fail("out of memory");
  return std::unique_ptr<SoundFileDecoder>(new SoundFileDecoder(std::move(impl)));
}

int SoundFileDecoder::Read(int16_t* out, int frames) {
  if (frames <= 0) return 0;
  Impl& d = *impl_;
  if (!d.Fill(static_cast<size_t>(frames))) return -1;
  const size_t n = std::min(static_cast<size_t>(frames), d.QueuedFrames());
  const size_t samples = n * static_cast<size_t>(d.channels);
  std::memcpy(out, d.queue.data() + d.queue_start, samples * sizeof(int16_t));
  d.queue_start += samples;
  if (d.queue_start == d.queue.size()) {
    d.queue.clear();
    d.queue_start = 0;
  }
  return static_cast<int>(n);
}

int SoundFileDecoder::Rewind() {
  Impl& d = *impl_;
  const int r = av_seek_frame(d.format, d.stream, 0, AVSEEK_FLAG_BACKWARD);
  if (r < 0 && avformat_seek_file(d.format, -1, INT64_MIN, 0, 0, 0) < 0) return -1;
  avcodec_flush_buffers(d.codec);
  // Samples the converter still holds belong to the old position.
  swr_free(&d.swr);
  av_channel_layout_uninit(&d.swr_layout);
  d.swr_format = -1;
  d.swr_rate = 0;
  d.queue.clear();
  d.queue_start = 0;
  d.input_ended = false;
  d.drained = false;
  return 0;
}

int SoundFileDecoder::FileChannels() const { return impl_->codec->ch_layout.nb_channels; }
int SoundFileDecoder::FileRate() const { return impl_->codec->sample_rate; }
