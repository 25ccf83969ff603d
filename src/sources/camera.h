// One video source: its address, kind, capture device or generator state, frames, and the capture
// step that turns whatever it acquires into the common frame layout and runs the processing chain.
#pragma once
#include <opencv2/core/mat.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "settings/key_table.h"
#include "analysis/detection_service.h"
#include "analysis/detection_settings.h"
#include "analysis/triggers.h"
#include "sources/capture_device.h"
#include "sources/line_list.h"
#include "sources/source_address.h"
#include "sources/source_feed.h"
#include "plugins/plugin_api.h"
#include "ptz/v4l_control.h"
#include "sources/source_kind.h"
#include "video/color_it.h"
#include "video/filters.h"
#include "video/frame_fit.h"
#include "video/instruments.h"
#include "video/pip.h"
#include "video/region_commands.h"
#include "video/shapes.h"
#include "video/sub_window.h"
#include "video/text_draw.h"
#include "video/video_effects.h"

struct _cairo;
struct _cairo_surface;
class CameraHost;
struct LineList;
class MediaPicture;
class RgbaConverter;
class WindowCapture;

struct RgbaColor {
  int r = 0, g = 0, b = 0, a = 0;
};

class Camera {
 public:
  // Builds a source from `address` (or, when it is null, probes device `device_number`).
  Camera(CameraHost* host, int slot, const char* address, int device_number, double fps, int width,
         int height, RgbaColor background, RgbaColor text_color, int chroma_color);
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // The capture step: acquisition, conversion to RGBA and (unless `acquire_only`) the processing chain.
  void Capture(int acquire_only);
  // Whether this source may record now: 0 when it is not armed; 1 when armed and nothing holds it back
  // (with one output stream following the display, only the displayed source records).
  int Triggers(bool only_displayed_records, bool displayed) const;
  // Starts recording this armed source: the host opens its outputs.
  void RecordOn();
  // Paints a 4-channel image onto the current frame at x, y.
  void PasteMat(const cv::Mat& image, int x, int y);
  // Draws `text` as this text source's picture, in its colours and font.
  void RenderText(const std::string& text);
  // Fills `target` with the background colour and draws `text` on it.
  void RenderTextToMat(const std::string& text, cv::Mat& target);
  void RenderExpandedToMat(const ExpandedText& text, cv::Mat& target);
  // For sources that make their own pictures: `frame` holds a new picture, which becomes the clean one;
  // or nothing changed, and `frame` shows the clean picture again (no copy when it still holds it).
  void PublishOwnPicture();
  void ReuseCleanPicture();
  // For sources fed from elsewhere: a picture was taken into `frame` (published), or not (the clean
  // picture again, transparent black of the preferred size until there is one).
  void TakeOwnPicture(bool taken);
  // What the operator's texts drawn on `target` for this source may reach: "[reset]" fills `target`,
  // "[pipe=]" uses this source's pipe, "[image=]" reads pictures.
  TextEnvironment TextEnvironmentFor(cv::Mat& target);
  // Draws the SVG file at its natural size on a picture of the default source size, then scales it
  // to the output size; a file that does not load leaves `target` unchanged.
  void ReadVectorFile(cv::Mat& target, const std::string& file);
  // Imprints the time stamp of the main window's settings on the current frame.
  void TimestampFrame();
  // Attaches the drawing surface to the current frame (again when the frame's memory changed).
  void SetCairo();
  // Steps of the processing chain, each skipped at its neutral settings.
  void RunFilters();
  bool VideoEffects();  // true when an effect or the transition drew
  void ZoomBoxDisplay();
  void ColorIt();
  void MiscCopyCommands();
  void DrawShapes();
  void RunInstruments();
  // Sub-windows: adds one showing `source` (at `at` in frame coordinates, else centred); the slot or -1.
  int AddImageWindow(Camera* source, const cv::Point2d* at = nullptr);
  // True when showing `source` here would show this source inside itself.
  bool CheckRecursion(const Camera* source) const;
  // Ids of the sources this source's sub-windows show.
  std::vector<int> ShownSources() const;
  // The picture-in-picture list (toggle), and removal of every slot showing a source.
  PipAdd AddPIPByCamera(Camera* source);
  void RemovePIPByCamera(const Camera* source);
  // Forgets every overlay that shows source `source_id` (it is being removed).
  void PurgeSource(int source_id);
  // Requests the capture thread to stop without waiting for it: a thread that has not ended yet is
  // joined by the reaper, and the device is released when it ends.
  void StopCaptureThread();

