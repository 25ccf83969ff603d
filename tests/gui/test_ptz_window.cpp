// The PTZ panel in a window, driven by pointer and key events, against a fake camera over TCP with the
// camera control's worker running: what the camera hears for each control, the switches as read back,
// presets and pages, the joystick's own speeds, and what the panel asks of its host.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Output.H>
#include <FL/x.H>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_visca_camera.h"
#include "ptz/ptz_control.h"
#include "ptz/ptz_panel_host.h"
#include "ptz/ptz_window.h"
#include "ui/my_slider.h"
#include "ui/palette.h"

namespace {

using Transport = FakeViscaCamera::Transport;

// Records what the panel asks and answers from plain fields.
class FakeHost : public PtzPanelHost {
 public:
  // The host keeps a reference to the control, so the control must outlive it; the fixture
  // declares control_ before host_ for this reason.
  explicit FakeHost(PtzControl& control) : control_(control) {}
  PtzControl& Ptz() override { return control_; }

  // The window argument is ignored; set has 21 entries, enough for three pages of seven presets,
  // and index is the preset number less one.
  bool PresetIsSet(int, int index) override { return set[static_cast<size_t>(index)]; }
  // Flipping the entry, rather than setting it, is what lets a second press on a set button clear
  // it again.
  void TogglePreset(int window, int index) override {
    Log("TogglePreset", window, index);
    set[static_cast<size_t>(index)] = !set[static_cast<size_t>(index)];
  }
  void RecallPreset(int window, int index) override { Log("RecallPreset", window, index); }
  bool SoftMemory(int) override { return soft; }
  void SetSoftMemory(int window, bool on) override {
    Log("SetSoftMemory", window, on);
    soft = on;
  }
  int PresetPage(int) override { return page; }
  void SetPresetPage(int window, int p) override {
    Log("SetPresetPage", window, p);
    page = p;
  }
  bool Touring(int) override { return touring; }
  // The tour starts only when asked on and at least two presets are set. A fresh fixture has none
  // set, so the panel's tour switch reads back off even after a click.
  void SetTour(int window, bool on) override {
    Log("SetTour", window, on);
    int count = 0;
    for (bool s : set) count += s ? 1 : 0;
    touring = on && count >= 2;
  }
  void LockDisplayedSource(int window, bool on) override {
    Log("LockDisplayedSource", window, on);
    locked = on;
  }
  bool DisplayedSourceLocked(int) override { return locked; }
  void BindDisplayedSource(int window, bool on) override {
    Log("BindDisplayedSource", window, on);
    // Binding on makes BoundAlias answer "Main", which the panel's bound-camera output then shows;
    // off gives an empty alias.
    bound = on ? "Main" : "";
  }
  std::string BoundAlias(int) override { return bound; }
  void DisplayBoundSource(int window) override { Log("DisplayBoundSource", window); }
  // By default all four switches answer -1 from source_toggles; a test sets entries to 1 to make
  // the source know that switch.
  int SourceToggle(int, int which) override { return source_toggles[static_cast<size_t>(which)]; }
  bool Follow() override { return follow; }
  void SetFollow(bool on) override { follow = on; }
  bool Joystick() override { return joystick; }
  void SetJoystick(bool on) override { joystick = on; }
  void SpawnPanel(int window) override { Log("SpawnPanel", window); }
  void HidePanel(int window) override { Log("HidePanel", window); }
  void PanelMoved(int window) override { Log("PanelMoved", window); }

  // This matches the whole logged line exactly, so "TogglePreset 0 2" does not match "TogglePreset
  // 0 20".
  bool Called(const std::string& call) const {
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  }

  std::vector<std::string> calls;
  std::array<bool, 21> set{};
  std::array<int, 4> source_toggles{{-1, -1, -1, -1}};
  bool soft = false, touring = false, locked = false, follow = false, joystick = false;
  int page = 0;
  std::string bound;

