// The muxer's per-stream work with FFmpeg: one video and one audio output stream, each with its encoder
// context, frame and converter (picture scaler, or resampler plus audio FIFO for re-blocking).
// Only muxer.cpp, its tests and its benchmark include this header (it pulls in FFmpeg's headers).
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output/muxer.h"

// FFmpeg's error text for a return code.
std::string av_error_text(int code);

// Converts packed RGBA, BGRA or RGB pictures of any size into a frame of the encoder's format and size.
// Pictures of the output size going to I420 take OpenCV's conversion (the same BT.601 limited-range
// coefficients as the scaler); other sizes and formats take the scaler, made once and then reused.
// The scaler may read past the last pixel of a picture (seen at 45x21 RGBA): pictures handed to
// convert() need this many readable bytes after their last row.
inline size_t picture_padding(int stride) { return static_cast<size_t>(stride) + 64; }

class PictureConverter {
 public:
  PictureConverter() = default;
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;
  bool convert(const uint8_t* pixels, int width, int height, int stride, PixelOrder order, AVFrame* out);

 private:
  SwsContext* scaler_ = nullptr;  // sws_getCachedContext remakes it only when a size or format changes
  cv::Mat i420_;                  // same-size conversions to I420 go through OpenCV, about 3x faster
};

// What both streams share: the stream, its encoder context, the frame in encoder format and the packet.
struct OutputStream {
  OutputStream() = default;
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  AVStream* stream = nullptr;
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int64_t next_pts = 0;       // in the encoder's time base
  bool ended = false;         // the encoder reported the end of its stream
  std::string encoder_name;   // the encoder actually opened (after any fallback)
  std::string fallback_note;  // why a requested encoder was replaced, empty when it was not
};

struct VideoStreamParams {
  std::string codec;  // encoder or codec name; empty: the container's default
  int width = 0, height = 0;
  int frame_rate = 25;  // whole frames per second: the time base is 1/frame_rate...
  int time_base_den = 0;  // ...unless this is set (1/1000: pictures at their own times), when the
                          // encoder takes it (MPEG-1 and MPEG-2 take only their standard rates)
  bool prefer_hardware = false;
  bool live = true;     // live encodes use the fast preset; file encodes keep the encoder's default
  bool network = false; // network outputs are also tuned for low latency
  std::vector<std::pair<std::string, std::string>> options;
};

// A picture in an encoder's pixel format and size in one buffer of contiguous planes: the frame cycle
// converts its picture into one, and the encoding thread copies it into the encoder's frame, so that
// the straight RGBA picture is never copied whole between the threads.
struct EncoderPicture {
  EncoderPicture();
  ~EncoderPicture();
  EncoderPicture(const EncoderPicture&) = delete;
  EncoderPicture& operator=(const EncoderPicture&) = delete;
  // Makes the buffer fit a picture of this format and size; false when it cannot.
  bool Shape(int format, int width, int height);
  // Copies the picture into `frame`, which has the same format and size.
  bool CopyInto(AVFrame* frame) const;

  AVFrame* view = nullptr;  // format, size and planes (into `buffer`); owns no buffer of its own
  std::vector<uint8_t> buffer;
};

struct VideoStream : OutputStream {
  PictureConverter converter;
  bool has_picture = false;  // the frame holds a converted picture (or black)
};

struct AudioStreamParams {
  std::string codec;
  int sample_rate = 44100;  // of the input
  int channels = 2;         // of the input: 1 or 2
  int output_rate = 0;      // wanted for the encoder; 0: the input's
  bool network = false;
};

struct AudioStream : OutputStream {
  ~AudioStream();
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;  // resampled samples waiting for a whole encoder frame
  int input_rate = 0;
  int input_channels = 0;
  int chunk = 1024;             // samples per encoder frame
  bool small_last_frame = false;
  uint8_t** scratch = nullptr;  // resampler output, grown only when a block is larger than before
  int scratch_samples = 0;
};

// Adds a stream to the container and opens its encoder (falling back from an unusable hardware encoder
// to the software encoder of the same codec). False with *error set on failure.
bool add_video_stream(AVFormatContext* container, VideoStream* video, const VideoStreamParams& params,
                      std::string* error);
bool add_audio_stream(AVFormatContext* container, AudioStream* audio, const AudioStreamParams& params,
                      std::string* error);

// Sends `frame` (null: flush) and writes every packet the encoder returns into the container.
// Returns 0 when the encoder wants more input, 1 at the end of its stream, -1 on an error (*error set).
int write_frame(AVFormatContext* container, OutputStream* out, AVFrame* frame, std::string* error);

// Fills the video frame with black (for the time before a first picture).
bool fill_black(VideoStream* video);
// Sends the video frame with the next presentation time. Result as write_frame.
int write_video_frame(AVFormatContext* container, VideoStream* video, std::string* error);

// Resamples `frames` interleaved 16-bit input frames, queues them and encodes every whole encoder frame.
// Returns 0, or -1 on an error.
int write_audio_frame(AVFormatContext* container, AudioStream* audio, const int16_t* block, int frames,
                      std::string* error);
// Drains the resampler and the FIFO (the last frame padded with silence when the encoder needs whole
// frames), then flushes the encoder.
int flush_audio(AVFormatContext* container, AudioStream* audio, std::string* error);
