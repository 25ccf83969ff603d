// The source record and its nested records, in file order; reader and writer walk these tables.
#include "settings/source_keys.h"

#include <cjson/cJSON.h>

#include <cmath>

#include "ptz/ptz_limits.h"
#include "settings/shared_keys.h"
#include "sources/camera.h"
#include "sources/source_table.h"
#include "video/instruments.h"
#include "video/shapes.h"
#include "video/sub_window.h"

namespace {

// The default range of a key with no bounds given: the full span of a 32-bit int, held as doubles.
constexpr double kIntMin = -2147483648.0, kIntMax = 2147483647.0;
// The upper bound used for sizes, and for coordinates in both signs.
constexpr double kMaxSize = 16384;

// Forwards to key_entry with defaults, so a table row may omit flags, range and count key.
template <class S>
KeyEntry<S> key(const char* k, KeyType type, FieldRef (*bind)(S&), unsigned flags = 0, double lo = kIntMin,
                double hi = kIntMax, const char* count_key = nullptr) {
  return key_entry<S>(k, type, bind, flags, lo, hi, count_key);
}
// Makes an entry that binds no field of the subjects; only a key text and an optional count key
// are given.
template <class S>
KeyEntry<S> kept(const char* k, const char* count_key = nullptr) {
  return kept_entry<S>(k, count_key);
}
// Reading and writing of this key are left to the given functions. The nine later colour keys are
// listed with null functions because read_color_it and write_color_it handle all ten lists under
// the first key.
template <class S>
KeyEntry<S> custom(const char* k, void (*read)(const cJSON*, const KeyDesc&, S&),
                   void (*write)(JsonWriter&, const KeyDesc&, S&), const char* count_key = nullptr) {
  return custom_entry<S>(k, read, write, 0, count_key);
}
// The pointers point into the table's vector. They stay valid only because every table is a static
// const that is never resized.
template <class S>
std::vector<const KeyEntry<S>*> in_order(const std::vector<KeyEntry<S>>& table) {
  std::vector<const KeyEntry<S>*> list;
  for (const KeyEntry<S>& e : table) list.push_back(&e);
  return list;
}

// ---- Source record ----

using SS = SourceSubjects;
// Binds a row to a field of s.camera, so camera must be non-null whenever a source record is read
// or written.
#define C(f) [](SS& s) { return ref(s.camera->f); }

constexpr KeyType kInt = KeyType::Int, kDouble = KeyType::Double, kText = KeyType::Text;

// A list of names applied through the main window.
KeyDesc as_names(KeyDesc d) {
  d.type = KeyType::TextList;
  return d;
}
// Without hooks, or when read_key fails, the filters stay as they are. Otherwise the names read
// are handed to SetFilters.
void read_filters(const cJSON* object, const KeyDesc& d, SS& s) {
  std::vector<std::string> names;
  if (s.hooks && read_key(object, as_names(d), ref(names))) s.hooks->SetFilters(*s.camera, names);
}
void write_filters(JsonWriter& out, const KeyDesc& d, SS& s) {
  std::vector<std::string> names;
  // Writes only each filter's name; the filter's other parameters are not part of this key.
  for (const FilterParams& f : s.camera->filters) names.push_back(f.name);
  write_key(out, as_names(d), ref(names));
}
void read_filter_plugins(const cJSON* object, const KeyDesc& d, SS& s) {
  std::vector<std::string> names;
  if (s.hooks && read_key(object, as_names(d), ref(names))) s.hooks->SetFilterPlugins(*s.camera, names);
}
void write_filter_plugins(JsonWriter& out, const KeyDesc& d, SS& s) {
  std::vector<std::string> names;
  // Each plugin pair contributes its first member, the name, to the list.
  for (const auto& p : s.camera->filter_plugins) names.push_back(p.first);
  write_key(out, as_names(d), ref(names));
}
// -1 (no binding) is written as the count; a count of 0 or more binds the source.
void read_bound(const cJSON* object, const KeyDesc& d, SS& s) {
  int count = -1;
  // A missing count, or a negative one such as the written -1, leaves the binding alone. A count
  // of 0 calls SetBound with no names.
  if (!s.hooks || !json_get_int(object, d.count_key, count) || count < 0) return;
  std::vector<std::string> names;
  // The list's read result is ignored. A count of 2 with a missing list still calls SetBound with
  // an empty list.
  if (count > 0) read_key(object, as_names(d), ref(names));
  s.hooks->SetBound(*s.camera, names);
}
void write_bound(JsonWriter& out, const KeyDesc& d, SS& s) {
  // Without hooks the count is written as -1, which read_bound skips on the way back in.
  const int count = s.hooks ? s.hooks->BoundCount(*s.camera) : -1;
  out.Int(d.count_key, count);
  // The names are written only for a positive count, which is the case where read_bound reads
  // them.
  if (count > 0) out.TextList(d.key, s.hooks->BoundNames(*s.camera));
}

// The colour replacement table: a count and ten lists of bytes.
const char* const kColorItKeys[] = {"color it r",           "color it g",           "color it b",
                                    "color it tolerance r", "color it tolerance g", "color it tolerance b",
                                    "color it replace r",   "color it replace g",   "color it replace b",
                                    "color it replace a"};
// These are in the same order as kColorItKeys, so list k fills field k of each entry.
std::uint8_t ColorEntry::*const kColorItFields[] = {
    &ColorEntry::r,     &ColorEntry::g,     &ColorEntry::b,     &ColorEntry::tol_r, &ColorEntry::tol_g,
    &ColorEntry::tol_b, &ColorEntry::rep_r, &ColorEntry::rep_g, &ColorEntry::rep_b, &ColorEntry::rep_a};
// The number of entries is the smallest of the count, kMaxColorEntries and every list's length.
// Example: a count of 5 with one list of 3 gives 3 entries. A missing count or one of 0 or less
// returns without touching the table. A missing list, however, gives 0 entries and clears it.
void read_color_it(const cJSON* object, const KeyDesc& d, SS& s) {
  int count = 0;
  if (!json_get_int(object, d.count_key, count) || count <= 0) return;
  int n = count < kMaxColorEntries ? count : kMaxColorEntries;
  const cJSON* lists[10];
  for (int k = 0; k < 10; ++k) {
    lists[k] = json_member(object, kColorItKeys[k]);
    const int length = cJSON_IsArray(lists[k]) ? cJSON_GetArraySize(lists[k]) : 0;
    if (length < n) n = length;
  }
  std::vector<ColorEntry> entries(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 10; ++k) {
      const cJSON* v = cJSON_GetArrayItem(lists[k], i);
      // A value that is not a finite number reads as 0. The clamp and the cast then make 300 into
      // 255, -4 into 0 and 12.7 into 12.
      double x = cJSON_IsNumber(v) && std::isfinite(v->valuedouble) ? v->valuedouble : 0;
      x = x < 0 ? 0 : (x > 255 ? 255 : x);
      entries[static_cast<size_t>(i)].*kColorItFields[k] = static_cast<std::uint8_t>(x);
    }
  }
  // Replaces the whole table; entries are never merged into the old ones.
  s.camera->color_table.assign(entries);
}
void write_color_it(JsonWriter& out, const KeyDesc& d, SS& s) {
  const std::vector<ColorEntry>& entries = s.camera->color_table.entries();
  // The count is always written, even as 0. The ten lists follow only when there are entries.
  out.Int(d.count_key, static_cast<long long>(entries.size()));
  if (entries.empty()) return;
  for (int k = 0; k < 10; ++k) {
    std::vector<int> values;
    for (const ColorEntry& e : entries) values.push_back(e.*kColorItFields[k]);
    out.IntList(kColorItKeys[k], values);
  }
}

