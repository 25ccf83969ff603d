// Creating and deleting a source: opening its capture device or applying its scheme, the drawing
// surface over its frame, and stopping its capture thread.
#include "sources/camera.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/clock.h"
#include "common/reaper.h"
#include "sources/acquire.h"
#include "sources/clock_sources.h"
#include "sources/media_decoder.h"
#include "sources/camera_host.h"
#include "sources/source_table.h"
#include "sources/text_sources.h"
#include "sources/frame_file.h"
#include "sources/media_source.h"
#include "sources/outside_sources.h"
#include "sources/slideshow.h"
#include "common/http_cache.h"
#include "ptz/v4l_repeat.h"
#include "video/svg_reader.h"
#include "video/timestamp.h"
#include "sources/v4l_device.h"
#include "sources/window_capture.h"

namespace {

// A picture for "[image=...]": fetched through the HTTP cache (never waiting) or read from a file.
cv::Mat load_text_image(const std::string& path) {
  cv::Mat picture;
  try {
    // Only a path beginning with "http" goes through the cache. An empty body leaves the picture
    // empty, the same result as a file that does not read.
    if (path.compare(0, 4, "http") == 0) {
      const std::string body = http_cache().Get(path);
      // The body's bytes are wrapped in a one-row matrix without a copy; the const_cast only
      // satisfies the cv::Mat constructor, and imdecode just reads them.
      if (!body.empty()) picture = cv::imdecode(cv::Mat(1, static_cast<int>(body.size()), CV_8U,
                                                        const_cast<char*>(body.data())), cv::IMREAD_COLOR);
    } else {
      picture = cv::imread(path, cv::IMREAD_COLOR);
    }
    // Decoded pictures arrive as BGR; converting them to RGBA gives the 8-bit four-channel layout
    // that every frame and drawing step here expects.
    if (!picture.empty()) cv::cvtColor(picture, picture, cv::COLOR_BGR2RGBA);
  } catch (const cv::Exception&) {
    // Any OpenCV error leaves an empty picture, which callers treat as "no picture".
    picture.release();
  }
  return picture;
}

bool same_size(int w1, int h1, int w2, int h2) { return w1 == w2 && h1 == h2; }

}  // namespace

namespace {
// Ids start at 1 and only grow. The atomic counter keeps two sources created on different threads
// from ever getting the same id.
int next_source_id() {
  static std::atomic<int> next{1};
  return next++;
}
}  // namespace

Camera::Camera(CameraHost* host, int slot_index, const char* address_text, int device_number,
               double frame_rate, int w, int h, RgbaColor background_color, RgbaColor text,
               int chroma)
    : slot(slot_index),
      id(next_source_id()),
      fps(frame_rate),
      background(background_color),
      text_color(text),
      chroma_color(chroma),
      host_(host) {
  requested_w = w;
  requested_h = h;
  filters.reserve(kMaxFilters);
  sub_windows.resize(kSubWindowSlots);

  // CreateCameraCapture fills the address, path and device. Only an opened device goes on to
  // OpenDevice. An unopened address becomes a text source of the requested size, which
  // ApplySchemeRules may turn into another kind. A null address whose device failed stays a
  // Capture source with an empty frame.
  CreateCameraCapture(address_text, device_number);
  if (CaptureOpen()) {
    OpenDevice();
  } else if (address_text) {
    kind = SourceKind::Text;
    width = requested_w;
    height = requested_h;
    ApplySchemeRules();
  }

  // A three-channel frame is widened to RGBA so that SetCairo, which accepts only CV_8UC4, can
  // attach its surface.
  if (!frame.empty() && frame.channels() == 3) cv::cvtColor(frame, frame, cv::COLOR_RGB2RGBA);
  SetCairo();
}

Camera::~Camera() {
  // Reader threads and workers are told to stop first; they share nothing with the source itself.
  feed.reset();
  StopCaptureThread();
  v4l_repeat_forget(*this);  // no repeat timer may run on a deleted source
  // The context is destroyed before the surface it draws on.
  if (cairo_) cairo_destroy(cairo_);
  if (surface_) cairo_surface_destroy(surface_);
}

