// The muxer's per-stream work: choosing and opening encoders (with the software fallback), converting
// pictures and sound into the encoders' formats, re-blocking sound to each encoder's frame size, and
// writing packets into the container. Callers serialise all of it under the muxer's encode lock.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "output/muxer_streams.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>

#include "output/codec_names.h"

// Turns an FFmpeg error code into its message for the texts below; the zeroed buffer keeps the
// result terminated.
std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

namespace {

// The floor for the video bit rate in configure_video, in bits a second.
constexpr int64_t kMinVideoBitRate = 400000;

// Maps the picture's byte order to the swscale input format; rgba, and any value outside the enum,
// leaves the switch and gets RGBA.
AVPixelFormat input_format(PixelOrder order) {
  switch (order) {
    case PixelOrder::bgra: return AV_PIX_FMT_BGRA;
    case PixelOrder::rgb: return AV_PIX_FMT_RGB24;
    case PixelOrder::rgba: break;
  }
  return AV_PIX_FMT_RGBA;
}

// The encoder to try first for `codec` (an encoder or codec name; empty: `default_id`), and the
// software encoder to fall back on; null when neither exists.
const AVCodec* choose_encoder(const std::string& codec, AVCodecID default_id, bool prefer_hardware,
                              const AVCodec** fallback) {
  // A name that is not an encoder is looked up as a codec name through codec_by_name. If that
  // gives no codec, both results are null, and the caller reports that no encoder was found. The
  // fallback is still set when the named encoder exists, so a failed open can retry with the
  // software encoder.
  const AVCodec* named = codec.empty() ? nullptr : avcodec_find_encoder_by_name(codec.c_str());
  AVCodecID id = default_id;
  if (named) {
    id = named->id;
  } else if (!codec.empty()) {
    id = static_cast<AVCodecID>(codec_by_name(codec));
    if (id == AV_CODEC_ID_NONE) return *fallback = nullptr;
  }
  const std::string software = software_encoder_for(id);
  *fallback = software.empty() ? nullptr : avcodec_find_encoder_by_name(software.c_str());
  // An encoder given by name is used as is, even when hardware preference is off.
  if (named) return named;
  // Hardware is tried only when no encoder was named, and only for H.264 when FFmpeg has
  // h264_nvenc.
  if (prefer_hardware && id == AV_CODEC_ID_H264)
    if (const AVCodec* hardware = avcodec_find_encoder_by_name("h264_nvenc")) return hardware;
  // Otherwise the software encoder, or FFmpeg's default encoder for the codec when there is no
  // software name.
  return *fallback ? *fallback : avcodec_find_encoder(id);
}

// False when the context has no private options at all, so av_opt_set is not aimed at a missing
// object.
bool has_private_option(AVCodecContext* context, const char* name) {
  return context->priv_data && av_opt_find(context->priv_data, name, nullptr, 0, 0);
}

void configure_video(AVCodecContext* c, const AVCodec* codec, const VideoStreamParams& p, bool global_header) {
  c->codec_id = codec->id;
  // For example, 1920x1080 gives 49,766,400 bits; at 25 fps times 25 over 1024 that is 1,215,000
  // bit/s. 640x480 at 25 fps gives 180,000 and is raised to the 400,000 floor.
  const int32_t bits_per_picture = static_cast<int32_t>(static_cast<uint32_t>(p.width) * p.height * 24u);
  // 24 bits a pixel compressed 1024 times; small pictures get a floor, as below it encoders give flat
  // grey for black and libx264 refuses to open.
  c->bit_rate = std::max<int64_t>(kMinVideoBitRate, static_cast<int64_t>(bits_per_picture) * p.frame_rate / 1024);
  c->width = p.width;
  c->height = p.height;
  // A positive time_base_den gives stamps finer than the frame grid; otherwise one tick is one
  // frame.
  c->time_base = AVRational{1, p.time_base_den > 0 ? p.time_base_den : p.frame_rate};
  c->framerate = AVRational{p.frame_rate, 1};
  c->gop_size = 30;
  // The first pixel format the encoder lists, or YUV420P when it lists none.
  c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  if (c->codec_id == AV_CODEC_ID_MPEG2VIDEO) c->max_b_frames = 2;
  if (c->codec_id == AV_CODEC_ID_MPEG1VIDEO) c->mb_decision = 2;
  // Containers that want global headers need the encoder to put its headers in extradata.
  if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Only live outputs get the speed settings below; file mode keeps each encoder's defaults.
  if (!p.live) return;
  const std::string name = codec->name;
  // The preset is set only when the encoder really has that private option.
  if ((name == "libx264" || name == "libx265") && has_private_option(c, "preset")) {
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    if (p.network) av_opt_set(c->priv_data, "tune", "zerolatency", 0);
  } else if (name == "libvpx" || name == "libvpx-vp9") {
    av_opt_set(c->priv_data, "deadline", "realtime", 0);
    av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
    if (name == "libvpx-vp9") av_opt_set_int(c->priv_data, "row-mt", 1, 0);
  }
}

// Allocates the context into v->context, configures it and opens it with the extra options.
// Options the encoder does not consume stay in the dictionary and are dropped. On failure the
// context is freed, so v->context is null again.
int open_video_encoder(VideoStream* v, const AVCodec* codec, const VideoStreamParams& p, bool global_header) {
  v->context = avcodec_alloc_context3(codec);
  if (!v->context) return AVERROR(ENOMEM);
  configure_video(v->context, codec, p, global_header);
  AVDictionary* options = nullptr;
  for (const auto& option : p.options) av_dict_set(&options, option.first.c_str(), option.second.c_str(), 0);
  int result = avcodec_open2(v->context, codec, &options);
  av_dict_free(&options);
  if (result < 0) avcodec_free_context(&v->context);
  // A single retry: the copy has time_base_den 0, so this condition cannot hold a second time.
  if (result < 0 && p.time_base_den > 0 && p.time_base_den != p.frame_rate) {
    // An encoder that takes only frame-rate time bases: the pictures then go on the frame grid.
    VideoStreamParams grid = p;
    grid.time_base_den = 0;
    return open_video_encoder(v, codec, grid, global_header);
  }
  return result;
}

// Picks the wanted rate if the encoder lists it, else the smallest listed rate above it, else the
// highest listed one. For example, with a list of 48000 and 44100, wanted 22050 gives 44100 and
// wanted 96000 gives 48000. With no list, any rate is accepted. The list ends with 0.
int pick_sample_rate(const AVCodec* codec, int wanted) {
  if (!codec->supported_samplerates) return wanted;
  int above = 0, highest = 0;
  for (const int* rate = codec->supported_samplerates; *rate; ++rate) {
    if (*rate == wanted) return wanted;
    if (*rate > wanted && (above == 0 || *rate < above)) above = *rate;
    if (*rate > highest) highest = *rate;
  }
  return above ? above : highest;
}

// Starts from the default layout for one or two channels and keeps it if the encoder lists it.
// Otherwise it takes stereo if listed, else the first listed layout. The list ends at an entry
// with no channels.
void pick_layout(const AVCodec* codec, int channels, AVChannelLayout* layout) {
  av_channel_layout_default(layout, channels == 1 ? 1 : 2);
  if (!codec->ch_layouts) return;
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  bool has_stereo = false;
  for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
    if (!av_channel_layout_compare(l, layout)) return;
    if (!av_channel_layout_compare(l, &stereo)) has_stereo = true;
  }
  av_channel_layout_uninit(layout);
  av_channel_layout_copy(layout, has_stereo ? &stereo : &codec->ch_layouts[0]);
}

