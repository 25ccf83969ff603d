// The command panel's visibility rules, applied in their order: later rules may undo earlier ones.
#include "ui/command_panel_rules.h"

#include <tuple>

// Built once, on the first call, and returned by reference. A label's position here is the index
// that PanelView::show and PanelView::labels use, and that command_panel_index returns. For
// example, "Record" is 0 and "Override" is 1.
const std::vector<std::string>& command_panel_labels() {
  static const std::vector<std::string> labels = {
      "Record", "Override", "Snap Photo", "Trigger Conditions", "Camera Settings", "Snapshot Settings", "Box Zoom",
      "Set Camera Alias", "Reset Camera", "Flip Horizontal", "Flip Vertical", "Filters", "Filter Plugins",
      "FLTK Plugin", "Immediate Drawing", "Dynamic Coloring", "Turn Off Effects", "Save Camera", "Freeze",
      "Mute Video", "Turn Off", "Select Objects", "Mute Audio", "Monitor Audio", "Audio Library",
      "Play Audio Library", "Play Audio File", "Pause Playing", "Stop Playing", "Audio Filter Plugins",
      "Bind to Camera", "Audio Settings", "Save Audio Sources", "Load Audio Sources", "New Source", "Edit Source",
      "Select Output", "Edit Outputs", "Save Setup", "Load Setup", "Transitions", "Timestamp", "Dump Frames",
      "Force Encode", "Record Debug", "Show Motion Debug", "Review Footage", "Review Muxed", "JPEG Stream",
      "Set Interest", "Clear Interest", "Save Interest", "Load Interest", "Reset Recording", "Reset Cameras",
      "Split Screen", "Monitor Video", "Standalone Display", "Resize Capture (reset)", "Load Camera",
      "PTZ Lock Camera", "Video Settings", "Keyboard Settings", "GUI Settings", "Codecs", "External PGMs", "Exit"};
  return labels;
}

// This is a linear search that returns the first exact match. Toggled texts such as "Stop" or
// "Defrost" are not in the list and give -1, so only untoggled labels find a button.
int command_panel_index(const std::string& label) {
  const auto& labels = command_panel_labels();
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == label) return static_cast<int>(i);
  return -1;
}

// Two states are equal only when every field listed in the tuple is equal. A field added to
// PanelState but left out of this list would be ignored, and states that differ only in it would
// compare equal.
bool PanelState::operator==(const PanelState& o) const {
  // make_tuple takes the values of the fields. Tuple equality then compares them element by
  // element.
  const auto tie = [](const PanelState& s) {
    return std::make_tuple(s.interest_marking, s.has_source, s.source_on, s.recording_requested, s.codecs_known,
                           s.old_footage, s.has_triggers, s.encoding, s.buffered, s.frames_recorded, s.review_open,
                           s.muxed_exists, s.recording_active, s.interest_marks, s.box_zoom_shown, s.source_count,
                           s.aliases_open, s.filter_plugins, s.ptz_running, s.jpeg_target, s.audio_playing, s.frozen,
                           s.muted, s.effects_off, s.resize_capture);
  };
  return tie(*this) == tie(o);
}

