// Video4Linux2 card name and format queries against fake devices: which devices count as video capture,
// bounded reads of the fixed text fields, the format limit, and that every opened device is closed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sources/v4l_device.h"

namespace {

// The only path the FakeV4l below opens; every other path fails like a missing file.
constexpr const char* kDevicePath = "/dev/video0";

// Packs four characters with the first in the lowest byte, so "MJPG" puts 'M' in bits 0–7 and 'G'
// in bits 24–31.
uint32_t fourcc(const char* c) {
  return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16 |
         static_cast<uint32_t>(c[3]) << 24;
}

struct FakeDevice {
  bool exists = true;
  bool opens_read_write = true;
  bool query_fails = false;  // not a V4L device at all
  uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  uint32_t device_caps = 0;
  std::string card = "USB Camera";  // copied into the 32-byte field, without a zero when 32 long
  // Pairs of pixel format code and description, answered by index in this order.
  std::vector<std::pair<uint32_t, std::string>> formats;
  // Answers every index with code equal to the index, so only a limit in the code under test ends
  // the listing.
  bool endless_formats = false;
  // Some drivers answer format queries for a buffer type they do not support; the capability decides.
  bool formats_for_any_type = true;
};

// Records what the code under test does with descriptors, so that leaks and stray calls show.
class FakeV4l {
 public:
  explicit FakeV4l(const FakeDevice& device) : device_(device) {}

  // The lambdas capture this, so this FakeV4l must outlive the layer it installs; the fixture
  // keeps it until TearDown puts the saved layer back.
  V4lIo Io() {
    V4lIo io;
    io.open = [this](const char* path, int flags) { return Open(path, flags); };
    io.ioctl = [this](int fd, unsigned long request, void* argument) { return Ioctl(fd, request, argument); };
    io.close = [this](int fd) { return Close(fd); };
    return io;
  }

  // Descriptors handed out and not yet closed; anything left here after a call is a leak.
  std::set<int> open_fds;
  // Flags of every open attempt, failed ones too, so each can be checked for O_NONBLOCK.
  std::vector<int> open_flags;
  int stray_calls = 0;  // ioctl or close on a descriptor that is not open
  // Counts only successful opens.
  int opens = 0;

 private:
  // Read-only opens succeed even when read-write ones are refused with EACCES; a missing device
  // gives ENOENT.
  int Open(const char* path, int flags) {
    open_flags.push_back(flags);
    bool read_write = (flags & O_ACCMODE) == O_RDWR;
    if (!device_.exists || std::string(path) != kDevicePath || (read_write && !device_.opens_read_write)) {
      errno = device_.exists ? EACCES : ENOENT;
      return -1;
    }
    // Descriptors count up from 40 and are never reused, so a call on a closed one cannot hit a
    // newer one.
    int fd = next_fd_++;
    open_fds.insert(fd);
    ++opens;
    return fd;
  }

  // A descriptor that is not open is counted as stray before anything else. A device whose query
  // fails answers every request with ENOTTY, like a file that is no V4L device.
  int Ioctl(int fd, unsigned long request, void* argument) {
    if (!open_fds.count(fd)) {
      ++stray_calls;
      errno = EBADF;
      return -1;
    }
    if (device_.query_fails) {
      errno = ENOTTY;
      return -1;
    }
    if (request == VIDIOC_QUERYCAP) {
      auto* cap = static_cast<v4l2_capability*>(argument);
      // Clearing first and then filling bus_info with 'B' leaves the card name unterminated when
      // it is 32 bytes long, so a read that is not bounded would run into the 'B's.
      std::memset(cap, 0, sizeof *cap);
      std::memcpy(cap->driver, "fake", 4);
      std::memcpy(cap->card, device_.card.data(), std::min(device_.card.size(), sizeof cap->card));
      // The next field is full of text too: reading past the card name would pick it up.
      std::memset(cap->bus_info, 'B', sizeof cap->bus_info);
      cap->capabilities = device_.capabilities;
      cap->device_caps = device_.device_caps;
      return 0;
    }
    if (request == VIDIOC_ENUM_FMT) {
      auto* format = static_cast<v4l2_fmtdesc*>(argument);
      // Index and type are read before the struct is cleared and are put back after it.
      uint32_t index = format->index;
      uint32_t type = format->type;
      if (type != V4L2_BUF_TYPE_VIDEO_CAPTURE && !device_.formats_for_any_type) {
        errno = EINVAL;
        return -1;
      }
      std::string description;
      uint32_t code;
      if (device_.endless_formats) {
        code = index;
        description = "Format " + std::to_string(index);
      } else if (index < device_.formats.size()) {
        code = device_.formats[index].first;
        description = device_.formats[index].second;
      } else {
        errno = EINVAL;
        return -1;
      }
      // A 32-character description fills its field with no terminating zero, like the card name.
      std::memset(format, 0, sizeof *format);
      format->index = index;
      format->type = type;
      std::memcpy(format->description, description.data(), std::min(description.size(), sizeof format->description));
      format->pixelformat = code;
      return 0;
    }
    errno = ENOTTY;
    return -1;
  }