 private:
  // A bool value arrives as 0 or 1 and is kept, because only negative values are dropped. So
  // SetSoftMemory(0, false) logs "SetSoftMemory 0 0", while HidePanel(0) logs "HidePanel 0" with
  // the default -1 left off.
  void Log(const char* name, int window, int value = -1) {
    calls.push_back(std::string(name) + " " + std::to_string(window) + (value >= 0 ? " " + std::to_string(value) : ""));
  }
  PtzControl& control_;
};

// This walks depth first in child order and collects widgets whose tooltip or label equals the
// given text. A null tooltip or label skips that test, and the results keep layout order, so the
// first preset button comes first.
void collect(Fl_Widget* w, const char* tooltip, const char* label, std::vector<Fl_Widget*>* out) {
  if ((tooltip && w->tooltip() && std::strcmp(w->tooltip(), tooltip) == 0) ||
      (label && w->label() && std::strcmp(w->label(), label) == 0))
    out->push_back(w);
  // as_group() is null for plain widgets, which ends the recursion there.
  if (Fl_Group* g = w->as_group())
    for (int i = 0; i < g->children(); ++i) collect(g->child(i), tooltip, label, out);
}

class PtzPanelGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without an X display the test is skipped rather than failed.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    fl_open_display();
    // The pointer away from the window, so that only the events of the test reach it.
    XWarpPointer(fl_display, 0, DefaultRootWindow(fl_display), 0, 0, 0, 0, DisplayWidth(fl_display, fl_screen) - 1,
                 DisplayHeight(fl_display, fl_screen) - 1);
    XSync(fl_display, False);
    ASSERT_TRUE(camera_.ok()) << camera_.error();
    control_.SetTimeouts(ViscaTimeouts{300, 300, 1500, 1000});
    // The first interface added gets index 0; a derived fixture adds its own next and expects
    // index 1.
    ASSERT_EQ(control_.AddInterface(camera_.address()), 0);
    control_.Interface(0)->alias = "Cam1";
    ASSERT_TRUE(control_.OpenInterface(0));
    // Further cameras are added after the first is open but before the hooks and the worker start,
    // so the worker sees every interface from its first run.
    AddMoreInterfaces();
    PtzHooks hooks;
    // Each time the control reports a change, the counter goes up; one test checks it is above
    // zero after a refused command.
    hooks.changed = [this](int) { ++changes_; };
    control_.SetHooks(hooks);
    ASSERT_TRUE(control_.StartWorker());

