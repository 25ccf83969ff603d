// Writers and readers of saved audio sources; no devices or widgets, so every format is tested headless.
#include "audio/microphone_records.h"

#include "common/json_file.h"
#include "settings/shared_keys.h"

#include <cjson/cJSON.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

// The key under which microphone_set_text writes the array of records and from which
// microphone_names reads it back, so both use the same name.
const char* const kMicrophonesKey = "Microphones";

namespace {

using M = MicrophoneSettings;
using MicKey = KeyEntry<M>;

// Every microphone key gets the full 32-bit signed int range as its numeric bounds, double keys
// included; `count_key` is passed only for the plug-in name list.
MicKey key(const char* k, KeyType type, FieldRef (*bind)(M&), unsigned flags = 0, const char* count_key = nullptr) {
  return key_entry<M>(k, type, bind, flags, -2147483648.0, 2147483647.0, count_key);
}

// A non-capturing lambda, so it converts to the plain `FieldRef (*)(M&)` pointer that `key` takes.
#define MF(f) [](M& m) { return ref(m.f); }

// The strings are the JSON key names, and this list's order is the order of the table that
// microphone_keys returns. The plug-in names form a text list whose count goes under its own key.
std::vector<MicKey> build_keys() {
  return {
      key(shared_key::kName, KeyType::Text, MF(name)),
      key("in use", KeyType::Int, MF(in_use)),
      key("mute", KeyType::Int, MF(mute)),
      key("number of samples", KeyType::Int, MF(number_of_samples)),
      key("number of channels", KeyType::Int, MF(number_of_channels)),
      key("sample rate", KeyType::Int, MF(sample_rate)),
      key("ch", KeyType::Int, MF(ch)),
      key("sample count", KeyType::Int, MF(sample_count)),
      key("hz", KeyType::Int, MF(hz)),
      key("buffer size", KeyType::Int, MF(buffer_size)),
      key("volume1", KeyType::Double, MF(volume1)),
      key("volume2", KeyType::Double, MF(volume2)),
      key("is microphone", KeyType::Int, MF(is_microphone)),
      key("repeating", KeyType::Int, MF(repeating)),
      key("low pass", KeyType::Int, MF(low_pass)),
      key("low pass frequency", KeyType::Double, MF(low_pass_frequency)),
      key("high pass", KeyType::Int, MF(high_pass)),
      key("high pass frequency", KeyType::Double, MF(high_pass_frequency)),
      key("reverb", KeyType::Int, MF(reverb)),
      key("reverb delay", KeyType::Double, MF(reverb_delay)),
      key("reverb decay", KeyType::Double, MF(reverb_decay)),
      key("compress", KeyType::Int, MF(compress)),
      key("compress high", KeyType::Double, MF(compress_high)),
      key("compress low", KeyType::Double, MF(compress_low)),
      key("compress percent", KeyType::Double, MF(compress_percent)),
      key(shared_key::kFilterPluginName, KeyType::TextList, MF(filter_plugin_names), 0, shared_key::kFilterPluginCount),
      key(shared_key::kNdiCapture, KeyType::Int, MF(ndi_capture)),
      key("ndi path", KeyType::Text, MF(ndi_path)),
  };
}

// Pointers into the static table of microphone_keys; they stay valid because that vector is built
// once and never changed.
std::vector<const MicKey*> key_order() {
  std::vector<const MicKey*> list;
  for (const MicKey& k : microphone_keys()) list.push_back(&k);
  return list;
}

// memcpy lets `offset` be unaligned and writes in native byte order; the caller must keep offset +
// sizeof(T) within `r`.
template <typename T>
void put(std::vector<unsigned char>& r, size_t offset, T value) {
  std::memcpy(r.data() + offset, &value, sizeof value);
}
// Reads through memcpy for the same reason as `put`; the caller must keep offset + sizeof(T)
// within the record.
template <typename T>
T get(const unsigned char* r, size_t offset) {
  T value;
  std::memcpy(&value, r + offset, sizeof value);
  return value;
}

// A text field of `size` bytes: up to its first NUL, and never beyond its last byte.
std::string field_text(const unsigned char* p, size_t size) {
  // Only the first size - 1 bytes are searched and kept, so a 260-byte path field with no NUL
  // yields 259 characters.
  const void* nul = std::memchr(p, 0, size - 1);
  const size_t length = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - p) : size - 1;
  return std::string(reinterpret_cast<const char*>(p), length);
}

void put_text(std::vector<unsigned char>& r, size_t offset, size_t size, const std::string& text) {
  // Copies at most size - 1 bytes and writes no terminator; the zero-filled buffer supplies it. A
  // 300-byte path put into the 260-byte field keeps 259 bytes.
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(r.data() + offset, text.data(), n);
}

