// The buffered branch of the recording step (file names, the picture written and its header, open
// modes, pause and Stop/Record accounting on an injected clock, one stream shared by two sources)
// and main-window recording ("global.bin" mode, records, the rate it is encoded at).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "output/buffered_stream.h"
#include "output/raw_audio_file.h"
#include "output/main_window_recording.h"
#include "output/raw_video.h"

namespace {

// One directory per run, removed when the program ends.
struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/tavrik-buffered.XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

std::string temp_path(const std::string& name) {
  static const TempDir dir;
  return dir.path + "/" + name;
}

struct Record {
  int64_t timestamp;
  cv::Mat picture;  // as stored: blue, green, red, alpha
};

struct RawFile {
  RawStatus status = RawStatus::io_error;
  RawVideoHeader header;
  std::vector<Record> records;
  int64_t size = 0;
};

RawFile read_raw(const std::string& path) {
  RawFile f;
  UniqueFd fd(::open(path.c_str(), O_RDONLY));
  f.status = read_video_header(fd.get(), &f.header);
  if (f.status != RawStatus::ok) return f;
  for (;;) {
    Record r{0, cv::Mat(f.header.height, f.header.width, CV_8UC4)};
    if (read_frame(fd.get(), r.picture.data, f.header.frame_bytes(), &r.timestamp) != RawStatus::ok) break;
    f.records.push_back(r);
  }
  f.size = inspect_raw_video(fd.get()).file_size;
  return f;
}

std::vector<int64_t> timestamps(const RawFile& f) {
  std::vector<int64_t> out;
  for (const Record& r : f.records) out.push_back(r.timestamp);
  return out;
}

cv::Vec4b pixel(const Record& r, int x, int y) { return r.picture.at<cv::Vec4b>(y, x); }

mode_t file_mode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// An injected monotonic clock; the frame times in these tests follow it.
struct FakeClock {
  int64_t now = 0;
  BufferedStream::Clock clock() {
    return [this] { return now; };
  }
};

// A source delivering solid RGBA frames of one size and rate; each record() advances the clock.
struct FakeSource {
  cv::Mat frame;
  double fps;
  BufferedStream::Result record(BufferedStream& stream, FakeClock& clock, const std::string& path, int out_w,
                                int out_h, bool pause = false) {
    BufferedStream::FrameParams p;
    p.output_width = out_w;
    p.output_height = out_h;
    p.fps = fps;
    p.frame_time_ms = clock.now;
    p.pause_requested = pause;
    const BufferedStream::Result r = stream.record(frame, path, p);
    clock.now += static_cast<int64_t>(1000 / fps);
    return r;
  }
};

FakeSource solid(int w, int h, cv::Scalar rgba, double fps) { return FakeSource{cv::Mat(h, w, CV_8UC4, rgba), fps}; }

// ---- File names ----

struct NameCase {
  bool single;
  int index;
  const char* name;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class BufferedFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(BufferedFileName, ByMode) {
  EXPECT_EQ(buffered_file_name(GetParam().single, GetParam().index), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Raw, BufferedFileName,
                         ::testing::Values(NameCase{true, 3, "single_stream.bin"}, NameCase{false, 0, "main_00.bin"},
                                           NameCase{false, 7, "main_07.bin"}, NameCase{false, 12, "main_12.bin"},
                                           NameCase{false, 127, "main_127.bin"}));

// ---- The picture and its header ----

struct PictureCase {
  const char* name;
  int frame_w, frame_h;
  int out_w, out_h;
  double fps;
  int header_fps;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class BufferedPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(BufferedPicture, BgraAtTheOutputSizeUnderAHeaderOfThatSize) {
  const PictureCase& c = GetParam();
  const std::string path = temp_path(std::string("picture_") + c.name + ".bin");
  FakeClock clock;
  clock.now = 10000;
  BufferedStream stream(clock.clock());
  FakeSource source = solid(c.frame_w, c.frame_h, cv::Scalar(10, 20, 30, 40), c.fps);  // red 10 ... alpha 40
  for (int i = 0; i < 4; ++i) source.record(stream, clock, path, c.out_w, c.out_h);
  stream.close();

  const RawFile f = read_raw(path);
  ASSERT_EQ(f.status, RawStatus::ok);
  EXPECT_EQ(f.header.width, c.out_w);
  EXPECT_EQ(f.header.height, c.out_h);
  EXPECT_EQ(f.header.channels, 4);
  EXPECT_EQ(f.header.fps, c.header_fps);
  // The first frame is the start of the recording (timestamp 0) and falls under the 30 ms rule.
  ASSERT_EQ(f.records.size(), 3u);
  EXPECT_EQ(f.size, 16 + 3 * (8 + int64_t{c.out_w} * c.out_h * 4));
  for (const Record& r : f.records)
    for (cv::Point p : {cv::Point(0, 0), cv::Point(c.out_w - 1, c.out_h - 1)})
      EXPECT_EQ(pixel(r, p.x, p.y), cv::Vec4b(30, 20, 10, 40));
}

INSTANTIATE_TEST_SUITE_P(Raw, BufferedPicture,
                         ::testing::Values(PictureCase{"frame_at_output_size", 8, 6, 8, 6, 25.0, 25},
                                           PictureCase{"smaller_frame_scaled_up", 4, 3, 8, 6, 29.97, 29},
                                           PictureCase{"larger_frame_scaled_down", 32, 18, 8, 6, 30.0, 30},
                                           PictureCase{"other_aspect", 5, 9, 8, 6, 15.0, 15}));

TEST(BufferedStream, ScalingIsBilinear) {
  const std::string path = temp_path("bilinear.bin");
  FakeClock clock;
  BufferedStream stream(clock.clock());
  // A 2 x 1 frame, black then white in red, doubled to 4 x 1: bilinear gives 0, 64, 191, 255.
  cv::Mat frame(1, 2, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  frame.at<cv::Vec4b>(0, 1) = cv::Vec4b(255, 0, 0, 255);
  BufferedStream::FrameParams p;
  p.output_width = 4;
  p.output_height = 1;
  p.fps = 25;
  for (int64_t t : {0, 40}) {
    p.frame_time_ms = t;
    stream.record(frame, path, p);
  }
  stream.close();
  const RawFile f = read_raw(path);
  ASSERT_EQ(f.records.size(), 1u);
  const int reds[4] = {0, 64, 191, 255};
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(pixel(f.records[0], x, 0)[2], reds[x], 1) << x;
}

TEST(BufferedStream, RefusesWhatItCannotRecord) {
  FakeClock clock;
  BufferedStream stream(clock.clock());
  BufferedStream::FrameParams p;
  p.output_width = 8;
  p.output_height = 6;
  EXPECT_EQ(stream.record(cv::Mat(6, 8, CV_8UC3), temp_path("three.bin"), p), BufferedStream::Result::bad_frame);
  EXPECT_EQ(stream.record(cv::Mat(), temp_path("empty.bin"), p), BufferedStream::Result::bad_frame);
  p.output_width = 0;
  EXPECT_EQ(stream.record(cv::Mat(6, 8, CV_8UC4), temp_path("nosize.bin"), p), BufferedStream::Result::bad_frame);
  p.output_width = 8;
  EXPECT_EQ(stream.record(cv::Mat(6, 8, CV_8UC4), temp_path("missing_dir/x.bin"), p),
            BufferedStream::Result::open_failed);
  EXPECT_FALSE(stream.is_open());
  EXPECT_FALSE(stream.header_written());
}

// ---- Opening: mode, truncation, appending ----

TEST(BufferedStream, TruncatesFirstThenAppendsUnderOneHeaderUntilReset) {
  const std::string path = temp_path("takes.bin");
  {
    const std::string junk(1000, 'x');  // an old file at the name is replaced
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    ASSERT_TRUE(write_all(fd.get(), junk.data(), junk.size()));
  }
  FakeClock clock;
  BufferedStream stream(clock.clock());
  FakeSource source = solid(4, 2, cv::Scalar(1, 2, 3, 255), 25);
  for (int i = 0; i < 3; ++i) source.record(stream, clock, path, 4, 2);
  EXPECT_TRUE(stream.is_open());
  stream.close();
  EXPECT_FALSE(stream.is_open());
  EXPECT_TRUE(stream.header_written());
  EXPECT_EQ(read_raw(path).records.size(), 2u);

  // A second take appends; even a different output size keeps to the header's. Its stamps go on from
  // the last record's, one frame interval (40 ms at 25 a second) later, so every frame of it is kept.
  for (int i = 0; i < 3; ++i) source.record(stream, clock, path, 16, 8);
  EXPECT_TRUE(stream.appended());
  stream.close();
  RawFile f = read_raw(path);
  EXPECT_EQ(f.header.width, 4);
  EXPECT_EQ(f.header.height, 2);
  ASSERT_EQ(f.records.size(), 5u);
  EXPECT_EQ(f.size, 16 + 5 * (8 + 32));
  for (size_t i = 1; i < f.records.size(); ++i)
    EXPECT_EQ(f.records[i].timestamp - f.records[i - 1].timestamp, 40) << "record " << i;

  // After a reset the next take starts a new file with the current size.
  stream.reset();
  for (int i = 0; i < 3; ++i) source.record(stream, clock, path, 16, 8);
  EXPECT_FALSE(stream.appended());
  stream.close();
  f = read_raw(path);
  EXPECT_EQ(f.header.width, 16);
  EXPECT_EQ(f.records.size(), 2u);
}

TEST(BufferedStream, AppendingDropsACutLastRecordAndRewritesAVanishedHeader) {
  const std::string path = temp_path("cut_append.bin");
  FakeClock clock;
  BufferedStream stream(clock.clock());
  FakeSource source = solid(4, 2, cv::Scalar(1, 2, 3, 255), 25);
  for (int i = 0; i < 3; ++i) source.record(stream, clock, path, 4, 2);
  stream.close();
  {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND));
    ASSERT_TRUE(write_all(fd.get(), "partial", 7));  // as a crash would leave it
  }
  for (int i = 0; i < 3; ++i) source.record(stream, clock, path, 4, 2);
  stream.close();
  RawFile f = read_raw(path);
  EXPECT_EQ(f.records.size(), 5u);
  EXPECT_EQ(f.size, 16 + 5 * (8 + 32));

  ::unlink(path.c_str());  // moved away by someone else: a new file needs its header
  for (int i = 0; i < 3; ++i) source.record(stream, clock, path, 4, 2);
  stream.close();
  f = read_raw(path);
  EXPECT_EQ(f.status, RawStatus::ok);
  EXPECT_EQ(f.records.size(), 2u);
}

TEST(BufferedStream, NewFileIsCreatedWithMode0644) {
  const std::string path = temp_path("mode.bin");
  ::unlink(path.c_str());
  const mode_t old_mask = ::umask(0);
  FakeClock clock;
  BufferedStream stream(clock.clock());
  FakeSource source = solid(4, 2, cv::Scalar(1, 2, 3, 255), 25);
  source.record(stream, clock, path, 4, 2);
  ::umask(old_mask);
  EXPECT_EQ(file_mode(path), 0644u);
  EXPECT_EQ(stream.path(), path);
}

// ---- Pauses ----

// Records 25 fps frames (frame time = clock) for `count` cycles.
void run(BufferedStream& stream, FakeSource& source, FakeClock& clock, const std::string& path, int count) {
  for (int i = 0; i < count; ++i) source.record(stream, clock, path, 4, 2);
}

void expect_no_gap(const std::vector<int64_t>& ts) {
  ASSERT_GE(ts.size(), 2u);
  for (size_t i = 1; i < ts.size(); ++i) {
    EXPECT_GE(ts[i] - ts[i - 1], 30) << "record " << i;
    EXPECT_LE(ts[i] - ts[i - 1], 80) << "record " << i;  // at most two frame intervals
  }
}

TEST(BufferedStream, FiveSecondPauseLeavesNoGapInTheTimestamps) {
  const std::string path = temp_path("pause.bin");
  FakeClock clock;
  clock.now = 50000;
  BufferedStream stream(clock.clock());
  FakeSource source = solid(4, 2, cv::Scalar(1, 2, 3, 255), 25);
  run(stream, source, clock, path, 10);
  source.record(stream, clock, path, 4, 2, /*pause=*/true);
  EXPECT_TRUE(stream.paused());
  clock.now += 5000;  // the source is not recorded while paused
  run(stream, source, clock, path, 10);
  EXPECT_FALSE(stream.paused());
  EXPECT_GE(stream.paused_total_ms(), 5000);
  stream.close();
  const std::vector<int64_t> ts = timestamps(read_raw(path));
  EXPECT_GE(ts.size(), 18u);
  expect_no_gap(ts);
}

// Stop marks the stream paused at that moment; the next Record continues the same file's timestamps.
TEST(BufferedStream, StopThenRecordContinuesTheTimestamps) {
  const std::string path = temp_path("stop_record.bin");
  FakeClock clock;
  clock.now = 90000;
  BufferedStream stream(clock.clock());
  FakeSource source = solid(4, 2, cv::Scalar(1, 2, 3, 255), 25);
  run(stream, source, clock, path, 10);
  stream.mark_paused();  // Stop
  EXPECT_EQ(stream.pause_start_ms(), clock.now);
  clock.now += 12000;
  stream.mark_paused();  // a second mark keeps the first pause start
  EXPECT_EQ(stream.pause_start_ms(), clock.now - 12000);
  run(stream, source, clock, path, 10);  // Record
  stream.close();
  const std::vector<int64_t> ts = timestamps(read_raw(path));
  EXPECT_EQ(ts.size(), 19u);
  expect_no_gap(ts);
}

TEST(BufferedStream, OpeningANewFileClearsAnEarlierPause) {
  const std::string path = temp_path("reopen_pause.bin");
  FakeClock clock;
  clock.now = 1000;
  BufferedStream stream(clock.clock());
  FakeSource source = solid(4, 2, cv::Scalar(1, 2, 3, 255), 25);
  run(stream, source, clock, path, 5);
  stream.mark_paused();
  stream.reset();
  clock.now += 60000;
  run(stream, source, clock, path, 5);
  EXPECT_FALSE(stream.paused());
  EXPECT_EQ(stream.paused_total_ms(), 0);
  stream.close();
  EXPECT_EQ(timestamps(read_raw(path)), std::vector<int64_t>({40, 80, 120, 160}));
}

// ---- Single stream: one file for whichever source records ----

TEST(BufferedStream, TwoSourcesShareOneFileUnderTheFirstHeader) {
  const std::string path = temp_path(buffered_file_name(true, 0));
  FakeClock clock;
  clock.now = 20000;
  BufferedStream shared(clock.clock());
  FakeSource a = solid(4, 2, cv::Scalar(255, 0, 0, 255), 25);   // red, at the output size
  FakeSource b = solid(12, 6, cv::Scalar(0, 255, 0, 255), 30);  // green, scaled
  run(shared, a, clock, path, 6);
  const int fd_before = shared.fd();
  // The recording switches to B; the second source is "created during the session" and records
  // into the same open stream without truncating it.
  for (int i = 0; i < 6; ++i) b.record(shared, clock, path, 4, 2);
  EXPECT_EQ(shared.fd(), fd_before);
  shared.mark_paused();  // Stop on B, Record on A again
  clock.now += 3000;
  run(shared, a, clock, path, 3);
  shared.close();

  const RawFile f = read_raw(path);
  EXPECT_EQ(f.header.width, 4);
  EXPECT_EQ(f.header.height, 2);
  EXPECT_EQ(f.header.fps, 25);
  ASSERT_EQ(f.records.size(), 5u + 6u + 3u);
  expect_no_gap(timestamps(f));
  for (size_t i = 0; i < f.records.size(); ++i) {
    const cv::Vec4b expected = (i >= 5 && i < 11) ? cv::Vec4b(0, 255, 0, 255) : cv::Vec4b(0, 0, 255, 255);
    EXPECT_EQ(pixel(f.records[i], 3, 1), expected) << "record " << i;
  }
}

// ---- Main-window recording ----

struct ModeCase {
  mode_t umask_value;
  mode_t expected;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << std::oct << c.umask_value; }

class MainWindowRecordingMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(MainWindowRecordingMode, CreatedReadWriteForAllUnderTheUmask) {
  const std::string path = temp_path("global_mode.bin");
  ::unlink(path.c_str());
  const mode_t old_mask = ::umask(GetParam().umask_value);
  MainWindowRecording rec;
  const bool started = rec.start(path, 8, 4);
  ::umask(old_mask);
  ASSERT_TRUE(started);
  EXPECT_EQ(file_mode(path), GetParam().expected);
  rec.stop();
}

INSTANTIATE_TEST_SUITE_P(Raw, MainWindowRecordingMode,
                         ::testing::Values(ModeCase{0, 0666}, ModeCase{022, 0644}, ModeCase{077, 0600}));

TEST(MainWindowRecording, RecordsEveryPictureAtTheStartUpSizeWithTimestampZero) {
  const std::string path = temp_path("global.bin");
  FakeClock clock;
  MainWindowRecording rec(clock.clock());
  ASSERT_TRUE(rec.start(path, 8, 4));
  EXPECT_FALSE(rec.add_frame(cv::Mat(4, 8, CV_8UC3)));
  // The window grew since start-up; pictures are scaled back. Two pictures 10 ms apart are both kept.
  EXPECT_TRUE(rec.add_frame(cv::Mat(8, 16, CV_8UC4, cv::Scalar(200, 100, 50, 255))));
  clock.now += 10;
  EXPECT_TRUE(rec.add_frame(cv::Mat(4, 8, CV_8UC4, cv::Scalar(5, 6, 7, 8)), /*rgba=*/false));
  clock.now += 500;
  EXPECT_EQ(rec.stop(), 25.0);
  EXPECT_FALSE(rec.add_frame(cv::Mat(4, 8, CV_8UC4)));

  const RawFile f = read_raw(path);
  EXPECT_EQ(f.header.width, 8);
  EXPECT_EQ(f.header.height, 4);
  EXPECT_EQ(f.header.channels, 4);
  EXPECT_EQ(f.header.fps, 25);
  ASSERT_EQ(f.records.size(), 2u);
  EXPECT_EQ(f.records[0].timestamp, 0);
  EXPECT_EQ(f.records[1].timestamp, 0);
  EXPECT_EQ(pixel(f.records[0], 7, 3), cv::Vec4b(50, 100, 200, 255));
  EXPECT_EQ(pixel(f.records[1], 0, 0), cv::Vec4b(5, 6, 7, 8));
}

struct RateCase {
  int64_t frames, elapsed_ms;
  double rate;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.frames << " in " << c.elapsed_ms << " ms"; }

class MainWindowRecordingRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(MainWindowRecordingRate, FromElapsedMilliseconds) {
  EXPECT_DOUBLE_EQ(MainWindowRecording::frame_rate(GetParam().frames, GetParam().elapsed_ms), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(Raw, MainWindowRecordingRate,
                         ::testing::Values(RateCase{12, 500, 25}, RateCase{0, 999, 25}, RateCase{30, 1000, 30},
                                           RateCase{45, 1500, 30}, RateCase{50, 1999, 50000.0 / 1999},
                                           RateCase{7, 3500, 2}));

TEST(MainWindowRecording, StopReturnsTheRateOfTheFramesWritten) {
  const std::string path = temp_path("global_rate.bin");
  FakeClock clock;
  MainWindowRecording rec(clock.clock());
  ASSERT_TRUE(rec.start(path, 4, 4));
  const cv::Mat picture(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(rec.add_frame(picture));
    clock.now += 25;
  }
  EXPECT_DOUBLE_EQ(rec.stop(), 40.0);  // 60 frames in 1.5 s
  EXPECT_EQ(rec.frames_written(), 60);
  EXPECT_EQ(read_raw(path).records.size(), 60u);
  EXPECT_EQ(rec.stop(), 0.0);
}

// The window is drawn about 100 times a second, or not at all for a while: either way one picture
// goes to the file per 1/25 s tick, so 10 s recorded are 10 s of pictures at the header's rate.
struct TickCase {
  const char* name;
  int draw_every_ms;   // how often the recorder is called
  int stall_from_ms;   // no call at all from here...
  int stall_to_ms;     // ...to here (the same: no stall)
};
void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class MainWindowRecordingTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(MainWindowRecordingTicks, OnePicturePerTickWhateverTheDrawingRate) {
  const TickCase& c = GetParam();
  const std::string path = temp_path(std::string("global_ticks_") + c.name + ".bin");
  FakeClock clock;
  MainWindowRecording rec(clock.clock());
  ASSERT_TRUE(rec.start(path, 4, 4));
  const cv::Mat picture(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  const int64_t start = clock.now;
  while (clock.now - start < 10000) {
    const int64_t t = clock.now - start;
    if (t < c.stall_from_ms || t >= c.stall_to_ms) {
      rec.add_due_frames(picture, rec.pictures_due());
      EXPECT_EQ(rec.pictures_due(), 0);
      ASSERT_TRUE(rec.wait_written(5000));  // the disk keeps up, as it does in real time
    }
    clock.now += c.draw_every_ms;
  }
  const double rate = rec.stop();
  EXPECT_NEAR(rec.frames_written(), 250, 1);
  EXPECT_NEAR(rate, 25.0, 0.1);
  EXPECT_NEAR(static_cast<double>(read_raw(path).records.size()), 250, 1);
}

INSTANTIATE_TEST_SUITE_P(Raw, MainWindowRecordingTicks,
                         ::testing::Values(TickCase{"every_10ms", 10, 0, 0}, TickCase{"every_60ms", 60, 0, 0},
                                           TickCase{"stall_of_2s", 10, 3000, 5000}),
                         [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

// "audio.bin" beside the picture file: opened fresh or appended by the same decision, refusing to
// append under another format, and each take's sound placed where its pictures start.
TEST(RawAudioFile, FreshAppendedOrRefusedAndEachTakeStartsWhereItsPicturesStart) {
  const std::string path = temp_path("take_audio.bin");
  const std::vector<int16_t> block(2048, 7);  // 1024 stereo frames
  RawAudioFile file;
  ASSERT_EQ(file.Open(path, 2, 44100, true), RawAudioFile::OpenResult::fresh) << "nothing to append to";
  ASSERT_TRUE(file.Write(block.data(), 2048));
  EXPECT_EQ(file.Frames(), 1024);
  // The next take's pictures start at frame 4410 (100 ms): silence fills the gap.
  file.AlignTo(4410);
  ASSERT_TRUE(file.Write(block.data(), 2048));
  EXPECT_EQ(file.Frames(), 4410 + 1024);
  // A take whose pictures start before the end of the sound written so far: the new sound's first
  // frames are left out, so that what follows lies at its own time again.
  file.AlignTo(5000);
  ASSERT_TRUE(file.Write(block.data(), 2048));
  EXPECT_EQ(file.Frames(), 5000 + 1024);
  file.Close();
  EXPECT_FALSE(file.Write(block.data(), 2048));

  const int64_t bytes = 8 + file.Frames() * 4;
  {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND));
    ASSERT_TRUE(write_all(fd.get(), "x", 1));  // half a sample, as a crash leaves it
  }
  EXPECT_EQ(file.Open(path, 1, 44100, true), RawAudioFile::OpenResult::mismatch) << "another channel count";
  EXPECT_EQ(file.Open(path, 2, 22050, true), RawAudioFile::OpenResult::mismatch) << "another rate";
  ASSERT_EQ(file.Open(path, 2, 44100, true), RawAudioFile::OpenResult::appended);
  ASSERT_TRUE(file.Write(block.data(), 2048));
  file.Close();
  UniqueFd fd(::open(path.c_str(), O_RDONLY));
  RawAudioHeader header;
  ASSERT_EQ(read_audio_header(fd.get(), &header), RawStatus::ok);
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_END), bytes + 4096) << "the cut sample removed, the block appended";
  // Without appending the file starts afresh: a leftover never stays under new pictures.
  ASSERT_EQ(file.Open(path, 2, 44100, false), RawAudioFile::OpenResult::fresh);
  file.Close();
  EXPECT_EQ(::lseek(UniqueFd(::open(path.c_str(), O_RDONLY)).get(), 0, SEEK_END), 8);
}

TEST(BufferedStream, EachTakeSaysWhereItsFirstRecordLies) {
  const std::string path = temp_path("take_starts.bin");
  FakeClock clock;
  BufferedStream stream(clock.clock());
  FakeSource source = solid(4, 2, cv::Scalar(1, 2, 3, 255), 25);
  int64_t at = -1;
  source.record(stream, clock, path, 4, 2);  // the first frame (stamp 0) is dropped
  EXPECT_FALSE(stream.TakeStarted(&at));
  source.record(stream, clock, path, 4, 2);
  ASSERT_TRUE(stream.TakeStarted(&at));
  EXPECT_EQ(at, 0) << "the file's first record";
  EXPECT_FALSE(stream.TakeStarted(&at)) << "said once";
  for (int i = 0; i < 3; ++i) source.record(stream, clock, path, 4, 2);
  stream.mark_paused();  // Stop, then Record after a while
  clock.now += 5000;
  source.record(stream, clock, path, 4, 2);
  ASSERT_TRUE(stream.TakeStarted(&at));
  EXPECT_NEAR(at, 4 * 40, 1) << "the pause left out";
  stream.close();  // Force Encode, then the next take appends
  source.record(stream, clock, path, 4, 2);
  ASSERT_TRUE(stream.TakeStarted(&at));
  EXPECT_EQ(at, 5 * 40) << "one interval after the last record";
}

}  // namespace
