// The encoder and muxer: opening the output, the live feeding from the frame cycle and the mixer (the
// sound clock paces the pictures), the video-only encoding thread, the file-mode encode of raw
// recordings, and finishing. Failures mark only this output failed and are reported, never exit.
#include "output/muxer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "audio/audio_constants.h"
#include "output/codec_names.h"
#include "output/ffmpeg_log.h"
#include "output/muxer_streams.h"
#include "output/mov_defragment.h"
#include "output/raw_video.h"

namespace {

int even_size(int size) { return std::max(2, size & ~1); }

int bytes_per_pixel(PixelOrder order) { return order == PixelOrder::rgb ? 3 : 4; }

}  // namespace

struct Muxer::Streams {
  ~Streams() {
    if (container && container->pb && !(container->oformat->flags & AVFMT_NOFILE)) avio_closep(&container->pb);
    avformat_free_context(container);
  }
  AVFormatContext* container = nullptr;
  VideoStream video;
  AudioStream audio;
  bool video_added = false;
  bool audio_added = false;
  bool header_written = false;
};

// The raw recordings read by file mode (layouts in raw_video.h).
struct Muxer::FileInput {
  UniqueFd video;
  UniqueFd audio;
  RawVideoHeader video_header;
  RawAudioHeader audio_header;
  bool has_audio = false;
};

Muxer::Muxer(bool file_mode, MuxerStatus status, MuxerProgress progress)
    : file_mode_(file_mode), status_(std::move(status)), progress_(std::move(progress)) {
  ffmpeg_log_install();
}

Muxer::~Muxer() {
  if (open_) FinishMux();
}

std::string Muxer::error() const {
  std::lock_guard<std::mutex> lock(encode_mutex_);
  return error_;
}

std::string Muxer::video_encoder() const {
  std::lock_guard<std::mutex> lock(encode_mutex_);
  return streams_ ? streams_->video.encoder_name : video_encoder_;
}

std::string Muxer::audio_encoder() const {
  std::lock_guard<std::mutex> lock(encode_mutex_);
  return streams_ ? streams_->audio.encoder_name : audio_encoder_;
}

int64_t Muxer::video_frames() const { return video_frames_; }
int64_t Muxer::audio_samples() const { return audio_samples_; }

void Muxer::fail(const std::string& message) {
  if (error_.empty()) error_ = message;
  failed_ = true;
  stop_ = true;
}

void Muxer::report_failure() {
  std::string message;
  {
    std::lock_guard<std::mutex> lock(encode_mutex_);
    if (!failed_ || error_reported_) return;
    error_reported_ = true;
    message = "Error: " + error_;
  }
  ffmpeg_log_text(message + "\n");
  std::fprintf(stderr, "%s\n", message.c_str());
  if (status_) status_(message);
}

