// The capture step of a source: the interval gate, acquisition by kind, conversion to RGBA and the
// processing chain, run once per frame cycle.
#include <opencv2/imgproc.hpp>

#include <cstdio>

#include "common/clock.h"
#include "plugins/cmdline_plugins.h"
#include "sources/camera.h"
#include "sources/camera_host.h"
#include "video/timestamp.h"

void Camera::Capture(int acquire_only) {
  // Asked for again while its own capture runs (a source that shows itself through others): the
  // current frame is used as it is.
  if (in_capture_) return;
  // Asked for again in the same frame cycle (by a derived source, a picture-in-picture or a
  // sub-window): this cycle's result stands.
  const long long cycle = host_->CycleNumber();
  if (cycle >= 0 && cycle == captured_cycle_ && !acquire_only) return;
  in_capture_ = true;

  const int64_t now = monotonic_us();
  if (first_capture_us_ == 0) first_capture_us_ = now;

  const bool due = last_acquire_us_ < 0 || now - last_acquire_us_ >= static_cast<int64_t>(capture_interval * 1e6);
  if (due) {
    last_acquire_us_ = now;
    new_frame = 1;
    // Pictures of their own (still, blank, vector) come first, even when a device opened them.
    AcquireFn acquire = source_kind_rules(kind).acquire;
    const bool own_picture =
        kind == SourceKind::StillImage || kind == SourceKind::Blank || kind == SourceKind::Vector;
    if (acquire && own_picture) {
      acquire(*this);
    } else if (CaptureOpen() || ndi_capture) {
      AcquireFromDevice();
    } else if (acquire) {
      acquire(*this);
    } else if (kind == SourceKind::Capture) {
      if (HasCapture()) {
        std::fprintf(stderr, "Error: Image is closed.\n");
        BecomeTextSource("Error: Camera closed unexpectedly.");
      } else {
        std::fprintf(stderr, "Error: Camera cap is NULL.\n");
        BecomeTextSource("Error: Camera capture device is NULL.");
        device_ = std::make_shared<CaptureDevice>();
      }
    } else if (!clean_frame.empty()) {
      clean_frame.copyTo(frame);
    }
  } else if (!clean_frame.empty()) {
    // Held back by the interval: start again from the clean frame so that effects never compound.
    clean_frame.copyTo(frame);
  }

  if (!acquire_only) {
    ProcessingChain();
    captured_cycle_ = cycle;
  }
  in_capture_ = false;
}

void Camera::AcquireFromDevice() {
  if (device_->state.load() == 0 && !thread_.joinable()) {
    device_->state = 1;
    device_->grab_pause_us = grab_pause_us;
    try {
      thread_ = std::thread(capture_loop, device_);
    } catch (const std::system_error&) {
      std::fprintf(stderr, "Error: Cannot create a new thread.\n");
    }
    sleep_us(1000000);
  }
  const bool fresh = device_->Take(taken_);

  if (frozen) {
    if (clean_frame.empty()) {
      frame.create(host_->PreferredHeight(), host_->PreferredWidth(), CV_8UC4);
      frame.setTo(cv::Scalar(0, 0, 0, 255));
    } else {
      clean_frame.copyTo(frame);
    }
    return;
  }
  if (muted) {
    frame.create(host_->PreferredHeight(), host_->PreferredWidth(), CV_8UC4);
    frame.setTo(cv::Scalar(0, 0, 0, 255));
    return;
  }
  if (taken_.empty()) {
    // Nothing ever arrived from a device that is not a media file: it is a picture file.
    if (!IsMediaFile()) {
      kind = SourceKind::StillImage;
      StopCaptureThread();
      device_->opened = false;
    }
    return;
  }
  // Without a fresh frame the last one is converted again only when the chain may have changed it.
  if (!fresh && !frame.empty() && !clean_frame.empty()) {
    clean_frame.copyTo(frame);
    return;
  }
  ConvertIntoFrame(taken_);
}

void Camera::ConvertIntoFrame(const cv::Mat& source) {
  switch (source.channels()) {
    case 4: cv::cvtColor(source, frame, cv::COLOR_BGRA2RGBA); break;
    case 3: cv::cvtColor(source, frame, cv::COLOR_BGR2RGBA); break;
    case 1: cv::cvtColor(source, frame, cv::COLOR_GRAY2RGBA); break;
    case 2: {  // grey with alpha, as pictures may be stored
      frame.create(source.size(), CV_8UC4);
      const int from_to[] = {0, 0, 0, 1, 0, 2, 1, 3};
      cv::mixChannels(&source, 1, &frame, 1, from_to, 4);
      break;
    }
    default:
      // Everything downstream draws on 4 channels: keep the previous frame rather than this one.
      std::fprintf(stderr, "Error: Unusable color depth: %d\n", source.channels());
      return;
  }
  frame.copyTo(clean_frame);
}

void Camera::ProcessingChain() {
  if (!frame.empty() && frame.type() == CV_8UC4) {
    for (FilterFn filter : command_line_plugins().filter_functions) {
      if (filter) filter(frame.cols, frame.rows, 4, frame.data);
    }
  }
  if (frame.empty() || !capture_effects) return;

  if (width > 0 && height > 0 && (frame.cols != width || frame.rows != height)) {
    cv::resize(frame, scaled_, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    std::swap(frame, scaled_);
  }
  if (capture_scaling != 1.0 && capture_scaling > 0) {
    cv::resize(frame, scaled_, cv::Size(), capture_scaling, capture_scaling, cv::INTER_LINEAR);
    std::swap(frame, scaled_);
  }
  if (frame.empty()) return;
  SetCairo();
  const TimestampSettings* stamp = host_->Timestamp();
  if (stamp && stamp->on) TimestampFrame();
}
