// Slideshow sources: pictures named by a list file (each with its display time) or found in a
// directory, decoded on a worker so that a large picture never holds up the frame cycle.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "sources/source_feed.h"

class Camera;

constexpr size_t kMaxSlideshowPictures = 1024;
constexpr size_t kMaxSlideshowLine = 4095;
constexpr double kDefaultSlideSeconds = 5.0;

// A list file line "PICTURE[:SECONDS]": the picture and how long it shows (5 s unless above 0).
void parse_slideshow_line(const std::string& line, std::string* picture, double* seconds);
// The regular files of `directory` not starting with ".", in alphabetical order, at most 1024, with
// the directory in front.
std::vector<std::string> slideshow_directory(const std::string& directory);
// A picture file as RGBA (3 channels and grey get alpha 255), scaled down to fit inside `fit_w` x
// `fit_h` when it is larger (0: as it is); empty when it cannot be read.
cv::Mat read_slideshow_picture(const std::string& file, int fit_w = 0, int fit_h = 0);

class SlideshowFeed : public SourceFeed {
 public:
  // Starts the worker for a directory or a list file; null with the reason in `error` when the list
  // file cannot be opened.
  // Pictures larger than `fit_w` x `fit_h` are scaled down to fit on the worker, so that the frame
  // cycle never handles more than the production needs.
  static std::unique_ptr<SlideshowFeed> Start(const std::string& name, int fit_w, int fit_h, std::string* error);
  ~SlideshowFeed() override;
  // Swaps the newest picture into `rgba` when one arrived since the last call.
  bool Take(cv::Mat& rgba);

  struct Shared;

 private:
  SlideshowFeed() = default;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

bool create_slideshow_source(Camera& camera);
void acquire_slideshow(Camera& camera);
