// The part of a capture source that its capture thread uses: the device, the newest-frame hand-off
// and the thread's state. Shared between the source and its thread, so that a thread that does not
// stop in time can be let go without ever touching a deleted source.
#pragma once
#include <opencv2/core/mat.hpp>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace cv {
class VideoCapture;
}
class MediaDecoder;
class MediaPicture;

struct CaptureDevice {
  CaptureDevice();
  ~CaptureDevice();

  std::unique_ptr<cv::VideoCapture> capture;  // used only by the capture thread while it runs
  // A local media file decodes straight into RGBA through this instead (then `capture` is null).
  std::unique_ptr<MediaDecoder> media;
  std::atomic<bool> opened{false};            // set before the thread starts
  int width = 0, height = 0;                  // size of the disrupted-signal frame
  int frame_count = 0;                        // above 1 for a media file
  double media_fps = 0;                       // pacing of media files
  std::atomic<int> grab_pause_us{10000};

  std::mutex frame_mutex;
  cv::Mat newest;              // protected by frame_mutex
  bool newest_fresh = false;   // protected by frame_mutex
  bool newest_rgba = false;    // protected by frame_mutex: `newest` is RGBA, not blue-green-red(-alpha)
  // A media file's newest decoded picture, not converted yet (then it, not `newest`, is the fresh one).
  std::unique_ptr<MediaPicture> newest_picture;  // protected by frame_mutex
  bool newest_is_picture = false;                // protected by frame_mutex

  std::atomic<int> state{0};  // 0 no thread or stop requested, 1 running, -1 ended
  std::atomic<int> thread_frame_rate{0};

  // A picture size asked for by the interface ("Resize Capture"), applied by the capture thread
  // between two pictures (the device is used by one thread only) and answered with the size the
  // device then delivers.
  std::mutex size_mutex;
  std::condition_variable size_answered;
  cv::Size size_wanted;    // protected by size_mutex; empty when no request waits
  cv::Size size_reported;  // protected by size_mutex; empty until answered
  // Asks the device for `size` pictures (a buffer of 10, 60 a second) and returns the size it then
  // delivers; for the thread that uses `capture`.
  cv::Size ApplySize(cv::Size size);
  // Applies a waiting request; called by the capture thread.
  void ServeSizeRequest();

  // Swaps the newest frame into `out` when a fresh one is waiting; returns whether one was, and tells
  // in `rgba` whether it is in RGBA order (else blue-green-red, with alpha when it has 4 channels).
  // A fresh decoded picture goes into `picture` instead (`out` is left alone); without `picture` to
  // take it, it is dropped.
  bool Take(cv::Mat& out, bool* rgba = nullptr, MediaPicture* picture = nullptr);
  // Whether a picture was published and not taken yet.
  bool HasNewest();
  // Publishes `grabbed` as the newest frame; `grabbed` receives the older buffer for reuse.
  void Publish(cv::Mat& grabbed, bool rgba = false);
  // Publishes a decoded picture as the newest; `picture` receives the older one (or nothing).
  void Publish(MediaPicture& picture);
};

// The capture thread's loop; runs until the state leaves 1, then sets it to -1.
void capture_loop(std::shared_ptr<CaptureDevice> device);

// Draws the grey "Video signal disrupted" frame (BGRA) of the given size into `frame`.
void make_disrupted_frame(cv::Mat& frame, int width, int height);