// Sources without a device report state 0 and rate 0, the same as a stopped thread.
int Camera::ThreadState() const { return device_ ? device_->state.load() : 0; }
int Camera::ThreadFrameRate() const { return device_ ? device_->thread_frame_rate.load() : 0; }
bool Camera::CaptureOpen() const { return device_ && device_->opened; }

int Camera::Triggers(bool only_displayed_records, bool displayed) const {
  // Example: armed with only_displayed_records set gives 1 for the displayed source and 0 for
  // every other one.
  if (!armed) return 0;
  if (only_displayed_records && !displayed) return 0;
  return 1;
}

void Camera::RecordOn() {
  recording = 1;
  // Recording also arms the source and marks it started, so the trigger checks keep it recording.
  armed = 1;
  started = 1;
  if (host_) host_->StartRecording(*this);
}

void Camera::CreateCameraCapture(const char* address_text, int device_number) {
  // Cleared first, so a FOURCC from an earlier address cannot carry over to this one.
  format_code.clear();
  // Without an address, device number N is probed through V4L2 as "/dev/videoN". On failure the
  // device is dropped, so CaptureOpen and HasCapture both report false.
  if (!address_text) {
    device_ = std::make_shared<CaptureDevice>();
    device_->capture = std::make_unique<cv::VideoCapture>();
    path = "/dev/video" + std::to_string(device_number);
    if (!device_->capture->open(device_number, cv::CAP_V4L2)) device_.reset();
    else device_->opened = true;
    return;
  }

  address = parse_source_address(address_text);
  original_path = address.original;
  // An alias already set (for example from a saved record) wins over the one in the address.
  if (alias.empty()) alias = address.alias;
  device_ = std::make_shared<CaptureDevice>();
  device_->capture = std::make_unique<cv::VideoCapture>();
  cv::VideoCapture& capture = *device_->capture;

  // A numbered device that fails to open falls through to the address's path.
  if (address.device_number >= 0) {
    if (capture.open(address.device_number, cv::CAP_V4L2)) {
      path = "/dev/video" + std::to_string(address.device_number);
      device_->opened = true;
      return;
    }
  }
  path = address.path;
  // Scheme addresses are never opened as capture devices.
  if (!address.scheme.empty()) return;

  // Kept for OpenDevice, which applies it only when it is exactly four characters long.
  format_code = address.fourcc;
  // A path that ScanForDuplicateCameras reports skips the address's chosen API and goes straight
  // to the automatic choice.
  if (!host_->ScanForDuplicateCameras(path) && capture.open(path, address.capture_api)) {
    device_->opened = true;
    return;
  }
  // A location another source already uses (or one the chosen backend refuses): automatic choice.
  device_->opened = capture.open(path, cv::CAP_ANY);
}

int Camera::SetBackendFlag(const std::string& backend_part) {
  // Example: "V4L2:MJPG" gives format_code "MJPG" and the API for "V4L2". Without a colon,
  // substr(0, npos) passes the whole text as the name and format_code stays empty. Text after the
  // colon is cut to four characters.
  const size_t colon = backend_part.rfind(':');
  format_code = colon == std::string::npos ? std::string() : backend_part.substr(colon + 1, 4);
  return capture_api_by_name(backend_part.substr(0, colon));
}

void Camera::SetSystemAlias() {
  if (alias.empty()) alias = get_v4l_card_name(path);
}

