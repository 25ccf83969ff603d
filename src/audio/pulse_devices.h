// Finding PulseAudio devices: the server's defaults and its input and output lists, and the choice of
// input devices that answer a short probe quickly enough to be offered as audio sources.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kDeviceListSize = 16;

struct PulseDeviceEntry {
  uint8_t initialised = 0;  // the first entry with 0 ends the list
  std::string name;         // at most 511 bytes
  uint32_t index = 0;
  std::string description;  // at most 255 bytes
  int channels = 0;
  int rate = 0;
};
using PulseDeviceList = std::array<PulseDeviceEntry, kDeviceListSize>;

struct PulseServerDefaults {
  std::string default_output;  // at most 4095 bytes
  std::string default_input;
};

// Fills the server defaults and both lists from the default server on a private main loop; 0, or -1
// when the server cannot be reached or the connection fails (returns at once, never waits for it).
int pa_get_devicelist(PulseServerDefaults& defaults, PulseDeviceList& inputs, PulseDeviceList& outputs);

struct PulseDeviceInfo {
  std::string name, description;
  uint32_t index = 0;
  int channels = 0, rate = 0;
};

// The devices to offer, at most `limit`: inputs that open as a probe record stream (44100 Hz, mono)
// with a latency of at most 99999 microseconds, or every output. Prints "Error: failed to get device
// list\n" and returns none when the server cannot be reached. The defaults are returned alike.
std::vector<PulseDeviceInfo> pulse_list_devices(std::string* default_input, std::string* default_output,
                                                bool inputs, int limit);

// The probe's rule: a latency of at most 99999 microseconds (a failed measurement, -1, is refused).
inline bool input_latency_acceptable(int64_t latency_us) { return latency_us >= 0 && latency_us <= 99999; }

// Whether a probe stream on `device` opens and reports a latency below 100 ms.
bool probe_input_device(const std::string& device, int64_t* latency_us = nullptr);
