// Pictures from outside code: each call's result is checked (null, sides, bytes per pixel) before it
// becomes a frame, and the outside objects are released with their source.
#include "sources/outside_sources.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cstdlib>
#include <cstring>

#include "common/clock.h"
#include "plugins/cmdline_plugins.h"
#include "plugins/outside_libraries.h"
#include "plugins/plugin_registry.h"
#include "sources/camera.h"
#include "sources/camera_host.h"

namespace {

constexpr int kMaxOutsideSide = 16384;

// The function of a pseudo or plug-in camera and the name buffer it is given.
class CameraFunctionFeed : public SourceFeed {
 public:
  // The feed keeps only the function pointer; `name_` starts zeroed and is refilled on every call,
  // so the function always receives a terminated copy of the name.
  explicit CameraFunctionFeed(PseudoCameraFn function) : function_(function) {}
  // Calls the function with `name` and makes its picture the frame; false when it gave none usable.
  bool Call(const std::string& name, cv::Mat& frame) {
    // At most 4095 bytes are copied so the terminator always fits: a 5000-character name reaches
    // the function as its first 4095 characters.
    const size_t n = std::min(name.size(), name_.size() - 1);
    std::memcpy(name_.data(), name.data(), n);
    name_[n] = '\0';
    int w = 0, h = 0, bpp = 0;
    // The function fills in the sides and bytes per pixel. The buffer it returns is freed here
    // with std::free whether or not the picture was usable, so the frame is left unchanged on
    // rejection.
    unsigned char* pixels = function_(name_.data(), &w, &h, &bpp);
    if (!pixels) return false;
    const bool ok = take_outside_picture(pixels, w, h, bpp, false, frame);
    std::free(pixels);
    return ok;
  }

 private:
  PseudoCameraFn function_;
  std::array<char, 4096> name_{};
};

class HtmlFeed : public SourceFeed {
 public:
  explicit HtmlFeed(HtmlPage* page) : page_(page) {}
  ~HtmlFeed() override {
    const OutsideLibraries& outside = outside_libraries();
    if (page_ && outside.delete_html) outside.delete_html(page_);
  }
  HtmlPage* Page() const { return page_; }

 private:
  HtmlPage* page_;
};

class SceneFeed : public SourceFeed {
 public:
  // The start time is taken when the feed is made: Seconds() 2.5 s later returns 2.5, and
  // acquire_scene passes that to the renderer as the scene's time.
  explicit SceneFeed(void* scene) : scene_(scene), started_us_(monotonic_us()) {}
  void* Scene() const { return scene_; }
  double Seconds() const { return (monotonic_us() - started_us_) / 1e6; }

 private:
  void* scene_;
  int64_t started_us_;
};

// The requested size wins over the host's preferred size. With a side of 0 or less, the frame is
// left as it was. Otherwise it becomes fully transparent RGBA.
void transparent_frame(Camera& c) {
  const int w = c.requested_w > 0 ? c.requested_w : c.Host()->PreferredWidth();
  const int h = c.requested_h > 0 ? c.requested_h : c.Host()->PreferredHeight();
  if (w <= 0 || h <= 0) return;
  c.frame.create(h, w, CV_8UC4);
  c.frame.setTo(cv::Scalar(0, 0, 0, 0));
}

}  // namespace

bool take_outside_picture(const unsigned char* pixels, int width, int height, int bytes_per_pixel, bool bgra,
                          cv::Mat& frame) {
  // Null pixels and sides outside 1..kMaxOutsideSide return false before any frame is touched:
  // 0×100 and 16385×10 are both rejected.
  if (!pixels || width < 1 || height < 1 || width > kMaxOutsideSide || height > kMaxOutsideSide) return false;
  if (bytes_per_pixel == 4) {
    // The header wraps the outside buffer without copying it. Both branches write into `frame`, so
    // the frame never points at memory the caller frees afterwards.
    const cv::Mat picture(height, width, CV_8UC4, const_cast<unsigned char*>(pixels));
    if (bgra) cv::cvtColor(picture, frame, cv::COLOR_BGRA2RGBA);
    else picture.copyTo(frame);
    return true;
  }
  if (bytes_per_pixel == 3) {
    const cv::Mat picture(height, width, CV_8UC3, const_cast<unsigned char*>(pixels));
    cv::cvtColor(picture, frame, cv::COLOR_RGB2RGBA);  // channels stay in their order, alpha 255
    return true;
  }
  // Any other pixel size, such as 1 or 2 bytes, is refused.
  return false;
}