  int Close(int fd) {
    // erase returns 0 for a descriptor that was never open or was already closed, which counts as
    // stray.
    if (!open_fds.erase(fd)) {
      ++stray_calls;
      errno = EBADF;
      return -1;
    }
    return 0;
  }

  FakeDevice device_;
  int next_fd_ = 40;
};

struct V4lCase {
  const char* name;
  FakeDevice device;
  std::string card;  // expected card name
  std::vector<uint32_t> codes;
  std::vector<std::string> descriptions;
  // The count all three results must have; the endless device has no list, so its count of 256 is
  // checked alone.
  size_t format_count;  // checked when codes is empty (endless devices)
};

// Makes gtest print a failing parameter by its name instead of its bytes.
void PrintTo(const V4lCase& c, std::ostream* os) { *os << c.name; }

FakeDevice two_formats() {
  FakeDevice d;
  d.formats = {{fourcc("MJPG"), "Motion-JPEG"}, {fourcc("YUYV"), "YUYV 4:2:2"}};
  return d;
}

const std::vector<uint32_t> kTwoCodes = {fourcc("MJPG"), fourcc("YUYV")};
const std::vector<std::string> kTwoDescriptions = {"Motion-JPEG", "YUYV 4:2:2"};

// Both queries expect a capture device that lists at least one format: a capture device with no
// formats gives an empty card name too. When V4L2_CAP_DEVICE_CAPS is set, device_caps decides
// whether the node captures; otherwise the capabilities field does. A device that opens only
// read-only gives the same results as one that opens read-write.
std::vector<V4lCase> v4l_cases() {
  std::vector<V4lCase> cases;
  cases.push_back({"CaptureWithTwoFormats", two_formats(), "USB Camera", kTwoCodes, kTwoDescriptions, 2});

  FakeDevice output = two_formats();
  output.capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
  cases.push_back({"OutputOnly", output, "", {}, {}, 0});

  cases.push_back({"CaptureWithoutFormats", FakeDevice{}, "", {}, {}, 0});

  // A UVC camera's metadata node: the device can capture video, this node cannot.
  FakeDevice metadata = two_formats();
  metadata.capabilities = V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE;
  metadata.device_caps = V4L2_CAP_META_CAPTURE;
  cases.push_back({"DeviceCapsWithoutCapture", metadata, "", {}, {}, 0});

  FakeDevice node = two_formats();
  node.capabilities = V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_OUTPUT;
  node.device_caps = V4L2_CAP_VIDEO_CAPTURE;
  cases.push_back({"DeviceCapsWithCapture", node, "USB Camera", kTwoCodes, kTwoDescriptions, 2});

  // Without the flag the device_caps field is not filled in and means nothing.
  FakeDevice old_driver = two_formats();
  old_driver.capabilities = V4L2_CAP_VIDEO_OUTPUT;
  old_driver.device_caps = V4L2_CAP_VIDEO_CAPTURE;
  cases.push_back({"DeviceCapsIgnoredWithoutFlag", old_driver, "", {}, {}, 0});

  FakeDevice missing = two_formats();
  missing.exists = false;
  cases.push_back({"OpenFails", missing, "", {}, {}, 0});

  FakeDevice read_only = two_formats();
  read_only.opens_read_write = false;
  cases.push_back({"OpensReadOnly", read_only, "USB Camera", kTwoCodes, kTwoDescriptions, 2});

  FakeDevice not_v4l = two_formats();
  not_v4l.query_fails = true;
  cases.push_back({"NotAVideoDevice", not_v4l, "", {}, {}, 0});

  FakeDevice full_texts;
  full_texts.card = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  full_texts.formats = {{fourcc("GREY"), "0123456789abcdef0123456789ABCDEF"}};
  cases.push_back({"TextsFillTheirFields", full_texts, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", {fourcc("GREY")},
                   {"0123456789abcdef0123456789ABCDEF"}, 1});

  FakeDevice endless = two_formats();
  endless.endless_formats = true;
  cases.push_back({"EndlessFormatsAreCapped", endless, "USB Camera", {}, {}, 256});
  return cases;
}

class V4lDevice : public testing::TestWithParam<V4lCase> {
 protected:
  // The global layer is swapped for the fake for the length of one test and restored in TearDown,
  // so later tests use the system again.
  void SetUp() override {
    saved_ = v4l_io();
    fake_ = std::make_unique<FakeV4l>(GetParam().device);
    v4l_io() = fake_->Io();
  }
  void TearDown() override { v4l_io() = saved_; }

