// Frame-file reading: the header is checked in 64 bits against the file's size before any pixel is
// read, and each picture reaches the source through the same newest-frame hand-off as a camera's.
#include "sources/frame_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/clock.h"
#include "common/reaper.h"
#include "sources/camera.h"
#include "sources/camera_host.h"
#include "sources/capture_device.h"

// The reader thread holds its own reference to this state. The descriptor and the hand-off
// therefore stay valid until both the feed and the thread let go, and the descriptor is closed
// only then.
struct FrameFileFeed::Shared {
  int fd = -1;
  std::atomic<bool> stop{false}, ended{false};
  CaptureDevice hand_off;
  ~Shared() {
    if (fd >= 0) ::close(fd);
  }
};

// The product is taken in 64 bits so that large sides cannot overflow. For example, 1920x1080 with
// 4 channels needs 8,294,400 bytes plus the header in the file. A short file, a side over the
// limit or a channel count other than 3 or 4 gives 0.
int64_t frame_file_pixel_bytes(const FrameFileHeader& h, int64_t file_size) {
  if (h.width <= 0 || h.height <= 0 || h.width > kMaxFrameFileSide || h.height > kMaxFrameFileSide) return 0;
  if (h.channels != 3 && h.channels != 4) return 0;
  const int64_t bytes = static_cast<int64_t>(h.width) * h.height * h.channels;
  return file_size >= kFrameFileHeaderBytes + bytes ? bytes : 0;
}

namespace {

// Short reads continue from where they stopped, and interrupted calls are retried. An error or end
// of file before all bytes are read gives false.
bool read_all(int fd, void* into, size_t size, off_t at) {
  char* p = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void read_loop(std::shared_ptr<FrameFileFeed::Shared> shared) {
  std::vector<unsigned char> pixels;
  cv::Mat rgba;
  while (!shared->stop.load()) {
    FrameFileHeader header{};
    // Until the ready flag reads 1 the loop polls every 10 ms. A failed read is treated the same
    // way.
    if (!read_all(shared->fd, &header, sizeof header, 0) || header.ready != 1) {
      sleep_us(10000);
      continue;
    }
    struct stat info;
    // The size is checked again for every picture, because the file may have changed. A failed
    // stat gives 0, and nothing is read.
    const int64_t bytes = fstat(shared->fd, &info) == 0 ? frame_file_pixel_bytes(header, info.st_size) : 0;
    if (bytes > 0) {
      rgba.create(header.height, header.width, CV_8UC4);
      bool complete;
      if (header.channels == 4) {
        complete = read_all(shared->fd, rgba.data, static_cast<size_t>(bytes), kFrameFileHeaderBytes);
      } else {
        pixels.resize(static_cast<size_t>(bytes));
        complete = read_all(shared->fd, pixels.data(), pixels.size(), kFrameFileHeaderBytes);
        if (complete) {
          const cv::Mat rgb(header.height, header.width, CV_8UC3, pixels.data());
          const int from_to[] = {0, 0, 1, 1, 2, 2};
          // For three-channel pictures, only the colour channels are copied over the prefilled
          // frame, so the alpha stays 255.
          rgba.setTo(cv::Scalar(0, 0, 0, 255));
          cv::mixChannels(&rgb, 1, &rgba, 1, from_to, 3);
        }
      }
      // Only a completely read picture is handed on.
      if (complete) shared->hand_off.Publish(rgba, true);
    }
    // Taken or not, the picture is done with: the writer may go on.
    const int32_t taken = 0;
    // A 32-bit zero is written at offset 0. If that write fails, the loop waits 10 ms before going
    // on.
    if (::pwrite(shared->fd, &taken, sizeof taken, 0) != sizeof taken) sleep_us(10000);
  }
  // This flag lets the deferred join see that the thread has finished.
  shared->ended = true;
}

}  // namespace

std::unique_ptr<FrameFileFeed> FrameFileFeed::Open(const std::string& path) {
  // The file is opened for writing too, because the reader writes back into it after each picture.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<FrameFileFeed> feed(new FrameFileFeed);
  feed->shared_ = std::make_shared<Shared>();
  feed->shared_->fd = fd;
  std::shared_ptr<Shared> shared = feed->shared_;
  // If the thread cannot start, the state is marked ended, so the destructor's deferred join has
  // nothing to wait for.
  if (!start_thread(feed->thread_, [shared] { read_loop(shared); })) shared->ended = true;
  return feed;
}

FrameFileFeed::~FrameFileFeed() {
  shared_->stop = true;
  std::shared_ptr<Shared> shared = shared_;
  // The thread is handed off to be joined later and is not waited for here. The copied pointer
  // keeps the shared state alive until the thread stops.
  join_later(std::move(thread_), [shared] { return shared->ended.load(); });
}

bool FrameFileFeed::Take(cv::Mat& rgba) { return shared_->hand_off.Take(rgba); }

bool create_frame_file_source(Camera& c) {
  std::unique_ptr<FrameFileFeed> feed = FrameFileFeed::Open(c.address.argument);
  if (!feed) {
    // A missing or unusable file is reported through the host, and the source is not created.
    c.Host()->SetErrorMessage("No SFF Found", 3);
    return false;
  }
  c.feed = std::move(feed);
  return true;
}

void acquire_frame_file(Camera& c) {
  auto* feed = static_cast<FrameFileFeed*>(c.feed.get());
  // A null feed counts as no new picture.
  c.TakeOwnPicture(feed && feed->Take(c.frame));
}
