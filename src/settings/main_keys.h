// The main window's key table: every key of a setup file's top level, and the keys the video,
// interface and audio settings files share with it (one entry each), bound to the plain settings
// structs the window keeps.
#pragma once
#include <vector>

#include "settings/key_table.h"

struct StartSettings;
struct WindowSettings;
struct GuiSettings;
struct AudioSettings;
struct TimestampSettings;
struct PipSettings;
struct OutputPath;
struct CodecChoice;

// The records of a setup that need the window's objects to be read: the main window implements them.
class SetupRecords {
 public:
  virtual ~SetupRecords() = default;
  virtual void WriteMicrophones(JsonWriter& out) = 0;
  virtual int MicrophoneCount() = 0;
  virtual void ReadMicrophones(const cJSON* array) = 0;
  virtual int ShapeCount() = 0;
  virtual void WriteShapes(JsonWriter& out) = 0;
  virtual void ReadShapes(const cJSON* array, int count) = 0;
  virtual void WriteCameras(JsonWriter& out) = 0;
  virtual void ReadCameras(const cJSON* array) = 0;
};

// What the entries bind to; a file reader or writer that only touches some of them leaves the others
// null (the audio settings file needs only `audio`).
struct MainSubjects {
  StartSettings* start = nullptr;
  WindowSettings* win = nullptr;
  GuiSettings* gui = nullptr;
  AudioSettings* audio = nullptr;
  TimestampSettings* timestamp = nullptr;
  PipSettings* pip = nullptr;
  std::vector<OutputPath>* outputs = nullptr;
  CodecChoice* codecs = nullptr;
  int* transition = nullptr;  // the kind of transition chosen
  SetupRecords* records = nullptr;
};

using MainKey = KeyEntry<MainSubjects>;
const std::vector<MainKey>& main_window_keys();

// The entries of one file: 0 for setups, else kVideoFile, kGuiFile or kAudioFile.
std::vector<const MainKey*> main_file_keys(unsigned file_flag);
