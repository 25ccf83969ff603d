// File formats of the audio subsystem: "audio_settings.json" (reader, writer, hostile values), the
// microphone objects of set files and setups (exact text, escaping, names read back), the binary
// microphone records with their plug-in name fields, and the label rules of audio source names.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio_labels.h"
#include "audio/audio_settings.h"
#include "audio/microphone_records.h"
#include "common/json_file.h"
#include "temp_work_dir.h"

namespace {

// Every file in these tests sits in the per-process temporary directory, so cases that use the
// same name overwrite each other's files.
std::string temp_path(const char* name) {
  return process_temp_dir() + "/" + name;
}

// Opens the file in binary mode and truncates it, so the file holds exactly `text`, with no
// line-ending translation.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// ---- "audio_settings.json" ----

struct SettingsCase {
  // `status` is the value read_audio_settings must return: the table uses 1 for a missing file, 0
  // for a file that parses and -1 for one that does not. `warns` says whether something must be
  // printed to stderr. The remaining fields are the settings expected after the read.
  const char* name;
  const char* text;
  int status;  // of read_audio_settings
  int rate, channels, display, direct_mix;
  double volume;
  bool warns;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class AudioSettingsFile : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(AudioSettingsFile, AppliesUsableKeysOnly) {
  const SettingsCase& c = GetParam();
  const std::string path = temp_path("audio_settings.json");
  // All cases share one path, so the missing-file case deletes whatever an earlier case wrote
  // there.
  if (c.text) write_text(path, c.text);
  else std::remove(path.c_str());
  AudioSettings s;  // defaults: 44100, 2, 1, 1, 0.5
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read_audio_settings(path, s), c.status);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.sample_rate, c.rate);
  EXPECT_EQ(s.channels, c.channels);
  EXPECT_EQ(s.display, c.display);
  EXPECT_EQ(s.direct_mix, c.direct_mix);
  EXPECT_DOUBLE_EQ(s.incidental_volume, c.volume);
  // No case sets the display timer, so it must keep its default of 200 in every case.
  EXPECT_EQ(s.display_timer, 200);
  // A parse failure must print a message that starts with this prefix; `rfind(prefix, 0) == 0` is
  // a starts-with test. The other statuses only check whether anything was printed.
  if (c.status == -1) EXPECT_EQ(err.rfind("Error: JSON Error before: ", 0), 0u) << err;
  else EXPECT_EQ(!err.empty(), c.warns) << err;
}

// A refused value leaves its default and prints a warning, while the other keys still apply: in
// the zero-rate case, display still becomes 2. Values of the wrong type are dropped without a
// warning, and text that fails to parse changes no field.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioSettingsFile,
    ::testing::Values(
        SettingsCase{"missing file changes nothing", nullptr, 1, 44100, 2, 1, 1, 0.5, false},
        SettingsCase{"all keys", "{\"audio sample rate\": 48000, \"audio channels\": 1, \"audio display\": 3,"
                                 " \"audio direct mix\": 0, \"audio incidental volume\": 0.25}",
                     0, 48000, 1, 3, 0, 0.25, false},
        SettingsCase{"missing keys keep their values", "{\"audio channels\": 1}", 0, 44100, 1, 1, 1, 0.5, false},
        SettingsCase{"empty object: the rate stays 44100", "{}", 0, 44100, 2, 1, 1, 0.5, false},
        SettingsCase{"wrong types are ignored", "{\"audio sample rate\": \"48000\", \"audio display\": [2]}", 0,
                     44100, 2, 1, 1, 0.5, false},
        SettingsCase{"a zero rate is refused", "{\"audio sample rate\": 0, \"audio display\": 2}", 0, 44100, 2,
                     2, 1, 0.5, true},
        SettingsCase{"a negative rate is refused", "{\"audio sample rate\": -8000}", 0, 44100, 2, 1, 1, 0.5, true},
        SettingsCase{"an absurd rate is refused", "{\"audio sample rate\": 1e12}", 0, 44100, 2, 1, 1, 0.5, true},
        SettingsCase{"six channels are refused", "{\"audio channels\": 6}", 0, 44100, 2, 1, 1, 0.5, true},
        SettingsCase{"text that does not parse changes nothing", "{\"audio sample rate\": 48000,", -1, 44100, 2,
                     1, 1, 0.5, false},
        SettingsCase{"a truncated file changes nothing", "{\"audio sample ra", -1, 44100, 2, 1, 1, 0.5, false}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return "case" + std::to_string(info.index); });

