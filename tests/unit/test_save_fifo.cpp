// The frame queue and its writer: the 30 ms spacing rule on each frame's own time, the 127-frame
// limit while the writer is held up, order, drain on stop and its bound, slot reuse, and a failed
// write leaving whole records only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <ostream>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "output/raw_video.h"
#include "output/save_fifo.h"

namespace {

// One directory per run, removed when the program ends.
struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/tavrik-save-fifo.XXXXXX";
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
  std::vector<uint8_t> pixels;
};

// A raw file with a header for `w` x `h` four-channel pictures, open for writing.
UniqueFd new_raw_file(const std::string& path, int w, int h) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  EXPECT_EQ(write_video_header(fd.get(), w, h, 4, 25), RawStatus::ok);
  return fd;
}

std::vector<Record> read_records(const std::string& path, int64_t* trailing = nullptr) {
  std::vector<Record> out;
  UniqueFd fd(::open(path.c_str(), O_RDONLY));
  RawVideoHeader h;
  if (read_video_header(fd.get(), &h) != RawStatus::ok) return out;
  for (;;) {
    Record r{0, std::vector<uint8_t>(static_cast<size_t>(h.frame_bytes()))};
    if (read_frame(fd.get(), r.pixels.data(), h.frame_bytes(), &r.timestamp) != RawStatus::ok) break;
    out.push_back(std::move(r));
  }
  if (trailing) *trailing = inspect_raw_video(fd.get()).trailing_bytes;
  return out;
}

