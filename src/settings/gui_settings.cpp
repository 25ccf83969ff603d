// Reader of the interface settings file through the key table.
#include "settings/gui_settings.h"

#include <cjson/cJSON.h>

#include "common/json_file.h"

namespace {

struct IntKey {
  const char* key;
  int GuiSettings::*field;
};

const IntKey kIntKeys[] = {
    {"hide status", &GuiSettings::hide_status},
    {"retain commands", &GuiSettings::retain_commands},
    {"retain cameras", &GuiSettings::retain_cameras},
    {"retain audio", &GuiSettings::retain_audio},
    {"retain ptz", &GuiSettings::retain_ptz},
    {"button group side", &GuiSettings::button_group_side},
    {"transparent interface", &GuiSettings::transparent_interface},
    {"animate panels", &GuiSettings::animate_panels},
    {"exclude directories", &GuiSettings::exclude_directories},
    {"use tooltips", &GuiSettings::use_tooltips},
    {"initial button group x", &GuiSettings::button_group_x},
    {"initial button group y", &GuiSettings::button_group_y},
    {"initial thumbnail group x", &GuiSettings::thumbnail_group_x},
    {"initial thumbnail group y", &GuiSettings::thumbnail_group_y},
    {"initial audio thumbnail group x", &GuiSettings::audio_group_x},
    {"initial audio thumbnail group y", &GuiSettings::audio_group_y},
    {"initial current fps x", &GuiSettings::current_fps_x},
    {"initial current fps y", &GuiSettings::current_fps_y},
    {"initial video out x", &GuiSettings::video_out_x},
    {"initial video out y", &GuiSettings::video_out_y},
    {"status color r", &GuiSettings::status_color_r},
    {"status color g", &GuiSettings::status_color_g},
    {"status color b", &GuiSettings::status_color_b},
};

struct ColorKey {
  const char* key;
  int slot;
};

const ColorKey kColorKeys[] = {
    {"color black", kSlotBackground}, {"color white", kSlotForeground}, {"color yellow", kSlotHighlight},
    {"color gray", kSlotGray},        {"color dark gray", kSlotDarkGray}, {"color red", kSlotRed},
    {"color dark red", kSlotDarkRed}, {"color blue", kSlotBlue},         {"color dark blue", kSlotDarkBlue},
    {"color cyan", kSlotCyan},
};

// An array of three numbers; anything else leaves the colour as it was.
bool read_rgb(const cJSON* item, Rgb& out) {
  if (!cJSON_IsArray(item) || cJSON_GetArraySize(item) != 3) return false;
  int values[3];
  for (int i = 0; i < 3; ++i) {
    const cJSON* v = cJSON_GetArrayItem(item, i);
    if (!cJSON_IsNumber(v)) return false;
    values[i] = v->valueint < 0 ? 0 : (v->valueint > 255 ? 255 : v->valueint);
  }
  out = {values[0], values[1], values[2]};
  return true;
}

}  // namespace

GuiSettings::GuiSettings(bool light_mode) : palette(default_palette(light_mode)) {
  ptz_window_position.fill(-1);
}

void apply_gui_settings(const cJSON* root, GuiSettings& settings) {
  if (!cJSON_IsObject(root)) return;
  for (const IntKey& k : kIntKeys) json_get_int(root, k.key, settings.*(k.field));
  for (const ColorKey& k : kColorKeys) {
    read_rgb(cJSON_GetObjectItemCaseSensitive(root, k.key), palette_slot(settings.palette, k.slot));
  }
  const cJSON* positions = cJSON_GetObjectItemCaseSensitive(root, "PTZ Window Position");
  if (cJSON_IsArray(positions)) {
    int i = 0;
    const cJSON* v = nullptr;
    cJSON_ArrayForEach(v, positions) {
      if (i >= static_cast<int>(settings.ptz_window_position.size())) break;
      if (cJSON_IsNumber(v)) settings.ptz_window_position[i] = v->valueint;
      ++i;
    }
  }
  json_get_string(root, "font", settings.font);
}

int read_gui_settings(const std::string& path, GuiSettings& settings) {
  JsonDoc doc;
  switch (read_json_file(path, doc)) {
    case JsonReadStatus::Missing: return 1;
    case JsonReadStatus::ParseError: return -1;
    case JsonReadStatus::Ok: break;
  }
  apply_gui_settings(doc.get(), settings);
  return 0;
}
