// Setups: the main window's side of the key tables (what they bind to), saving and loading setup and
// camera files, and the binary snapshot read by --load=. A load checks everything it read before the
// running set-up is touched, then takes it down in an order that leaves no thread using what goes.
#include "app/my_win.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/thumbnail_panel.h"
#include "audio/audio_system.h"
#include "common/clock.h"
#include "common/json_file.h"
#include "common/text_file.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_registry.h"
#include "settings/source_keys.h"
#include "sources/camera.h"
#include "sources/desktop_grabber.h"
#include "sources/source_setup.h"
#include "ui/fl_palette.h"
#include "ui/standalone_window.h"
#include "video/shapes.h"
#include "video/sub_window.h"

namespace {

// The cap, 64 << 20 = 67,108,864 bytes, that read_text_file is given for every setup, camera file,
// start file and snapshot read here.
constexpr size_t kMaxSetupBytes = 64u << 20;
// Caps the camera list read from a setup; in a snapshot it also caps both the source count and the
// audio source count, so a count field cannot make Load size a huge vector.
constexpr int kMaxSetupSources = 128;

// A file the operator named, as text: missing, unreadable, too large or holding NUL bytes is refused.
bool read_setup_text(const std::string& path, std::string& text) {
  // A single NUL byte anywhere refuses the whole file, on top of whatever read_text_file itself
  // refuses.
  if (!read_text_file(path, text, kMaxSetupBytes)) return false;
  return text.find('\0') == std::string::npos;
}

// Appends ".json" only when the last path component has no dot. For "Setups/a.b/name" the dot (8)
// lies before the slash (10), so the result is "Setups/a.b/name.json"; "take.txt" stays as it is.
std::string with_json_extension(std::string path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) path += ".json";
  return path;
}

// Binary snapshot records: a tag, a version and the size of what follows, then the record's keys in
// the text form of setups.
constexpr uint32_t kSnapshotVersion = 1;
// Each record kind has its own tag; SnapshotReader::Record refuses any record whose four bytes
// differ, so records must come in the order Load expects.
constexpr char kSourceTag[4] = {'T', 'V', 'S', 'R'};
constexpr char kMainTag[4] = {'T', 'V', 'M', 'W'};
constexpr char kAnnotationTag[4] = {'T', 'V', 'I', 'M'};

// Appends the value's raw bytes in the machine's own byte order; SnapshotReader reads them back
// the same way with memcpy.
template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Record layout: 4 tag bytes, a uint32 version, a uint32 body length, then the body. A 10-byte
// body gives a 22-byte record.
void put_record(std::string& out, const char (&tag)[4], const std::string& body) {
  out.append(tag, 4);
  put<uint32_t>(out, kSnapshotVersion);
  put<uint32_t>(out, static_cast<uint32_t>(body.size()));
  out += body;
}

// A cursor over the snapshot bytes. Every read first checks the request against the bytes left, so
// a short or truncated file makes a read return false instead of running past the end.
class SnapshotReader {
 public:
  explicit SnapshotReader(const std::string& data) : data_(data) {}
  bool Int(int32_t& v) { return Take(&v, sizeof v); }
  // Fails on a wrong tag, a version other than kSnapshotVersion, a length larger than what
  // remains, or a body that is not one JSON object. The cursor may have moved on a failure, but
  // every caller then abandons the load.
  bool Record(const char (&tag)[4], JsonDoc& doc) {
    char got[4];
    uint32_t version = 0, size = 0;
    // The length test is written as data_.size() - at_, which cannot wrap because at_ only ever
    // grows by amounts already checked against the bytes left.
    if (!Take(got, 4) || std::memcmp(got, tag, 4) != 0 || !Take(&version, 4) || version != kSnapshotVersion ||
        !Take(&size, 4) || size > data_.size() - at_)
      return false;
    const std::string body = data_.substr(at_, size);
    at_ += size;
    return parse_json_text(body, doc) == JsonReadStatus::Ok && cJSON_IsObject(doc.get());
  }
  bool Bytes(std::vector<unsigned char>& out, size_t n) {
    if (n > data_.size() - at_) return false;
    out.assign(data_.begin() + static_cast<long>(at_), data_.begin() + static_cast<long>(at_ + n));
    at_ += n;
    return true;
  }

