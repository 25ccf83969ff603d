// The detection threads (see detection_service.h).
#include "analysis/detection_service.h"

#include <opencv2/core.hpp>
#include <pthread.h>

#include <chrono>

namespace {

// Upper bound on the recognised objects stored in one result; RecognizeLoop cuts the recognizer's
// list to this many.
constexpr size_t kKeptObjects = 10;

}  // namespace

// The motion thread always runs, and the recognition thread starts only when a recognizer is
// given. Their loops use mutex_, slots_ and stop_ from the start, which is why the thread members
// are declared after them.
DetectionService::DetectionService(Recognizer recognizer) : recognizer_(std::move(recognizer)) {
  motion_thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "motion");
    MotionLoop();
  });
  if (recognizer_)
    recognize_thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "recognition");
      RecognizeLoop();
    });
}

DetectionService::~DetectionService() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that a thread between checking its predicate and sleeping cannot miss
    // it. Both loops then break, including the recognition thread's rest.
    stop_ = true;
  }
  motion_wake_.notify_all();
  recognize_wake_.notify_all();
  motion_thread_.join();
  if (recognize_thread_.joinable()) recognize_thread_.join();
}

void DetectionService::Hand(int id, const cv::Mat& rgba, const DetectionJob& job) {
  if (rgba.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first picture of an id creates its slot; an empty picture has already returned and
    // creates none.
    std::shared_ptr<Slot>& slot = slots_[id];
    if (!slot) slot = std::make_shared<Slot>();
    rgba.copyTo(slot->picture);  // into the slot's own buffer: no allocation once it has the size
    slot->job = job;
    slot->fresh = true;
    // Counts every call, including pictures replaced before they were looked at. The motion thread
    // reads the count when it takes a picture, so with interval 10, a 10th picture replaced by an
    // 11th gives no recognition that round.
    ++slot->handed;
  }
  motion_wake_.notify_one();
}

bool DetectionService::Take(int id, DetectionResult* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = slots_.find(id);
  // False until a first pass has finished for this source.
  if (it == slots_.end() || it->second->result.passes == 0) return false;
  *out = it->second->result;
  // Only the found flags are cleared: brightness, boxes and objects stay and come back with every
  // Take until a pass replaces them.
  it->second->result.motion_found = false;
  it->second->result.object_found = false;
  return true;
}

void DetectionService::Forget(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  slots_.erase(id);  // a thread still working on it keeps it alive until it is done
}

void DetectionService::Settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Checked again at every settled_ notification, which each pass sends at its end.
  // recognize_fresh counts only when a recognition thread exists to clear it.
  settled_.wait(lock, [this] {
    if (motion_busy_ > 0 || recognize_busy_ > 0) return false;
    for (const auto& entry : slots_)
      if (entry.second->fresh || (recognizer_ && entry.second->recognize_fresh)) return false;
    return true;
  });
}

