// Desktop and window sources: creation and their capture step.
#include "sources/acquire.h"
#include "sources/camera.h"
#include "sources/camera_host.h"

void create_desktop_source(Camera&) {}
void create_window_source(Camera&) {}
void acquire_desktop(Camera&) {}
void acquire_window(Camera&) {}