    window_ = new Fl_Double_Window(600, 500, "PTZ");
    // The panel is created between the window's construction and end(), so it becomes the window's
    // child and is deleted with it.
    panel_ = new PTZ_Window(10, 10, 0, &host_);
    window_->end();
    window_->show();
    // A few loop passes let the window map and draw. WaitIdle then drains the inquiries sent on
    // opening, and both logs are cleared so every test starts from silence.
    for (int i = 0; i < 5; ++i) Fl::wait(0.02);
    WaitIdle();
    camera_.ClearLog();
    host_.calls.clear();
  }
  void TearDown() override {
    // The worker ends before the window goes: no report reaches a deleted panel.
    control_.StopWorker();
    // Deleting the window also deletes the panel, its child.
    delete window_;
  }
  virtual void AddMoreInterfaces() {}

  // Until the worker has run everything sent and queued; then the panel shows it, as the main window
  // does when the worker reports.
  void WaitIdle() {
    // This polls every 5 ms for at most 2000 rounds, about ten seconds, until nothing is pending
    // or queued.
    for (int i = 0; i < 2000 && (control_.Pending() || control_.QueuedJobs() > 0); ++i) Fl::wait(0.005);
    Fl::wait(0);
    // Refresh reads the control's and host's state back into the widgets, as the main window does
    // on a worker report.
    panel_->Refresh();
  }
  // What the camera heard, without the read-backs.
  std::vector<std::string> Heard(FakeViscaCamera& camera) {
    std::vector<std::string> out;
    for (const std::string& name : camera.Received())
      if (name.compare(0, 4, "inq_") != 0) out.push_back(name);
    return out;
  }
  std::vector<std::string> Heard() { return Heard(camera_); }

  std::vector<Fl_Widget*> All(const char* tooltip) {
    std::vector<Fl_Widget*> out;
    collect(panel_, tooltip, nullptr, &out);
    return out;
  }
  Fl_Widget* Find(const char* tooltip) {
    const std::vector<Fl_Widget*> all = All(tooltip);
    // EXPECT rather than ASSERT keeps the test running; a missing widget gives null, and a
    // duplicate gives the first.
    EXPECT_EQ(all.size(), 1u) << tooltip;
    return all.empty() ? nullptr : all.front();
  }
  template <class W>
  W* Labelled(const char* label) {
    std::vector<Fl_Widget*> out;
    collect(panel_, nullptr, label, &out);
    EXPECT_FALSE(out.empty()) << label;
    // The dynamic_cast yields null when the first match is not a W.
    return out.empty() ? nullptr : dynamic_cast<W*>(out.front());
  }
  Fl_Button* Button(const char* tooltip) { return dynamic_cast<Fl_Button*>(Find(tooltip)); }

  // Mouse sets the toolkit's event globals directly and sends the event to the window. Root
  // coordinates are the window's screen position plus the local point; the left button is held for
  // push and drag and released on FL_RELEASE. It returns 1 when a widget took the event.
  int Mouse(int event, int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window_->x_root() + x;
    Fl::e_y_root = window_->y_root() + y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = event == FL_RELEASE ? 0 : FL_BUTTON1;
    return Fl::handle(event, window_);
  }
  // Widgets in a window use window coordinates, so the centre of w is a window-local point that
  // Mouse can use directly.
  void Push(Fl_Widget* w) { Mouse(FL_PUSH, w->x() + w->w() / 2, w->y() + w->h() / 2); }
  void Release(Fl_Widget* w) { Mouse(FL_RELEASE, w->x() + w->w() / 2, w->y() + w->h() / 2); }
  void Click(Fl_Widget* w) {
    Push(w);
    Release(w);
  }
  // An empty text with zero length means no character is typed, only the keysym is seen.
  int Key(int event, int key, int state = 0) {
    Fl::e_keysym = key;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    return Fl::handle(event, window_);
  }
  // Only the recorded pointer moves; no event is sent. The panel reads this position when a key
  // arrives, as the key test's check away from the panel shows.
  void PointerAt(int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
  }

  // Members are built in this order and destroyed in reverse, so host_ goes before control_, and
  // control_ before the camera it talks to.
  FakeViscaCamera camera_{Transport::Tcp};
  PtzControl control_;
  FakeHost host_{control_};
  // The counter is atomic, so the hook's increments and the test's load do not race even if they
  // run on different threads.
  std::atomic<int> changes_{0};
  Fl_Double_Window* window_ = nullptr;
  PTZ_Window* panel_ = nullptr;
};

TEST_F(PtzPanelGui, ButtonsSendTheirCommandOnPressAndTheStopOnRelease) {
  struct Case {
    const char* tooltip;
    std::vector<std::string> heard;  // the press's request, then the release's
  };
  // The slider's 0.5 of the camera's top speeds 24 and 20.
  const std::vector<Case> cases = {
      {"Move camera up using VISCA or V4L", {"pantilt_drive up 12 10", "pantilt_drive stop 12 10"}},
      {"Move camera down and left using VISCA or V4L", {"pantilt_drive downleft 12 10", "pantilt_drive stop 12 10"}},
      {"Move camera right using VISCA or V4L", {"pantilt_drive right 12 10", "pantilt_drive stop 12 10"}},
      {"Zoom in using VISCA or V4L", {"zoom_tele_speed 3", "zoom_stop"}},
      {"Zoom out using VISCA or V4L", {"zoom_wide_speed 3", "zoom_stop"}},
      {"Focus far using VISCA or V4L", {"focus_far_speed 2", "focus_stop"}},
      {"Focus near using VISCA or V4L", {"focus_near_speed 2", "focus_stop"}},
      {"Open the aperture using VISCA or V4L", {"iris 2"}},
      {"Close the aperture using VISCA or V4L", {"iris 3"}},
      {"Move camera to its home position using VISCA", {"pantilt_home", "zoom_direct 0", "focus_direct 20000"}},
  };
  // Each case clears the camera's log first, so Heard() holds only that press and release.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tooltip);
    Fl_Button* b = Button(c.tooltip);
    ASSERT_NE(b, nullptr);
    camera_.ClearLog();
    Push(b);
    // Released once the press reached the camera: the mailbox holds one command.
    ASSERT_TRUE(camera_.WaitForReceived(c.heard.front(), 3000));
    Release(b);
    WaitIdle();
    // Iris and home buttons send nothing on release, so their lists hold only the press's
    // requests; home sends three.
    EXPECT_EQ(Heard(), c.heard);
  }
  // Pressing any control asks the host to show the bound source.
  EXPECT_TRUE(host_.Called("DisplayBoundSource 0")) << "a press on the panel shows the bound source";
}

