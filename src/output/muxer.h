// The encoder and muxer: turns pictures and sound into one compressed output, a file (container from
// the extension) or a network stream (container from the URL scheme). Live mode is fed by the frame
// cycle and the mixer (or paced by its own thread without sound); file mode encodes raw recordings.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

enum class PixelOrder { rgba, bgra, rgb };

struct EncoderPicture;
class PictureConverter;

struct MuxerSettings {
  std::string output;       // a file name, or a URL (rtmp://, rtmps://, srt://, udp://, tcp://, rtp://)
  std::string container;    // an FFmpeg container name; empty: from the URL scheme or the file extension
  std::string video_codec;  // an encoder or codec name; empty: the container's default
  std::string audio_codec;
  int width = 0;            // output size, rounded down to even; 0 in file mode: the raw file's size
  int height = 0;
  double fps = 25;          // rounded once to whole frames per second (at least 1)
  int sample_rate = 0;      // live: the mixer's rate, 0 for no sound (thread mode); file mode: from the file
  int channels = 2;         // 1 or 2, interleaved 16-bit samples
  int output_sample_rate = 0;  // the rate sound is encoded at (resampled); 0: the input's
  bool prefer_hardware = false;  // try h264_nvenc first for H.264 (falls back to the software encoder)
  std::vector<std::pair<std::string, std::string>> video_options;  // extra video encoder options
  // File mode only: the raw recordings (the audio path may be empty or missing: no sound).
  std::string raw_video_path;
  std::string raw_audio_path;
  // File mode only: pictures a second of records that carry no time (all stamps 0), the rate they were
  // recorded at; 0: the header's rate.
  double record_rate = 0;
  // File mode only: per-record crop windows. When both lists are given with the same length the output
  // is 640x480 and record i shows the window at (crop_x[k], crop_y[k]), k = min(i, length - 1), its
  // origin moved inside the picture. Otherwise the whole picture is encoded.
  std::vector<int> crop_x, crop_y;
};

constexpr int kCropOutputWidth = 640;
constexpr int kCropOutputHeight = 480;

// Status messages ("Error: ...", encoder fallbacks) from any feeding thread; must not call the Muxer.
using MuxerStatus = std::function<void(const std::string& message)>;
// File-mode progress: "Encoding: %d of %d" with the same two numbers.
using MuxerProgress = std::function<void(const std::string& text, int done, int total)>;

class Muxer {
 public:
  explicit Muxer(bool file_mode, MuxerStatus status = nullptr, MuxerProgress progress = nullptr);
  ~Muxer();  // finishes an output that is still open
  Muxer(const Muxer&) = delete;
  Muxer& operator=(const Muxer&) = delete;

  // Opens the output and starts feeding. File mode encodes everything and finishes the output before
  // returning. Returns 0 on success, 1 on failure (the message went to the status callback and stderr).
  int InitMux(const MuxerSettings& settings);

  // Frame cycle side: hands over the newest picture (copied; never waits for the encoder). `pts` is the
  // picture's time in seconds; a picture older than the one held is ignored. False when not accepting.
  bool write_video(const uint8_t* pixels, int width, int height, int stride, PixelOrder order, double pts);
  // Mixer side: one block of interleaved 16-bit frames at the input rate. First writes as many pictures
  // as bring the video up to the sound clock, then the block. Waits at most about 1 s (over the whole
  // run) for a first picture, then encodes black. False once the output failed or is stopped.
  bool write_audio(const int16_t* block, int frames);

  // Recording speed: r > 1 keeps one picture in r (sped up), r < 0 writes each picture |r| times (slowed
  // down), 0 writes no pictures; 1 (the start value) is normal speed. Any thread may set it at any time.
  // Without sound it changes how many pictures go into the output per frame period; with sound the
  // sound clock still decides the picture count, r only decides how the pictures are written.
  void set_picture_ratio(int r) { picture_ratio_ = r; }
  int picture_ratio() const { return picture_ratio_; }

  // Pause and Resume only set flags (a thread-mode encoder idles while paused); they never wait.
  void Pause();
  void Resume();
  // Muted: the sound track continues with silence.
  void set_mute(bool mute) { muted_ = mute; }
  bool muted() const { return muted_; }
  const std::string& output() const { return output_; }
  // Stops feeding and waits for any feeding in progress; the output stays open. A live encoder that ran
  // at least a second prints its address, whole seconds, input samples, video frames and their rates
  // on standard output.
  void Stop();
  int FinishMux();   // Stop, flush the encoders, write the trailer, close; 0 on success, 1 on failure

