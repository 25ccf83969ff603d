// Reader and writer of "video_settings.json" through the main window's key table.
#include "settings/video_settings.h"

#include <cstring>

#include "common/json_file.h"

// Passes null as the last argument, as the writer below does; what read_entries does with keys of
// the wrong type is left to it.
void apply_video_settings(const cJSON* root, MainSubjects& subjects) {
  read_entries(root, main_file_keys(kVideoFile), subjects, nullptr);
}

int read_video_settings(const std::string& path, MainSubjects& subjects) {
  JsonDoc doc;
  // Only an Ok status goes on to apply the document, so a missing or unparsable file returns
  // before any field of the subjects changes.
  switch (read_json_file(path, doc)) {
    case JsonReadStatus::Missing: return 1;
    case JsonReadStatus::ParseError: return -1;
    case JsonReadStatus::Ok: break;
  }
  apply_video_settings(doc.get(), subjects);
  return 0;
}

std::string video_settings_text(MainSubjects& subjects) {
  JsonWriter out;
  write_entries(out, main_file_keys(kVideoFile), subjects, nullptr);
  return out.Finish();
}

bool write_video_settings(const std::string& path, MainSubjects& subjects) {
  return write_settings_file(path, video_settings_text(subjects));
}

// A key not found in the video file's table is refused. Entries flagged kUnsetOrRange also take -1
// as "unset", so -1 passes whatever their lower bound is.
bool video_setting_accepts(const char* key, double value) {
  for (const MainKey* e : main_file_keys(kVideoFile)) {
    if (!e->d.key || std::strcmp(e->d.key, key) != 0) continue;
    if ((e->d.flags & kUnsetOrRange) && value == -1) return true;
    return value >= e->d.lo && value <= e->d.hi;
  }
  return false;
}
