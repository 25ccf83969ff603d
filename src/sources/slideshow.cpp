// The slideshow worker: reads the next name, decodes the picture, hands it over and waits its display
// time (or until the source goes).
#include "sources/slideshow.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/reaper.h"
#include "sources/camera.h"
#include "sources/camera_host.h"

// State shared by the feed and its worker, owned through shared_ptr so that it outlives the feed
// while the worker winds down. The fields marked "protected by mutex" carry the stop request and
// the handover. `ended` is atomic so that the join predicate can read it without the lock.
struct SlideshowFeed::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;         // protected by mutex
  cv::Mat newest;            // protected by mutex
  bool fresh = false;        // protected by mutex
  std::atomic<bool> ended{false};
  std::vector<std::string> pictures;  // a directory's pictures; empty for a list file
  std::ifstream list;                 // the list file, used by the worker only
  std::string list_name;
  int fit_w = 0, fit_h = 0;
};

// Only the text before the first colon is the picture. "a.png:2.5" gives 2.5 s, while "a.png",
// "a.png:x" and "a.png:0" give the default 5 s.
void parse_slideshow_line(const std::string& line, std::string* picture, double* seconds) {
  const size_t colon = line.find(':');
  *picture = line.substr(0, colon);
  *seconds = kDefaultSlideSeconds;
  if (colon == std::string::npos) return;
  const std::string rest = line.substr(colon + 1);
  char* end = nullptr;
  const double value = std::strtod(rest.c_str(), &end);
  // strtod must consume something. Infinity, NaN, zero and negatives are refused, and so is
  // anything above a year (86400 × 365 = 31,536,000 s).
  if (end != rest.c_str() && std::isfinite(value) && value > 0 && value <= 86400.0 * 365) *seconds = value;
}

std::vector<std::string> slideshow_directory(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    // This also skips "." and "..".
    if (entry->d_name[0] == '.') continue;
    const std::string path = directory + "/" + entry->d_name;
    struct stat info;
    // stat follows symbolic links, so a link to a regular file is listed as well.
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(path);
  }
  closedir(dir);
  // readdir order is unspecified. Sorting before the cut makes the kept 1024 the alphabetically
  // first ones.
  std::sort(names.begin(), names.end());
  if (names.size() > kMaxSlideshowPictures) names.resize(kMaxSlideshowPictures);
  return names;
}

cv::Mat read_slideshow_picture(const std::string& file, int fit_w, int fit_h) {
  cv::Mat picture, rgba;
  try {
    picture = cv::imread(file, cv::IMREAD_UNCHANGED);
    // Only 8-bit pictures are accepted, so a 16-bit PNG reads as empty.
    if (picture.empty() || picture.depth() != CV_8U) return cv::Mat();
    if (fit_w > 0 && fit_h > 0 && (picture.cols > fit_w || picture.rows > fit_h)) {
      // For example, 4000×3000 fitted into 1920×1080 takes min(0.48, 0.36) = 0.36 and becomes
      // 1440×1080. max(1, …) keeps a very thin picture at least one pixel wide.
      const double scale = std::min(static_cast<double>(fit_w) / picture.cols, static_cast<double>(fit_h) / picture.rows);
      cv::Mat fitted;
      cv::resize(picture, fitted,
                 cv::Size(std::max(1, static_cast<int>(picture.cols * scale)), std::max(1, static_cast<int>(picture.rows * scale))),
                 0, 0, cv::INTER_AREA);
      picture = fitted;
    }
    // A 2-channel picture falls to the default case and reads as empty.
    switch (picture.channels()) {
      case 4: cv::cvtColor(picture, rgba, cv::COLOR_BGRA2RGBA); break;
      case 3: cv::cvtColor(picture, rgba, cv::COLOR_BGR2RGBA); break;
      case 1: cv::cvtColor(picture, rgba, cv::COLOR_GRAY2RGBA); break;
      default: return cv::Mat();
    }
  } catch (const cv::Exception&) {
    return cv::Mat();
  }
  return rgba;
}