// Splits a stream of records (no header) of `frame_bytes` pixels each.
std::vector<Record> split_records(const std::vector<uint8_t>& bytes, size_t frame_bytes) {
  std::vector<Record> out;
  for (size_t at = 0; at + 8 + frame_bytes <= bytes.size(); at += 8 + frame_bytes) {
    Record r{0, std::vector<uint8_t>(bytes.begin() + at + 8, bytes.begin() + at + 8 + frame_bytes)};
    std::memcpy(&r.timestamp, bytes.data() + at, 8);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<uint8_t> frame_of(size_t size, uint8_t value) { return std::vector<uint8_t>(size, value); }

// ---- The spacing rule ----

struct SpacingCase {
  const char* name;
  std::vector<int64_t> frame_times;  // start time 1000, nothing paused
  std::vector<int64_t> written;      // timestamps that reach the file
};
void PrintTo(const SpacingCase& c, std::ostream* os) { *os << c.name; }

class SaveFifoSpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(SaveFifoSpacing, KeepsFramesAtLeast30MsApartOnTheirOwnTimes) {
  const SpacingCase& c = GetParam();
  const std::string path = temp_path("spacing.bin");
  UniqueFd fd = new_raw_file(path, 2, 1);
  SaveFIFO fifo(fd.get(), 2, 1, 4, 1000);
  std::vector<SaveFIFO::SaveResult> results;
  for (size_t i = 0; i < c.frame_times.size(); ++i)
    results.push_back(fifo.Save(frame_of(8, static_cast<uint8_t>(i)).data(), c.frame_times[i], 0));
  fifo.stop();

  const std::vector<Record> records = read_records(path);
  std::vector<int64_t> timestamps;
  for (const Record& r : records) timestamps.push_back(r.timestamp);
  EXPECT_EQ(timestamps, c.written);
  EXPECT_EQ(fifo.frames_written(), static_cast<int64_t>(c.written.size()));
  EXPECT_EQ(fifo.dropped_spacing(), static_cast<int64_t>(c.frame_times.size() - c.written.size()));
  EXPECT_EQ(fifo.dropped_full(), 0);
  // Each record carries its own frame's pixels, not those of a later frame.
  for (const Record& r : records) {
    size_t i = 0;
    while (c.frame_times[i] - 1000 != r.timestamp) ++i;
    EXPECT_EQ(r.pixels[0], i) << r.timestamp;
    EXPECT_EQ(results[i], SaveFIFO::SaveResult::queued);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Raw, SaveFifoSpacing,
    ::testing::Values(SpacingCase{"two_frames_10ms_apart", {1100, 1110}, {100}},
                      SpacingCase{"start_below_30ms_dropped", {1000, 1029, 1030}, {30}},
                      SpacingCase{"exactly_30ms_kept", {1100, 1130, 1159, 1160}, {100, 130, 160}},
                      SpacingCase{"sixty_fps_thinned", {1040, 1057, 1073, 1090, 1107, 1123}, {40, 73, 107}},
                      SpacingCase{"time_going_back", {1200, 1100, 1229, 1240}, {200, 240}},
                      SpacingCase{"twenty_five_fps_all_kept", {1040, 1080, 1120, 1160}, {40, 80, 120, 160}}));

TEST(SaveFifo, TimestampExcludesStartAndPausedTime) {
  const std::string path = temp_path("paused.bin");
  UniqueFd fd = new_raw_file(path, 1, 1);
  SaveFIFO fifo(fd.get(), 1, 1, 4, 1000);
  const uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_EQ(fifo.Save(pixel, 5000, 2000), SaveFIFO::SaveResult::queued);
  EXPECT_EQ(fifo.current_timestamp(), 2000);
  EXPECT_EQ(fifo.Save(pixel, 5100, 2050), SaveFIFO::SaveResult::queued);
  EXPECT_EQ(fifo.current_timestamp(), 2050);
  fifo.stop();
  const std::vector<Record> r = read_records(path);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].timestamp, 2000);
  EXPECT_EQ(r[1].timestamp, 2050);
  EXPECT_EQ(r[1].pixels, std::vector<uint8_t>({1, 2, 3, 4}));
  // The writer leaves the descriptor to its owner.
  EXPECT_NE(::fcntl(fd.get(), F_GETFD), -1);
}

// ---- A held-up writer: the 127-frame limit, order, and drain ----

// A pipe holding one page, so that a 16 KB record keeps the writer inside write() until read.
struct SlowPipe {
  int fds[2] = {-1, -1};
  SlowPipe() {
    EXPECT_EQ(::pipe(fds), 0);
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  }
  ~SlowPipe() {
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }
  std::vector<uint8_t> read_all_until_closed() {
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }
};

TEST(SaveFifo, DropsOnlyWhen127WaitAndWritesTheRestInOrder) {
  SlowPipe pipe;
  const int w = 64, h = 64;
  const size_t frame_bytes = w * h * 4;
  SaveFIFO fifo(pipe.fds[1], w, h, 4, 0);
  // Frame 0 is taken by the writer, which then blocks on the pipe; it still counts as waiting.
  for (int i = 0; i < 127; ++i)
    ASSERT_EQ(fifo.Save(frame_of(frame_bytes, static_cast<uint8_t>(i)).data(), 40 * (i + 1), 0),
              SaveFIFO::SaveResult::queued)
        << i;
  EXPECT_EQ(fifo.waiting(), 127);
  EXPECT_EQ(fifo.Save(frame_of(frame_bytes, 200).data(), 40 * 128, 0), SaveFIFO::SaveResult::dropped_full);
  EXPECT_EQ(fifo.Save(frame_of(frame_bytes, 201).data(), 40 * 129, 0), SaveFIFO::SaveResult::dropped_full);
  EXPECT_EQ(fifo.dropped_full(), 2);

  std::vector<uint8_t> bytes;
  std::thread reader([&] { bytes = pipe.read_all_until_closed(); });
  fifo.stop();
  ::close(pipe.fds[1]);
  pipe.fds[1] = -1;
  reader.join();

  const std::vector<Record> records = split_records(bytes, frame_bytes);
  ASSERT_EQ(records.size(), 127u);
  EXPECT_EQ(bytes.size(), 127 * (8 + frame_bytes));
  for (int i = 0; i < 127; ++i) {
    EXPECT_EQ(records[i].timestamp, 40 * (i + 1)) << i;
    EXPECT_EQ(records[i].pixels.front(), i) << i;
    EXPECT_EQ(records[i].pixels.back(), i) << i;
  }
  EXPECT_EQ(fifo.frames_written(), 127);
  EXPECT_EQ(fifo.discarded_at_stop(), 0);
  EXPECT_EQ(fifo.buffers_allocated(), 127);
}

TEST(SaveFifo, StopGivesUpDrainingAfterItsLimit) {
  SlowPipe pipe;
  const size_t frame_bytes = 64 * 64 * 4;
  SaveFIFO::Options options;
  options.drain_limit_ms = 0;
  SaveFIFO fifo(pipe.fds[1], 64, 64, 4, 0, options);
  for (int i = 0; i < 20; ++i) fifo.Save(frame_of(frame_bytes, static_cast<uint8_t>(i)).data(), 40 * (i + 1), 0);
  // The reader starts well after stop() has passed its deadline; the frame being written completes.
  std::vector<uint8_t> bytes;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bytes = pipe.read_all_until_closed();
  });
  fifo.stop();
  ::close(pipe.fds[1]);
  pipe.fds[1] = -1;
  reader.join();
  EXPECT_GE(fifo.discarded_at_stop(), 1);
  EXPECT_EQ(fifo.frames_written() + fifo.discarded_at_stop(), 20);
  EXPECT_EQ(bytes.size(), fifo.frames_written() * (8 + frame_bytes));
  EXPECT_EQ(fifo.Save(frame_of(frame_bytes, 0).data(), 5000, 0), SaveFIFO::SaveResult::stopped);
}