int Muxer::InitMux(const MuxerSettings& settings) {
  if (open_) return 1;
  output_ = settings.output;
  network_ = is_network_output(output_);
  ffmpeg_log_add_secret(output_);
  const double fps = std::isfinite(settings.fps) ? settings.fps : 25.0;
  frame_rate_ = std::max(1, static_cast<int>(std::lround(std::min(fps, 1000.0))));
  int width = settings.width, height = settings.height;
  {
    std::lock_guard<std::mutex> lock(encode_mutex_);
    pass_ = 0;
  }
  const bool cropping = file_mode_ && !settings.crop_x.empty() && settings.crop_x.size() == settings.crop_y.size();
  crop_x_ = cropping ? settings.crop_x : std::vector<int>();
  crop_y_ = cropping ? settings.crop_y : std::vector<int>();
  record_rate_ = settings.record_rate;

  FileInput input;
  if (file_mode_) {
    input.video.reset(::open(settings.raw_video_path.c_str(), O_RDONLY | O_CLOEXEC));
    const RawStatus status = input.video.valid() ? read_video_header(input.video.get(), &input.video_header)
                                                 : RawStatus::io_error;
    if (status != RawStatus::ok) {
      std::lock_guard<std::mutex> lock(encode_mutex_);
      fail("Cannot read the raw video file " + settings.raw_video_path + ": " + raw_status_text(status));
    } else {
      if (cropping) {
        width = kCropOutputWidth;
        height = kCropOutputHeight;
      } else if (width <= 0 || height <= 0) {
        width = input.video_header.width;
        height = input.video_header.height;
      }
      if (!settings.raw_audio_path.empty()) {
        input.audio.reset(::open(settings.raw_audio_path.c_str(), O_RDONLY | O_CLOEXEC));
        input.has_audio = input.audio.valid() &&
                          read_audio_header(input.audio.get(), &input.audio_header) == RawStatus::ok;
      }
      sample_rate_ = input.has_audio ? input.audio_header.sample_rate : 0;
      channels_ = input.has_audio ? input.audio_header.channels : 0;
    }
  } else {
    sample_rate_ = std::max(0, settings.sample_rate);
    channels_ = settings.channels == 1 ? 1 : 2;
    if (sample_rate_ > 0 && settings.channels != 1 && settings.channels != 2) {
      std::lock_guard<std::mutex> lock(encode_mutex_);
      fail("Unsupported channel count " + std::to_string(settings.channels));
    }
  }
  width_ = even_size(width);
  height_ = even_size(height);
  thread_mode_ = !file_mode_ && sample_rate_ <= 0;

  if (!failed_ && open_output(settings, true, sample_rate_ > 0) != 0) {
    std::lock_guard<std::mutex> lock(encode_mutex_);
    streams_.reset();
  }
  if (failed_) {
    report_failure();
    return 1;
  }
  std::vector<std::string> notes;
  {
    std::lock_guard<std::mutex> lock(encode_mutex_);
    notes = {streams_->video.fallback_note, streams_->audio.fallback_note};
  }
  for (const std::string& note : notes)
    if (!note.empty() && status_) status_(note);
  open_ = true;
  if (file_mode_) {
    encode_file(input);
    return FinishMux();
  }
  Record();
  return 0;
}

