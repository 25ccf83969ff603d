// Finding serial ports that may lead to a camera: the tty class of sysfs read for each port's driver,
// with the ports of the generic UART drivers kept only when the hardware answers as a real UART. The
// port access is injected so that tests use a fake sysfs tree and never open the machine's ports.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct SerialPortAccess {
  // Opens a device read-write, non-blocking, without making it the controlling terminal: a descriptor
  // or -1.
  std::function<int(const std::string& device)> open;
  // The UART type the open port reports (0: no UART behind it), or -1 when it cannot tell.
  std::function<int(int fd)> serial_type;
  std::function<void(int fd)> close;
};

// The machine's ports through open(2) and TIOCGSERIAL.
SerialPortAccess system_serial_port_access();

// "/dev/<name>" for each entry of <sysfs_root>/class/tty/ (taken from the last name to the first) whose
// device has a driver, except the active console's names (<sysfs_root>/class/tty/console/active).
// Ports of the generic UART drivers ("serial8250", and "port" as current kernels name it) are kept only
// when they open and report a non-zero UART type; other drivers are kept as they are.
std::vector<std::string> test_serial_ports(const std::string& sysfs_root, const SerialPortAccess& access);
