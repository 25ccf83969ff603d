// What a source needs from the window that owns it, so that sources can be built and tested without
// the user interface.
#pragma once
#include <string>

namespace cv {
class Mat;
}
class SourceTable;
struct TimestampSettings;
struct ExpandContext;
class DesktopGrabber;

class CameraHost {
 public:
  virtual ~CameraHost() = default;
  virtual int PreferredWidth() const = 0;
  virtual int PreferredHeight() const = 0;
  virtual double FrameRateSetting() const = 0;
  virtual SourceTable& Sources() = 0;
  // Number of the running frame cycle: a source captured twice in one cycle reuses the first result.
  virtual long long CycleNumber() const = 0;
  virtual void SetErrorMessage(const std::string& text, double seconds) = 0;
  // True when some source's path is the same file as `path` (through links and relative parts).
  virtual bool ScanForDuplicateCameras(const std::string& path) = 0;
  // The shared desktop picture and its grab (none without a display).
  virtual DesktopGrabber* Desktop() { return nullptr; }
  // Output size that desktop and window pictures are fitted into.
  virtual int OutputWidth() const { return PreferredWidth(); }
  virtual int OutputHeight() const { return PreferredHeight(); }
  // The time stamp settings (none: no time stamp), the context texts are expanded in, and the shown
  // source's elapsed recording time.
  virtual const TimestampSettings* Timestamp() const { return nullptr; }
  virtual ExpandContext TextContext();
  virtual long long RecordingElapsedSeconds() const { return 0; }
  // During start-up: show a 160 x 90 RGBA thumbnail of an opened source with its label.
  virtual void StartupThumbnail(const cv::Mat& /*rgba160x90*/, const std::string& /*label*/) {}
};
