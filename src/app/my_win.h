// The main window: owns the sources, the mixer, the encoders and the companion windows, and runs the
// frame cycle in its draw routine. Subsystems hang off it; it composes them rather than implementing
// them all here.
#pragma once
#include "ui/picture_blit.h"  // OpenCV, which must come before any X11 header

#include <FL/Fl_Double_Window.H>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/detection_service.h"
#include "app/start_settings.h"
#include "settings/gui_settings.h"
#include "settings/main_keys.h"
#include "settings/window_settings.h"
#include "sources/camera_host.h"
#include "sources/source_table.h"
#include "video/color_it.h"
#include "video/pip.h"
#include "video/quick_text_draw.h"
#include "video/region_commands.h"
#include "ui/command_keys.h"
#include "ui/command_panel_rules.h"
#include "ui/pointer_rules.h"
#include "ui/sliding_element.h"
#include "video/split_layout.h"
#include "video/timestamp.h"
#include "video/transition.h"
#include "output/codec_choice.h"
#include "output/muxer_finisher.h"
#include "output/raw_audio_file.h"
#include "output/transition_choice.h"

class AudioSystem;
class TriggerWindow;
class EditOutputWindow;
class MainMenu;
class KeyBindingsWindow;
class GuiSettingsWindow;
class NewSourceWindow;
class AliasWindow;
class StandaloneWindow;
class SelectOutputWindow;
class TransitionsWindow;
class EncodeSpeedWindow;
class MonitorWindow;
class VideoSettingsWindow;
struct AreaResizer;
struct CubicResizer;
class Muxer;
struct OutputPath;
class BufferedStream;
class MainWindowRecording;
class PulseMixer;
class RawGrab;
class QuickText;
class TextEditWindow;
class DynamicColoringWindow;
class FilterDialog;
struct FilterParams;
class InstrumentsWindow;
class ImageWindowSet;
class OverlayHost;
class ShapeBoxSet;
class Camera;
class Fl_Group;
class VideoThumbnailGroup;
class DesktopGrabber;
struct RgbaColor;

// The picture the displayed output was last scaled from, so that an unchanged picture is not scaled again.
class DisplayCache {
 public:
  // The interpolation noted for a picture scaled by area averaging straight into the X image.
  static constexpr int kScaledIntoImage = 1000;
  // True when the picture with this fingerprint was the one last scaled with this interpolation (-1:
  // never).
  bool Holds(uint64_t fingerprint, int interpolation) const {
    return interpolation >= 0 && interpolation == interpolation_ && fingerprint == fingerprint_;
  }
  void Remember(uint64_t fingerprint, int interpolation) {
    fingerprint_ = fingerprint;
    interpolation_ = interpolation;
  }

 private:
  uint64_t fingerprint_ = 0;
  int interpolation_ = -1;
};

constexpr const char* kKeyDefinitionsFile = "./Setups/key_definitions.txt";

// Colours of sources made without stated ones (start-up, resets, copies of a region).
extern const RgbaColor kStartBackground;
extern const RgbaColor kStartText;

// A source's snapshot timer: the timeout's data, found again by the source's id.
class MyWin;
struct SnapshotTimer {
  MyWin* window;
  int source_id;
};

class MyWin : public Fl_Double_Window, public CameraHost, public WindowSettings {
 public:
  MyWin(int w, int h, const char* title, const StartSettings& settings, bool light_mode);
  ~MyWin() override;

  void draw() override;
  int handle(int event) override;

  // Shows `text` centred in the status box for `seconds`; replaces any earlier message.
  void SetErrorMessage(const std::string& text, double seconds) override;
  const std::string& StatusMessage() const { return error_message_; }

  // Sources (the table, creation, lookup and removal).
  int PreferredWidth() const override { return settings_.preferred_width; }
  int PreferredHeight() const override { return settings_.preferred_height; }
  double FrameRateSetting() const override { return settings_.fps; }
  SourceTable& Sources() override { return sources_; }
  long long CycleNumber() const override { return cycle_number_; }
  bool ScanForDuplicateCameras(const std::string& path) override;
  DesktopGrabber* Desktop() override { return desktop_.get(); }
  int OutputWidth() const override { return settings_.OutputWidth(); }
  int OutputHeight() const override { return settings_.OutputHeight(); }
  const TimestampSettings* Timestamp() const override { return &timestamp_; }
  ExpandContext TextContext() override;
  long long RecordingElapsedSeconds() const override;
  // Refreshes the shared desktop picture (fit 1: the area's size; 0: fitted into the output size).
  int GrabDesktop(int fit);
  void StartupThumbnail(const cv::Mat& rgba160x90, const std::string& label) override;
  int FrameScaling() const override { return settings_.frame_scaling; }
  int CropScaling() const override { return crop_scaling; }
  int PanX() const override { return pan_x; }
  int PanY() const override { return pan_y; }
  bool RunTransition(Camera& camera) override;
  RegionCommands* RegionCommandList() override { return &region_commands_; }
  void DrawRegionText(Camera& camera, int slot) override;
  void SourceRemoved(int source_id) override;
  const PipSettings* PipSetup() const override { return &pip_settings_; }