int Muxer::open_output(const MuxerSettings& settings, bool with_video_input, bool with_audio_input) {
  std::lock_guard<std::mutex> lock(encode_mutex_);
  const std::string masked = mask_url(output_);
  streams_ = std::make_unique<Streams>();
  Streams& s = *streams_;
  std::string container = settings.container;
  if (container.empty() && network_) container = container_for_url(output_);
  avformat_alloc_output_context2(&s.container, nullptr, container.empty() ? nullptr : container.c_str(),
                                 output_.c_str());
  if (!s.container) {
    std::printf("Could not deduce output format from file extension: using FLV.\n");
    ffmpeg_log_text("Could not deduce output format from file extension: using FLV.\n");
    avformat_alloc_output_context2(&s.container, nullptr, "flv", output_.c_str());
  }
  if (!s.container) return fail("Could not create the output context for " + masked), 1;
  const AVOutputFormat* format = s.container->oformat;

  std::string error;
  if (with_video_input && format->video_codec != AV_CODEC_ID_NONE) {
    VideoStreamParams params;
    params.codec = settings.video_codec;
    // FLV's own defaults (Sorenson video, MP3) are not what stream servers take: H.264 and AAC are.
    if (params.codec.empty() && network_ && format->video_codec == AV_CODEC_ID_FLV1) params.codec = "h264";
    params.width = width_;
    params.height = height_;
    params.frame_rate = frame_rate_;
    params.prefer_hardware = settings.prefer_hardware;
    params.live = !file_mode_;
    // File mode writes each record once, at its own time: millisecond presentation times.
    if (file_mode_) params.time_base_den = 1000;
    params.network = network_;
    params.options = settings.video_options;
    if (!add_video_stream(s.container, &s.video, params, &error)) return fail(error), 1;
    s.video_added = true;
    {
      // From now on the frame cycle converts its pictures into this encoder's format and size.
      std::lock_guard<std::mutex> picture_lock(picture_mutex_);
      picture_format_ = s.video.frame->format;
      picture_width_ = s.video.frame->width;
      picture_height_ = s.video.frame->height;
      if (!pending_) pending_ = std::make_unique<EncoderPicture>();
      if (!hand_over_) hand_over_ = std::make_unique<PictureConverter>();
      if (!working_) working_ = std::make_unique<EncoderPicture>();
    }
  }
  if (with_audio_input && format->audio_codec != AV_CODEC_ID_NONE) {
    AudioStreamParams params;
    params.codec = settings.audio_codec;
    if (params.codec.empty() && network_ && format->audio_codec == AV_CODEC_ID_MP3) params.codec = "aac";
    params.sample_rate = sample_rate_;
    params.channels = channels_;
    params.output_rate = settings.output_sample_rate;
    params.network = network_;
    if (!add_audio_stream(s.container, &s.audio, params, &error)) return fail(error), 1;
    s.audio_added = true;
  }
  video_encoder_ = s.video.encoder_name;
  audio_encoder_ = s.audio.encoder_name;
  av_dump_format(s.container, 0, masked.c_str(), 1);

  if (!(format->flags & AVFMT_NOFILE)) {
    AVDictionary* options = nullptr;
    // A dead peer must fail the write, not hang the feeding thread.
    if (network_) av_dict_set(&options, "rw_timeout", "5000000", 0);
    const int result = avio_open2(&s.container->pb, output_.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (result < 0) return fail("Could not open '" + masked + "': " + av_error_text(result)), 1;
  }
  AVDictionary* header_options = nullptr;
  if (!file_mode_ && !network_ && is_fragmentable_container(format->name)) {
    // A live file stays playable if the program dies: its index goes out in fragments of a quarter of a
    // second (with the encoder's own delay of about half a second, under a second is lost), each flushed
    // to the file as it is written. A normal finish rewrites it whole. The first index waits for the first fragment ("delay_moov"), so
    // that it can say where each stream starts: without it the pictures, which the encoder delays for
    // its B-frames, would play late against the sound.
    av_dict_set(&header_options, "movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
    av_dict_set(&header_options, "frag_duration", "250000", 0);
    s.container->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    fragmented_ = true;
  }
  const int result = avformat_write_header(s.container, &header_options);
  av_dict_free(&header_options);
  if (result < 0) return fail("Error occurred when opening output file: " + av_error_text(result)), 1;
  s.header_written = true;
  return 0;
}

void Muxer::Record() {
  paused_ = false;
  stop_ = false;
  started_ = std::chrono::steady_clock::now();
  figures_due_ = true;
  if (thread_mode_) encoder_thread_ = std::thread(&Muxer::mux_record, this);
}

bool Muxer::wait_first_picture(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(picture_mutex_);
  picture_cv_.wait_until(lock, deadline, [this] { return have_picture_ || stop_; });
  return have_picture_;
}

void Muxer::mux_record() {
  using clock = std::chrono::steady_clock;
  wait_first_picture(clock::now() + std::chrono::seconds(1));
  const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / frame_rate_));
  clock::time_point start = clock::now();
  int64_t tick = 0;
  while (!stop_) {
    if (paused_) {
      // A pause keeps the thread: it idles until the take resumes or the output is finished.
      std::unique_lock<std::mutex> lock(picture_mutex_);
      picture_cv_.wait(lock, [this] { return stop_.load() || !paused_.load(); });
      start = clock::now();
      tick = 0;
      continue;
    }
    const clock::time_point due = start + tick * period;
    {
      std::unique_lock<std::mutex> lock(picture_mutex_);
      picture_cv_.wait_until(lock, due, [this] { return stop_.load() || paused_.load(); });
    }
    if (stop_) break;
    if (paused_) continue;
    bool ok;
    {
      std::lock_guard<std::mutex> lock(encode_mutex_);
      ok = !stop_ && EncodeAudioAndVideo(nullptr, 0);
    }
    if (!ok) break;
    ++tick;
    // After a long stall start the schedule afresh instead of writing a burst of catch-up pictures.
    if (clock::now() - due > std::chrono::seconds(1)) {
      start = clock::now();
      tick = 0;
    }
  }
  report_failure();
}

