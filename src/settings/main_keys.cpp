// The main window's keys in setup-file order; the other settings files take their entries from here.
#include "settings/main_keys.h"

#include <cjson/cJSON.h>

#include <cmath>

#include "app/start_settings.h"
#include "audio/audio_settings.h"
#include "audio/microphone_records.h"
#include "output/codec_choice.h"
#include "output/output_paths.h"
#include "settings/gui_settings.h"
#include "settings/shared_keys.h"
#include "settings/window_settings.h"
#include "video/pip.h"
#include "video/timestamp.h"

namespace {

using S = MainSubjects;
using Bind = FieldRef (*)(S&);

// Size bounds shared by the entries below. Requested sizes accept 16..16384. Output and desktop
// sizes also take -1 through kUnsetOrRange. Signed positions use -16384..16384.
constexpr double kMinSize = 16, kMaxSize = 16384;

// Same as key_entry but with capacity before count_key, so the PTZ window position entry can pass
// a capacity without naming a count key. The call below puts them back in key_entry's order.
MainKey entry(const char* key, KeyType type, Bind bind, unsigned flags, double lo, double hi, int capacity = 0,
              const char* count_key = nullptr) {
  return key_entry<S>(key, type, bind, flags, lo, hi, count_key, capacity);
}
// Integer entry. Without lo and hi it accepts the whole int range, so only entries given bounds
// reject values.
MainKey I(const char* key, Bind bind, unsigned flags = 0, double lo = -2147483648.0, double hi = 2147483647.0) {
  return entry(key, KeyType::Int, bind, flags, lo, hi);
}
// Long entries get -9e18..9e18, a range that fits inside long long (about ±9.22e18).
MainKey L(const char* key, Bind bind, unsigned flags = 0) { return entry(key, KeyType::Long, bind, flags, -9e18, 9e18); }
// Double entry. The default ±1e308 admits nearly any finite value, so only the entries given
// bounds restrict it.
MainKey D(const char* key, Bind bind, unsigned flags = 0, double lo = -1e308, double hi = 1e308) {
  return entry(key, KeyType::Double, bind, flags, lo, hi);
}
// Text entry; lo and hi do not apply. Capacity 0 keeps the 4096-byte default of KeyDesc. "mux
// format" passes 255, so at most 254 bytes are kept.
MainKey T(const char* key, Bind bind, unsigned flags = 0, int capacity = 0) {
  return entry(key, KeyType::Text, bind, flags, 0, 0, capacity);
}
// Colour component, 0..255 with kClamp: a value of 300 read from the file becomes 255 instead of
// being ignored.
MainKey Colour(const char* key, Bind bind, unsigned flags = 0) { return I(key, bind, flags | kClamp, 0, 255); }
// A list and its count key. Each element may take the full int range, and capacity 0 means at most
// 128 entries, per KeyDesc.
MainKey List(const char* count_key, const char* key, KeyType type, Bind bind, unsigned flags = 0, int capacity = 0) {
  return entry(key, type, bind, flags, -2147483648.0, 2147483647.0, capacity, count_key);
}
// Three-component colour with each component bounded to 0..255. Unlike Colour it adds no kClamp,
// so the caller's flags decide.
MainKey Rgb3(const char* key, Bind bind, unsigned flags) { return entry(key, KeyType::Rgb, bind, flags, 0, 255); }
// A key nothing uses yet: read and written back as it was.
MainKey Kept(const char* key, const char* count_key = nullptr) { return kept_entry<S>(key, count_key); }
// Entry handled wholly by its own reader and writer; read_entries and write_entries call these
// instead of binding a field.
MainKey Custom(const char* key, void (*read)(const cJSON*, const KeyDesc&, S&),
               void (*write)(JsonWriter&, const KeyDesc&, S&), unsigned flags = 0, const char* count_key = nullptr) {
  return custom_entry<S>(key, read, write, flags, count_key);
}
// A key another entry's reader and writer handle; named here so that it is known.
MainKey Named(const char* key) { return Custom(key, nullptr, nullptr); }
// The entry also lives in another file, at place `pos` there.
MainKey In(unsigned file_flag, int pos, MainKey e) {
  // OR-ing keeps the entry in setups as well. file_entries then sorts that file's entries by
  // file_pos, so positions need not follow table order.
  e.d.flags |= file_flag;
  e.d.file_pos = pos;
  return e;
}
// kNotInSetup drops the entry from file_entries(table, 0), so it exists only in the named file.
MainKey Only(unsigned file_flag, int pos, MainKey e) { return In(file_flag | kNotInSetup, pos, e); }

// Each captureless lambda converts to Bind and returns a FieldRef into one subject structure. The
// pointer it dereferences (start, win, gui...) must be set whenever that entry is read or written,
// since the lambda does not test it.
#define ST(f) [](S& s) { return ref(s.start->f); }
#define W(f) [](S& s) { return ref(s.win->f); }
#define G(f) [](S& s) { return ref(s.gui->f); }
#define A(f) [](S& s) { return ref(s.audio->f); }
#define TS(f) [](S& s) { return ref(s.timestamp->f); }
#define P(f) [](S& s) { return ref(s.pip->f); }
// Binds an Rgb3 entry to palette slot n of the interface settings.
#define SLOT(n) [](S& s) { return ref(palette_slot(s.gui->palette, n)); }

// A whole number kept as a double in the file.
template <int StartSettings::*Field>
void read_int_as_double(const cJSON* object, const KeyDesc& d, S& s) {
  // The field is chosen by the pointer-to-member template argument, so one reader serves both
  // display width and display height.
  const cJSON* item = json_member(object, d.key);
  // A missing key, a non-number, NaN or an infinity leaves the field as it was.
  if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble)) return;
  const double v = item->valuedouble;
  // Only -1 or 16..16384 is taken, truncated toward zero. For example, 1280.9 becomes 1280, while
  // 8 or 20000 are ignored.
  if (v == -1 || (v >= kMinSize && v <= kMaxSize)) s.start->*Field = static_cast<int>(v);
}
template <int StartSettings::*Field>
void write_int_as_double(JsonWriter& out, const KeyDesc& d, S& s) {
  // The int goes out in double form, matching how this key is stored.
  out.Double(d.key, s.start->*Field);
}