TEST(AudioSettingsFile, WriterTextIsExact) {
  AudioSettings s;
  s.sample_rate = 22050;
  s.channels = 1;
  s.display = 2;
  s.direct_mix = 0;
  s.incidental_volume = 0.75;
  // The writer's text is pinned exactly: tab indentation, integers as they are, and the volume
  // with six decimals (0.75 becomes 0.750000).
  EXPECT_EQ(audio_settings_text(s),
            "{\n\t\"audio sample rate\": 22050,\n\t\"audio channels\": 1,\n\t\"audio display\": 2,\n"
            "\t\"audio direct mix\": 0,\n\t\"audio incidental volume\": 0.750000\n}\n");
}

TEST(AudioSettingsFile, WrittenFileReadsBack) {
  AudioSettings s;
  s.sample_rate = 96000 / 2;
  s.channels = 1;
  s.display = 0;
  s.direct_mix = 0;
  s.incidental_volume = 0.3;
  const std::string path = temp_path("round.json");
  ASSERT_TRUE(write_audio_settings(path, s));
  AudioSettings back;
  ASSERT_EQ(read_audio_settings(path, back), 0);
  EXPECT_EQ(back.sample_rate, 48000);
  EXPECT_EQ(back.channels, 1);
  EXPECT_EQ(back.display, 0);
  EXPECT_EQ(back.direct_mix, 0);
  // The volume goes out as 0.300000 and must come back equal to 0.3 within EXPECT_DOUBLE_EQ's few
  // units of last place.
  EXPECT_DOUBLE_EQ(back.incidental_volume, 0.3);
}

TEST(AudioSettingsFile, UnwritablePathReportsFailure) {
  ::testing::internal::CaptureStderr();
  // /dev/null is not a directory, so no file can be created under it; the writer must return false
  // and print a line containing "Error: ".
  EXPECT_FALSE(write_audio_settings("/dev/null/audio_settings.json", AudioSettings()));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error: "), std::string::npos);
}

TEST(AudioSettingsFile, DisplayNames) {
  // Display values 0 to 3 map to these four names.
  EXPECT_STREQ(audio_display_name(0), "No Audio Display");
  EXPECT_STREQ(audio_display_name(1), "Frequency");
  EXPECT_STREQ(audio_display_name(2), "Amplitude");
  EXPECT_STREQ(audio_display_name(3), "Frequency & Amplitude");
}

// ---- Microphone objects ----

MicrophoneSettings sample_mic() {
  // Sets a few fields away from their defaults, so the exact-text test shows both copied values
  // and the defaults of everything else.
  MicrophoneSettings m;
  m.name = "alsa_input.usb";
  m.in_use = 1;
  m.volume1 = 0.25;
  m.volume2 = 0.75;
  m.is_microphone = 1;
  m.low_pass = 1;
  m.low_pass_frequency = 0.5f;
  m.compress_percent = 0.2;
  return m;
}

TEST(MicrophoneJson, ObjectTextIsExact) {
  // The expected text fixes the key order, the tab indentation and the six-decimal floats. It also
  // fixes that "filter plugin cnt" of 0 is followed directly by "ndi capture", with no name array.
  EXPECT_EQ(microphone_json(sample_mic()),
            "{\n"
            "\t\"name\": \"alsa_input.usb\",\n"
            "\t\"in use\": 1,\n"
            "\t\"mute\": 0,\n"
            "\t\"number of samples\": 1024,\n"
            "\t\"number of channels\": 2,\n"
            "\t\"sample rate\": 44100,\n"
            "\t\"ch\": 2,\n"
            "\t\"sample count\": 0,\n"
            "\t\"hz\": 0,\n"
            "\t\"buffer size\": 4096,\n"
            "\t\"volume1\": 0.250000,\n"
            "\t\"volume2\": 0.750000,\n"
            "\t\"is microphone\": 1,\n"
            "\t\"repeating\": 0,\n"
            "\t\"low pass\": 1,\n"
            "\t\"low pass frequency\": 0.500000,\n"
            "\t\"high pass\": 0,\n"
            "\t\"high pass frequency\": 0.000000,\n"
            "\t\"reverb\": 0,\n"
            "\t\"reverb delay\": 0.250000,\n"
            "\t\"reverb decay\": 0.250000,\n"
            "\t\"compress\": 0,\n"
            "\t\"compress high\": 0.750000,\n"
            "\t\"compress low\": 0.250000,\n"
            "\t\"compress percent\": 0.200000,\n"
            "\t\"filter plugin cnt\": 0,\n"
            "\t\"ndi capture\": 0,\n"
            "\t\"ndi path\": \"\"\n"
            "}\n");
}