bool Muxer::write_video(const uint8_t* pixels, int width, int height, int stride, PixelOrder order, double pts) {
  if (!open_ || stop_ || paused_ || failed_ || file_mode_ || !pixels || width <= 0 || height <= 0) return false;
  const size_t row = static_cast<size_t>(width) * bytes_per_pixel(order);
  if (stride < static_cast<int>(row)) return false;
  bool first;
  {
    std::lock_guard<std::mutex> lock(picture_mutex_);
    if (pts < pending_pts_) return false;
    if (picture_format_ < 0 || !pending_ || !hand_over_ ||
        !pending_->Shape(picture_format_, picture_width_, picture_height_))
      return false;
    // A picture of the encoder's size going to I420 is converted where it lies; any other conversion
    // may read past its end and goes through a padded copy.
    const bool in_place = width == picture_width_ && height == picture_height_ &&
                          picture_format_ == AV_PIX_FMT_YUV420P && width % 2 == 0 && height % 2 == 0;
    const uint8_t* from = pixels;
    int from_stride = stride;
    if (!in_place) {
      staging_.resize(row * height + picture_padding(static_cast<int>(row)));
      for (int y = 0; y < height; ++y) std::memcpy(staging_.data() + row * y, pixels + static_cast<size_t>(stride) * y, row);
      from = staging_.data();
      from_stride = static_cast<int>(row);
    }
    if (!hand_over_->convert(from, width, height, from_stride, order, pending_->view)) return false;
    pending_pts_ = pts;
    new_picture_ = true;
    first = !have_picture_;
    have_picture_ = true;
  }
  if (first) picture_cv_.notify_all();
  return true;
}

bool Muxer::write_audio(const int16_t* block, int frames) {
  if (!open_ || stop_ || paused_ || failed_ || file_mode_ || !block || frames <= 0 || sample_rate_ <= 0) return false;
  std::chrono::steady_clock::time_point deadline;
  {
    std::lock_guard<std::mutex> lock(encode_mutex_);
    if (!first_audio_seen_) {
      first_audio_seen_ = true;
      first_audio_deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    }
    deadline = first_audio_deadline_;
  }
  wait_first_picture(deadline);
  bool ok;
  {
    std::lock_guard<std::mutex> lock(encode_mutex_);
    if (stop_ || paused_) return false;
    if (muted_) {
      // Muted: the sound track goes on, silent.
      silence_.assign(static_cast<size_t>(frames) * channels_, 0);
      block = silence_.data();
    }
    ok = EncodeAudioAndVideo(block, frames);
  }
  if (!ok) report_failure();
  return ok;
}

bool Muxer::write_pictures_for_pass() {
  const int ratio = picture_ratio_;
  const int64_t pass = pass_++;
  if (ratio > 0) return pass % ratio != 0 || encode_one_picture();
  for (int i = 0; i < -ratio && !streams_->video.ended; ++i)
    if (!encode_one_picture()) return false;
  return true;
}

bool Muxer::EncodeAudioAndVideo(const int16_t* block, int frames) {
  Streams& s = *streams_;
  if (s.video_added && !s.video.ended) {
    if (block) {
      // The sound clock (input samples at the input rate) decides how many pictures go before the block;
      // each pass writes the picture ratio's share. Ratio 0 writes none, so the video could never catch
      // up: leave at once.
      while (picture_ratio_ != 0 && !s.video.ended &&
             s.video.next_pts * int64_t{sample_rate_} <= audio_samples_ * int64_t{frame_rate_})
        if (!write_pictures_for_pass()) return false;
    } else if (!write_pictures_for_pass()) {  // one tick of the encoding thread
      return false;
    }
  }
  if (block) {
    if (s.audio_added) {
      std::string error;
      if (write_audio_frame(s.container, &s.audio, block, frames, &error) < 0) return fail(error), false;
    }
    audio_samples_ += frames;
  }
  return true;
}