TEST_F(PtzPanelGui, SpeedZoomSpeedModeAndReversalShapeTheNextCommands) {
  auto* speed = dynamic_cast<MySlider*>(Find("Set the PTZ speed"));
  ASSERT_NE(speed, nullptr);
  EXPECT_DOUBLE_EQ(speed->value(), 0.5);
  // Setting the value does not fire the callback, hence the explicit do_callback(). At 0.25 the
  // pan and tilt speeds become 6 and 5, a quarter of 24 and 20.
  speed->value(0.25);
  speed->do_callback();
  struct Case {
    std::vector<const char*> toggles;  // switched before the press
    const char* tooltip;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {{}, "Move camera up using VISCA or V4L", {"pantilt_drive up 6 5", "pantilt_drive stop 6 5"}},
      {{}, "Zoom in using VISCA or V4L", {"zoom_tele_speed 3", "zoom_stop"}},
      // The slider now sets the zoom speed: 0.25 of 40.959 is 10.
      {{"Z"}, "Zoom out using VISCA or V4L", {"zoom_wide_speed 1", "zoom_stop"}},
      {{"Z", "Rev Hor"}, "Move camera right using VISCA or V4L", {"pantilt_drive left 6 5", "pantilt_drive stop 6 5"}},
  };
  // Toggles are clicked before the press and stay switched for later cases. Z is clicked twice
  // overall, so zoom speed mode ends off while the horizontal reversal stays on, which turns right
  // into left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heard.front());
    for (const char* toggle : c.toggles) Click(Labelled<Fl_Button>(toggle));
    camera_.ClearLog();
    Fl_Button* b = Button(c.tooltip);
    Push(b);
    ASSERT_TRUE(camera_.WaitForReceived(c.heard.front(), 3000));
    Release(b);
    WaitIdle();
    EXPECT_EQ(Heard(), c.heard);
  }
  // The worker shares this state, so it is read under the control's state mutex.
  std::lock_guard<std::mutex> lock(control_.StateMutex());
  EXPECT_FALSE(control_.Panel(0).zoom_speed_mode);
  EXPECT_TRUE(control_.reverse_horizontal);
  EXPECT_FALSE(control_.reverse_vertical);
}

TEST_F(PtzPanelGui, SwitchesShowWhatTheCameraReadsBack) {
  // Focus automatic, exposure unanswered but known to the locked source, backlight unanswered,
  // digital zoom off.
  FakeViscaCamera::State state = camera_.GetState();
  state.focus_auto = 2;
  state.dzoom = 3;
  camera_.SetState(state);
  camera_.FailCommand("inq_ae_mode", 0x41);
  camera_.FailCommand("inq_backlight", 0x41);
  host_.source_toggles = {{-1, 1, 1, -1}};
  PTZ_Window::ResetToggleRefreshClock();
  panel_->UpdatePTZButtons();
  WaitIdle();
  struct Case {
    const char* label;
    bool active, on;
  };
  const std::vector<Case> cases = {
      {"Auto Focus", true, true},
      {"Auto Exp", true, true},       // from the source
      {"Backlight", false, false},    // the camera alone knows it
      {"Digital Zoom", true, false},
  };
  for (const Case& c : cases) {
    auto* b = Labelled<Fl_Button>(c.label);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->active() != 0, c.active) << c.label;
    EXPECT_EQ(b->value() != 0, c.on) << c.label;
  }

  // Switched off: the camera is told and the panel shows its answer.
  auto* focus = Labelled<Fl_Button>("Auto Focus");
  // The first click turns automatic focus off. The camera is asked for focus_auto 3, its state
  // becomes 3, and the button shows off.
  Click(focus);
  ASSERT_TRUE(camera_.WaitForReceived("focus_auto 3", 3000));
  WaitIdle();
  EXPECT_EQ(camera_.GetState().focus_auto, 3);
  EXPECT_EQ(focus->value(), 0);
  // A camera that refuses: the panel shows what it reads back, not what was asked.
  camera_.FailCommand("focus_auto", 0x41);
  Click(focus);
  ASSERT_TRUE(camera_.WaitForReceived("focus_auto 2", 3000));
  WaitIdle();
  EXPECT_EQ(camera_.GetState().focus_auto, 3);
  EXPECT_EQ(focus->value(), 0);
  EXPECT_GT(changes_.load(), 0) << "the worker reported";
}

