// Desktop and window sources: creation and their capture step. Desktop sources cut their own area out
// of the main window's shared desktop picture; window sources read one window through Composite.
#include <opencv2/core.hpp>

#include <cerrno>
#include <cstdlib>

#include "sources/acquire.h"
#include "sources/camera.h"
#include "sources/camera_host.h"
#include "sources/desktop_grabber.h"
#include "sources/window_capture.h"
#include "sources/x11_grab.h"
#include "ui/interface_scale.h"
#include "video/image_ops.h"

namespace {

bool area_given(const std::array<int, 4>& area) {
  return area[0] >= 0 && area[1] >= 0 && area[2] >= 0 && area[3] >= 0;
}

// The placeholder of a window that cannot be read: transparent blue at the requested size.
void window_placeholder(Camera& camera) {
  const int w = camera.requested_w > 0 ? camera.requested_w : camera.Host()->PreferredWidth();
  const int h = camera.requested_h > 0 ? camera.requested_h : camera.Host()->PreferredHeight();
  camera.frame.create(h, w, CV_8UC4);
  camera.frame.setTo(cv::Scalar(0, 100, 200, 0));
}

}  // namespace

void create_desktop_source(Camera& camera) {
  // Numbers missing at the end take the whole screen: 0, 0, its width and its height (interface units).
  std::array<int, 4> area = camera.address.desktop_area;
  if (area[0] != -1 || area[1] != -1 || area[2] != -1 || area[3] != -1) {
    int screen_w = 0, screen_h = 0;
    x11_screen_size(&screen_w, &screen_h);
    const int defaults[4] = {0, 0, ui_units(screen_w), ui_units(screen_h)};
    for (int i = 0; i < 4; ++i)
      if (area[i] == -1) area[i] = defaults[i];
  }
  camera.desktop_area = area;

  CameraHost* host = camera.Host();
  DesktopGrabber* desktop = host->Desktop();
  if (!desktop) return;
  desktop->Grab(0, host->OutputWidth(), host->OutputHeight());
  if (desktop->image.empty()) return;
  camera.width = desktop->image.cols;
  camera.height = desktop->image.rows;
}

void acquire_desktop(Camera& camera) {
  CameraHost* host = camera.Host();
  DesktopGrabber* desktop = host->Desktop();
  if (!desktop) return;
  // A failed grab keeps the previous picture, which is then used again.
  desktop->GrabForCycle(host->CycleNumber(), host->OutputWidth(), host->OutputHeight());
  const cv::Mat& image = desktop->image;
  if (image.empty()) return;

  const std::array<int, 4>& a = camera.desktop_area;
  if (!area_given(a)) {
    image.copyTo(camera.frame);
  } else {
    // The source's area is in screen units; the picture starts at the desktop area's corner.
    const cv::Rect wanted(a[0] - desktop->area[0], a[1] - desktop->area[1], a[2], a[3]);
    const cv::Rect part = wanted & cv::Rect(0, 0, image.cols, image.rows);
    if (part.empty()) return;
    if (scale_mat_to_fit(image(part), camera.frame, host->OutputWidth(), host->OutputHeight()) != 0) return;
  }
  camera.width = camera.frame.cols;
  camera.height = camera.frame.rows;
  camera.frame.copyTo(camera.clean_frame);
}

void create_window_source(Camera& camera) {
  const std::string& number = camera.address.argument;
  if (number.empty()) {
    camera.Host()->SetErrorMessage("Window ID Missing", 3);
    return;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long id = std::strtoul(number.c_str(), &end, 10);
  camera.window_id = (errno == 0 && end != number.c_str()) ? id : 0;
  // Window 0 reads nothing: the source keeps an empty frame.
  if (camera.window_id == 0) return;
  camera.window_capture = std::make_unique<WindowCapture>(camera.window_id);
  // The source keeps its requested size: the chain scales the window's picture (or the placeholder)
  // to it, so that a window that changes size does not change the source's.
  acquire_window(camera);
}

void acquire_window(Camera& camera) {
  WindowCapture* capture = camera.window_capture.get();
  if (!capture) return;
  CameraHost* host = camera.Host();
  if (!capture->Grab(capture->picture) ||
      scale_mat_to_fit(capture->picture, camera.frame, host->OutputWidth(), host->OutputHeight()) != 0) {
    window_placeholder(camera);
  }
  camera.frame.copyTo(camera.clean_frame);
}
