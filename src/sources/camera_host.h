// What a source needs from the window that owns it, so that sources can be built and tested without
// the user interface.
#pragma once
#include <string>

namespace cv {
class Mat;
}
class Camera;
class SourceTable;
struct PipSettings;
struct RegionCommands;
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
  // Fitting every frame to the output size: with borders ("frame scaling") or by cropping and padding
  // ("crop scaling"). A host without an output size does neither.
  virtual int FrameScaling() const { return 0; }
  virtual int CropScaling() const { return 0; }
  // The main window's pan offset of a digitally zoomed picture.
  virtual int PanX() const { return 0; }
  virtual int PanY() const { return 0; }
  // The transition step, offered every processed frame; the host acts only for the displayed source.
  // True when it drew into the frame.
  virtual bool RunTransition(Camera& /*camera*/) { return false; }
  // The main window's region commands (none without a window), and the drawing of a text command's text.
  virtual RegionCommands* RegionCommandList() { return nullptr; }
  virtual void DrawRegionText(Camera& /*camera*/, int /*slot*/) {}
  // A source is being deleted: forget every reference the host keeps to it.
  virtual void SourceRemoved(int /*source_id*/) {}
  // Picture-in-picture size, place and outline colour.
  virtual const PipSettings* PipSetup() const { return nullptr; }
  // Recording of this source has started: the host opens its outputs (and may clear the recording flag
  // again when they cannot be opened).
  virtual void StartRecording(Camera& /*camera*/) {}
  // The background setting handed to the HTML renderer of web-page sources.
  virtual int HtmlBackground() const { return 0; }
  // Plays a sound file once ("[audio=...]" and alerts); nothing without a sound player.
  virtual void PlayAudio(const std::string& /*file*/) {}
  // During start-up: show a 160 x 90 RGBA thumbnail of an opened source with its label.
  // The picture after filters and effects, before the program draws on it: the detectors' view.
  virtual void FrameForDetection(Camera& /*camera*/) {}
  // The frame is complete for this cycle (snapshots are taken from it).
  virtual void FrameProcessed(Camera& /*camera*/) {}
  virtual void StartupThumbnail(const cv::Mat& /*rgba160x90*/, const std::string& /*label*/) {}
};