TEST_F(PtzPanelGui, PresetsPageAndAskTheHost) {
  const std::vector<Fl_Widget*> presets = All("Select a preset position for a VISCA camera");
  const std::vector<Fl_Widget*> sets = All("Set a preset position for a VISCA camera");
  // There are seven preset buttons and seven set buttons per page.
  ASSERT_EQ(presets.size(), 7u);
  ASSERT_EQ(sets.size(), 7u);
  EXPECT_STREQ(presets[0]->label(), "1");
  EXPECT_STREQ(presets[6]->label(), "7");

  auto* set3 = dynamic_cast<Fl_Button*>(sets[2]);
  // The third set button on page 0 toggles host index 2, and the button lights from the host's
  // answer.
  Click(set3);
  EXPECT_TRUE(host_.Called("TogglePreset 0 2"));
  EXPECT_EQ(set3->value(), 1);
  Click(set3);
  EXPECT_EQ(set3->value(), 0) << "a second press clears it";

  // Page 1 labels its buttons page times seven plus position plus one: 8 for the first, 14 for the
  // seventh.
  Click(Button("Page forward through VISCA camera numbers"));
  EXPECT_TRUE(host_.Called("SetPresetPage 0 1"));
  EXPECT_STREQ(presets[0]->label(), "8");
  EXPECT_STREQ(presets[6]->label(), "14");
  // The first button on page 1 recalls index 7, which is 1 times 7 plus 0.
  Click(presets[0]);
  EXPECT_TRUE(host_.Called("RecallPreset 0 7"));
  EXPECT_EQ(panel_->SelectedPreset(), 7);
  for (size_t i = 0; i < presets.size(); ++i)
    EXPECT_EQ(dynamic_cast<Fl_Button*>(presets[i])->value(), i == 0 ? 1 : 0) << "only the chosen one is lit";
  // After Refresh, the set button reflects the host's flag, not any click.
  host_.set[9] = true;  // preset 10, the third of this page
  panel_->Refresh();
  EXPECT_EQ(dynamic_cast<Fl_Button*>(sets[2])->value(), 1);

  // The first back click reaches page 0; the second stays there, and the host's page never goes
  // below 0.
  Click(Button("Page back through camera numbers"));
  Click(Button("Page back through camera numbers"));
  EXPECT_EQ(host_.page, 0) << "no page before the first";
  EXPECT_STREQ(presets[0]->label(), "1");
  EXPECT_EQ(dynamic_cast<Fl_Button*>(presets[0])->value(), 0) << "the chosen preset is not on this page";
  EXPECT_EQ(dynamic_cast<Fl_Button*>(sets[2])->value(), 0);
}

