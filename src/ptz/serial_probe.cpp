// Serial port discovery over sysfs. Listing a port touches nothing; only the ports of the generic UART
// drivers are opened, because those drivers register a node for every possible UART, present or not.
#include "ptz/serial_probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "common/text_file.h"

namespace {

// The last component of the resolved driver link of a tty entry, or empty when there is none.
std::string driver_of(const std::string& entry) {
  // lstat looks at the "device" entry itself without following it, so only an entry whose device
  // is a symbolic link is considered; any other entry gives empty and the caller skips it.
  struct stat st;
  if (::lstat((entry + "/device").c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::string();
  char resolved[PATH_MAX];
  // realpath follows every link in "device/driver"; a device bound to no driver fails here and
  // also gives empty.
  if (!::realpath((entry + "/device/driver").c_str(), resolved)) return std::string();
  // Example: a resolved path ending in "/serial8250" gives "serial8250"; a path without a slash is
  // returned whole.
  const char* slash = std::strrchr(resolved, '/');
  return slash ? std::string(slash + 1) : std::string(resolved);
}

std::vector<std::string> console_names(const std::string& tty_dir) {
  std::vector<std::string> names;
  std::string text;
  // A missing or unreadable active file gives an empty list, so no name is excluded as a console.
  if (!read_text_file(tty_dir + "/console/active", text, 4096)) return names;
  std::istringstream in(text);
  // The file may name several consoles separated by whitespace; each becomes one entry, so "tty0
  // ttyS0" gives two.
  for (std::string name; in >> name;) names.push_back(name);
  return names;
}

bool answers_as_uart(const std::string& device, const SerialPortAccess& access) {
  // Without an open or a type function the port cannot be checked, so it counts as no UART and a
  // generic-driver port is dropped.
  if (!access.open || !access.serial_type) return false;
  const int fd = access.open(device);
  if (fd < 0) return false;
  const int type = access.serial_type(fd);
  if (access.close) access.close(fd);
  // Type 0 (no UART) and -1 (query failed) both reject the port.
  return type > 0;
}

}  // namespace

SerialPortAccess system_serial_port_access() {
  SerialPortAccess a;
  a.open = [](const std::string& device) { return ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); };
  a.serial_type = [](int fd) {
    struct serial_struct info;
    std::memset(&info, 0, sizeof info);
    return ::ioctl(fd, TIOCGSERIAL, &info) == 0 ? info.type : -1;
  };
  a.close = [](int fd) { ::close(fd); };
  return a;
}

std::vector<std::string> test_serial_ports(const std::string& sysfs_root, const SerialPortAccess& access) {
  std::vector<std::string> ports;
  const std::string tty_dir = sysfs_root + "/class/tty";
  std::vector<std::string> names;
  // A tty class directory that does not open gives no names and so an empty result.
  if (DIR* d = ::opendir(tty_dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  // Sorting and then walking backwards lists names from last to first, e.g. ttyUSB0 before ttyS1
  // before ttyS0.
  std::sort(names.begin(), names.end());
  const std::vector<std::string> console = console_names(tty_dir);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (std::find(console.begin(), console.end(), *it) != console.end()) continue;
    const std::string driver = driver_of(tty_dir + "/" + *it);
    if (driver.empty()) continue;
    const std::string device = "/dev/" + *it;
    // Only these two driver names cost an open; the ports of every other driver are listed without
    // being touched.
    if ((driver == "serial8250" || driver == "port") && !answers_as_uart(device, access)) continue;
    ports.push_back(device);
  }
  return ports;
}
