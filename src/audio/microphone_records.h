// Saved forms of an audio source: the microphone object of set files and setups (JSON), and the
// fixed-size binary record of binary setups with its 128 plug-in name fields.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "settings/key_table.h"

struct cJSON;

// Everything a saved audio source carries, in the order of the JSON object.
struct MicrophoneSettings {
  std::string name;
  int in_use = 0, mute = 0;
  int number_of_samples = 1024, number_of_channels = 2, sample_rate = 44100, ch = 2;
  int sample_count = 0, hz = 0, buffer_size = 4096;
  double volume1 = 0.5, volume2 = 0.5;
  int is_microphone = 0, repeating = 0;
  int low_pass = 0;
  float low_pass_frequency = 0;
  int high_pass = 0;
  float high_pass_frequency = 0;
  int reverb = 0;
  double reverb_delay = 0.25, reverb_decay = 0.25;
  int compress = 0;
  double compress_high = 0.75, compress_low = 0.25, compress_percent = 0.1;
  std::vector<std::string> filter_plugin_names;
  int ndi_capture = 0;
  std::string ndi_path;
  KeptJson kept;  // keys of a later version, written back as read
};

// The key of the microphone array in set files and setups.
extern const char* const kMicrophonesKey;
// The microphone record's keys, in file order.
const std::vector<KeyEntry<MicrophoneSettings>>& microphone_keys();

// One record inside an array of records.
void write_microphone(JsonWriter& out, MicrophoneSettings& mic);
// A record read over the defaults (keys absent or mistyped keep them).
MicrophoneSettings read_microphone(const cJSON* object);
// The records of an array (at most 128; elements that are not objects are skipped).
std::vector<MicrophoneSettings> read_microphones(const cJSON* array);

// One microphone as a file of its own: "{\n", one tab-indented line per key, "}\n".
std::string microphone_json(const MicrophoneSettings& mic);
// A whole set file: an object holding the one array of records.
std::string microphone_set_text(const std::vector<MicrophoneSettings>& mics);

// The names of the records of a parsed set or setup, in order.
std::vector<std::string> microphone_names(const cJSON* root);

// Binary record: the byte ranges the loader uses, native byte order.
constexpr size_t kMicRecordSize = 6664;
constexpr size_t kMicPluginNameSize = 255;
constexpr size_t kMicPluginNameCount = 128;
constexpr size_t kMicNdiPathSize = 260;
constexpr size_t kMicNameSize = 4096;
namespace mic_record {
constexpr size_t kVolume1 = 88, kVolume2 = 96;
constexpr size_t kLowPass = 156, kLowPassFrequency = 160, kHighPass = 164, kHighPassFrequency = 168;
constexpr size_t kReverb = 172, kReverbDelay = 176, kReverbDecay = 184;
constexpr size_t kCompress = 192, kCompressHigh = 200, kCompressLow = 208, kCompressPercent = 216;
constexpr size_t kNdiCapture = 224, kNdiPath = 228, kName = 496, kInUse = 6656;
}  // namespace mic_record

// Reads the used ranges of one record; every text is cut at its field's last byte even when the
// record holds no terminator.
void decode_microphone_record(const unsigned char* record, MicrophoneSettings& mic);
// The record for `mic` (unused bytes zero); names longer than their field are cut.
std::vector<unsigned char> encode_microphone_record(const MicrophoneSettings& mic);
// The 128 name fields following a record: the non-empty names, each cut at 254 bytes.
std::vector<std::string> decode_plugin_name_fields(const unsigned char* fields);
std::vector<unsigned char> encode_plugin_name_fields(const std::vector<std::string>& names);

// Reads one record and its name fields from `fd`: 0 read, 1 on a short read or end of file.
int read_microphone_record(int fd, MicrophoneSettings& mic);