// Reads at most count records and never more than 128. A non-object item still adds a default
// state, so later items keep their positions. A valid read replaces the whole instrument list.
void read_matrix_states(const cJSON* object, const KeyDesc& d, SS& s) {
  int count = 0;
  const cJSON* array = json_member(object, d.key);
  if (!json_get_int(object, d.count_key, count) || count <= 0 || !cJSON_IsArray(array)) return;
  std::vector<MatrixState> states;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, array) {
    if (static_cast<int>(states.size()) >= count || states.size() >= 128) break;
    MatrixState state;
    if (cJSON_IsObject(item)) read_matrix_state_record(item, state);
    states.push_back(std::move(state));
  }
  s.camera->instruments = std::move(states);
}
void write_matrix_states(JsonWriter& out, const KeyDesc& d, SS& s) {
  // The count is written even for an empty list. The nested records follow only when there is at
  // least one.
  out.Int(d.count_key, static_cast<long long>(s.camera->instruments.size()));
  if (s.camera->instruments.empty()) return;
  out.BeginRecords(d.key);
  for (MatrixState& state : s.camera->instruments) write_matrix_state_record(out, state);
  out.EndRecords();
}

// Needs hooks, a positive count and an array. The reading of the records themselves is left to
// ReadImageWindows.
void read_image_windows(const cJSON* object, const KeyDesc& d, SS& s) {
  int count = 0;
  const cJSON* array = json_member(object, d.key);
  if (!s.hooks || !json_get_int(object, d.count_key, count) || count <= 0 || !cJSON_IsArray(array)) return;
  s.hooks->ReadImageWindows(array, count, *s.camera);
}
void write_image_windows(JsonWriter& out, const KeyDesc& d, SS& s) {
  int count = 0;
  // Counts only non-null sub-windows. The count is written even without hooks, but the records
  // need hooks.
  for (const auto& w : s.camera->sub_windows) count += w ? 1 : 0;
  out.Int(d.count_key, count);
  if (count == 0 || !s.hooks) return;
  out.BeginRecords(d.key);
  s.hooks->WriteImageWindows(out, *s.camera);
  out.EndRecords();
}

