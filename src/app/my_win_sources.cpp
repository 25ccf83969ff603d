// The main window's source table: creating sources from addresses, the start sources and the camera
// probe, lookups, removal, and the start-up thumbnails of opened sources.
#include <opencv2/imgproc.hpp>

#include <FL/Fl.H>

#include <algorithm>


#include "app/my_win.h"
#include "analysis/object_detection.h"
#include "app/overlay_host.h"
#include "app/progress.h"
#include "app/start_window.h"
#include "app/thumbnail_panel.h"
#include "audio/audio_panel.h"
#include "audio/audio_system.h"
#include "common/clock.h"
#include "common/numbers.h"
#include "sources/camera.h"
#include "sources/source_setup.h"
#include "ui/standalone_window.h"

const RgbaColor kStartBackground{0, 0, 0, 0};
const RgbaColor kStartText{255, 255, 255, 255};

bool MyWin::ScanForDuplicateCameras(const std::string& path) {
  return scan_for_duplicate_paths(sources_, path);
}

void MyWin::StartupThumbnail(const cv::Mat& rgba160x90, const std::string& label) {
  StartWindow* start = start_window();
  if (!start_window() || !starting_up_) return;
  if (rgba160x90.isContinuous() && rgba160x90.cols == kPlacardThumbWidth &&
      rgba160x90.rows == kPlacardThumbHeight && rgba160x90.type() == CV_8UC4) {
    start->AddThumbnail(rgba160x90.data);
  }
  progress(label);
}

int MyWin::SetupCamera(const std::string& address, const std::string& alias, int width, int height,
                       int font_size, const std::string& font_name, const RgbaColor& background,
                       const RgbaColor& text_color, int chroma_color) {
  Camera* camera = setup_camera(*this, address, alias, width, height, font_size, font_name, background,
                                text_color, chroma_color);
  if (!camera) return -1;
  SourceAdded(camera, address);
  return camera->slot;
}

void MyWin::SourceAdded(Camera* camera, const std::string& address) {
  // A new source watches for the animals of the network's list.
  if (camera->detection.classes.empty()) camera->detection.classes = default_watched_classes(class_names_);
  camera->display_width = settings_.DisplayedWidth();
  camera->display_height = settings_.DisplayedHeight();
  RefreshThumbnails();
  // During start-up an opened device shows its first picture on the placard.
  if (starting_up_ && (camera->CaptureOpen() || camera->ndi_capture)) {
    if (camera->frame.empty()) camera->Capture(1);
    cv::Mat thumb;
    if (!camera->frame.empty()) {
      cv::resize(camera->frame, thumb, cv::Size(kPlacardThumbWidth, kPlacardThumbHeight), 0, 0, cv::INTER_AREA);
    }
    StartupThumbnail(thumb, "Open camera:\n" + (camera->alias.empty() ? address : camera->alias));
  }
}

void MyWin::OpenStartSources() {
  sources_.Clear();
  for (const std::string& address : settings_.sources) {
    if (address.empty() || (is_whole_number(address.c_str()) && parse_int(address) != 0)) continue;
    if (SetupCamera(address, "", settings_.preferred_width, settings_.preferred_height, 32, "", kStartBackground,
                    kStartText, 0) < 0) {
      SetErrorMessage("Cannot Open Camera", 3);
    }
  }
  if (settings_.record_desktop) {
    // The area of --record_desktop= limits the grab itself (the window's desktop area), so the source
    // takes the whole grabbed picture.
    if (SetupCamera("desktop://", "Desktop", settings_.preferred_width, settings_.preferred_height, 32, "",
                    kStartBackground, kStartText, 0) < 0) {
      SetErrorMessage("Cannot Open Camera", 3);
    }
  }
  if (settings_.scan) ScanForCameras();
}

void MyWin::ScanForCameras() {
  for (int n = 0; n <= 9 && !sources_.Full(); ++n) {
    auto* camera = new Camera(this, sources_.Count(), nullptr, n, settings_.fps, settings_.preferred_width,
                              settings_.preferred_height, kStartBackground, kStartText, 0);
    if (!camera->CaptureOpen()) {
      delete camera;
      continue;
    }
    sources_.Append(camera);
    if (camera->alias.empty()) camera->alias = camera->path;
    // From here on a probed camera is set up like any other source.
    SourceAdded(camera, camera->path);
  }
}

void MyWin::RemoveCamera(Camera* camera) {
  remove_camera(sources_, camera);
  RefreshThumbnails();
}

void MyWin::RemoveSource(int slot) {
  remove_source(sources_, slot);
  RefreshThumbnails();
}

void MyWin::CompressCameraList() { sources_.Compress(); }

