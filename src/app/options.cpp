// Command-line options: the table, the two passes over the arguments and the help text.
#include "app/options.h"

#include <cstring>
#include <strings.h>

#include "common/numbers.h"

namespace {

// Appends only while the list is below its cap; anything past the cap is dropped silently, with no
// error recorded. For example, a 129th --source= is ignored when the cap is 128.
template <typename T>
void push_capped(std::vector<T>& list, const T& value, size_t cap) {
  if (list.size() < cap) list.push_back(value);
}

// Gives the flag lambdas one shape. The value is fixed per option, so the text after the option
// name is never looked at.
void set_flag(int& field, int value) { field = value; }

// Picture sizes: a value outside 16..16384 is refused with a message and the setting keeps its value
// (a negative size would abort in the picture allocation, a huge one take gigabytes per frame).
constexpr int kMinPictureSide = 16, kMaxPictureSide = 16384;
// Parses the text and writes `*side` only when the number lies in 16..16384. Otherwise an error
// line naming the option and the text is added to settings.errors, and `*side` is left as it was.
// For example, "--width=8" adds "Error: --width= takes a size from 16 to 16384, not \"8\".\n" and
// returns false.
bool picture_side(OptionContext& c, const char* option, const char* v, int* side) {
  const int value = parse_int(v);
  if (value >= kMinPictureSide && value <= kMaxPictureSide) {
    *side = value;
    return true;
  }
  c.settings.errors.push_back("Error: " + std::string(option) + " takes a size from 16 to 16384, not \"" +
                              std::string(v) + "\".\n");
  return false;
}

// Any text other than "left", "top" or "bottom", including "right" and misspellings, gives 1. So
// an unknown side falls back to the right-hand arrangement.
int side_to_multipip(const char* v) {
  if (!std::strcmp(v, "left")) return 2;
  if (!std::strcmp(v, "top")) return 3;
  if (!std::strcmp(v, "bottom")) return 4;
  return 1;
}

// clang-format off
const std::vector<OptionSpec> kOptions = {
  {"--help", OptionPass::First, OptionValue::Flag,
   [](OptionContext& c, const char*) { c.first.help_count++; },
   "Prints this help and ends without opening a window.", "--help"},
  {"--no_html_renderer", OptionPass::First, OptionValue::Flag,
   [](OptionContext& c, const char*) { c.first.html_renderer = false; },
   "Do not load the HTML renderer library; web page sources are then not offered.",
   "--no_html_renderer"},
  {"--dark_mode", OptionPass::First, OptionValue::Flag,
   [](OptionContext& c, const char*) { c.first.light_mode = false; },
   "Dark interface colours (the default). The last of --dark_mode and --light_mode wins.",
   "--dark_mode"},
  {"--light_mode", OptionPass::First, OptionValue::Flag,
   [](OptionContext& c, const char*) { c.first.light_mode = true; },
   "Light interface colours: background and foreground are exchanged.", "--light_mode"},
  {"--no_placard", OptionPass::First, OptionValue::Flag,
   [](OptionContext& c, const char*) { c.first.placard = false; },
   "Do not start the placard program \"intro\"; no start-up progress is shown.", "--no_placard"},
  {"--message_delay=", OptionPass::First, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.first.message_delay_us = parse_int(v); },
   "Minimum time in microseconds between two start-up progress messages (default 0).\n"
   "The same time is waited once more after the last window is built.",
   "--message_delay=250000"},
  {"--auto_scale", OptionPass::First, OptionValue::Flag,
   [](OptionContext& c, const char*) { c.first.auto_scale = true; },
   "Scale the interface so that the screen height is 1080 units.", "--auto_scale"},

