// The command table's rows and their operations on the main window.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include "ui/commands.h"

#include "app/my_win.h"
#include "audio/audio_system.h"
#include "sources/camera.h"
#include "ui/command_panel_rules.h"

namespace {

// Returns the camera in the displayed slot. The toggles and "Record" test the result for null
// before using it; "Reset Camera" passes it on unchecked.
Camera* shown(MyWin& w) { return w.Sources().At(w.DisplayedSlot()); }

// A toggle of one flag of the displayed source.
template <int Camera::*Flag>
void toggle(MyWin& w) {
  // The pointer-to-member template turns each Camera flag into its own plain function, which fits
  // CommandRow::action. Any nonzero value becomes 0 and zero becomes 1; for example, 5 becomes 0.
  // The window is redrawn even when there is no camera.
  if (Camera* c = shown(w)) c->*Flag = c->*Flag ? 0 : 1;
  w.redraw();
}

// Written out by hand because the flip flags sit inside the effects member, which the template
// above (a pointer to an int member of Camera itself) cannot reach.
void flip_horizontal(MyWin& w) {
  if (Camera* c = shown(w)) c->effects.flip_horizontal = c->effects.flip_horizontal ? 0 : 1;
  w.redraw();
}
// The vertical counterpart of flip_horizontal, with the same 0/1 flip and an unconditional redraw.
void flip_vertical(MyWin& w) {
  if (Camera* c = shown(w)) c->effects.flip_vertical = c->effects.flip_vertical ? 0 : 1;
  w.redraw();
}

// Built once and kept for the program's lifetime. Rows must stay in the order of
// command_panel_labels(), because panel buttons find their row by position. The lambdas capture
// nothing, so they convert to the plain function pointers that CommandRow holds. A null action
// makes run_command_row report the command as not available yet.
const std::vector<CommandRow>& rows() {
  static const std::vector<CommandRow> table = {
      {"Record", "Toggle recording or begin testing for record-trigger conditions.",
       [](MyWin& w) {
         // Armed means requested: the press stops it; otherwise it arms the displayed source.
         if (Camera* c = shown(w)) {
           // An armed source is switched off with RecordOff; any other source is armed with
           // RecordOn.
           if (c->armed) w.RecordOff(c);
           else w.RecordOn(c);
         }
       }},
      {"Override", "Record regardless of the trigger conditions.", [](MyWin& w) { w.ToggleOverride(); }},
      {"Snap Photo", "Take a snapshot of the displayed camera.", [](MyWin& w) { w.SnapPhoto(); }},
      {"Trigger Conditions", "Choose the conditions that start recording.", [](MyWin& w) { w.ToggleTriggerWindow(); }},
      {"Camera Settings", "Settings of the displayed camera.", [](MyWin& w) { w.ToggleCameraSettings(); }},
      {"Snapshot Settings", "How and when snapshots are taken.", [](MyWin& w) { w.ToggleSnapshotSettings(); }},
      {"Box Zoom", "Zoom into a box drawn on the picture.", [](MyWin& w) { w.ToggleBoxZoom(); }},
      {"Set Camera Alias", "Open the list of camera aliases.", [](MyWin& w) { w.ToggleAliasWindow(); }},
      {"Reset Camera", "Reset the currently displayed camera.", [](MyWin& w) { w.ResetCamera(shown(w)); }},
      {"Flip Horizontal", "Mirror the displayed camera left to right.", flip_horizontal},
      {"Flip Vertical", "Turn the displayed camera upside down.", flip_vertical},
      {"Filters", "Choose the built-in filters of the displayed camera.", [](MyWin& w) { w.ToggleFilterWindow(2); }},
      {"Filter Plugins", "Choose filter plug-ins for the displayed camera.", [](MyWin& w) { w.ToggleFilterWindow(0); }},
      {"FLTK Plugin", "Open an interface plug-in.", [](MyWin& w) { w.ToggleFltkPlugins(); }},
      {"Immediate Drawing", "Draw annotations over the displayed camera.", nullptr},
      {"Dynamic Coloring", "Replace colours of the displayed camera.", [](MyWin& w) { w.ShowDynamicColoring(); }},
      {"Turn Off Effects", "Switch the processing of the displayed camera off or on.", toggle<&Camera::capture_effects>},
      {"Save Camera", "Save the displayed camera's settings to a file.", [](MyWin& w) { w.SaveCamera(); }},
      {"Freeze", "Hold the displayed camera's picture.", toggle<&Camera::frozen>},
      {"Mute Video", "Show black instead of the displayed camera's picture.", toggle<&Camera::muted>},
      {"Turn Off", "Toggle sampling the currently displayed camera.", toggle<&Camera::on>},
      {"Select Objects", "Choose the objects that are recognised.", [](MyWin& w) { w.ToggleObjectMenu(); }},
      {"Mute Audio", "Mute or unmute the selected audio source.",
       [](MyWin& w) { if (w.Audio()) w.Audio()->ToggleMute(); }},
      {"Monitor Audio", "Listen to the selected audio source.",
       [](MyWin& w) { if (w.Audio()) w.Audio()->ToggleMonitor(); }},
      {"Audio Library", "Open the library of sound clips.", nullptr},
      {"Play Audio Library", "Play the sound clips of the library.", nullptr},
      {"Play Audio File", "Play a sound file into the recording.", nullptr},
      {"Pause Playing", "Pause or resume the sound file that plays.", nullptr},
      {"Stop Playing", "Stop the sound file that plays.", nullptr},
      {"Audio Filter Plugins", "Choose audio filter plug-ins.", [](MyWin& w) { w.ToggleFilterWindow(1); }},
      {"Bind to Camera", "Bind the selected audio sources to the displayed camera.",
       [](MyWin& w) { if (w.Audio()) w.Audio()->ToggleBinding(); }},
      {"Audio Settings", "Sound rate, channels and devices.",
       [](MyWin& w) { if (w.Audio()) w.Audio()->ToggleSettingsWindow(); }},
      {"Save Audio Sources", "Save the audio sources to a file.",
       [](MyWin& w) { if (w.Audio()) w.Audio()->SaveMicrophones(); }},
      {"Load Audio Sources", "Load audio sources from a file.",
       [](MyWin& w) { if (w.Audio()) w.Audio()->LoadMicrophones(); }},
      {"New Source", "Create a new source.", [](MyWin& w) { w.ShowNewSource(0); }},
      {"Edit Source", "Change the address of the displayed source.", [](MyWin& w) { w.ShowNewSource(1); }},
      {"Select Output", "Choose where recordings go.", [](MyWin& w) { w.ShowSelectOutputs(); }},
      {"Edit Outputs", "Edit the list of outputs.", [](MyWin& w) { w.ShowEditOutputs(); }},
      {"Save Setup", "Save the whole setup to a file.", [](MyWin& w) { w.SaveSetup(); }},
      {"Load Setup", "Load a setup from a file.", [](MyWin& w) { w.LoadSetup(); }},
      {"Transitions", "Choose the transition between sources.", [](MyWin& w) { w.ShowTransitions(); }},
      {"Timestamp", "Imprint the time on recorded frames.", [](MyWin& w) { w.ToggleTimestamp(); }},
      {"Dump Frames", "Write the recorded frames as pictures.", [](MyWin& w) { w.DumpFrames(); }},
      {"Force Encode", "Encode the recorded frames now.", [](MyWin& w) { w.Encode(); }},
      {"Record Debug", "Show what the detection sees.", nullptr},
      {"Show Motion Debug", "Blend the motion picture into the display.", [](MyWin& w) { w.ToggleMotionDebug(); }},
      {"Review Footage", "Review and trim the recorded frames.", nullptr},
      {"Review Muxed", "Play a finished recording.", nullptr},
      {"JPEG Stream", "Stream the displayed picture as JPEG.", nullptr},
      {"Set Interest", "Mark the parts of the picture where motion counts.", nullptr},
      {"Clear Interest", "Forget the marked parts of the picture.", nullptr},
      {"Save Interest", "Save the marked parts to a file.", nullptr},
      {"Load Interest", "Load marked parts from a file.", nullptr},
      {"Reset Recording", "Reset the recording. This allows you to start over to a fresh file.",
       [](MyWin& w) { w.ResetRecording(); }},
      {"Reset Cameras", "Reset all cameras.", [](MyWin& w) { w.ResetCameras(); }},
      {"Split Screen", "Show all sources side by side.", [](MyWin& w) { w.ToggleSplitScreen(); }},
      {"Monitor Video", "Show the recorded picture in a window of its own.", [](MyWin& w) { w.ToggleMonitor(); }},
      {"Standalone Display", "Open a window displaying the currently displayed camera, without controls.",
       [](MyWin& w) { w.ToggleStandalone(); }},
      {"Resize Capture (reset)", "Choose the capture size with the wheel.", [](MyWin& w) { w.ToggleResizeCapture(); }},
      {"Load Camera", "Load camera settings from a file.", [](MyWin& w) { w.LoadCamera(); }},
      {"PTZ Lock Camera", "Lock the PTZ camera to the displayed source.", [](MyWin& w) { w.TogglePtzLockWindow(); }},
      {"Video Settings", "Recording and output settings.", [](MyWin& w) { w.ShowVideoSettings(); }},
      {"Keyboard Settings", "Show and change the command keys.", [](MyWin& w) { w.ShowKeyBindings(); }},
      {"GUI Settings", "Colours and layout of the interface.", [](MyWin& w) { w.ShowGuiSettings(); }},
      {"Codecs", "Choose the video and audio codecs.", nullptr},
      {"External PGMs", "Run other programs inside the main window.", nullptr},
      {"Exit", "Exit the program.", [](MyWin& w) { w.EscapePressed(); }},
  };
  // The same vector is returned on every call, so pointers and references to its rows stay valid.
  return table;
}

}  // namespace

