// The detection threads of the main window: one looks for motion and measures the light of every
// armed source that asks for it, one runs object recognition with the shared network. The frame cycle
// hands each such source its newest picture (copied into the source's own buffer; a newer picture
// replaces one not yet looked at) and takes the newest results, keyed by the source's id; nothing in
// the frame cycle waits for a detector.
#pragma once
#include <opencv2/core/mat.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/motion.h"

// What a source asks for with one picture.
struct DetectionJob {
  bool motion = false, light = false, objects = false;
  int min_area = 100;
  std::vector<cv::Point> interest;  // marked grid cells (column, row); empty: everywhere
  bool keep_motion_picture = false;
  int interval = 1;  // recognition on every n-th handed picture
  double threshold = 0.5;
  std::vector<bool> selected;  // watched classes by index
};

struct DetectedObject {
  cv::Rect box;
  int class_id = 0;
  double confidence = 0;
};

// The newest findings for a source. The "found" flags tell of detections since the last Take.
struct DetectionResult {
  bool motion_found = false;
  double brightness = -1;
  int largest_area = 0;
  std::vector<cv::Rect> motion_boxes, small_boxes;
  cv::Rect motion_cell;
  cv::Mat motion_picture;  // kept when asked (motion debug)
  bool object_found = false;
  int object_class = -1;
  cv::Rect object_union;
  std::vector<DetectedObject> objects;  // the last recognition pass (at most 10)
  long long passes = 0;                 // motion passes so far
};

// Recognition: the class of the last kept detection of a watched class or -1, with the boxes. Runs on
// the recognition thread only.
using Recognizer = std::function<int(const cv::Mat& rgba, const DetectionJob& job, std::vector<DetectedObject>* kept,
                                     cv::Rect* union_box)>;

class DetectionService {
 public:
  explicit DetectionService(Recognizer recognizer = nullptr);
  ~DetectionService();  // stops and joins both threads
  DetectionService(const DetectionService&) = delete;
  DetectionService& operator=(const DetectionService&) = delete;

  bool CanRecognize() const { return static_cast<bool>(recognizer_); }
  // The newest picture of source `id` (RGBA) and what to do with it; copied, never waited on.
  void Hand(int id, const cv::Mat& rgba, const DetectionJob& job);
  // The newest results of source `id`; false when there are none yet. Clears the "found" flags.
  bool Take(int id, DetectionResult* out);
  // The source went: its buffers and results go too.
  void Forget(int id);
  // Waits until every handed picture has been looked at (for tests and benchmarks).
  void Settle();

 private:
  struct Slot {
    cv::Mat picture;  // the newest handed picture, reused
    DetectionJob job;
    bool fresh = false;  // a picture not yet looked at
    long long handed = 0;
    MotionState motion;
    cv::Mat grey;
    DetectionResult result;
    cv::Mat recognize_picture;  // waiting for the recognition thread
    DetectionJob recognize_job;
    bool recognize_fresh = false;
    bool recognizing = false;
  };
  void MotionLoop();
  void RecognizeLoop();

  Recognizer recognizer_;
  std::mutex mutex_;  // guards slots_ and the flags below; the threads work unlocked on their own copies
  std::condition_variable motion_wake_, recognize_wake_, settled_;
  std::map<int, std::shared_ptr<Slot>> slots_;
  bool stop_ = false;
  int motion_busy_ = 0, recognize_busy_ = 0;
  std::thread motion_thread_, recognize_thread_;
};