void MyWin::ResetCamera(Camera* camera) {
  const int slot = sources_.IndexOf(camera);
  if (slot < 0) return;
  // Its encoders must not be left open and fed by nothing: every recording stops and is finished.
  RecordingFullStop();
  recording_source_id_ = -1;
  Fl::remove_timeout(my_window_cb, this);
  const std::string path = camera->path, alias = camera->alias;
  const std::weak_ptr<const CaptureDevice> device = camera->Device();
  sources_.ClearSlot(slot);
  delete_source(sources_, camera);
  // A device opens again only once its old thread let go of it; that normally takes one grab. A
  // thread stuck in a read is not waited for beyond a moment (the new open may then fail).
  for (int waited = 0; waited < 300 && !device.expired(); waited += 5) sleep_us(5000);
  if (SetupCamera(path, alias, settings_.preferred_width, settings_.preferred_height, 32, "", kStartBackground,
                  kStartText, 0) < 0) {
    SetErrorMessage("Cannot Open Camera", 3);
  }
  Fl::add_timeout(0.1, my_window_cb, this);
}

void MyWin::ResetCameras() {
  const bool timer_running = Fl::has_timeout(my_window_cb, this);
  Fl::remove_timeout(my_window_cb, this);
  // Every recording stops and its files are finished before the sources go.
  RecordingFullStop();
  recording_source_id_ = -1;
  standalone_.clear();  // each goes with its source
  for (int i = 0; i < sources_.Count(); ++i) delete sources_.At(i);
  sources_.Clear();
  sources_.displayed = 0;
  RestartFrameRateMeasurement();
  OpenStartSources();
  if (timer_running || !starting_up_) Fl::add_timeout(0.1, my_window_cb, this);
}

void MyWin::DisplayCamera(int slot) {
  Camera* camera = sources_.At(slot);
  if (slot >= sources_.Count() || !camera) return;
  if (link_mode) {
    Camera* shown = sources_.At(sources_.displayed);
    if (shown && shown != camera &&
        std::find(shown->linked.begin(), shown->linked.end(), slot) == shown->linked.end()) {
      shown->linked.push_back(slot);
    }
    return;
  }
  Camera* previous = sources_.At(sources_.displayed);
  sources_.displayed = slot;
  companion_ = -1;
  if (overlay_host_) overlay_host_->ShownChanged();
  // With one output stream the change of picture is drawn as a transition from the source left.
  if (previous && previous != camera && settings_.single_stream) transition_begin(transition_, previous->id);
  // The recording follows the display: an armed and started recording moves from the previous source to
  // this one with its count, and the outputs stay open.
  if (settings_.coupling_mode == 2 && (settings_.single_stream || !settings_.buffered) && previous &&
      previous != camera && previous->armed && previous->started) {
    camera->armed = 1;
    camera->started = 1;
    camera->recording = previous->recording;
    camera->recorded_frames = previous->recorded_frames;
    previous->armed = 0;
    previous->started = 0;
    previous->recording = 0;
    previous->recorded_frames = 0;
    recording_source_id_ = camera->id;
  }
  if (thumbnails_) thumbnails_->ScrollToDisplayed();
  PtzSourceShown(camera);
  DetectionWindowsFollowDisplay();
  RefreshCameraSettings();
  redraw();
}

void MyWin::DisplayCamera(Camera* camera) {
  const int slot = sources_.IndexOf(camera);
  if (slot >= 0) DisplayCamera(slot);
}

void MyWin::SelectCamera(const std::string& name) {
  for (int i = 0; i < sources_.Count(); ++i) {
    Camera* c = sources_.At(i);
    if (c && (c->alias.empty() ? c->original_path == name : c->alias == name)) {
      DisplayCamera(i);
      return;
    }
  }
}

void MyWin::RefreshThumbnails() {
  if (!thumbnails_) return;
  thumbnails_->UpdateAllButtons();
  thumbnails_->Layout();
}

void MyWin::ShowAllElements() {
  if (thumbnails_) thumbnails_->show();
  ShowCommandPanel(false);
  // The audio panel comes along only when there is sound.
  if (audio_ && audio_->audio && audio_->Panel()) audio_->Panel()->show();
  ShowPtzPanels(true);
  redraw();
}

void MyWin::HideAllElements() {
  if (thumbnails_) thumbnails_->hide();
  HideCommandPanel();
  if (audio_ && audio_->Panel()) audio_->Panel()->hide();
  ShowPtzPanels(false);
  redraw();
}

void MyWin::ToggleCompanion(int slot) {
  if (slot == companion_ || slot == sources_.displayed) {
    companion_ = -1;
  } else if (sources_.At(slot)) {
    companion_ = slot;
  }
  redraw();
}

