// Frame dump: raw video records to PNG files, one buffer reused for every record.
#include "output/frame_dump.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "output/raw_video.h"

// Turns each status into the sentence shown to the user; "unknown" covers any value outside the
// enumeration.
const char* dump_status_text(DumpStatus status) {
  switch (status) {
    case DumpStatus::ok: return "frames dumped";
    case DumpStatus::no_file: return "the raw video file cannot be opened";
    case DumpStatus::bad_header: return "the raw video file has no valid header";
    case DumpStatus::no_frames: return "the raw video file holds no complete frame";
    case DumpStatus::directory_failed: return "the dump directory cannot be created";
    case DumpStatus::write_failed: return "a picture file cannot be written";
  }
  return "unknown";
}

std::string frame_dump_directory_name(const std::tm& t) {
  char name[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets; every field is zero-padded,
  // so the names sort in time order.
  std::snprintf(name, sizeof name, "FrameDump_%04d_%02d_%02d_%02d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return name;
}

namespace {

bool make_directory(const std::string& path) {
  // A path that already exists is accepted only when it is a directory; errno is read before stat
  // can change it, because && evaluates left to right.
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

DumpResult dump_frames(const std::string& raw_path, const std::string& parent_dir, const std::tm& local_time,
                       const std::function<void(int64_t)>& progress) {
  DumpResult result;
  const UniqueFd fd(::open(raw_path.c_str(), O_RDONLY | O_CLOEXEC));
  // result still carries its default status here, no_file.
  if (!fd.valid()) return result;
  RawVideoHeader header;
  if (read_video_header(fd.get(), &header) != RawStatus::ok) {
    result.status = DumpStatus::bad_header;
    return result;
  }
  // A file with a valid header but no complete record stops here, before any directory is made.
  const RawVideoInfo info = inspect_raw_video(fd.get());
  if (info.records == 0) {
    result.status = DumpStatus::no_frames;
    result.incomplete_tail = info.trailing_bytes > 0;
    return result;
  }

  std::string directory = frame_dump_directory_name(local_time);
  if (!parent_dir.empty()) directory = parent_dir + "/" + directory;
  if (!make_directory(directory)) {
    result.status = DumpStatus::directory_failed;
    return result;
  }
  result.directory = directory;

  // Three channels give a three-channel matrix; any other channel count is read as four.
  const int type = header.channels == 3 ? CV_8UC3 : CV_8UC4;
  cv::Mat pixels(header.height, header.width, type);
  cv::Mat bgr;  // three-channel records are red, green, blue; PNG writing wants blue first
  char name[32];
  result.status = DumpStatus::ok;
  // The one pixels buffer is refilled by every read, and the loop runs until the first read that
  // is not ok.
  for (int64_t n = 0;; ++n) {
    int64_t timestamp = 0;
    const RawStatus s = read_frame(fd.get(), pixels.data, header.frame_bytes(), &timestamp);
    if (s != RawStatus::ok) {
      // Only a truncated record marks the tail as incomplete; any other non-ok status ends the
      // loop without doing so.
      result.incomplete_tail = s == RawStatus::truncated;
      break;
    }
    // n = 7 gives "/frame_000007.png", which is appended to the directory path.
    std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(n));
    bool written = false;
    // OpenCV may throw here instead of returning false; either way the loop stops with
    // write_failed, and frames keeps the count already written.
    try {
      if (header.channels == 3) {
        cv::cvtColor(pixels, bgr, cv::COLOR_RGB2BGR);
        written = cv::imwrite(directory + name, bgr);
      } else {
        written = cv::imwrite(directory + name, pixels);
      }
    } catch (const cv::Exception&) {
      written = false;
    }
    if (!written) {
      result.status = DumpStatus::write_failed;
      break;
    }
    ++result.frames;
    if (progress) progress(result.frames);
  }
  return result;
}
