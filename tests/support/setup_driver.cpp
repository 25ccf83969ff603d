// Test driver: starts the program from a command line exactly as tavrik does, waits until the main
// window has drawn a few frames, saves the set-up (a setup file with --driver_save=, a binary
// snapshot with --driver_snapshot=) and quits, so that each step of a setup test is a fresh process.
#include <FL/Fl.H>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/my_win.h"
#include "app/startup.h"

namespace {

std::string g_save, g_snapshot;
int g_status = 2;  // 2: the window never drew

void poll(void*) {
  MyWin* w = main_window();
  if (!w || w->CycleNumber() < 10) {
    Fl::repeat_timeout(0.05, poll);
    return;
  }
  const bool ok = !g_save.empty() ? w->SaveSetup(g_save) : w->SaveSnapshot(g_snapshot);
  g_status = ok ? 0 : 3;
  quit_cb(w, w);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--driver_save=", 14) == 0) g_save = argv[i] + 14;
    else if (std::strncmp(argv[i], "--driver_snapshot=", 18) == 0) g_snapshot = argv[i] + 18;
    else args.push_back(argv[i]);
  }
  args.push_back(nullptr);
  Fl::add_timeout(0.05, poll);
  const int status = tavrik_main(static_cast<int>(args.size()) - 1, args.data());
  return status != 0 ? status : g_status;
}
