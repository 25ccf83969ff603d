// Reader and writer of "audio_settings.json" through one key table.
#include "audio/audio_settings.h"

#include <cjson/cJSON.h>

#include <cstdio>

#include "common/json_file.h"

namespace {

struct SettingKey {
  const char* key;
  int AudioSettings::*int_field;
  double AudioSettings::*double_field;
};

// In file order.
const SettingKey kKeys[] = {
    {"audio sample rate", &AudioSettings::sample_rate, nullptr},
    {"audio channels", &AudioSettings::channels, nullptr},
    {"audio display", &AudioSettings::display, nullptr},
    {"audio direct mix", &AudioSettings::direct_mix, nullptr},
    {"audio incidental volume", nullptr, &AudioSettings::incidental_volume},
};

bool usable(const char* key, int value) {
  const std::string k = key;
  if (k == "audio sample rate") return value >= 1000 && value <= 384000;
  if (k == "audio channels") return value == 1 || value == 2;
  return true;
}

}  // namespace

void apply_audio_settings(const cJSON* root, AudioSettings& settings) {
  for (const SettingKey& k : kKeys) {
    if (k.int_field) {
      int value = settings.*k.int_field;
      if (!json_get_int(root, k.key, value)) continue;
      if (!usable(k.key, value)) {
        std::fprintf(stderr, "Warning: \"%s\" %d ignored.\n", k.key, value);
        continue;
      }
      settings.*k.int_field = value;
    } else {
      json_get_number(root, k.key, settings.*k.double_field);
    }
  }
}

int read_audio_settings(const std::string& path, AudioSettings& settings) {
  JsonDoc doc;
  switch (read_json_file(path, doc)) {
    case JsonReadStatus::Missing: return 1;
    case JsonReadStatus::ParseError: return -1;
    case JsonReadStatus::Ok: break;
  }
  apply_audio_settings(doc.get(), settings);
  return 0;
}

std::string audio_settings_text(const AudioSettings& settings) {
  std::string text = "{\n";
  const size_t n = sizeof kKeys / sizeof kKeys[0];
  char line[160];
  for (size_t i = 0; i < n; ++i) {
    const char* end = i + 1 < n ? ",\n" : "\n";
    if (kKeys[i].int_field)
      std::snprintf(line, sizeof line, "\t\"%s\": %d%s", kKeys[i].key, settings.*kKeys[i].int_field, end);
    else
      std::snprintf(line, sizeof line, "\t\"%s\": %f%s", kKeys[i].key, settings.*kKeys[i].double_field, end);
    text += line;
  }
  return text + "}\n";
}

bool write_audio_settings(const std::string& path, const AudioSettings& settings) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    std::fprintf(stderr, "Error: Cannot write %s.\n", path.c_str());
    return false;
  }
  const std::string text = audio_settings_text(settings);
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

const char* audio_display_name(int display) {
  switch (display) {
    case 3: return "Frequency & Amplitude";
    case 1: return "Frequency";
    case 2: return "Amplitude";
    default: return "No Audio Display";
  }
}