// Row order is file order. read_source_creation also depends on it: the kCreates text rows fill
// path then alias, and the kCreates int rows fill font size, width and height, in that order.
// Reordering those rows or flagging another row kCreates changes which field gets which value.
// Only the first colour key carries the count key and the functions.
std::vector<SourceKey> build_source_keys() {
  return {
      key<SS>("path", kText, C(path), kCreates),
      key<SS>("original path", kText, C(original_path)),
      key<SS>("alias", kText, C(alias), kCreates),
      key<SS>("triggers requested", kInt, C(armed), 0, 0, 1),
      key<SS>("requested x", kInt, C(requested_x)),
      key<SS>("requested y", kInt, C(requested_y)),
      key<SS>(shared_key::kRequestedW, kInt, C(requested_w), 0, 0, kMaxSize),
      key<SS>(shared_key::kRequestedH, kInt, C(requested_h), 0, 0, kMaxSize),
      key<SS>("darkness trigger", kDouble, C(detection.darkness_trigger), kClamp, 0, 1),
      key<SS>("grab interval", kInt, C(grab_interval)),
      key<SS>("capture interval", kDouble, C(capture_interval), 0, 0, 1e9),
      key<SS>("cap fourcc", kInt, C(cap_fourcc)),
      key<SS>("cap format", kInt, C(cap_format)),
      key<SS>(shared_key::kFontSize, kInt, C(font_size), kCreates),
      key<SS>("font name", kText, C(font_name)),
      key<SS>("zoom", kDouble, C(effects.zoom), 0, 1, 4),
      key<SS>(shared_key::kWidth, kInt, C(width), kCreates),
      key<SS>(shared_key::kHeight, kInt, C(height), kCreates),
      key<SS>("orig width", kInt, C(orig_width), 0, 0, kMaxSize),
      key<SS>("orig height", kInt, C(orig_height), 0, 0, kMaxSize),
      key<SS>("capture effects", kInt, C(capture_effects)),
      key<SS>("capture scaling", kDouble, C(capture_scaling), 0, 0.01, 100),
      key<SS>("fps", kDouble, C(fps), 0, 0, 1000),
      key<SS>("timer format", kInt, C(timer_format)),
      key<SS>("military clock", kInt, C(military_clock)),
      key<SS>("format code", kText, C(format_code)),
      key<SS>("extra css", kText, C(extra_css)),
      key<SS>(shared_key::kNdiCapture, kInt, C(ndi_capture)),
      kept<SS>(shared_key::kImmediate, shared_key::kImmediateCount),
      key<SS>("pseudo camera name", kText, C(pseudo_camera_name)),
      custom<SS>(kColorItKeys[0], read_color_it, write_color_it, "color it cnt"),
      custom<SS>(kColorItKeys[1], nullptr, nullptr),
      custom<SS>(kColorItKeys[2], nullptr, nullptr), custom<SS>(kColorItKeys[3], nullptr, nullptr),
      custom<SS>(kColorItKeys[4], nullptr, nullptr), custom<SS>(kColorItKeys[5], nullptr, nullptr),
      custom<SS>(kColorItKeys[6], nullptr, nullptr), custom<SS>(kColorItKeys[7], nullptr, nullptr),
      custom<SS>(kColorItKeys[8], nullptr, nullptr), custom<SS>(kColorItKeys[9], nullptr, nullptr),
      key<SS>("chroma color", kInt, C(chroma_color)),
      custom<SS>("Matrix State", read_matrix_states, write_matrix_states, "matrix state cnt"),
      key<SS>("crop start x", kInt, C(fit.crop_start_x), 0, -kMaxSize, kMaxSize),
      key<SS>("crop start y", kInt, C(fit.crop_start_y), 0, -kMaxSize, kMaxSize),
      key<SS>("use crop start", kInt, C(fit.use_crop_start)),
      key<SS>(shared_key::kFlipHorizontal, kInt, C(effects.flip_horizontal)),
      key<SS>(shared_key::kFlipVertical, kInt, C(effects.flip_vertical)),
      key<SS>("brightness", kDouble, C(effects.brightness)),
      key<SS>("saturation", kDouble, C(effects.saturation)),
      key<SS>("hue", kDouble, C(effects.hue)),
      key<SS>("intensity", kDouble, C(effects.intensity)),
      key<SS>("contrast", kDouble, C(effects.contrast)),
      key<SS>("red intensity", kDouble, C(effects.gains[0])),
      key<SS>("green intensity", kDouble, C(effects.gains[1])),
      key<SS>("blue intensity", kDouble, C(effects.gains[2])),
      key<SS>("alpha intensity", kDouble, C(effects.gains[3])),
      key<SS>("motion threshold", kInt, C(detection.motion_threshold), kClamp, 0, kIntMax),
      key<SS>("recognition threshold", kDouble, C(detection.recognition_threshold), kClamp, 0, 1),
      // An interval of 0 or less reads as every picture.
      key<SS>("recognize interval", kInt, C(detection.recognize_interval), kClamp, 1, kIntMax),
      key<SS>("forced aspect x", kDouble, C(forced_aspect_x), 0, 0.01, 100),
      key<SS>("forced aspect y", kDouble, C(forced_aspect_y), 0, 0.01, 100),
      key<SS>("zoom box display", kInt, C(effects.zoom_box_display)),
      key<SS>("zoom box x", kInt, C(effects.zoom_box_x)),
      key<SS>("zoom box y", kInt, C(effects.zoom_box_y)),
      key<SS>("zoom box w", kInt, C(effects.zoom_box_w), 0, 0, kMaxSize),
      key<SS>("zoom box h", kInt, C(effects.zoom_box_h), 0, 0, kMaxSize),
      key_entry<SS>("trigger", KeyType::IntList, C(linked), 0, -1, kMaxSources - 1, "trigger cnt", kMaxSources),
      key<SS>("trigger kinds", kInt, C(detection.trigger_kinds), 0, 0, 63),
      key<SS>("trigger weekdays", kInt, C(detection.weekday_mask), 0, 0, 127),
      key<SS>("trigger start", kInt, C(detection.schedule_start), 0, 0, 1439),
      key<SS>("trigger end", kInt, C(detection.schedule_end), 0, 0, 1439),
      key_entry<SS>("recognize classes", KeyType::TextList, C(detection.classes), 0, kIntMin, kIntMax, nullptr, 1024),
      key<SS>("image sx", kInt, C(image_sx)),
      key<SS>("image sy", kInt, C(image_sy)),
      key<SS>(shared_key::kDisplayWidth, kDouble, C(display_width), 0, 0, kMaxSize),
      key<SS>(shared_key::kDisplayHeight, kDouble, C(display_height), 0, 0, kMaxSize),
      custom<SS>("Image Window", read_image_windows, write_image_windows, "image window cnt"),
      key<SS>("red", kInt, C(background.r), kClamp, 0, 255),
      key<SS>("green", kInt, C(background.g), kClamp, 0, 255),
      key<SS>("blue", kInt, C(background.b), kClamp, 0, 255),
      key<SS>("alpha", kInt, C(background.a), kClamp, 0, 255),
      key<SS>("text red", kInt, C(text_color.r), kClamp, 0, 255),
      key<SS>("text green", kInt, C(text_color.g), kClamp, 0, 255),
      key<SS>("text blue", kInt, C(text_color.b), kClamp, 0, 255),
      key<SS>("text alpha", kInt, C(text_color.a), kClamp, 0, 255),
      custom<SS>("filter name", read_filters, write_filters, "filter cnt"),
      custom<SS>(shared_key::kFilterPluginName, read_filter_plugins, write_filter_plugins, shared_key::kFilterPluginCount),
      custom<SS>("bound mic", read_bound, write_bound, "bound mic cnt"),
      key<SS>("split source", KeyType::TextList, C(split_names), kWhenSet, kIntMin, kIntMax, "split source cnt"),
      key<SS>("snapshot filename format", kText, C(detection.snapshot_format)),
      key<SS>("snapshot initial delay", kInt, C(detection.snapshot_initial_delay), kClamp, 0, 86400),
      key<SS>("snapshot repeat delay", kInt, C(detection.snapshot_repeat_delay), kClamp, 0, 86400),
      key<SS>("snapshot trigger condition", kInt, C(detection.snapshot_condition), 0, 0, 3),
      key<SS>("snapshot scale", kDouble, C(detection.snapshot_scale), 0, -1e9, 1e9),
      key<SS>("snapshot", kInt, C(detection.snapshot_request), 0, 0, 3),
      key<SS>("ptz lock interface", KeyType::Int, C(ptz_lock_interface), 0, -1, kMaxPtzInterfaces - 1),
      key<SS>("ptz lock camera", KeyType::Int, C(ptz_lock_camera), 0, -1, kPtzCameraSlots - 1),
  };
}

