// The main window's side of detection: the detection threads fed from the capture step, the trigger
// evaluation of the scheduler, the "M" and "O" kinds of the thumbnails, and snapshots (their timers, the
// picture at the next frame, the writer thread).
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>

#include "analysis/detection_service.h"
#include "analysis/snapshot_writer.h"
#include "analysis/object_detection.h"
#include "analysis/object_menu.h"
#include "analysis/trigger_window.h"
#include "analysis/triggers.h"
#include "common/clock.h"
#include "sources/camera.h"
#include "ui/palette.h"
#include "video/text_expand.h"

namespace {

// The trigger kinds that need frames analysed; a source whose kinds include none of these four is
// never handed to the detection service, because Detecting then returns false.
constexpr int kDetectingKinds = kTriggerLight | kTriggerDark | kTriggerMotion | kTriggerObject;

}  // namespace

// FLTK timeout callback whose data is the SnapshotTimer owned by snapshot_timers_ under the
// source's id. It only flags the source, and FrameProcessed takes the picture. When the id no
// longer resolves to a source, it returns without scheduling a repeat.
void snapshot_timeout_cb(void* data) {
  auto* timer = static_cast<SnapshotTimer*>(data);
  Camera* c = timer->window->Sources().FindById(timer->source_id);
  if (!c) return;
  // Taken from the source's next frame, wherever it is shown.
  c->snapshot_pending = 1;
  // Fl::repeat_timeout counts from the previous due time, so repeats keep a steady period.
  // ForgetSnapshotTimer erases the map entry and so frees the object behind data; that call has to
  // stay last.
  if (c->detection.snapshot_repeat_delay > 0) Fl::repeat_timeout(c->detection.snapshot_repeat_delay, snapshot_timeout_cb, data);
  else timer->window->ForgetSnapshotTimer(timer->source_id);
}

// The error hook is stored under snapshot_mutex_ because the writer may call it from its own
// thread; DetectionTick later moves the text to the interface.
void MyWin::BuildDetection(Recognizer recognizer) {
  detection_ = std::make_unique<DetectionService>(std::move(recognizer));
  snapshots_ = std::make_unique<SnapshotWriter>();
  snapshots_->SetErrorHook([this](const std::string& text) {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    snapshot_status_ = text;
  });
}

// Each timeout is removed before the map is cleared, because every pending callback's data points
// into a map entry.
void MyWin::ShutdownDetection() {
  for (auto& entry : snapshot_timers_) Fl::remove_timeout(snapshot_timeout_cb, entry.second.get());
  snapshot_timers_.clear();
  detection_.reset();  // both threads joined before the sources go
  snapshots_.reset();  // what is queued is written first
}

bool MyWin::Detecting(const Camera& c) const {
  return detection_ && c.armed && (c.detection.trigger_kinds & kDetectingKinds) != 0;
}

// Builds the job from the source's own settings and hands the current frame to the service, but
// only while Detecting holds and a frame exists.
void MyWin::FrameForDetection(Camera& c) {
  if (!Detecting(c) || c.frame.empty()) return;
  DetectionJob& job = detection_job_;  // reused: no allocation once it has grown
  const int kinds = c.detection.trigger_kinds;
  job.motion = (kinds & kTriggerMotion) != 0;
  job.light = (kinds & (kTriggerLight | kTriggerDark)) != 0;
  // Objects are looked for once the conditions before them held.
  job.objects = (kinds & kTriggerObject) != 0 && c.trigger_state.wants_objects && detection_->CanRecognize();
  // For example, with only the object kind set and wants_objects false, all three flags are false
  // and nothing is handed.
  if (!job.motion && !job.light && !job.objects) return;
  job.min_area = c.detection.motion_threshold;
  job.interest = interest_cells;
  job.keep_motion_picture = motion_debug != 0;
  // An interval of zero or below becomes 1.
  job.interval = c.detection.recognize_interval > 0 ? c.detection.recognize_interval : 1;
  job.threshold = c.detection.recognition_threshold;
  // selected is a mask parallel to class_names_. For classes {"cat"} and class_names_
  // {"person","cat"}, it becomes {false,true}. Names that are not in the list set nothing.
  job.selected.assign(class_names_.size(), false);
  for (const std::string& name : c.detection.classes)
    for (size_t k = 0; k < class_names_.size(); ++k)
      if (class_names_[k] == name) job.selected[k] = true;
  detection_->Hand(c.id, c.frame, job);
}