  // Compositing on the main window: the embedded picture-in-picture of the displayed source, its
  // list of pictures-in-picture, the on-screen picture-in-picture, the grid of all sources and the
  // displayed picture itself.
  void DrawEmbeddedPIP();
  void DrawPIPsAfter();
  void DrawPIP();
  // Command keys: the press of `key` with `modifiers` (ui/command_keys.h bits); false when no command
  // took it. The bindings are read from the definitions file at start.
  bool HandleKeyboard(int key, int modifiers);
  static int KeyModifiers();  // of the event being handled
  void ReadCommandKeys();
  const CommandKeys& CommandKeyBindings() const { return command_keys_; }
  // "Key Bindings": Accept applies the edited keys and writes the definitions file.
  void ShowKeyBindings();
  KeyBindingsWindow* KeyBindings() const { return key_bindings_window_.get(); }
  // "GUI Settings" (app/my_win_gui_settings.cpp): built hidden at start-up (or at first use), then
  // shown by the command panel.
  void BuildGuiSettingsWindow();
  void ShowGuiSettings();
  GuiSettingsWindow* GuiSettingsDialog() const { return gui_settings_window_.get(); }
  // The transparent interface on or off, at once: panels draw no background of their own.
  void Transparent(int on);
  // Puts the command panel and the source panel at their built-in places for `side` (1: command
  // panel at the left, source panel at the right) when they stand for the other side.
  void PlaceButtonGroup(int side);
  // After a change of colours or font: the window, its panels and every thumbnail drawn again.
  void RedrawInterface();
  // Writes the interface settings file: the palette as FLTK holds it, and the places of the panels
  // the operator moved. False (with "Error: ..." on standard error) when it cannot be written.
  bool WriteGuiSettings(const std::string& path);
  // Displays the source in `slot` and leaves split screen.
  void DisplaySplitSelection(int slot);
  // The command panel: built hidden at start (shown when retained), revealed by F1, Tab or the pointer.
  void BuildCommandPanel();
  MainMenu* CommandPanel() const { return main_menu_; }
  PanelState CurrentPanelState() const;
  void ShowButtons();         // the rules for the displayed source, then the layout
  void FollowPanelState();    // ShowButtons when the state the rules look at changed
  void ShowCommandPanel(bool by_key);
  void HideCommandPanel();
  void ToggleCommandPanel();
  void ToggleTimestamp();
  void ToggleSplitScreen();
  // "Standalone Display": the displayed source's own window, made on first use, then shown or hidden.
  // A source's window goes with the source.
  void ToggleStandalone();
  StandaloneWindow* StandaloneFor(int source_id) const;
  bool StandaloneShown(int source_id) const;
  // A command whose part is not built yet: "Warning: <label>: not available yet" and the same as status.
  void NotAvailableYet(const std::string& label);
  // Shift with a thumbnail's place button: puts the source into the displayed source's list of
  // pictures-in-picture (shown with --multipip=), or takes it out when it is there.
  bool TogglePipListEntry(int slot);
  void SplitScreen();
  void DisplayOutput(Camera* camera, const cv::Mat& frame, Camera* other);
  TransitionState& Transition() { return transition_; }
  const TransitionChoice& TransitionChosen() const { return transition_choice_; }
  // The "Transitions", "Set Output" and "Select Output" windows.
  TransitionsWindow* ShowTransitions();
  EditOutputWindow* ShowEditOutputs();
  SelectOutputWindow* ShowSelectOutputs();
  // Where the displayed picture was last drawn in the window.
  cv::Rect PictureRect() const { return cv::Rect(picture_x_, picture_y_, picture_w_, picture_h_); }
  OverlayHost* Overlays() const { return overlay_host_.get(); }
  ImageWindowSet* SubWindowWidgets() const { return image_windows_.get(); }
  ShapeBoxSet* ShapeWidgets() const { return shape_boxes_.get(); }

  // Built-in filters of a source, each with its window in the row under the picture.
  FilterDialog* MakeFilterDialog(int source_id, const std::string& name);
  void DeleteFilterDialog(FilterDialog* dialog);
  // Rebuilds the source's row of filter windows when it no longer matches its filter list.
  void SyncFilterDialogs(const Camera* camera);
  bool AddFilter(Camera* camera, const std::string& name);
  bool RemoveFilter(Camera* camera, int index);
  FilterDialog* FilterWindow(const Camera* camera, int index) const;
  void DrawFilterDialogs();
  // The "Dynamic Coloring" window for the displayed source; clicks on the picture pick colours while
  // it is shown. The "Instruments" window for the source in `slot`.
  void ShowDynamicColoring();
  DynamicColoringWindow* ColoringWindow() const;
  void ShowInstruments(int slot);