// The time base of one over the chosen rate makes a frame's pts a count of output samples. Unlike
// video, no extra options are passed.
int open_audio_encoder(AudioStream* a, const AVCodec* codec, const AudioStreamParams& p, bool global_header) {
  AVCodecContext* c = a->context = avcodec_alloc_context3(codec);
  if (!c) return AVERROR(ENOMEM);
  c->codec_id = codec->id;
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  c->bit_rate = 128000;
  c->sample_rate = pick_sample_rate(codec, p.output_rate > 0 ? p.output_rate : p.sample_rate);
  pick_layout(codec, p.channels, &c->ch_layout);
  c->time_base = AVRational{1, c->sample_rate};
  if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int result = avcodec_open2(c, codec, nullptr);
  if (result < 0) avcodec_free_context(&a->context);
  return result;
}

// Frees the single sample block held in scratch[0] before the pointer array, and zeroes the
// capacity so the next reserve allocates again.
void free_scratch(AudioStream* a) {
  if (a->scratch) av_freep(&a->scratch[0]);
  av_freep(&a->scratch);
  a->scratch_samples = 0;
}

// Room for `samples` resampled samples in the scratch buffer (reallocated only to grow).
bool reserve_scratch(AudioStream* a, int samples) {
  // Old contents are dropped, not kept. For example, 4096 samples gives a capacity of 4096 + 2048
  // + 256 = 6400, so needs that grow slowly do not reallocate on every block.
  if (samples <= a->scratch_samples) return true;
  free_scratch(a);
  const int capacity = samples + samples / 2 + 256;
  if (av_samples_alloc_array_and_samples(&a->scratch, nullptr, a->context->ch_layout.nb_channels, capacity,
                                         a->context->sample_fmt, 0) < 0)
    return false;
  a->scratch_samples = capacity;
  return true;
}