// Direct encoding is the absence of buffering.
void read_muxing(const cJSON* object, const KeyDesc& d, S& s) {
  // The file's value is the inverse of buffered. Any non-zero value means direct and gives
  // buffered 0; a 0 gives buffered 1. When json_get_int finds no value, nothing changes.
  int v = 0;
  if (json_get_int(object, d.key, v)) s.start->buffered = v ? 0 : 1;
}
// Writes the inverse back: buffered 1 stores 0 and buffered 0 stores 1.
void write_muxing(JsonWriter& out, const KeyDesc& d, S& s) { out.Int(d.key, s.start->buffered ? 0 : 1); }

// The output paths: three lists read together, emptied before reading.
const char* const kOutputKeys[] = {"output name", "output path", "output active"};
// Without an output list there is nothing to fill, and nothing is cleared.
void read_outputs(const cJSON* object, const KeyDesc& d, S& s) {
  if (!s.outputs) return;
  // The list is emptied before the count is checked, so a file without "output path cnt", or with
  // count 0 or less, ends with no outputs.
  s.outputs->clear();
  int count = 0;
  if (!json_get_int(object, d.count_key, count) || count <= 0) return;
  // The count is first capped by kMaxOutputPaths, then by the shortest of the three arrays. A
  // missing or non-array list counts as length 0.
  int n = count < static_cast<int>(kMaxOutputPaths) ? count : static_cast<int>(kMaxOutputPaths);
  const cJSON* lists[3];
  for (int k = 0; k < 3; ++k) {
    lists[k] = json_member(object, kOutputKeys[k]);
    const int length = cJSON_IsArray(lists[k]) ? cJSON_GetArraySize(lists[k]) : 0;
    // For example, count 5 with arrays of length 5, 4 and 5 gives n = 4, so every index read below
    // exists in all three arrays.
    if (length < n) n = length;
  }
  for (int i = 0; i < n; ++i) {
    OutputPath p;
    const cJSON* name = cJSON_GetArrayItem(lists[0], i);
    const cJSON* path = cJSON_GetArrayItem(lists[1], i);
    const cJSON* active = cJSON_GetArrayItem(lists[2], i);
    // Non-string names and paths become empty. Texts are cut to 4095 bytes without splitting a
    // character.
    p.name = cJSON_IsString(name) && name->valuestring ? cut_text(name->valuestring, 4096) : "";
    p.path = cJSON_IsString(path) && path->valuestring ? cut_text(path->valuestring, 4096) : "";
    // Any non-zero number marks the path active; a non-number reads as inactive.
    p.active = cJSON_IsNumber(active) && active->valuedouble != 0;
    s.outputs->push_back(std::move(p));
  }
}
void write_outputs(JsonWriter& out, const KeyDesc& d, S& s) {
  // Without an outputs subject the file gets the same content as for an empty list.
  const std::vector<OutputPath> none;
  const std::vector<OutputPath>& list = s.outputs ? *s.outputs : none;
  // The count is always written, even when 0, so the reader finds it.
  out.Int(d.count_key, static_cast<long long>(list.size()));
  // With no paths the three lists are omitted; read_outputs then stops at the zero count.
  if (list.empty()) return;
  std::vector<std::string> names, paths;
  std::vector<int> active;
  for (const OutputPath& p : list) {
    names.push_back(p.name);
    paths.push_back(p.path);
    active.push_back(p.active ? 1 : 0);
  }
  // The lists go out under fixed names. "output name" and "output path" have Named entries, so
  // keep_unknown does not store them and write them a second time. kOutputKeys[2] is the entry's
  // own key.
  out.TextList(kOutputKeys[0], names);
  out.TextList(kOutputKeys[1], paths);
  out.IntList(kOutputKeys[2], active);
}

