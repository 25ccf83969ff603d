// "Dump Frames": turns a raw video file into a directory of numbered PNG pictures, so that the
// frames of a buffered recording can be looked at one by one.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

enum class DumpStatus {
  ok,                // every complete record became a picture
  no_file,           // the raw file is missing or cannot be opened
  bad_header,        // the header is cut short or not a raw video header: no directory made
  no_frames,         // not one complete record: no directory made
  directory_failed,  // the dump directory cannot be made
  write_failed,      // a picture could not be written (the count says how many were)
};
const char* dump_status_text(DumpStatus status);

struct DumpResult {
  DumpStatus status = DumpStatus::no_file;
  int64_t frames = 0;          // pictures written
  bool incomplete_tail = false;  // the file ended inside a record (that record is left out)
  std::string directory;       // the directory made, empty when none
};

// "FrameDump_%04d_%02d_%02d_%02d_%02d_%02d" from a local date and time.
std::string frame_dump_directory_name(const std::tm& local_time);

// Reads `raw_path` and writes "frame_%06d.png" for each complete record into a new directory (mode
// 0777 under the umask) named from `local_time` inside `parent_dir`. Three-channel files are read as
// red, green, blue, four-channel files as blue, green, red, alpha. `progress`, when given, is told
// each picture written.
DumpResult dump_frames(const std::string& raw_path, const std::string& parent_dir, const std::tm& local_time,
                       const std::function<void(int64_t)>& progress = {});