  // Maps a backend name to a capture API and records the FOURCC asked for with it.
  int SetBackendFlag(const std::string& backend_part);
  // When the alias is empty, takes the device's card name.
  void SetSystemAlias();

  bool CaptureOpen() const;
  // True when, after this cycle's capture step, `frame` holds exactly the pixels of the device picture
  // numbered `CleanPicture()`: nothing in the processing chain drew on it. The frame cycle then knows
  // the picture from that number without reading it.
  bool FrameIsClean() const { return frame_is_clean_; }
  uint64_t CleanPicture() const { return clean_picture_; }
  // Whatever draws on `frame` outside the capture step calls this, so that the next capture step
  // starts again from the clean picture (a frame still clean is not copied again).
  void MarkDrawn() { frame_is_clean_ = false; }
  // Whatever changes `clean_frame` in place outside the capture step calls this.
  void CleanChanged() {
    ++clean_picture_;
    frame_is_clean_ = false;
  }
  bool HasCapture() const { return device_ != nullptr; }
  // An opened capture device (a camera or stream, not a media file) that can be asked for a size.
  bool HasCaptureDevice() const;
  // Asks the capture device for pictures of `size` and returns the size it then delivers (the current
  // size when it does not answer within two seconds).
  cv::Size RequestCaptureSize(cv::Size size);
  // The capture device; it expires once the source and its capture thread are both gone.
  std::weak_ptr<const CaptureDevice> Device() const;
  // Adopts an opened capture (a device opened elsewhere, or a stand-in for hardware in tests).
  void UseCapture(std::unique_ptr<cv::VideoCapture> capture);
  bool IsMediaFile() const { return frame_count > 1; }
  CameraHost* Host() const { return host_; }

  // Address and identity. `id` is unique for the whole run and never reused: overlays, region commands
  // and pictures-in-picture name sources by it, so a removed source cannot be mistaken for a new one.
  std::string path, original_path, alias;
  int slot = 0;
  const int id;
  // The alias, or the address when there is none.
  const std::string& Label() const { return alias.empty() ? path : alias; }
  SourceKind kind = SourceKind::Capture;
  int ndi_capture = 0;
  // The camera-control interface and slot this source is locked to (-1: none; a slot of -1 with an
  // interface: any slot), and whether an NDI source takes PTZ requests over NDI.
  int ptz_lock_interface = -1, ptz_lock_camera = -1;
  int ptz_wanted = 0;
  SourceAddress address;  // the parsed address the source was made from

  // Sizes.
  int requested_w = 0, requested_h = 0, requested_x = -1, requested_y = -1;
  int width = 0, height = 0, orig_width = 0, orig_height = 0;
  double capture_scaling = 1.0;

  // Processing: the built-in filters in order (reserved for all of them, so their addresses stay put
  // while filters are added), per-source filter plug-ins, the colour and geometry effects, the
  // dynamic colouring table and the 3-D scene animations.
  std::vector<FilterParams> filters;
  std::vector<std::pair<std::string, FilterFn>> filter_plugins;
  EffectSettings effects;  // digital zoom, flips, HSV, gains, zoom box
  ColorTable color_table;
  std::vector<MatrixState> instruments;
  // Overlays: the fitting state, the picture-in-picture list, sub-windows (kSubWindowSlots slots, empty
  // when null) and rectangle shapes.
  FitState fit;
  PipList pips;
  std::vector<std::unique_ptr<SubWindowState>> sub_windows;
  std::vector<ShapeRectangle> shapes;

  // Device.
  int cap_fourcc = 0, cap_format = 0;
  std::string format_code;
  int frame_count = 0;
  double fps = 30;
  int grab_pause_us = 10000;
  double capture_interval = 0;
  int grab_interval = 0;
  int capture_effects = 1;

  // Text and colours.
  int font_size = 32;
  std::string font_name = "Sans";
  RgbaColor background;
  RgbaColor text_color{255, 255, 255, 255};
  int chroma_color = 0;