 private:
  // at_ never passes data_.size(), which keeps the subtraction in the bound check non-negative.
  bool Take(void* p, size_t n) {
    if (n > data_.size() - at_) return false;
    std::memcpy(p, data_.data() + at_, n);
    at_ += n;
    return true;
  }
  // A reference, not a copy: the string has to outlive the reader, as Load's local data does.
  const std::string& data_;
  size_t at_ = 0;
};

}  // namespace

// What the key tables need from the window while a setup is written or read.
class SetupGlue : public SetupRecords, public SourceRecordHooks {
 public:
  // Handed to the key tables as the SetupRecords and SourceRecordHooks implementation. It forwards
  // microphone, shape, camera, plugin and sub-window records to the window, and holds back records
  // that need sources which do not exist yet.
  explicit SetupGlue(MyWin& w) : w_(w) {}

  // Without an audio system there are no microphones to count, write or read.
  int MicrophoneCount() override { return w_.audio_ ? w_.audio_->CountMics() : 0; }
  void WriteMicrophones(JsonWriter& out) override {
    if (w_.audio_) w_.audio_->SaveMicrophonesAsJSON(out);
  }
  void ReadMicrophones(const cJSON* array) override {
    if (w_.audio_) w_.audio_->ParseJSONMicrophones(array);
  }

