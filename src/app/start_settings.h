// The values collected from the command line and handed to the main window: plain data, no FLTK, so
// that the option parser can be tested headless.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "ptz/ptz_limits.h"

constexpr int kMaxListEntries = 128;     // sources, audio sources, audio selections per command line
constexpr int kMaxPluginNames = 1024;    // plug-in files and function names given on the command line
constexpr size_t kMaxContainerName = 254;

struct PtzInterfaceSpec {
  std::string path;   // device path or address, including a trailing ":1" when the camera never replies
  std::string alias;
  std::string bind;
  std::array<std::string, kPtzLockSlots> locks;
  std::string local;  // UDP: the local "ADDRESS[:PORT]" to bind ("" = any address, the camera's port)
  int ndi = 0;
};

// Options read before any window exists.
struct FirstPassSettings {
  bool html_renderer = true;
  bool light_mode = false;
  bool placard = true;
  bool auto_scale = false;
  int help_count = 0;           // each --help prints the help once
  long long message_delay_us = 0;
};

struct StartSettings {
  std::vector<std::string> sources;
  std::vector<std::string> audio_sources;
  std::vector<std::string> select_audio;
  std::vector<PtzInterfaceSpec> ptz;

  int preferred_width = 1920, preferred_height = 1080;
  int output_width = -1, output_height = -1;    // -1: the preferred size
  int display_width = -1, display_height = -1;  // -1: the preferred size
  int fps = 30;
  double interval = 0.01;
  int split = 0;
  std::string container = "mov";
  int buffered = 0;
  int audio = 1;
  int flip = 0;  // read but without effect: every source has its own flips
  int old = 0;
  int scan = 1;
  int audio_scan = 1;
  int scan_for_ptz = 0;
  int record_main_window = 0;
  int record_desktop = 0;
  std::array<int, 4> desktop_area{{-1, -1, -1, -1}};
  int single_stream = 1;
  int coupling_mode = 0;  // 1: display follows recording, 2: recording follows display
  std::string transition;
  std::string transition_plugin;
  std::vector<std::string> transition_plugin_files;
  std::vector<std::string> filter_plugin_files;
  std::vector<std::string> filter_plugins;
  std::vector<std::string> audio_filter_plugins;
  std::string capture_plugin_file;
  int ptz_home = 0;
  int detect = 0;
  int yolo_coco = 0;
  std::string yolo_cfg, yolo_weights, yolo_names;
  std::string jpeg_streaming_host;
  int jpeg_streaming_port = 20000;
  std::string streaming_url;
  int streaming_only = 0;
  int streaming_audio_rate = 44100;
  int embed_pip = 0;
  double pip_x = 0.74, pip_y = 0.73;
  std::array<int, 3> pip_highlight{{255, 255, 255}};
  double pip_size = 0.25;
  int multipip = 0;  // 0 single, 1 right, 2 left, 3 top, 4 bottom
  int grid_size = 0;
  std::string desktop_monitor;
  int query_codecs = 1;
  int test_codecs = 0;
  int timestamp = 0;
  int disregard_settings = 0;
  int transparent_interface = 0;
  int frame_scaling = 1;
  int crop_output = 0, crop_display = 0;
  int retain_commands = 0, retain_cameras = 0, retain_audio = 0, retain_ptz = 0;
  int animate_panels = 0;
  int hide_status = 0;
  double forced_scale = 1.0;
  int main_width = 0, main_height = 0;  // 0: not given
  std::string load_file;
  std::string select_camera;
  int exclude_directories = 0;

  // Messages for arguments nobody recognised, in order ("Error: Unknown option ...").
  std::vector<std::string> errors;

  int OutputWidth() const { return output_width > 0 ? output_width : preferred_width; }
  int OutputHeight() const { return output_height > 0 ? output_height : preferred_height; }
  int DisplayedWidth() const { return display_width > 0 ? display_width : preferred_width; }
  int DisplayedHeight() const { return display_height > 0 ? display_height : preferred_height; }
  // The three detector files: the chosen model's defaults unless all three were given.
  std::array<std::string, 3> DetectorFiles() const;
};