  // Derived sources.
  Camera* referenced = nullptr;
  double edge_blend = 0.5;
  int alternating_index = 0;
  double alternating_interval = 5.0;
  int64_t alternating_switch_us = 0;
  std::vector<std::string> split_names;
  int split_columns = 2, split_rows = 2;

  // Screen sources.
  std::array<int, 4> desktop_area{{-1, -1, -1, -1}};  // x, y, w, h of a desktop source's own area
  unsigned long window_id = 0;
  std::unique_ptr<WindowCapture> window_capture;

  // Line list of pipe and chat sources: the text drawing shows these lines instead of one text. Their
  // reader threads share the list, never the source.
  int list_mode = 0;
  std::shared_ptr<LineList> line_list;
  // The working state of a generated or streamed source (reader threads, workers, outside objects).
  std::unique_ptr<SourceFeed> feed;
  // Changes of what a text source draws with (its text, colours, font): every text kind draws again.
  uint64_t text_changes = 0;
  void TextChanged() { ++text_changes; }
  // What the picture of a text source was last drawn from.
  uint64_t drawn_text_changes = ~0ull, drawn_feed_generation = ~0ull;

  // Where the picture lies in the main window and how large it is drawn there.
  int image_sx = 0, image_sy = 0;
  double display_width = 0, display_height = 0;
  double forced_aspect_x = 1.0, forced_aspect_y = 1.0;
  int highlight = 0;
  // The single picture-in-picture: another source's id (-1 none), and whether pointer moves may change it.
  int pip_source_id = -1;
  int pip_locked = 0;
  // Overlay layers 0..7: visibility, and the layer new overlays are put on.
  std::array<int, 8> layer_visible{{1, 1, 1, 1, 1, 1, 1, 1}};
  int current_layer = 0;

  int timer_format = 1, military_clock = 0;
  long long timer_start = 0, timer_stop = 0;  // seconds
  int64_t timer_created_us = 0;
  std::string shown_text;  // what a clock, timer or dynamic text picture shows now
  int64_t shown_text_us = 0;
  TextPipe text_pipe;  // the program a "[pipe=...]" command of this source's text started
  TextTrust text_trust = TextTrust::Operator;  // text from chat or programs is Outside
  std::string extra_css;
  std::string pseudo_camera_name = "PSEUDO CAMERA";
  // Keys of its saved record that this version does not use yet, written back as read.
  KeptJson setup_kept;

  // State polled by the frame cycle and the user interface.
  int on = 1;
  int frozen = 0, muted = 0;
  int new_frame = 0;  // set at each acquisition, cleared by the recorder
  int recording = 0, copy_source = 0, snapshot_pending = 0;
  // Arming: the operator asked this source to record; it records whenever its triggers allow.
  int armed = 0;
  int started = 0;            // set once recording started for the armed source; cleared on disarm
  int override_triggers = 0;  // "Override": record whatever the trigger conditions say
  long long recorded_frames = 0;  // frames this source recorded since the last reset
  // Fingerprint of `frame` as recorded and displayed on cycle `fingerprint_cycle` (see frame_fingerprint).
  uint64_t fingerprint = 0;
  long long fingerprint_cycle = -1;
  // The fingerprint of clean picture number `clean_fingerprint_of` (see FrameIsClean), read once.
  uint64_t clean_fingerprint = 0;
  uint64_t clean_fingerprint_of = 0;
  bool buffered_was_recording = false;  // the recording flag as the buffered recorder last saw it
  bool direct_was_recording = false;    // and as the direct recorder last saw it
  long long recorded_ms = 0;            // time this source has recorded ("%d" shows it)
  int empty_count = 0;         // consecutive cycles without a frame while displayed
  // The frame-rate measurement of a source started without a rate: frames counted, and how often the
  // whole part of the measured rate stayed the same.
  long long fps_frames = 0;
  int fps_previous_whole = -1, fps_stable_count = 0;
  long long frame_counter = 0;  // cycles that found a frame
  int64_t last_frame_ms = 0;    // time of the last good frame
  std::vector<int> linked;      // slots whose recording this source follows
  DetectionSettings detection;  // triggers, thresholds, watched classes and snapshots
  // Follows the recording of the sources in `linked` ("On Trigger Camera").
  bool FollowsLinked() const { return (detection.trigger_kinds & kTriggerCamera) != 0 && !linked.empty(); }
  // What the detectors last found and the trigger evaluation keeps between cycles.
  TriggerState trigger_state;
  std::vector<DetectedObject> objects;  // the last recognition's boxes (frame pixels)
  cv::Rect motion_cell;                 // where the last motion was
  std::vector<cv::Rect> motion_boxes;   // its rectangles
  cv::Mat motion_picture;               // the last difference picture (motion debug)

