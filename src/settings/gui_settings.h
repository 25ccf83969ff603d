// Interface settings ("GUI_settings.json"): read and written through the main window's key table.
#pragma once
#include <string>
#include <vector>

#include "ui/palette.h"

struct cJSON;

constexpr int kPtzPanelCount = 6;

struct GuiSettings {
  int hide_status = 0;
  int retain_commands = 0, retain_cameras = 0, retain_audio = 0, retain_ptz = 0;
  int button_group_side = 0;  // non-zero: the thumbnail panel sits at the right edge
  int transparent_interface = 0;
  int animate_panels = 0;
  int exclude_directories = 0;
  int use_tooltips = 1;
  int button_group_x = -1, button_group_y = -1;  // -1: the built-in place
  int thumbnail_group_x = -1, thumbnail_group_y = -1;
  int audio_group_x = -1, audio_group_y = -1;
  int current_fps_x = -1, current_fps_y = -1;
  int video_out_x = -1, video_out_y = -1;
  std::vector<int> ptz_window_position;  // alternating x and y of the PTZ panels
  int status_color_r = -1, status_color_g = -1, status_color_b = -1;  // -1: the foreground slot
  int status_color_a = 255;
  Palette palette;
  std::string font;  // face of FLTK font 0; empty: FLTK's default

  explicit GuiSettings(bool light_mode = false);
};

// The remembered start positions of every panel become -1: each goes to its built-in place at the
// next start.
void forget_panel_positions(GuiSettings& settings);

// Applies the keys present with the right type; others leave their field unchanged.
void apply_gui_settings(const cJSON* root, GuiSettings& settings);

// Reads the file; a missing file is no error, text that does not parse changes nothing.
// Returns 0 when read, 1 when missing, -1 when it does not parse.
int read_gui_settings(const std::string& path, GuiSettings& settings);

// The file's text, one key per line in the file's order; writing it keeps the old file when it fails
// (false, with "Error: ..." on standard error).
std::string gui_settings_text(GuiSettings& settings);
bool write_gui_settings(const std::string& path, GuiSettings& settings);
