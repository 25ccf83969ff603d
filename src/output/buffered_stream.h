// One buffered recording stream: the raw video file, its header, its frame queue and the pause
// accounting. Multi-stream mode keeps one per source; single-stream mode keeps one on the main window,
// shared by whichever source records, so the file, header and queue outlive the switch of sources.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "output/raw_video.h"
#include "output/save_fifo.h"

namespace cv {
class Mat;
}

// A stamp beyond this (about 115 days of recording) is taken for a damaged one.
constexpr int64_t kMaxPlausibleStampMs = 10'000'000'000;

// "single_stream.bin", or "main_%02d.bin" with the recording source's index.
std::string buffered_file_name(bool single_stream, int source_index);

// Writes `rgba` into `bgra` (already of the wanted size) with red and blue exchanged, scaled bilinear
// when the sizes differ; `scratch` is the caller's reused intermediate picture.
void prepare_picture(const cv::Mat& rgba, cv::Mat& bgra, cv::Mat& scratch);

class BufferedStream {
 public:
  using Clock = std::function<int64_t()>;  // monotonic milliseconds

  struct FrameParams {
    int output_width = 0;        // the picture written is always this size...
    int output_height = 0;       // ...unless the file already has a header of another size
    double fps = 0;              // the recording source's frame rate, truncated into the header
    int64_t frame_time_ms = 0;   // the source's latest frame time
    bool pause_requested = false;
  };

  enum class Result {
    queued,
    dropped_full,     // the queue holds 127 frames
    dropped_spacing,  // under 30 ms after the previous kept frame
    open_failed,      // the file cannot be opened or its header written
    bad_frame,        // not a 4-channel picture, or no usable output size
    stopped,          // the queue has no writer
  };

  explicit BufferedStream(Clock now_ms = {});  // default: the monotonic clock
  ~BufferedStream();                          // close()
  BufferedStream(const BufferedStream&) = delete;
  BufferedStream& operator=(const BufferedStream&) = delete;

  // The buffered branch of a source's recording step for one RGBA frame. Opens `path` on first use
  // (0644; appending to a file with a header, else truncating and writing one), resumes from a pause,
  // hands the picture (blue, green, red, alpha; resized bilinear when needed) to the queue, then
  // notes a requested pause.
  Result record(const cv::Mat& rgba, const std::string& path, const FrameParams& params);

  // Sets the paused flag, with the pause start, unless already paused: after a Stop the next Record
  // resumes the timestamps where they left off.
  void mark_paused();
  // Drains the queue and closes the file. The header stays known, so the next record() appends.
  void close();
  // close(), and forgets the header: the next record() truncates and writes a new one.
  void reset();

  bool is_open() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  bool header_written() const { return header_written_; }
  // The file opened last already held records, which the new ones follow (their stamps continue after
  // the last one); false when it was created or truncated.
  bool appended() const { return appended_; }
  // True once after the first record of a take was queued (after the file was opened or a pause
  // ended), with that record's time in the file: milliseconds after the file's first record, the
  // place its sound must start at.
  bool TakeStarted(int64_t* at_ms);
  int width() const { return width_; }    // picture size of the records (0 before a header)
  int height() const { return height_; }
  bool paused() const { return paused_; }
  int64_t pause_start_ms() const { return pause_start_ms_; }
  int64_t paused_total_ms() const { return paused_total_ms_; }
  int64_t start_time_ms() const { return start_time_ms_; }
  const SaveFIFO* queue() const { return queue_.get(); }

 private:
  bool open_file(const std::string& path, const FrameParams& params);
  int64_t now() const;

  Clock now_ms_;
  UniqueFd fd_;
  std::string path_;
  bool header_written_ = false;
  bool appended_ = false;
  int64_t first_stamp_ms_ = -1;  // the file's first record's stamp (-1: none yet)
  bool take_pending_ = false;    // the next queued record begins a take
  bool take_started_ = false;    // ...and it was queued, at take_start_ms_
  int64_t take_start_ms_ = 0;
  int width_ = 0, height_ = 0;
  bool paused_ = false;
  int64_t pause_start_ms_ = 0;
  int64_t paused_total_ms_ = 0;
  int64_t start_time_ms_ = 0;
  std::unique_ptr<SaveFIFO> queue_;  // destroyed (drained) before fd_ closes
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;  // resize buffer, reused across frames
};
