// Layouts of the uncompressed recording files: the raw video header and frame records (plus the JPEG
// record variant) and the raw audio header. Buffered recording, main-window recording, media
// extraction, the frame dump and the encode step all read and write through these functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Owns one file descriptor and closes it once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

constexpr int64_t kRawVideoHeaderBytes = 16;
constexpr int64_t kRawTimestampBytes = 8;
constexpr int64_t kRawAudioHeaderBytes = 8;
constexpr int kRawMaxSide = 16384;
constexpr int kRawMaxAudioRate = 384000;

// Fields in file order, native byte order. Channels 4 = blue, green, red, alpha; 3 = red, green, blue.
struct RawVideoHeader {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  int32_t fps = 0;
  int64_t frame_bytes() const { return int64_t{width} * height * channels; }
  int64_t record_bytes() const { return frame_bytes() + kRawTimestampBytes; }
};

struct RawAudioHeader {
  int32_t channels = 0;     // 1 or 2
  int32_t sample_rate = 0;  // samples per second per channel
};

enum class RawStatus {
  ok,
  end,           // no byte left where a record would start: the clean end of a file
  truncated,     // a record or header cut short
  bad_header,    // sizes outside 1..16384, channels other than 3 or 4, negative fps
  io_error,      // the system call failed
  bad_argument,  // a length or size that does not fit the call
  decode_error,  // a JPEG record that does not decode to the expected picture
};
const char* raw_status_text(RawStatus status);

bool raw_video_header_valid(const RawVideoHeader& header);
bool raw_audio_header_valid(const RawAudioHeader& header);

// Byte offset of record `index` (from 0); every term is 64-bit.
int64_t raw_record_offset(const RawVideoHeader& header, int64_t index);
// Whole records in a file of `file_size` bytes (0 when the file is shorter than the header).
int64_t raw_complete_records(const RawVideoHeader& header, int64_t file_size);

// Writes all `size` bytes, resuming after partial writes and EINTR. False on any failure.
bool write_all(int fd, const void* data, size_t size);
// Reads until `size` bytes or the end of the file; returns the bytes read, or -1 on an error.
int64_t read_full(int fd, void* data, size_t size);

RawStatus write_video_header(int fd, int width, int height, int channels, int fps);
// Reads and validates the 16-byte header; `*header` is filled only with a valid one.
RawStatus read_video_header(int fd, RawVideoHeader* header);

// One record: the int64 timestamp, then `length` pixel bytes, the pixels only after the timestamp
// went out whole. Returns ok, or io_error / bad_argument.
RawStatus write_frame(int fd, const void* pixels, int64_t length, int64_t timestamp);
// Reads one record at the current position. ok: whole record; end: nothing left; truncated: the
// record was cut short (the pixels are touched only once the timestamp was read whole).
RawStatus read_frame(int fd, void* pixels, int64_t length, int64_t* timestamp);
// Reads record `index` with positioned reads (the file offset does not move).
RawStatus read_frame_at(int fd, const RawVideoHeader& header, int64_t index, void* pixels,
                        int64_t* timestamp);

// JPEG record variant: int64 timestamp, int64 length, then a JPEG picture of the 4-channel (blue,
// green, red, alpha) frame. Reading decodes it and stores width x height x 3 bytes (blue, green, red)
// in `pixels`; a picture of another size is a decode_error and leaves `pixels` alone.
RawStatus write_frame(int fd, const void* pixels, int width, int height, int64_t timestamp);
RawStatus read_frame(int fd, void* pixels, int width, int height, int64_t* timestamp);

RawStatus write_audio_header(int fd, int channels, int sample_rate);
RawStatus read_audio_header(int fd, RawAudioHeader* header);
// Whole sample frames (one int16 per channel) in a raw audio file of `file_size` bytes.
int64_t raw_audio_frames(const RawAudioHeader& header, int64_t file_size);

// What a raw video file holds, for leftover files found later (encode, dump, review).
struct RawVideoInfo {
  RawStatus status = RawStatus::io_error;  // ok, or why the header is unusable
  RawVideoHeader header;
  int64_t file_size = 0;
  int64_t records = 0;         // complete records after the header
  int64_t trailing_bytes = 0;  // bytes of an incomplete last record
};
RawVideoInfo inspect_raw_video(int fd);  // a readable descriptor; its offset does not move
RawVideoInfo inspect_raw_video(const std::string& path);

// The time stamp of record `index`, read alone (positioned read); false when the record is not there.
bool read_stamp_at(int fd, const RawVideoHeader& header, int64_t index, int64_t* timestamp);

// A gap between two records longer than this is taken for a damaged stamp.
constexpr int64_t kMaxRecordGapMs = 10000;

// When each record of a raw video file is shown, in milliseconds from the first record (which is at 0).
struct RawTimeline {
  std::vector<int64_t> times_ms;  // one per record, in file order, strictly increasing
  int64_t clamped = 0;            // stamps that went backwards or jumped too far
  int64_t first_clamped = -1;     // the index of the first of them
};
// Records whose stamps are all 0 (main-window recordings) follow each other at `index_rate` pictures
// a second. Otherwise each record follows the previous one by the difference of their stamps; a
// difference below 1 ms or above kMaxRecordGapMs (a take appended with restarted stamps, a damaged
// record) is replaced by one frame interval at `frame_rate`.
RawTimeline raw_timeline(const std::vector<int64_t>& stamps, double index_rate, double frame_rate);