namespace {

// The next list file line, at most kMaxSlideshowLine characters (the rest of a longer line is
// dropped); false at the end of the file.
bool next_line(std::ifstream& in, std::string* line) {
  line->clear();
  char c;
  bool any = false;
  while (in.get(c)) {
    any = true;
    if (c == '\n') break;
    if (line->size() < kMaxSlideshowLine) line->push_back(c);
  }
  // Strips the CR of CRLF files; the file is opened in binary mode so the CR arrives here.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  // A blank line still returns true with an empty line, which the worker skips.
  return any;
}

void run(std::shared_ptr<SlideshowFeed::Shared> shared) {
  // Decoding a large picture takes a core for a while: the frame cycle goes first.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
  // The first wait is short so the first picture appears soon after start.
  double wait_s = 0.1;
  size_t index = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      // Waiting under the predicate returns at once when stop is set and ignores spurious wakeups.
      shared->wake.wait_for(lock, std::chrono::duration<double>(wait_s), [&] { return shared->stop; });
      if (shared->stop) break;
    }
    std::string picture_name;
    // Reset for every picture; only a list line can change it. A skipped or unreadable entry still
    // waits this time.
    wait_s = kDefaultSlideSeconds;
    if (!shared->pictures.empty()) {
      picture_name = shared->pictures[index];
      index = (index + 1) % shared->pictures.size();
    } else {
      std::string line;
      if (!next_line(shared->list, &line)) {
        // The end: from the top again after the default time.
        shared->list.clear();
        shared->list.seekg(0);
        continue;
      }
      parse_slideshow_line(line, &picture_name, &wait_s);
    }
    // This happens for a blank line or one starting with ':'; for ":3" the next wait is 3 s.
    if (picture_name.empty()) continue;
    cv::Mat picture = read_slideshow_picture(picture_name, shared->fit_w, shared->fit_h);
    if (picture.empty()) {
      std::fprintf(stderr, "Warning: Slideshow picture \"%s\" cannot be read.\n", picture_name.c_str());
      continue;  // the previous picture stays
    }
    // Decoding ran without the lock, so Take is only held up for this move.
    std::lock_guard<std::mutex> lock(shared->mutex);
    // An untaken picture is replaced: only the newest is kept.
    shared->newest = std::move(picture);
    shared->fresh = true;
  }
  // Set after the loop so the destructor's join predicate knows the worker has finished.
  shared->ended = true;
}

}  // namespace

std::unique_ptr<SlideshowFeed> SlideshowFeed::Start(const std::string& name, int fit_w, int fit_h,
                                                    std::string* error) {
  auto shared = std::make_shared<Shared>();
  shared->fit_w = fit_w;
  shared->fit_h = fit_h;
  struct stat info;
  // Anything that is not a directory is treated as a list file.
  if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    shared->pictures = slideshow_directory(name);
    if (shared->pictures.empty()) {
      if (error) *error = "no pictures in " + name;
      return nullptr;
    }
  } else {
    shared->list.open(name, std::ios::binary);
    if (!shared->list) {
      // ENOENT stands in for an unset errno so the message always names a reason.
      if (error) *error = name + ": " + std::strerror(errno ? errno : ENOENT);
      return nullptr;
    }
  }
  std::unique_ptr<SlideshowFeed> feed(new SlideshowFeed);
  feed->shared_ = shared;
  // If the thread cannot start, the feed is still returned but never produces a picture. `ended`
  // lets the destructor's join predicate succeed.
  if (!start_thread(feed->thread_, [shared] { run(shared); })) shared->ended = true;
  return feed;
}

SlideshowFeed::~SlideshowFeed() {
  {
    // Setting stop under the mutex means the worker cannot miss it between its predicate check and
    // its wait.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->wake.notify_all();
  // A picture being decoded finishes first: the worker is joined off the frame cycle.
  std::shared_ptr<Shared> shared = shared_;
  join_later(std::move(thread_), [shared] { return shared->ended.load(); });
}

bool SlideshowFeed::Take(cv::Mat& rgba) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (!shared_->fresh) return false;
  // A swap hands the pixels over without a copy. The caller's old buffer lands in `newest` until
  // the next picture replaces it.
  std::swap(rgba, shared_->newest);
  shared_->fresh = false;
  return true;
}

bool create_slideshow_source(Camera& c) {
  std::string error;
  std::unique_ptr<SlideshowFeed> feed =
      SlideshowFeed::Start(c.address.argument, c.Host()->PreferredWidth(), c.Host()->PreferredHeight(), &error);
  if (!feed) {
    std::fprintf(stderr, "Error: Cannot open the slideshow %s\n", error.c_str());
    c.Host()->SetErrorMessage("Slideshow: " + error, 3);
    return false;
  }
  c.feed = std::move(feed);
  return true;
}

void acquire_slideshow(Camera& c) {
  auto* feed = static_cast<SlideshowFeed*>(c.feed.get());
  // A null feed counts as no new picture.
  c.TakeOwnPicture(feed && feed->Take(c.frame));
}