void Camera::OpenDevice() {
  cv::VideoCapture& capture = *device_->capture;
  SetSystemAlias();

  int w = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
  int h = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
  if (format_code.size() == 4) {
    capture.set(cv::CAP_PROP_FOURCC,
                cv::VideoWriter::fourcc(format_code[0], format_code[1], format_code[2], format_code[3]));
  }
  // A file delivers the size it was made with: asking it for another only costs the wait below.
  const bool file = capture.get(cv::CAP_PROP_FRAME_COUNT) > 1;
  // Only a device is asked for the requested size. The one-second sleep gives it time to switch
  // before its size is read again.
  if (!file && !same_size(w, h, requested_w, requested_h)) {
    capture.set(cv::CAP_PROP_FRAME_WIDTH, requested_w);
    capture.set(cv::CAP_PROP_FRAME_HEIGHT, requested_h);
    sleep_us(1000000);
  }
  // A ten-frame buffer and a request for 60 fps. What the device actually keeps is read back
  // below.
  capture.set(cv::CAP_PROP_BUFFERSIZE, 10);
  capture.set(cv::CAP_PROP_FPS, 60);
  cap_fourcc = static_cast<int>(capture.get(cv::CAP_PROP_FOURCC));
  frame_count = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_COUNT));
  cap_format = static_cast<int>(capture.get(cv::CAP_PROP_FORMAT));

  cv::Mat still;
  try {
    still = cv::imread(path, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    still.release();
  }
  // A source with at most one frame is a still image when it reports no FOURCC or reads as an
  // image file. Everything else is a capture.
  kind = (frame_count <= 1 && (cap_fourcc == 0 || !still.empty())) ? SourceKind::StillImage
                                                                      : SourceKind::Capture;

  // The size is read again because the device may have refused the size that was set.
  w = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
  h = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
  width = w;
  height = h;
  // Example: a device giving 1280x720 when 1920x1080 was requested keeps width 1920 and height
  // 1080 for the source, while device_->width stays 1280, and the picture is scaled up.
  if (!same_size(w, h, requested_w, requested_h)) {
    std::fprintf(stderr,
                 "Warning: received dimensions differ from requested dimensions. (%d x %d) vs. (%d x %d).\n"
                 "Image will be scaled in software.\n",
                 w, h, requested_w, requested_h);
    width = requested_w;
    height = requested_h;
  }
  // A backend that reports no size (0 or less) makes the device take the requested one.
  device_->width = w > 0 ? w : requested_w;
  device_->height = h > 0 ? h : requested_h;
  device_->frame_count = frame_count;
  // Only media files have a frame rate of their own; for a device it stays 0.
  device_->media_fps = frame_count > 1 ? capture.get(cv::CAP_PROP_FPS) : 0;

  // A media file that FFmpeg reads is decoded by our own decoder, straight into RGBA.
  struct stat info;
  // The decoder is tried only for a regular file with more than one frame that was opened as a
  // capture.
  if (kind == SourceKind::Capture && frame_count > 1 && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    std::string backend;
    try {
      backend = capture.getBackendName();
    } catch (const cv::Exception&) {
    }
    if (backend == "FFMPEG") {
      std::string error;
      std::unique_ptr<MediaDecoder> media = MediaDecoder::Open(path, &error);
      // The decoder is used only when its size equals the capture's. Resetting the capture leaves
      // the decoder as the only reader, which also makes HasCaptureDevice false. A decoder of
      // another size is dropped silently and the capture library keeps reading.
      if (media && media->Width() == w && media->Height() == h) {
        device_->media = std::move(media);
        device_->capture.reset();
      } else if (!media) {
        std::fprintf(stderr, "Warning: %s: %s; reading it through the capture library.\n", path.c_str(), error.c_str());
      }
    }
  }
}