  // Buffered recording: each recording source's frame of this cycle goes to its raw file; the mix goes
  // to "audio.bin" on the mixer thread; the main window itself into "global.bin".
  void RecordBuffered(Camera* camera);
  void FollowBufferedRecording();
  void CloseBufferedStreams();
  // The displayed source's raw files: closed whole (Force Encode; the next take appends), or closed
  // and forgotten (Reset Recording; the next take starts both files afresh). Other sources' files
  // stay as they are.
  void CloseDisplayedStream(bool forget);
  // Raw files of an encode that was cut short (the program died during it) get their names back.
  void RecoverInterruptedEncode();
  bool StartMainWindowRecording();
  double StopMainWindowRecording();
  void RecordAll();
  // Direct recording: the recording step of a source (opens its outputs on the first frame), the hand-over
  // of a frame to the encoders, the mix to the encoders (mixer thread), pausing on Stop, and closing.
  static constexpr int kMaxEncoders = 128;
  static constexpr int kDefaultEncoder = kMaxEncoders - 1;  // the take's own file when no output is active
  static constexpr int kStreamEncoder = kMaxEncoders - 2;   // the --streaming= server then
  bool RecordDirect(Camera* camera);
  // Opens (or resumes) the outputs of a direct recording; false when none could be opened.
  bool OpenDirectOutputs(Camera* camera);
  // The open encoders (of one slot, or all for -1), taken under the encoder-array lock.
  std::vector<std::shared_ptr<Muxer>> EncoderSnapshot(int only_slot);
  // Time-lapse: a source with a capture interval writes a picture file per interval; false for others.
  bool RecordTimeLapse(Camera* camera);
  void FrameForMuxer(Camera* camera, const cv::Mat& frame);
  int EncodeAudio(PulseMixer& mixer);
  void FollowDirectRecording();
  void PauseEncoders();
  // Every encoder is taken out and finished on the finishing thread; `wait` also waits for them.
  void ClearMuxerArray(bool wait = false);
  // Waits until every output handed to the finishing thread is complete.
  void WaitForFinishedOutputs() { finisher_.Drain(); }
  // "Reset Recording": every output is finished; the next take starts new files.
  void ResetRecording();
  void LoadOutputPaths();
  // The container and codecs of recordings: "codec.ini" read at start-up (the operator's choice),
  // written by the codec selection; SetCodec settles the choice before an encoder opens.
  void LoadCodecs();
  void SaveCodecs();
  void SetCodec();
  const CodecChoice& Codecs() const { return codecs_; }
  std::string SetUseOutputPath(int k, bool* network);
  void AddLastMuxed(const std::string& name);
  std::vector<OutputPath>& OutputPaths() { return output_paths_; }
  // "Force Encode": the displayed source's raw files (moved aside while it runs and always moved
  // back) into a compressed file; refused while an encode runs. True when a file was written.
  bool Encode();
  bool ReallyEncode(bool with_audio);
  // Shut-down: the main window's recording is finished and encoded at the rate it was recorded at.
  void EncodeMainWindowRecording();
  void DrawEncodingMessage();
  // Extraction of a file's sound (status -1, -2, ...) or pictures (1, 2, ...) for the review editor:
  // the message over the picture, and the step that counts and keeps the window answering.
  void DrawExtractingMessage();
  void UpdateExtractingMessage(int delta);
  int extraction_status = 0;
  int encoding = 0;         // 0 idle, else 1 + pictures encoded
  int expected_frames = 0;
  std::vector<std::string> last_muxed;  // newest first, at most 64
  int encoders_created = 0;
  // "Dump Frames": the displayed source's raw file as pictures; the number written.
  int DumpFrames();
  long long recorded_frames = 0;  // frames recorded (or left from an earlier run) since the last encode

  // Pointer handling over the picture. The mode decides what a left press does and which entries
  // the right-click menu offers.
  int pointer_mode = kScrollMode;
  std::vector<Guideline> guidelines;  // at most kMaxGuidelines
  int guideline_vertical = 0;         // orientation of new guidelines
  bool box_zoom_armed = false;
  int activity = 0;                   // 100 at each pointer move, one less at each event
  cv::Point push_position;
  // The entries the right-click menu offers at window position `p`, and running one of them.
  std::vector<std::string> PictureMenuEntries(cv::Point p) const;
  bool PictureMenuAction(const std::string& entry, cv::Point p);
  // "Blank" on a split source: the tile under `at` shows nothing.
  bool BlankSplitTile(cv::Point at);
  // "Resize Capture (reset)" / "Zoom": in resize-capture mode the wheel asks the displayed capture
  // device for larger or smaller pictures.
  void ToggleResizeCapture();
  bool resize_capture_mode = false;
  // "Box Zoom": arms box zoom, or with a zoom box shown ("Cease Box Zoom") removes it.
  void ToggleBoxZoom();
  // Saves a quarter-size screenshot "desktop_<time>.png" in the working directory; its name or "".
  std::string SnapAll();
  // "Source Camera": a new source showing the selected region of the displayed one; its slot or -1.
  int SourceCameraFromSelection();

  // Region commands of the rubber-band menu over the displayed picture. `label` is the menu entry;
  // the selection is in picture coordinates. False when the entry did nothing.
  bool RegionMenuAction(const std::string& label, int x, int y, int w, int h);
  int AddMiscCopy(int kind, Camera* source, int x, int y, int w, int h, const cv::Scalar& colour);
  void MiscPaste(int x, int y);
  RegionCommands& RegionList() { return region_commands_; }
  // The editable text of a "Text" region command (null when the slot has none), and the "Edit Text"
  // window for the selected command.
  QuickText* RegionTextInput(int slot) const;
  bool EditRegionText();
  TextEditWindow* TextEditor() const { return text_edit_window_.get(); }
  // A picture arrived from the clipboard: it becomes a static copy at the menu's position and is pasted.
  bool PasteClipboardImage(const unsigned char* pixels, int width, int height, int depth);
  static constexpr int kMaxPastedSide = 8192;
  // What the window does with pasted data: a picture from the clipboard (the region commands again
  // when the clipboard has not changed since the last paste); anything else is refused with a message.
  int HandlePaste();
  bool clipboard_changed_ = true;  // set by the clipboard's change notices
  // The rubber-band selection over the displayed picture, in window coordinates.
  cv::Rect region_selection;
  // Copies the region of the displayed frame to the system clipboard as a picture (alpha dropped).
  bool CopyRegionToClipboard(int x, int y, int w, int h);
  // Writes the region as a picture file (format by extension); loads a picture as a static copy.
  bool SaveRegion(const std::string& file, int x, int y, int w, int h);
  bool LoadRegion(const std::string& file, int x, int y);
  // Colour picking for the dynamic colouring: a left click at window position x, y on the displayed
  // picture appends an entry; a right click removes the newest.
  bool PushToSelectColors(Camera* camera, int x, int y, int button, const ColorEntry& settings);
  // Questions the region menu asks the operator; tests answer them without a dialog.
  std::function<void(const char* title, int& r, int& g, int& b, int& a)> ask_color;
  // A file (or, with `directory_mode`, a directory) chosen by the operator; "" when cancelled.
  std::function<std::string(const char* title, const char* pattern, const char* directory, bool directory_mode)>
      ask_file;