// ---- Sub-window record ----

using WR = SubWindowRecord;
// Binds a row to a field of r.window, which must be non-null while a sub-window record is read or
// written.
#define SW(f) [](WR& r) { return ref(r.window->f); }

// The kCreates text rows are read by read_sub_window_source as path then original path. The four
// kCreates double rows are read by read_sub_window_geometry as x, y, w, h, in this order.
std::vector<KeyEntry<WR>> build_sub_window_keys() {
  return {
      key<WR>("source path", kText, [](WR& r) { return ref(r.source_path); }, kCreates),
      key<WR>("source orig path", kText, [](WR& r) { return ref(r.source_orig_path); }, kCreates),
      key<WR>("index", kInt, SW(index), kDerived),
      key<WR>(shared_key::kLayer, kInt, SW(layer), 0, 0, 7),
      key<WR>("transform", kInt, SW(transform)),
      key<WR>(shared_key::kWidth, kDouble, SW(width), 0, 0, kMaxSize),
      key<WR>(shared_key::kHeight, kDouble, SW(height), 0, 0, kMaxSize),
      key<WR>("orig w", kDouble, SW(orig_w), 0, 0, kMaxSize),
      key<WR>("orig h", kDouble, SW(orig_h), 0, 0, kMaxSize),
      key<WR>("dx", kDouble, SW(dx), kCreates),
      key<WR>("dy", kDouble, SW(dy), kCreates),
      key<WR>("dw", kDouble, SW(dw), kCreates),
      key<WR>("dh", kDouble, SW(dh), kCreates),
      key<WR>("buttonize", kInt, SW(buttonize)),
      key<WR>("buttonized x", kInt, SW(buttonized_x)),
      key<WR>("buttonized y", kInt, SW(buttonized_y)),
      key<WR>("buttonized w", kInt, SW(buttonized_w)),
      key<WR>("buttonized h", kInt, SW(buttonized_h)),
      key<WR>("crop x", kInt, SW(crop_x)),
      key<WR>("crop y", kInt, SW(crop_y)),
      key<WR>("crop w", kInt, SW(crop_w), 0, 0, kMaxSize),
      key<WR>("crop h", kInt, SW(crop_h), 0, 0, kMaxSize),
      key<WR>("trim x", kInt, SW(trim_x)),
      key<WR>("trim y", kInt, SW(trim_y)),
      key<WR>("overall alpha", kDouble, SW(overall_alpha), 0, 0, 1),
      key<WR>("angle", kDouble, SW(angle), 0, -360, 360),
      key<WR>("frame", kInt, SW(frame)),
      key<WR>(shared_key::kFlipHorizontal, kInt, SW(flip_horizontal)),
      key<WR>(shared_key::kFlipVertical, kInt, SW(flip_vertical)),
  };
}