  {"--source=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { push_capped(c.settings.sources, std::string(v), kMaxListEntries); },
   "Adds a video source: a camera number, a device, a file, a URL or a generated source\n"
   "(\"desktop://\", \"clock://\", \"blank://\", ...). Up to 128; a backend and FOURCC may follow \"::\".",
   "--source=0 --source=/dev/video2::V4L:MJPG --source=rtsp://camera.example/stream"},
  {"--audio_source=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { push_capped(c.settings.audio_sources, std::string(v), kMaxListEntries); },
   "Adds an audio input by its PulseAudio device name; up to 128.",
   "--audio_source=alsa_input.usb-microphone.analog-stereo"},
  {"--width=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) {
     // A local is used so that nothing is written when the value is refused. On success,
     // preferred, output and display width all get the value. Options run in command-line order,
     // so "--output_width=1280 --width=1920" ends with output width 1920; a later --output_width=
     // is needed to override it.
     int w = 0;
     if (picture_side(c, "--width=", v, &w))
       c.settings.preferred_width = c.settings.output_width = c.settings.display_width = w;
   },
   "Preferred capture width of new sources (default 1920); also sets the output and display width.",
   "--width=1280 --height=720"},
  {"--height=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) {
     // Same as --width=: nothing changes on refusal, and a valid height overwrites the output and
     // display heights as well.
     int h = 0;
     if (picture_side(c, "--height=", v, &h))
       c.settings.preferred_height = c.settings.output_height = c.settings.display_height = h;
   },
   "Preferred capture height of new sources (default 1080); also sets the output and display height.",
   "--width=1280 --height=720"},
  {"--output_width=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { picture_side(c, "--output_width=", v, &c.settings.output_width); },
   "Width of recorded and streamed frames (default: the preferred width).", "--output_width=1280"},
  {"--output_height=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { picture_side(c, "--output_height=", v, &c.settings.output_height); },
   "Height of recorded and streamed frames (default: the preferred height).", "--output_height=720"},
  {"--display_width=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { picture_side(c, "--display_width=", v, &c.settings.display_width); },
   "Width of the displayed picture. A display larger than the output centres the output in it.",
   "--display_width=1920"},
  {"--display_height=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { picture_side(c, "--display_height=", v, &c.settings.display_height); },
   "Height of the displayed picture.", "--display_height=1080"},
  {"--fps=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.fps = parse_int(v); },
   "Frame rate of new sources and of the encoder (default 30); 0 measures each source's rate.",
   "--fps=25"},
  {"--interval=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.interval = parse_double(v); },
   "Period of the frame timer in seconds (default 0.01).", "--interval=0.02"},
  {"--split", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.split, 1); },
   "Start in split-screen display.", "--split"},
  {"--container=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) {
     std::string name(v);
     // Longer names are cut to kMaxContainerName characters rather than refused. The warning goes
     // straight to stderr, not into settings.errors.
     if (name.size() > kMaxContainerName) {
       std::fprintf(stderr, "Warning: container name cut to %zu characters.\n", kMaxContainerName);
       name.resize(kMaxContainerName);
     }
     c.settings.container = name;
   },
   "Container (file extension) of recordings (default \"mov\").", "--container=mp4"},
  {"--buffered", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.buffered, 1); },
   "Record raw frames to buffer files and encode them afterwards.", "--buffered"},
  {"--no_audio", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { if (c.settings.buffered) c.settings.audio = 0; },
   "Turns sound off; only effective after --buffered.", "--buffered --no_audio"},
  {"--flip=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) {
     // The two values set separate bits and accumulate over repeated options. "--flip=horizontal
     // --flip=vertical" gives 3. Any other text leaves flip unchanged.
     if (!std::strcmp(v, "horizontal")) c.settings.flip |= 1;
     if (!std::strcmp(v, "vertical")) c.settings.flip |= 2;
   },
   "Accepted for compatibility; each source has its own horizontal and vertical flip settings.",
   "--flip=horizontal"},
  {"--old", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.old, 1); },
   "Encode raw buffer files left from an earlier run; recording is off.", "--old"},
  {"--no_scan", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.scan, 0); },
   "Do not probe camera numbers 0 to 9 at start.", "--no_scan"},
  {"--no_audio_scan", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.audio_scan, 0); },
   "Do not scan the PulseAudio input devices at start.", "--no_audio_scan"},
  {"--scan_for_ptz", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.scan_for_ptz, 1); },
   "Probe the serial ports for VISCA cameras before the main window is built.", "--scan_for_ptz"},
  {"--record_main_window", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.record_main_window, 1); },
   "Record the whole main window into \"global.bin\" and encode it when the program ends.",
   "--record_main_window"},
  {"--record_desktop", OptionPass::Second, OptionValue::Optional,
   [](OptionContext& c, const char* v) {
     // Desktop recording is turned on even when no area is given. The value is "" for a bare
     // --record_desktop, and then no area is read.
     c.settings.record_desktop = 1;
     // Only a value starting with '=' carries an area. The numbers after it fill desktop_area in
     // order, so "=0,0,1280,720" sets all four entries. A shorter list such as "=10,20" sets only
     // the first two and leaves the rest as they were.
     if (*v != '=') return;
     auto numbers = parse_number_list(v + 1, ',', 4);
     for (size_t i = 0; i < numbers.size(); ++i) c.settings.desktop_area[i] = static_cast<int>(numbers[i]);
   },
   "Adds the desktop as a source with the alias \"Desktop\"; =X,Y,W,H limits it to an area.",
   "--record_desktop=0,0,1280,720"},
  {"--multi_stream", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.single_stream, 0); },
   "One encoder per recording source instead of one set of outputs for whichever source records.",
   "--multi_stream"},
  {"--display_recording_camera", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.coupling_mode, 1); },
   "The displayed source follows the recording source.", "--display_recording_camera"},
  {"--recording_follows_display", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.coupling_mode, 2); },
   "The recording source follows the displayed source.", "--recording_follows_display"},
  {"--transition=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.transition = v; },
   "Transition when the recording source changes: blend, wipe_l2r, wipe_r2l, wipe_t2b, wipe_b2t,\n"
   "fade2black, or the name of a transition plug-in function.", "--transition=blend"},
  {"--transition_plugin=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.transition_plugin = v; },
   "Name of the transition function looked up in the transition plug-in files.",
   "--transition_plugin=my_transition --transition_plugin_file=./libtransitions.so"},
  {"--transition_plugin_file=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { push_capped(c.settings.transition_plugin_files, std::string(v), kMaxPluginNames); },
   "Transition plug-in library; up to 1024.", "--transition_plugin_file=./libtransitions.so"},
  {"--filter_plugin_file=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { push_capped(c.settings.filter_plugin_files, std::string(v), kMaxPluginNames); },
   "Filter plug-in library; up to 1024. The last one's handle_events, when it has one, sees the\nmain window's events first.", "--filter_plugin_file=./libfilters.so --filter_plugin=sepia"},
  {"--filter_plugin=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { push_capped(c.settings.filter_plugins, std::string(v), kMaxPluginNames); },
   "Filter function looked up in every filter plug-in library and run on every captured frame.",
   "--filter_plugin_file=./libfilters.so --filter_plugin=sepia"},
  {"--audio_filter_plugin=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { push_capped(c.settings.audio_filter_plugins, std::string(v), kMaxPluginNames); },
   "Audio filter function looked up in every filter plug-in library.",
   "--filter_plugin_file=./libfilters.so --audio_filter_plugin=echo"},
  {"--capture_plugin_file=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.capture_plugin_file = v; },
   "Screen-capture plug-in library (init_capture, capture, finish_capture).",
   "--capture_plugin_file=./libcapture.so"},
  {"--ptz=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) {
     // Entries beyond kMaxPtzInterfaces are dropped without parsing and without an error.
     if (c.settings.ptz.size() < kMaxPtzInterfaces) c.settings.ptz.push_back(parse_ptz_argument(v));
   },
   "Adds a VISCA camera interface (serial device, tcp: or udp: address); up to 9.\n"
   "Modifiers: [lockN=name] [bind=name] [alias=name] [ndi], and for udp: [local=ADDRESS[:PORT]], the\n"
   "local address to bind (default: any address, the camera's port). A trailing \":1\" marks a\n"
   "camera that does not reply.", "--ptz=/dev/ttyUSB0[lock1=Stage][alias=Left]"},
  {"--ptz_home", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.ptz_home, 1); },
   "Move the PTZ cameras to their home position at start.", "--ptz_home"},
  {"--detect", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.detect, 1); },
   "Enables object detection.", "--detect"},
  {"--yolo_model=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.yolo_coco = strcasecmp(v, "coco") == 0; },
   "Default detector files: \"coco\" for the COCO model, anything else for OpenImages.",
   "--detect --yolo_model=coco"},
  {"--yolo_cfg=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.yolo_cfg = v; },
   "Detector configuration file; used only together with --yolo_weights= and --yolo_names=.",
   "--yolo_cfg=my.cfg --yolo_weights=my.weights --yolo_names=my.names"},
  {"--yolo_weights=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.yolo_weights = v; },
   "Detector weights file.", "--yolo_cfg=my.cfg --yolo_weights=my.weights --yolo_names=my.names"},
  {"--yolo_names=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.yolo_names = v; },
   "Detector class names file.", "--yolo_cfg=my.cfg --yolo_weights=my.weights --yolo_names=my.names"},
  {"--jpeg_streaming=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) {
     // The last colon splits host from port, so "receiver.example:20000" gives host
     // "receiver.example" and port 20000. With no colon, only the host is set and the port keeps
     // its previous value.
     const char* colon = std::strrchr(v, ':');
     if (!colon) {
       c.settings.jpeg_streaming_host = v;
       return;
     }
     c.settings.jpeg_streaming_host.assign(v, colon);
     c.settings.jpeg_streaming_port = parse_int(colon + 1);
   },
   "JPEG frame streaming target host:port (default port 20000).",
   "--jpeg_streaming=receiver.example:20000"},
  {"--streaming=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) {
     // Streaming forces sound on and buffering off. A --buffered earlier on the line is undone,
     // and a --no_audio that came before this option stays overridden.
     c.settings.streaming_url = v;
     c.settings.audio = 1;
     c.settings.buffered = 0;
   },
   "Streams the recording to a server (full URL with protocol); turns sound and direct encoding on.",
   "--streaming=rtmp://live.example/app/streamkey"},
  {"--streaming_only", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.streaming_only, 1); },
   "Stream only, or write only the muxed file when no server is given.", "--streaming_only"},
  {"--streaming_audio_quality=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) {
     // Text other than the three names leaves the rate as it was, without an error.
     if (!std::strcmp(v, "good")) c.settings.streaming_audio_rate = 11025;
     else if (!std::strcmp(v, "better")) c.settings.streaming_audio_rate = 22050;
     else if (!std::strcmp(v, "best")) c.settings.streaming_audio_rate = 44100;
   },
   "Sound rate of the stream: good (11025 Hz), better (22050 Hz) or best (44100 Hz, default).",
   "--streaming_audio_quality=better"},
  {"--embed_pip", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.embed_pip, 1); },
   "Embed the picture-in-picture in the recorded output.", "--embed_pip"},
  {"--pip_position=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) {
     // A single number sets only pip_x. Numbers beyond the second are not used, so
     // "--pip_position=0.1" keeps the previous pip_y.
     auto n = parse_number_list(v, ',', 2);
     if (n.size() > 0) c.settings.pip_x = n[0];
     if (n.size() > 1) c.settings.pip_y = n[1];
   },
   "Position of the picture-in-picture as fractions of the frame (default 0.74,0.73).",
   "--pip_position=0.05,0.05"},
  {"--pip_highlight=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) {
     // Each number read is truncated to int into pip_highlight in R, G, B order. A short list
     // leaves the remaining components unchanged.
     auto n = parse_number_list(v, ',', 3);
     for (size_t i = 0; i < n.size(); ++i) c.settings.pip_highlight[i] = static_cast<int>(n[i]);
   },
   "Colour R,G,B of the border around the picture-in-picture; -1,-1,-1 for none.",
   "--pip_highlight=255,0,0"},
  {"--pip_size=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.pip_size = parse_double(v); },
   "Size of the picture-in-picture as a fraction of its source size (default 0.25).",
   "--pip_size=0.3"},
  {"--multipip=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.multipip = side_to_multipip(v); },
   "Several pictures-in-picture arranged on one side: right, left, top or bottom.",
   "--multipip=left"},
  {"--grid_size=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.grid_size = parse_int(v); },
   "Spacing of the placement grid over the displayed picture; 1 or less draws none.",
   "--grid_size=40"},
  {"--desktop_monitor=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.desktop_monitor = v; },
   "PulseAudio device that monitors desktop sound (a null sink).",
   "--desktop_monitor=desktop_sink.monitor"},
  {"--no_query_codecs", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.query_codecs, 0); },
   "Skip the codec enumeration at start.", "--no_query_codecs"},
  {"--test_codecs", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.test_codecs, 1); },
   "Test each codec at the output size and rates and drop the unusable ones.", "--test_codecs"},
  {"--timestamp", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.timestamp, 1); },
   "Imprint a timestamp on recorded frames.", "--timestamp"},
  {"--disregard_settings", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.disregard_settings, 1); },
   "Do not read \"GUI_settings.json\" and \"video_settings.json\" at start.", "--disregard_settings"},
  {"--transparent_interface", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.transparent_interface, 1); },
   "Primary panels get a transparent background.", "--transparent_interface"},
  {"--no_frame_scaling", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.frame_scaling, 0); },
   "Keep the aspect ratio when scaling input to output and border the excess.", "--no_frame_scaling"},
  {"--crop_output", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.crop_output, 1); },
   "Crop instead of scaling to the output size.", "--crop_output"},
  {"--crop_display", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.crop_display, 1); },
   "Crop instead of scaling to the display size.", "--crop_display"},
  {"--retain_commands", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.retain_commands, 1); },
   "The command panel stays on screen.", "--retain_commands"},
  {"--retain_cameras", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.retain_cameras, 1); },
   "The source panel stays on screen.", "--retain_cameras"},
  {"--retain_audio", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.retain_audio, 1); },
   "The audio panel stays on screen.", "--retain_audio"},
  {"--retain_ptz", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.retain_ptz, 1); },
   "The PTZ panels stay on screen.", "--retain_ptz"},
  {"--lock_panels", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) {
     // Sets the same four fields that --retain_commands, --retain_cameras, --retain_audio and
     // --retain_ptz set one at a time.
     c.settings.retain_commands = c.settings.retain_cameras = c.settings.retain_audio = c.settings.retain_ptz = 1;
   },
   "All panels stay on screen.", "--lock_panels"},
  {"--animate_panels", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.animate_panels, 1); },
   "Panels slide in when the pointer approaches.", "--animate_panels"},
  {"--hide_status", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.hide_status, 1); },
   "Hide the status message.", "--hide_status"},
  {"--forced_scale=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) {
     // An out-of-range scale falls back to 1.0 instead of being clamped. For example, 200 gives
     // 1.0 and 0.005 gives 1.0, while 1.5 is kept.
     double s = parse_double(v);
     c.settings.forced_scale = (s > 100.0 || s < 0.01) ? 1.0 : s;
   },
   "Interface scale (0.01 to 100, default 1.0); ignored with --auto_scale.", "--forced_scale=1.5"},
  {"--main_width=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.main_width = parse_int(v); },
   "Main window width; below 960 means the screen width.", "--main_width=1280 --main_height=720"},
  {"--main_height=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.main_height = parse_int(v); },
   "Main window height; below 540 means the screen height less the title bar.",
   "--main_width=1280 --main_height=720"},
  {"--load=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.load_file = v; },
   "Load a stored setup (JSON setup file or snapshot) after the sources are opened.",
   "--load=Setups/show.json"},
  {"--select_audio=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { push_capped(c.settings.select_audio, std::string(v), kMaxListEntries); },
   "Selects that audio source after start; up to 128.", "--select_audio=Microphone"},
  {"--select_camera=", OptionPass::Second, OptionValue::Required,
   [](OptionContext& c, const char* v) { c.settings.select_camera = v; },
   "Displays the first source whose alias (or address, when it has no alias) is the value.",
   "--select_camera=Desktop"},
  {"--exclude_directories", OptionPass::Second, OptionValue::Flag,
   [](OptionContext& c, const char*) { set_flag(c.settings.exclude_directories, 1); },
   "The file chooser does not let the user change directories.", "--exclude_directories"},
};
// clang-format on