  // Counts the same shapes WriteShapes writes: every shape on every source that is present.
  int ShapeCount() override {
    int n = 0;
    for (int i = 0; i < w_.sources_.Count(); ++i)
      if (Camera* c = w_.sources_.At(i)) n += static_cast<int>(c->shapes.size());
    return n;
  }
  void WriteShapes(JsonWriter& out) override {
    for (int i = 0; i < w_.sources_.Count(); ++i) {
      Camera* c = w_.sources_.At(i);
      if (!c) continue;
      for (ShapeRectangle& shape : c->shapes) {
        // Each shape is saved with its host's position in the source table, which
        // PlacePendingShapes maps back through sources_.At.
        ShapeRecord record{&shape, i};
        write_shape_record(out, record);
      }
    }
  }
  // Shapes are read before the sources they lie on: they wait until the sources exist.
  void ReadShapes(const cJSON* array, int count) override {
    // Drops any shapes left from an earlier read, so each read starts empty.
    pending_shapes_.clear();
    if (!array || count <= 0) return;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array) {
      // Stops at whichever is smaller, the file's count or kMaxShapes. With a count of 5, a sixth
      // array item is ignored.
      if (static_cast<int>(pending_shapes_.size()) >= std::min(count, kMaxShapes)) break;
      ShapeRectangle shape;
      ShapeRecord record{&shape, 0};
      // An item that is not an object is still queued, as a default shape with slot 0.
      if (cJSON_IsObject(item)) read_shape_record(item, record);
      pending_shapes_.emplace_back(record.source_slot, std::move(shape));
    }
  }
  void PlacePendingShapes() {
    // A slot with no source there falls back to source 0. When source 0 is missing as well, the
    // shape is dropped; otherwise its host_id is set to the host's id.
    for (auto& [slot, shape] : pending_shapes_) {
      Camera* host = w_.sources_.At(slot);
      if (!host) host = w_.sources_.At(0);
      if (!host) continue;
      shape.host_id = host->id;
      host->shapes.push_back(std::move(shape));
    }
    pending_shapes_.clear();
  }

  void WriteCameras(JsonWriter& out) override {
    for (int i = 0; i < w_.sources_.Count(); ++i) {
      Camera* c = w_.sources_.At(i);
      if (!c) continue;
      SourceSubjects subjects{c, this};
      write_source_record(out, subjects);
    }
  }
  // Every array item counts against kMaxSetupSources, objects or not. With 130 items, only the
  // first 128 are looked at. Sub-windows are made after the loop, once all sources exist.
  void ReadCameras(const cJSON* array) override {
    int n = 0;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array) {
      if (n++ >= kMaxSetupSources) break;
      if (cJSON_IsObject(item)) w_.ParseJSONCamera(item, nullptr, *this);
    }
    PlacePendingImageWindows();
  }

  void SetFilters(Camera& camera, const std::vector<std::string>& names) override {
    w_.ApplyBuiltInFilters(&camera, names);
  }
  void SetFilterPlugins(Camera& camera, const std::vector<std::string>& names) override {
    // Labels are the names with "filter_" removed: "filter_blur" becomes "blur", and a name
    // without the prefix is passed through unchanged.
    static const std::string kPrefix = "filter_";
    std::vector<std::string> labels;
    for (const std::string& name : names)
      labels.push_back(name.compare(0, kPrefix.size(), kPrefix) == 0 ? name.substr(kPrefix.size()) : name);
    std::vector<std::pair<std::string, FilterFn>> list;
    // Only the plugins resolve_chosen_plugins finds in the filter registry are kept, at most
    // kMaxChosenPlugins of them. The swap replaces the camera's whole list.
    for (ResolvedPlugin& found :
         resolve_chosen_plugins(plugin_registries().entries(PluginKind::Filter), kPrefix, labels, kMaxChosenPlugins))
      list.emplace_back(std::move(found.name), reinterpret_cast<FilterFn>(found.function));
    camera.filter_plugins.swap(list);
  }
  // Returns -1 when there is no audio system, so "nothing to say" is told apart from zero bound
  // sources.
  int BoundCount(const Camera& camera) override { return w_.audio_ ? w_.audio_->BoundCount(&camera) : -1; }
  std::vector<std::string> BoundNames(const Camera& camera) override {
    return w_.audio_ ? w_.audio_->BoundNames(&camera) : std::vector<std::string>();
  }
  void SetBound(Camera& camera, const std::vector<std::string>& names) override {
    if (w_.audio_) w_.audio_->SetBound(&camera, names);
  }

  // Each window is saved with the path of the source it shows. If that source's id is no longer
  // found, the path stays empty, and MakeImageWindows skips that record when it is read back.
  void WriteImageWindows(JsonWriter& out, Camera& camera) override {
    for (auto& window : camera.sub_windows) {
      if (!window) continue;
      SubWindowRecord record;
      record.window = window.get();
      if (const Camera* shown = w_.sources_.FindById(window->source_id)) {
        record.source_path = shown->path;
        record.source_orig_path = shown->original_path;
      }
      write_sub_window_record(out, record);
    }
  }
  // Sub-windows may show sources listed after their own: they are made once every source exists.
  void ReadImageWindows(const cJSON* array, int count, Camera& camera) override {
    // Holds pointers into the cJSON document, so PlacePendingImageWindows must run while that
    // document is still alive. ReadCameras, LoadJSONCamera and Load each call it before their
    // document goes.
    pending_windows_.push_back({camera.id, array, count});
  }
  void PlacePendingImageWindows() {
    std::vector<PendingWindows> pending;
    // Taking the list out empties it first, so a second call makes no window twice.
    pending.swap(pending_windows_);
    // A camera removed since its record was read is no longer found by id, and its windows are
    // skipped.
    for (const PendingWindows& p : pending)
      if (Camera* camera = w_.sources_.FindById(p.camera_id)) MakeImageWindows(p.array, p.count, *camera);
  }
  void MakeImageWindows(const cJSON* array, int count, Camera& camera) {
    int n = 0;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array) {
      // At most min(count, kSubWindowSlots) items, with non-object items counted too.
      if (n++ >= std::min(count, kSubWindowSlots)) break;
      if (!cJSON_IsObject(item)) continue;
      std::string path, orig;
      read_sub_window_source(item, path, orig);
      if (path.empty()) continue;
      // An open source with that path is reused. Otherwise the original path, when one was saved,
      // is opened at the preferred size with font size 32.
      Camera* source = w_.FindCameraByPath(path);
      if (!source) {
        const int slot = w_.SetupCamera(orig.empty() ? path : orig, "", w_.settings_.preferred_width,
                                        w_.settings_.preferred_height, 32, "", kStartBackground, kStartText, 0);
        source = w_.sources_.At(slot);
      }
      if (!source) {
        w_.SetErrorMessage("Cannot Open Camera", 3);
        continue;
      }
      double x = 0, y = 0, width = 0, height = 0;
      read_sub_window_geometry(item, x, y, width, height);
      const cv::Point2d at(x, y);
      // The window is placed at the saved position; a negative index means none was added, and the
      // record is skipped.
      const int index = camera.AddImageWindow(source, &at);
      if (index < 0) continue;
      SubWindowState& window = *camera.sub_windows[static_cast<size_t>(index)];
      // The saved size is applied only when both width and height are positive; otherwise
      // AddImageWindow's size stays.
      if (width > 0 && height > 0) {
        window.width = width;
        window.height = height;
      }
      SubWindowRecord record;
      record.window = &window;
      // The record's remaining fields are read into the new window.
      read_sub_window_record(item, record);
    }
  }

 private:
  MyWin& w_;
  std::vector<std::pair<int, ShapeRectangle>> pending_shapes_;
  struct PendingWindows {
    int camera_id;
    const cJSON* array;  // inside the document being read
    int count;
  };
  std::vector<PendingWindows> pending_windows_;
};

