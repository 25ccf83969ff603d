// "audio.bin" of buffered recording: header, appending with the header checked, block writes.
#include "output/raw_audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        const int64_t whole = kRawAudioHeaderBytes + raw_audio_frames(header, st.st_size) * 2 * channels;
        if (whole != st.st_size && ::ftruncate(fd.get(), whole) != 0) return OpenResult::failed;
        if (::lseek(fd.get(), 0, SEEK_END) < 0) return OpenResult::failed;
        fd_ = std::move(fd);
        channels_ = channels;
        sample_rate_ = sample_rate;
        return OpenResult::appended;
      }
    }
  }
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid() || write_audio_header(fd.get(), channels, sample_rate) != RawStatus::ok) return OpenResult::failed;
  fd_ = std::move(fd);
  channels_ = channels;
  sample_rate_ = sample_rate;
  return OpenResult::fresh;
}

bool RawAudioFile::Write(const int16_t* samples, int64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!fd_.valid() || !samples || count <= 0) return false;
  return write_all(fd_.get(), samples, static_cast<size_t>(count) * 2);
}

void RawAudioFile::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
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