// Gathers the source's state, settings and clock into TriggerInputs and returns evaluate_triggers'
// verdict. When no new result is ready, motion_found and object_found keep TriggerInputs' starting
// values.
int MyWin::EvaluateTriggers(Camera* c, bool displayed) {
  TriggerInputs in;
  in.armed = c->armed != 0;
  in.override_on = c->override_triggers != 0;
  in.recording = c->recording != 0;
  in.single_stream = settings_.single_stream != 0;
  in.shown = displayed;
  in.follow_display = settings_.coupling_mode == 2;
  in.weekday = weekday;
  in.hour = hour;
  in.minute = minute;
  in.now_s = monotonic_us() / 1e6;
  DetectionResult found;
  if (detection_ && detection_->Take(c->id, &found)) {
    in.motion_found = found.motion_found;
    in.object_found = found.object_found;
    // Brightness is kept on trigger_state, so the line after this block reads the last known value
    // even when no new result arrived.
    c->trigger_state.brightness = found.brightness;
    c->motion_cell = found.motion_cell;
    c->motion_boxes = found.motion_boxes;
    c->motion_picture = found.motion_picture;
    c->objects = found.objects;
  }
  in.brightness = c->trigger_state.brightness;
  return evaluate_triggers(c->detection, c->trigger_state, in);
}

// XOR flips the given kind bits. Once no detecting kind remains, the service drops its state for
// this source.
void MyWin::ToggleTriggerKind(int slot, int kind) {
  Camera* c = sources_.At(slot);
  if (!c) return;
  c->detection.trigger_kinds ^= kind;
  if (!(c->detection.trigger_kinds & kDetectingKinds) && detection_) detection_->Forget(c->id);
  RefreshThumbnails();
  redraw();
}

// ---- Snapshots ----

void MyWin::TriggerSnapshot(Camera* c, int initial_delay) {
  if (!c) return;
  // Any earlier timer of the source goes first, so each source id has at most one timer in the
  // map. The unique_ptr keeps the callback's data at a fixed address.
  UnTriggerSnapshot(c);
  auto timer = std::make_unique<SnapshotTimer>(SnapshotTimer{this, c->id});
  Fl::add_timeout(initial_delay, snapshot_timeout_cb, timer.get());
  snapshot_timers_[c->id] = std::move(timer);
}

void MyWin::UnTriggerSnapshot(Camera* c) {
  if (!c) return;
  auto it = snapshot_timers_.find(c->id);
  if (it == snapshot_timers_.end()) return;
  Fl::remove_timeout(snapshot_timeout_cb, it->second.get());
  snapshot_timers_.erase(it);
}

// Destroys the timer object; this is called from the callback itself.
void MyWin::ForgetSnapshotTimer(int source_id) { snapshot_timers_.erase(source_id); }

bool MyWin::SnapshotTimerPending(const Camera& c) const { return snapshot_timers_.count(c.id) > 0; }

void MyWin::SnapshotConditionChanged(Camera* c) {
  if (!c) return;
  const int condition = c->detection.snapshot_condition;
  // 1 arms the timer once and is then cleared by FrameProcessed; 3 stays set and re-arms the timer
  // whenever none is pending; 0 does neither.
  c->detection.snapshot_request = condition == kSnapshotOnStart ? 1 : condition == kSnapshotContinuous ? 3 : 0;
  // Another condition's timer goes; "on record" starts with the next recording.
  UnTriggerSnapshot(c);
}

void MyWin::SnapPhoto() {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown) return;
  TriggerSnapshot(shown, shown->detection.snapshot_initial_delay);
}

// With "continuous" and a repeat delay of 0, the timer fires at 0, flags the source and forgets
// itself. The next processed frame sees no timer, arms a new one and writes the flagged picture,
// so there is about one snapshot per processed frame.
void MyWin::FrameProcessed(Camera& c) {
  // A start request arms the timer: once for "on start", and again whenever none runs for "continuous".
  if (c.detection.snapshot_request == 1) {
    c.detection.snapshot_request = 0;
    TriggerSnapshot(&c, c.detection.snapshot_initial_delay);
  } else if (c.detection.snapshot_request == 3 && !SnapshotTimerPending(c)) {
    TriggerSnapshot(&c, 0);
  }
  // The flag is consumed after the timer logic, so a timer armed above affects only later frames.
  if (!c.snapshot_pending) return;
  c.snapshot_pending = 0;
  SnapshotFrame(c);
}