void MyWin::RemoveCameraFromThumbnail(int slot) {
  Camera* camera = sources_.At(slot);
  if (!camera) return;
  Camera* shown = sources_.At(sources_.displayed);
  Camera* companion = sources_.At(companion_);
  const int displayed = sources_.displayed;
  RemoveCamera(camera);
  // The picture on air stays the same source when that source is still there; when it was removed,
  // the nearest filled slot below takes its place.
  const int still_shown = sources_.IndexOf(shown);
  if (still_shown >= 0) sources_.displayed = still_shown;
  else sources_.displayed = std::max(0, std::min(displayed, sources_.Count() - 1));
  companion_ = sources_.IndexOf(companion);
  RefreshThumbnails();
  redraw();
}

void MyWin::PlaceCamera(int slot, int x, int y, bool dragged) {
  Camera* source = sources_.At(slot);
  Camera* shown = sources_.At(sources_.displayed);
  if (!source || !shown || source == shown) return;
  if (shown->kind == SourceKind::Split) {
    if (!dragged || picture_w_ <= 0 || picture_h_ <= 0) return;
    // The tile under the drop point, measured on the picture as it is shown.
    const int column = (x - picture_x_) * shown->split_columns / picture_w_;
    const int row = (y - picture_y_) * shown->split_rows / picture_h_;
    if (column < 0 || row < 0 || column >= shown->split_columns || row >= shown->split_rows) return;
    const int tile = column + shown->split_columns * row;
    if (tile >= kMaxSources) return;
    if (static_cast<int>(shown->split_names.size()) <= tile) shown->split_names.resize(tile + 1);
    shown->split_names[tile] = source->alias;
    return;
  }
  // Unless the displayed source is already shown inside this one, it gets a sub-window showing it,
  // placed at the drop point (in the frame's own coordinates) when dragged there.
  if (shown->CheckRecursion(source)) return;
  if (dragged && picture_w_ > 0 && picture_h_ > 0 && !shown->frame.empty()) {
    const cv::Point2d at((x - picture_x_) * static_cast<double>(shown->frame.cols) / picture_w_,
                         (y - picture_y_) * static_cast<double>(shown->frame.rows) / picture_h_);
    shown->AddImageWindow(source, &at);
  } else {
    shown->AddImageWindow(source);
  }
  redraw();
}

void MyWin::ToggleRecordingFromThumbnail(int slot) {
  Camera* camera = sources_.At(slot);
  // With --old nothing new is recorded: earlier footage is only encoded, dumped or reviewed.
  if (!camera || settings_.old) return;
  const bool was_armed = camera->armed != 0;
  DisplayCamera(slot);
  if (was_armed) RecordOff(camera);
  else RecordOn(camera);
}

void MyWin::SetSourceAlias(int slot, const std::string& alias) {
  if (Camera* camera = sources_.At(slot)) camera->alias = alias;
  PtzSourceRenamed();
  redraw();
}

void MyWin::SetSourceColour(int slot, const RgbaColor& colour, bool text) {
  Camera* c = sources_.At(slot);
  if (!c) return;
  if (text) {
    c->text_color = colour;
  } else {
    c->background = {colour.r, colour.g, colour.b, c->background.a};
    if (c->kind == SourceKind::StillImage || c->kind == SourceKind::Blank) {
      const cv::Scalar fill(colour.r, colour.g, colour.b, 0);
      if (!c->frame.empty()) c->frame.setTo(fill);
      if (!c->clean_frame.empty()) c->clean_frame.setTo(fill);
      c->CleanChanged();
    }
  }
  // Every text kind draws its text again in the new colours.
  c->TextChanged();
  redraw();
}

void MyWin::StartThumbnailDrag(int slot) {
  dragged_thumbnail_ = slot;
  PreviewInPip(-1);
}

void MyWin::PreviewInPip(int slot) {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown || shown->pip_locked) return;
  Camera* pip = sources_.At(slot);
  shown->pip_source_id = pip ? pip->id : -1;
}

int MyWin::PipPreviewSlot() const {
  Camera* shown = sources_.At(sources_.displayed);
  Camera* pip = shown ? sources_.FindById(shown->pip_source_id) : nullptr;
  return pip ? pip->slot : -1;
}

void MyWin::MoveThumbnailDrag(int x, int y) {
  drag_x_ = x;
  drag_y_ = y;
  redraw();
}

void MyWin::EndThumbnailDrag() {
  const int slot = dragged_thumbnail_;
  dragged_thumbnail_ = -1;
  if (slot >= 0 && drag_x_ >= picture_x_ && drag_x_ < picture_x_ + picture_w_ && drag_y_ >= picture_y_ &&
      drag_y_ < picture_y_ + picture_h_) {
    PlaceCamera(slot, drag_x_, drag_y_, true);
  }
  redraw();
}

void MyWin::SetCenterMessage(const std::string& text) {
  center_message_ = text;
  center_message_timer = 100;
}