TEST(MicrophoneJson, PluginNamesAreListedOnlyWhenPresent) {
  MicrophoneSettings m = sample_mic();
  m.filter_plugin_names = {"audio_filter_a", "audio_filter_b"};
  const std::string text = microphone_json(m);
  // With plugin names present, their array sits between the count and "ndi capture", and its items
  // are separated by a comma with no space.
  EXPECT_NE(text.find("\t\"filter plugin cnt\": 2,\n\t\"filter plugin name\": [\"audio_filter_a\",\"audio_filter_b\"],\n"
                      "\t\"ndi capture\": 0,\n"),
            std::string::npos)
      << text;
}

TEST(MicrophoneJson, SetFileWrapsTheArray) {
  MicrophoneSettings a = sample_mic(), b = sample_mic();
  b.name = "second";
  const std::string text = microphone_set_text({a, b});
  // The set text wraps the objects in a "Microphones" array, with each object's keys indented by
  // three tabs.
  EXPECT_EQ(text.rfind("{\n\t\"Microphones\": [\n\t\t{\n\t\t\t\"name\": \"alsa_input.usb\",\n", 0), 0u) << text;
  // It parses, and the names come back in order.
  JsonDoc doc;
  ASSERT_EQ(parse_json_text(text, doc), JsonReadStatus::Ok);
  // microphone_names returns one name for each array element, in array order.
  EXPECT_EQ(microphone_names(doc.get()), (std::vector<std::string>{"alsa_input.usb", "second"}));
}

TEST(MicrophoneJson, EmptySetParses) {
  JsonDoc doc;
  // An empty set must still produce text that parses, with an empty name list.
  ASSERT_EQ(parse_json_text(microphone_set_text({}), doc), JsonReadStatus::Ok);
  EXPECT_TRUE(microphone_names(doc.get()).empty());
}

