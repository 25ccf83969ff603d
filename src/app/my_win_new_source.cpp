// The main window's part in making sources at run time: the New Source window, the "Aliases" window
// and the list of plug-in cameras.
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include "sources/builder_windows.h"
#include "sources/camera.h"
#include "sources/new_source_window.h"

void MyWin::BuildSourceWindows() {
  if (!new_source_window_) {
    new_source_window_ = std::make_unique<NewSourceWindow>(this);
    new_source_window_->hide();
  }
  if (!alias_window_) {
    alias_window_ = std::make_unique<AliasWindow>([this](const std::string& alias) {
      if (Camera* c = sources_.At(sources_.displayed)) c->alias = alias;
      RefreshThumbnails();
      FollowPanelState();
      redraw();
    });
    alias_window_->hide();
  }
}

void MyWin::ShowNewSource(int edit) {
  BuildSourceWindows();
  if (edit && !sources_.At(sources_.displayed)) return;
  new_source_window_->Show(edit);
}

void MyWin::ToggleAliasWindow() {
  BuildSourceWindows();
  if (alias_window_->shown()) {
    alias_window_->hide();
  } else if (Camera* c = sources_.At(sources_.displayed)) {
    alias_window_->Open(c->alias);
  }
  FollowPanelState();
}

void MyWin::ShowPluginCameraList(std::function<void(const std::string& address)> done) {
  ShowPseudoCameras(std::move(done));
}