  void ExpectEverythingClosed() {
    EXPECT_TRUE(fake_->open_fds.empty()) << fake_->open_fds.size() << " descriptors left open";
    EXPECT_EQ(fake_->stray_calls, 0);
    // Every open attempt, including failed ones, must ask for non-blocking access.
    for (int flags : fake_->open_flags) EXPECT_TRUE(flags & O_NONBLOCK);
  }

  V4lIo saved_;
  std::unique_ptr<FakeV4l> fake_;
};

TEST_P(V4lDevice, CardName) {
  EXPECT_EQ(get_v4l_card_name(kDevicePath), GetParam().card);
  ExpectEverythingClosed();
}

TEST_P(V4lDevice, Formats) {
  const V4lCase& c = GetParam();
  // Prefilled lists must come back replaced, not appended to, with exactly format_count entries.
  std::vector<uint32_t> codes = {1, 2, 3};
  std::vector<std::string> descriptions = {"left over"};
  int count = get_v4l_formats(kDevicePath, codes, descriptions);
  EXPECT_EQ(count, static_cast<int>(c.format_count));
  ASSERT_EQ(codes.size(), c.format_count);
  ASSERT_EQ(descriptions.size(), c.format_count);
  if (!c.codes.empty()) {
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(descriptions, c.descriptions);
  }
  ExpectEverythingClosed();
}

TEST_P(V4lDevice, OtherPathIsNotThisDevice) {
  std::vector<uint32_t> codes;
  std::vector<std::string> descriptions;
  EXPECT_EQ(get_v4l_card_name("/dev/video1"), "");
  EXPECT_EQ(get_v4l_formats("/dev/video1", codes, descriptions), 0);
  // Opens to other paths fail, and only successful opens are counted, so 0 shows no device was
  // ever opened.
  EXPECT_EQ(fake_->opens, 0);
  ExpectEverythingClosed();
}

INSTANTIATE_TEST_SUITE_P(Fakes, V4lDevice, testing::ValuesIn(v4l_cases()),
                         [](const testing::TestParamInfo<V4lCase>& i) { return std::string(i.param.name); });

// The real system layer: /dev/null opens but is no video device, and a missing path does not open;
// both give an empty name and no formats.
TEST(V4lSystemLayer, FilesThatAreNoVideoDevices) {
  std::vector<uint32_t> codes;
  std::vector<std::string> descriptions;
  for (const char* path : {"/dev/null", "/nonexistent/video0"}) {
    EXPECT_EQ(get_v4l_card_name(path), "") << path;
    EXPECT_EQ(get_v4l_formats(path, codes, descriptions), 0) << path;
  }
}

TEST(V4lSystemLayer, DefaultLayerIsTheSystem) {
  V4lIo& io = v4l_io();
  int fd = io.open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  v4l2_capability cap{};
  // The capability query fails on /dev/null, which shows the call reached the real file.
  EXPECT_LT(io.ioctl(fd, VIDIOC_QUERYCAP, &cap), 0);
  EXPECT_EQ(io.close(fd), 0);
  EXPECT_LT(io.close(fd), 0);  // really closed
}

}  // namespace
