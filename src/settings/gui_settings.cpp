// Reader and writer of the interface settings file through the main window's key table.
#include "settings/gui_settings.h"

#include "common/json_file.h"
#include "settings/main_keys.h"

// The palette starts from the default for light or dark mode; every other field keeps its in-class
// default.
GuiSettings::GuiSettings(bool light_mode) : palette(default_palette(light_mode)) {}

void forget_panel_positions(GuiSettings& s) {
  // The ten single panel coordinates and every PTZ entry become -1. The PTZ vector keeps its
  // length.
  for (int* v : {&s.button_group_x, &s.button_group_y, &s.thumbnail_group_x, &s.thumbnail_group_y, &s.audio_group_x,
                 &s.audio_group_y, &s.current_fps_x, &s.current_fps_y, &s.video_out_x, &s.video_out_y})
    *v = -1;
  for (int& v : s.ptz_window_position) v = -1;
}

void apply_gui_settings(const cJSON* root, GuiSettings& settings) {
  // Only the gui subject is set, so the key table for kGuiFile reads into these settings alone.
  MainSubjects subjects;
  subjects.gui = &settings;
  read_entries(root, main_file_keys(kGuiFile), subjects, nullptr);
}

int read_gui_settings(const std::string& path, GuiSettings& settings) {
  JsonDoc doc;
  // Missing returns 1 and ParseError returns -1, in both cases before anything is applied, so
  // settings stay as they were.
  switch (read_json_file(path, doc)) {
    case JsonReadStatus::Missing: return 1;
    case JsonReadStatus::ParseError: return -1;
    case JsonReadStatus::Ok: break;
  }
  apply_gui_settings(doc.get(), settings);
  return 0;
}

std::string gui_settings_text(GuiSettings& settings) {
  MainSubjects subjects;
  subjects.gui = &settings;
  JsonWriter out;
  // Entries are written in the key table's order.
  write_entries(out, main_file_keys(kGuiFile), subjects, nullptr);
  return out.Finish();
}

bool write_gui_settings(const std::string& path, GuiSettings& settings) {
  return write_settings_file(path, gui_settings_text(settings));
}
