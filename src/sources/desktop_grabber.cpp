// The desktop grab.
#include "sources/desktop_grabber.h"

struct DesktopGrabber::Impl {};

DesktopGrabber::DesktopGrabber() : impl_(std::make_unique<Impl>()) {}
DesktopGrabber::~DesktopGrabber() = default;
int DesktopGrabber::Grab(int, int, int) { return -1; }