// Takes `samples` from the FIFO into the frame (padded with silence up to `padded_to`) and encodes it.
int encode_from_fifo(AVFormatContext* container, AudioStream* a, int samples, int padded_to, std::string* error) {
  AVFrame* frame = a->frame;
  // The encoder may still hold a reference to the previous buffer of this reused frame, so it is
  // made writable before the FIFO is read into it.
  if (av_frame_make_writable(frame) < 0) {
    *error = "Error making an audio frame writable";
    return -1;
  }
  const int read = av_audio_fifo_read(a->fifo, reinterpret_cast<void**>(frame->data), samples);
  if (read < samples) {
    *error = "Error reading the audio FIFO";
    return -1;
  }
  int total = samples;
  // Used by the flush for encoders that accept only full frames. With a chunk of 1024 and 300
  // samples left, 724 samples of silence are added.
  if (padded_to > samples) {
    av_samples_set_silence(frame->data, samples, padded_to - samples, a->context->ch_layout.nb_channels,
                           a->context->sample_fmt);
    total = padded_to;
  }
  frame->nb_samples = total;
  // Stamps count samples at the encoder's rate, so the next frame starts right after this one,
  // padding included.
  frame->pts = a->next_pts;
  a->next_pts += total;
  return write_frame(container, a, frame, error) < 0 ? -1 : 0;
}

}  // namespace

// Frees the cached scaler built by the slow path of convert.
PictureConverter::~PictureConverter() { sws_freeContext(scaler_); }

bool PictureConverter::convert(const uint8_t* pixels, int width, int height, int stride, PixelOrder order,
                               AVFrame* out) {
  // A null picture, a null frame or an empty size reports failure without touching the frame.
  if (!pixels || width <= 0 || height <= 0 || !out) return false;
  // The fast path runs only when no scaling is needed and the output is YUV420P with even sides,
  // which I420 needs. Anything else goes through swscale below.
  if (width == out->width && height == out->height && out->format == AV_PIX_FMT_YUV420P && width % 2 == 0 &&
      height % 2 == 0) {
    // Wraps the caller's pixels without copying; the const_cast only satisfies the cv::Mat
    // constructor, and the picture is read only.
    const cv::Mat picture(height, width, order == PixelOrder::rgb ? CV_8UC3 : CV_8UC4, const_cast<uint8_t*>(pixels),
                          static_cast<size_t>(stride));
    const int code = order == PixelOrder::rgb    ? cv::COLOR_RGB2YUV_I420
                     : order == PixelOrder::bgra ? cv::COLOR_BGRA2YUV_I420
                                                 : cv::COLOR_RGBA2YUV_I420;
    // Planes that follow each other without gaps take the conversion's result directly.
    const size_t luma = static_cast<size_t>(width) * height, chroma = luma / 4;
    // True when the frame's three planes are laid out exactly as I420: Y, then U, then V, with no
    // row padding.
    const bool contiguous = out->linesize[0] == width && out->linesize[1] == width / 2 &&
                            out->linesize[2] == width / 2 && out->data[1] == out->data[0] + luma &&
                            out->data[2] == out->data[1] + chroma;
    try {
      if (contiguous) {
        // I420 as one block: for 640x480 it has 720 rows of 640 bytes, a 307,200-byte Y plane,
        // then 76,800 bytes each for U and V.
        cv::Mat planes(height * 3 / 2, width, CV_8UC1, out->data[0]);
        cv::cvtColor(picture, planes, code);
        // cvtColor reallocates a destination that does not fit, so the frame is filled only if the
        // result stayed in its buffer.
        return planes.data == out->data[0];
      }
      // i420_ is a reused member buffer; the planes are then copied out row by row to honour the
      // frame's line sizes.
      cv::cvtColor(picture, i420_, code);
    } catch (const cv::Exception&) {
      return false;
    }
    const uint8_t* y = i420_.data;
    const uint8_t* u = y + static_cast<size_t>(width) * height;
    const uint8_t* v = u + static_cast<size_t>(width / 2) * (height / 2);
    av_image_copy_plane(out->data[0], out->linesize[0], y, width, width, height);
    av_image_copy_plane(out->data[1], out->linesize[1], u, width / 2, width / 2, height / 2);
    av_image_copy_plane(out->data[2], out->linesize[2], v, width / 2, width / 2, height / 2);
    return true;
  }
  // The cached context is reused while the sizes and formats stay the same. It scales and converts
  // to any encoder format.
  scaler_ = sws_getCachedContext(scaler_, width, height, input_format(order), out->width, out->height,
                                 static_cast<AVPixelFormat>(out->format), SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler_) return false;
  const uint8_t* planes[1] = {pixels};
  const int strides[1] = {stride};
  // Success means every output row was produced.
  return sws_scale(scaler_, planes, strides, 0, height, out->data, out->linesize) == out->height;
}