void parse_pass(const std::vector<std::string>& args, OptionPass pass, OptionContext& ctx) {
  // Each argument is matched against the whole table in both passes. An option of the other pass
  // is recognised and skipped, so it never counts as unknown.
  for (const std::string& arg : args) {
    const OptionSpec* spec = find_option(arg.c_str());
    // Unknown arguments are reported only in the second pass. Because both passes see the same
    // list, each unknown argument yields exactly one error line.
    if (!spec) {
      if (pass == OptionPass::Second) {
        ctx.settings.errors.push_back("Error: Unknown option \"" + arg + "\".\n");
      }
      continue;
    }
    if (spec->pass != pass) continue;
    // The text after the literal name is passed on. For "--fps=25" that is "25"; for a flag it is
    // "" when the argument matches exactly. Because matching is by prefix, a flag followed by
    // extra text still runs its lambda, which ignores the value.
    spec->apply(ctx, arg.c_str() + std::strlen(spec->name));
  }
}

}  // namespace

// Exposes the same table the parsers and the help text use.
const std::vector<OptionSpec>& option_table() { return kOptions; }

// Scans every entry and keeps the longest name that prefixes the argument. "--no_audio_scan"
// prefixes-matches both "--no_audio" (10 characters) and "--no_audio_scan" (15), and the longer
// one wins. Returns null when no name is a prefix.
const OptionSpec* find_option(const char* argument) {
  const OptionSpec* best = nullptr;
  size_t best_length = 0;
  for (const OptionSpec& spec : kOptions) {
    size_t length = std::strlen(spec.name);
    // The strictly-greater test means that, between two equally long matches, the earlier table
    // entry is kept.
    if (length > best_length && std::strncmp(argument, spec.name, length) == 0) {
      best = &spec;
      best_length = length;
    }
  }
  return best;
}

