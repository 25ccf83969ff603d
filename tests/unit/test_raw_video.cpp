// Raw video and audio files: header round trips and hostile headers, frame records and their clean or
// cut-short ends, 64-bit offsets past 2 and 4 GB (sparse file), the JPEG record variant, leftover-file
// inspection, and the frame dump into PNG files read back with OpenCV.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "output/frame_dump.h"
#include "output/raw_video.h"

namespace {

// One directory per run, removed when the program ends.
struct TempDir {
  // Holds the directory mkdtemp created; the destructor removes it and everything under it when
  // the static instance in temp_dir is destroyed at exit.
  std::string path;
  TempDir() {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable array rather than
    // a string literal.
    char pattern[] = "/tmp/tavrik-raw-video.XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// The function-local static makes the directory on the first call and hands the same one to every
// test in the program.
std::string temp_dir() {
  static const TempDir dir;
  return dir.path;
}

// Names such as "header.bin" are reused across tests in the one shared directory, so each test
// recreates its file before reading it.
std::string temp_path(const std::string& name) { return temp_dir() + "/" + name; }

UniqueFd create_file(const std::string& path) {
  // O_TRUNC empties a file left by an earlier test under the same name; the 0644 mode applies only
  // when the file is created.
  return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
}

UniqueFd open_read(const std::string& path) { return UniqueFd(::open(path.c_str(), O_RDONLY)); }

void write_bytes(const std::string& path, const void* data, size_t size) {
  UniqueFd fd = create_file(path);
  // An ASSERT inside a void helper returns only from the helper, so the calling test carries on
  // with whatever was written.
  ASSERT_TRUE(fd.valid());
  ASSERT_TRUE(write_all(fd.get(), data, size));
}

int64_t file_size(const std::string& path) {
  struct stat st;
  // -1 for a missing file makes comparisons with any expected size fail rather than use an unset
  // value.
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// A new empty directory for each run of a test.
std::string fresh_dir(const std::string& prefix) {
  std::string pattern = temp_path(prefix + ".XXXXXX");
  // mkdtemp writes the random suffix straight into the string's buffer; each parameterised case
  // passes its own prefix, so cases never share a directory.
  return mkdtemp(&pattern[0]);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// ---- Video header ----

struct HeaderCase {
  const char* name;
  int width, height, channels, fps;
};
// gtest finds this PrintTo by argument lookup and labels each case by its name instead of dumping
// its bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class VideoHeaderRoundTrip : public ::testing::TestWithParam<HeaderCase> {};

// The header is exactly 16 bytes: four int32 values, width, height, channels and fps, in the
// host's byte order, as the raw array read shows.
TEST_P(VideoHeaderRoundTrip, FieldsInFileOrder) {
  const HeaderCase& c = GetParam();
  const std::string path = temp_path("header.bin");
  {
    UniqueFd fd = create_file(path);
    ASSERT_EQ(write_video_header(fd.get(), c.width, c.height, c.channels, c.fps), RawStatus::ok);
  }
  ASSERT_EQ(file_size(path), 16);
  UniqueFd fd = open_read(path);
  int32_t raw[4];
  ASSERT_EQ(read_full(fd.get(), raw, sizeof raw), 16);
  EXPECT_EQ(raw[0], c.width);
  EXPECT_EQ(raw[1], c.height);
  EXPECT_EQ(raw[2], c.channels);
  EXPECT_EQ(raw[3], c.fps);
  // read_full advanced the offset by 16, and read_video_header gets the same descriptor, so it is
  // set back to 0 first.
  ASSERT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
  RawVideoHeader h;
  ASSERT_EQ(read_video_header(fd.get(), &h), RawStatus::ok);
  EXPECT_EQ(h.width, c.width);
  EXPECT_EQ(h.height, c.height);
  EXPECT_EQ(h.channels, c.channels);
  EXPECT_EQ(h.fps, c.fps);
}

// The cases cover a 1 x 1 picture, an fps of 0, which is accepted, and 16384, the largest side
// accepted; 16385 is rejected below.
INSTANTIATE_TEST_SUITE_P(Raw, VideoHeaderRoundTrip,
                         ::testing::Values(HeaderCase{"one_pixel_rgb_no_rate", 1, 1, 3, 0},
                                           HeaderCase{"full_hd_bgra", 1920, 1080, 4, 30},
                                           HeaderCase{"largest_side", 16384, 16384, 4, 60},
                                           HeaderCase{"odd_sizes", 7, 5, 3, 25}));

struct HostileHeader {
  const char* name;
  std::vector<int32_t> fields;  // what the file holds
  // Can be smaller than the fields hold, to cut the header short; empty_file has one field but
  // writes zero bytes.
  size_t bytes;                 // how many of those bytes are written
  RawStatus expected;
};
void PrintTo(const HostileHeader& c, std::ostream* os) { *os << c.name; }

class VideoHeaderHostile : public ::testing::TestWithParam<HostileHeader> {};

TEST_P(VideoHeaderHostile, RejectedAndOutputUntouched) {
  const HostileHeader& c = GetParam();
  const std::string path = temp_path("hostile.bin");
  write_bytes(path, c.fields.data(), c.bytes);
  UniqueFd fd = open_read(path);
  // Pre-filled with 77 so the checks below show that a rejected read leaves the caller's struct
  // unchanged.
  RawVideoHeader h{77, 77, 77, 77};
  EXPECT_EQ(read_video_header(fd.get(), &h), c.expected);
  EXPECT_EQ(h.width, 77);
  EXPECT_EQ(h.channels, 77);
  // The path-based inspection must agree with the descriptor read and count no records for a
  // rejected header.
  const RawVideoInfo info = inspect_raw_video(path);
  EXPECT_EQ(info.status, c.expected);
  EXPECT_EQ(info.records, 0);
}

// Sides must be positive and at most 16384, channels 3 or 4, and fps not negative. A short file
// gives truncated rather than bad_header. With INT_MAX on both sides the size is far beyond 32
// bits.
INSTANTIATE_TEST_SUITE_P(
    Raw, VideoHeaderHostile,
    ::testing::Values(HostileHeader{"zero_width", {0, 10, 4, 25}, 16, RawStatus::bad_header},
                      HostileHeader{"zero_height", {10, 0, 4, 25}, 16, RawStatus::bad_header},
                      HostileHeader{"negative_width", {-640, 480, 4, 25}, 16, RawStatus::bad_header},
                      HostileHeader{"huge_height", {10, 16385, 4, 25}, 16, RawStatus::bad_header},
                      HostileHeader{"both_int_max", {INT_MAX, INT_MAX, 4, 25}, 16, RawStatus::bad_header},
                      HostileHeader{"five_channels", {10, 10, 5, 25}, 16, RawStatus::bad_header},
                      HostileHeader{"two_channels", {10, 10, 2, 25}, 16, RawStatus::bad_header},
                      HostileHeader{"negative_fps", {10, 10, 4, -1}, 16, RawStatus::bad_header},
                      HostileHeader{"cut_after_eight_bytes", {10, 10, 4, 25}, 8, RawStatus::truncated},
                      HostileHeader{"cut_one_byte_short", {10, 10, 4, 25}, 15, RawStatus::truncated},
                      HostileHeader{"empty_file", {0}, 0, RawStatus::truncated}));

// The writer checks the same limits, returns bad_argument and writes nothing, so the file is still
// 0 bytes after three refusals.
TEST(RawVideoHeader, WriterRefusesWhatReadersReject) {
  const std::string path = temp_path("refused.bin");
  UniqueFd fd = create_file(path);
  EXPECT_EQ(write_video_header(fd.get(), 0, 10, 4, 25), RawStatus::bad_argument);
  EXPECT_EQ(write_video_header(fd.get(), 10, 10, 5, 25), RawStatus::bad_argument);
  EXPECT_EQ(write_video_header(fd.get(), 16385, 10, 4, 25), RawStatus::bad_argument);
  EXPECT_EQ(file_size(path), 0);
}

TEST(RawVideoHeader, WriteFailureIsReported) {
  UniqueFd full(::open("/dev/full", O_WRONLY));
  ASSERT_TRUE(full.valid());
  // Every write to /dev/full fails for lack of space, so both writers must return io_error rather
  // than ok.
  EXPECT_EQ(write_video_header(full.get(), 4, 4, 4, 25), RawStatus::io_error);
  EXPECT_EQ(write_frame(full.get(), "12345678", 8, 1), RawStatus::io_error);
}

// ---- Frame records ----

// Picture bytes seed, seed + 1, ...
std::vector<uint8_t> pattern(size_t size, int seed) {
  std::vector<uint8_t> p(size);
  // The uint8_t cast wraps modulo 256: seed 10 gives 10, 11, 12, and seed 250 with size 10 gives
  // 250 to 255, then 0 to 3.
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(seed + static_cast<int>(i));
  return p;
}

TEST(RawVideoRecords, ReadBackInOrderThenCleanEnd) {
  const std::string path = temp_path("records.bin");
  // 5000000000 is above 2^32 (4294967296), so a timestamp kept in 32 bits would come back
  // different.
  const int64_t timestamps[3] = {0, 33, 5000000000LL};  // the last one needs all 64 bits
  {
    UniqueFd fd = create_file(path);
    ASSERT_EQ(write_video_header(fd.get(), 3, 2, 4, 25), RawStatus::ok);
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(write_frame(fd.get(), pattern(24, 10 * i).data(), 24, timestamps[i]), RawStatus::ok);
  }
  // Each record is an 8-byte timestamp followed by the picture: 3 x 2 x 4 = 24 bytes, so the file
  // is 16 + 3 x 32 = 112 bytes.
  EXPECT_EQ(file_size(path), 16 + 3 * (8 + 24));
  UniqueFd fd = open_read(path);
  RawVideoHeader h;
  ASSERT_EQ(read_video_header(fd.get(), &h), RawStatus::ok);
  // frame_bytes is width x height x channels: 3 x 2 x 4 = 24.
  ASSERT_EQ(h.frame_bytes(), 24);
  std::vector<uint8_t> pixels(24);
  for (int i = 0; i < 3; ++i) {
    int64_t ts = -1;
    ASSERT_EQ(read_frame(fd.get(), pixels.data(), 24, &ts), RawStatus::ok) << i;
    EXPECT_EQ(ts, timestamps[i]);
    EXPECT_EQ(pixels, pattern(24, 10 * i));
  }
  int64_t ts = -1;
  // The file ends exactly on a record boundary, so the fourth read reports end rather than
  // truncated.
  EXPECT_EQ(read_frame(fd.get(), pixels.data(), 24, &ts), RawStatus::end);
  // Positioned reads give the same records in any order.
  ASSERT_EQ(read_frame_at(fd.get(), h, 2, pixels.data(), &ts), RawStatus::ok);
  // read_frame_at finds a record from the header and an index, whatever the sequential position.
  // Index 3 equals the record count, so it gives end.
  EXPECT_EQ(ts, timestamps[2]);
  EXPECT_EQ(pixels, pattern(24, 20));
  ASSERT_EQ(read_frame_at(fd.get(), h, 0, pixels.data(), &ts), RawStatus::ok);
  EXPECT_EQ(pixels, pattern(24, 0));
  EXPECT_EQ(read_frame_at(fd.get(), h, 3, pixels.data(), &ts), RawStatus::end);
}

struct CutCase {
  const char* name;
  // Ranges from 0 to 31 of the second record's 32 bytes, so the second record is never complete.
  size_t tail_bytes;  // bytes of the second record present after the first, whole one
  RawStatus second;
  // Whether the reader wrote into the buffer before finding the record short.
  bool pixels_touched;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class RawVideoCutRecord : public ::testing::TestWithParam<CutCase> {};

TEST_P(RawVideoCutRecord, StopsAtTheIncompleteRecord) {
  const CutCase& c = GetParam();
  const std::string path = temp_path("cut.bin");
  {
    UniqueFd fd = create_file(path);
    ASSERT_EQ(write_video_header(fd.get(), 3, 2, 4, 25), RawStatus::ok);
    ASSERT_EQ(write_frame(fd.get(), pattern(24, 1).data(), 24, 40), RawStatus::ok);
    // Built by hand as timestamp bytes then picture bytes, so a prefix of any length can be
    // written.
    std::vector<uint8_t> second(8 + 24);
    const int64_t ts = 80;
    std::memcpy(second.data(), &ts, 8);
    std::memcpy(second.data() + 8, pattern(24, 100).data(), 24);
    ASSERT_TRUE(write_all(fd.get(), second.data(), c.tail_bytes));
  }
  UniqueFd fd = open_read(path);
  RawVideoHeader h;
  ASSERT_EQ(read_video_header(fd.get(), &h), RawStatus::ok);
  std::vector<uint8_t> pixels(24, 0xEE);
  int64_t ts = -1;
  ASSERT_EQ(read_frame(fd.get(), pixels.data(), 24, &ts), RawStatus::ok);
  // The successful first read overwrote the 0xEE marker, so it is laid down again before the
  // second read.
  std::fill(pixels.begin(), pixels.end(), 0xEE);
  EXPECT_EQ(read_frame(fd.get(), pixels.data(), 24, &ts), c.second);
  // Only byte 0 is checked. When the pixels are cut, the reader has already copied some of them
  // before it reports truncated; a cut timestamp leaves the buffer alone.
  EXPECT_EQ(pixels[0] != 0xEE, c.pixels_touched);

  const RawVideoInfo info = inspect_raw_video(path);
  // Inspection treats a cut tail as trailing bytes, not as an error: status ok, one whole record,
  // and trailing_bytes equal to tail_bytes.
  EXPECT_EQ(info.status, RawStatus::ok);
  EXPECT_EQ(info.records, 1);
  EXPECT_EQ(info.trailing_bytes, static_cast<int64_t>(c.tail_bytes));
}

// 0 bytes gives a clean end; 5 bytes cut the timestamp; 18 is the full timestamp plus 10 pixel
// bytes; 31 is one byte short of 32.
INSTANTIATE_TEST_SUITE_P(Raw, RawVideoCutRecord,
                         ::testing::Values(CutCase{"nothing_after_first", 0, RawStatus::end, false},
                                           CutCase{"timestamp_cut", 5, RawStatus::truncated, false},
                                           CutCase{"pixels_cut", 8 + 10, RawStatus::truncated, true},
                                           CutCase{"one_byte_short", 8 + 23, RawStatus::truncated, true}));

TEST(RawVideoRecords, HeaderOnlyFileHoldsNoRecord) {
  const std::string path = temp_path("header_only.bin");
  {
    UniqueFd fd = create_file(path);
    ASSERT_EQ(write_video_header(fd.get(), 640, 480, 4, 25), RawStatus::ok);
  }
  const RawVideoInfo info = inspect_raw_video(path);
  EXPECT_EQ(info.status, RawStatus::ok);
  EXPECT_EQ(info.file_size, 16);
  EXPECT_EQ(info.records, 0);
  EXPECT_EQ(info.trailing_bytes, 0);
  // A path that does not exist gives io_error, unlike a header-only file, which is ok with zero
  // records.
  EXPECT_EQ(inspect_raw_video(temp_path("no_such_file.bin")).status, RawStatus::io_error);
}

// A 1080p four-channel record is 8294408 bytes; record 259 (from 0) already starts past 2^31.
TEST(RawVideoRecords, OffsetsAndCountsPastTwoGigabytes) {
  // The frame is 1920 x 1080 x 4 = 8294400 bytes, so a record, with its timestamp, is 8294408.
  const RawVideoHeader h{1920, 1080, 4, 30};
  EXPECT_EQ(h.record_bytes(), 8294408);
  // 16 + 259 x 8294408 = 2148251688, just past 2^31 = 2147483648, while record 258 still starts
  // below it.
  EXPECT_EQ(raw_record_offset(h, 259), 2148251688LL);
  EXPECT_EQ(raw_record_offset(h, 300), 2488322416LL);
  // The 8294407 extra bytes are one short of another record, so the count rounds down: (size - 16)
  // / 8294408 = 520.
  EXPECT_EQ(raw_complete_records(h, 16 + 8294408LL * 520 + 8294407), 520);
  // A record of the largest picture is 16384 x 16384 x 4 + 8 = 1073741832 bytes; three of them
  // pass 2^31.
  EXPECT_EQ(raw_complete_records(RawVideoHeader{16384, 16384, 4, 0}, 16 + 1073741832LL * 3), 3);

  // A sparse file of 601 records (5 GB apparent, past both 2 GB and 4 GB, a few MB on disk) with the
  // last record written.
  const std::string path = temp_path("sparse.bin");
  UniqueFd fd = create_file(path);
  ASSERT_EQ(write_video_header(fd.get(), 1920, 1080, 4, 30), RawStatus::ok);
  // 16 + 600 x 8294408 = 4976644816, past 2^32.
  const int64_t last = raw_record_offset(h, 600);
  // Extending with ftruncate writes nothing, so records 0 to 599 read as zeros and, on file
  // systems with holes, take almost no disk space.
  ASSERT_EQ(::ftruncate(fd.get(), last + h.record_bytes()), 0);
  std::vector<uint8_t> frame(static_cast<size_t>(h.frame_bytes()), 0);
  frame.front() = 11;
  frame.back() = 99;
  const int64_t ts = 12345678901LL;
  // pwrite uses an explicit 64-bit offset and leaves the descriptor's own position untouched.
  ASSERT_EQ(::pwrite(fd.get(), &ts, 8, last), 8);
  ASSERT_EQ(::pwrite(fd.get(), frame.data(), frame.size(), last + 8), static_cast<ssize_t>(frame.size()));

  // The descriptor overload of inspect_raw_video is used here, since the file is still open.
  RawVideoInfo info = inspect_raw_video(fd.get());
  // 16 + 601 x 8294408 = 4984939224 bytes, above 4 << 30 = 4294967296.
  EXPECT_EQ(info.file_size, 16 + 8294408LL * 601);
  EXPECT_GT(info.file_size, 4LL << 30);
  EXPECT_EQ(info.records, 601);
  EXPECT_EQ(info.trailing_bytes, 0);
  std::vector<uint8_t> back(frame.size(), 0);
  int64_t got = 0;
  ASSERT_EQ(read_frame_at(fd.get(), h, 600, back.data(), &got), RawStatus::ok);
  EXPECT_EQ(got, ts);
  // Marker bytes at the two ends of the frame show that the read covered the whole frame at the
  // far offset.
  EXPECT_EQ(back.front(), 11);
  EXPECT_EQ(back.back(), 99);
  EXPECT_EQ(read_frame_at(fd.get(), h, 601, back.data(), &got), RawStatus::end);

  // One byte past record 600 adds no record: the count stays 601 and trailing_bytes becomes 1.
  ASSERT_EQ(::ftruncate(fd.get(), last + h.record_bytes() + 1), 0);
  info = inspect_raw_video(fd.get());
  EXPECT_EQ(info.records, 601);
  EXPECT_EQ(info.trailing_bytes, 1);
  fd.reset();
  // The descriptor is closed first, and the file of about 5 GB apparent size is removed now rather
  // than when TempDir is cleaned up at exit.
  std::remove(path.c_str());
}

// ---- JPEG record variant ----

// A 16 x 8 picture, left half one colour and right half another (blue, green, red, alpha).
cv::Mat two_colour_bgra() {
  // The colour values are blue, green, red, alpha, matching the comment above.
  cv::Mat m(8, 16, CV_8UC4, cv::Scalar(200, 40, 10, 255));
  // Columns 8 to 15 become the second colour.
  m(cv::Rect(8, 0, 8, 8)).setTo(cv::Scalar(20, 220, 60, 255));
  return m;
}

TEST(RawVideoJpegRecord, RoundTripKeepsColoursAndTimestamps) {
  const std::string path = temp_path("jpeg.bin");
  const cv::Mat picture = two_colour_bgra();
  {
    UniqueFd fd = create_file(path);
    // This overload takes the picture, width, height and timestamp; no video header is written,
    // and the records start at byte 0.
    ASSERT_EQ(write_frame(fd.get(), picture.data, 16, 8, 40), RawStatus::ok);
    ASSERT_EQ(write_frame(fd.get(), picture.data, 16, 8, 80), RawStatus::ok);
  }
  UniqueFd fd = open_read(path);
  // Read back into a three-channel buffer, so alpha is not part of what is compared.
  cv::Mat back(8, 16, CV_8UC3, cv::Scalar(0, 0, 0));
  int64_t ts = 0;
  for (int64_t expected : {40, 80}) {
    ASSERT_EQ(read_frame(fd.get(), back.data, 16, 8, &ts), RawStatus::ok);
    EXPECT_EQ(ts, expected);
    // Away from the colour edge the picture is flat, so JPEG keeps it within a few levels.
    const cv::Vec3b left = back.at<cv::Vec3b>(4, 1), right = back.at<cv::Vec3b>(4, 14);
    EXPECT_NEAR(left[0], 200, 6);
    EXPECT_NEAR(left[1], 40, 6);
    EXPECT_NEAR(left[2], 10, 6);
    EXPECT_NEAR(right[0], 20, 6);
    EXPECT_NEAR(right[1], 220, 6);
    EXPECT_NEAR(right[2], 60, 6);
  }
  // After the two records the reader reports a clean end.
  EXPECT_EQ(read_frame(fd.get(), back.data, 16, 8, &ts), RawStatus::end);
}

struct JpegHostile {
  const char* name;
  // 0 leaves the written record as it is; any other value replaces the 8 bytes at offset 8.
  int64_t length_field;
  int read_width;
  RawStatus expected;
};
void PrintTo(const JpegHostile& c, std::ostream* os) { *os << c.name; }

class RawVideoJpegHostile : public ::testing::TestWithParam<JpegHostile> {};

TEST_P(RawVideoJpegHostile, RejectedWithoutTouchingTheBuffer) {
  const JpegHostile& c = GetParam();
  const std::string path = temp_path("jpeg_hostile.bin");
  {
    UniqueFd fd = create_file(path);
    ASSERT_EQ(write_frame(fd.get(), two_colour_bgra().data, 16, 8, 40), RawStatus::ok);
    if (c.length_field != 0) {
      // The test takes the record as an 8-byte timestamp at offset 0 followed by an 8-byte length
      // at offset 8; only the length is replaced.
      ASSERT_EQ(::pwrite(fd.get(), &c.length_field, 8, 8), 8);
    }
  }
  UniqueFd fd = open_read(path);
  // read_width x 8 x 3 bytes, all 0xEE. The marker, and the -1 timestamp below, must both survive
  // a rejected record.
  std::vector<uint8_t> buffer(static_cast<size_t>(c.read_width) * 8 * 3, 0xEE);
  int64_t ts = -1;
  EXPECT_EQ(read_frame(fd.get(), buffer.data(), c.read_width, 8, &ts), c.expected);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(ts, -1);
}

// A negative length or 2^60 gives decode_error; a plausible length that runs past the file gives
// truncated; a 16-wide picture read as 8 wide gives decode_error.
INSTANTIATE_TEST_SUITE_P(
    Raw, RawVideoJpegHostile,
    ::testing::Values(JpegHostile{"negative_length", -5, 16, RawStatus::decode_error},
                      JpegHostile{"huge_length", 1LL << 60, 16, RawStatus::decode_error},
                      JpegHostile{"length_past_the_end", 100000, 16, RawStatus::truncated},
                      JpegHostile{"picture_of_another_size", 0, 8, RawStatus::decode_error}));

// ---- Raw audio header ----

struct AudioCase {
  const char* name;
  std::vector<int32_t> fields;
  size_t bytes;
  RawStatus expected;
};
void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

class RawAudioHeaderRead : public ::testing::TestWithParam<AudioCase> {};

TEST_P(RawAudioHeaderRead, ValidatesChannelsAndRate) {
  const AudioCase& c = GetParam();
  const std::string path = temp_path("audio.bin");
  write_bytes(path, c.fields.data(), c.bytes);
  UniqueFd fd = open_read(path);
  // Pre-filled with 9 so a rejected read can be seen to leave channels unchanged.
  RawAudioHeader h{9, 9};
  EXPECT_EQ(read_audio_header(fd.get(), &h), c.expected);
  if (c.expected == RawStatus::ok) {
    EXPECT_EQ(h.channels, c.fields[0]);
    EXPECT_EQ(h.sample_rate, c.fields[1]);
  } else {
    EXPECT_EQ(h.channels, 9);
  }
}

// Only 1 or 2 channels and a positive rate well below 1000000000 pass; a 4-byte header gives
// truncated.
INSTANTIATE_TEST_SUITE_P(Raw, RawAudioHeaderRead,
                         ::testing::Values(AudioCase{"mono_44100", {1, 44100}, 8, RawStatus::ok},
                                           AudioCase{"stereo_48000", {2, 48000}, 8, RawStatus::ok},
                                           AudioCase{"no_channels", {0, 44100}, 8, RawStatus::bad_header},
                                           AudioCase{"three_channels", {3, 44100}, 8, RawStatus::bad_header},
                                           AudioCase{"zero_rate", {2, 0}, 8, RawStatus::bad_header},
                                           AudioCase{"negative_rate", {2, -44100}, 8, RawStatus::bad_header},
                                           AudioCase{"absurd_rate", {2, 1000000000}, 8, RawStatus::bad_header},
                                           AudioCase{"cut_header", {2, 44100}, 4, RawStatus::truncated}));

TEST(RawAudioHeader, WrittenInFieldOrderAndCountsSampleFrames) {
  const std::string path = temp_path("audio_written.bin");
  {
    UniqueFd fd = create_file(path);
    ASSERT_EQ(write_audio_header(fd.get(), 2, 48000), RawStatus::ok);
    // The refused second header writes nothing, so the samples start right at byte 8.
    EXPECT_EQ(write_audio_header(fd.get(), 3, 48000), RawStatus::bad_argument);
    // 201 int16 samples make 402 bytes after the 8-byte header, 410 bytes in all.
    const std::vector<int16_t> samples(2 * 100 + 1, 7);  // 100 stereo frames and half of another
    ASSERT_TRUE(write_all(fd.get(), samples.data(), samples.size() * 2));
  }
  UniqueFd fd = open_read(path);
  int32_t raw[2];
  ASSERT_EQ(read_full(fd.get(), raw, 8), 8);
  EXPECT_EQ(raw[0], 2);
  EXPECT_EQ(raw[1], 48000);
  // (410 - 8) / (2 channels x 2 bytes) = 100, rounding down; mono gives 402 / 2 = 201; a
  // header-only size of 8 gives 0.
  EXPECT_EQ(raw_audio_frames(RawAudioHeader{2, 48000}, file_size(path)), 100);
  EXPECT_EQ(raw_audio_frames(RawAudioHeader{1, 48000}, file_size(path)), 201);
  EXPECT_EQ(raw_audio_frames(RawAudioHeader{2, 48000}, 8), 0);
}

// ---- Frame dump ----

std::tm dump_time() {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  // tm_mon counts from 0 and tm_year from 1900, which is why 2 appears as 03 in the directory name
  // below.
  t.tm_mon = 2;  // March
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  return t;
}

// Writes a raw file of 2 x 2 records; pixel p of record r is pixels[(r + p) % size], in file order.
void write_raw(const std::string& path, int channels, int records, const std::vector<std::vector<uint8_t>>& pixels,
               size_t extra_bytes = 0) {
  UniqueFd fd = create_file(path);
  ASSERT_EQ(write_video_header(fd.get(), 2, 2, channels, 25), RawStatus::ok);
  for (int r = 0; r < records; ++r) {
    std::vector<uint8_t> frame;
    // Record r is the colour list turned by r places: pixel 0 of record 1 is pixels[1].
    for (int p = 0; p < 4; ++p) frame.insert(frame.end(), pixels[(r + p) % pixels.size()].begin(),
                                             pixels[(r + p) % pixels.size()].end());
    // The timestamps are 0, 40 and 80.
    ASSERT_EQ(write_frame(fd.get(), frame.data(), static_cast<int64_t>(frame.size()), 40 * r), RawStatus::ok);
  }
  // Trailing bytes of value 1, too few for a record, make a cut record after the whole ones.
  const std::vector<uint8_t> junk(extra_bytes, 1);
  if (extra_bytes) {
    ASSERT_TRUE(write_all(fd.get(), junk.data(), junk.size()));
  }
}

TEST(FrameDump, DirectoryName) {
  // The name is FrameDump_ followed by the broken-down time, each field zero-padded to two digits
  // apart from the year.
  EXPECT_EQ(frame_dump_directory_name(dump_time()), "FrameDump_2024_03_05_07_08_09");
}

struct DumpCase {
  const char* name;
  int channels;
  // Pixel values as stored in the file, and the same colours as OpenCV reads the PNG (blue first).
  std::vector<std::vector<uint8_t>> stored;
  std::vector<std::vector<uint8_t>> read_back;
};
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class FrameDumpColours : public ::testing::TestWithParam<DumpCase> {};

TEST_P(FrameDumpColours, EveryRecordBecomesACorrectColourPicture) {
  const DumpCase& c = GetParam();
  // Each case gets its own fresh parent, so a dump directory left by another case or run cannot
  // get in the way.
  const std::string parent = fresh_dir(std::string("dump_") + c.name);
  const std::string raw = parent + "/video.bin";
  // 5 bytes are less than any 2 x 2 record here (8 + 12 or 8 + 16), so the dump sets
  // incomplete_tail.
  write_raw(raw, c.channels, 3, c.stored, 5);  // a cut fourth record follows the three whole ones

  const DumpResult r = dump_frames(raw, parent, dump_time());
  EXPECT_EQ(r.status, DumpStatus::ok);
  EXPECT_EQ(r.frames, 3);
  EXPECT_TRUE(r.incomplete_tail);
  EXPECT_EQ(r.directory, parent + "/FrameDump_2024_03_05_07_08_09");
  for (int n = 0; n < 3; ++n) {
    char name[32];
    // Pictures are numbered from 0 with six digits, in record order.
    std::snprintf(name, sizeof name, "/frame_%06d.png", n);
    // IMREAD_UNCHANGED keeps alpha, so a four-channel PNG reads back with four channels.
    const cv::Mat png = cv::imread(r.directory + name, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(png.empty()) << name;
    ASSERT_EQ(png.channels(), c.channels);
    ASSERT_EQ(png.size(), cv::Size(2, 2));
    for (int p = 0; p < 4; ++p) {
      // In the 2 x 2 picture, pixel p is at row p / 2 and column p % 2, the order in which
      // write_raw laid them out.
      const uint8_t* px = png.ptr<uint8_t>(p / 2) + (p % 2) * c.channels;
      const std::vector<uint8_t> got(px, px + c.channels);
      // The same turning by n places that write_raw used for record n.
      EXPECT_EQ(got, c.read_back[(n + p) % c.read_back.size()]) << name << " pixel " << p;
    }
  }
  // The cut fourth record gives no picture.
  EXPECT_FALSE(exists(r.directory + "/frame_000003.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Raw, FrameDumpColours,
    ::testing::Values(
        // Three channels are red, green, blue: stored pure red reads back as blue-first (0, 0, 255).
        DumpCase{"rgb", 3, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}},
                 {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {30, 20, 10}}},
        // Four channels are blue, green, red, alpha, the order OpenCV reads them in.
        DumpCase{"bgra", 4, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}, {10, 20, 30, 40}},
                 {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}, {10, 20, 30, 40}}}));

struct DumpRefusal {
  const char* name;
  // An empty header means no file is written at all.
  std::vector<int32_t> header;  // empty: no file at all
  size_t header_bytes;
  size_t record_bytes;  // bytes of (2 x 2 x 4) records after the header
  DumpStatus expected;
};
void PrintTo(const DumpRefusal& c, std::ostream* os) { *os << c.name; }

class FrameDumpRefusal : public ::testing::TestWithParam<DumpRefusal> {};

TEST_P(FrameDumpRefusal, NoDirectoryAndNoPictures) {
  const DumpRefusal& c = GetParam();
  const std::string parent = fresh_dir(std::string("refuse_") + c.name);
  const std::string raw = parent + "/video.bin";
  if (!c.header.empty()) {
    // The int32 fields are copied as raw bytes, only header_bytes of them, so cut_header writes 10
    // of 16.
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(c.header.data()),
                               reinterpret_cast<const uint8_t*>(c.header.data()) + c.header_bytes);
    // The record bytes are filled with 9.
    bytes.resize(bytes.size() + c.record_bytes, 9);
    write_bytes(raw, bytes.data(), bytes.size());
  }
  const DumpResult r = dump_frames(raw, parent, dump_time());
  EXPECT_EQ(r.status, c.expected);
  EXPECT_EQ(r.frames, 0);
  // A refused dump reports no directory and creates none, and it always gives a non-empty status
  // text.
  EXPECT_TRUE(r.directory.empty());
  EXPECT_FALSE(exists(parent + "/FrameDump_2024_03_05_07_08_09"));
  EXPECT_STRNE(dump_status_text(r.status), "");
}

// 23 bytes fall one short of a 24-byte record, and 16 bytes hold a picture without its timestamp,
// so both give no_frames. A bad or cut header gives bad_header even when bytes follow it.
INSTANTIATE_TEST_SUITE_P(
    Raw, FrameDumpRefusal,
    ::testing::Values(DumpRefusal{"missing_file", {}, 0, 0, DumpStatus::no_file},
                      DumpRefusal{"header_only", {2, 2, 4, 25}, 16, 0, DumpStatus::no_frames},
                      DumpRefusal{"one_cut_record", {2, 2, 4, 25}, 16, 8 + 15, DumpStatus::no_frames},
                      DumpRefusal{"frame_bytes_without_timestamp", {2, 2, 4, 25}, 16, 16, DumpStatus::no_frames},
                      DumpRefusal{"negative_height", {2, -2, 4, 25}, 16, 24, DumpStatus::bad_header},
                      DumpRefusal{"channels_5", {2, 2, 5, 25}, 16, 28, DumpStatus::bad_header},
                      DumpRefusal{"cut_header", {2, 2, 4, 25}, 10, 0, DumpStatus::bad_header}));

}  // namespace