  // The New Source window (0 create, 1 edit the displayed source) and the "Aliases" window; built at
  // start-up (or on first use) and then only shown and hidden.
  void BuildSourceWindows();
  void ShowNewSource(int edit);
  NewSourceWindow* NewSource() const { return new_source_window_.get(); }
  void ToggleAliasWindow();
  AliasWindow* Aliases() const { return alias_window_.get(); }
  // The play position strip of a displayed media source (hidden otherwise).
  class ProgressScrubber* Scrubber() const { return scrubber_; }
  // The list of plug-in cameras; a choice hands "plugin://camera_NAME" to `done`.
  void ShowPluginCameraList(std::function<void(const std::string& address)> done);

  // Creates a source and returns its slot, or -1 (the caller reports "Cannot Open Camera").
  int SetupCamera(const std::string& address, const std::string& alias, int width, int height,
                  int font_size, const std::string& font_name, const RgbaColor& background,
                  const RgbaColor& text_color, int chroma_color);
  // What every new source gets once it is in the table: its display size, a thumbnail, and during
  // start-up its first picture on the placard.
  void SourceAdded(Camera* camera, const std::string& address);
  Camera* FindCameraByPath(const std::string& path) const { return sources_.FindByPath(path); }
  Camera* FindCameraByAlias(const std::string& alias) const { return sources_.FindByAlias(alias); }
  void RemoveCamera(Camera* camera);
  void RemoveSource(int slot);
  void CompressCameraList();
  void ResetCamera(Camera* camera);
  // Deletes every source and opens the start sources again (also the first opening at start-up).
  void ResetCameras();
  void ScanForCameras();
  void DisplayCamera(int slot);
  void DisplayCamera(Camera* camera);
  int DisplayedSlot() const { return sources_.displayed; }
  // Displays the first source whose alias (or, when it has none, its address) is `name`.
  void SelectCamera(const std::string& name);
  // Start-up has finished: opened sources no longer send start-up thumbnails.
  void StartupDone() { starting_up_ = false; }

  // Panels shown and hidden together.
  void ShowAllElements();
  void HideAllElements();
  VideoThumbnailGroup* ThumbnailPanel() const { return thumbnails_; }
  // Refreshes the thumbnails' buttons after sources were created, removed or changed kind.
  void RefreshThumbnails();

  // Thumbnail actions.
  int CompanionSlot() const { return companion_; }
  void ToggleCompanion(int slot);
  void RemoveCameraFromThumbnail(int slot);
  void PlaceCamera(int slot, int x, int y, bool dragged);
  void ToggleRecordingFromThumbnail(int slot);
  void SetSourceAlias(int slot, const std::string& alias);
  void SetSourceColour(int slot, const RgbaColor& colour, bool text);
  // The displayed source's picture-in-picture becomes the source in `slot` (-1: none), unless locked.
  void PreviewInPip(int slot);
  int PipPreviewSlot() const;
  bool DraggingThumbnail() const { return dragged_thumbnail_ >= 0; }
  void StartThumbnailDrag(int slot);
  void MoveThumbnailDrag(int x, int y);
  void EndThumbnailDrag();

  // A message in the middle of the window for the next 100 cycles.
  void SetCenterMessage(const std::string& text);

  // Detection (my_win_detection.cpp): the threads fed by the capture step, trigger evaluation, the
  // thumbnails' "M" and "O", snapshots.
  void BuildDetection(Recognizer recognizer);
  // With --detect: the network and class names; the recognizer that runs it (empty when the files do
  // not load, with the reason printed).
  Recognizer LoadObjectDetector();
  void ShutdownDetection();
  bool Detecting(const Camera& camera) const;
  void FrameForDetection(Camera& camera) override;
  void FrameProcessed(Camera& camera) override;
  int EvaluateTriggers(Camera* camera, bool displayed);
  void ToggleTriggerKind(int slot, int kind);
  void TriggerSnapshot(Camera* camera, int initial_delay);
  void UnTriggerSnapshot(Camera* camera);
  void ForgetSnapshotTimer(int source_id);
  bool SnapshotTimerPending(const Camera& camera) const;
  // The snapshot condition of the source changed: its start request follows it.
  void SnapshotConditionChanged(Camera* camera);
  // "Snap Photo": the displayed source's snapshot timer, with its delays.
  void SnapPhoto();
  void SnapshotFrame(Camera& camera);
  void DetectionTick();
  void DetectionSourceRemoved(int source_id);
  // "Trigger Conditions": the "Triggers" window; while it is open a displayed source may be chosen to
  // be followed by the one displayed before.
  void ToggleTriggerWindow();
  TriggerWindow* Triggers() const { return trigger_window_.get(); }
  // "Select Objects": the classes the displayed source watches for (built hidden at start).
  void BuildObjectMenu();
  // The detection windows show the newly displayed source.
  void DetectionWindowsFollowDisplay();
  void ToggleObjectMenu();
  class ObjectMenu* Objects() const { return object_menu_.get(); }
  void ChooseTriggerSource(int slot);
  void ToggleMotionDebug();
  // The displayed source's frame, or its grey picture averaged with the motion picture (motion debug).
  const cv::Mat& MotionDebugPicture(const Camera& camera, const cv::Mat& frame);
  // Over the picture: the moving rectangles and the winning cell ("visible debug") and the recognised
  // objects with their labels.
  void DrawDetectionMarks(const Camera& camera);
  // Objects can be looked for: started with --detect and the network loaded.
  bool ObjectsOffered() const { return settings_.detect && detection_ && detection_->CanRecognize(); }
  std::vector<cv::Point> interest_cells;  // marked cells of the 10 x 10 grid (column, row)
  int motion_debug = 0;                   // keep the motion picture for display

