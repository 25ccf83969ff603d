// Writers and readers of saved audio sources; no devices or widgets, so every format is tested headless.
#include "audio/microphone_records.h"

#include "common/json_file.h"

#include <cjson/cJSON.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum class Kind { Int, Double, Float };
struct MicKey {
  const char* key;
  Kind kind;
  int MicrophoneSettings::*i;
  double MicrophoneSettings::*d;
  float MicrophoneSettings::*f;
};

constexpr MicKey I(const char* k, int MicrophoneSettings::*p) { return {k, Kind::Int, p, nullptr, nullptr}; }
constexpr MicKey D(const char* k, double MicrophoneSettings::*p) { return {k, Kind::Double, nullptr, p, nullptr}; }
constexpr MicKey F(const char* k, float MicrophoneSettings::*p) { return {k, Kind::Float, nullptr, nullptr, p}; }

// The numeric keys between "name" and "filter plugin cnt", in file order.
const MicKey kNumberKeys[] = {
    I("in use", &MicrophoneSettings::in_use),
    I("mute", &MicrophoneSettings::mute),
    I("number of samples", &MicrophoneSettings::number_of_samples),
    I("number of channels", &MicrophoneSettings::number_of_channels),
    I("sample rate", &MicrophoneSettings::sample_rate),
    I("ch", &MicrophoneSettings::ch),
    I("sample count", &MicrophoneSettings::sample_count),
    I("hz", &MicrophoneSettings::hz),
    I("buffer size", &MicrophoneSettings::buffer_size),
    D("volume1", &MicrophoneSettings::volume1),
    D("volume2", &MicrophoneSettings::volume2),
    I("is microphone", &MicrophoneSettings::is_microphone),
    I("repeating", &MicrophoneSettings::repeating),
    I("low pass", &MicrophoneSettings::low_pass),
    F("low pass frequency", &MicrophoneSettings::low_pass_frequency),
    I("high pass", &MicrophoneSettings::high_pass),
    F("high pass frequency", &MicrophoneSettings::high_pass_frequency),
    I("reverb", &MicrophoneSettings::reverb),
    D("reverb delay", &MicrophoneSettings::reverb_delay),
    D("reverb decay", &MicrophoneSettings::reverb_decay),
    I("compress", &MicrophoneSettings::compress),
    D("compress high", &MicrophoneSettings::compress_high),
    D("compress low", &MicrophoneSettings::compress_low),
    D("compress percent", &MicrophoneSettings::compress_percent),
};

template <typename T>
void put(std::vector<unsigned char>& r, size_t offset, T value) {
  std::memcpy(r.data() + offset, &value, sizeof value);
}
template <typename T>
T get(const unsigned char* r, size_t offset) {
  T value;
  std::memcpy(&value, r + offset, sizeof value);
  return value;
}

// A text field of `size` bytes: up to its first NUL, and never beyond its last byte.
std::string field_text(const unsigned char* p, size_t size) {
  const void* nul = std::memchr(p, 0, size - 1);
  const size_t length = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - p) : size - 1;
  return std::string(reinterpret_cast<const char*>(p), length);
}

void put_text(std::vector<unsigned char>& r, size_t offset, size_t size, const std::string& text) {
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(r.data() + offset, text.data(), n);
}

bool read_exactly(int fd, unsigned char* p, size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string microphone_json(const MicrophoneSettings& mic) {
  std::string s = "{\n";
  s += "\t\"name\": \"" + json_escape(mic.name) + "\",\n";
  char line[200];
  for (const MicKey& k : kNumberKeys) {
    switch (k.kind) {
      case Kind::Int: std::snprintf(line, sizeof line, "\t\"%s\": %d,\n", k.key, mic.*k.i); break;
      case Kind::Double: std::snprintf(line, sizeof line, "\t\"%s\": %f,\n", k.key, mic.*k.d); break;
      case Kind::Float: std::snprintf(line, sizeof line, "\t\"%s\": %f,\n", k.key, static_cast<double>(mic.*k.f)); break;
    }
    s += line;
  }
  std::snprintf(line, sizeof line, "\t\"filter plugin cnt\": %d,\n", static_cast<int>(mic.filter_plugin_names.size()));
  s += line;
  if (!mic.filter_plugin_names.empty()) {
    s += "\t\t\"filter plugin name\": [";
    for (size_t i = 0; i < mic.filter_plugin_names.size(); ++i) {
      if (i) s += ",";
      s += "\"" + json_escape(mic.filter_plugin_names[i]) + "\"";
    }
    s += "],\n";
  }
  std::snprintf(line, sizeof line, "\t\"ndi capture\": %d,\n", mic.ndi_capture);
  s += line;
  s += "\t\"ndi path\": \"" + json_escape(mic.ndi_path) + "\"\n";
  return s + "}";
}

std::string microphones_json_array(const std::vector<MicrophoneSettings>& mics) {
  std::string s = "\"Microphones\": [\n";
  for (size_t i = 0; i < mics.size(); ++i) {
    s += microphone_json(mics[i]);
    s += i + 1 < mics.size() ? ",\n" : "\n";
  }
  return s + "]\n";
}

std::string microphone_set_text(const std::vector<MicrophoneSettings>& mics) {
  return "{\n" + microphones_json_array(mics) + "\n}\n";
}

std::vector<std::string> microphone_names(const cJSON* root) {
  std::vector<std::string> names;
  const cJSON* array = cJSON_GetObjectItemCaseSensitive(root, "Microphones");
  if (!cJSON_IsArray(array)) return names;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, array) {
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(item, "name");
    names.push_back(cJSON_IsString(name) && name->valuestring ? name->valuestring : "");
  }
  return names;
}