// The file name comes from snapshot_format expanded as a file name. An empty result, or a frame
// snapshot_picture cannot convert or scale, gives no file. The converted picture is moved to the
// writer.
void MyWin::SnapshotFrame(Camera& c) {
  if (!snapshots_) return;
  ExpandContext context = TextContext();
  context.source_names_a_file = true;
  const std::string name = expand_text(c.detection.snapshot_format, context).text;
  if (name.empty()) return;
  cv::Mat bgr;
  std::string why;
  if (!snapshot_picture(c.frame, c.detection.snapshot_scale, bgr, &why)) {
    std::fprintf(stderr, "Warning: No snapshot of %s: %s.\n", c.Label().c_str(), why.c_str());
    return;
  }
  snapshots_->Write(name, std::move(bgr));
  if (&c == sources_.At(sources_.displayed)) snapshot_flash = 5;  // the operator sees it taken
}

// The swap empties the shared text under the lock, so each error is shown once, and
// SetErrorMessage runs outside the lock.
void MyWin::DetectionTick() {
  std::string status;
  {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    status.swap(snapshot_status_);
  }
  if (!status.empty()) SetErrorMessage(status, 3);
}

// Works from the id alone, so it can run when the Camera is no longer at hand. The timeout is
// removed before the entry that owns its data is erased.
void MyWin::DetectionSourceRemoved(int source_id) {
  if (detection_) detection_->Forget(source_id);
  auto timer = snapshot_timers_.find(source_id);
  if (timer == snapshot_timers_.end()) return;
  Fl::remove_timeout(snapshot_timeout_cb, timer->second.get());
  snapshot_timers_.erase(timer);
}

void MyWin::ToggleTriggerWindow() {
  if (!trigger_window_) trigger_window_ = std::make_unique<TriggerWindow>(this);
  trigger_window_->Toggle();
}

// Adds the slot to the displayed source's linked list. The displayed slot itself is left out, an
// existing slot is not added twice, and the list stops growing at kMaxSources entries.
void MyWin::ChooseTriggerSource(int slot) {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown || slot == sources_.displayed || !sources_.At(slot)) return;
  // The chosen source joins the displayed one's list; the display stays where it is.
  if (std::find(shown->linked.begin(), shown->linked.end(), slot) == shown->linked.end() &&
      static_cast<int>(shown->linked.size()) < kMaxSources)
    shown->linked.push_back(slot);
}

void MyWin::ToggleMotionDebug() {
  motion_debug = motion_debug ? 0 : 1;
  redraw();
}

// Returns the frame unchanged unless motion debugging applies and the motion picture matches the
// frame's size and the frame is RGBA. Otherwise it returns a half-and-half blend of the grey frame
// and the motion picture, held in a member buffer that the next call overwrites.
const cv::Mat& MyWin::MotionDebugPicture(const Camera& c, const cv::Mat& frame) {
  if (!motion_debug || !(c.detection.trigger_kinds & kTriggerMotion) || c.motion_picture.empty() ||
      c.motion_picture.size() != frame.size() || frame.type() != CV_8UC4)
    return frame;
  cv::cvtColor(frame, motion_grey_, cv::COLOR_RGBA2GRAY);
  cv::addWeighted(motion_grey_, 0.5, c.motion_picture, 0.5, 0, motion_grey_);
  cv::cvtColor(motion_grey_, motion_blend_, cv::COLOR_GRAY2RGBA);
  return motion_blend_;
}