TEST(SaveFifo, ASlowDiskThatKeepsTakingFramesGetsThemAllAtStop) {
  SlowPipe pipe;
  const size_t frame_bytes = 64 * 64 * 4;
  SaveFIFO::Options options;
  options.drain_limit_ms = 100;
  SaveFIFO fifo(pipe.fds[1], 64, 64, 4, 0, options);
  for (int i = 0; i < 20; ++i) fifo.Save(frame_of(frame_bytes, static_cast<uint8_t>(i)).data(), 40 * (i + 1), 0);
  // The reader takes a frame every 30 ms: the whole drain lasts far longer than the limit.
  size_t got = 0;
  std::thread reader([&] {
    std::vector<uint8_t> buffer(8 + frame_bytes);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      size_t have = 0;
      while (have < buffer.size()) {
        const ssize_t n = ::read(pipe.fds[0], buffer.data() + have, buffer.size() - have);
        if (n <= 0) return;
        have += static_cast<size_t>(n);
      }
      got += have;
    }
  });
  fifo.stop();
  ::close(pipe.fds[1]);
  pipe.fds[1] = -1;
  reader.join();
  EXPECT_EQ(fifo.discarded_at_stop(), 0);
  EXPECT_EQ(fifo.frames_written(), 20);
  EXPECT_EQ(got, 20 * (8 + frame_bytes));
}

TEST(SaveFifo, StopWritesEverythingQueued) {
  const std::string path = temp_path("drain.bin");
  const int w = 320, h = 240;
  UniqueFd fd = new_raw_file(path, w, h);
  std::vector<uint8_t> frame(w * h * 4);
  {
    SaveFIFO fifo(fd.get(), w, h, 4, 0);
    for (int i = 0; i < 100; ++i) {
      frame[0] = static_cast<uint8_t>(i);
      ASSERT_EQ(fifo.Save(frame.data(), 30 * (i + 1), 0), SaveFIFO::SaveResult::queued);
    }
  }  // destruction stops and drains
  const std::vector<Record> records = read_records(path);
  ASSERT_EQ(records.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(records[i].timestamp, 30 * (i + 1));
    EXPECT_EQ(records[i].pixels[0], i);
  }
}

// Once warm, a frame costs no allocation: a writer that keeps up hands the same buffer back each time.
TEST(SaveFifo, BuffersAreReusedNotAllocatedPerFrame) {
  const std::string path = temp_path("reuse.bin");
  UniqueFd fd = new_raw_file(path, 8, 8);
  SaveFIFO fifo(fd.get(), 8, 8, 4, 0);
  uint8_t* first = nullptr;
  int64_t t = 0;
  for (int i = 0; i < 3 * SaveFIFO::kSlots; ++i) {
    SaveFIFO::SaveResult result;
    uint8_t* slot = fifo.begin_slot(t += 30, 0, &result);
    ASSERT_NE(slot, nullptr) << i;
    std::memset(slot, i & 0xFF, 8 * 8 * 4);
    fifo.commit_slot();
    if (!first) first = slot;
    EXPECT_EQ(slot, first) << i;
    ASSERT_TRUE(fifo.wait_idle(5000));
  }
  EXPECT_EQ(fifo.buffers_allocated(), 1);

  // A burst of 20 allocates no more than it has waiting at once.
  for (int i = 0; i < 20; ++i) fifo.Save(std::vector<uint8_t>(256, 1).data(), t += 30, 0);
  fifo.stop();
  EXPECT_LE(fifo.buffers_allocated(), 21);
  EXPECT_EQ(read_records(path).size(), 3u * SaveFIFO::kSlots + 20);
}

TEST(SaveFifo, AbandonedSlotIsNotWritten) {
  const std::string path = temp_path("abandon.bin");
  UniqueFd fd = new_raw_file(path, 1, 1);
  SaveFIFO fifo(fd.get(), 1, 1, 4, 0);
  SaveFIFO::SaveResult result;
  ASSERT_NE(fifo.begin_slot(100, 0, &result), nullptr);
  fifo.abandon_slot();
  // The abandoned frame does not count as kept: a frame 10 ms later is still taken.
  EXPECT_EQ(fifo.Save("abcd", 110, 0), SaveFIFO::SaveResult::queued);
  fifo.stop();
  const std::vector<Record> r = read_records(path);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].timestamp, 110);
}

// A write cut short by the file size limit is removed again, so the file keeps whole records only.
TEST(SaveFifo, FailedWriteLeavesWholeRecords) {
  const std::string path = temp_path("limited.bin");
  const int w = 16, h = 16;
  const int64_t record = 8 + w * h * 4;
  UniqueFd fd = new_raw_file(path, w, h);
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  limit.rlim_cur = static_cast<rlim_t>(16 + 2 * record + record / 2);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  int64_t written = 0, failures = 0;
  {
    SaveFIFO fifo(fd.get(), w, h, 4, 0);
    std::vector<uint8_t> frame(w * h * 4, 5);
    for (int i = 0; i < 4; ++i) fifo.Save(frame.data(), 40 * (i + 1), 0);
    fifo.stop();
    written = fifo.frames_written();
    failures = fifo.write_failures();
  }
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(written, 2);
  EXPECT_EQ(failures, 2);
  int64_t trailing = -1;
  const std::vector<Record> r = read_records(path, &trailing);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].timestamp, 80);
  EXPECT_EQ(trailing, 0);
}

}  // namespace
