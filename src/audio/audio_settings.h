// The window-wide audio settings and their file "audio_settings.json": one key table serves the
// reader and the writer, so the two cannot disagree.
#pragma once
#include <string>

#include "audio/audio_constants.h"

struct cJSON;

struct AudioSettings {
  int sample_rate = kDefaultSampleRate;  // every stream and the mixer
  int channels = 2;                      // 1 mono, 2 stereo
  int display = 1;                       // graph: 0 none, 1 frequency, 2 amplitude, 3 both
  int display_timer = 200;               // frames left showing the display mode's name
  int direct_mix = 1;                    // clips being played are also mixed into the recording
  double incidental_volume = 0.5;        // gain of clips
  int mute = 0;                          // the mute switch
  int active_playback = 0;               // 1 while a clip plays
};

// Applies the file's keys that are present with a usable value: a rate outside 1000..384000 or a
// channel count other than 1 or 2 is refused with a warning and leaves the field as it was.
void apply_audio_settings(const cJSON* root, AudioSettings& settings);

// Reads the file: 0 read, 1 missing (nothing changes), -1 does not parse (the error is printed,
// nothing changes).
int read_audio_settings(const std::string& path, AudioSettings& settings);

// The file's text, tab-indented, one key per line.
std::string audio_settings_text(const AudioSettings& settings);
// Writes the file; false (with a message on standard error) when it cannot be written.
bool write_audio_settings(const std::string& path, const AudioSettings& settings);

// The name shown while the display mode changes.
const char* audio_display_name(int display);