void Camera::ApplySchemeRules() {
  // A location that did not open stays a text source showing the address.
  if (!address.scheme.empty()) kind = address.kind;
  const int pw = host_->PreferredWidth(), ph = host_->PreferredHeight();
  switch (kind) {
    case SourceKind::Blank: {
      const auto& c = address.blank_rgba;
      // The blank picture has the preferred size, not the requested one. Copying it into
      // clean_frame makes it the picture a later capture step starts from.
      frame.create(ph, pw, CV_8UC4);
      frame.setTo(cv::Scalar(c[0], c[1], c[2], c[3]));
      frame.copyTo(clean_frame);
      width = pw;
      height = ph;
      return;
    }
    case SourceKind::Sourced:
    case SourceKind::Edge:
    case SourceKind::Chroma: {
      const char* none = kind == SourceKind::Sourced ? "No Source"
                         : kind == SourceKind::Edge  ? "No Edge Source"
                                                     : "No Chroma Source";
      // Without a reference name, the kind stays and no source is referenced. Only the message
      // shows the problem.
      if (address.reference.empty()) {
        host_->SetErrorMessage(none, 3);
        return;
      }
      // A name that matches no source turns this one into text showing its original address.
      Camera* ref = host_->Sources().FindByAliasOrPath(address.reference);
      if (!ref) {
        host_->SetErrorMessage("No Source Found", 3);
        kind = SourceKind::Text;
        RenderText(address.original);
        return;
      }
      if (!kind_referenceable(ref->kind)) {
        host_->SetErrorMessage("No Acceptable Source Found", 3);
        return;
      }
      referenced = ref;
      // A factor from an address must not ask for a picture larger than any frame we handle.
      requested_w = static_cast<int>(std::min(ref->width * address.factor, 16384.0));
      requested_h = static_cast<int>(std::min(ref->height * address.factor, 16384.0));
      return;
    }
    case SourceKind::Alternating:
      alternating_interval = address.alternating_interval;
      // The first switch interval is counted from creation.
      alternating_switch_us = monotonic_us();
      return;
    case SourceKind::Split:
      split_columns = address.split_columns;
      split_rows = address.split_rows;
      split_names = address.split_names;
      return;
    case SourceKind::Capture:  // an NDI stream that was not found, or an unopened location
      return;
    case SourceKind::Vector:
      if (address.argument.empty()) host_->SetErrorMessage("No Vector File Parameters", 3);
      return;
    case SourceKind::Desktop:
      create_desktop_source(*this);
      return;
    case SourceKind::Window:
      create_window_source(*this);
      return;
    case SourceKind::Text:
      // A chat address first gets its connection, then draws through the ordinary text
      // acquisition.
      if (address.scheme == "irc://") create_irc_source(*this);
      acquire_text(*this);
      return;
    case SourceKind::Pipe:
      // Each of these kinds needs its creator to succeed before its first acquisition. A failure
      // shows the address as text instead.
      if (create_pipe_source(*this)) acquire_text(*this);
      else FallBackToText();
      return;
    case SourceKind::FrameFile:
      if (create_frame_file_source(*this)) acquire_frame_file(*this);
      else FallBackToText();
      return;
    case SourceKind::Slideshow:
      if (create_slideshow_source(*this)) acquire_slideshow(*this);
      else FallBackToText();
      return;
    case SourceKind::PseudoCamera:
      if (!create_pseudo_camera_source(*this)) FallBackToText();
      return;
    case SourceKind::PluginCamera:
      if (!create_plugin_camera_source(*this)) FallBackToText();
      return;
    case SourceKind::Html:
      if (!create_html_source(*this)) FallBackToText();
      return;
    case SourceKind::Media:
      if (create_media_source(*this)) acquire_media(*this);
      else FallBackToText();
      return;
    case SourceKind::Scene3D:
      if (create_scene_source(*this)) acquire_scene(*this);
      else FallBackToText();
      return;
    case SourceKind::DynamicText:
      background = {0, 0, 0, 0};  // drawn on transparent black
      acquire_dynamic_text(*this);
      return;
    case SourceKind::Alert:
      create_alert_source(*this);
      acquire_alert(*this);
      return;
    case SourceKind::Clock:
    case SourceKind::Timer: {
      // Parameters that do not parse only raise a message. The clock or timer is still created and
      // drawn with whatever the parse left.
      const bool ok = kind == SourceKind::Clock
                          ? parse_clock_argument(address.argument, &military_clock, &timer_format)
                          : parse_timer_argument(address.argument, &timer_start, &timer_stop, &timer_format);
      if (!ok) host_->SetErrorMessage(kind == SourceKind::Clock ? "No Clock Parameters" : "No Timer Parameters", 3);
      timer_created_us = monotonic_us();
      background = {0, 0, 0, 0};  // drawn on transparent black
      if (kind == SourceKind::Clock) acquire_clock(*this);
      else acquire_timer(*this);
      return;
    }
    default:
      return;
  }
}