  bool file_mode() const { return file_mode_; }
  bool thread_mode() const { return thread_mode_; }
  bool failed() const { return failed_; }
  bool paused() const { return paused_; }
  std::string error() const;  // the failure message, empty while healthy
  int frame_rate() const { return frame_rate_; }
  int width() const { return width_; }
  int height() const { return height_; }
  std::string video_encoder() const;  // the encoders actually opened (after any fallback)
  std::string audio_encoder() const;
  int64_t video_frames() const;       // pictures encoded
  int64_t audio_samples() const;      // input sample frames fed (the sound clock, at the input rate)

 private:
  struct Streams;    // FFmpeg state (muxer_streams.h), kept out of this header
  struct FileInput;  // the raw recordings of file mode

  int open_output(const MuxerSettings& settings, bool with_video_input, bool with_audio_input);
  void Record();
  void mux_record();                                   // body of the thread-mode encoding thread
  bool EncodeAudioAndVideo(const int16_t* block, int frames);  // the interleaving step
  bool get_video_frame();                              // newest picture (or black) into the frame
  bool encode_one_picture();
  void encode_file(FileInput& input);                  // file mode's whole encode, on the caller's thread
  void fail(const std::string& message);               // callers hold encode_mutex_
  void report_failure();                               // callers do not hold encode_mutex_
  int close_output(bool write_trailer);                // callers hold encode_mutex_
  bool wait_first_picture(std::chrono::steady_clock::time_point deadline);
  void halt();                                         // Stop without the figures (Pause uses it)
  bool write_pictures_for_pass();                      // the picture ratio's share of one pass

  const bool file_mode_;
  const MuxerStatus status_;
  const MuxerProgress progress_;
  bool thread_mode_ = false;  // set by InitMux before any feeding starts
  bool network_ = false;
  bool fragmented_ = false;   // a live MOV/MP4 file written in fragments; set by InitMux
  std::string output_;        // as given; only its masked form appears in messages
  int frame_rate_ = 25;       // rounded once: time base 1/frame_rate_ and pacing both use it
  int width_ = 0, height_ = 0;
  int sample_rate_ = 0, channels_ = 0;
  std::vector<int> crop_x_, crop_y_;  // file mode: set by InitMux, read by encode_file on the same thread
  double record_rate_ = 0;            // file mode: the same
  // The interface thread's own: when feeding first started (Record) and whether Stop still owes the
  // figures (set again by Resume).
  std::chrono::steady_clock::time_point started_{};
  std::atomic<bool> figures_due_{false};

  // encode_mutex_ protects the container, both streams and every encoder and container call: the
  // mixer side, the encoding thread, file mode and FinishMux all encode and write under it.
  mutable std::mutex encode_mutex_;
  std::unique_ptr<Streams> streams_;  // protected by encode_mutex_
  std::string error_;                 // protected by encode_mutex_
  std::string video_encoder_, audio_encoder_;  // protected by encode_mutex_: kept after closing
  bool error_reported_ = false;       // protected by encode_mutex_
  // The picture being encoded, in the encoder's format (taken from pending_ by swapping).
  std::unique_ptr<EncoderPicture> working_;  // protected by encode_mutex_ (swapped under both locks)
  std::chrono::steady_clock::time_point first_audio_deadline_{};      // protected by encode_mutex_
  bool first_audio_seen_ = false;                                     // protected by encode_mutex_
  int64_t pass_ = 0;  // protected by encode_mutex_: passes of the interleaving step since InitMux

  // picture_mutex_ protects the newest picture handed over by the frame cycle; picture_cv_ signals a
  // first picture and wakes the encoding thread on Stop.
  std::mutex picture_mutex_;
  std::condition_variable picture_cv_;
  // The newest picture, converted by the frame cycle into the encoder's format and size; the
  // converter that does it; a padded copy for the conversions that may read past a picture's end; and
  // the encoder's format and size (-1: no video stream yet).
  std::unique_ptr<EncoderPicture> pending_;     // protected by picture_mutex_
  std::unique_ptr<PictureConverter> hand_over_;  // protected by picture_mutex_
  std::vector<uint8_t> staging_;                 // protected by picture_mutex_
  int picture_format_ = -1, picture_width_ = 0, picture_height_ = 0;  // protected by picture_mutex_
  double pending_pts_ = -1e300;   // protected by picture_mutex_
  bool new_picture_ = false;      // protected by picture_mutex_
  bool have_picture_ = false;     // protected by picture_mutex_

  std::atomic<int> picture_ratio_{1};
  std::atomic<bool> stop_{true};
  std::atomic<bool> paused_{false};
  std::atomic<bool> muted_{false};
  std::vector<int16_t> silence_;  // protected by encode_mutex_: a muted block
  std::atomic<bool> failed_{false};
  std::atomic<bool> open_{false};
  std::atomic<int64_t> video_frames_{0};
  std::atomic<int64_t> audio_samples_{0};
  std::thread encoder_thread_;  // thread mode; started and joined by the interface thread only
};
