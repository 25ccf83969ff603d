// "audio.bin" of buffered recording: header, appending with the header checked, block writes.
#include "output/raw_audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// Keeps one raw sound file open under a single lock and counts the whole sample frames it holds,
// so that a pending alignment point can become silence padding or a number of frames to leave out.
// Open either resumes an existing file whose header matches, cutting off a partial last frame, or
// starts afresh with a new header. Write then appends interleaved 16-bit blocks, first applying
// any alignment set by AlignTo. Every method takes the same lock, so Open, AlignTo and Close may
// run on another thread than Write.
RawAudioFile::OpenResult RawAudioFile::Open(const std::string& path, int channels, int sample_rate, bool append) {
  std::lock_guard<std::mutex> lock(mutex_);
  fd_.reset();
  if (append) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.valid()) {
      RawAudioHeader header;
      if (read_audio_header(fd.get(), &header) != RawStatus::ok) {
        // Not even a header: nothing to keep in step with, so it starts afresh below.
      } else if (header.channels != channels || header.sample_rate != sample_rate) {
        return OpenResult::mismatch;
      } else {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return OpenResult::failed;
        // Whole frames times their byte size. For example, a stereo file of 8 + 400 + 3 bytes
        // holds 100 frames, so whole is 408 and the 3 stray bytes are cut off.
        const int64_t whole = kRawAudioHeaderBytes + raw_audio_frames(header, st.st_size) * 2 * channels;
        if (whole != st.st_size && ::ftruncate(fd.get(), whole) != 0) return OpenResult::failed;
        // Reading the header left the offset at byte 8, so the offset is moved to the end before
        // any samples are appended.
        if (::lseek(fd.get(), 0, SEEK_END) < 0) return OpenResult::failed;
        fd_ = std::move(fd);
        channels_ = channels;
        sample_rate_ = sample_rate;
        frames_ = (whole - kRawAudioHeaderBytes) / (2 * channels);
        // A pending alignment or skip left over from the previous file does not carry into this
        // one.
        align_to_ = -1;
        skip_frames_ = 0;
        return OpenResult::appended;
      }
    }
  }
  // Reached when not appending, when the file is missing or cannot be opened, or when its header
  // does not read; O_TRUNC discards any earlier samples.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid() || write_audio_header(fd.get(), channels, sample_rate) != RawStatus::ok) return OpenResult::failed;
  fd_ = std::move(fd);
  channels_ = channels;
  sample_rate_ = sample_rate;
  frames_ = 0;
  align_to_ = -1;
  skip_frames_ = 0;
  return OpenResult::fresh;
}

bool RawAudioFile::Write(const int16_t* samples, int64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!fd_.valid() || !samples || count <= 0 || channels_ <= 0) return false;
  // The first write that passes the checks above consumes the alignment, even if the write itself
  // then fails.
  if (align_to_ >= 0) {
    // A positive gap means the file is behind the target: with align_to_ 48000 and frames_ 47000,
    // 1000 silent frames go in. A negative gap means the file is ahead, and that many incoming
    // frames are dropped.
    const int64_t gap = align_to_ - frames_;
    align_to_ = -1;
    skip_frames_ = 0;
    if (gap > 0) {
      // Silence up to where the take's pictures start; a gap longer than a minute is a damaged stamp.
      const int64_t pad = std::min<int64_t>(gap, int64_t{60} * sample_rate_);
      static const int16_t zeros[4096] = {};
      // left counts samples, not frames; each pass writes up to 4096 zero samples, which is 8192
      // bytes.
      for (int64_t left = pad * channels_; left > 0;) {
        const int64_t n = std::min<int64_t>(left, 4096);
        if (!write_all(fd_.get(), zeros, static_cast<size_t>(n) * 2)) return false;
        left -= n;
      }
      frames_ += pad;
    } else {
      // Capped at one minute, like the padding; the skip runs across this write and later ones
      // until the count is used up.
      skip_frames_ = std::min<int64_t>(-gap, int64_t{60} * sample_rate_);
    }
  }
  // A trailing partial frame in count is ignored, so the file only ever grows by whole frames.
  int64_t frames = count / channels_;
  if (skip_frames_ > 0) {
    const int64_t skipped = std::min(skip_frames_, frames);
    skip_frames_ -= skipped;
    samples += skipped * channels_;
    frames -= skipped;
    // A block that is skipped completely still counts as a successful write.
    if (frames == 0) return true;
  }
  if (!write_all(fd_.get(), samples, static_cast<size_t>(frames * channels_) * 2)) return false;
  frames_ += frames;
  return true;
}

void RawAudioFile::AlignTo(int64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Ignored while closed or for a negative frame; a later call replaces an earlier one that no
  // write has consumed yet.
  if (fd_.valid() && frame >= 0) align_to_ = frame;
}

int64_t RawAudioFile::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

void RawAudioFile::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Channels, rate and frame count keep their last values after closing.
  fd_.reset();
}

bool RawAudioFile::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_.valid();
}

int RawAudioFile::Channels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channels_;
}

int RawAudioFile::SampleRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sample_rate_;
}