bool Muxer::get_video_frame() {
  VideoStream& v = streams_->video;
  bool fresh = false;
  {
    std::lock_guard<std::mutex> lock(picture_mutex_);
    if (new_picture_) {
      working_.swap(pending_);
      new_picture_ = false;
      fresh = true;
    }
  }
  if (av_frame_make_writable(v.frame) < 0) return fail("Could not make the video frame writable"), false;
  if (fresh) {
    if (!working_ || !working_->CopyInto(v.frame)) return fail("Could not initialize the conversion context"), false;
    v.has_picture = true;
  } else if (!v.has_picture) {
    if (!fill_black(&v)) return fail("Could not fill a black picture"), false;
    v.has_picture = true;
  }
  return true;
}

bool Muxer::encode_one_picture() {
  if (!get_video_frame()) return false;
  std::string error;
  const int result = write_video_frame(streams_->container, &streams_->video, &error);
  if (result < 0) return fail(error), false;
  ++video_frames_;
  return true;
}

void Muxer::Pause() {
  // Only flags: a feeding step in progress (a slow network write, say) ends on its own thread, and
  // the next one sees the pause. The interface thread never waits here.
  if (!open_ || file_mode_ || paused_ || failed_) return;
  paused_ = true;
  {
    std::lock_guard<std::mutex> lock(picture_mutex_);
  }
  picture_cv_.notify_all();
}

void Muxer::Resume() {
  if (!open_ || !paused_ || failed_ || stop_) return;
  figures_due_ = true;
  {
    std::lock_guard<std::mutex> lock(picture_mutex_);
    paused_ = false;
  }
  picture_cv_.notify_all();
}

void Muxer::Stop() {
  halt();
  if (file_mode_ || !figures_due_) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  if (seconds < 1) return;
  figures_due_ = false;
  const int64_t samples = audio_samples_, frames = video_frames_;
  std::printf("%p TIME: %d AUDIO SAMPLES: %d (%f) VIDEO FRAMES: %d (%f)\n", static_cast<const void*>(this),
              static_cast<int>(seconds), static_cast<int>(samples), samples / seconds, static_cast<int>(frames),
              frames / seconds);
  std::fflush(stdout);
}

void Muxer::halt() {
  stop_ = true;
  {
    std::lock_guard<std::mutex> lock(picture_mutex_);
  }
  picture_cv_.notify_all();
  if (encoder_thread_.joinable()) encoder_thread_.join();
  // Waits for a feeding step still running on the mixer side; later steps see stop_.
  std::lock_guard<std::mutex> lock(encode_mutex_);
}