  // Camera control (my_win_ptz.cpp). The key and pointer entry points return 1 when they acted and do
  // nothing (0) unless the camera-control worker runs.
  void SetupPTZ();
  void ShutdownPTZ();
  bool PtzRunning() const;
  class PtzControl* Ptz();
  // Puts a command in the camera control's mailbox; callable from any thread (the remote control of
  // the JPEG stream uses it). Without camera control it does nothing.
  void ViscaCommand(int window, int code, int speed_flag, int a1, int a2, int a3, int a4, int spare);
  int PTZ_MoveTo(int window, int pan_speed, int tilt_speed, int x, int y);
  int LittleMotion(int key);
  int PTZHome();
  int CyclePTZLittleMode();
  int IncreasePTZLittleSpeed();
  int DecreasePTZLittleSpeed();
  int TogglePTZJoystick();
  // Whether the pointer may steer the displayed source's camera.
  bool PtzPointerReady(const Camera* shown) const;
  bool HandlePushForPTZ(cv::Point p, int button);
  bool HandlePTZDrag(cv::Point p);
  bool HandleReleaseForPTZ(cv::Point p, int button, bool clicked);
  bool HandleMousewheelPTZ(int dy);
  void DrawPTZOverlays();
  // "OPEN PTZ": shows the panels in use, or hides them all.
  void TogglePtzPanels();
  void ShowPtzPanels(bool show);
  void PtzSourceShown(Camera* camera);
  void PtzSourceRenamed();
  void PtzSourceRemoved(int source_id);
  void RevealPtzPanels(cv::Point p);
  std::vector<int> PtzPanelPositions();
  void PlacePtzPanels(int side);
  // The camera control's live state into the settings a setup saves; after a load, the other way.
  void PtzTick();
  void PtzSettingsLoaded();
  // The "PTZ Lock Window": built hidden at start when there is camera control; the command shows or
  // hides it.
  void BuildPtzLockWindow();
  void TogglePtzLockWindow();
  int ptz_pointer_control = 1;  // the pointer over the picture steers the camera
  int link_mode = 0;
  // Timer-side work of one tick (clock fields, triggers).
  void Scheduled();
  // Arming: the Record button (and the thumbnail's) arms a source, which then records whenever its
  // triggers allow (at the next scheduler tick); disarming stops it and pauses its outputs.
  void RecordOn(Camera* camera);
  void RecordOff(Camera* camera);
  // Starts the source if it is not recording, else stops it as the scheduler does.
  void ToggleRecord(Camera* camera);
  // "Override" / "Stop Override" on the recording source (the displayed one when the recording follows
  // the display or nothing records); the new state.
  int ToggleOverride();
  // The source most recently armed or started (null when none or removed).
  Camera* RecordingSource();
  // "Reset Cameras" stops every recording first and finishes the outputs.
  void RecordingFullStop();
  // The recording-speed control (made when a source is first armed).
  EncodeSpeedWindow* SpeedControl() const { return speed_window_; }
  int recording_active = 0;  // 1 while at least one source records
  // "Monitor Video" / "Hide Monitor": the window showing the picture handed to the encoders; whether it
  // is shown now.
  bool ToggleMonitor();
  MonitorWindow* Monitor() const { return monitor_window_.get(); }
  // NDI output: set when an active output is an NDI one; the sender is installed by the NDI module and
  // gets every frame handed to the encoders. Read by the mixer thread for the sound.
  std::atomic<int> ndi_streaming{0};
  std::function<void(const cv::Mat& frame)> ndi_video_sender;
  // "Video Settings": built hidden at start-up, reading "video_settings.json" first unless settings
  // are disregarded; the command panel's button refreshes and shows it, or hides it when shown.
  void BuildVideoSettingsWindow();
  void ShowVideoSettings();
  VideoSettingsWindow* VideoSettings() const { return video_settings_window_.get(); }
  // The shown window follows settings that changed under it (a setup loaded); a hidden one is
  // refreshed when it is next shown.
  void RefreshVideoSettings();
  // Writes "video_settings.json"; false (the settings stay in memory, the old file stays, a message
  // says why) when it cannot be written.
  bool SaveVideoSettings();
  // "Gather Codecs": the codec test run.
  void GatherCodecs();
  // "Camera Settings" and "Snapshot Settings" (app/my_win_camera_settings.cpp): built hidden at
  // start-up; the command panel's buttons refill and show them, or hide them when shown. Both follow
  // the displayed source when the display changes.
  void BuildCameraSettingsWindows();
  void ToggleCameraSettings();
  void ToggleSnapshotSettings();
  void RefreshCameraSettings();
  class CameraSettingsWindow* CameraSettings() const;
  class SnapshotSettingWindow* SnapshotSettings() const;
  // Every source's recorded time counts again from the next cycle on: the time since the last cycle
  // is not added.
  void RestartRecordedTime() { last_cycle_ms_ = 0; }
  // Finishes every recording (called before the window goes away).
  void Done();
  // Stops threads and releases everything the window owns, in shut-down order. Idempotent.
  void Shutdown();