// Copies live window state into the members the key tables read. exit_timer is the time to the
// deadline in whole seconds, rounded up: 2,500,000 us left gives (2,500,000 + 999,999) / 1,000,000
// = 3. A past deadline gives 0 through the max, and no deadline also gives 0.
MainSubjects MyWin::SetupSubjects() {
  original_w = start_width_ > 0 ? start_width_ : w();
  original_h = start_height_ > 0 ? start_height_ : h();
  exit_timer = exit_deadline_us_ ? std::max<long long>(0, (exit_deadline_us_ - monotonic_us() + 999999) / 1000000) : 0;
  image_origin_x = picture_x_;
  image_origin_y = picture_y_;
  streaming = streaming_kind_;
  static const int fonts = Fl::set_fonts(nullptr);  // enumerated once: the list does not change
  number_of_fonts = fonts;
  microphone_count = audio_ ? audio_->CountMics() : 0;
  audio_thumbnail_count = microphone_count;
  // Every pointer refers to this window's own members; callers that need records set s.records
  // themselves.
  MainSubjects s;
  s.start = &settings_;
  s.win = this;
  s.gui = &gui_;
  s.audio = audio_ ? &audio_->settings : nullptr;
  s.timestamp = &timestamp_;
  s.pip = &pip_settings_;
  s.outputs = &output_paths_;
  s.codecs = &codecs_;
  s.transition = &transition_choice_.kind;
  return s;
}

std::string MyWin::SetupText() {
  SetupGlue glue(*this);
  MainSubjects subjects = SetupSubjects();
  subjects.records = &glue;
  JsonWriter out;
  // The same setup_kept_ is passed when reading, so writing and reading share it.
  write_entries(out, main_file_keys(0), subjects, &setup_kept_);
  return out.Finish();
}

bool MyWin::SaveSetup(const std::string& path) {
  if (!write_settings_file(path, SetupText())) {
    SetErrorMessage("Error: Unable to open file.", 3);
    return false;
  }
  return true;
}

// mkdir's result is ignored, so an existing folder is no obstacle; ".json" is added only to a name
// without an extension.
void MyWin::SaveSetup() {
  ::mkdir("./Setups", 0755);
  const std::string path = ask_file("Select a setup file", "*.json", "./Setups/sample.json", false);
  if (!path.empty()) SaveSetup(with_json_extension(path));
}

void MyWin::LoadSetup() {
  ::mkdir("./Setups", 0755);
  const std::string path = ask_file("Select a setup file,", "*.json", "./Setups", false);
  if (!path.empty()) LoadSetup(path);
}

bool MyWin::LoadSetup(const std::string& path) {
  std::string text;
  if (!read_setup_text(path, text)) {
    std::fprintf(stderr, "Error: Setup \"%s\" cannot be read.\n", path.c_str());
    SetErrorMessage("Error: Setup not loaded.", 3);
    return false;
  }
  return ParseJSON(text);
}

// Every check on the text comes before TakeDownSetup, so a file that does not parse leaves the
// running set-up untouched.
bool MyWin::ParseJSON(const std::string& text) {
  JsonDoc doc;
  if (parse_json_text(text, doc) != JsonReadStatus::Ok || !cJSON_IsObject(doc.get())) {
    // The stderr line is printed only when something parsed; the on-screen message is shown in
    // every failure case.
    if (doc) std::fprintf(stderr, "Error: A setup holds one JSON object.\n");
    SetErrorMessage("Error: Setup not loaded.", 3);
    return false;
  }
  // Taken before TakeDownSetup removes the timeout, so SetupLoaded knows whether to add it back.
  const bool timer_running = Fl::has_timeout(my_window_cb, this);
  std::vector<std::string> names;
  const cJSON* mics = cJSON_GetObjectItemCaseSensitive(doc.get(), kMicrophonesKey);
  if (cJSON_IsArray(mics))
    for (const MicrophoneSettings& m : read_microphones(mics)) names.push_back(m.name);
  // With no microphone array in the file, names is null, and only the sound format decides.
  const bool keep_audio = AudioStaysFor(doc.get(), cJSON_IsArray(mics) ? &names : nullptr);
  TakeDownSetup(keep_audio);
  SetupGlue glue(*this);
  MainSubjects subjects = SetupSubjects();
  subjects.records = &glue;
  read_entries(doc.get(), main_file_keys(0), subjects, &setup_kept_);
  // Runs after read_entries has made every source, so shapes can find their hosts.
  glue.PlacePendingShapes();
  SetupLoaded(timer_running, keep_audio);
  return true;
}