// The camera-control interfaces of this run, as the command line gave them. A loaded setup does not
// open interfaces, so its lists are not taken.
constexpr const char* kPtzAliasKey = "ptz alias";
constexpr const char* kPtzBindKey = "ptz bind alias";
constexpr const char* kPtzLockKey = "ptz lock alias";
// Nothing from the setup is taken. The four keys are still named in the table, so the old lists
// are not kept as unknown keys and written back beside this run's lists.
void read_ptz_interfaces(const cJSON*, const KeyDesc&, S&) {}
void write_ptz_interfaces(JsonWriter& out, const KeyDesc& d, S& s) {
  const std::vector<PtzInterfaceSpec> none;
  // Without start settings, a count of 0 and no lists are written.
  const std::vector<PtzInterfaceSpec>& list = s.start ? s.start->ptz : none;
  out.Int(d.count_key, static_cast<long long>(list.size()));
  if (list.empty()) return;
  std::vector<std::string> paths, aliases, binds, locks;
  for (const PtzInterfaceSpec& p : list) {
    paths.push_back(p.path);
    aliases.push_back(p.alias);
    binds.push_back(p.bind);
    // The locks of all interfaces are joined into one list, so its length need not match the
    // count. Two interfaces with 2 and 1 locks give 3 entries.
    locks.insert(locks.end(), p.locks.begin(), p.locks.end());
  }
  // The paths go under the entry's own key ("ptz device path"), the other lists under fixed names.
  out.TextList(d.key, paths);
  out.TextList(kPtzAliasKey, aliases);
  out.TextList(kPtzBindKey, binds);
  out.TextList(kPtzLockKey, locks);
}