void DetectionService::MotionLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv::Mat working;
  int last_id = -1;
  for (;;) {
    std::shared_ptr<Slot> slot;
    int id = -1;
    // Example: with ids 1, 3 and 5 fresh and last_id 3, the first loop picks 5. If only 1 is fresh
    // next time, the second loop wraps to it.
    motion_wake_.wait(lock, [&] {
      if (stop_) return true;
      // Sources take turns: the first fresh one after the last looked at.
      for (auto it = slots_.upper_bound(last_id); it != slots_.end(); ++it)
        if (it->second->fresh) {
          id = it->first;
          return true;
        }
      for (auto& entry : slots_)
        if (entry.second->fresh) {
          id = entry.first;
          return true;
        }
      return false;
    });
    if (stop_) break;
    // The shared_ptr copy keeps the slot alive if Forget erases it mid-pass; the results then go
    // into the orphaned slot and are dropped with it.
    slot = slots_[id];
    last_id = id;
    slot->fresh = false;
    // Takes the picture without copying. slot->picture gets the old working buffer, which the next
    // Hand's copyTo reuses when the size matches.
    cv::swap(working, slot->picture);
    // Copied under the lock because Hand may change them while the pass runs unlocked.
    const DetectionJob job = slot->job;
    const long long handed = slot->handed;
    ++motion_busy_;
    lock.unlock();

    double brightness = -1;
    MotionResult found;
    // The mean of channel 0 of the RGBA picture, scaled to 0..1.
    if (job.light) brightness = cv::mean(working)[0] / 255.0;
    if (job.motion) {
      // slot->grey and slot->motion are used only by this thread, so they are touched without the
      // lock.
      grey_of_rgba(working, slot->grey);
      MotionArea area;
      area.interest = &job.interest;
      found = find_movement(slot->grey, job.min_area, area, job.keep_motion_picture, slot->motion);
    }

    lock.lock();
    DetectionResult& r = slot->result;
    ++r.passes;
    if (job.light) r.brightness = brightness;
    if (job.motion) {
      // ORed, so motion found between two Takes is not lost when a later pass finds none.
      r.motion_found = r.motion_found || found.found == 1;
      r.largest_area = slot->motion.largest_area;
      r.motion_boxes = std::move(found.counted);
      r.small_boxes = std::move(found.small);
      r.motion_cell = found.cell;
      if (job.keep_motion_picture) r.motion_picture = slot->motion.motion_picture.clone();
      else r.motion_picture.release();
    }
    // Every n-th handed picture goes on to recognition, unless one is still waiting there.
    const long long interval = job.interval > 0 ? job.interval : 1;
    if (recognizer_ && job.objects && handed % interval == 0) {
      // Hands the picture over without copying. A picture still waiting there is replaced by this
      // newer one, and working takes its buffer.
      cv::swap(slot->recognize_picture, working);
      slot->recognize_job = job;
      slot->recognize_fresh = true;
      recognize_wake_.notify_one();
    }
    --motion_busy_;
    settled_.notify_all();
  }
}

void DetectionService::RecognizeLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv::Mat working;
  int last_id = -1;
  for (;;) {
    int id = -1;
    recognize_wake_.wait(lock, [&] {
      if (stop_) return true;
      for (auto it = slots_.upper_bound(last_id); it != slots_.end(); ++it)
        if (it->second->recognize_fresh) {
          id = it->first;
          return true;
        }
      for (auto& entry : slots_)
        if (entry.second->recognize_fresh) {
          id = entry.first;
          return true;
        }
      return false;
    });
    if (stop_) break;
    // As in MotionLoop, the copy keeps a forgotten slot alive until this pass ends.
    std::shared_ptr<Slot> slot = slots_[id];
    last_id = id;
    slot->recognize_fresh = false;
    cv::swap(working, slot->recognize_picture);
    const DetectionJob job = slot->recognize_job;
    ++recognize_busy_;
    lock.unlock();

    const auto start = std::chrono::steady_clock::now();
    std::vector<DetectedObject> kept;
    cv::Rect union_box;
    // Runs without the lock, so Hand, Take and the motion thread carry on meanwhile.
    const int found = recognizer_(working, job, &kept, &union_box);
    // Example: a pass of 200 ms is followed by a rest of 200 ms, so passes are at least 400 ms
    // apart.
    const auto took = std::chrono::steady_clock::now() - start;
    if (kept.size() > kKeptObjects) kept.resize(kKeptObjects);

    lock.lock();
    DetectionResult& r = slot->result;
    // object_class is the last pass's answer (-1 when nothing watched was kept), while
    // object_found keeps any find since the last Take.
    r.object_class = found;
    r.object_found = r.object_found || found >= 0;
    r.object_union = found >= 0 ? union_box : cv::Rect();
    r.objects = std::move(kept);
    if (r.passes == 0) r.passes = 1;
    --recognize_busy_;
    settled_.notify_all();
    // The thread rests as long as the pass took: recognition never takes more than half a core.
    recognize_wake_.wait_for(lock, took, [this] { return stop_; });
  }
}