  // Exit countdown: Escape starts it, Escape while it runs exits.
  void EscapePressed();
  bool ExitCountdownRunning() const { return exit_deadline_us_ != 0; }
  bool Exiting() const { return exiting_; }

  const StartSettings& Settings() const { return settings_; }
  StartSettings& MutableSettings() { return settings_; }
  // What the main window's key table binds to (app/my_win_setup.cpp); the live values behind derived
  // keys (counts, the exit countdown, the picture's origin) are refreshed first.
  MainSubjects SetupSubjects();
  // Setup files: the whole set-up as one JSON object; camera files: the displayed source's record.
  // The forms without a path ask for one ("./Setups", "./Cameras", made when missing). A load reads
  // and checks everything before the running set-up changes; a refused one changes nothing.
  std::string SetupText();
  bool SaveSetup(const std::string& path);
  void SaveSetup();
  bool LoadSetup(const std::string& path);
  void LoadSetup();
  bool ParseJSON(const std::string& text);
  bool SaveCamera(const std::string& path);
  void SaveCamera();
  bool LoadCamera(const std::string& path);
  void LoadCamera();
  // A camera file applied to `existing` (same size: in place; else replaced) or added; the slot or -1.
  int LoadJSONCamera(const std::string& path, Camera* existing);
  // --load=: a file whose first non-blank byte is "{" is a setup, anything else a binary snapshot.
  bool LoadStartFile(const std::string& path);
  bool Load(const std::string& path);
  bool SaveSnapshot(const std::string& path);
  // Sound: sources, mixer, audio panel and settings (null only while the window is being built).
  AudioSystem* Audio() const { return audio_.get(); }
  const GuiSettings& Gui() const { return gui_; }
  GuiSettings& MutableGui() { return gui_; }
  TimestampSettings& MutableTimestamp() { return timestamp_; }

  // The digital zoom's pan offset.
  int pan_x = 0, pan_y = 0;
  // Marks over the shown picture: the corner handles, the snapshot flash (cycles it still shows) and
  // the selection rectangle (window coordinates; empty when none).
  int third_corner = 0;
  int snapshot_flash = 0;
  cv::Rect selection_rect;
  int fixed_picture_x = -1000000, fixed_picture_y = -1000000;  // both >= -999999: drawn there

  // Clock fields refreshed every tick for the text commands.
  int weekday = 0;
  double frame_interval = 0.01;
  int thumbnail_phase = 0;  // 0..60, sources refresh their thumbnail on phase 0
  int frame_drawn = 0;      // set by each cycle, read and cleared by the main-window recorder
  int record_frame_width = 0, record_frame_height = 0;

  // Plug-in selection (app/my_win_plugins.cpp): the three "Filter Plugins" windows (mode 0 filter
  // plug-ins and 2 built-in filters of the displayed source, 1 audio filter plug-ins of the
  // microphones), the "FLTK Plugins" window and the "Pseudo Camera" list, built hidden at start-up.
  void BuildPluginWindows();
  void ToggleFilterWindow(int mode);
  void ToggleFltkPlugins();  // switches every plug-in off before showing the window
  // Shows the list of plug-in cameras; a choice calls `on_choose` with "plugin://camera_NAME".
  void ShowPseudoCameras(std::function<void(const std::string& address)> on_choose);
  // What Accept of a "Filter Plugins" window does with the Use bin's names (nothing without a
  // displayed source).
  void AcceptFilterChoice(int mode, const std::vector<std::string>& labels);
  class FilterPluginsWindow* FilterChoiceWindow(int mode) const;
  class FltkPluginWindow* FltkPlugins() const;
  class PseudoCameraWindow* PseudoCameras() const;

