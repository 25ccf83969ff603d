// PTZ presets: the positions file in its exact text form and read back from hostile copies, the tour's
// steps, and the move to a stored position as a sequence of commands.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "ptz/ptz_presets.h"
#include "temp_work_dir.h"

namespace {

// Six panels whose every preset holds values derived from its place, so that a preset that lands in
// the wrong place is seen.
struct Panels {
  // A null bank stands for an absent panel. Loading skips it, and Same needs both sides to agree
  // on it.
  std::array<std::unique_ptr<PtzPresetBank>, kPtzPanels> banks;
  explicit Panels(const std::vector<int>& present = {0, 1, 2, 3, 4, 5}) {
    for (int p : present) banks[static_cast<size_t>(p)] = std::make_unique<PtzPresetBank>();
  }
  // k is different for every place within one seed, so a preset read into the wrong place differs.
  // For seed 17, panel 0, interface 0, slot 0 and preset 1, k is 18, giving pan -32750. Since 18
  // divides by 3, that preset is marked unset and keeps its values.
  void Fill(int seed) {
    for (size_t p = 0; p < banks.size(); ++p) {
      if (!banks[p]) continue;
      for (int n = 0; n < kMaxPtzInterfaces; ++n)
        for (int s = 0; s < kPtzCameraSlots; ++s)
          for (int i = 0; i < kPtzPresets; ++i) {
            const int k = seed + static_cast<int>(p) * 100000 + n * 1000 + s * 100 + i;
            // The modulo keeps pan in -32768 to 32767, tilt in -29999 to 0, and zoom and focus in
            // 0 to 65535.
            banks[p]->At(n, s, i)->Set(k % 65536 - 32768, -(k % 30000), k % 65536, (k * 7) % 65536);
            if (k % 3 == 0) banks[p]->At(n, s, i)->set = 0;
          }
    }
  }
  std::array<const PtzPresetBank*, kPtzPanels> Const() const {
    std::array<const PtzPresetBank*, kPtzPanels> out{};
    for (size_t p = 0; p < banks.size(); ++p) out[p] = banks[p].get();
    return out;
  }
  std::array<PtzPresetBank*, kPtzPanels> Mutable() {
    std::array<PtzPresetBank*, kPtzPanels> out{};
    for (size_t p = 0; p < banks.size(); ++p) out[p] = banks[p].get();
    return out;
  }
  // Presence must match first, so an absent bank is never dereferenced.
  bool Same(const Panels& o) const {
    for (size_t p = 0; p < banks.size(); ++p) {
      if (!banks[p] != !o.banks[p]) return false;
      if (banks[p] && banks[p]->presets != o.banks[p]->presets) return false;
    }
    return true;
  }
};

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Searching again from one past each match counts overlapping matches too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string element(const std::string& members) { return "{" + members + "}"; }

// Builds compact JSON with one list member, unlike the tab-indented form the saver writes.
std::string positions_file(const std::vector<std::string>& elements) {
  std::string text = "{\"ptz positions\": [";
  for (size_t i = 0; i < elements.size(); ++i) text += (i ? "," : "") + elements[i];
  return text + "]}";
}

std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(PtzPresetFile, TextHasTheFixedFormAndAnEntryPerPreset) {
  Panels six;
  six.banks[0]->At(0, 0, 0)->Set(-5, 7, 300, 4000);
  // Only preset 0 of panel 0 is set. The head covers it and the start of the next entry, which is
  // unset and zero.
  const std::string text = ptz_positions_text(six.Const());
  const std::string head =
      "{\n\t\"ptz positions\": [\n\t\t{\n\t\t\t\"set\": 1,\n\t\t\t\"pan\": -5,\n\t\t\t\"tilt\": 7,\n"
      "\t\t\t\"zoom\": 300,\n\t\t\t\"focus\": 4000\n\t\t},\n\t\t{\n\t\t\t\"set\": 0,\n\t\t\t\"pan\": 0,\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const std::string tail = "\t\t\t\"focus\": 0\n\t\t}\n\t]\n}\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "no comma after the last entry";
  // Six panels of 9 interfaces, 7 slots and 21 presets give 7938 entries, with a comma after each
  // but the last.
  EXPECT_EQ(occurrences(text, "\t\t{\n"), 7938u);
  EXPECT_EQ(occurrences(text, "\t\t},\n"), 7937u);

  Panels one(std::vector<int>{3});
  // Only present panels are written, so panel 3 alone gives 1323 entries.
  EXPECT_EQ(occurrences(ptz_positions_text(one.Const()), "\t\t{\n"), 1323u);
  EXPECT_EQ(ptz_positions_text(Panels(std::vector<int>()).Const()), "{\n\t\"ptz positions\": [\n\t]\n}\n");
}

TEST(PtzPresetFile, RoundTripsAndIsNeverWrittenWithoutPanels) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.path() + "/ptz_positions.json";
  // Every panel exists whenever one does (a file of fewer panels is read by position, as the reading
  // test shows).
  for (const int seed : {17, 23}) {
    Panels saved;
    saved.Fill(seed);
    // The saved bytes must equal ptz_positions_text exactly, and loading them must restore every
    // preset in every panel.
    ASSERT_TRUE(save_ptz_positions(path, saved.Const()));
    std::string text;
    ASSERT_TRUE(read_text_file(path, text));
    EXPECT_EQ(text, ptz_positions_text(saved.Const()));
    Panels loaded;
    EXPECT_EQ(load_ptz_positions(path, loaded.Mutable()), PtzPositionsRead::Read);
    EXPECT_TRUE(loaded.Same(saved));
  }
  // Two saves to the same path leave only the final file in the folder.
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"ptz_positions.json"}) << "no temporary file left";

  // A run without panels leaves the file byte-identical.
  std::string before;
  ASSERT_TRUE(read_text_file(path, before));
  // Saving with no panels returns false and leaves the file untouched.
  EXPECT_FALSE(save_ptz_positions(path, Panels(std::vector<int>()).Const()));
  std::string after;
  ASSERT_TRUE(read_text_file(path, after));
  EXPECT_EQ(after, before);
}