// OptionContext needs references to both settings objects. First-pass lambdas write only to
// `first`, so the StartSettings here is a throwaway and only the FirstPassSettings is returned.
FirstPassSettings parse_first_pass(const std::vector<std::string>& args) {
  StartSettings unused;
  FirstPassSettings first;
  OptionContext ctx{unused, first};
  parse_pass(args, OptionPass::First, ctx);
  return first;
}

// Mirrors parse_first_pass: only `settings` is used, and the FirstPassSettings is a throwaway.
// Fields not named on the command line keep whatever `settings` already held.
void parse_second_pass(const std::vector<std::string>& args, StartSettings& settings) {
  FirstPassSettings unused;
  OptionContext ctx{settings, unused};
  parse_pass(args, OptionPass::Second, ctx);
}

// The path is all text up to the first '['; with no '[' the whole value is the path. For example,
// "/dev/ttyUSB0[lock1=Stage][alias=Left]" gives path "/dev/ttyUSB0", then sets locks[0] to "Stage"
// and alias to "Left".
PtzInterfaceSpec parse_ptz_argument(const char* value) {
  PtzInterfaceSpec spec;
  const char* p = std::strchr(value, '[');
  spec.path.assign(value, p ? p : value + std::strlen(value));
  if (!p) return spec;

  // Takes text up to the next ']' (or the end, when unclosed) and leaves `p` on that ']'. The main
  // loop's fallback step then moves past it.
  auto read_name = [&p]() {
    const char* end = std::strchr(p, ']');
    if (!end) end = p + std::strlen(p);
    std::string name(p, end);
    p = end;
    return name;
  };
  // Advances `p` past the literal only on a match, so a failed test leaves `p` where it was for
  // the next test.
  auto starts = [&p](const char* literal) {
    size_t n = std::strlen(literal);
    if (std::strncmp(p, literal, n) != 0) return false;
    p += n;
    return true;
  };

  // Modifiers are scanned left to right. A later duplicate overwrites an earlier one, for example
  // a second [alias=...].
  while (*p) {
    if (starts("[lock")) {
      int number = 0;
      // Digits are still consumed once the number reaches 1000, but no longer added. This keeps a
      // long digit run from overflowing the int.
      while (*p >= '0' && *p <= '9') {
        if (number < 1000) number = number * 10 + (*p - '0');
        ++p;
      }
      // Lock numbers count from 1. Any number outside 1..kPtzLockSlots, including a missing number
      // or 0, falls back to the first slot. For example, "[lock2=X]" fills locks[1], and
      // "[lock0=X]" fills locks[0].
      int slot = (number >= 1 && number <= kPtzLockSlots) ? number - 1 : 0;
      // A lock without "=name" is skipped; the ']' is then stepped over by the fallback branch.
      if (*p == '=') {
        ++p;
        spec.locks[slot] = read_name();
      }
    } else if (starts("[bind")) {
      if (*p == '=') {
        ++p;
        spec.bind = read_name();
      }
    } else if (starts("[alias=")) {
      spec.alias = read_name();
    } else if (starts("[local=")) {
      spec.local = read_name();
    } else if (starts("[ndi]")) {
      spec.ndi = 1;
    } else {
      // Any character that starts no known modifier is skipped one at a time. This also moves past
      // the ']' left by read_name and past unknown bracketed text.
      ++p;
    }
  }
  return spec;
}

