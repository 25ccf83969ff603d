// The main window's side of "Camera Settings" and "Snapshot Settings": building both windows once,
// hidden, showing and hiding them from the command panel, and refilling them when the display changes.
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl_Group.H>

#include <memory>

#include "settings/camera_settings_window.h"
#include "settings/snapshot_settings_window.h"

struct CameraSettingsWindows {
  std::unique_ptr<CameraSettingsWindow> camera;
  std::unique_ptr<SnapshotSettingWindow> snapshot;
};

namespace {

void delete_camera_settings_windows(CameraSettingsWindows* set) { delete set; }

bool showing(Fl_Window* window) { return window && window->shown() && window->visible(); }

// A hidden window is refilled from the displayed source, then shown with the focus; a shown one goes.
template <class Window>
void toggle(Window* window) {
  if (!window) return;
  if (showing(window)) {
    window->hide();
    return;
  }
  window->Update();
  window->show();
  window->take_focus();
}

}  // namespace

void MyWin::BuildCameraSettingsWindows() {
  if (camera_settings_) return;
  // Top-level windows of their own, whatever group is being built.
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  auto set = std::unique_ptr<CameraSettingsWindows, void (*)(CameraSettingsWindows*)>(
      new CameraSettingsWindows, delete_camera_settings_windows);
  set->camera = std::make_unique<CameraSettingsWindow>(this);
  set->camera->hide();
  set->snapshot = std::make_unique<SnapshotSettingWindow>(this);
  set->snapshot->hide();
  Fl_Group::current(building);
  camera_settings_ = std::move(set);
}

CameraSettingsWindow* MyWin::CameraSettings() const {
  return camera_settings_ ? camera_settings_->camera.get() : nullptr;
}

SnapshotSettingWindow* MyWin::SnapshotSettings() const {
  return camera_settings_ ? camera_settings_->snapshot.get() : nullptr;
}

void MyWin::ToggleCameraSettings() {
  BuildCameraSettingsWindows();
  toggle(CameraSettings());
}

void MyWin::ToggleSnapshotSettings() {
  BuildCameraSettingsWindows();
  toggle(SnapshotSettings());
}

void MyWin::RefreshCameraSettings() {
  if (!camera_settings_) return;
  camera_settings_->camera->Update();
  camera_settings_->snapshot->Update();
}