// Reads the file's audio keys into a copy of the present settings, so a key the file lacks keeps
// its present value. Rate and channel count must both match. When names are given, the present
// microphone names must also be equal in content and order: present ["a","b"] against file
// ["b","a"] gives false, and the audio sources are dropped.
bool MyWin::AudioStaysFor(const cJSON* main, const std::vector<std::string>* names) {
  if (!audio_) return false;
  // The sound format the file asks for, read as the table reads it, must be the present one.
  AudioSettings wanted = audio_->settings;
  MainSubjects only_audio;
  only_audio.audio = &wanted;
  read_entries(main, main_file_keys(kAudioFile), only_audio, nullptr);
  if (wanted.sample_rate != audio_->settings.sample_rate || wanted.channels != audio_->settings.channels) return false;
  if (!names) return true;
  std::vector<std::string> present;
  for (const MicrophoneSettings& m : audio_->MicrophoneSettingsList()) present.push_back(m.name);
  return present == *names;
}

void MyWin::TakeDownSetup(bool keep_audio) {
  // SetupLoaded adds the timeout back only when it was running or start-up is over.
  Fl::remove_timeout(my_window_cb, this);
  // Every recording stops and its files are finished before anything they use goes.
  RecordingFullStop();
  CloseBufferedStreams();
  recording_source_id_ = -1;
  // The mixer's threads end before the audio sources they read go. Sources the file names again, in
  // the same format, stay open: their records are applied to them (opening sound devices costs seconds).
  if (audio_ && !keep_audio) audio_->DropAll();
  standalone_.clear();
  // Every capture thread is asked to stop first, so that no source waits for another's.
  for (int i = 0; i < sources_.Count(); ++i)
    if (Camera* c = sources_.At(i)) c->StopCaptureThread();
  // Sources go from the last slot down. Each slot is cleared before its source is deleted, and the
  // table is compressed afterwards.
  while (sources_.Count() > 0) {
    Camera* c = sources_.At(sources_.Count() - 1);
    sources_.ClearSlot(sources_.Count() - 1);
    delete_source(sources_, c);
    sources_.Compress();
  }
  sources_.Clear();
  sources_.displayed = 0;
  RestartFrameRateMeasurement();
}

// Applies what the new setup asks of the window, starts sources saved armed, then shows source 0
// when one exists.
void MyWin::SetupLoaded(bool timer_running, bool audio_kept) {
  transition_.kind = transition_choice_.kind;
  PtzSettingsLoaded();
  if (desktop_) desktop_->area = settings_.desktop_area;
  Fl_Tooltip::enable(gui_.use_tooltips == 1);
  // With sound on and no audio source left, the devices are scanned again.
  if (audio_ && !audio_kept && settings_.audio && audio_->CountMics() == 0) audio_->Rescan();
  for (int i = 0; i < sources_.Count(); ++i) {
    Camera* c = sources_.At(i);
    if (!c) continue;
    c->TextChanged();
    // armed is cleared before RecordOn, so each armed source is started once.
    if (c->armed) {
      c->armed = 0;
      RecordOn(c);
    }
  }
  RefreshThumbnails();
  if (sources_.At(0)) DisplayCamera(0);
  ShowButtons();
  RefreshVideoSettings();
  // During start-up with no timeout running, none is added here.
  if (timer_running || !starting_up_) Fl::add_timeout(0.1, my_window_cb, this);
  redraw();
}