// ---- Matrix state record ----

using MS = MatrixState;
// Binds a row directly to a field of the state, so no pointer needs to be set first.
#define MF(f) [](MS& m) { return ref(m.f); }

std::vector<KeyEntry<MS>> build_matrix_keys() {
  return {
      key<MS>(shared_key::kName, kText, MF(name)),
      key<MS>(shared_key::kType, kInt, MF(type)),
      key<MS>("command", kInt, MF(command)),
      key<MS>("frames", kInt, MF(frames)),
      key<MS>("start x", kDouble, MF(start[0])),
      key<MS>("start y", kDouble, MF(start[1])),
      key<MS>("start z", kDouble, MF(start[2])),
      key<MS>("end x", kDouble, MF(end[0])),
      key<MS>("end y", kDouble, MF(end[1])),
      key<MS>("end z", kDouble, MF(end[2])),
  };
}

// ---- Shape record ----

using SR = ShapeRecord;
#define SH(f) [](SR& r) { return ref(r.shape->f); }

// Type, mode, font and font size are kept entries, bound to no shape field.
std::vector<KeyEntry<SR>> build_shape_keys() {
  return {
      kept<SR>(shared_key::kType),
      key<SR>("xx", kInt, SH(x), 0, -kMaxSize, kMaxSize),
      key<SR>("yy", kInt, SH(y), 0, -kMaxSize, kMaxSize),
      key<SR>("ww", kInt, SH(w), 0, 0, kMaxSize),
      key<SR>("hh", kInt, SH(h), 0, 0, kMaxSize),
      kept<SR>("mode"),
      key<SR>(shared_key::kLayer, kInt, SH(layer), 0, 0, 7),
      key<SR>("hidden", kInt, SH(hidden)),
      key<SR>("highlight", kInt, SH(highlighted)),
      key<SR>("thickness", kInt, SH(thickness), 0, 0, 1000),
      key<SR>("filled", kInt, SH(filled)),
      key<SR>("erase", kInt, SH(erase)),
      key<SR>("background r", kInt, SH(fill_r), kClamp, 0, 255),
      key<SR>("background g", kInt, SH(fill_g), kClamp, 0, 255),
      key<SR>("background b", kInt, SH(fill_b), kClamp, 0, 255),
      key<SR>("background a", kInt, SH(fill_a), kClamp, 0, 255),
      key<SR>("foreground r", kInt, SH(line_r), kClamp, 0, 255),
      key<SR>("foreground g", kInt, SH(line_g), kClamp, 0, 255),
      key<SR>("foreground b", kInt, SH(line_b), kClamp, 0, 255),
      key<SR>("foreground a", kInt, SH(line_a), kClamp, 0, 255),
      kept<SR>(shared_key::kFont),
      key<SR>("style", kInt, SH(style)),
      kept<SR>(shared_key::kFontSize),
      key<SR>("source slot", kInt, [](SR& r) { return ref(r.source_slot); }, 0, 0, 127),
  };
}

