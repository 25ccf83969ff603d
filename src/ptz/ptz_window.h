// A PTZ panel: a group inside the main window with the motion pad (or a joystick), zoom, focus and
// aperture buttons, the speed slider, the camera switches, presets and panel management. It is a view
// over the camera control's plain state and asks everything else of its host; it never talks to a
// camera itself (commands go to the mailbox, switches and read-backs are queued to the worker).
#pragma once
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Widget.H>

#include <array>
#include <string>
#include <vector>

#include "ptz/ptz_panel_logic.h"
#include "ui/my_button.h"
#include "ui/panel_drag.h"

class Fl_Box;
class Fl_Menu_Button;
class Fl_Output;
class MySlider;
class PtzPanelHost;

// A motion button: its press puts its command code in the mailbox, its release the matching stop. Its
// keyboard shortcut acts as a press followed 0.1 s later by the release.
class PTZ_Button : public MyButton {
 public:
  PTZ_Button(int x, int y, int w, int h, const char* label, int code, const char* name, int window, PtzPanelHost* host);
  ~PTZ_Button() override;
  int handle(int event) override;
  int code() const { return code_; }
  void Press();
  void Release();
  static void release_shortcut(void* button);

 protected:
  std::string PathLabel() const override { return name_; }

 private:
  int code_;
  std::string name_;  // in the button's path: arrows have symbols for labels
  int window_;
  PtzPanelHost* host_;
  bool held_ = false;
};

// The pan-tilt joystick: a knob dragged from the centre sends the direction and speeds of its offset;
// letting go brings it back and stops the camera.
class PanTiltJoystick : public Fl_Widget {
 public:
  static constexpr int kSize = 70;
  PanTiltJoystick(int x, int y, int window, PtzPanelHost* host);
  int handle(int event) override;
  void draw() override;
  // Sends the knob's command (nothing at the centre).
  void Move();
  int knob_dx() const { return dx_; }
  int knob_dy() const { return dy_; }

 private:
  int window_;
  PtzPanelHost* host_;
  int dx_ = 0, dy_ = 0;  // the knob from the centre
  bool grabbed_ = false;
};

class PTZ_Window : public Fl_Group {
 public:
  static constexpr int kWidth = 290, kHeight = 330, kStripHeight = 24;

  PTZ_Window(int x, int y, int window_number, PtzPanelHost* host);

  int handle(int event) override;
  void draw() override;

  int window_number() const { return window_; }

  // ---- What the main window calls ----
  // Shows what the camera control and the host hold now: zoom and focus values, camera switches,
  // presets of the page, binding, lock, settings. Cheap and without camera exchange: call it after the
  // worker reported a change for this panel.
  void Refresh();
  // Asks the worker to read the camera switches again, at most once every 3 s over all panels, then
  // Refresh.
  void UpdatePTZButtons();
  // Lists the opened interfaces in the selector; selects the first when the panel has none selected.
  void RebuildInterfaces();
  void SetLockToggleVisible(bool visible);
  void SetSpawnVisible(bool visible);
  void SetJoystickToggle(bool on);
  // Marks the zoom or focus label for the pointer wheel mode (1 zoom, 2 focus, 3 zoom with speed
  // control; others normal).
  void SetZoomFocusHighlight(int mode);
  void SetAliasLabel(const std::string& alias);
  // A strip at the bottom of the parent, or the whole panel again (where it was).
  void Contract();
  void Expand();
  bool Contracted() const { return contracted_; }
  bool Pinned() const { return pinned_; }

  // ---- What the controls do ----
  void SelectInterface(int n);
  void SelectCamera(int slot);
  void ShowJoystick(bool joystick);
  bool JoystickShown() const { return joystick_shown_; }
  int SelectedPreset() const { return selected_preset_; }  // highlighted preset, -1 none

  static void ResetToggleRefreshClock();  // for tests: the next UpdatePTZButtons asks again

 private:
  friend struct PtzWindowCallbacks;
  void BuildTitle(int x, int y);
  void BuildBody(int x, int y);
  void Style(Fl_Widget* w, int label_size = 10);
  // The preset buttons' numbers for `page`.
  void ShowPresetLabels(int page);
  // Fills the selector with the opened interfaces; selects the first when none is selected.
  void FillInterfaceMenu();
  // The interface's remembered slot becomes the panel's; its speeds and switches follow.
  void ChooseInterface(int n);
  bool HandleKey(int event);

  int window_;
  PtzPanelHost* host_;

  // Title strip (shown when contracted).
  MyButton* alias_ = nullptr;
  MyButton* arrow_ = nullptr;
  MyButton* pin_ = nullptr;
  MyButton* hide_ = nullptr;
  std::string alias_text_;

  // Everything else.
  Fl_Group* body_ = nullptr;
  Fl_Menu_Button* interfaces_ = nullptr;
  std::vector<std::string> interface_names_;
  std::vector<Fl_Menu_Item> interface_items_;
  MyButton* spawn_ = nullptr;
  std::array<MyButton*, 7> cameras_{};
  MyLightButton* lock_ = nullptr;
  Fl_Group* pad_ = nullptr;
  std::array<PTZ_Button*, 9> pad_buttons_{};
  std::array<PTZ_Button*, 6> lens_buttons_{};  // zoom, focus and aperture
  PanTiltJoystick* joystick_ = nullptr;
  Fl_Box* zoom_label_ = nullptr;
  Fl_Box* focus_label_ = nullptr;
  Fl_Box* app_label_ = nullptr;
  Fl_Box* zoom_value_ = nullptr;
  Fl_Box* focus_value_ = nullptr;
  MyLightButton* pan_tilt_ = nullptr;
  MyLightButton* zoom_mode_ = nullptr;  // "Z"
  MyLightButton* joystick_toggle_ = nullptr;
  MySlider* speed_ = nullptr;
  std::array<MyLightButton*, 4> switches_{};  // in the order of PtzToggle
  MyLightButton* soft_memory_ = nullptr;
  MyLightButton* follow_ = nullptr;
  MyLightButton* tour_ = nullptr;
  MyLightButton* rev_hor_ = nullptr;
  MyLightButton* rev_vert_ = nullptr;
  MyLightButton* bind_ = nullptr;
  Fl_Output* bound_ = nullptr;
  MyButton* page_back_ = nullptr;
  MyButton* page_forward_ = nullptr;
  std::array<MyButton*, kPresetsPerPage> presets_{};
  std::array<MyToggleButton*, kPresetsPerPage> preset_set_{};
  std::array<std::string, kPresetsPerPage> preset_labels_;

  PanelKeys keys_;
  PanelDrag drag_;
  bool contracted_ = false, pinned_ = false, joystick_shown_ = false;
  int expanded_y_ = 0;
  int selected_preset_ = -1;
};