void Camera::RenderText(const std::string& text) {
  // The requested size wins; the preferred size is used only when the requested one is not set. If
  // neither size is positive, nothing is drawn and the frame stays as it was.
  const int w = requested_w > 0 ? requested_w : host_->PreferredWidth();
  const int h = requested_h > 0 ? requested_h : host_->PreferredHeight();
  if (w <= 0 || h <= 0) return;
  frame.create(h, w, CV_8UC4);
  RenderTextToMat(text, frame);
  PublishOwnPicture();
}

void Camera::PublishOwnPicture() {
  // Copying into clean_frame and counting up the picture number tells the frame cycle that this is
  // a new clean picture. The source's size follows the frame.
  frame.copyTo(clean_frame);
  ++clean_picture_;
  frame_is_clean_ = true;
  width = frame.cols;
  height = frame.rows;
}

void Camera::TakeOwnPicture(bool taken) {
  // Three cases: a new picture is published; a missing one repeats the clean picture; a source
  // that never had one shows transparent black of the preferred size.
  if (taken) {
    PublishOwnPicture();
  } else if (!clean_frame.empty()) {
    ReuseCleanPicture();
  } else if (host_->PreferredWidth() > 0 && host_->PreferredHeight() > 0) {
    frame.create(host_->PreferredHeight(), host_->PreferredWidth(), CV_8UC4);
    frame.setTo(cv::Scalar(0, 0, 0, 0));
  }
}

void Camera::ReuseCleanPicture() {
  if (clean_frame.empty()) return;
  // The copy is skipped only when the last capture step left the frame clean and its size and type
  // still match clean_frame.
  const bool holds_clean = was_clean_ && frame.size() == clean_frame.size() && frame.type() == clean_frame.type();
  if (!holds_clean) clean_frame.copyTo(frame);
  // Clean only once some picture was ever published (counter above 0).
  frame_is_clean_ = clean_picture_ != 0;
}

TextEnvironment Camera::TextEnvironmentFor(cv::Mat& target) {
  TextEnvironment environment;
  environment.frame = &target;
  environment.background = {background.r, background.g, background.b, background.a};
  environment.pipe = &text_pipe;
  environment.load_image = load_text_image;
  CameraHost* host = host_;
  // The callback keeps the host pointer, not the source, so playing a sound touches only the host.
  environment.play_audio = [host](const std::string& file) { host->PlayAudio(file); };
  return environment;
}

void Camera::RenderTextToMat(const std::string& text, cv::Mat& target) {
  if (target.empty() || target.type() != CV_8UC4) return;
  // In list mode the given text is ignored: an empty expansion is passed, and the lines come from
  // line_list.
  if (list_mode) {
    RenderExpandedToMat(ExpandedText(), target);
    return;
  }
  ExpandContext context = host_->TextContext();
  context.trust = text_trust;
  RenderExpandedToMat(expand_text(text, context), target);
}