// For each option, prints its help as "# " comment lines and then a runnable example line, giving
// a block per option in table order.
void show_help(FILE* out) {
  std::fprintf(out, "tavrik [--source=[N|URL[::BACKEND[:FOURCC]]][--width=n][--height=n][--help]\n");
  std::fprintf(out, "examples:\n");
  for (const OptionSpec& spec : kOptions) {
    const char* line = spec.help;
    // The help is split at each '\n'. "A\nB" prints "# A" and "# B", and a trailing '\n' adds no
    // empty comment line.
    while (*line) {
      const char* end = std::strchr(line, '\n');
      size_t n = end ? static_cast<size_t>(end - line) : std::strlen(line);
      std::fprintf(out, "# %.*s\n", static_cast<int>(n), line);
      line += n + (end ? 1 : 0);
    }
    std::fprintf(out, "tavrik %s\n\n", spec.example);
  }
}

// Custom detector files are used only when all three of cfg, weights and names are set. With any
// one missing, the choice falls back to the COCO or OpenImages defaults picked by --yolo_model=.
std::array<std::string, 3> StartSettings::DetectorFiles() const {
  if (!yolo_cfg.empty() && !yolo_weights.empty() && !yolo_names.empty())
    return {yolo_cfg, yolo_weights, yolo_names};
  if (yolo_coco) return {"yolov3.cfg", "yolov3.weights", "coco.names"};
  return {"yolov3-openimages.cfg", "yolov3-openimages.weights", "openimages.names"};
}