PseudoCameraFn resolve_plugin_camera_name(const std::vector<PluginEntry>& cameras, const std::string& name,
                                          std::string* function_name) {
  // For example, "clock" becomes "camera_clock" and "camera_clock" stays as it is. compare() on a
  // name shorter than seven characters simply does not match.
  const std::string full = name.compare(0, 7, "camera_") == 0 ? name : "camera_" + name;
  if (function_name) *function_name = full;
  PseudoCameraFn found = nullptr;
  for (const PluginEntry& entry : cameras) {
    // Entries without a library handle are skipped. The loop does not stop at a match.
    if (entry.name != full || !entry.handle) continue;
    if (void* symbol = dlsym(entry.handle, full.c_str())) found = reinterpret_cast<PseudoCameraFn>(symbol);
  }
  return found;
}

bool create_pseudo_camera_source(Camera& c) {
  PseudoCameraFn function = command_line_plugins().pseudo_camera;
  if (!function) return false;  // no pseudo camera loaded: a text source, and nothing to report
  // An empty argument keeps the name the source already had.
  if (!c.address.argument.empty()) c.pseudo_camera_name = c.address.argument;
  auto feed = std::make_unique<CameraFunctionFeed>(function);
  // The function is called once at creation, so a source that gives no picture fails here. The
  // feed is only attached on success; otherwise it is destroyed and `c.feed` is unchanged.
  if (!feed->Call(c.pseudo_camera_name, c.frame)) {
    c.Host()->SetErrorMessage("No Pseudo Camera Created", 3);
    return false;
  }
  c.feed = std::move(feed);
  c.PublishOwnPicture();
  return true;
}

bool create_plugin_camera_source(Camera& c) {
  std::string name;
  PseudoCameraFn function =
      resolve_plugin_camera_name(plugin_registries().entries(PluginKind::Camera), c.address.argument, &name);
  if (!function) {
    c.Host()->SetErrorMessage("No Plugin Camera Found", 3);
    return false;
  }
  // The source remembers the full "camera_"-prefixed name, even if the first call then fails.
  c.pseudo_camera_name = name;
  auto feed = std::make_unique<CameraFunctionFeed>(function);
  if (!feed->Call(name, c.frame)) {
    c.Host()->SetErrorMessage("No Plugin Camera Created", 3);
    return false;
  }
  c.feed = std::move(feed);
  c.PublishOwnPicture();
  return true;
}

void acquire_camera_function(Camera& c) {
  // A null feed falls through to the clean picture, as does a call that gives nothing usable.
  auto* feed = static_cast<CameraFunctionFeed*>(c.feed.get());
  // Plug-in cameras are asked with "Text" after their creation; the pseudo camera with its name.
  const std::string name = c.kind == SourceKind::PluginCamera ? std::string("Text") : c.pseudo_camera_name;
  if (feed && feed->Call(name, c.frame)) c.PublishOwnPicture();
  else c.ReuseCleanPicture();
}

bool html_request_of(const std::string& scheme, const std::string& path, HtmlRequest* request) {
  *request = HtmlRequest();
  if (scheme == "html source://") {
    request->page_text = path.substr(scheme.size());
    return !request->page_text.empty();
  }
  // "http://" and "https://" are locations as they stand; "html://" is followed by one.
  std::string location = scheme == "html://" ? path.substr(scheme.size()) : path;
  const size_t line_end = location.find_first_of("\r\n");
  if (line_end != std::string::npos) {
    std::string style = location.substr(line_end + 1);
    for (char& ch : style)
      if (ch == '\n' || ch == '\r') ch = ' ';
    request->style = style;
    location.erase(line_end);
  }
  request->location = location;
  return !location.empty() && location != scheme;
}

