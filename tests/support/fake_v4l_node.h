// Stand-in V4L device nodes for tests of the camera motor controls: it replaces v4l_io() while it
// lives, answers control reads from a map per node, and records every open and every control call.
#pragma once
#include <fcntl.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ptz/v4l_control.h"
#include "sources/v4l_device.h"

class FakeV4lNodes {
 public:
  struct Node {
    std::map<uint32_t, int> controls;  // what the node has, and their values
    bool opens = true;
    bool answers_query = true;
    int interrupts = 0;  // the next this many calls fail with EINTR; -1 for ever
  };
  struct Call {
    std::string path;
    std::string what;  // "open", "close", "S_CTRL", "G_CTRL", "QUERYCAP"
    int flags = 0;     // of an open
    uint32_t id = 0;   // of a control call
    int value = 0;     // written by S_CTRL
    bool ok = false;
  };

  FakeV4lNodes() : saved_(v4l_io()) {
    v4l_io().open = [this](const char* path, int flags) { return Open(path, flags); };
    v4l_io().ioctl = [this](int fd, unsigned long request, void* argument) { return Ioctl(fd, request, argument); };
    v4l_io().close = [this](int fd) { return Close(fd); };
  }
  ~FakeV4lNodes() { v4l_io() = saved_; }
  FakeV4lNodes(const FakeV4lNodes&) = delete;
  FakeV4lNodes& operator=(const FakeV4lNodes&) = delete;

  // A node answering the capability query with these controls.
  Node& Add(const std::string& path, std::map<V4lControl, int> controls) {
    Node& n = nodes[path];
    for (const auto& c : controls) n.controls[static_cast<uint32_t>(c.first)] = c.second;
    return n;
  }
  int Value(const std::string& path, V4lControl control) { return nodes[path].controls[static_cast<uint32_t>(control)]; }

  // The control writes issued on `path` (every attempt, in order).
  std::vector<std::pair<V4lControl, int>> Writes(const std::string& path) const {
    std::vector<std::pair<V4lControl, int>> out;
    for (const Call& c : log)
      if (c.path == path && c.what == "S_CTRL") out.emplace_back(static_cast<V4lControl>(c.id), c.value);
    return out;
  }
  std::vector<Call> Of(const std::string& path, const std::string& what) const {
    std::vector<Call> out;
    for (const Call& c : log)
      if (c.path == path && c.what == what) out.push_back(c);
    return out;
  }

  std::map<std::string, Node> nodes;  // paths not listed do not open
  std::vector<Call> log;

 private:
  int Open(const char* path, int flags) {
    auto it = nodes.find(path);
    const bool ok = it != nodes.end() && it->second.opens;
    log.push_back({path, "open", flags, 0, 0, ok});
    if (!ok) {
      errno = ENOENT;
      return -1;
    }
    open_[next_fd_] = path;
    return next_fd_++;
  }
  int Close(int fd) {
    auto it = open_.find(fd);
    if (it == open_.end()) return -1;
    log.push_back({it->second, "close", 0, 0, 0, true});
    open_.erase(it);
    return 0;
  }
  int Ioctl(int fd, unsigned long request, void* argument) {
    auto it = open_.find(fd);
    if (it == open_.end()) {
      errno = EBADF;
      return -1;
    }
    Node& node = nodes[it->second];
    Call call{it->second, "", 0, 0, 0, false};
    v4l2_control* control = nullptr;
    if (request == VIDIOC_S_CTRL || request == VIDIOC_G_CTRL) {
      control = static_cast<v4l2_control*>(argument);
      call.what = request == VIDIOC_S_CTRL ? "S_CTRL" : "G_CTRL";
      call.id = control->id;
      if (request == VIDIOC_S_CTRL) call.value = control->value;
    } else if (request == VIDIOC_QUERYCAP) {
      call.what = "QUERYCAP";
    } else {
      call.what = "other";
    }
    int error = 0;
    if (node.interrupts != 0) {
      if (node.interrupts > 0) --node.interrupts;
      error = EINTR;
    } else if (control) {
      auto c = node.controls.find(control->id);
      if (c == node.controls.end()) error = EINVAL;
      else if (request == VIDIOC_S_CTRL) c->second = control->value;
      else control->value = c->second;
    } else if (call.what != "QUERYCAP" || !node.answers_query) {
      error = ENOTTY;
    } else {
      auto* cap = static_cast<v4l2_capability*>(argument);
      cap->capabilities = cap->device_caps = V4L2_CAP_VIDEO_CAPTURE;
    }
    call.ok = error == 0;
    log.push_back(call);
    if (error) {
      errno = error;
      return -1;
    }
    return 0;
  }

  V4lIo saved_;
  std::map<int, std::string> open_;
  int next_fd_ = 100;
};