TEST(PtzPresetFile, ElementsFillPresetsInNestingOrderAndAbsentPanelsAreCounted) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.path() + "/ptz_positions.json";
  struct Case {
    int element;  // position in the list
    int panel, interface, slot, preset;
  };
  // Element index is panel times 1323, plus interface times 147, plus slot times 21, plus preset.
  // So 1323 + 294 + 63 + 4 = 1684 is panel 1, interface 2, slot 3, preset 4.
  const Case cases[] = {{0, 0, 0, 0, 0},     {1, 0, 0, 0, 1},       {20, 0, 0, 0, 20},    {21, 0, 0, 1, 0},
                        {146, 0, 0, 6, 20},  {147, 0, 1, 0, 0},     {1322, 0, 8, 6, 20},  {1323, 1, 0, 0, 0},
                        {1323 + 2 * 147 + 3 * 21 + 4, 1, 2, 3, 4}, {7937, 5, 8, 6, 20}};
  for (const Case& c : cases) {
    // Every element before the one under test is an empty object: counted, nothing copied.
    std::vector<std::string> elements(static_cast<size_t>(c.element), "{}");
    elements.push_back(element("\"set\": 1, \"pan\": 11, \"tilt\": -12, \"zoom\": 13, \"focus\": 14"));
    ASSERT_TRUE(write_file_atomically(path, positions_file(elements)));
    Panels loaded, expected;
    EXPECT_EQ(load_ptz_positions(path, loaded.Mutable()), PtzPositionsRead::Read);
    // The expected bank differs from a fresh one at that one place only.
    expected.banks[static_cast<size_t>(c.panel)]->At(c.interface, c.slot, c.preset)->Set(11, -12, 13, 14);
    EXPECT_TRUE(loaded.Same(expected)) << "element " << c.element;

    // The same file with the element's panel absent changes nothing, and the panels after it still
    // take only their own elements.
    Panels gaps({0, 1, 2, 3, 4, 5});
    // The absent panel still uses up its 1323 elements, so later panels are not shifted onto them.
    gaps.banks[static_cast<size_t>(c.panel)].reset();
    Panels untouched({0, 1, 2, 3, 4, 5});
    untouched.banks[static_cast<size_t>(c.panel)].reset();
    EXPECT_EQ(load_ptz_positions(path, gaps.Mutable()), PtzPositionsRead::Read);
    EXPECT_TRUE(gaps.Same(untouched)) << "element " << c.element;
  }

  // A short file fills only the first presets; the others keep what they held.
  Panels loaded, expected;
  loaded.Fill(5);
  expected.Fill(5);
  // An element sets only the members it names: the first gives set 0 and pan 1, the second focus
  // 9, and the rest of the filled values stay.
  ASSERT_TRUE(write_file_atomically(path, positions_file({element("\"set\": 0, \"pan\": 1"), element("\"focus\": 9")})));
  EXPECT_EQ(load_ptz_positions(path, loaded.Mutable()), PtzPositionsRead::Read);
  expected.banks[0]->At(0, 0, 0)->set = 0;
  expected.banks[0]->At(0, 0, 0)->pan = 1;
  expected.banks[0]->At(0, 0, 1)->focus = 9;
  EXPECT_TRUE(loaded.Same(expected));
}

