// The command panel's rules: which buttons each state shows, hides or leaves alone, and the labels of
// the toggling buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/command_panel_rules.h"

namespace {

// Looks the button up by its label. An unknown label records a failure and yields Keep, so a
// misspelt label in a case never indexes v.show out of range, and the label appears in the failure
// message.
ButtonShow shown(const PanelView& v, const char* label) {
  const int i = command_panel_index(label);
  EXPECT_GE(i, 0) << label;
  return i >= 0 ? v.show[i] : ButtonShow::Keep;
}

// The labels form a fixed list of 67, from Record to Exit. Positions matter because PanelView is
// indexed by command_panel_index, which must agree with this list.
TEST(CommandPanelRules, SixtySevenButtonsInTheirOrder) {
  const auto& labels = command_panel_labels();
  ASSERT_EQ(labels.size(), 67u);
  EXPECT_EQ(labels.front(), "Record");
  EXPECT_EQ(labels.back(), "Exit");
  EXPECT_EQ(command_panel_index("Keyboard Settings"), 62);
}

// With no source, every one of the 67 buttons is decided and none is left as Keep. The five that
// create or configure a source are shown and all the rest are hidden.
TEST(CommandPanelRules, WithoutASourceOnlyWhatMakesOne) {
  PanelState s;
  s.has_source = false;
  const PanelView v = show_buttons(s);
  for (const std::string& label : command_panel_labels()) {
    const bool expected = label == "New Source" || label == "Video Settings" || label == "Codecs" ||
                          label == "Load Setup" || label == "Exit";
    EXPECT_EQ(shown(v, label.c_str()), expected ? ButtonShow::Show : ButtonShow::Hide) << label;
  }
}

// Interest marking overrides everything else even when a source exists. Set Interest is the one
// button shown and every other button is hidden.
TEST(CommandPanelRules, InterestMarkingShowsOnlySetInterest) {
  PanelState s;
  s.has_source = true;
  s.interest_marking = true;
  const PanelView v = show_buttons(s);
  for (const std::string& label : command_panel_labels())
    EXPECT_EQ(shown(v, label.c_str()), label == "Set Interest" ? ButtonShow::Show : ButtonShow::Hide) << label;
}

struct RuleCase {
  const char* name;
  PanelState state;
  std::vector<std::pair<const char*, ButtonShow>> expected;
  std::vector<std::pair<const char*, const char*>> labels;  // button, label shown
};
// Gives each parameterised case its name in failure output instead of a byte dump of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// Every case starts from one existing source, so each lambda only sets the flags that make its
// case.
PanelState with(std::function<void(PanelState&)> change) {
  PanelState s;
  s.has_source = true;
  s.source_count = 1;
  change(s);
  return s;
}

class Rules : public ::testing::TestWithParam<RuleCase> {};

// Only the buttons a case lists are checked; buttons it leaves out may take any value.
TEST_P(Rules, ShowHideAndLabel) {
  const PanelView v = show_buttons(GetParam().state);
  for (const auto& e : GetParam().expected) EXPECT_EQ(shown(v, e.first), e.second) << e.first;
  for (const auto& l : GetParam().labels) EXPECT_EQ(v.labels[command_panel_index(l.first)], l.second) << l.first;
}

// One-letter aliases keep the case table short.
const auto S = ButtonShow::Show;
const auto H = ButtonShow::Hide;
const auto K = ButtonShow::Keep;

// Read the cases against each other. Split Screen and Standalone Display stay Keep with one source
// and show with two. Force Encode is Keep when idle, shown with buffered frames and Keep again
// while encoding. Override shows with triggers but stays Keep once old footage is set. Codecs is
// hidden until codecs_known. A source that is off leaves Record and Freeze as they are and
// relabels Turn Off as Turn On.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rules,
    ::testing::Values(
        RuleCase{"an idle source",
                 with([](PanelState&) {}),
                 {{"Record", S}, {"Reset Camera", S}, {"Reset Cameras", S}, {"Freeze", S}, {"Mute Video", S},
                  {"Split Screen", K}, {"Standalone Display", K}, {"Force Encode", K}, {"Dump Frames", H},
                  {"Override", K}, {"PTZ Lock Camera", K}, {"Stop Playing", K}, {"Codecs", H}},
                 {{"Record", "Record"}, {"Freeze", "Freeze"}, {"Turn Off", "Turn Off"}}},
        RuleCase{"recording",
                 with([](PanelState& s) { s.recording_requested = true; s.recording_active = true; }),
                 {{"Record", S}, {"Reset Camera", H}, {"Reset Cameras", H}, {"Load Setup", H},
                  {"Video Settings", H}, {"Edit Outputs", H}, {"Select Output", H}},
                 {{"Record", "Stop"}}},
        RuleCase{"frozen, muted, effects off",
                 with([](PanelState& s) { s.frozen = s.muted = s.effects_off = true; }),
                 {{"Freeze", S}},
                 {{"Freeze", "Defrost"}, {"Mute Video", "Unmute Video"}, {"Turn Off Effects", "Turn On Effects"}}},
        RuleCase{"a source that is off",
                 with([](PanelState& s) { s.source_on = false; }),
                 {{"Record", K}, {"Freeze", K}, {"Flip Horizontal", K}, {"Turn Off", S}, {"Camera Settings", K}},
                 {{"Turn Off", "Turn On"}}},
        RuleCase{"buffered frames waiting",
                 with([](PanelState& s) { s.buffered = s.frames_recorded = true; s.source_count = 2; }),
                 {{"Force Encode", S}, {"Dump Frames", S}, {"Review Footage", S}, {"Split Screen", S},
                  {"Standalone Display", S}},
                 {}},
        RuleCase{"encoding",
                 with([](PanelState& s) { s.buffered = s.frames_recorded = s.encoding = true; }),
                 {{"Force Encode", K}}, {}},
        RuleCase{"old footage",
                 with([](PanelState& s) { s.old_footage = true; s.has_triggers = true; }),
                 {{"Record", K}, {"Override", K}}, {}},
        RuleCase{"triggers", with([](PanelState& s) { s.has_triggers = true; }), {{"Override", S}}, {}},
        RuleCase{"a file plays", with([](PanelState& s) { s.audio_playing = true; }),
                 {{"Stop Playing", S}, {"Pause Playing", S}}, {}},
        RuleCase{"codecs known", with([](PanelState& s) { s.codecs_known = true; }), {{"Codecs", S}}, {}}));

}  // namespace