// An existing source is kept only when the record's width and height match its own. Otherwise it
// is removed and reopened under its own path and alias at the record's size: a 1280x720 source
// given a 1920x1080 record comes back at 1920x1080. A font size of zero or less becomes 32.
// Returns null when no source could be opened.
Camera* MyWin::ParseJSONCamera(const cJSON* record, Camera* existing, SetupGlue& glue) {
  const SourceCreation c = read_source_creation(record);
  Camera* camera = nullptr;
  if (existing && existing->width == c.width && existing->height == c.height) {
    camera = existing;
  } else {
    std::string path = c.path, alias = c.alias;
    if (existing) {
      path = existing->path;
      alias = existing->alias;
      RemoveCamera(existing);
    }
    const RgbaColor white{255, 255, 255, 255};
    const int slot = SetupCamera(path, alias, c.width, c.height, c.font_size > 0 ? c.font_size : 32, "", white,
                                 white, 0);
    camera = sources_.At(slot);
    if (!camera) {
      SetErrorMessage("Cannot Open Camera", 3);
      return nullptr;
    }
  }
  SourceSubjects subjects{camera, &glue};
  read_source_record(record, subjects);
  camera->TextChanged();
  return camera;
}

// Returns the slot of the loaded source, or -1 when the file is refused or no source could be
// opened.
int MyWin::LoadJSONCamera(const std::string& path, Camera* existing) {
  std::string text;
  JsonDoc doc;
  if (!read_setup_text(path, text) || parse_json_text(text, doc) != JsonReadStatus::Ok ||
      !cJSON_IsObject(doc.get())) {
    SetErrorMessage("Error: Camera not loaded.", 3);
    return -1;
  }
  SetupGlue glue(*this);
  Camera* camera = ParseJSONCamera(doc.get(), existing, glue);
  if (!camera) return -1;
  // The camera's sub-windows are made here, while doc is still alive.
  glue.PlacePendingImageWindows();
  if (camera->armed) {
    camera->armed = 0;
    RecordOn(camera);
  }
  RefreshThumbnails();
  return camera->slot;
}

// Saves the displayed source; returns false when no source is displayed.
bool MyWin::SaveCamera(const std::string& path) {
  Camera* camera = sources_.At(sources_.displayed);
  if (!camera) return false;
  SetupGlue glue(*this);
  SourceSubjects subjects{camera, &glue};
  JsonWriter out;
  write_entries(out, source_keys(), subjects, &camera->setup_kept);
  if (!write_settings_file(path, out.Finish())) {
    SetErrorMessage("Error: File did not open.", 3);
    return false;
  }
  return true;
}

void MyWin::SaveCamera() {
  if (!sources_.At(sources_.displayed)) return;
  ::mkdir("./Cameras", 0755);
  const std::string path = ask_file("Select a camera file", "*.json", "./Cameras/sample.json", false);
  if (!path.empty()) SaveCamera(with_json_extension(path));
}

bool MyWin::LoadCamera(const std::string& path) {
  const int slot = LoadJSONCamera(path, nullptr);
  if (slot < 0) return false;
  DisplayCamera(slot);
  return true;
}

void MyWin::LoadCamera() {
  ::mkdir("./Cameras", 0755);
  const std::string path = ask_file("Select a camera file", "*.json", "./Cameras/*", false);
  if (!path.empty()) LoadCamera(path);
}

// Text whose first non-blank character is '{' is read again as a JSON setup; anything else goes to
// the snapshot reader. An empty file goes that way too and is refused there, because no source
// count can be read.
bool MyWin::LoadStartFile(const std::string& path) {
  std::string text;
  if (!read_text_file(path, text, kMaxSetupBytes)) {
    std::fprintf(stderr, "Error: Setup \"%s\" cannot be read.\n", path.c_str());
    SetErrorMessage("Error: Setup not loaded.", 3);
    return false;
  }
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '{') return LoadSetup(path);
  return Load(path);
}