TEST(PtzPresetFile, HostileFilesAreSkippedOrClamped) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.path() + "/ptz_positions.json";
  // Each case fills every preset of panel 0, interface 0, slot 0 with this, so an untouched preset
  // still reads as it.
  const PTZ_Position kept{1, 100, 200, 300, 400};
  struct Case {
    const char* name;
    std::string text;
    PtzPositionsRead result;
    std::vector<PTZ_Position> first;  // presets 0.. of panel 0, interface 0, slot 0 afterwards
  };
  // One element more than six panels hold gets a pan of 5 at the end, followed by 50 elements that
  // must be ignored.
  std::vector<std::string> too_many(kPtzPanels * kPtzPresetsPerPanel, "{}");
  too_many.back() = element("\"set\": 1, \"pan\": 5");
  for (int i = 0; i < 50; ++i) too_many.push_back(element("\"set\": 1, \"pan\": 6"));
  const Case cases[] = {
      {"not JSON", "{\"ptz positions\": [ {\"set\": 1,", PtzPositionsRead::ParseError, {kept, kept}},
      {"empty", "", PtzPositionsRead::ParseError, {kept}},
      {"binary", std::string("\x00\xff{[", 4), PtzPositionsRead::ParseError, {kept}},
      {"no list", "{\"other\": []}", PtzPositionsRead::NoList, {kept}},
      {"list of the wrong type", "{\"ptz positions\": {\"set\": 0}}", PtzPositionsRead::NoList, {kept}},
      {"top-level list", "[{\"set\": 0}]", PtzPositionsRead::NoList, {kept}},
      {"wrong types",
       positions_file({element("\"set\": \"0\", \"pan\": true, \"tilt\": null, \"zoom\": [1], \"focus\": {\"a\": 1}"),
                       "7", "\"text\"", "[1, 2]", element("\"tilt\": 8")}),
       PtzPositionsRead::Read,
       {kept, kept, kept, kept, {1, 100, 8, 300, 400}}},
      {"huge and odd values",
       positions_file({element("\"set\": 5, \"pan\": 1e9, \"tilt\": -1e12, \"zoom\": -1, \"focus\": 1e300"),
                       element("\"set\": -3, \"pan\": -40000, \"tilt\": 40000, \"zoom\": 70000, \"focus\": -1e300"),
                       element("\"set\": 0.7, \"pan\": 2.9, \"tilt\": -2.9, \"zoom\": 65535, \"focus\": 0")}),
       PtzPositionsRead::Read,
       {{1, 32767, -32768, 0, 65535}, {0, -32768, 32767, 65535, 0}, {0, 2, -2, 65535, 0}}},
      {"over six panels of elements", positions_file(too_many), PtzPositionsRead::Read, {kept}},
  };
  for (const Case& c : cases) {
    ::unlink((path + ".bad").c_str());
    ASSERT_TRUE(write_file_atomically(path, c.text));
    Panels panels;
    for (int i = 0; i < kPtzPresets; ++i) *panels.banks[0]->At(0, 0, i) = kept;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load_ptz_positions(path, panels.Mutable()), c.result) << c.name;
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < c.first.size(); ++i)
      EXPECT_EQ(*panels.banks[0]->At(0, 0, static_cast<int>(i)), c.first[i]) << c.name << ", preset " << i;
    std::string bad;
    // A parse error prints a message starting with the JSON error and keeps the exact text as a
    // .bad copy. Any other result prints nothing and makes no copy.
    if (c.result == PtzPositionsRead::ParseError) {
      EXPECT_EQ(err.rfind("Error: JSON Error before: ", 0), 0u) << c.name << ": " << err;
      ASSERT_TRUE(read_text_file(path + ".bad", bad)) << c.name;
      EXPECT_EQ(bad, c.text) << c.name << ": the copy keeps the file as it was";
    } else {
      EXPECT_EQ(err, "") << c.name;
      EXPECT_FALSE(read_text_file(path + ".bad", bad)) << c.name;
    }
    if (std::string(c.name) == "over six panels of elements") {
      EXPECT_EQ(panels.banks[5]->At(8, 6, 20)->pan, 5) << "the last element taken";
      EXPECT_EQ(panels.banks[0]->At(0, 0, 0)->pan, 100) << "nothing wraps around";
    }
  }

  // A missing file changes nothing quietly; one that cannot be read says so.
  Panels panels, untouched;
  ::unlink(path.c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load_ptz_positions(path, panels.Mutable()), PtzPositionsRead::Missing);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // A folder in the file's place cannot be read as a file, which gives Unreadable rather than
  // Missing.
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load_ptz_positions(path, panels.Mutable()), PtzPositionsRead::Unreadable);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error: Cannot read "), std::string::npos);
  EXPECT_TRUE(panels.Same(untouched));
}