  // Frames, all 8-bit RGBA. `frame` is the current frame every overlay and output uses.
  cv::Mat frame;
  cv::Mat clean_frame;  // the frame right after acquisition, before any processing
  cv::Mat text_canvas;

  // Camera motor controls through the device node at `path` (ptz/v4l_control.h); the interface thread
  // and the PTZ worker both use them. The repeat code is the move code the repeat timer keeps issuing
  // (0: none); the PTZ worker sets and clears it.
  std::atomic<int> v4l_repeat_code{0};
  V4lOpenNotice v4l_notice;  // the node's open-failure line, at most once a second
  void V4L_Motion(int flags);
  void V4L_Command(int move_code);
  // Stores the code and starts the 0.01 s repeat timer (on the interface thread; the camera control
  // brings its worker's requests there).
  void V4L_RepeatCommand(int move_code);
  // The node's absolute focus reads 0 or more; the node answers the capability query.
  bool V4L_Test() const;
  bool V4L_Test2() const;

  // Capture thread state: 0 no thread or stop requested, 1 running, -1 ended.
  int ThreadState() const;
  int ThreadFrameRate() const;

 private:
  friend struct CameraAccess;
  void CreateCameraCapture(const char* address, int device_number);
  void OpenDevice();
  void ApplySchemeRules();
  void AcquireFromDevice(bool was_clean);  // was_clean: FrameIsClean() as the last capture step left it
  void AcquireStill();
  void ProcessingChain();
  bool ConvertIntoFrame(const cv::Mat& source);  // false when the picture was not usable
  void BecomeTextSource(const std::string& message);
  // A source whose creation failed (after its message) shows its address as text.
  void FallBackToText();

  friend void acquire_blank(Camera&);
  friend void acquire_vector(Camera&);
  friend void acquire_still_image(Camera&);
  friend void acquire_derived(Camera&);
  friend void acquire_alternating(Camera&);
  friend void acquire_tiles(Camera&);

  CameraHost* host_ = nullptr;
  std::shared_ptr<CaptureDevice> device_;  // null for sources without a capture object
  std::thread thread_;
  cv::Mat waiting_frame_;  // the disrupted-signal picture shown until a device's first picture arrives
  cv::Mat taken_;   // the capture step's copy of the newest frame
  // A media file's decoded picture as taken, and the converter that turns it into RGBA (made on first use).
  std::unique_ptr<MediaPicture> taken_picture_;
  std::unique_ptr<RgbaConverter> rgba_converter_;
  cv::Mat scaled_;  // scratch of the scaling steps, kept between cycles
  // Scratch buffers of the chain's steps, kept between cycles so that no step allocates per frame.
  FilterScratch filter_scratch_;
  EffectScratch effect_scratch_;
  ColorItScratch color_scratch_;
  FitScratch fit_scratch_;
  SubWindowScratch sub_window_scratch_;
  RegionScratch region_scratch_;
  // The size the source had before a "Crop" filter changed it; restored when no crop is in effect.
  int pre_crop_width_ = -1, pre_crop_height_ = -1;
  int64_t first_capture_us_ = 0;
  int64_t last_acquire_us_ = -1;
  long long captured_cycle_ = -1;
  bool in_capture_ = false;
  bool frame_is_clean_ = false;  // see FrameIsClean
  bool was_clean_ = false;       // FrameIsClean() as the last capture step left it
  uint64_t clean_picture_ = 0;   // counts the device pictures converted into clean_frame
  bool still_loaded_ = false;

  _cairo_surface* surface_ = nullptr;
  _cairo* cairo_ = nullptr;
  const unsigned char* surface_data_ = nullptr;

 public:
  _cairo* Cairo() const { return cairo_; }
};

// A source the PTZ fallback may steer: a capture device whose node answers the capability query (any
// other path, a FIFO for one, could block or mean something else).
bool v4l_fallback_ok(const Camera& camera);
