// Video4Linux2 queries made when sources are created: the card name that becomes a camera's alias and
// the pixel formats offered for it, through a layer that tests replace with fake devices.
#include "sources/v4l_device.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A device that lists formats without end would otherwise keep source creation looping forever.
constexpr unsigned kMaxFormats = 256;

// Texts in V4L2 structures are fixed arrays that a driver may fill completely, without a final zero.
template <size_t N>
std::string bounded_text(const __u8 (&field)[N]) {
  const char* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, N));
}

class OpenDevice {
 public:
  explicit OpenDevice(const std::string& path) : io_(v4l_io()) {
    // Non-blocking, so that a device held by another program cannot stall start-up; read-only as a
    // fallback for nodes whose permissions allow only reading, which is enough for queries.
    fd_ = io_.open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ < 0) fd_ = io_.open(path.c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~OpenDevice() {
    if (fd_ >= 0) io_.close(fd_);
  }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // Only device_caps describes this node: capabilities covers the whole device, so the metadata node
  // of a UVC camera reports video capture there although it delivers no pictures.
  bool QueryCapture(v4l2_capability& cap) {
    std::memset(&cap, 0, sizeof cap);
    if (io_.ioctl(fd_, VIDIOC_QUERYCAP, &cap) < 0) return false;
    __u32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
  }

  bool EnumFormat(unsigned index, v4l2_fmtdesc& format) {
    std::memset(&format, 0, sizeof format);
    format.index = index;
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return io_.ioctl(fd_, VIDIOC_ENUM_FMT, &format) >= 0;
  }

 private:
  V4lIo io_;  // a copy: the device is closed through the layer it was opened with
  int fd_ = -1;
};

}  // namespace

V4lIo v4l_system_io() {
  V4lIo io;
  io.open = [](const char* path, int flags) { return ::open(path, flags); };
  io.ioctl = [](int fd, unsigned long request, void* argument) {
    int result;
    do {
      result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
  };
  io.close = [](int fd) { return ::close(fd); };
  return io;
}

V4lIo& v4l_io() {
  static V4lIo io = v4l_system_io();
  return io;
}

std::string get_v4l_card_name(const std::string& device) {
  OpenDevice dev(device);
  if (!dev.IsOpen()) return std::string();
  v4l2_capability cap;
  if (!dev.QueryCapture(cap)) return std::string();
  v4l2_fmtdesc format;
  if (!dev.EnumFormat(0, format)) return std::string();
  return bounded_text(cap.card);
}

int get_v4l_formats(const std::string& device, std::vector<uint32_t>& codes, std::vector<std::string>& descriptions) {
  codes.clear();
  descriptions.clear();
  OpenDevice dev(device);
  if (!dev.IsOpen()) return 0;
  v4l2_capability cap;
  if (!dev.QueryCapture(cap)) return 0;
  v4l2_fmtdesc format;
  for (unsigned index = 0; index < kMaxFormats && dev.EnumFormat(index, format); ++index) {
    codes.push_back(format.pixelformat);
    descriptions.push_back(bounded_text(format.description));
  }
  return static_cast<int>(codes.size());
}