EncoderPicture::EncoderPicture() : view(av_frame_alloc()) {}

EncoderPicture::~EncoderPicture() { av_frame_free(&view); }

// Sizes the picture's own buffer for a format and size and points view's planes into it. With
// align 1 the rows are packed, so each line size is the plane width. The 64 extra bytes are
// padding past the end, as in YUV420P 640x480: 460,800 + 64.
bool EncoderPicture::Shape(int format, int width, int height) {
  if (!view || width <= 0 || height <= 0) return false;
  // A matching shape with a buffer already allocated is kept, so repeated pictures of one size
  // never reallocate. The first call always allocates, because its buffer is empty.
  if (view->format == format && view->width == width && view->height == height && !buffer.empty()) return true;
  const AVPixelFormat f = static_cast<AVPixelFormat>(format);
  const int size = av_image_get_buffer_size(f, width, height, 1);
  if (size <= 0) return false;
  buffer.assign(static_cast<size_t>(size) + 64, 0);
  // Reallocating the vector moves the data, so the plane pointers are set again here, after every
  // assign.
  if (av_image_fill_arrays(view->data, view->linesize, buffer.data(), f, width, height, 1) < 0) {
    buffer.clear();
    return false;
  }
  view->format = format;
  view->width = width;
  view->height = height;
  return true;
}

// Copies only between equal formats and sizes, row by row, so the two sides may have different
// line sizes.
bool EncoderPicture::CopyInto(AVFrame* frame) const {
  if (!view || buffer.empty() || !frame || frame->format != view->format || frame->width != view->width ||
      frame->height != view->height)
    return false;
  av_image_copy(frame->data, frame->linesize, const_cast<const uint8_t**>(view->data), view->linesize,
                static_cast<AVPixelFormat>(view->format), view->width, view->height);
  return true;
}

OutputStream::~OutputStream() {
  avcodec_free_context(&context);
  av_frame_free(&frame);
  av_packet_free(&packet);
}

AudioStream::~AudioStream() {
  swr_free(&resampler);
  if (fifo) av_audio_fifo_free(fifo);
  free_scratch(this);
}