// Camera 2, slot 5 has two set presets, at 3 and 17. Three rounds of 21 steps must recall them
// alternately while every other index is skipped.
TEST(PtzPresetTour, StepsThroughSetPresetsAndStopsBelowTwo) {
  PtzPresetBank bank;
  const int n = 2, s = 5;
  bank.At(n, s, 3)->Set(10, 20, 30, 40);
  bank.At(n, s, 17)->Set(50, 60, 70, 80);
  bank.At(n, s + 1, 4)->Set(1, 1, 1, 1);  // another camera's presets are not this tour's
  ASSERT_TRUE(ptz_tour_can_start(bank, n, s));
  for (const bool soft : {false, true}) {
    bank.soft_memory[n][s] = soft ? 1 : 0;
    std::vector<int> recalled;
    int index = 0;
    for (int step = 0; step < 3 * kPtzPresets; ++step) {
      const PtzTourStep t = ptz_tour_step(bank, n, s, index, 0.9);
      EXPECT_EQ(t.index, index);
      // The next index wraps, so step 20 is followed by 0.
      EXPECT_EQ(t.next_index, (index + 1) % kPtzPresets);
      if (index == 3 || index == 17) {
        recalled.push_back(index);
        EXPECT_EQ(t.action, soft ? PtzTourStep::RecallSoft : PtzTourStep::RecallCamera);
        EXPECT_EQ(t.position, *bank.At(n, s, index));
        EXPECT_NEAR(t.delay, 1.0, 1e-9);
        if (soft) {
          // Speed is v times 20 with the fraction dropped, so 0.9 gives 18. Only the soft recall
          // checks it.
          EXPECT_EQ(t.speed, 18);
        }
      } else {
        EXPECT_EQ(t.action, PtzTourStep::Skip) << index;
        EXPECT_NEAR(t.delay, 0.01, 1e-12);
      }
      index = t.next_index;
    }
    EXPECT_EQ(recalled, (std::vector<int>{3, 17, 3, 17, 3, 17})) << "the two presets alternate";
  }

  struct SpeedCase {
    double v;
    int speed;
    double delay;
  };
  // Speed is v times 20 truncated and clamped to 0 to 20, and delay is 10 times (1 minus v)
  // clamped to 0 to 10. So 0.37 gives 7 and 6.3, and -1 gives 0 and 10.
  for (const SpeedCase& c : {SpeedCase{0.01, 0, 9.9}, SpeedCase{0.37, 7, 6.3}, SpeedCase{0.5, 10, 5},
                             SpeedCase{1.0, 20, 0}, SpeedCase{1.5, 20, 0}, SpeedCase{-1, 0, 10}}) {
    const PtzTourStep t = ptz_tour_step(bank, n, s, 17, c.v);
    EXPECT_EQ(t.speed, c.speed) << c.v;
    EXPECT_NEAR(t.delay, c.delay, 1e-9) << c.v;
  }
  // An index out of range starts again at the first preset.
  EXPECT_EQ(ptz_tour_step(bank, n, s, 25, 0.5).index, 0);
  EXPECT_EQ(ptz_tour_step(bank, n, s, -4, 0.5).index, 0);

  // Fewer than two set presets, or a camera that does not exist: the tour stops.
  bank.At(n, s, 17)->UnSet();
  // Unsetting clears the whole position, not just the set flag.
  EXPECT_EQ(*bank.At(n, s, 17), PTZ_Position{});
  EXPECT_FALSE(ptz_tour_can_start(bank, n, s));
  // With one set preset left, the tour stops whether the index holds that preset or not.
  for (int index : {3, 4}) EXPECT_EQ(ptz_tour_step(bank, n, s, index, 0.5).action, PtzTourStep::Stop);
  // Interface 9 and slot -1 lie outside the bank, so the step stops.
  EXPECT_EQ(ptz_tour_step(bank, 9, 0, 0, 0.5).action, PtzTourStep::Stop);
  EXPECT_EQ(ptz_tour_step(bank, 0, -1, 0, 0.5).action, PtzTourStep::Stop);
}

// An absolute move uses flag 4 with one speed for both pan and tilt, followed by the target.
void expect_absolute(const PtzCommand& c, int speed, int pan, int tilt) {
  EXPECT_EQ(c.code, kPtzAbsolute);
  EXPECT_EQ(c.speed_flag, 4);
  EXPECT_EQ(c.a1, speed);
  EXPECT_EQ(c.a2, speed);
  EXPECT_EQ(c.a3, pan);
  EXPECT_EQ(c.a4, tilt);
}

