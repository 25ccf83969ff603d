// Video4Linux2 device queries (card name, pixel formats) through a replaceable open/ioctl/close
// layer, so that they can be tested on machines without video devices.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct V4lIo {
  std::function<int(const char* path, int flags)> open;
  std::function<int(int fd, unsigned long request, void* argument)> ioctl;
  std::function<int(int fd)> close;
};

// The layer in use (the system calls unless a test replaced it).
V4lIo& v4l_io();
V4lIo v4l_system_io();

// The card name the capability query reports, only for a video capture device that lists at least one
// pixel format; empty otherwise.
std::string get_v4l_card_name(const std::string& device);

// The pixel formats the device lists (FOURCC codes and descriptions); 0 when it is not a video capture
// device or cannot be opened.
int get_v4l_formats(const std::string& device, std::vector<uint32_t>& codes, std::vector<std::string>& descriptions);