struct EscapeCase {
  const char* name;
  std::string source_name;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class MicrophoneNameEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(MicrophoneNameEscaping, NamesSurviveAWriteAndARead) {
  MicrophoneSettings m = sample_mic();
  // The same string goes into the name, the ndi path and the plugin name list, so every escaped
  // field must keep the text parseable. Only the name and the ndi path are read back and compared.
  m.name = GetParam().source_name;
  m.ndi_path = GetParam().source_name;
  m.filter_plugin_names = {GetParam().source_name};
  JsonDoc doc;
  ASSERT_EQ(parse_json_text(microphone_set_text({m}), doc), JsonReadStatus::Ok);
  EXPECT_EQ(microphone_names(doc.get()), std::vector<std::string>{GetParam().source_name});
  // Takes the first element of the "Microphones" array to read its "ndi path" string.
  const cJSON* object = cJSON_GetArrayItem(cJSON_GetObjectItem(doc.get(), "Microphones"), 0);
  std::string ndi;
  ASSERT_TRUE(json_get_string(object, "ndi path", ndi));
  EXPECT_EQ(ndi, GetParam().source_name);
}

// The last case would add its own keys if quotes were written unescaped, so it checks that the
// whole string stays inside the name.
INSTANTIATE_TEST_SUITE_P(Table, MicrophoneNameEscaping,
                         ::testing::Values(EscapeCase{"plain", "Mic 1"}, EscapeCase{"quote", "The \"Big\" Mic"},
                                           EscapeCase{"backslash", "C:\\sound\\file.wav"},
                                           EscapeCase{"line break and tab", "two\nlines\tand tab"},
                                           EscapeCase{"control character", std::string("bell\x07") + "x"},
                                           EscapeCase{"utf-8", "Mikrofon \xc3\xa4\xc3\xb6"},
                                           EscapeCase{"looks like json", "\", \"in use\": 1, \"x\": \""}),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

struct NamesCase {
  const char* name;
  const char* text;
  std::vector<std::string> names;
};
void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }

class MicrophoneNamesRead : public ::testing::TestWithParam<NamesCase> {};

TEST_P(MicrophoneNamesRead, OnlyNamesAreTaken) {
  JsonDoc doc;
  ASSERT_EQ(parse_json_text(GetParam().text, doc), JsonReadStatus::Ok);
  EXPECT_EQ(microphone_names(doc.get()), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MicrophoneNamesRead,
    ::testing::Values(NamesCase{"no array", "{}", {}},
                      NamesCase{"not an array", "{\"Microphones\": {\"name\": \"x\"}}", {}},
                      NamesCase{"element without a name", "{\"Microphones\": [{\"in use\": 1}, {\"name\": \"b\"}]}",
                                {"", "b"}},
                      NamesCase{"name of the wrong type", "{\"Microphones\": [{\"name\": 7}]}", {""}},
                      NamesCase{"other keys are not used", "{\"Microphones\": [{\"name\": \"a\", \"volume1\": 9}]}",
                                {"a"}}),
    [](const ::testing::TestParamInfo<NamesCase>& info) { return "case" + std::to_string(info.index); });

// ---- Binary microphone records ----

TEST(MicrophoneRecord, FieldsSitAtTheirOffsets) {
  // Besides sample_mic's values, every remaining field gets a value of its own, so the reads at
  // fixed offsets below can tell which field landed where.
  MicrophoneSettings m = sample_mic();
  m.name = "dev";
  m.ndi_path = "HOST (Source)";
  m.high_pass = 1;
  m.high_pass_frequency = 0.125f;
  m.reverb = 1;
  m.reverb_delay = 0.5;
  m.reverb_decay = 0.125;
  m.compress = 1;
  m.compress_high = 0.9;
  m.compress_low = 0.1;
  m.ndi_capture = 1;
  const std::vector<unsigned char> r = encode_microphone_record(m);
  ASSERT_EQ(r.size(), kMicRecordSize);
  double d;
  // memcpy reads the raw bytes into a typed local, which avoids an unaligned or type-punned read.
  // 0.25 at offset 88 and 0.75 at offset 96 are sample_mic's volume1 and volume2, and 0.2 at
  // offset 216 is its compress percent.
  std::memcpy(&d, &r[88], 8);
  EXPECT_EQ(d, 0.25);
  std::memcpy(&d, &r[96], 8);
  EXPECT_EQ(d, 0.75);
  int32_t i;
  std::memcpy(&i, &r[156], 4);
  EXPECT_EQ(i, 1);
  float f;
  std::memcpy(&f, &r[168], 4);
  EXPECT_EQ(f, 0.125f);
  std::memcpy(&d, &r[176], 8);
  EXPECT_EQ(d, 0.5);
  std::memcpy(&d, &r[200], 8);
  EXPECT_EQ(d, 0.9);
  std::memcpy(&d, &r[216], 8);
  EXPECT_EQ(d, 0.2);
  std::memcpy(&i, &r[224], 4);
  EXPECT_EQ(i, 1);
  // The text fields are read as zero-terminated strings: the ndi path at offset 228 and the name
  // at offset 496.
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[228]), "HOST (Source)");
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[496]), "dev");
  std::memcpy(&i, &r[6656], 4);
  EXPECT_EQ(i, 1);

  MicrophoneSettings back;
  // Decoding the same bytes must give back every field that was set, including the values checked
  // at their offsets above.
  decode_microphone_record(r.data(), back);
  EXPECT_EQ(back.name, "dev");
  EXPECT_EQ(back.ndi_path, "HOST (Source)");
  EXPECT_EQ(back.in_use, 1);
  EXPECT_EQ(back.volume1, 0.25);
  EXPECT_EQ(back.volume2, 0.75);
  EXPECT_EQ(back.low_pass, 1);
  EXPECT_EQ(back.low_pass_frequency, 0.5f);
  EXPECT_EQ(back.high_pass, 1);
  EXPECT_EQ(back.high_pass_frequency, 0.125f);
  EXPECT_EQ(back.reverb, 1);
  EXPECT_EQ(back.reverb_delay, 0.5);
  EXPECT_EQ(back.reverb_decay, 0.125);
  EXPECT_EQ(back.compress, 1);
  EXPECT_EQ(back.compress_high, 0.9);
  EXPECT_EQ(back.compress_low, 0.1);
  EXPECT_EQ(back.compress_percent, 0.2);
  EXPECT_EQ(back.ndi_capture, 1);
}

TEST(MicrophoneRecord, UnterminatedTextsAreCutAtTheirFields) {
  // A hostile record: every byte non-zero, so no text field has a terminator.
  std::vector<unsigned char> r(kMicRecordSize, 'A');
  MicrophoneSettings m;
  decode_microphone_record(r.data(), m);
  // With no terminator, each text is cut one byte short of its field size.
  EXPECT_EQ(m.name.size(), kMicNameSize - 1);
  EXPECT_EQ(m.ndi_path.size(), kMicNdiPathSize - 1);
  // The plugin name fields are laid out as kMicPluginNameCount fields of kMicPluginNameSize bytes
  // each, one after another.
  std::vector<unsigned char> fields(kMicPluginNameCount * kMicPluginNameSize, 'b');
  const std::vector<std::string> names = decode_plugin_name_fields(fields.data());
  ASSERT_EQ(names.size(), kMicPluginNameCount);
  for (const std::string& n : names) EXPECT_EQ(n.size(), kMicPluginNameSize - 1);
}