// The zoom-and-focus command uses flag 2 with zoom in a1 and focus in a2.
void expect_zoom_focus(const PtzCommand& c, int zoom, int focus) {
  EXPECT_EQ(c.code, kPtzZoomAndFocusTo);
  EXPECT_EQ(c.speed_flag, 2);
  EXPECT_EQ(c.a1, zoom);
  EXPECT_EQ(c.a2, focus);
}

TEST(PtzPresetGoTo, MovesUntilWithinReachThenSetsZoomAndFocus) {
  struct Case {
    int read_pan, read_tilt;
    bool arrived;
  };
  // The camera has arrived when both axes are within 16 of the target, so 1616 and -784 count
  // while 1617 and -783 do not. INT_MIN and INT_MAX check that extreme readings do not pass as
  // arrivals.
  const Case cases[] = {{1600, -800, true},  {1616, -816, true},  {1584, -784, true}, {1617, -800, false},
                        {1600, -783, false}, {100, -50, false},   {INT_MIN, INT_MAX, false}};
  for (const Case& c : cases) {
    PtzGoTo go(3);
    const PtzCommand first = go.Start(20, 1600, -800, 3000, 12000);
    EXPECT_EQ(first.window, 3);
    expect_absolute(first, 20, 1600, -800);  // the stored values as they are
    PtzCommand next;
    // Arrived returns true whenever it has a next command to send: the zoom and focus when in
    // reach, and otherwise the same move again.
    ASSERT_TRUE(go.Arrived(c.read_pan, c.read_tilt, &next));
    EXPECT_EQ(next.window, 3);
    if (c.arrived) {
      expect_zoom_focus(next, 3000, 12000);
      EXPECT_EQ(go.phase(), PtzGoTo::ZoomFocus);
    } else {
      expect_absolute(next, 20, 1600, -800);
      EXPECT_EQ(go.moves(), 2);
    }
  }
}

TEST(PtzPresetGoTo, GivesUpAfterTenMovesAndANewStartReplacesTheGoal) {
  PtzGoTo go;
  expect_absolute(go.Start(7, -200, 300, 5, 6), 7, -200, 300);
  PtzCommand next;
  int moves = 1;
  // Readings of 0,0 never reach -200,300, so the move repeats until kMaxMoves. Then the zoom and
  // focus go out anyway.
  while (go.Arrived(0, 0, &next) && next.code == kPtzAbsolute) {
    expect_absolute(next, 7, -200, 300);
    ++moves;
  }
  EXPECT_EQ(moves, PtzGoTo::kMaxMoves);
  expect_zoom_focus(next, 5, 6);
  EXPECT_FALSE(go.Arrived(-200, 300, &next)) << "nothing more to move";
  // Finished is true once, for the zoom-and-focus completion, and false after that.
  EXPECT_TRUE(go.Finished()) << "the camera has arrived";
  EXPECT_FALSE(go.Finished());
  EXPECT_EQ(go.phase(), PtzGoTo::Idle);
  EXPECT_FALSE(go.Arrived(-200, 300, &next));

  // A recall while another is under way: the old goal is gone, the count starts again.
  go.Start(20, 1000, 1000, 1, 2);
  ASSERT_TRUE(go.Arrived(0, 0, &next));
  ASSERT_TRUE(go.Arrived(0, 0, &next));
  EXPECT_EQ(go.moves(), 3);
  // A new Start resets the count to 1 and sends the new goal.
  expect_absolute(go.Start(12, -5000, 40, 7, 8), 12, -5000, 40);
  EXPECT_EQ(go.moves(), 1);
  // A reading at the old goal is far from the new one, so the move is sent again.
  ASSERT_TRUE(go.Arrived(1000, 1000, &next));
  expect_absolute(next, 12, -5000, 40);
  // Off by 10 on both axes is within reach, so zoom and focus follow.
  ASSERT_TRUE(go.Arrived(-5010, 50, &next));
  expect_zoom_focus(next, 7, 8);
  // A zoom-and-focus completion while a move runs does not end the move.
  go.Start(1, 0, 0, 0, 0);
  EXPECT_FALSE(go.Finished());
  EXPECT_EQ(go.phase(), PtzGoTo::Moving);
  // Cancel leaves nothing to finish or send.
  go.Cancel();
  EXPECT_FALSE(go.Finished());
  EXPECT_FALSE(go.Arrived(0, 0, &next));
}

}  // namespace
