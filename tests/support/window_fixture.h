// What the in-process tests of the main window share: a fixture that skips without the test display,
// runs each test in a fresh working folder and deletes the window afterwards, and the shell and ffprobe
// helpers that judge the files a window writes.
#pragma once
#include <gtest/gtest.h>

#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/x.H>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "temp_work_dir.h"

// Standard output of a shell command.
inline std::string shell_text(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, got);
    pclose(p);
  }
  return out;
}

// Pictures in a recorded file, counted by decoding it (-1 when it cannot be read).
inline int decoded_frame_count(const std::string& file) {
  const std::string out = shell_text("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                     "stream=nb_read_frames -of csv=p=0 '" + file + "'");
  return out.empty() ? -1 : std::atoi(out.c_str());
}

// Pixels of a window can be read back only once the window manager has mapped it.
inline void wait_until_mapped(Fl_Window* window) {
  for (int i = 0; i < 200; ++i) {
    XWindowAttributes a;
    if (window->shown() && XGetWindowAttributes(fl_display, fl_xid(window), &a) && a.map_state == IsViewable) break;
    Fl::wait(0.02);
  }
}

// The pointer rests in the screen's far corner, away from the test windows, and the toolkit's idea of
// it (which earlier tests set by hand) goes with it, so that the panels the pointer reveals keep their
// state whatever an earlier test did. Call after the display is open.
inline void park_pointer() {
  XWarpPointer(fl_display, 0, DefaultRootWindow(fl_display), 0, 0, 0, 0, DisplayWidth(fl_display, fl_screen) - 1,
               DisplayHeight(fl_display, fl_screen) - 1);
  XSync(fl_display, False);
  Fl::e_x = Fl::e_y = -10000;
  Fl::e_x_root = Fl::e_y_root = -10000;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    fl_open_display();
    park_pointer();
    // The files a window writes (recordings, settings) land in a folder of the test's own.
    work_ = std::make_unique<TempWorkDir>();
    ASSERT_TRUE(work_->ok());
  }
  void TearDown() override {
    delete window_;
    work_.reset();
  }
  // The names of the files in the working folder that start with `prefix`, sorted.
  std::vector<std::string> Files(const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = opendir(".");
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::unique_ptr<TempWorkDir> work_;
  MyWin* window_ = nullptr;
};