 private:
  friend class SetupGlue;
  friend struct PtzGlue;
  Camera* ParseJSONCamera(const struct cJSON* record, Camera* existing, class SetupGlue& glue);
  // Whether the audio sources stay through a load: the file asks for the present sound format and
  // names the present sources (or none at all, with `names` null).
  bool AudioStaysFor(const struct cJSON* main, const std::vector<std::string>* names);
  void TakeDownSetup(bool keep_audio);
  void SetupLoaded(bool timer_running, bool audio_kept);
  KeptJson setup_kept_;  // the setup's top-level keys this version does not use, as last read
  void ApplyBuiltInFilters(Camera* camera, const std::vector<std::string>& labels);
  std::unique_ptr<struct PluginWindowSet, void (*)(struct PluginWindowSet*)> plugin_windows_{nullptr, nullptr};
  std::unique_ptr<struct PtzGlue, void (*)(struct PtzGlue*)> ptz_glue_{nullptr, nullptr};
  std::unique_ptr<DetectionService> detection_;
  std::unique_ptr<class SnapshotWriter> snapshots_;
  DetectionJob detection_job_;  // reused for every hand-off
  std::map<int, std::unique_ptr<SnapshotTimer>> snapshot_timers_;  // by source id
  std::mutex snapshot_mutex_;     // guards snapshot_status_ (set by the writer thread)
  std::string snapshot_status_;
  std::vector<std::string> class_names_;  // the object classes the network knows
  std::shared_ptr<class ObjectNet> object_net_;  // used by the recognition thread only
  std::unique_ptr<TriggerWindow> trigger_window_;
  std::unique_ptr<class ObjectMenu> object_menu_;
  cv::Mat motion_blend_, motion_grey_;  // scratch of the motion debug picture
  friend void my_window_cb(void*);
  friend void exit_countdown_cb(void*);
  friend void clipboard_notice_cb(int, void*);
  void DrawStatusTexts();
  void ErrorMessage();
  void OpenStartSources();
  void CaptureSources();
  void DrawOverlayWidgets();
  // What is drawn over the shown picture after it (output marks, corner handles, grid, flash).
  void DrawPictureMarks(const Camera* camera, bool with_companion);
  void DrawThumbnails();
  void DrawGuidelines();
  int PointerEvent(int event);
  void HandlePush(cv::Point p, Camera* shown);
  void HandleRelease(cv::Point p, Camera* shown);
  void HandleDrag(cv::Point p, Camera* shown);
  void HandleMove(cv::Point p);
  bool HandleMousewheel(cv::Point p, int dy, Camera* shown);
  void HandleReleaseForSplit(cv::Point p);
  void HandleMousewheelResizeCapture(Camera* shown, bool up);
  // Drags that move the output's window over a larger picture or the display crop; true when taken.
  bool HandleCroppingDrag(cv::Point p, Camera* shown);
  cv::Point drag_last_;  // the pointer at the last press or drag
  void HandleMenuPopup(cv::Point p);
  // The thumbnail and audio panels show while the pointer is over their place (always when retained).
  void RevealPanels(cv::Point p);
  // The slide of a panel, made at first use; the command panel, thumbnails and audio panel each have one.
  SlidingElement& Slide(std::unique_ptr<SlidingElement>& slide, Fl_Widget* panel, SlideSide side);
  SlideSide CommandPanelSide() const;
  // A panel's place on the window, where it stands when shown (even while it slides).
  cv::Rect PanelHome(const std::unique_ptr<SlidingElement>& slide, const Fl_Widget* panel) const;
  // The 1-pixel lines that show where hidden panels come from, while the pointer has been moving.
  void DrawPanelEdges();
  void PasteRefused(const std::string& why);
  bool picture_press_ = false;          // the window itself took the last press
  bool panning_ = false;
  cv::Point pan_last_;
  bool box_zoom_started_ = false;
  cv::Point box_zoom_start_;
  CornerHandles corners_;
  cv::Point corner_grab_;               // pointer offset from the picture's corner while dragging it
  int64_t audio_display_changed_us_ = 0;
  std::vector<int> split_slots_;        // the slot shown in each drawn split tile
  void CalcInitialFPS(Camera* camera, bool draw_progress);
  // Every source without a rate measures it again from now.
  void RestartFrameRateMeasurement();
  void DrawProgressTexts();

  StartSettings settings_;
  GuiSettings gui_;
  Fl_Group* resize_group_ = nullptr;

  std::string error_message_;
  double error_seconds_ = 0;
  int64_t error_set_us_ = 0;

  int64_t exit_deadline_us_ = 0;  // 0: no countdown
  bool exiting_ = false;
  bool shut_down_ = false;

  SourceTable sources_;
  std::unique_ptr<DesktopGrabber> desktop_;
  std::unique_ptr<AudioSystem> audio_;
  TimestampSettings timestamp_;
  long long cycle_number_ = 0;
  bool starting_up_ = true;
  std::vector<unsigned char> display_buffer_;  // the displayed picture at window size, reused
  cv::Mat display_scaled_;                      // scratch of the display scaling, reused
  DisplayCache display_cache_;
  PictureBlit blit_;
  int companion_ = -1;
  int picture_x_ = 0, picture_y_ = 0, picture_w_ = 0, picture_h_ = 0;  // the displayed picture on screen
  int current_source_ = 0;
  int dragged_thumbnail_ = -1, drag_x_ = 0, drag_y_ = 0;
  std::string center_message_;
  VideoThumbnailGroup* thumbnails_ = nullptr;
  // Frame-rate measurement of sources started with no rate: one start time for the whole window.
  int64_t fps_measure_start_us_ = 0;

