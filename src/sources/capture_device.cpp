// The capture thread: grabs continuously, publishes the newest frame, shows a lost signal, and keeps
// media files at their own pace and looping.
#include "sources/capture_device.h"

#include <opencv2/videoio.hpp>

#include <cairo.h>

#include <cstdio>
#include <utility>

#include "common/clock.h"
#include "sources/media_decoder.h"

CaptureDevice::CaptureDevice() = default;
CaptureDevice::~CaptureDevice() = default;

// newest_fresh is cleared before the picture checks, so a fresh decoded picture taken without a
// `picture` argument is dropped, not kept for later.
bool CaptureDevice::Take(cv::Mat& out, bool* rgba, MediaPicture* picture) {
  std::lock_guard<std::mutex> lock(frame_mutex);
  if (!newest_fresh) return false;
  newest_fresh = false;
  if (newest_is_picture) {
    if (!picture || !newest_picture) return false;
    picture->swap(*newest_picture);
    if (rgba) *rgba = true;
    return true;
  }
  // The caller's old Mat becomes `newest`, and the next Publish swaps it out to the capture thread
  // as its grab buffer. Buffers circulate this way instead of being allocated on every frame.
  std::swap(newest, out);
  if (rgba) *rgba = newest_rgba;
  return true;
}

bool CaptureDevice::HasNewest() {
  std::lock_guard<std::mutex> lock(frame_mutex);
  return newest_fresh;
}

// Only the newest frame is kept. An untaken frame is swapped back into `grabbed` and is
// overwritten by the next grab.
void CaptureDevice::Publish(cv::Mat& grabbed, bool rgba) {
  std::lock_guard<std::mutex> lock(frame_mutex);
  std::swap(newest, grabbed);
  newest_fresh = true;
  newest_rgba = rgba;
  newest_is_picture = false;
}

void CaptureDevice::Publish(MediaPicture& picture) {
  std::lock_guard<std::mutex> lock(frame_mutex);
  // The holder is allocated on the first published picture only.
  if (!newest_picture) newest_picture = std::make_unique<MediaPicture>();
  newest_picture->swap(picture);
  newest_fresh = true;
  newest_is_picture = true;
}

// Without a known size the frame is 640 x 360. Text sits at fixed offsets from the centre: at 640
// x 360 the first line starts at (120, 120) and the second at (20, 180). In narrower frames, part
// of the text falls outside.
void make_disrupted_frame(cv::Mat& frame, int width, int height) {
  if (width <= 0 || height <= 0) {
    width = 640;
    height = 360;
  }
  frame.create(height, width, CV_8UC4);
  frame.setTo(cv::Scalar(55, 55, 55, 255));
  // The frame is blue-green-red-alpha, which is cairo's own byte order on this platform.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(frame.data, CAIRO_FORMAT_ARGB32, width,
                                                                 height, static_cast<int>(frame.step));
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_set_font_size(cr, 32);
  cairo_move_to(cr, width / 2 - 200, height / 2 - 60);
  cairo_show_text(cr, "Video signal disrupted");
  cairo_set_font_size(cr, 24);
  cairo_move_to(cr, width / 2 - 300, height / 2);
  cairo_show_text(cr, "After restoring hardware, select Reset Camera.");
  // The context is destroyed before the surface. The surface only wraps `frame`'s memory, so the
  // drawn pixels stay in `frame`.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Without a device, the stored size is returned unchanged. A reported size is taken only when both
// sides are positive. An OpenCV exception is logged, and the previous size is returned.
cv::Size CaptureDevice::ApplySize(cv::Size size) {
  if (!capture) return cv::Size(width, height);
  try {
    capture->set(cv::CAP_PROP_FRAME_WIDTH, size.width);
    capture->set(cv::CAP_PROP_FRAME_HEIGHT, size.height);
    capture->set(cv::CAP_PROP_BUFFERSIZE, 10);
    capture->set(cv::CAP_PROP_FPS, 60);
    const cv::Size reported(static_cast<int>(capture->get(cv::CAP_PROP_FRAME_WIDTH)),
                            static_cast<int>(capture->get(cv::CAP_PROP_FRAME_HEIGHT)));
    if (reported.width > 0 && reported.height > 0) {
      width = reported.width;
      height = reported.height;
    }
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: The capture device refused the size %dx%d: %s\n", size.width, size.height, e.what());
  }
  return cv::Size(width, height);
}

