// The main window's source table: creating sources from addresses, the start sources and the camera
// probe, lookups, removal, and the start-up thumbnails of opened sources.
#include <opencv2/imgproc.hpp>

#include <FL/Fl.H>


#include "app/my_win.h"
#include "app/progress.h"
#include "app/start_window.h"
#include "common/numbers.h"
#include "sources/camera.h"
#include "sources/source_setup.h"

namespace {

const RgbaColor kStartBackground{0, 0, 0, 0};
const RgbaColor kStartText{255, 255, 255, 255};

}  // namespace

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
  const int slot = camera->slot;
  // During start-up an opened device shows its first picture on the placard.
  if (starting_up_ && (camera->CaptureOpen() || camera->ndi_capture)) {
    if (camera->frame.empty()) camera->Capture(1);
    cv::Mat thumb;
    if (!camera->frame.empty()) {
      cv::resize(camera->frame, thumb, cv::Size(kPlacardThumbWidth, kPlacardThumbHeight), 0, 0, cv::INTER_AREA);
    }
    StartupThumbnail(thumb, "Open camera:\n" + (camera->alias.empty() ? address : camera->alias));
  }
  return slot;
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
    std::string desktop = "desktop://";
    const auto& a = settings_.desktop_area;
    if (a[0] != -1 || a[1] != -1 || a[2] != -1 || a[3] != -1) {
      desktop += std::to_string(a[0]) + "," + std::to_string(a[1]) + "," + std::to_string(a[2]) + "," +
                 std::to_string(a[3]);
    }
    if (SetupCamera(desktop, "Desktop", settings_.preferred_width, settings_.preferred_height, 32, "",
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
  }
}

void MyWin::RemoveCamera(Camera* camera) { remove_camera(sources_, camera); }

void MyWin::RemoveSource(int slot) { remove_source(sources_, slot); }

void MyWin::CompressCameraList() { sources_.Compress(); }

void MyWin::ResetCamera(Camera* camera) {
  const int slot = sources_.IndexOf(camera);
  if (slot < 0) return;
  Fl::remove_timeout(my_window_cb, this);
  const std::string path = camera->path, alias = camera->alias;
  sources_.ClearSlot(slot);
  delete_source(sources_, camera);
  if (SetupCamera(path, alias, settings_.preferred_width, settings_.preferred_height, 32, "", kStartBackground,
                  kStartText, 0) < 0) {
    SetErrorMessage("Cannot Open Camera", 3);
  }
  Fl::add_timeout(0.1, my_window_cb, this);
}

void MyWin::ResetCameras() {
  const bool timer_running = Fl::has_timeout(my_window_cb, this);
  Fl::remove_timeout(my_window_cb, this);
  for (int i = 0; i < sources_.Count(); ++i) delete sources_.At(i);
  sources_.Clear();
  sources_.displayed = 0;
  OpenStartSources();
  if (timer_running || !starting_up_) Fl::add_timeout(0.1, my_window_cb, this);
}

void MyWin::DisplayCamera(int slot) {
  if (slot < 0 || slot >= sources_.Count() || !sources_.At(slot)) return;
  sources_.displayed = slot;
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
