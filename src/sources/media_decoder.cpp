// FFmpeg demuxing and decoding of a media file's video stream, with one swscale conversion from the
// decoder's pixel format into the caller's RGBA buffer.
#include "sources/media_decoder.h"

#include <opencv2/core/mat.hpp>

#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kLargestSide = 16384;  // no frame the program handles is larger

}  // namespace

MediaPicture::MediaPicture() : frame_(av_frame_alloc()) {}
MediaPicture::~MediaPicture() { av_frame_free(&frame_); }
bool MediaPicture::empty() const { return !frame_ || !frame_->buf[0]; }
void MediaPicture::swap(MediaPicture& other) noexcept { std::swap(frame_, other.frame_); }
void MediaPicture::clear() {
  if (frame_) av_frame_unref(frame_);
}

RgbaConverter::~RgbaConverter() { sws_freeContext(sws_); }

bool RgbaConverter::Convert(const MediaPicture& picture, cv::Mat& rgba) {
  if (picture.empty()) return false;
  const AVFrame* frame = picture.frame_;
  const int w = frame->width, h = frame->height;
  if (w < 1 || h < 1 || w > kLargestSide || h > kLargestSide) return false;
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

struct MediaDecoder::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool input_ended = false;  // the demuxer has no more packets; the decoder was told so
  bool drained = false;      // the decoder gave its last picture

  ~Impl() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  // The next decoded picture in `frame`; false at the end or when nothing more can be decoded.
  bool Next() {
    int errors = 0;
    while (!drained) {
      int r = avcodec_receive_frame(codec, frame);
      if (r == 0) return true;
      if (r == AVERROR_EOF) break;
      // A picture that fails to decode is passed over; a long run of them ends the file.
      if (r != AVERROR(EAGAIN) && ++errors > 100) break;
      if (input_ended && r == AVERROR(EAGAIN)) break;  // the decoder wants input it cannot have
      r = av_read_frame(format, packet);
      if (r < 0) {
        input_ended = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      // A damaged packet is skipped; the next one may decode.
      if (packet->stream_index == stream) (void)avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
    drained = true;
    return false;
  }

  MediaPicture picture;  // what Read(cv::Mat&) decodes into
  RgbaConverter converter;
};

MediaDecoder::MediaDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaDecoder::~MediaDecoder() = default;

std::unique_ptr<MediaDecoder> MediaDecoder::Open(const std::string& path, std::string* error) {
  auto impl = std::make_unique<Impl>();
  auto fail = [&](const char* what) -> std::unique_ptr<MediaDecoder> {
    if (error) *error = what;
    return nullptr;
  };
  if (avformat_open_input(&impl->format, path.c_str(), nullptr, nullptr) < 0) return fail("cannot open the file");
  if (avformat_find_stream_info(impl->format, nullptr) < 0) return fail("cannot read the stream information");
  const AVCodec* decoder = nullptr;
  impl->stream = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (impl->stream < 0 || !decoder) return fail("no video stream");
  const AVCodecParameters* parameters = impl->format->streams[impl->stream]->codecpar;
  if (parameters->width < 1 || parameters->height < 1 || parameters->width > kLargestSide ||
      parameters->height > kLargestSide)
    return fail("unusable picture size");
  impl->codec = avcodec_alloc_context3(decoder);
  if (!impl->codec) return fail("cannot allocate a decoder");
  if (avcodec_parameters_to_context(impl->codec, parameters) < 0) return fail("cannot configure the decoder");
  impl->codec->thread_count = 0;  // as many as the machine has
  if (avcodec_open2(impl->codec, decoder, nullptr) < 0) return fail("cannot open the decoder");
  impl->packet = av_packet_alloc();
  impl->frame = av_frame_alloc();
  if (!impl->packet || !impl->frame) return fail("out of memory");
  return std::unique_ptr<MediaDecoder>(new MediaDecoder(std::move(impl)));
}

bool MediaDecoder::Read(MediaPicture& picture) {
  Impl& d = *impl_;
  // A picture of an unusable size is passed over, as a damaged packet is.
  while (d.Next()) {
    if (d.frame->width >= 1 && d.frame->height >= 1 && d.frame->width <= kLargestSide &&
        d.frame->height <= kLargestSide) {
      picture.clear();
      av_frame_move_ref(picture.frame_, d.frame);
      return true;
    }
    av_frame_unref(d.frame);
  }
  return false;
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
  const AVStream* s = d.format->streams[d.stream];
  const int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
  if (av_seek_frame(d.format, d.stream, start, AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(d.format, -1, INT64_MIN, 0, 0, 0) < 0)
    return false;
  avcodec_flush_buffers(d.codec);
  d.input_ended = false;
  d.drained = false;
  return true;
}

int MediaDecoder::Width() const { return impl_->codec->width; }
int MediaDecoder::Height() const { return impl_->codec->height; }