void decode_microphone_record(const unsigned char* r, MicrophoneSettings& mic) {
  using namespace mic_record;
  mic.volume1 = get<double>(r, kVolume1);
  mic.volume2 = get<double>(r, kVolume2);
  mic.low_pass = get<int32_t>(r, kLowPass);
  mic.low_pass_frequency = get<float>(r, kLowPassFrequency);
  mic.high_pass = get<int32_t>(r, kHighPass);
  mic.high_pass_frequency = get<float>(r, kHighPassFrequency);
  mic.reverb = get<int32_t>(r, kReverb);
  mic.reverb_delay = get<double>(r, kReverbDelay);
  mic.reverb_decay = get<double>(r, kReverbDecay);
  mic.compress = get<int32_t>(r, kCompress);
  mic.compress_high = get<double>(r, kCompressHigh);
  mic.compress_low = get<double>(r, kCompressLow);
  mic.compress_percent = get<double>(r, kCompressPercent);
  mic.ndi_capture = get<int32_t>(r, kNdiCapture);
  mic.ndi_path = field_text(r + kNdiPath, kMicNdiPathSize);
  mic.name = field_text(r + kName, kMicNameSize);
  mic.in_use = get<int32_t>(r, kInUse);
}

std::vector<unsigned char> encode_microphone_record(const MicrophoneSettings& mic) {
  using namespace mic_record;
  std::vector<unsigned char> r(kMicRecordSize, 0);
  put(r, kVolume1, mic.volume1);
  put(r, kVolume2, mic.volume2);
  put<int32_t>(r, kLowPass, mic.low_pass);
  put(r, kLowPassFrequency, mic.low_pass_frequency);
  put<int32_t>(r, kHighPass, mic.high_pass);
  put(r, kHighPassFrequency, mic.high_pass_frequency);
  put<int32_t>(r, kReverb, mic.reverb);
  put(r, kReverbDelay, mic.reverb_delay);
  put(r, kReverbDecay, mic.reverb_decay);
  put<int32_t>(r, kCompress, mic.compress);
  put(r, kCompressHigh, mic.compress_high);
  put(r, kCompressLow, mic.compress_low);
  put(r, kCompressPercent, mic.compress_percent);
  put<int32_t>(r, kNdiCapture, mic.ndi_capture);
  put_text(r, kNdiPath, kMicNdiPathSize, mic.ndi_path);
  put_text(r, kName, kMicNameSize, mic.name);
  put<int32_t>(r, kInUse, mic.in_use);
  return r;
}

std::vector<std::string> decode_plugin_name_fields(const unsigned char* fields) {
  std::vector<std::string> names;
  for (size_t i = 0; i < kMicPluginNameCount; ++i) {
    std::string name = field_text(fields + i * kMicPluginNameSize, kMicPluginNameSize);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

std::vector<unsigned char> encode_plugin_name_fields(const std::vector<std::string>& names) {
  std::vector<unsigned char> fields(kMicPluginNameCount * kMicPluginNameSize, 0);
  for (size_t i = 0; i < names.size() && i < kMicPluginNameCount; ++i)
    put_text(fields, i * kMicPluginNameSize, kMicPluginNameSize, names[i]);
  return fields;
}

int read_microphone_record(int fd, MicrophoneSettings& mic) {
  std::vector<unsigned char> record(kMicRecordSize);
  if (!read_exactly(fd, record.data(), record.size())) return 1;
  std::vector<unsigned char> fields(kMicPluginNameCount * kMicPluginNameSize);
  if (!read_exactly(fd, fields.data(), fields.size())) return 1;
  decode_microphone_record(record.data(), mic);
  mic.filter_plugin_names = decode_plugin_name_fields(fields.data());
  return 0;
}