void MyWin::DrawDetectionMarks(const Camera& c) {
  if (c.frame.empty() || picture_w_ < 1 || picture_h_ < 1) return;
  // Frame pixels are mapped to the picture area. For a 1280x720 frame in a 640x360 area, sx = sy =
  // 0.5, so a box at (100,50) sized 40x20 is drawn at picture_x_+50, picture_y_+25, sized 20x10.
  const double sx = static_cast<double>(picture_w_) / c.frame.cols, sy = static_cast<double>(picture_h_) / c.frame.rows;
  auto outline = [&](const cv::Rect& r) {
    fl_rect(picture_x_ + static_cast<int>(r.x * sx), picture_y_ + static_cast<int>(r.y * sy),
            std::max(1, static_cast<int>(r.width * sx)), std::max(1, static_cast<int>(r.height * sy)));
  };
  if (visible_debug && (c.detection.trigger_kinds & kTriggerMotion)) {
    fl_color(static_cast<Fl_Color>(kSlotCyan));
    for (const cv::Rect& r : c.motion_boxes) outline(r);
    if (c.motion_cell.area() > 0) {
      fl_color(static_cast<Fl_Color>(kSlotForeground));
      outline(c.motion_cell);
    }
  }
  if (!(c.detection.trigger_kinds & kTriggerObject)) return;
  fl_font(FL_HELVETICA, 12);
  for (const DetectedObject& o : c.objects) {
    fl_color(static_cast<Fl_Color>(kSlotHighlight));
    outline(o.box);
    char label[300];
    // A class id outside class_names_ is labelled "class N" instead.
    const std::string name = o.class_id >= 0 && o.class_id < static_cast<int>(class_names_.size())
                                 ? class_names_[static_cast<size_t>(o.class_id)]
                                 : "class " + std::to_string(o.class_id);
    std::snprintf(label, sizeof label, "%s (%f)", name.c_str(), o.confidence);
    fl_draw(label, picture_x_ + static_cast<int>(o.box.x * sx), picture_y_ + static_cast<int>(o.box.y * sy) - 2);
  }
}

// Created once and left hidden; the class list is given only at creation.
void MyWin::BuildObjectMenu() {
  if (object_menu_) return;
  object_menu_ = std::make_unique<ObjectMenu>(this);
  object_menu_->SetClasses(class_names_);
  object_menu_->hide();
}

void MyWin::ToggleObjectMenu() {
  if (!ObjectsOffered()) {
    SetErrorMessage("Select Objects: object detection is off (start with --detect)", 3);
    return;
  }
  BuildObjectMenu();
  object_menu_->Toggle();
}

// Only windows that exist and are shown are refilled to follow the new display.
void MyWin::DetectionWindowsFollowDisplay() {
  if (trigger_window_ && trigger_window_->shown()) trigger_window_->Refill();
  if (object_menu_ && object_menu_->shown()) object_menu_->Refill();
}

// files[2] holds the class names, and files[0] and files[1] are passed to the net. A class list
// that cannot be read only warns, but a net that fails to load returns an empty Recognizer.
Recognizer MyWin::LoadObjectDetector() {
  const std::array<std::string, 3> files = settings_.DetectorFiles();
  std::string warning;
  if (!read_class_names(files[2], &class_names_, &warning))
    std::fprintf(stderr, "Warning: Cannot read the object classes from %s; no object can be chosen.\n", files[2].c_str());
  if (!warning.empty()) std::fprintf(stderr, "Warning: %s\n", warning.c_str());
  auto net = std::make_shared<ObjectNet>();
  std::string reason;
  warning.clear();
  if (!net->Load(files[0], files[1], &reason, &warning)) {
    std::fprintf(stderr, "Error: Cannot load the object detector: %s\n", reason.c_str());
    return Recognizer();
  }
  if (!warning.empty()) std::fprintf(stderr, "Warning: %s\n", warning.c_str());
  // One pass stays on the recognition thread, which then rests as long as it worked.
  cv::setNumThreads(1);
  object_net_ = net;
  // The closure shares ownership of the net with object_net_. It returns -1 when Forward fails and
  // otherwise decode_detections' result, and it appends to kept without clearing it.
  return [net](const cv::Mat& rgba, const DetectionJob& job, std::vector<DetectedObject>* kept, cv::Rect* box) {
    std::vector<cv::Mat> outputs;
    if (!net->Forward(rgba, &outputs)) return -1;
    std::vector<Detection> found;
    std::string warning;
    const int result = decode_detections(outputs, rgba.size(), job.threshold, job.selected, &found, box, &warning);
    for (const Detection& d : found) kept->push_back(DetectedObject{d.box, d.class_id, d.confidence});
    return result;
  };
}