// A static local of a function template exists once per S, not once per table function. So each S
// must be used with only one table function, or a later table would get the first table's list.
template <class S>
const std::vector<const KeyEntry<S>*>& ordered(const std::vector<KeyEntry<S>>& (*table)()) {
  static const std::vector<const KeyEntry<S>*> list = in_order(table());
  return list;
}

// Built on first call and never changed afterwards. This keeps the pointers handed out by ordered
// valid for the rest of the program.
const std::vector<SourceKey>& source_table() {
  static const std::vector<SourceKey> t = build_source_keys();
  return t;
}
const std::vector<KeyEntry<WR>>& sub_window_table() {
  static const std::vector<KeyEntry<WR>> t = build_sub_window_keys();
  return t;
}
const std::vector<KeyEntry<MS>>& matrix_table() {
  static const std::vector<KeyEntry<MS>> t = build_matrix_keys();
  return t;
}
const std::vector<KeyEntry<SR>>& shape_table() {
  static const std::vector<KeyEntry<SR>> t = build_shape_keys();
  return t;
}

}  // namespace

const std::vector<const SourceKey*>& source_keys() { return ordered<SS>(source_table); }

// Reads only the five kCreates keys, before the source exists. A text that is not a string becomes
// empty and is cut to 4096 bytes. A missing int, or one outside 0 to kMaxSize, becomes 0: a width
// of -5 or of 20000 both read as 0.
SourceCreation read_source_creation(const cJSON* record) {
  SourceCreation c;
  // The creating keys in table order: the address and the alias, then the font size, width and height.
  std::string* texts[] = {&c.path, &c.alias};
  int* numbers[] = {&c.font_size, &c.width, &c.height};
  size_t t = 0, n = 0;
  for (const SourceKey* e : source_keys()) {
    if (!(e->d.flags & kCreates)) continue;
    const cJSON* item = json_member(record, e->d.key);
    if (e->d.type == KeyType::Text && t < 2) {
      *texts[t++] = cJSON_IsString(item) && item->valuestring ? cut_text(item->valuestring, 4096) : "";
    } else if (e->d.type == KeyType::Int && n < 3) {
      int& target = *numbers[n++];
      if (!json_get_int(record, e->d.key, target) || target < 0 || target > kMaxSize) target = 0;
    }
  }
  return c;
}