// The default codec comes from the container. The stream is added before the encoder opens, so on
// failure the caller keeps partial objects in v, and the destructors free them.
bool add_video_stream(AVFormatContext* container, VideoStream* v, const VideoStreamParams& p, std::string* error) {
  const AVCodec* fallback = nullptr;
  const AVCodec* codec = choose_encoder(p.codec, container->oformat->video_codec, p.prefer_hardware, &fallback);
  if (!codec) {
    *error = "Could not find encoder for '" + (p.codec.empty() ? std::string("default") : p.codec) + "'";
    return false;
  }
  v->stream = avformat_new_stream(container, nullptr);
  v->packet = av_packet_alloc();
  v->frame = av_frame_alloc();
  if (!v->stream || !v->packet || !v->frame) {
    *error = "Could not allocate stream";
    return false;
  }
  const bool global_header = container->oformat->flags & AVFMT_GLOBALHEADER;
  int result = open_video_encoder(v, codec, p, global_header);
  // One retry with the software encoder. The note records why, for the status messages.
  if (result < 0 && fallback && fallback != codec) {
    v->fallback_note = std::string("Encoder ") + codec->name + " could not be opened (" + av_error_text(result) +
                       "): using " + fallback->name;
    codec = fallback;
    result = open_video_encoder(v, codec, p, global_header);
  }
  if (result < 0) {
    *error = "Could not open video codec: " + av_error_text(result);
    return false;
  }
  v->encoder_name = codec->name;
  // The frame takes its shape from the opened context, which is what write_frame sends into.
  v->frame->format = v->context->pix_fmt;
  v->frame->width = v->context->width;
  v->frame->height = v->context->height;
  if (av_frame_get_buffer(v->frame, 0) < 0) {
    *error = "Could not allocate frame data.";
    return false;
  }
  // The container may change the stream time base when it writes its header, which is why
  // write_frame rescales each packet.
  v->stream->time_base = v->context->time_base;
  v->stream->avg_frame_rate = v->context->framerate;
  if (avcodec_parameters_from_context(v->stream->codecpar, v->context) < 0) {
    *error = "Could not copy the stream parameters";
    return false;
  }
  return true;
}