void Camera::RenderExpandedToMat(const ExpandedText& text, cv::Mat& target) {
  if (target.empty() || target.type() != CV_8UC4) return;
  // The background fill comes first, so text is drawn over a cleared target and any earlier
  // picture is gone.
  target.setTo(cv::Scalar(background.r, background.g, background.b, background.a));
  // The surface is laid directly over the target's pixels with its row step; nothing is copied
  // back afterwards.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(target.data, CAIRO_FORMAT_ARGB32, target.cols,
                                                                 target.rows, static_cast<int>(target.step));
  cairo_t* cr = cairo_create(surface);
  TextEnvironment environment = TextEnvironmentFor(target);
  TextDrawOptions options;
  options.face = font_name;
  options.color = {text_color.r, text_color.g, text_color.b, text_color.a};
  const int size = font_size;
  if (list_mode) {
    // A scrolling list: as many lines as fit below the first, each on its own row. Lines come from
    // outside: each is outside text as a whole.
    std::vector<std::string> shown;
    if (line_list) {
      // Example: 720 rows at size 32 leaves room for (720 - 32) / 32 = 21 lines. Size 0 leaves the
      // count unchanged.
      if (size > 0) line_list->visible = std::max(0, (target.rows - size) / size);
      shown = line_list->Copy();
    }
    ExpandContext context = host_->TextContext();
    // Every listed line is expanded as outside text, whatever trust the source has.
    context.trust = TextTrust::Outside;
    for (size_t i = 0; i < shown.size(); ++i) {
      int line_size = size;
      // Line i is drawn with its baseline at size times (i + 1), so the first line sits one size
      // below the top.
      my_cairo_draw_text(cr, 0, size * static_cast<double>(i + 1), expand_text(shown[i], context), line_size,
                         options, environment);
    }
  } else {
    int text_size = size;
    my_cairo_draw_text(cr, 0, size, text, text_size, options, environment);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void Camera::ReadVectorFile(cv::Mat& target, const std::string& file) {
  cv::Mat drawing;
  if (read_svg_file(drawing, file, host_->PreferredWidth(), host_->PreferredHeight()) != 0) return;
  cv::resize(drawing, target, cv::Size(host_->OutputWidth(), host_->OutputHeight()), 0, 0, cv::INTER_LINEAR);
}

void Camera::TimestampFrame() {
  const TimestampSettings* settings = host_->Timestamp();
  if (!settings || !cairo_) return;
  TextEnvironment environment = TextEnvironmentFor(frame);
  timestamp_frame(cairo_, *settings, host_->TextContext(), host_->RecordingElapsedSeconds(), environment);
  // Flushing makes cairo's drawing visible in the frame's memory before other code reads it.
  cairo_surface_flush(surface_);
  // A context that went into an error state is made anew, so one bad text never silences later ones.
  if (cairo_status(cairo_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cairo_);
    cairo_ = nullptr;
    // SetCairo then destroys the old surface and builds a new surface and context over the current
    // frame.
    surface_data_ = nullptr;
    SetCairo();
  }
}

void Camera::FallBackToText() {
  // The feed and line list are dropped, and list mode and trust are reset, so the address is drawn
  // as plain operator text.
  feed.reset();
  line_list.reset();
  list_mode = 0;
  text_trust = TextTrust::Operator;
  kind = SourceKind::Text;
  acquire_text(*this);
}

void Camera::BecomeTextSource(const std::string& message) {
  kind = SourceKind::Text;
  RenderText(message);
}

void Camera::StopCaptureThread() {
  if (!device_) return;
  int running = 1;
  // The state changes to 0 only while it is 1. A thread that already ended keeps -1.
  device_->state.compare_exchange_strong(running, 0);
  if (!thread_.joinable()) return;
  // A thread that already ended is joined at once.
  if (device_->state.load() == -1) {
    thread_.join();
    return;
  }
  // The thread may be inside a device read that takes long: the frame cycle does not wait for it.
  // The thread holds its own share of the device, which is released when it ends and is joined.
  auto thread = std::make_shared<std::thread>(std::move(thread_));
  std::shared_ptr<CaptureDevice> device = device_;
  ReapTask task;
  // The reaper joins the thread once its state reads -1. Otherwise it runs the abandon step, which
  // detaches the thread. The copied device pointer keeps the device alive for as long as the
  // thread may still use it.
  task.done = [device] { return device->state.load() == -1; };
  task.finish = [thread] { thread->join(); };
  task.abandon = [thread, name = path] {
    std::fprintf(stderr, "Error: The capture thread of \"%s\" did not stop within 10 s.\n", name.c_str());
    thread->detach();
  };
  reap_later(std::move(task));
}

std::weak_ptr<const CaptureDevice> Camera::Device() const { return device_; }

bool Camera::HasCaptureDevice() const { return device_ && device_->capture && device_->opened && !device_->media; }

cv::Size Camera::RequestCaptureSize(cv::Size size) {
  if (!HasCaptureDevice()) return cv::Size(width, height);
  // Without a running thread the device is free to use here; else its thread applies the request
  // between two pictures.
  if (device_->state.load() != 1 || !thread_.joinable()) return device_->ApplySize(size);
  std::unique_lock<std::mutex> lock(device_->size_mutex);
  // The old answer is cleared so the wait below returns only on a new one.
  device_->size_reported = cv::Size();
  device_->size_wanted = size;
  const bool answered = device_->size_answered.wait_for(lock, std::chrono::seconds(2),
                                                         [&] { return !device_->size_reported.empty(); });
  if (!answered) {
    // The request is withdrawn, so the thread will not apply it late; the source's current size is
    // returned.
    device_->size_wanted = cv::Size();
    std::fprintf(stderr, "Error: The capture device did not answer the size %dx%d.\n", size.width, size.height);
    return cv::Size(width, height);
  }
  return device_->size_reported;
}

void Camera::UseCapture(std::unique_ptr<cv::VideoCapture> capture) {
  // The old thread is stopped before its device is replaced. It keeps its own share of the old
  // device.
  StopCaptureThread();
  device_ = std::make_shared<CaptureDevice>();
  // The size is read before the capture is moved into the device.
  device_->width = static_cast<int>(capture->get(cv::CAP_PROP_FRAME_WIDTH));
  device_->height = static_cast<int>(capture->get(cv::CAP_PROP_FRAME_HEIGHT));
  device_->capture = std::move(capture);
  device_->opened = true;
  kind = SourceKind::Capture;
  // A frame count of 0 makes IsMediaFile false for the adopted capture.
  frame_count = 0;
  clean_frame.release();  // nothing came from this device yet
}

void Camera::SetCairo() {
  if (frame.empty() || frame.type() != CV_8UC4) return;
  // The surface is kept while it lies over the same memory at the same size. Example: a frame
  // recreated at another size gets new memory, and both surface and context are rebuilt.
  if (cairo_ && surface_data_ == frame.data &&
      cairo_image_surface_get_width(surface_) == frame.cols &&
      cairo_image_surface_get_height(surface_) == frame.rows) {
    return;
  }
  if (cairo_) cairo_destroy(cairo_);
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = cairo_image_surface_create_for_data(frame.data, CAIRO_FORMAT_ARGB32, frame.cols, frame.rows,
                                                 static_cast<int>(frame.step));
  cairo_ = cairo_create(surface_);
  surface_data_ = frame.data;
}

void Camera::PasteMat(const cv::Mat& image, int x, int y) {
  if (image.empty() || image.type() != CV_8UC4 || frame.empty()) return;
  // Marking the frame drawn makes the next capture step start again from the clean picture.
  MarkDrawn();
  SetCairo();
  if (!cairo_) return;
  // cairo expects premultiplied colour: paint a premultiplied copy when the picture is not opaque.
  cv::Mat alpha;
  cv::extractChannel(image, alpha, 3);
  double min_alpha = 255;
  cv::minMaxLoc(alpha, &min_alpha);
  cv::Mat premultiplied;
  const cv::Mat* source = &image;
  // Example: the pixel (200, 100, 50, 128) becomes (100, 50, 25, 128); the fourth factor of 255
  // keeps alpha as it was. An opaque picture is painted as it is, without a copy.
  if (min_alpha < 255) {
    cv::Mat alpha4;
    cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha, cv::Mat(alpha.size(), CV_8U, cv::Scalar(255))}, alpha4);
    cv::multiply(image, alpha4, premultiplied, 1.0 / 255.0);
    source = &premultiplied;
  }
  cairo_surface_t* picture = cairo_image_surface_create_for_data(
      source->data, CAIRO_FORMAT_ARGB32, source->cols, source->rows, static_cast<int>(source->step));
  // cairo's default operator composites the picture over the frame at x, y.
  cairo_set_source_surface(cairo_, picture, x, y);
  cairo_paint(cairo_);
  cairo_surface_flush(surface_);
  // The temporary surface is destroyed after painting; the premultiplied copy it reads from lives
  // until the function returns.
  cairo_surface_destroy(picture);
}