// Exposes the file-local table, so other files see the same rows in the same order.
const std::vector<CommandRow>& command_rows() { return rows(); }

// A toggled label is first mapped back to the row's own label, and then the table is searched. For
// example, "Defrost" becomes "Freeze" and returns that row; "Record" stays as it is; an unknown
// text returns null. The pointer returned points into the static table.
const CommandRow* find_command_row(const std::string& label) {
  // These pairs must match the alternate texts that show_buttons writes. A new toggled text added
  // there but not here would not find its row.
  static const std::pair<const char*, const char*> toggled[] = {
      {"Stop", "Record"},         {"Defrost", "Freeze"},        {"Unmute Video", "Mute Video"},
      {"Turn On", "Turn Off"},    {"Zoom", "Resize Capture (reset)"}, {"Cease Box Zoom", "Box Zoom"},
      {"Turn On Effects", "Turn Off Effects"}};
  // The label is copied so that it can be replaced by the base label when it matches a toggled
  // text.
  std::string base = label;
  for (const auto& t : toggled)
    if (label == t.first) base = t.second;
  // Compares a std::string with each row's const char* label by content, and returns the first row
  // that matches.
  for (const CommandRow& row : rows())
    if (base == row.label) return &row;
  return nullptr;
}

// A row without an action still leads somewhere: NotAvailableYet receives the row's label instead.
void run_command_row(MyWin& window, const CommandRow& row) {
  if (row.action) row.action(window);
  else window.NotAvailableYet(row.label);
}