  void DropFilterDialogs(int source_id);
  void ForgetProcessingWindows(int source_id);
  std::map<int, std::vector<FilterDialog*>> filter_dialogs_;  // by source id, parallel to its filters
  std::unique_ptr<DynamicColoringWindow> coloring_window_;
  std::unique_ptr<InstrumentsWindow> instruments_window_;
  int coloring_source_ = -1, instruments_source_ = -1;
  // The text inputs of "Text" region commands, by command slot.
  struct RegionText {
    QuickTextSettings settings;
    QuickText* widget = nullptr;  // a child of this window
  };
  void AddRegionText(int slot);
  void SyncRegionTexts();
  std::map<int, RegionText> region_texts_;
  cv::Point clipboard_paste_at_;
  std::unique_ptr<TextEditWindow> text_edit_window_;
  // The lightness conversion tables are made (and checked) once, away from the frame cycle; the
  // future waits for them on destruction.
  std::future<void> lab_warmup_;
  TransitionState transition_;
  TransitionChoice transition_choice_;
  std::vector<NamedTransition> transition_plugins_;
  std::unique_ptr<TransitionsWindow> transitions_window_;
  EncodeSpeedWindow* speed_window_ = nullptr;  // a child of the main window
  std::unique_ptr<MonitorWindow> monitor_window_;
  std::unique_ptr<AreaResizer> display_area_;  // tables of the displayed picture's area scaling
  std::unique_ptr<CubicResizer> display_cubic_;  // and of its bicubic enlargement
  const unsigned char* blit_filled_ = nullptr;  // the X image holding the scaled copy of the cache
  cv::Size blit_filled_size_;                   // and its size
  // Per source index: what was last handed to the encoders (picture fingerprint, output window and
  // encoder set), so that an unchanged picture is not copied to them again on every cycle.
  std::array<uint64_t, kMaxEncoders> handed_key_{};
  uint64_t encoder_generation_ = 1;  // changes whenever encoders open, resume or close
  std::array<cv::Mat, kMaxEncoders> output_scratch_;  // per source index: the picture resized for output
  int picture_ratio_ = 1;                      // the speed control's choice, given to every encoder
  int recording_source_id_ = -1;
  CodecChoice codecs_;
  int streaming_kind_ = 0;  // kind of the output opened last: 0 file, 1 network stream, 2 NDI
  void ScheduleRecording();
  void ApplyPictureRatio();  // the speed control's choice to every encoder
  void StartRecording(Camera& camera) override;
  std::unique_ptr<EditOutputWindow> edit_outputs_window_;
  std::unique_ptr<SelectOutputWindow> select_outputs_window_;
  std::unique_ptr<OverlayHost> overlay_host_;
  std::unique_ptr<ImageWindowSet> image_windows_;
  std::unique_ptr<ShapeBoxSet> shape_boxes_;
  PipSettings pip_settings_;
  RegionCommands region_commands_;
  RegionScratch region_scratch_;
  SplitReporter split_reporter_;
  std::vector<cv::Rect> split_tiles_;  // where the split screen drew each tile, for pointer hits
  PipScratch pip_scratch_;
  cv::Mat pip_picture_;    // the on-screen picture-in-picture, reused
  CommandKeys command_keys_ = default_command_keys();
  MainMenu* main_menu_ = nullptr;  // a child of the main window
  std::unique_ptr<SlidingElement> command_slide_, thumbnail_slide_, audio_slide_;
  std::unique_ptr<KeyBindingsWindow> key_bindings_window_;
  std::unique_ptr<GuiSettingsWindow> gui_settings_window_;
  // Where each panel was put (pixels) by start-up or PlaceButtonGroup: a panel found elsewhere was
  // moved by the operator, and its place is remembered for the next start.
  cv::Point command_placed_{-1, -1}, thumbnails_placed_{-1, -1}, audio_placed_{-1, -1};
  int placed_side_ = 0;  // the side the command and source panels stand for
  void RememberPanelPlaces();
  // The built-in places of the command panel and the source panel for `side`, in pixels.
  cv::Point CommandPanelPlace(int side) const;
  cv::Point ThumbnailPanelPlace(int side) const;
  std::unique_ptr<NewSourceWindow> new_source_window_;
  std::unique_ptr<AliasWindow> alias_window_;
  std::unique_ptr<VideoSettingsWindow> video_settings_window_;
  std::unique_ptr<struct CameraSettingsWindows, void (*)(struct CameraSettingsWindows*)> camera_settings_{
      nullptr, nullptr};
  class ProgressScrubber* scrubber_ = nullptr;  // a child of the window
  std::map<int, std::unique_ptr<StandaloneWindow>> standalone_;  // by source id
  PanelState panel_state_shown_;   // what the panel's buttons were last chosen for
  bool panel_state_valid_ = false;
  cv::Mat split_tile_;     // one split-screen tile, reused

  BufferedStream* StreamFor(Camera* camera);
  void WriteRawAudio(PulseMixer& mixer);
  // Opens "audio.bin" beside the picture file of the take: appended to when the pictures are.
  void OpenRawAudio(bool append);
  // A take starts (microphones flushed, sound files rewound) or every take has stopped.
  void NoteTake(bool any_recording);
  bool take_running_ = false;
  void CountOldFootage();
  bool OpenEncoder(int slot, Camera* camera, const std::string& name, bool network);
  void ShowEncoderStatus();
  std::vector<OutputPath> output_paths_;
  std::mutex encoder_mutex_;  // the encoder-array lock: guards encoders_ (not the encoders' own work)
  std::array<std::shared_ptr<Muxer>, kMaxEncoders> encoders_;
  int active_encoders_ = 0;   // interface thread only
  std::mutex status_mutex_;   // guards encoder_status_
  std::string encoder_status_;  // the newest message of an encoder, shown by the next cycle
  std::unique_ptr<BufferedStream> single_stream_;                 // "single_stream.bin"
  std::map<int, std::unique_ptr<BufferedStream>> source_streams_;  // "main_%02d.bin", by source id
  std::atomic<int> buffered_active_{0};  // read by the mixer thread: "audio.bin" is written
  RawAudioFile raw_audio_;               // "audio.bin": opened by this thread, written by the mixer's
  bool raw_audio_refused_ = false;       // its opening failed for this take: not tried every frame
  MuxerFinisher finisher_;               // declared after the encoders' users: destroyed (joined) first
  std::unique_ptr<MainWindowRecording> main_recording_;
  bool main_picture_valid_ = false;  // main_picture_ holds a grabbed picture of the window
  std::unique_ptr<RawGrab> main_grab_;
  cv::Mat main_picture_;
  int start_width_ = 0, start_height_ = 0;  // the window's size at start-up
  int64_t last_cycle_ms_ = 0;
};

// The frame timer callback; scheduled 0.1 s after start-up.
void my_window_cb(void* window);
// Checks the exit countdown once a second and clears it when it has run out.
void exit_countdown_cb(void* window);
void clipboard_notice_cb(int source, void* window);
// The main window's close callback and the end of the exit countdown.
void quit_cb(Fl_Widget* widget, void* window);

// The main window of this run once start-up has built it, else null.
MyWin* main_window();
void set_main_window(MyWin* window);