bool create_html_source(Camera& c) {
  const OutsideLibraries& outside = outside_libraries();
  if (!outside.HtmlAvailable()) {
    c.Host()->SetErrorMessage("HTML Rendering disabled", 3);
    return false;
  }
  HtmlRequest request;
  if (!html_request_of(c.address.scheme, c.address.path, &request)) {
    c.Host()->SetErrorMessage(c.address.scheme == "html source://" ? "No HTML" : "No HTML Parameters", 3);
    return false;
  }
  c.extra_css = request.style;
  const int w = c.requested_w > 0 ? c.requested_w : c.Host()->PreferredWidth();
  const int h = c.requested_h > 0 ? c.requested_h : c.Host()->PreferredHeight();
  // Empty parts reach the renderer as null rather than as empty strings.
  auto text_or_null = [](const std::string& t) { return t.empty() ? nullptr : t.c_str(); };
  // The page is not waited for: the source stays transparent until the renderer has pixels.
  HtmlPage* page = outside.make_html_window(text_or_null(request.location), text_or_null(request.page_text),
                                            c.Host()->HtmlBackground(), text_or_null(request.style), w, h);
  if (!page) {
    c.Host()->SetErrorMessage("No HTML Parameters", 3);
    return false;
  }
  // The source takes its size now, although its frame stays transparent until the page draws.
  c.feed = std::make_unique<HtmlFeed>(page);
  c.width = w;
  c.height = h;
  transparent_frame(c);
  return true;
}

void acquire_html(Camera& c) {
  auto* feed = static_cast<HtmlFeed*>(c.feed.get());
  HtmlPage* page = feed ? feed->Page() : nullptr;
  const unsigned char* pixels = page ? page->pixels : nullptr;
  // The renderer's pixels are taken as BGRA and turned to RGBA. Failing that, the last clean
  // picture is reused; with none, the frame is transparent.
  if (pixels && take_outside_picture(pixels, page->width, page->height, 4, true, c.frame)) {
    c.PublishOwnPicture();
  } else if (!c.clean_frame.empty()) {
    c.ReuseCleanPicture();
  } else {
    transparent_frame(c);
  }
}

bool create_scene_source(Camera& c) {
  const OutsideLibraries& outside = outside_libraries();
  // All three must be present, because acquire_scene relies on the scene-data call.
  if (!outside.osg_enabled || !outside.osg_open || !outside.osg_get_scene_data) {
    c.Host()->SetErrorMessage("OSG is not enabled", 3);
    return false;
  }
  const std::string& file = c.address.argument;
  const int w = c.requested_w > 0 ? c.requested_w : c.Host()->PreferredWidth();
  const int h = c.requested_h > 0 ? c.requested_h : c.Host()->PreferredHeight();
  // An empty file name never reaches the renderer and counts as a failed open.
  void* scene = file.empty() ? nullptr : outside.osg_open(1, file.c_str(), w, h);
  if (!scene) {
    c.Host()->SetErrorMessage("OSG Viewer not created", 3);
    return false;
  }
  c.feed = std::make_unique<SceneFeed>(scene);
  transparent_frame(c);
  return true;
}

void acquire_scene(Camera& c) {
  auto* feed = static_cast<SceneFeed*>(c.feed.get());
  const OutsideLibraries& outside = outside_libraries();
  // Without a feed or the scene-data call, the frame and the instruments are left untouched.
  if (!feed || !outside.osg_get_scene_data) return;
  int w = 0, h = 0;
  const unsigned char* pixels = outside.osg_get_scene_data(feed->Scene(), feed->Seconds(), &w, &h);
  if (take_outside_picture(pixels, w, h, 4, false, c.frame)) c.PublishOwnPicture();
  else c.ReuseCleanPicture();
  // Instruments run after both a new picture and a reused one.
  c.RunInstruments();
}