// Only the array is read; the "pulse microphone cnt" value is not consulted here.
void read_microphones(const cJSON* object, const KeyDesc& d, S& s) {
  const cJSON* array = json_member(object, d.key);
  if (s.records && cJSON_IsArray(array)) s.records->ReadMicrophones(array);
}
void write_microphones(JsonWriter& out, const KeyDesc& d, S& s) {
  // The count and the record block are always written. Without a records subject that gives a
  // count of 0 and an empty block.
  out.Int(d.count_key, s.records ? s.records->MicrophoneCount() : 0);
  out.BeginRecords(d.key);
  if (s.records) s.records->WriteMicrophones(out);
  out.EndRecords();
}

// Shapes are read only into an existing records subject.
void read_shapes(const cJSON* object, const KeyDesc& d, S& s) {
  if (!s.records) return;
  int count = 0;
  // A missing count leaves 0. ReadShapes gets null in place of a missing or non-array value, so it
  // is called with the count even without an array.
  json_get_int(object, d.count_key, count);
  const cJSON* array = json_member(object, d.key);
  s.records->ReadShapes(cJSON_IsArray(array) ? array : nullptr, count);
}
void write_shapes(JsonWriter& out, const KeyDesc& d, S& s) {
  const int count = s.records ? s.records->ShapeCount() : 0;
  out.Int(d.count_key, count);
  // Unlike microphones, no block is written when there are no shapes; the count alone says 0.
  if (count <= 0) return;
  out.BeginRecords(d.key);
  s.records->WriteShapes(out);
  out.EndRecords();
}

// Cameras carry no count key, so only the array is read.
void read_cameras(const cJSON* object, const KeyDesc& d, S& s) {
  const cJSON* array = json_member(object, d.key);
  if (s.records && cJSON_IsArray(array)) s.records->ReadCameras(array);
}
void write_cameras(JsonWriter& out, const KeyDesc& d, S& s) {
  // An empty block is still written without records. The entry is marked kTail, so write_entries
  // puts the unknown keys before it and this block ends the object.
  out.BeginRecords(d.key);
  if (s.records) s.records->WriteCameras(out);
  out.EndRecords();
}