TEST_F(PtzPanelGui, PanelButtonsContractExpandAndManageThePanel) {
  struct Case {
    const char* tooltip;
    const char* call;
  };
  const std::vector<Case> cases = {
      {"Hide this PTZ / VISCA dialog", "HidePanel 0"},
      {"Reveal and addition PTZ / VISCA control dialog", "SpawnPanel 0"},
      {"Lock these controls to currently selected camera", "LockDisplayedSource 0 1"},
      {"Display the currenly selected camera when these controls are in use", "BindDisplayedSource 0 1"},
      {"Toggle whether presents are stored locally or in the camera's memory", "SetSoftMemory 0 1"},
      {"Toggle touring between PTZ preset positions", "SetTour 0 1"},
  };
  // Every click changes the fake host's state, and the checks below read that state back through
  // the panel.
  for (const Case& c : cases) {
    Click(Button(c.tooltip));
    EXPECT_TRUE(host_.Called(c.call)) << c.tooltip;
  }
  EXPECT_STREQ(dynamic_cast<Fl_Output*>(Find("The camera to which the PTZ control is bound"))->value(), "Main");
  EXPECT_EQ(Button("Toggle touring between PTZ preset positions")->value(), 0) << "no tour without two presets";
  EXPECT_EQ(Button("Toggle whether presents are stored locally or in the camera's memory")->value(), 1);
  Fl_Button* pin = Button("Pin this dialog open");
  Click(pin);
  EXPECT_TRUE(panel_->Pinned());
  EXPECT_STREQ(pin->label(), "Unpin");

  panel_->SetLockToggleVisible(false);
  EXPECT_FALSE(Button("Lock these controls to currently selected camera")->visible());
  panel_->SetSpawnVisible(false);
  EXPECT_FALSE(Button("Reveal and addition PTZ / VISCA control dialog")->visible());
  panel_->SetZoomFocusHighlight(2);
  EXPECT_EQ(Labelled<Fl_Box>("Focus")->labelcolor(), static_cast<Fl_Color>(kSlotHighlight));
  EXPECT_EQ(Labelled<Fl_Box>("Zoom")->labelcolor(), static_cast<Fl_Color>(kSlotCyan));

  // Contracted to a strip at the window's bottom and back, by the arrow, the wheel and the alias.
  Fl_Button* up = Button("Move camera up using VISCA or V4L");
  struct Step {
    const char* how;
    bool contracted;
    int y, h;
  };
  // Contracted, the panel is a 24-pixel strip at the bottom of the 500-pixel window (y 476);
  // expanded, it returns to y 10 at height 330. Its width stays 290 throughout.
  const std::vector<Step> steps = {{"arrow", true, 500 - 24, 24},
                                   {"arrow", false, 10, 330},
                                   {"wheel", true, 500 - 24, 24},
                                   {"alias", false, 10, 330}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.how);
    host_.calls.clear();
    if (std::string(s.how) == "arrow") {
      Click(Button("Contract this window"));
    } else if (std::string(s.how) == "alias") {
      Click(Button("Set the PTZ alias"));
    } else {
      // The wheel event is aimed inside the panel, 100 and 150 pixels in from its corner.
      Fl::e_x = panel_->x() + 100;
      Fl::e_y = panel_->y() + 150;
      Fl::e_dy = 1;
      Fl::handle(FL_MOUSEWHEEL, window_);
    }
    EXPECT_EQ(panel_->Contracted(), s.contracted);
    EXPECT_EQ(panel_->y(), s.y);
    EXPECT_EQ(panel_->h(), s.h);
    EXPECT_EQ(panel_->w(), 290);
    EXPECT_EQ(up->visible_r() != 0, !s.contracted);
    EXPECT_TRUE(Button("Contract this window")->visible_r());
    EXPECT_TRUE(host_.Called("PanelMoved 0"));
  }

  // Dragged by its background; the controls move with it.
  host_.calls.clear();
  const int up_x = up->x();
  // The drag is 30 right and 20 down from a point on the background. After the last step the panel
  // is expanded at (10, 10), so it ends at (40, 30) with every control shifted the same 30.
  Mouse(FL_PUSH, panel_->x() + 240, panel_->y() + 150);
  Mouse(FL_DRAG, panel_->x() + 270, panel_->y() + 170);
  Mouse(FL_RELEASE, panel_->x() + 270, panel_->y() + 170);
  EXPECT_EQ(panel_->x(), 40);
  EXPECT_EQ(panel_->y(), 30);
  EXPECT_EQ(up->x(), up_x + 30);
  EXPECT_TRUE(host_.Called("PanelMoved 0"));
  EXPECT_TRUE(host_.Called("DisplayBoundSource 0"));
}

