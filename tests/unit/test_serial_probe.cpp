// Serial port discovery against a sysfs tree built by the test, with a port access that opens nothing:
// the machine's own ports (one of them the console) are never touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ptz/serial_probe.h"
#include "temp_work_dir.h"

namespace {

// A tty class tree: each port's device is a link into a devices folder whose "driver" links to a
// drivers folder, as the kernel lays them out.
class FakeSysfs {
 public:
  explicit FakeSysfs(const std::string& root) : root_(root) {
    for (const char* d : {"/class", "/class/tty", "/devices", "/drivers"}) ::mkdir((root_ + d).c_str(), 0755);
  }
  // A port with a driver; an empty driver gives a device without one.
  void Port(const std::string& name, const std::string& driver) {
    const std::string device = root_ + "/devices/" + name;
    ::mkdir(device.c_str(), 0755);
    if (!driver.empty()) {
      ::mkdir((root_ + "/drivers/" + driver).c_str(), 0755);
      link("../../drivers/" + driver, device + "/driver");
    }
    ::mkdir(Entry(name).c_str(), 0755);
    link("../../../devices/" + name, Entry(name) + "/device");
  }
  // An entry without a device (virtual terminals, the console entry).
  void Virtual(const std::string& name) { ::mkdir(Entry(name).c_str(), 0755); }
  // An entry whose device is a folder rather than a link.
  void DeviceFolder(const std::string& name, const std::string& driver) {
    ::mkdir(Entry(name).c_str(), 0755);
    ::mkdir((Entry(name) + "/device").c_str(), 0755);
    ::mkdir((root_ + "/drivers/" + driver).c_str(), 0755);
    link("../../../../drivers/" + driver, Entry(name) + "/device/driver");
  }
  // A device whose driver link leads nowhere.
  void DanglingDriver(const std::string& name) {
    Port(name, "");
    link("../../drivers/gone", root_ + "/devices/" + name + "/driver");
  }
  void Console(const std::string& names) {
    Virtual("console");
    std::ofstream(Entry("console") + "/active") << names;
  }

 private:
  std::string Entry(const std::string& name) const { return root_ + "/class/tty/" + name; }
  static void link(const std::string& target, const std::string& at) { ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at; }
  std::string root_;
};

// Ports by device path: the UART type each reports, or absent when it cannot be opened.
struct FakePorts {
  std::map<std::string, int> types;
  std::vector<std::string> opened;
  std::map<int, std::string> open_fds;
  int next_fd = 100;
  SerialPortAccess Access() {
    SerialPortAccess a;
    a.open = [this](const std::string& device) {
      opened.push_back(device);
      if (!types.count(device)) return -1;
      open_fds[next_fd] = device;
      return next_fd++;
    };
    a.serial_type = [this](int fd) { return open_fds.count(fd) ? types[open_fds[fd]] : -1; };
    a.close = [this](int fd) { EXPECT_EQ(open_fds.erase(fd), 1u) << "closed once"; };
    return a;
  }
};

TEST(SerialProbe, KeepsPortsWithDriversAndUartsThatAnswer) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  FakeSysfs sys(dir.path());
  sys.Port("ttyS0", "serial8250");  // the console
  sys.Port("ttyS1", "serial8250");  // no UART behind it
  sys.Port("ttyS2", "serial8250");
  sys.Port("ttyS3", "port");
  sys.Port("ttyS4", "port");  // no UART behind it
  sys.Port("ttyS5", "serial8250");  // cannot be opened
  sys.Port("ttyUSB0", "ftdi_sio");
  sys.Port("ttyACM0", "cdc_acm");
  sys.Port("ttyAMA0", "");  // no driver
  sys.Virtual("tty0");
  sys.DeviceFolder("ttyX", "ftdi_sio");
  sys.DanglingDriver("ttyY");

  struct Case {
    const char* console;  // null: no console file
    std::vector<std::string> expected;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"tty0 ttyS0\n",
       {"/dev/ttyUSB0", "/dev/ttyS3", "/dev/ttyS2", "/dev/ttyACM0"},
       {"/dev/ttyS5", "/dev/ttyS4", "/dev/ttyS3", "/dev/ttyS2", "/dev/ttyS1"}},
      {"ttyUSB0",
       {"/dev/ttyS3", "/dev/ttyS2", "/dev/ttyS0", "/dev/ttyACM0"},
       {"/dev/ttyS5", "/dev/ttyS4", "/dev/ttyS3", "/dev/ttyS2", "/dev/ttyS1", "/dev/ttyS0"}},
  };
  for (const Case& c : cases) {
    sys.Console(c.console);
    FakePorts ports;
    ports.types = {{"/dev/ttyS0", 4}, {"/dev/ttyS1", 0}, {"/dev/ttyS2", 4},  {"/dev/ttyS3", 4},
                   {"/dev/ttyS4", 0}, {"/dev/ttyUSB0", 4}, {"/dev/ttyACM0", 0}};
    EXPECT_EQ(test_serial_ports(dir.path(), ports.Access()), c.expected) << c.console;
    EXPECT_EQ(ports.opened, c.opened) << "only the generic UART ports are opened, never the console";
    EXPECT_TRUE(ports.open_fds.empty()) << "every opened port is closed";
  }
}

TEST(SerialProbe, NoTreeOrNoAnswerGivesNothing) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  FakePorts ports;
  EXPECT_TRUE(test_serial_ports(dir.path() + "/missing", ports.Access()).empty());
  FakeSysfs sys(dir.path());
  sys.Port("ttyS0", "serial8250");
  EXPECT_TRUE(test_serial_ports(dir.path(), SerialPortAccess{}).empty()) << "no way to ask: not a port";

  // The system access on a terminal of our own: it opens, and a pseudo-terminal is no UART.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const SerialPortAccess system = system_serial_port_access();
  const int fd = system.open(::ptsname(master));
  ASSERT_GE(fd, 0);
  EXPECT_LE(system.serial_type(fd), 0);
  system.close(fd);
  ::close(master);
}

}  // namespace