// Layout: an int32 source count; for each source, its record and an int32 annotation count; an
// int32 microphone count and each microphone's fixed-size bytes and plugin names; then the main
// record.
bool MyWin::SaveSnapshot(const std::string& path) {
  SetupGlue glue(*this);
  std::string out;
  put<int32_t>(out, sources_.Count());
  for (int i = 0; i < sources_.Count(); ++i) {
    Camera* c = sources_.At(i);
    if (!c) continue;
    SourceSubjects subjects{c, &glue};
    JsonWriter record;
    write_entries(record, source_keys(), subjects, nullptr);
    put_record(out, kSourceTag, record.Finish());
    // No annotations are written, so Load always reads a count of zero from files saved here.
    put<int32_t>(out, 0);  // annotations
  }
  std::vector<MicrophoneSettings> mics = audio_ ? audio_->MicrophoneSettingsList() : std::vector<MicrophoneSettings>();
  put<int32_t>(out, static_cast<int32_t>(mics.size()));
  for (const MicrophoneSettings& mic : mics) {
    const std::vector<unsigned char> record = encode_microphone_record(mic);
    const std::vector<unsigned char> names = encode_plugin_name_fields(mic.filter_plugin_names);
    out.append(record.begin(), record.end());
    out.append(names.begin(), names.end());
  }
  MainSubjects subjects = SetupSubjects();
  JsonWriter main;
  write_entries(main, main_file_keys(0), subjects, nullptr);
  put_record(out, kMainTag, main.Finish());
  if (!write_file_atomically(path, out)) {
    std::fprintf(stderr, "Error: Cannot write %s.\n", path.c_str());
    return false;
  }
  return true;
}

bool MyWin::Load(const std::string& path) {
  std::string data;
  auto refuse = [&](const char* why) {
    std::fprintf(stderr, "Error: Snapshot \"%s\" not loaded: %s.\n", path.c_str(), why);
    SetErrorMessage("Error: Setup not loaded.", 3);
    return false;
  };
  if (!read_text_file(path, data, kMaxSetupBytes)) return refuse("it cannot be read");
  // Everything is read and checked before the running set-up is touched.
  SnapshotReader in(data);
  int32_t count = 0;
  // Counts outside 0 to kMaxSetupSources are refused before any vector is sized.
  if (!in.Int(count) || count < 0 || count > kMaxSetupSources) return refuse("bad source count");
  std::vector<JsonDoc> sources(static_cast<size_t>(count));
  for (JsonDoc& doc : sources) {
    int32_t annotations = 0;
    // At most 1024 annotation records per source; each is read, checked and thrown away.
    if (!in.Record(kSourceTag, doc) || !in.Int(annotations) || annotations < 0 || annotations > 1024)
      return refuse("bad source record");
    for (int32_t k = 0; k < annotations; ++k) {
      JsonDoc skipped;
      if (!in.Record(kAnnotationTag, skipped)) return refuse("bad annotation record");
    }
  }
  int32_t mic_count = 0;
  if (!in.Int(mic_count) || mic_count < 0 || mic_count > kMaxSetupSources) return refuse("bad audio source count");
  std::vector<MicrophoneSettings> mics(static_cast<size_t>(mic_count));
  for (MicrophoneSettings& mic : mics) {
    std::vector<unsigned char> record, names;
    // Each microphone takes exactly kMicRecordSize bytes plus kMicPluginNameCount name fields of
    // kMicPluginNameSize bytes each.
    if (!in.Bytes(record, kMicRecordSize) || !in.Bytes(names, kMicPluginNameCount * kMicPluginNameSize))
      return refuse("short audio source record");
    decode_microphone_record(record.data(), mic);
    mic.filter_plugin_names = decode_plugin_name_fields(names.data());
  }
  JsonDoc main;
  if (!in.Record(kMainTag, main)) return refuse("bad main record");

  const bool timer_running = Fl::has_timeout(my_window_cb, this);
  std::vector<std::string> names;
  for (const MicrophoneSettings& mic : mics) names.push_back(mic.name);
  const bool keep_audio = AudioStaysFor(main.get(), &names);
  TakeDownSetup(keep_audio);
  SetupGlue glue(*this);
  // The sources come straight from their records, so the camera list in the main record is not
  // used, and each sub-window is made after every source exists.
  for (const JsonDoc& doc : sources) ParseJSONCamera(doc.get(), nullptr, glue);
  glue.PlacePendingImageWindows();
  if (audio_)
    for (const MicrophoneSettings& mic : mics) audio_->ApplyMicrophone(mic, audio_->CountMics());
  MainSubjects subjects = SetupSubjects();
  // The sources and audio sources came from their records: the main record's lists of them are not read.
  read_entries(main.get(), main_file_keys(0), subjects, nullptr);
  SetupLoaded(timer_running, keep_audio);
  return true;
}
