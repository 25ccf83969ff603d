// The main window's side of "Video Settings": building, showing and refreshing the window, and reading
// and writing "video_settings.json" over the window's own settings.
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl_Group.H>

#include "settings/video_settings.h"
#include "settings/video_settings_window.h"

void load_system_video_settings_from_file(MyWin* window) {
  if (!window) return;
  MainSubjects subjects = window->SetupSubjects();
  read_video_settings(kVideoSettingsFile, subjects);
}

bool MyWin::SaveVideoSettings() {
  MainSubjects subjects = SetupSubjects();
  if (write_video_settings(kVideoSettingsFile, subjects)) return true;
  SetErrorMessage("Cannot Save video_settings.json", 3);
  redraw();
  return false;
}

void MyWin::BuildVideoSettingsWindow() {
  if (video_settings_window_) return;
  // A top-level window of its own, whatever group is being built.
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  video_settings_window_ = std::make_unique<VideoSettingsWindow>(this);
  video_settings_window_->hide();
  Fl_Group::current(building);
}

void MyWin::ShowVideoSettings() {
  BuildVideoSettingsWindow();
  VideoSettingsWindow* window = video_settings_window_.get();
  if (window->shown() && window->visible()) {
    window->hide();
    return;
  }
  window->Update();
  window->show();
  window->take_focus();
}

void MyWin::RefreshVideoSettings() {
  if (video_settings_window_ && video_settings_window_->shown() && video_settings_window_->visible())
    video_settings_window_->Update();
}

void MyWin::GatherCodecs() { NotAvailableYet("Gather Codecs"); }
