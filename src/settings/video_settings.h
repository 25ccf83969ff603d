// "video_settings.json": the main window's recording and output settings kept between runs, read and
// written through the main window's key table so that the file's keys, order and rules live in one place.
#pragma once
#include <string>

#include "settings/main_keys.h"

struct cJSON;

constexpr const char* kVideoSettingsFile = "video_settings.json";

// Applies the file's keys present with the right type, in the file's order (the older "frame output"
// names just before "crop output", so that the newer names win); others leave their field unchanged.
// Needs `start`, `win` and `timestamp` of the subjects.
void apply_video_settings(const cJSON* root, MainSubjects& subjects);

// Reads the file: 0 read, 1 missing (nothing changes), -1 does not parse ("Error: JSON Error before:
// ..." on standard error, nothing changes).
int read_video_settings(const std::string& path, MainSubjects& subjects);

// The file's text: one key per line in the file's order, legacy names left out.
std::string video_settings_text(MainSubjects& subjects);
// Writes the file through a temporary file; false (with "Error: ..." on standard error, the old file
// untouched) when it cannot be written.
bool write_video_settings(const std::string& path, MainSubjects& subjects);

// Whether `value` lies in the range the file accepts for `key`, so that a control never sets what the
// next start would refuse to read back.
bool video_setting_accepts(const char* key, double value);