// The list's order is the setup file's key order. In marks positions in the video, interface and
// audio files, and Only entries live just there. kDerived entries are written from live state and
// never read. Kept entries are written back as read. Status colours combine kClamp with
// kUnsetOrRange, so -1 stays and other strays are clamped.
std::vector<MainKey> build_table() {
  constexpr unsigned V = kVideoFile, Gf = kGuiFile, Au = kAudioFile;
  // The legacy "frame output" keys bind the same fields as the "crop output" ones. In the video
  // file they sit at positions 13 to 15, before 17 to 19, so when a file holds both, the newer
  // keys are read last and win. The legacy keys are never written.
  return {
      List("source cnt", "source", KeyType::TextList, ST(sources)),
      List("audio source cnt", "audio source", KeyType::TextList, ST(audio_sources)),
      I("original w", W(original_w), kDerived),
      I("original h", W(original_h), kDerived),
      I("disregard settings", ST(disregard_settings)),
      L("exit timer", W(exit_timer), kDerived | kTimeDependent),
      I("highlight image windows", W(highlight_image_windows)),
      In(Au, 3, I("audio display", A(display), 0, 0, 3)),
      I("audio display timer", A(display_timer), kTimeDependent),
      In(Au, 1, I("audio sample rate", A(sample_rate), 0, 1000, 384000)),
      In(Au, 2, I("audio channels", A(channels), 0, 1, 2)),
      I(shared_key::kRequestedW, ST(preferred_width), 0, kMinSize, kMaxSize),
      I(shared_key::kRequestedH, ST(preferred_height), 0, kMinSize, kMaxSize),
      In(V, 1, I("output width", ST(output_width), kUnsetOrRange, kMinSize, kMaxSize)),
      In(V, 2, I("output height", ST(output_height), kUnsetOrRange, kMinSize, kMaxSize)),
      Custom(shared_key::kDisplayWidth, read_int_as_double<&StartSettings::display_width>,
             write_int_as_double<&StartSettings::display_width>),
      Custom(shared_key::kDisplayHeight, read_int_as_double<&StartSettings::display_height>,
             write_int_as_double<&StartSettings::display_height>),
      I("display video", W(display_video)),
      I("hour", W(hour), kTimeDependent),
      I("minute", W(minute), kTimeDependent),
      I("second", W(second), kTimeDependent),
      I("year", W(year), kTimeDependent),
      I("month", W(month), kTimeDependent),
      I("day", W(day), kTimeDependent),
      In(Gf, 8, I("animate panels", G(animate_panels))),
      In(Gf, 10, I("use tooltips", G(use_tooltips))),
      In(Gf, 9, I("exclude directories", G(exclude_directories))),
      In(Gf, 7, I("transparent interface", G(transparent_interface))),
      T("last used filename", W(last_used_filename)),
      In(Gf, 22, I("status color r", G(status_color_r), kClamp | kUnsetOrRange, 0, 255)),
      In(Gf, 23, I("status color g", G(status_color_g), kClamp | kUnsetOrRange, 0, 255)),
      In(Gf, 24, I("status color b", G(status_color_b), kClamp | kUnsetOrRange, 0, 255)),
      Colour("status color a", G(status_color_a)),
      Kept("ndi stream name"),
      Kept("ndi streaming"),
      Kept("ndi send video format"),
      Kept("recognize class name", "recognize class cnt"),
      T("yolo cfg filename", ST(yolo_cfg)),
      T("yolo weights filename", ST(yolo_weights)),
      T("yolo names filename", ST(yolo_names)),
      In(V, 3, I("forced fps", ST(fps), 0, -1000, 1000)),
      D("forced interval", ST(interval), 0, 0.0001, 10),
      In(V, 5, D("minimum fps", W(minimum_fps), 0, 0.01, 1000)),
      In(V, 4, D("speed factor", W(speed_factor), 0, 0.01, 1000)),
      T("jpeg streaming", ST(jpeg_streaming_host), kWhenSet),
      I("jpeg streaming port", ST(jpeg_streaming_port), 0, 0, 65535),
      I("streaming", W(streaming), kDerived),
      T("stream url", ST(streaming_url)),
      In(V, 6, I("stream only", ST(streaming_only))),
      I("streaming audio quality", ST(streaming_audio_rate), 0, 1000, 384000),
      I("image origin x", W(image_origin_x), kDerived),
      I("image origin y", W(image_origin_y), kDerived),
      Kept("embedded app cnt"),
      In(V, 9, I("embed pip", ST(embed_pip))),
      D("pip x position", P(x_position)),
      D("pip y position", P(y_position)),
      Colour("pip red", P(red)),
      Colour("pip green", P(green)),
      Colour("pip blue", P(blue)),
      D("pip size", P(size), 0, 0, 1),
      I("number of fonts", W(number_of_fonts), kDerived),
      I("image window button", W(image_window_button)),
      I("buttonized visible", W(buttonized_visible)),
      Kept("command key"),
      I("button panel sz", W(button_panel_size)),
      D("gui scale factor", W(gui_scale_factor), 0, 0.01, 100),
      D("image display scale", W(image_display_scale), 0, 0, 100),
      In(Gf, 2, I("retain commands", G(retain_commands))),
      In(Gf, 3, I("retain cameras", G(retain_cameras))),
      In(Gf, 4, I("retain audio", G(retain_audio))),
      In(Gf, 5, I("retain ptz", G(retain_ptz))),
      In(Gf, 1, I("hide status", G(hide_status))),
      I("auto scale", W(auto_scale)),
      I("ptz home on launch", ST(ptz_home)),
      Custom("output active", read_outputs, write_outputs, 0, "output path cnt"),
      Named("output name"),
      Named("output path"),
      Kept(shared_key::kImmediate, shared_key::kImmediateCount),
      Custom(kMicrophonesKey, read_microphones, write_microphones, 0, "pulse microphone cnt"),
      In(V, 7, I("audio", ST(audio))),
      I("mute audio", A(mute)),
      In(Au, 4, I("audio direct mix", A(direct_mix))),
      In(Au, 5, D("audio incidental volume", A(incidental_volume), 0, 0, 10)),
      I("active audio playback", A(active_playback)),
      Custom("Shape", read_shapes, write_shapes, 0, "shape cnt"),
      T("dump type", W(dump_type), kWhenSet),
      T("mux format", ST(container), 0, 255),
      I("audio thumbnail cnt", W(audio_thumbnail_count), kDerived),
      I("visible debug", W(visible_debug)),
      T("filename", W(filename)),
      Kept("interest x", "interest cnt"),
      Kept("interest y"),
      I("zoom boxing", W(zoom_boxing)),
      In(V, 21, I("timestamp", TS(on))),
      In(V, 22, T("timestamp format", TS(format))),
      In(V, 23, Colour("timestamp rr", TS(color.r))),
      In(V, 24, Colour("timestamp gg", TS(color.g))),
      In(V, 25, Colour("timestamp bb", TS(color.b))),
      In(V, 26, Colour("timestamp aa", TS(color.a))),
      In(V, 27, Colour("timestamp background rr", TS(background.r))),
      In(V, 28, Colour("timestamp background gg", TS(background.g))),
      In(V, 29, Colour("timestamp background bb", TS(background.b))),
      In(V, 30, Colour("timestamp background aa", TS(background.a))),
      In(V, 31, I("timestamp font sz", TS(font_size), 0, 1, 4096)),
      In(V, 32, I("timestamp position x", TS(x), 0, -kMaxSize, kMaxSize)),
      In(V, 33, I("timestamp position y", TS(y), 0, -kMaxSize, kMaxSize)),
      In(V, 12, I("frame scaling", ST(frame_scaling))),
      In(V, 16, I("crop scaling", W(crop_scaling))),
      In(V, 17, I("crop output", ST(crop_output))),
      In(V, 18, I("crop output x", W(crop_output_x), 0, -kMaxSize, kMaxSize)),
      In(V, 19, I("crop output y", W(crop_output_y), 0, -kMaxSize, kMaxSize)),
      I("resizing detail", W(resizing_detail)),
      I("grid sz", ST(grid_size), 0, 0, 64),
      I("detail x", W(detail_x)),
      I("detail y", W(detail_y)),
      I("detail width", W(detail_width), 0, 0, kMaxSize),
      I("detail height", W(detail_height), 0, 0, kMaxSize),
      Kept("motion debug"),
      I("split", ST(split)),
      Kept("trigger select mode"),
      In(V, 11, I("record all", W(record_all))),
      I("record desktop", ST(record_desktop)),
      I("desktop x", ST(desktop_area[0])),
      I("desktop y", ST(desktop_area[1])),
      I("desktop w", ST(desktop_area[2]), kUnsetOrRange, 1, kMaxSize),
      I("desktop h", ST(desktop_area[3]), kUnsetOrRange, 1, kMaxSize),
      In(V, 20, I("single stream", ST(single_stream), 0, 0, 1)),
      I("follow mode", ST(coupling_mode), 0, 0, 2),
      I("transition", [](S& s) { return ref(*s.transition); }, 0, 0, 8),
      I("ptz mode", W(ptz_mode), kDerived),
      Custom("ptz device path", read_ptz_interfaces, write_ptz_interfaces, 0, "ptz device cnt"),
      Named(kPtzAliasKey),
      Named(kPtzBindKey),
      Named(kPtzLockKey),
      I("use pan speed", W(use_pan_speed), kDerived),
      I("use tilt speed", W(use_tilt_speed), kDerived),
      I("ptz follow", W(ptz_follow), 0, 0, 1),
      I("ptz little speed", W(ptz_little_speed), kClamp, 1, 1000),
      I("ptz little mode", W(ptz_little_mode), 0, 0, 3),
      I("ptz reverse horizontal", W(ptz_reverse_horizontal), 0, 0, 1),
      I("ptz reverse vertical", W(ptz_reverse_vertical), 0, 0, 1),
      I("ptz zoomer", W(ptz_zoomer), 0, -100000, 100000),
      I("ptz joystick", W(ptz_joystick), 0, 0, 1),
      I("center message timer", W(center_message_timer), kTimeDependent, 0, 1000),
      Kept("transmitting"),
      I("move corner", W(move_corner)),
      I("resize corner", W(resize_corner)),
      T("use extension", [](S& s) { return ref(s.codecs->extension); }, 0, 255),
      T("use container", [](S& s) { return ref(s.codecs->container); }, 0, 255),
      Kept("video codec name"),
      Kept("audio codec name"),
      I("render mouse", W(render_mouse)),
      I("tutorial mode", W(tutorial_mode)),
      Custom("Cameras", read_cameras, write_cameras, kTail),

      // The video settings file's own keys.
      Only(V, 8, Custom("muxing", read_muxing, write_muxing)),
      Only(V, 10, I("tag recognized", W(tag_recognized))),
      Only(V, 13, I("frame output", ST(crop_output), kLegacy)),
      Only(V, 14, I("frame output x", W(crop_output_x), kLegacy, -kMaxSize, kMaxSize)),
      Only(V, 15, I("frame output y", W(crop_output_y), kLegacy, -kMaxSize, kMaxSize)),
      Only(V, 34, I("html background", W(html_background))),

      // The interface settings file's own keys.
      Only(Gf, 6, I("button group side", G(button_group_side))),
      Only(Gf, 11, I("initial button group x", G(button_group_x))),
      Only(Gf, 12, I("initial button group y", G(button_group_y))),
      Only(Gf, 13, I("initial thumbnail group x", G(thumbnail_group_x))),
      Only(Gf, 14, I("initial thumbnail group y", G(thumbnail_group_y))),
      Only(Gf, 15, I("initial audio thumbnail group x", G(audio_group_x))),
      Only(Gf, 16, I("initial audio thumbnail group y", G(audio_group_y))),
      Only(Gf, 17, I("initial current fps x", G(current_fps_x))),
      Only(Gf, 18, I("initial current fps y", G(current_fps_y))),
      Only(Gf, 19, I("initial video out x", G(video_out_x))),
      Only(Gf, 20, I("initial video out y", G(video_out_y))),
      Only(Gf, 21, entry("PTZ Window Position", KeyType::IntList, G(ptz_window_position), 0, -kMaxSize, kMaxSize,
                         2 * kPtzPanelCount)),
      Only(Gf, 25, Rgb3("color black", SLOT(kSlotBackground), 0)),
      Only(Gf, 26, Rgb3("color white", SLOT(kSlotForeground), 0)),
      Only(Gf, 27, Rgb3("color yellow", SLOT(kSlotHighlight), 0)),
      Only(Gf, 28, Rgb3("color gray", SLOT(kSlotGray), 0)),
      Only(Gf, 29, Rgb3("color dark gray", SLOT(kSlotDarkGray), 0)),
      Only(Gf, 30, Rgb3("color red", SLOT(kSlotRed), 0)),
      Only(Gf, 31, Rgb3("color dark red", SLOT(kSlotDarkRed), 0)),
      Only(Gf, 32, Rgb3("color blue", SLOT(kSlotBlue), 0)),
      Only(Gf, 33, Rgb3("color dark blue", SLOT(kSlotDarkBlue), 0)),
      Only(Gf, 34, Rgb3("color cyan", SLOT(kSlotCyan), 0)),
      Only(Gf, 35, T(shared_key::kFont, G(font))),
  };
}

}  // namespace

// Built once, on the first call. The static lives until exit, so the pointers main_file_keys hands
// out stay valid.
const std::vector<MainKey>& main_window_keys() {
  static const std::vector<MainKey> table = build_table();
  return table;
}

// file_flag 0 gives the setup's entries in table order. kVideoFile, kGuiFile or kAudioFile gives
// that file's entries sorted by file_pos.
std::vector<const MainKey*> main_file_keys(unsigned file_flag) { return file_entries(main_window_keys(), file_flag); }
