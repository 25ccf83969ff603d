// Which buttons of the command panel are shown, and how the toggling ones are labelled, for the state
// of the displayed source and the program. Pure: the panel applies the result.
#pragma once
#include <string>
#include <vector>

// The panel's buttons in their order (the labels they have when not toggled).
const std::vector<std::string>& command_panel_labels();
// The index of a label in that list, or -1.
int command_panel_index(const std::string& label);

struct PanelState {
  bool interest_marking = false;    // the interest grid is being marked
  bool has_source = false;          // a displayed source exists
  bool source_on = true;            // it is on (sampled)
  bool recording_requested = false; // its recording is requested (armed)
  bool codecs_known = false;
  bool old_footage = false;         // --old: nothing new is recorded
  bool has_triggers = false;        // the source has trigger conditions
  bool encoding = false;
  bool buffered = false;
  bool frames_recorded = false;
  bool review_open = false;
  bool muxed_exists = false;
  bool recording_active = false;
  bool interest_marks = false;
  bool box_zoom_shown = false;
  int source_count = 0;
  bool aliases_open = false;
  bool filter_plugins = false;
  bool ptz_running = false;
  bool jpeg_target = false;
  bool audio_playing = false;
  bool frozen = false, muted = false;
  bool effects_off = false;       // "capture effects" is off
  bool resize_capture = false;    // resize-capture mode

  bool operator==(const PanelState& o) const;
};

enum class ButtonShow { Keep, Show, Hide };

struct PanelView {
  std::vector<ButtonShow> show;     // by index of command_panel_labels()
  std::vector<std::string> labels;  // the label each button shows now
  bool speed_menu = false;          // the recording speed menu beside "Record"
};

// The rules in their order; a button no rule touches keeps its visibility (ButtonShow::Keep).
PanelView show_buttons(const PanelState& state);