TEST_F(PtzPanelGui, TheJoystickSendsItsOwnSpeedsAndStopsOnRelease) {
  // The Pan/Tilt switch shows the joystick in place of the arrow buttons; a second click restores
  // them.
  Click(Labelled<Fl_Button>("Pan/Tilt"));
  EXPECT_TRUE(panel_->JoystickShown());
  Fl_Widget* stick = Find("Drag the knob to pan and tilt the camera");
  ASSERT_NE(stick, nullptr);
  EXPECT_TRUE(stick->visible_r());
  EXPECT_FALSE(Button("Move camera up using VISCA or V4L")->visible_r());
  // All joystick cases press at the knob's centre, or beside it, and then drag.
  const int cx = stick->x() + stick->w() / 2, cy = stick->y() + stick->h() / 2;

  struct Case {
    int press_dx, dx, dy;
    std::vector<std::string> heard;
  };
  // The joystick's speeds, not the slider's (12, 10); a speed of 0 goes out as the slowest, 1.
  const std::vector<Case> cases = {
      {0, 30, 0, {"pantilt_drive right 7 1", "pantilt_drive stop 12 10"}},
      {0, -20, -20, {"pantilt_drive upleft 3 3", "pantilt_drive stop 12 10"}},
      {0, 10, 35, {"pantilt_drive downright 1 8", "pantilt_drive stop 12 10"}},
      {0, 0, -60, {"pantilt_drive up 1 8", "pantilt_drive stop 12 10"}},  // held inside the widget
      {20, 30, 0, {}},  // a press beside the knob does not take it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy));
    camera_.ClearLog();
    // The drive carries the joystick's speeds, but the stop on release still carries the slider's
    // 12 and 10.
    Mouse(FL_PUSH, cx + c.press_dx, cy);
    Mouse(FL_DRAG, cx + c.dx, cy + c.dy);
    // When nothing should be heard there is no request to wait for, so the release follows at
    // once.
    if (!c.heard.empty()) {
      ASSERT_TRUE(camera_.WaitForReceived(c.heard.front(), 3000));
    }
    Mouse(FL_RELEASE, cx + c.dx, cy + c.dy);
    WaitIdle();
    EXPECT_EQ(Heard(), c.heard);
  }
  Click(Labelled<Fl_Button>("Pan/Tilt"));
  EXPECT_FALSE(stick->visible_r());
  EXPECT_TRUE(Button("Move camera up using VISCA or V4L")->visible_r());
}

TEST_F(PtzPanelGui, KeysOverThePanelSteerTheCamera) {
  // Keys go to the focused panel, and the pointer is placed over it because the panel only takes
  // keys when the pointer is over it.
  Fl::focus(panel_);
  PointerAt(panel_->x() + 240, panel_->y() + 150);
  struct Case {
    int key, state;
    std::vector<std::string> heard;  // the press's requests, then the release's
  };
  const std::vector<Case> cases = {
      {FL_Left, 0, {"pantilt_drive left 12 10", "pantilt_drive stop 12 10"}},  // released: the camera stops
      {FL_Up, FL_SHIFT, {"zoom_tele_speed 3", "zoom_stop"}},
      {FL_Page_Down, 0, {"zoom_wide_speed 3", "zoom_stop"}},
      {FL_Down, FL_CTRL, {"focus_near_speed 2", "focus_stop"}},
      {FL_Home, 0, {"pantilt_home", "zoom_direct 0", "focus_direct 20000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heard.front());
    camera_.ClearLog();
    // The panel returns 1 when it handled the key.
    EXPECT_EQ(Key(FL_KEYBOARD, c.key, c.state), 1);
    ASSERT_TRUE(camera_.WaitForReceived(c.heard.front(), 3000));
    Key(FL_KEYUP, c.key, c.state);
    WaitIdle();
    EXPECT_EQ(Heard(), c.heard);
  }
  // Away from the panel the keys are not the panel's.
  camera_.ClearLog();
  // The point (500, 450) lies below the panel, which spans y 10 to 340 at x 10 to 300, so the key
  // goes unhandled and nothing is sent.
  PointerAt(500, 450);
  EXPECT_EQ(Key(FL_KEYBOARD, FL_Up), 0);
  WaitIdle();
  EXPECT_TRUE(Heard().empty());
  PointerAt(panel_->x() + 240, panel_->y() + 150);
  // Escape over the panel asks the host to hide it.
  Key(FL_KEYBOARD, FL_Escape);
  EXPECT_TRUE(host_.Called("HidePanel 0"));
}

TEST_F(PtzPanelGui, ShortcutsPressAndThenReleaseTheirButton) {
  PointerAt(500, 450);  // wherever the pointer is
  Fl_Button* up = Button("Move camera up using VISCA or V4L");
  // A shortcut is given to the up button so the key press reaches it without the pointer or focus.
  up->shortcut('u');
  EXPECT_EQ(Key(FL_KEYBOARD, 'u'), 1);
  // The release comes from a timer, which runs only while events are processed.
  ASSERT_TRUE(camera_.WaitForReceived("pantilt_drive up", 3000));
  // This runs the event loop in 10 ms steps, up to 500 times, until the timer's stop reaches the
  // camera.
  for (int i = 0; i < 500 && !camera_.WaitForReceived("pantilt_drive stop", 0); ++i) Fl::wait(0.01);
  WaitIdle();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"pantilt_drive up 12 10", "pantilt_drive stop 12 10"}));

  // The Joystick switch answers 'j', sets the host's flag and lights.
  EXPECT_EQ(Key(FL_KEYBOARD, 'j'), 1);
  EXPECT_TRUE(host_.joystick) << "the Joystick switch answers j";
  EXPECT_EQ(Labelled<Fl_Button>("Joystick")->value(), 1);
  // The switch took the keyboard focus on its shortcut; arrows over the panel still steer.
  camera_.ClearLog();
  PointerAt(panel_->x() + 240, panel_->y() + 150);
  EXPECT_EQ(Key(FL_KEYBOARD, FL_Right), 1);
  ASSERT_TRUE(camera_.WaitForReceived("pantilt_drive right", 3000));
}