TEST(MicrophoneRecord, LongTextsAreCutWhenWritten) {
  MicrophoneSettings m;
  // Both texts are longer than their fields. Only 4095 and 259 characters come back, one byte
  // short of the field sizes, as in the unterminated case.
  m.name = std::string(5000, 'n');
  m.ndi_path = std::string(300, 'p');
  MicrophoneSettings back;
  decode_microphone_record(encode_microphone_record(m).data(), back);
  EXPECT_EQ(back.name, std::string(4095, 'n'));
  EXPECT_EQ(back.ndi_path, std::string(259, 'p'));
}

TEST(MicrophoneRecord, PluginNameFieldsSkipEmptyOnes) {
  // Entries 0, 2 and 3 are empty. Decoding drops the empty fields, so only the two names come
  // back, and their original positions are lost.
  std::vector<std::string> names(5);
  names[1] = "audio_filter_echo";
  names[4] = "audio_filter_gate";
  EXPECT_EQ(decode_plugin_name_fields(encode_plugin_name_fields(names).data()),
            (std::vector<std::string>{"audio_filter_echo", "audio_filter_gate"}));
}

TEST(MicrophoneRecord, RecordsReadFromAFileUntilAShortOne) {
  const std::string path = temp_path("mics.bin");
  MicrophoneSettings a = sample_mic(), b = sample_mic();
  a.name = "first";
  a.filter_plugin_names = {"audio_filter_x"};
  b.name = "second";
  {
    // Each record in the file is followed by its plugin name fields, and the file ends with 9
    // bytes, fewer than a full record.
    std::ofstream out(path, std::ios::binary);
    for (const MicrophoneSettings* m : {&a, &b}) {
      const auto r = encode_microphone_record(*m);
      const auto f = encode_plugin_name_fields(m->filter_plugin_names);
      out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
      out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }
    out.write("truncated", 9);
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  MicrophoneSettings m;
  // read_microphone_record returns 0 for each complete record. It returns 1 for the short tail and
  // keeps returning 1 once the end of the file is reached.
  ASSERT_EQ(read_microphone_record(fd, m), 0);
  EXPECT_EQ(m.name, "first");
  EXPECT_EQ(m.filter_plugin_names, std::vector<std::string>{"audio_filter_x"});
  ASSERT_EQ(read_microphone_record(fd, m), 0);
  EXPECT_EQ(m.name, "second");
  // `m` is reused, yet the second record's empty plugin list replaces the first record's list
  // instead of adding to it.
  EXPECT_TRUE(m.filter_plugin_names.empty());
  EXPECT_EQ(read_microphone_record(fd, m), 1) << "a short record ends loading";
  EXPECT_EQ(read_microphone_record(fd, m), 1);
  ::close(fd);
}

// ---- Labels ----

struct LabelCase {
  // `given` goes in as the name; after the call the name must equal `name` and the returned label
  // must equal `label`.
  const char* given;
  const char* description;
  const char* name;
  const char* label;
};
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.given << " / " << c.description; }

class AudioSourceLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(AudioSourceLabel, FollowsTheAliasOrTheDescription) {
  std::string name = GetParam().given;
  // audio_source_label can change the name passed to it: an alias suffix is cut off.
  EXPECT_EQ(audio_source_label(name, GetParam().description), GetParam().label);
  EXPECT_EQ(name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AudioSourceLabel,
    ::testing::Values(LabelCase{"dev[alias=Desk Mic]", "", "dev", "Desk Mic"},
                      LabelCase{"dev[alias=Desk Mic]", "Ignored", "dev", "Desk Mic"},
                      LabelCase{"dev[alias=Open", "", "dev", "Open"},
                      LabelCase{"alsa_input.usb-Blue_Yeti-00.analog-stereo", "", "alsa_input.usb-Blue_Yeti-00.analog-stereo",
                                "alsa input usb Blue Yeti 00 analog stereo"},
                      LabelCase{"alsa_input.pci", "Built-in Audio -- Analog  Stereo", "alsa_input.pci",
                                "Built in Audio Analog Stereo"},
                      LabelCase{"/music/song.wav", "", "/music/song.wav", " music song wav"},
                      LabelCase{"", "", "", ""}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
