// Key tables of a setup's source record (also the whole of a camera file) and of the records nested in
// it or beside it: sub-windows ("Image Window"), scene animations ("Matrix State") and shapes.
#pragma once
#include <string>
#include <vector>

#include "settings/key_table.h"

class Camera;
struct SubWindowState;
struct MatrixState;
struct ShapeRectangle;

// What needs the main window while a source record is written or read.
class SourceRecordHooks {
 public:
  virtual ~SourceRecordHooks() = default;
  virtual void SetFilters(Camera& camera, const std::vector<std::string>& names) = 0;
  virtual void SetFilterPlugins(Camera& camera, const std::vector<std::string>& names) = 0;
  // -1 when the source has no binding, else the bound audio sources' names.
  virtual int BoundCount(const Camera& camera) = 0;
  virtual std::vector<std::string> BoundNames(const Camera& camera) = 0;
  virtual void SetBound(Camera& camera, const std::vector<std::string>& names) = 0;
  virtual void WriteImageWindows(JsonWriter& out, Camera& camera) = 0;
  virtual void ReadImageWindows(const cJSON* array, int count, Camera& camera) = 0;
};

struct SourceSubjects {
  Camera* camera = nullptr;
  SourceRecordHooks* hooks = nullptr;
};
using SourceKey = KeyEntry<SourceSubjects>;
const std::vector<const SourceKey*>& source_keys();

// What a source is created from, read before anything else; absent or mistyped values are empty or 0.
struct SourceCreation {
  std::string path, alias;
  int width = 0, height = 0, font_size = 0;
};
SourceCreation read_source_creation(const cJSON* record);

// A source record: every key, kept and unknown keys of the source included.
void write_source_record(JsonWriter& out, SourceSubjects& subjects);
// Applies the keys of `record` in the table's order (those that created the source excepted).
void read_source_record(const cJSON* record, SourceSubjects& subjects);

// A sub-window record: the window and the addresses of the source it shows.
struct SubWindowRecord {
  SubWindowState* window = nullptr;
  std::string source_path, source_orig_path;
};
void write_sub_window_record(JsonWriter& out, SubWindowRecord& record);
void read_sub_window_record(const cJSON* object, SubWindowRecord& record);
// The addresses of the source a sub-window record shows (absent or mistyped: empty).
void read_sub_window_source(const cJSON* object, std::string& path, std::string& orig_path);
// Where the record asks the window to be created ("dx", "dy", "dw", "dh"; absent counts as 0).
void read_sub_window_geometry(const cJSON* object, double& x, double& y, double& w, double& h);

void write_matrix_state_record(JsonWriter& out, MatrixState& state);
void read_matrix_state_record(const cJSON* object, MatrixState& state);

// A shape with the place of its source in the setup's "Cameras" list.
struct ShapeRecord {
  ShapeRectangle* shape = nullptr;
  int source_slot = 0;
};
void write_shape_record(JsonWriter& out, ShapeRecord& record);
void read_shape_record(const cJSON* object, ShapeRecord& record);