// Two cameras, each on its own interface.
class PtzPanelGuiTwoInterfaces : public PtzPanelGui {
 protected:
  // The second camera is on interface 1, with no alias set.
  void AddMoreInterfaces() override {
    ASSERT_TRUE(second_.ok()) << second_.error();
    ASSERT_EQ(control_.AddInterface(second_.address()), 1);
    ASSERT_TRUE(control_.OpenInterface(1));  // no alias: shown by its address
  }
  FakeViscaCamera second_{Transport::Tcp};
};

TEST_F(PtzPanelGuiTwoInterfaces, TheSelectorChoosesTheCameraTheButtonsSteer) {
  auto* selector = dynamic_cast<Fl_Menu_Button*>(Find("Select the VISCA interface controlled by this dialog"));
  ASSERT_NE(selector, nullptr);
  // The menu's size counts its terminating empty item.
  ASSERT_EQ(selector->size(), 3);  // two items and the end
  EXPECT_STREQ(selector->menu()[0].label(), "Cam1");
  EXPECT_EQ(selector->menu()[1].label(), second_.address());
  EXPECT_STREQ(selector->label(), "Cam1") << "the first opened interface";
  const std::vector<Fl_Widget*> cameras = All("Select the VISCA camera controlled by this dialog");
  ASSERT_EQ(cameras.size(), 7u);
  EXPECT_TRUE(cameras[0]->active());
  // Only the first camera button is active on a TCP interface.
  EXPECT_FALSE(cameras[1]->active()) << "one camera on a TCP interface";

  // picked() selects the item as a user choice would, which moves panel 0 to interface 1, slot 0.
  selector->picked(&selector->menu()[1]);
  EXPECT_EQ(selector->label(), second_.address());
  {
    std::lock_guard<std::mutex> lock(control_.StateMutex());
    EXPECT_EQ(control_.Panel(0).interface, 1);
    EXPECT_EQ(control_.Panel(0).slot, 0);
  }
  // WaitIdle drains what the switch queued before the logs are cleared, so the press is the only
  // thing heard.
  WaitIdle();
  second_.ClearLog();
  camera_.ClearLog();
  Fl_Button* up = Button("Move camera up using VISCA or V4L");
  Push(up);
  ASSERT_TRUE(second_.WaitForReceived("pantilt_drive up", 3000));
  Release(up);
  WaitIdle();
  EXPECT_EQ(Heard(second_), (std::vector<std::string>{"pantilt_drive up 12 10", "pantilt_drive stop 12 10"}));
  // The first camera hears nothing once the panel steers the second.
  EXPECT_TRUE(Heard(camera_).empty());
}

}  // namespace
