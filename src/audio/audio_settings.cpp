// Reader and writer of "audio_settings.json" through the main window's key table.
#include "audio/audio_settings.h"

#include "common/json_file.h"
#include "settings/main_keys.h"

// Only the audio subject is set, so the audio file's key table reads into these settings alone.
void apply_audio_settings(const cJSON* root, AudioSettings& settings) {
  MainSubjects subjects;
  subjects.audio = &settings;
  read_entries(root, main_file_keys(kAudioFile), subjects, nullptr);
}

int read_audio_settings(const std::string& path, AudioSettings& settings) {
  JsonDoc doc;
  // The status maps to the return code: 0 when read, 1 when missing, -1 when it does not parse;
  // the settings change only on 0.
  switch (read_json_file(path, doc)) {
    case JsonReadStatus::Missing: return 1;
    case JsonReadStatus::ParseError: return -1;
    case JsonReadStatus::Ok: break;
  }
  apply_audio_settings(doc.get(), settings);
  return 0;
}

std::string audio_settings_text(const AudioSettings& settings) {
  // The entries are written from a local copy; the caller's settings are only read.
  AudioSettings copy = settings;
  MainSubjects subjects;
  subjects.audio = &copy;
  JsonWriter out;
  write_entries(out, main_file_keys(kAudioFile), subjects, nullptr);
  return out.Finish();
}

bool write_audio_settings(const std::string& path, const AudioSettings& settings) {
  return write_settings_file(path, audio_settings_text(settings));
}

// The display bits are 1 frequency and 2 amplitude; 0 and any other value give the "none" name.
const char* audio_display_name(int display) {
  switch (display) {
    case 3: return "Frequency & Amplitude";
    case 1: return "Frequency";
    case 2: return "Amplitude";
    default: return "No Audio Display";
  }
}