// Loops over partial reads and retries on EINTR. An error or end of file returns false even
// midway, with the bytes already read left in `p`.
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


// Built on the first call only; function-local static initialisation is thread-safe in C++11.
const std::vector<KeyEntry<MicrophoneSettings>>& microphone_keys() {
  static const std::vector<MicKey> keys = build_keys();
  return keys;
}

// `mic` is non-const because write_entries binds fields through `M&`; unknown keys held in `kept`
// are written back too.
void write_microphone(JsonWriter& out, MicrophoneSettings& mic) {
  static const std::vector<const MicKey*> order = key_order();
  out.BeginRecord();
  write_entries(out, order, mic, &mic.kept);
  out.EndRecord();
}

// Starts from MicrophoneSettings' defaults, so every key that read_entries does not fill keeps its
// default.
MicrophoneSettings read_microphone(const cJSON* object) {
  static const std::vector<const MicKey*> order = key_order();
  MicrophoneSettings mic;
  read_entries(object, order, mic, &mic.kept);
  return mic;
}

// A non-array input gives an empty list. Skipped non-objects do not count toward the limit, and
// reading stops once 128 records are held.
std::vector<MicrophoneSettings> read_microphones(const cJSON* array) {
  std::vector<MicrophoneSettings> mics;
  if (!cJSON_IsArray(array)) return mics;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, array) {
    if (mics.size() >= 128) break;
    if (cJSON_IsObject(item)) mics.push_back(read_microphone(item));
  }
  return mics;
}

// Copies the record because write_entries needs a mutable one. It writes no BeginRecord or
// EndRecord, so the keys form the top-level object.
std::string microphone_json(const MicrophoneSettings& mic) {
  static const std::vector<const MicKey*> order = key_order();
  MicrophoneSettings copy = mic;
  JsonWriter out;
  write_entries(out, order, copy, &copy.kept);
  return out.Finish();
}

// Each record is copied because write_microphone takes a non-const reference.
std::string microphone_set_text(const std::vector<MicrophoneSettings>& mics) {
  JsonWriter out;
  out.BeginRecords(kMicrophonesKey);
  for (MicrophoneSettings mic : mics) write_microphone(out, mic);
  out.EndRecords();
  return out.Finish();
}

// A missing key gives a null item, which cJSON_IsArray rejects, so the result is empty.
std::vector<std::string> microphone_names(const cJSON* root) {
  std::vector<std::string> names;
  for (const MicrophoneSettings& mic : read_microphones(cJSON_GetObjectItemCaseSensitive(root, kMicrophonesKey)))
    names.push_back(mic.name);
  return names;
}

// Reads only the listed ranges, so fields the binary record lacks (mute, sample rate, channels and
// others) keep whatever `mic` already held. `r` must hold kMicRecordSize bytes.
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

// The zero fill leaves unused bytes at zero and ends every text. The explicit int32_t stores int
// fields in 4 bytes; the float frequencies also take 4 bytes and the doubles 8.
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

// Empty fields are dropped, so positions are not kept: names in fields 0 and 2 come back at
// indexes 0 and 1.
std::vector<std::string> decode_plugin_name_fields(const unsigned char* fields) {
  std::vector<std::string> names;
  for (size_t i = 0; i < kMicPluginNameCount; ++i) {
    std::string name = field_text(fields + i * kMicPluginNameSize, kMicPluginNameSize);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Names past the 128th are dropped, and each is cut at 254 bytes.
std::vector<unsigned char> encode_plugin_name_fields(const std::vector<std::string>& names) {
  std::vector<unsigned char> fields(kMicPluginNameCount * kMicPluginNameSize, 0);
  for (size_t i = 0; i < names.size() && i < kMicPluginNameCount; ++i)
    put_text(fields, i * kMicPluginNameSize, kMicPluginNameSize, names[i]);
  return fields;
}

// Reads the record, then 128 × 255 = 32640 name bytes. `mic` is decoded only after both reads
// succeed, so on a return of 1 it is unchanged, although `fd` has advanced.
int read_microphone_record(int fd, MicrophoneSettings& mic) {
  std::vector<unsigned char> record(kMicRecordSize);
  if (!read_exactly(fd, record.data(), record.size())) return 1;
  std::vector<unsigned char> fields(kMicPluginNameCount * kMicPluginNameSize);
  if (!read_exactly(fd, fields.data(), fields.size())) return 1;
  decode_microphone_record(record.data(), mic);
  mic.filter_plugin_names = decode_plugin_name_fields(fields.data());
  return 0;
}