// Every button starts at Keep and with its untoggled label. The rules below then overwrite entries
// in order, so a later show or set replaces an earlier decision for the same button.
PanelView show_buttons(const PanelState& s) {
  const auto& all = command_panel_labels();
  PanelView v;
  // Keep means a button that no rule names keeps whatever visibility the panel already gives it.
  v.show.assign(all.size(), ButtonShow::Keep);
  v.labels = all;
  // A label that is not in the list (index -1) is silently skipped. A misspelt name therefore
  // changes nothing, and nothing reports it.
  const auto set = [&](const char* label, bool shown) {
    const int i = command_panel_index(label);
    if (i >= 0) v.show[i] = shown ? ButtonShow::Show : ButtonShow::Hide;
  };
  const auto show = [&](const char* label) { set(label, true); };
  // Unlike set, this helper never hides. When the condition is false, the button keeps its earlier
  // decision, which may be Keep or a Show or Hide from an earlier rule.
  const auto show_if = [&](const char* label, bool condition) {
    if (condition) set(label, true);
  };
  // The index is not checked for -1 here, so every button name passed to this helper must be one
  // of command_panel_labels().
  const auto label = [&](const char* button, const char* text) { v.labels[command_panel_index(button)] = text; };

  // The toggled labels are computed before any rule. Because of that, they also hold in the two
  // branches below that return early.
  label("Turn Off", s.source_on ? "Turn Off" : "Turn On");
  label("Mute Video", s.muted ? "Unmute Video" : "Mute Video");
  label("Freeze", s.frozen ? "Defrost" : "Freeze");
  label("Box Zoom", s.box_zoom_shown ? "Cease Box Zoom" : "Box Zoom");
  label("Resize Capture (reset)", s.resize_capture ? "Zoom" : "Resize Capture (reset)");
  label("Turn Off Effects", s.effects_off ? "Turn On Effects" : "Turn Off Effects");
  // The label reads "Stop" only when all three flags hold. For example, with has_source true,
  // source_on false and recording_requested true, it stays "Record".
  label("Record", s.has_source && s.source_on && s.recording_requested ? "Stop" : "Record");

  // 1. Marking interest: only the button that ends it.
  if (s.interest_marking) {
    // Every button is set to Hide rather than Keep, so buttons shown before disappear and only
    // "Set Interest" remains.
    for (auto& shown : v.show) shown = ButtonShow::Hide;
    show("Set Interest");
    return v;
  }
  // 2. Without a source: what makes or loads one, and the settings.
  if (!s.has_source) {
    // Again everything is hidden first, so after this branch exactly the five listed buttons are
    // shown.
    for (auto& shown : v.show) shown = ButtonShow::Hide;
    for (const char* b : {"New Source", "Video Settings", "Codecs", "Load Setup", "Exit"}) show(b);
    return v;
  }
  // 3.
  show("Load Setup");
  show("Video Settings");
  show_if("Codecs", s.codecs_known);
  // When the source is off, nothing in this block runs: "Reset Camera" and "Reset Cameras" stay at
  // Keep, and "Load Setup" and "Video Settings" stay shown.
  if (s.source_on) {
    show("Camera Settings");
    const bool recording = s.recording_requested;
    v.speed_menu = recording;
    // With recording requested, set hides these four buttons, which reverses the shows above. No
    // later rule shows them again.
    for (const char* b : {"Reset Camera", "Reset Cameras", "Load Setup", "Video Settings"}) set(b, !recording);
    set("Codecs", !recording && s.codecs_known);
  }
  // 4.
  show("Audio Filter Plugins");
  // With old footage, "Record" and "Override" are neither shown nor hidden, so they keep their
  // previous visibility.
  if (!s.old_footage) {
    show_if("Record", s.source_on);
    show_if("Override", s.has_triggers);
  }
  show("Save Setup");
  // Shown only when the frames are buffered, some are recorded, and encoding is not already
  // running.
  show_if("Force Encode", !s.encoding && s.buffered && s.frames_recorded);
  set("Dump Frames", s.frames_recorded);
  show("Record Debug");
  set("Review Footage", s.frames_recorded && !s.review_open);
  show_if("Review Muxed", s.muxed_exists && !s.recording_active);
  show_if("Clear Interest", s.interest_marks);
  show_if("Save Interest", s.interest_marks);
  show("Load Interest");
  show("Box Zoom");
  // With fewer than two sources, neither "Split Screen" nor "Standalone Display" is touched, so
  // each keeps its previous visibility.
  show_if("Split Screen", s.source_count >= 2);
  show_if("Standalone Display", s.source_count >= 2);
  show("New Source");
  show("Edit Source");
  set("Edit Outputs", !s.recording_active);
  set("Select Output", !s.recording_active);
  // While the alias list is open, the button is left at its earlier decision rather than hidden.
  show_if("Set Camera Alias", !s.aliases_open);
  // 5.
  if (s.source_on)
    for (const char* b : {"Flip Horizontal", "Flip Vertical", "Snapshot Settings", "Transitions"}) show(b);
  show("Filters");
  show_if("Filter Plugins", s.filter_plugins);
  show("External PGMs");
  show("FLTK Plugin");
  if (s.source_on) {
    show("Immediate Drawing");
    show("Dynamic Coloring");
  }
  show_if("PTZ Lock Camera", s.ptz_running);
  for (const char* b : {"Keyboard Settings", "GUI Settings", "Save Camera", "Load Camera", "Timestamp"}) show(b);
  show_if("Snap Photo", s.source_on);
  show_if("JPEG Stream", s.jpeg_target);
  // "Turn Off" is shown whenever a source exists. When the source is off, it carries the "Turn On"
  // label set above.
  for (const char* b : {"Reset Recording", "Resize Capture (reset)", "Show Motion Debug", "Exit", "Turn Off"}) show(b);
  if (s.source_on) {
    show("Mute Video");
    show("Freeze");
  }
  // 6.
  show("Save Setup");
  show_if("Trigger Conditions", s.source_on);
  for (const char* b : {"Mute Audio", "Audio Settings", "Bind to Camera", "Save Audio Sources", "Load Audio Sources",
                        "Monitor Audio", "Audio Library", "Play Audio Library", "Play Audio File"})
    show(b);
  // The pause and stop buttons are only shown while audio plays. Otherwise they keep their earlier
  // visibility.
  show_if("Stop Playing", s.audio_playing);
  show_if("Pause Playing", s.audio_playing);
  // This rule runs last, so "Set Interest", "Filters" and "Audio Filter Plugins" end up shown
  // whatever the earlier rules decided.
  for (const char* b : {"Select Objects", "Set Interest", "Audio Filter Plugins", "Filters", "Monitor Video",
                        "Turn Off Effects"})
    show(b);
  // The view carries one entry per button, in the order of command_panel_labels(), in both show
  // and labels.
  return v;
}
