// Window capture through the Composite extension.
#include "sources/window_capture.h"

struct WindowCapture::Impl {};

WindowCapture::WindowCapture(unsigned long window_id) : id_(window_id), impl_(std::make_unique<Impl>()) {}
WindowCapture::~WindowCapture() = default;
bool WindowCapture::Grab(cv::Mat&) { return false; }