// The request is taken and cleared under size_mutex, then applied with the lock released. A
// request posted meanwhile waits for the next pass. The answer is stored before waiters are woken.
void CaptureDevice::ServeSizeRequest() {
  cv::Size wanted;
  {
    std::lock_guard<std::mutex> lock(size_mutex);
    if (size_wanted.empty()) return;
    wanted = size_wanted;
    size_wanted = cv::Size();
  }
  const cv::Size reported = ApplySize(wanted);
  {
    std::lock_guard<std::mutex> lock(size_mutex);
    size_reported = reported;
  }
  size_answered.notify_all();
}

void capture_loop(std::shared_ptr<CaptureDevice> device) {
  device->thread_frame_rate = 0;
  cv::Mat grabbed;
  MediaPicture decoded;
  int passes = 0;
  int64_t count_start = monotonic_us();
  int64_t next_media_frame = count_start;
  while (device->state.load() == 1) {
    device->ServeSizeRequest();
    cv::VideoCapture* capture = device->capture.get();
    // A media decoder takes precedence; `capture` is not used while one is set.
    if (device->media && device->opened) {
      // Media files loop: at the end the decoder goes back to the first picture.
      // The picture is handed on as decoded; the capture step converts the ones it takes.
      bool ok = device->media->Read(decoded);
      // One rewind and one retry. If reading still fails, the disrupted frame is published in
      // place of the picture.
      if (!ok && device->media->Rewind()) ok = device->media->Read(decoded);
      if (ok) {
        device->Publish(decoded);
        decoded.clear();  // an older picture nobody took goes back to the decoder at once
      } else {
        make_disrupted_frame(grabbed, device->width, device->height);
        device->Publish(grabbed);
      }
    } else if (capture && device->opened) {
      // Media files loop: the rewind happens here, where the device is used.
      if (device->frame_count > 1 &&
          capture->get(cv::CAP_PROP_POS_FRAMES) >= device->frame_count) {
        capture->set(cv::CAP_PROP_POS_FRAMES, 0);
      }
      bool ok = capture->grab() && capture->retrieve(grabbed) && !grabbed.empty();
      // A failed grab from a media file gets one retry from frame 0. A live device goes straight
      // to the disrupted frame.
      if (!ok && device->frame_count > 1) {
        capture->set(cv::CAP_PROP_POS_FRAMES, 0);
        ok = capture->grab() && capture->retrieve(grabbed) && !grabbed.empty();
      }
      if (!ok) make_disrupted_frame(grabbed, device->width, device->height);
      device->Publish(grabbed);
    }
    // This pause is taken on every pass, media files included. The pacing below sleeps only for
    // what remains.
    sleep_us(device->grab_pause_us.load());
    // A media file is read no faster than its own frame rate.
    if (device->frame_count > 1 && device->media_fps > 0) {
      // The deadline advances by one frame period; at 25 fps that is 40000 µs. When the loop has
      // fallen more than a second behind, the deadline is reset to now rather than running fast to
      // catch up.
      next_media_frame += static_cast<int64_t>(1e6 / device->media_fps);
      const int64_t now = monotonic_us();
      if (next_media_frame > now) sleep_us(next_media_frame - now);
      else if (now - next_media_frame > 1000000) next_media_frame = now;
    }
    ++passes;
    const int64_t now = monotonic_us();
    // Passes per second or so, counting disrupted frames too.
    if (now - count_start > 1000000) {
      device->thread_frame_rate = passes;
      passes = 0;
      count_start = now;
    }
  }
  // -1 tells the owner that the loop has ended. The shared_ptr keeps the device alive even if the
  // source is already gone.
  device->state = -1;
}
