// Frame-file sources ("sff://"): another program writes pictures into a file with a small header and
// raises a flag; a reader thread takes each one and lowers the flag.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "sources/source_feed.h"

struct CaptureDevice;
class Camera;
namespace cv {
class Mat;
}

constexpr int kFrameFileHeaderBytes = 16;
constexpr int kMaxFrameFileSide = 16384;

// The header at the start of a frame file, all 32-bit in the machine's byte order.
struct FrameFileHeader {
  int32_t ready, width, height, channels;
};
// The number of pixel bytes the header announces when it can be taken from a file of `file_size`
// bytes (sides 1..16384, 3 or 4 channels, every pixel inside the file); 0 otherwise.
int64_t frame_file_pixel_bytes(const FrameFileHeader& header, int64_t file_size);

class FrameFileFeed : public SourceFeed {
 public:
  // Opens the file for reading and writing and starts the reader; null when it cannot be opened.
  static std::unique_ptr<FrameFileFeed> Open(const std::string& path);
  ~FrameFileFeed() override;
  // Swaps the newest picture (RGBA) into `rgba` when one arrived since the last call.
  bool Take(cv::Mat& rgba);

  struct Shared;

 private:
  FrameFileFeed() = default;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

bool create_frame_file_source(Camera& camera);
void acquire_frame_file(Camera& camera);