int Muxer::FinishMux() {
  if (!open_) return failed_ ? 1 : 0;
  Stop();
  std::string container_name;
  {
    std::lock_guard<std::mutex> lock(encode_mutex_);
    Streams& s = *streams_;
    std::string error;
    if (!failed_) {
      // End the pictures with the sound: top up to the sound clock before flushing.
      if (!file_mode_ && sample_rate_ > 0 && s.video_added && picture_ratio_ != 0)
        while (!s.video.ended && (2 * s.video.next_pts + 1) * int64_t{sample_rate_} < 2 * audio_samples_ * int64_t{frame_rate_})
          if (!encode_one_picture()) break;
      if (!failed_ && s.audio_added && flush_audio(s.container, &s.audio, &error) < 0) fail(error);
      if (!failed_ && s.video_added && write_frame(s.container, &s.video, nullptr, &error) < 0) fail(error);
    }
    // A failed file keeps what was written; a failed network peer gets nothing more.
    if (s.header_written && (!failed_ || !network_)) {
      const int result = av_write_trailer(s.container);
      if (result < 0) fail("Error writing the trailer: " + av_error_text(result));
    }
    if (!failed_ && s.container->pb) {
      avio_flush(s.container->pb);
      if (s.container->pb->error < 0) fail("Error while writing output: " + av_error_text(s.container->pb->error));
    }
    if (fragmented_) container_name = s.container->oformat->name;
    streams_.reset();
  }
  open_ = false;
  report_failure();
  if (fragmented_ && !failed_) {
    // The finished file is rewritten with one index, as every player expects; the fragmented one is
    // replaced only once the rewrite is complete, so nothing is lost when it fails.
    std::string error;
    if (!defragment_file(output_, container_name, &error)) {
      const std::string note = "Warning: " + output_ + " is kept fragmented: " + error;
      std::fprintf(stderr, "%s\n", note.c_str());
      if (status_) status_(note);
    }
  }
  return failed_ ? 1 : 0;
}