bool add_audio_stream(AVFormatContext* container, AudioStream* a, const AudioStreamParams& p, std::string* error) {
  const AVCodec* fallback = nullptr;
  // Sound never prefers hardware.
  const AVCodec* codec = choose_encoder(p.codec, container->oformat->audio_codec, false, &fallback);
  if (!codec) {
    *error = "Could not find encoder for '" + (p.codec.empty() ? std::string("default") : p.codec) + "'";
    return false;
  }
  a->stream = avformat_new_stream(container, nullptr);
  a->packet = av_packet_alloc();
  a->frame = av_frame_alloc();
  if (!a->stream || !a->packet || !a->frame) {
    *error = "Could not allocate stream";
    return false;
  }
  const bool global_header = container->oformat->flags & AVFMT_GLOBALHEADER;
  int result = open_audio_encoder(a, codec, p, global_header);
  if (result < 0 && fallback && fallback != codec) {
    a->fallback_note = std::string("Encoder ") + codec->name + " could not be opened (" + av_error_text(result) +
                       "): using " + fallback->name;
    codec = fallback;
    result = open_audio_encoder(a, codec, p, global_header);
  }
  if (result < 0) {
    *error = "Could not open audio codec: " + av_error_text(result);
    return false;
  }
  AVCodecContext* c = a->context;
  a->encoder_name = codec->name;
  a->input_rate = p.sample_rate;
  a->input_channels = p.channels == 1 ? 1 : 2;
  // Encoders without a fixed frame size get blocks of 1024 samples. Fixed-size ones get exactly
  // their frame size.
  const bool variable = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c->frame_size <= 0;
  a->chunk = variable ? 1024 : c->frame_size;
  // Whether the last partial block may be sent short; if not, flush_audio pads it with silence to
  // a full chunk.
  a->small_last_frame = variable || (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
  a->frame->format = c->sample_fmt;
  a->frame->sample_rate = c->sample_rate;
  a->frame->nb_samples = a->chunk;
  if (av_channel_layout_copy(&a->frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(a->frame, 0) < 0) {
    *error = "Error allocating an audio frame";
    return false;
  }
  AVChannelLayout in_layout;
  av_channel_layout_default(&in_layout, a->input_channels);
  // Converts interleaved 16-bit samples at the input rate and channel count into the encoder's
  // sample format, rate and layout.
  result = swr_alloc_set_opts2(&a->resampler, &c->ch_layout, c->sample_fmt, c->sample_rate, &in_layout,
                               AV_SAMPLE_FMT_S16, p.sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in_layout);
  if (result < 0 || !a->resampler) {
    *error = "Could not allocate resampler context";
    return false;
  }
  if ((result = swr_init(a->resampler)) < 0) {
    *error = "Failed to initialize the resampling context: " + av_error_text(result);
    return false;
  }
  // The FIFO starts with room for four chunks, and writes grow it.
  a->fifo = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, a->chunk * 4);
  if (!a->fifo || !reserve_scratch(a, 4096)) {
    *error = "Error allocating an audio buffer";
    return false;
  }
  a->stream->time_base = AVRational{1, c->sample_rate};
  if (avcodec_parameters_from_context(a->stream->codecpar, c) < 0) {
    *error = "Could not copy the stream parameters";
    return false;
  }
  return true;
}

// Sends a frame (null starts the flush) and writes every packet the encoder has ready. It returns
// 0 when the encoder wants more input, 1 once the encoder has ended (later calls then do nothing),
// and -1 with the error text.
int write_frame(AVFormatContext* container, OutputStream* out, AVFrame* frame, std::string* error) {
  if (out->ended) return 1;
  int result = avcodec_send_frame(out->context, frame);
  if (result == AVERROR_EOF) return out->ended = true, 1;
  if (result < 0) {
    *error = "Error sending a frame to the encoder: " + av_error_text(result);
    return -1;
  }
  for (;;) {
    result = avcodec_receive_packet(out->context, out->packet);
    if (result == AVERROR(EAGAIN)) return 0;
    if (result == AVERROR_EOF) return out->ended = true, 1;
    if (result < 0) {
      *error = "Error encoding a frame: " + av_error_text(result);
      return -1;
    }
    // Packets carry the encoder's time base and are rescaled to the stream's before the
    // interleaved write.
    av_packet_rescale_ts(out->packet, out->context->time_base, out->stream->time_base);
    out->packet->stream_index = out->stream->index;
    result = av_interleaved_write_frame(container, out->packet);
    if (result < 0) {
      // The packet is unreferenced before the error returns, so the reused packet starts empty on
      // the next call.
      av_packet_unref(out->packet);
      *error = "Error while writing output packet: " + av_error_text(result);
      return -1;
    }
  }
}

bool fill_black(VideoStream* v) {
  // Scaling a tiny black picture up gives the right black in any encoder format and range.
  static const uint8_t black[2 * 2 * 4] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  // The 2x2 picture never matches the frame's size, so it always goes through the swscale path.
  // The frame is made writable first because the encoder may still reference it.
  return av_frame_make_writable(v->frame) >= 0 && v->converter.convert(black, 2, 2, 8, PixelOrder::rgba, v->frame);
}

int write_video_frame(AVFormatContext* container, VideoStream* v, std::string* error) {
  // Each written picture advances the stamp by one tick of the encoder's time base.
  v->frame->pts = v->next_pts++;
  return write_frame(container, v, v->frame, error);
}

int write_audio_frame(AVFormatContext* container, AudioStream* a, const int16_t* block, int frames,
                      std::string* error) {
  // No sound stream, or an encoder that has already ended, makes this a no-op.
  if (!a->context || a->ended) return 0;
  // An upper bound on what the resampler may return for this input, buffered samples included.
  const int room = swr_get_out_samples(a->resampler, frames);
  if (room < 0 || !reserve_scratch(a, room)) {
    *error = "Error allocating an audio buffer";
    return -1;
  }
  const uint8_t* input[1] = {reinterpret_cast<const uint8_t*>(block)};
  // A null block drains the samples the resampler still holds.
  const int converted = swr_convert(a->resampler, a->scratch, a->scratch_samples, block ? input : nullptr,
                                    block ? frames : 0);
  if (converted < 0) {
    *error = "Error while converting audio: " + av_error_text(converted);
    return -1;
  }
  if (converted > 0 && av_audio_fifo_write(a->fifo, reinterpret_cast<void**>(a->scratch), converted) < converted) {
    *error = "Error writing the audio FIFO";
    return -1;
  }
  // Only whole chunks are encoded; the rest waits in the FIFO. For example, with a chunk of 1024,
  // 500 waiting and 1100 converted, one frame is written and 576 samples stay.
  while (av_audio_fifo_size(a->fifo) >= a->chunk)
    if (encode_from_fifo(container, a, a->chunk, 0, error) < 0) return -1;
  return 0;
}

// The order matters: first drain the resampler into the FIFO, then encode the remainder (short or
// padded to a chunk), and last send the null frame that flushes the encoder.
int flush_audio(AVFormatContext* container, AudioStream* a, std::string* error) {
  if (!a->context) return 0;
  if (write_audio_frame(container, a, nullptr, 0, error) < 0) return -1;
  const int left = av_audio_fifo_size(a->fifo);
  if (left > 0 && encode_from_fifo(container, a, left, a->small_last_frame ? 0 : a->chunk, error) < 0) return -1;
  return write_frame(container, a, nullptr, error) < 0 ? -1 : 0;
}