// The source's setup_kept store goes to write_entries along with the table and the subjects.
void write_source_record(JsonWriter& out, SourceSubjects& subjects) {
  out.BeginRecord();
  write_entries(out, source_keys(), subjects, &subjects.camera->setup_kept);
  out.EndRecord();
}

void read_source_record(const cJSON* record, SourceSubjects& subjects) {
  read_entries(record, source_keys(), subjects, &subjects.camera->setup_kept);
}

void write_sub_window_record(JsonWriter& out, SubWindowRecord& record) {
  out.BeginRecord();
  write_entries(out, ordered<WR>(sub_window_table), record, &record.window->kept);
  out.EndRecord();
}

void read_sub_window_record(const cJSON* object, SubWindowRecord& record) {
  read_entries(object, ordered<WR>(sub_window_table), record, &record.window->kept);
}

// Fills path then original path from the kCreates text rows. A value that is not a string gives an
// empty string.
void read_sub_window_source(const cJSON* object, std::string& path, std::string& orig_path) {
  std::string* targets[] = {&path, &orig_path};
  int k = 0;
  for (const KeyEntry<WR>* e : ordered<WR>(sub_window_table)) {
    if (!(e->d.flags & kCreates) || e->d.type != KeyType::Text || k >= 2) continue;
    std::string& v = *targets[k++];
    const cJSON* item = json_member(object, e->d.key);
    v = cJSON_IsString(item) && item->valuestring ? cut_text(item->valuestring, 4096) : "";
  }
}

// Each of x, y, w and h starts at 0. It takes the file value only when that value is a finite
// number no larger than kMaxSize in size: a dx of 20000 or NaN gives 0.
void read_sub_window_geometry(const cJSON* object, double& x, double& y, double& w, double& h) {
  double* targets[] = {&x, &y, &w, &h};
  int k = 0;
  for (const KeyEntry<WR>* e : ordered<WR>(sub_window_table)) {
    if (!(e->d.flags & kCreates) || e->d.type != KeyType::Double || k >= 4) continue;
    double& v = *targets[k++];
    v = 0;
    const cJSON* item = json_member(object, e->d.key);
    if (cJSON_IsNumber(item) && std::isfinite(item->valuedouble) && std::fabs(item->valuedouble) <= kMaxSize)
      v = item->valuedouble;
  }
}

// Each state's own kept store goes to write_entries along with the matrix table.
void write_matrix_state_record(JsonWriter& out, MatrixState& state) {
  out.BeginRecord();
  write_entries(out, ordered<MS>(matrix_table), state, &state.kept);
  out.EndRecord();
}

void read_matrix_state_record(const cJSON* object, MatrixState& state) {
  read_entries(object, ordered<MS>(matrix_table), state, &state.kept);
}

void write_shape_record(JsonWriter& out, ShapeRecord& record) {
  out.BeginRecord();
  write_entries(out, ordered<SR>(shape_table), record, &record.shape->kept);
  out.EndRecord();
}

// Reads the shape record into the fields bound through record.shape, which must be non-null.
void read_shape_record(const cJSON* object, ShapeRecord& record) {
  read_entries(object, ordered<SR>(shape_table), record, &record.shape->kept);
}