void Muxer::encode_file(FileInput& input) {
  const RawVideoHeader& header = input.video_header;
  const int fd = input.video.get();
  const RawVideoInfo info = inspect_raw_video(fd);
  const int64_t records = info.status == RawStatus::ok ? info.records : 0;
  if (records <= 0) return;
  const PixelOrder order = header.channels == 4 ? PixelOrder::bgra : PixelOrder::rgb;
  const int stride = header.width * header.channels;
  const int64_t frame_bytes = header.frame_bytes();
  std::vector<uint8_t> current(static_cast<size_t>(frame_bytes) + picture_padding(stride));

  // Every record is written once, at its own time: records without stamps (main-window recordings)
  // at the rate they were recorded at; stamped records by their stamps, in file order, with stamps
  // that go backwards or jump too far clamped to one frame interval.
  std::vector<int64_t> stamps(static_cast<size_t>(records), 0);
  for (int64_t i = 0; i < records; ++i) read_stamp_at(fd, header, i, &stamps[static_cast<size_t>(i)]);
  const double index_rate = record_rate_ > 0 ? record_rate_ : (header.fps > 0 ? header.fps : frame_rate_);
  const RawTimeline timeline = raw_timeline(stamps, index_rate, frame_rate_);
  if (timeline.clamped > 0) {
    const std::string note = "Warning: " + std::to_string(timeline.clamped) +
                             " damaged time stamps clamped, the first at record " +
                             std::to_string(timeline.first_clamped);
    std::fprintf(stderr, "%s\n", note.c_str());
    if (status_) status_(note);
  }
  const std::vector<int64_t>& times = timeline.times_ms;
  // The last record is shown for one interval: the mean one of the file, or one frame.
  const int64_t last_interval =
      records > 1 ? std::max<int64_t>(1, times.back() / (records - 1)) : std::max(1, 1000 / frame_rate_);
  int64_t duration_ms = times.back() + last_interval;
  int64_t audio_frames = 0;
  if (input.has_audio) {
    struct stat st {};
    if (fstat(input.audio.get(), &st) == 0) audio_frames = raw_audio_frames(input.audio_header, st.st_size);
    // With sound, the encode ends where the sound ends (a sound file without samples ends nothing). The
    // sound is written in mixer blocks, so a take's sound may stop up to about two blocks before its
    // last picture: a picture that starts less than a frame interval and two blocks before that end
    // is still shown.
    if (audio_frames > 0) {
      const int64_t slack_ms = 1000 / frame_rate_ + int64_t{2} * kMixFrames * 1000 / sample_rate_;
      duration_ms = std::min<int64_t>(duration_ms, audio_frames * 1000 / sample_rate_ + slack_ms);
    }
  }
  int64_t count = 0;
  while (count < records && times[static_cast<size_t>(count)] < duration_ms) ++count;
  const int total = static_cast<int>(std::min<int64_t>(count, std::numeric_limits<int>::max()));
  const int64_t audio_limit = input.has_audio ? duration_ms * sample_rate_ / 1000 : 0;

  std::vector<int16_t> block(static_cast<size_t>(1024) * std::max(1, channels_));
  int64_t audio_fed = 0;
  bool audio_ended = !input.has_audio;
  auto feed_audio_until = [&](int64_t target) {
    Streams& s = *streams_;
    while (!audio_ended && audio_fed < target && !failed_) {
      const int want = static_cast<int>(std::min<int64_t>(1024, target - audio_fed));
      const int64_t got = read_full(input.audio.get(), block.data(), static_cast<size_t>(want) * channels_ * 2);
      const int frames = got > 0 ? static_cast<int>(got / (2 * channels_)) : 0;
      if (frames < want) audio_ended = true;
      if (frames <= 0) break;
      std::string error;
      if (s.audio_added && write_audio_frame(s.container, &s.audio, block.data(), frames, &error) < 0) fail(error);
      audio_fed += frames;
      audio_samples_ += frames;
    }
  };

  // With crop lists each record shows its own window of the output size, moved inside the picture (a
  // picture smaller than the window is shown whole and scaled by the converter).
  const int crop_count = static_cast<int>(crop_x_.size());
  const int window_w = crop_count ? std::min(header.width, kCropOutputWidth) : header.width;
  const int window_h = crop_count ? std::min(header.height, kCropOutputHeight) : header.height;
  auto window_of = [&](int64_t record) -> const uint8_t* {
    if (!crop_count) return current.data();
    const int k = static_cast<int>(std::min<int64_t>(record, crop_count - 1));
    const int x = std::clamp(crop_x_[k], 0, header.width - window_w);
    const int y = std::clamp(crop_y_[k], 0, header.height - window_h);
    return current.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * header.channels;
  };

  lseek(fd, kRawVideoHeaderBytes, SEEK_SET);
  char text[64];
  int64_t previous_pts = -1;
  for (int64_t n = 0; n < total && !failed_; ++n) {
    int64_t stamp = 0;
    if (read_frame(fd, current.data(), frame_bytes, &stamp) != RawStatus::ok) break;
    {
      std::lock_guard<std::mutex> lock(encode_mutex_);
      Streams& s = *streams_;
      if (s.video_added) {
        VideoStream& v = s.video;
        // The record's time in the encoder's time base (milliseconds, or frames when the encoder
        // takes only its frame rate), always after the previous picture.
        const AVRational base = v.context->time_base;
        const int64_t pts = std::max(previous_pts + 1, av_rescale_q(times[static_cast<size_t>(n)], AVRational{1, 1000}, base));
        const int64_t next_ms = n + 1 < records ? times[static_cast<size_t>(n + 1)] : duration_ms;
        if (av_frame_make_writable(v.frame) < 0) {
          fail("Could not make the video frame writable");
        } else if (!v.converter.convert(window_of(n), window_w, window_h, stride, order, v.frame)) {
          fail("Could not initialize the conversion context");
        } else {
          v.next_pts = pts;
          v.frame->pkt_duration = std::max<int64_t>(1, av_rescale_q(next_ms, AVRational{1, 1000}, base) - pts);
          std::string error;
          if (write_video_frame(s.container, &v, &error) < 0) fail(error);
          ++video_frames_;
          previous_pts = pts;
        }
      }
      const int64_t until_ms = n + 1 < total ? times[static_cast<size_t>(n + 1)] : duration_ms;
      feed_audio_until(std::min<int64_t>(audio_limit, until_ms * sample_rate_ / 1000));
    }
    std::snprintf(text, sizeof text, "Encoding: %d of %d", static_cast<int>(n + 1), total);
    if (progress_) progress_(text, static_cast<int>(n + 1), total);
  }
  std::lock_guard<std::mutex> lock(encode_mutex_);
  feed_audio_until(audio_limit);
}
