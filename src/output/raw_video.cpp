// Raw video and audio file readers and writers; the only code that knows the byte layouts.
#include "output/raw_video.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

// Reads and writes the raw recording formats. A video file is a 16-byte header of four native
// int32 fields followed by fixed-size records, each an int64 stamp plus raw pixels; a JPEG variant
// adds an int64 length per record. An audio file is an 8-byte header followed by interleaved int16
// samples. All transfers loop over partial results and EINTR through write_all, read_full or
// pread_full. Readers map short reads to end or truncated and out-of-range fields to bad_header.
// The index-based readers and inspect_raw_video use positioned reads so the descriptor offset
// stays put, and raw_timeline turns a file's stamps into display times.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Self-move is skipped; otherwise reset closes the descriptor held now before taking over the
  // other's.
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset(int fd) {
  // Resetting to the descriptor already held does not close it.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

const char* raw_status_text(RawStatus status) {
  switch (status) {
    case RawStatus::ok: return "ok";
    case RawStatus::end: return "end of file";
    case RawStatus::truncated: return "the file ends inside a record";
    case RawStatus::bad_header: return "the file header is not a raw video header";
    case RawStatus::io_error: return "the file cannot be read or written";
    case RawStatus::bad_argument: return "the picture size does not fit the record";
    case RawStatus::decode_error: return "the compressed picture does not decode";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

bool raw_video_header_valid(const RawVideoHeader& h) {
  // fps 0 passes, so a header with no frame rate is still readable.
  return h.width >= 1 && h.width <= kRawMaxSide && h.height >= 1 && h.height <= kRawMaxSide &&
         (h.channels == 3 || h.channels == 4) && h.fps >= 0;
}

bool raw_audio_header_valid(const RawAudioHeader& h) {
  return (h.channels == 1 || h.channels == 2) && h.sample_rate >= 1 && h.sample_rate <= kRawMaxAudioRate;
}

int64_t raw_record_offset(const RawVideoHeader& header, int64_t index) {
  // For example, 640x480x4 gives records of 1228808 bytes, and record 2 starts at 16 + 2457616 =
  // 2457632.
  return kRawVideoHeaderBytes + index * header.record_bytes();
}

int64_t raw_complete_records(const RawVideoHeader& header, int64_t file_size) {
  const int64_t record = header.record_bytes();
  // The record check stops a header with no pixel bytes from producing a division by zero or by a
  // negative size.
  if (file_size <= kRawVideoHeaderBytes || record <= kRawTimestampBytes) return 0;
  return (file_size - kRawVideoHeaderBytes) / record;
}

bool write_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that moves no bytes would loop forever, so it counts as a failure.
    if (n == 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int64_t read_full(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file returns the short count, which lets callers tell end from truncated.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

namespace {

int64_t pread_full(int fd, void* data, size_t size, int64_t offset) {
  char* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    // Each retry reads at offset + done, and the descriptor's own offset never moves.
    const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + int64_t(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

RawStatus header_status(int64_t got, size_t wanted) {
  if (got < 0) return RawStatus::io_error;
  if (got < static_cast<int64_t>(wanted)) return RawStatus::truncated;
  return RawStatus::ok;
}

RawVideoHeader unpack_video_header(const int32_t (&fields)[4]) {
  RawVideoHeader h;
  h.width = fields[0];
  h.height = fields[1];
  h.channels = fields[2];
  h.fps = fields[3];
  return h;
}

// A JPEG of a picture is far below twice its raw size; a longer length field is not a record.
int64_t jpeg_length_limit(int width, int height) { return int64_t{width} * height * 3 * 2 + (1 << 20); }

bool picture_size_valid(int width, int height) {
  return width >= 1 && width <= kRawMaxSide && height >= 1 && height <= kRawMaxSide;
}

}  // namespace

RawStatus write_video_header(int fd, int width, int height, int channels, int fps) {
  const RawVideoHeader h{width, height, channels, fps};
  // Sizes are checked before any byte is written, so a rejected call leaves the file unchanged.
  if (!raw_video_header_valid(h)) return RawStatus::bad_argument;
  const int32_t fields[4] = {width, height, channels, fps};
  return write_all(fd, fields, sizeof fields) ? RawStatus::ok : RawStatus::io_error;
}

RawStatus read_video_header(int fd, RawVideoHeader* header) {
  int32_t fields[4];
  const RawStatus s = header_status(read_full(fd, fields, sizeof fields), sizeof fields);
  if (s != RawStatus::ok) return s;
  const RawVideoHeader h = unpack_video_header(fields);
  if (!raw_video_header_valid(h)) return RawStatus::bad_header;
  *header = h;
  return RawStatus::ok;
}

RawStatus write_frame(int fd, const void* pixels, int64_t length, int64_t timestamp) {
  // A zero length writes the stamp alone; a null pixels pointer is accepted only in that case.
  if (length < 0 || (length > 0 && !pixels)) return RawStatus::bad_argument;
  if (!write_all(fd, &timestamp, sizeof timestamp)) return RawStatus::io_error;
  return write_all(fd, pixels, static_cast<size_t>(length)) ? RawStatus::ok : RawStatus::io_error;
}

RawStatus read_frame(int fd, void* pixels, int64_t length, int64_t* timestamp) {
  if (length < 0 || (length > 0 && !pixels)) return RawStatus::bad_argument;
  int64_t ts = 0;
  const int64_t got = read_full(fd, &ts, sizeof ts);
  if (got < 0) return RawStatus::io_error;
  // Zero bytes where a stamp would start is the clean end of the file.
  if (got == 0) return RawStatus::end;
  if (got < static_cast<int64_t>(sizeof ts)) return RawStatus::truncated;
  const int64_t n = read_full(fd, pixels, static_cast<size_t>(length));
  if (n < 0) return RawStatus::io_error;
  // The stamp is reported even when the pixels that follow are cut short.
  if (timestamp) *timestamp = ts;
  return n < length ? RawStatus::truncated : RawStatus::ok;
}

RawStatus read_frame_at(int fd, const RawVideoHeader& header, int64_t index, void* pixels,
                        int64_t* timestamp) {
  if (!raw_video_header_valid(header) || index < 0 || !pixels) return RawStatus::bad_argument;
  const int64_t offset = raw_record_offset(header, index);
  int64_t ts = 0;
  const int64_t got = pread_full(fd, &ts, sizeof ts, offset);
  if (got < 0) return RawStatus::io_error;
  if (got == 0) return RawStatus::end;
  if (got < static_cast<int64_t>(sizeof ts)) return RawStatus::truncated;
  // The record size comes from the header only, so the caller's pixels buffer must hold
  // frame_bytes() bytes.
  const int64_t length = header.frame_bytes();
  const int64_t n = pread_full(fd, pixels, static_cast<size_t>(length), offset + kRawTimestampBytes);
  if (n < 0) return RawStatus::io_error;
  if (timestamp) *timestamp = ts;
  return n < length ? RawStatus::truncated : RawStatus::ok;
}

bool read_stamp_at(int fd, const RawVideoHeader& header, int64_t index, int64_t* timestamp) {
  if (!raw_video_header_valid(header) || index < 0) return false;
  int64_t ts = 0;
  // A short read of the stamp, including one at or past the end of the file, just gives false.
  if (pread_full(fd, &ts, sizeof ts, raw_record_offset(header, index)) != static_cast<int64_t>(sizeof ts)) return false;
  if (timestamp) *timestamp = ts;
  return true;
}

RawTimeline raw_timeline(const std::vector<int64_t>& stamps, double index_rate, double frame_rate) {
  RawTimeline timeline;
  timeline.times_ms.reserve(stamps.size());
  // Requires at least two records: a single stamp of 0 takes the stamp path, which gives the same
  // time of 0.
  const bool by_index = stamps.size() > 1 && std::all_of(stamps.begin(), stamps.end(), [](int64_t s) { return s == 0; });
  if (by_index) {
    const double rate = index_rate > 0 && std::isfinite(index_rate) ? index_rate : 25.0;
    // At the default 25 pictures a second, the times are 0, 40, 80 and so on.
    for (size_t i = 0; i < stamps.size(); ++i)
      timeline.times_ms.push_back(std::llround(static_cast<double>(i) * 1000.0 / rate));
    return timeline;
  }
  const double rate = frame_rate > 0 && std::isfinite(frame_rate) ? frame_rate : 30.0;
  // At 30 fps the interval is 33 ms; the max keeps a very high rate from giving a step of 0, which
  // would break the strictly increasing times.
  const int64_t interval = std::max<int64_t>(1, std::llround(1000.0 / rate));
  for (size_t i = 0; i < stamps.size(); ++i) {
    if (i == 0) {
      timeline.times_ms.push_back(0);
      continue;
    }
    // Computed without overflow for any pair of stamps.
    const bool backwards = stamps[i] < stamps[i - 1];
    // For example, stamps 1000 then 1040 give a step of 40. The pairs 1000→900, 1000→1000 and
    // 1000→20000 each get the interval instead and count as clamped.
    const uint64_t gap = backwards ? 0 : static_cast<uint64_t>(stamps[i]) - static_cast<uint64_t>(stamps[i - 1]);
    int64_t step = static_cast<int64_t>(gap);
    if (backwards || gap < 1 || gap > static_cast<uint64_t>(kMaxRecordGapMs)) {
      step = interval;
      // Post-increment, so only the first clamp records its index.
      if (timeline.clamped++ == 0) timeline.first_clamped = static_cast<int64_t>(i);
    }
    timeline.times_ms.push_back(timeline.times_ms.back() + step);
  }
  return timeline;
}

RawStatus write_frame(int fd, const void* pixels, int width, int height, int64_t timestamp) {
  if (!pixels || !picture_size_valid(width, height)) return RawStatus::bad_argument;
  std::vector<uchar> jpeg;
  try {
    // Wraps the caller's pixels without copying them, so the buffer must hold width*height*4
    // bytes; it is only read.
    const cv::Mat bgra(height, width, CV_8UC4, const_cast<void*>(pixels));
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    if (!cv::imencode(".jpg", bgr, jpeg)) return RawStatus::io_error;
  } catch (const cv::Exception&) {
    return RawStatus::io_error;
  }
  const int64_t length = static_cast<int64_t>(jpeg.size());
  if (!write_all(fd, &timestamp, sizeof timestamp)) return RawStatus::io_error;
  if (!write_all(fd, &length, sizeof length)) return RawStatus::io_error;
  return write_all(fd, jpeg.data(), jpeg.size()) ? RawStatus::ok : RawStatus::io_error;
}

RawStatus read_frame(int fd, void* pixels, int width, int height, int64_t* timestamp) {
  if (!pixels || !picture_size_valid(width, height)) return RawStatus::bad_argument;
  int64_t fields[2] = {0, 0};  // timestamp, length
  const int64_t got = read_full(fd, fields, sizeof fields);
  if (got < 0) return RawStatus::io_error;
  if (got == 0) return RawStatus::end;
  if (got < static_cast<int64_t>(sizeof fields)) return RawStatus::truncated;
  const int64_t length = fields[1];
  // A length of 0 or above the limit is rejected before any allocation. For 640x480 the limit is
  // 1843200 + 1048576 = 2891776 bytes.
  if (length <= 0 || length > jpeg_length_limit(width, height)) return RawStatus::decode_error;
  struct stat st;
  const off_t here = ::lseek(fd, 0, SEEK_CUR);
  // Only checked for a regular file whose offset is known; for a pipe, or when lseek fails, the
  // read below reports any shortfall.
  if (here >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && length > st.st_size - here)
    return RawStatus::truncated;  // known before allocating for it
  std::vector<uchar> jpeg(static_cast<size_t>(length));
  const int64_t n = read_full(fd, jpeg.data(), jpeg.size());
  if (n < 0) return RawStatus::io_error;
  if (n < length) return RawStatus::truncated;
  try {
    const cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    // The decoded size and type are checked before anything is copied, so the caller's buffer of
    // width*height*3 bytes is never overrun or only partly filled.
    if (decoded.empty() || decoded.cols != width || decoded.rows != height || decoded.type() != CV_8UC3)
      return RawStatus::decode_error;
    cv::Mat out(height, width, CV_8UC3, pixels);
    decoded.copyTo(out);
  } catch (const cv::Exception&) {
    return RawStatus::decode_error;
  }
  // Unlike the raw read_frame, the stamp is reported only when the whole picture decodes.
  if (timestamp) *timestamp = fields[0];
  return RawStatus::ok;
}

RawStatus write_audio_header(int fd, int channels, int sample_rate) {
  if (!raw_audio_header_valid(RawAudioHeader{channels, sample_rate})) return RawStatus::bad_argument;
  const int32_t fields[2] = {channels, sample_rate};
  return write_all(fd, fields, sizeof fields) ? RawStatus::ok : RawStatus::io_error;
}

RawStatus read_audio_header(int fd, RawAudioHeader* header) {
  int32_t fields[2];
  const RawStatus s = header_status(read_full(fd, fields, sizeof fields), sizeof fields);
  if (s != RawStatus::ok) return s;
  const RawAudioHeader h{fields[0], fields[1]};
  if (!raw_audio_header_valid(h)) return RawStatus::bad_header;
  *header = h;
  return RawStatus::ok;
}

int64_t raw_audio_frames(const RawAudioHeader& header, int64_t file_size) {
  if (!raw_audio_header_valid(header) || file_size <= kRawAudioHeaderBytes) return 0;
  // A stereo file of 408 bytes holds 400/4 = 100 frames; a trailing partial frame is not counted.
  return (file_size - kRawAudioHeaderBytes) / (2 * int64_t{header.channels});
}

RawVideoInfo inspect_raw_video(int fd) {
  RawVideoInfo info;
  struct stat st;
  // The status stays io_error when the descriptor is negative or fstat fails.
  if (fd < 0 || ::fstat(fd, &st) != 0) return info;
  info.file_size = st.st_size;
  int32_t fields[4];
  // A positioned read at offset 0 leaves the caller's offset where it was.
  info.status = header_status(pread_full(fd, fields, sizeof fields, 0), sizeof fields);
  if (info.status != RawStatus::ok) return info;
  const RawVideoHeader h = unpack_video_header(fields);
  if (!raw_video_header_valid(h)) {
    info.status = RawStatus::bad_header;
    return info;
  }
  info.header = h;
  info.records = raw_complete_records(h, info.file_size);
  // The bytes past the last whole record, so any value between 0 and one record minus one.
  info.trailing_bytes = info.file_size - raw_record_offset(h, info.records);
  return info;
}

RawVideoInfo inspect_raw_video(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return inspect_raw_video(fd.get());
}
