// The PTZ panel's layout and what each control does. How it shows the camera control's state and takes
// events is in ptz_window_view.cpp; the motion button and the joystick in ptz_window_widgets.cpp.
#include "ptz/ptz_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Output.H>

#include <cstdint>

#include "ptz/ptz_control.h"
#include "ptz/ptz_panel_host.h"
#include "ui/button_store.h"
#include "ui/interface_scale.h"
#include "ui/my_slider.h"
#include "ui/palette.h"

namespace {

// A button whose path names it by its place rather than by its label, which pages and selections
// change or which it shares with other buttons of the panel.
template <class Base>
class Named : public Base {
 public:
  // The path name is moved into the member and returned by PathLabel in place of the widget's
  // label.
  Named(int x, int y, int w, int h, const char* label, std::string name)
      : Base(x, y, w, h, label), name_(std::move(name)) {}

 protected:
  std::string PathLabel() const override { return name_; }

 private:
  std::string name_;
};

// A group of the panel's controls that leaves the keys to the panel: the toolkit's groups move the
// keyboard focus between their children on the arrow keys, which steer the camera here.
class KeyTransparentGroup : public Fl_Group {
 public:
  using Fl_Group::Fl_Group;
  // For FL_KEYBOARD this returns 0 without calling the group, which skips its arrow-key focus
  // navigation and leaves the key unhandled for the panel. Every other event goes through the
  // normal group handling.
  int handle(int event) override { return event == FL_KEYBOARD ? 0 : Fl_Group::handle(event); }
};

// Column and row are cells of the grid built below, `code` is the command sent, and `name` is the
// button's path name.
struct PadEntry {
  int column, row, code;
  const char* label;
  const char* name;
  const char* tip;
};
// A 3 x 3 grid laid out like a numeric keypad. Home sits in the centre with an empty label.
const PadEntry kPad[9] = {
    {0, 0, kPtzUpLeft, "@7->", "Up Left", "Move camera up and left using VISCA or V4L"},
    {1, 0, kPtzUp, "@8->", "Up", "Move camera up using VISCA or V4L"},
    {2, 0, kPtzUpRight, "@9->", "Up Right", "Move camera up and right using VISCA or V4L"},
    {0, 1, kPtzLeft, "@4->", "Left", "Move camera left using VISCA or V4L"},
    {1, 1, kPtzHome, "", "Home", "Move camera to its home position using VISCA"},
    {2, 1, kPtzRight, "@6->", "Right", "Move camera right using VISCA or V4L"},
    {0, 2, kPtzDownLeft, "@1->", "Down Left", "Move camera down and left using VISCA or V4L"},
    {1, 2, kPtzDown, "@2->", "Down", "Move camera down using VISCA or V4L"},
    {2, 2, kPtzDownRight, "@3->", "Down Right", "Move camera down and right using VISCA or V4L"},
};

// The zoom, focus and aperture pairs: column, row, code.
const PadEntry kLens[6] = {
    {0, 0, kPtzZoomIn, "+", "Zoom In", "Zoom in using VISCA or V4L"},
    {0, 1, kPtzZoomOut, "-", "Zoom Out", "Zoom out using VISCA or V4L"},
    {1, 0, kPtzFocusFar, "+", "Focus Far", "Focus far using VISCA or V4L"},
    {1, 1, kPtzFocusNear, "-", "Focus Near", "Focus near using VISCA or V4L"},
    {2, 0, kPtzApertureOpen, "+", "Aperture Open", "Open the aperture using VISCA or V4L"},
    {2, 1, kPtzApertureClose, "-", "Aperture Close", "Close the aperture using VISCA or V4L"},
};

struct SwitchEntry {
  const char* label;
  const char* tip;
};
// In the order of PtzToggle.
const SwitchEntry kSwitches[4] = {
    {"Auto Focus", "Toggle the camera's automatic focus"},
    {"Auto Exp", "Toggle the camera's automatic exposure"},
    {"Backlight", "Toggle the camera's backlight compensation"},
    {"Digital Zoom", "Toggle the camera's digital zoom"},
};

int px(int units) { return ui_px(units); }

}  // namespace

// The controls' callbacks: each gets the panel as its data.
struct PtzWindowCallbacks {
  // Every callback below is registered with the panel's `this` as its data.
  static PTZ_Window* Of(void* data) { return static_cast<PTZ_Window*>(data); }
  // This assumes the widget is a button; it is only registered on buttons here.
  static bool On(Fl_Widget* w) { return static_cast<Fl_Button*>(w)->value() != 0; }

  static void Interface(Fl_Widget* w, void* data) {
    const Fl_Menu_Item* item = static_cast<Fl_Menu_Button*>(w)->mvalue();
    // The menu item's user data holds the interface number as a pointer-sized integer. With no
    // selected item, nothing happens.
    if (item) Of(data)->SelectInterface(static_cast<int>(reinterpret_cast<intptr_t>(item->user_data())));
  }
  static void Camera(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    // The pressed slot is found by comparing the widget with each camera button.
    for (int k = 0; k < kPtzCameraSlots; ++k)
      if (p->cameras_[static_cast<size_t>(k)] == w) p->SelectCamera(k);
  }
  static void Spawn(Fl_Widget*, void* data) { Of(data)->host_->SpawnPanel(Of(data)->window_); }
  static void Hide(Fl_Widget*, void* data) { Of(data)->host_->HidePanel(Of(data)->window_); }
  static void Pin(Fl_Widget*, void* data) {
    PTZ_Window* p = Of(data);
    // The flag and the label are flipped together, so the label always names the next action.
    p->pinned_ = !p->pinned_;
    p->pin_->label(p->pinned_ ? "Unpin" : "Pin");
    p->pin_->redraw();
  }
  static void ContractOrExpand(Fl_Widget*, void* data) {
    PTZ_Window* p = Of(data);
    // Both the alias button and the arrow button use this callback, so either one toggles the
    // panel.
    if (p->Contracted()) p->Expand();
    else p->Contract();
  }
  static void Lock(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    p->host_->LockDisplayedSource(p->window_, On(w));
    // The button is re-read from the host rather than left as clicked, so it shows the lock the
    // host actually holds.
    p->lock_->value(p->host_->DisplayedSourceLocked(p->window_));
  }
  static void Bind(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    p->host_->BindDisplayedSource(p->window_, On(w));
    p->Refresh();
  }
  static void Switch(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    for (int which = 0; which < 4; ++which) {
      if (p->switches_[static_cast<size_t>(which)] != w) continue;
      PtzControl& control = p->host_->Ptz();
      {
        // Shown as asked until the worker's read-back says otherwise.
        std::lock_guard<std::mutex> lock(control.StateMutex());
        // The shared panel state is written under the state mutex before the command is issued, so
        // the view shows the new value at once.
        control.Panel(p->window_).toggles[static_cast<size_t>(which)] = On(w) ? 1 : 0;
      }
      // The toggle is issued after the lock guard's scope has ended.
      control.SetToggle(p->window_, which, On(w));
    }
  }
  static void SoftMemory(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    p->host_->SetSoftMemory(p->window_, On(w));
    p->Refresh();
  }
  static void Follow(Fl_Widget* w, void* data) {
    Of(data)->host_->SetFollow(On(w));
    // The button shows the host's value, not the click.
    Of(data)->follow_->value(Of(data)->host_->Follow());
  }
  static void Tour(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    p->host_->SetTour(p->window_, On(w));
    // The button shows whether the host actually started or stopped the tour.
    p->tour_->value(p->host_->Touring(p->window_));
  }
  static void Reverse(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    PtzControl& control = p->host_->Ptz();
    // Every widget other than rev_hor_ sets the vertical reversal; only the two reverse buttons
    // use this callback.
    if (w == p->rev_hor_) control.reverse_horizontal = On(w);
    else control.reverse_vertical = On(w);
  }
  static void Joystick(Fl_Widget* w, void* data) {
    Of(data)->host_->SetJoystick(On(w));
    Of(data)->joystick_toggle_->value(Of(data)->host_->Joystick());
  }
  static void PanTilt(Fl_Widget* w, void* data) { Of(data)->ShowJoystick(On(w)); }
  static void ZoomMode(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    PtzControl& control = p->host_->Ptz();
    double slider;
    {
      std::lock_guard<std::mutex> lock(control.StateMutex());
      PtzPanelState& panel = control.Panel(p->window_);
      panel.zoom_speed_mode = On(w);
      // The slider is read under the lock and applied outside it, so the new mode takes effect at
      // the current speed.
      slider = panel.slider;
    }
    control.ApplySlider(p->window_, slider);
  }
  static void Speed(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    p->host_->Ptz().ApplySlider(p->window_, static_cast<MySlider*>(w)->value());
  }
  static void Page(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    const int page = p->host_->PresetPage(p->window_);
    // The back button steps -1 and the forward button +1. `paged` keeps the result between the
    // first and the last page.
    p->host_->SetPresetPage(p->window_, paged(page, w == p->page_back_ ? -1 : 1));
    p->Refresh();
  }
  static void Preset(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    // paged with step 0 clamps a stored page that is out of range before it is used as an index
    // base.
    const int page = paged(p->host_->PresetPage(p->window_), 0);
    for (int i = 0; i < kPresetsPerPage; ++i) {
      if (p->presets_[static_cast<size_t>(i)] != w) continue;
      // The selection is recorded and shown before the recall is requested.
      p->selected_preset_ = preset_index(page, i);
      p->Refresh();
      p->host_->RecallPreset(p->window_, preset_index(page, i));
    }
  }
  static void SetPreset(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    const int page = paged(p->host_->PresetPage(p->window_), 0);
    for (int i = 0; i < kPresetsPerPage; ++i) {
      if (p->preset_set_[static_cast<size_t>(i)] != w) continue;
      // The new state is read back from the host after the toggle, rather than trusting the
      // button's own flip.
      p->host_->TogglePreset(p->window_, preset_index(page, i));
      p->preset_set_[static_cast<size_t>(i)]->value(p->host_->PresetIsSet(p->window_, preset_index(page, i)));
    }
  }
};

PTZ_Window::PTZ_Window(int x, int y, int window_number, PtzPanelHost* host)
    : Fl_Group(x, y, ui_px(kWidth), ui_px(kHeight)), window_(window_number), host_(host) {
  // Construction order: the title strip, then the body below it, then end() to close the group.
  box(FL_FLAT_BOX);
  color(kSlotDarkGray);
  // The buttons of the six panels have paths of their own.
  name_repeated_group(this, "PTZ " + std::to_string(window_ + 1));
  alias_text_ = "PTZ " + std::to_string(window_ + 1);
  BuildTitle(x, y);
  BuildBody(x, y + px(kStripHeight));
  end();
  // Contracting and dragging move the children; nothing is ever stretched.
  resizable(nullptr);
  // This stores the panel's top y coordinate.
  expanded_y_ = y;
  {
    PtzControl& control = host_->Ptz();
    std::lock_guard<std::mutex> lock(control.StateMutex());
    // The built flag and the initial slider value are taken in one locked section. The slider then
    // starts from the stored speed rather than its 0.5 default.
    control.Panel(window_).built = true;
    speed_->value(control.Panel(window_).slider);
  }
  // Interfaces are filled last, once every widget exists.
  RebuildInterfaces();
}

void PTZ_Window::Style(Fl_Widget* w, int label_size) {
  // Label sizes are given in units and scaled with px like every coordinate.
  w->labelsize(px(label_size));
  w->labelcolor(kSlotForeground);
  w->color(kSlotDarkGray);
  w->selection_color(kSlotHighlight);
}

void PTZ_Window::BuildTitle(int x, int y) {
  alias_ = new Named<MyButton>(x + px(2), y + px(1), px(150), px(22), nullptr, "Alias");
  // The alias button's label comes from alias_text_. The toolkit keeps the label pointer, so that
  // string must stay alive while the button shows it.
  alias_->label(alias_text_.c_str());
  alias_->tooltip("Set the PTZ alias");
  alias_->callback(PtzWindowCallbacks::ContractOrExpand, this);
  Style(alias_, 12);
  alias_->color(kSlotBackground);
  // "@2>" is a toolkit symbol label; the path name "Contract" keeps the path stable whatever it
  // shows.
  arrow_ = new Named<MyButton>(x + px(154), y + px(1), px(24), px(22), "@2>", "Contract");
  arrow_->tooltip("Contract this window");
  arrow_->callback(PtzWindowCallbacks::ContractOrExpand, this);
  Style(arrow_);
  pin_ = new Named<MyButton>(x + px(180), y + px(1), px(50), px(22), "Pin", "Pin");
  pin_->tooltip("Pin this dialog open");
  pin_->callback(PtzWindowCallbacks::Pin, this);
  Style(pin_);
  // Hide is a plain button, so its path follows its label.
  hide_ = new MyButton(x + px(232), y + px(1), px(56), px(22), "Hide");
  hide_->tooltip("Hide this PTZ / VISCA dialog");
  hide_->callback(PtzWindowCallbacks::Hide, this);
  Style(hide_);
}

void PTZ_Window::BuildBody(int x, int y) {
  // Rows from the top of the body; `y` is the body's top (the title strip is above it).
  auto at = [&](int left, int top) { return std::pair<int, int>(x + px(left), y + px(top)); };
  // The body spans the panel's full height minus the title strip.
  body_ = new KeyTransparentGroup(x, y, px(kWidth), px(kHeight - kStripHeight));
  body_->box(FL_NO_BOX);

  auto p = at(2, 2);
  interfaces_ = new Fl_Menu_Button(p.first, p.second, px(140), px(22), "Interfaces");
  interfaces_->tooltip("Select the VISCA interface controlled by this dialog");
  interfaces_->callback(PtzWindowCallbacks::Interface, this);
  Style(interfaces_);
  interfaces_->textsize(px(10));
  p = at(144, 2);
  spawn_ = new MyButton(p.first, p.second, px(144), px(22), "Spawn Another");
  spawn_->tooltip("Reveal and addition PTZ / VISCA control dialog");
  spawn_->callback(PtzWindowCallbacks::Spawn, this);
  Style(spawn_);

  // The labels live in static storage because the buttons keep pointers to them.
  static const char* const kDigits[kPtzCameraSlots] = {"1", "2", "3", "4", "5", "6", "7"};
  for (int k = 0; k < kPtzCameraSlots; ++k) {
    // Each slot button takes 24 px on a 25 px step: slot 3 is at x + px(77).
    p = at(2 + k * 25, 26);
    auto* b = new Named<MyButton>(p.first, p.second, px(24), px(22), kDigits[k], "Camera " + std::to_string(k + 1));
    b->tooltip("Select the VISCA camera controlled by this dialog");
    b->callback(PtzWindowCallbacks::Camera, this);
    Style(b);
    cameras_[static_cast<size_t>(k)] = b;
  }
  p = at(180, 26);
  lock_ = new MyLightButton(p.first, p.second, px(108), px(22), "Lock to Camera");
  lock_->tooltip("Lock these controls to currently selected camera");
  lock_->callback(PtzWindowCallbacks::Lock, this);
  Style(lock_);

  // The motion pad, and the joystick in its place.
  p = at(4, 52);
  // The pad is 72 px square: three cells of 24.
  pad_ = new KeyTransparentGroup(p.first, p.second, px(72), px(72));
  pad_->box(FL_NO_BOX);
  for (size_t i = 0; i < 9; ++i) {
    const PadEntry& e = kPad[i];
    // Cell positions come from the table: Down (column 1, row 2) is at p.first + px(24), p.second
    // + px(48).
    auto* b = new PTZ_Button(p.first + px(24 * e.column), p.second + px(24 * e.row), px(24), px(24), e.label, e.code,
                             e.name, window_, host_);
    b->tooltip(e.tip);
    Style(b);
    pad_buttons_[i] = b;
  }
  pad_->end();
  pad_->resizable(nullptr);
  p = at(5, 53);
  // The joystick sits one pixel inside the pad and stays hidden until the Pan/Tilt switch shows
  // it.
  joystick_ = new PanTiltJoystick(p.first, p.second, window_, host_);
  joystick_->tooltip("Drag the knob to pan and tilt the camera");
  joystick_->hide();

  // Zoom, focus and aperture columns with their labels and values.
  const char* const kColumns[3] = {"Zoom", "Focus", "App"};
  // The pointers let the loop store each label in its member.
  Fl_Box** labels[3] = {&zoom_label_, &focus_label_, &app_label_};
  for (int c = 0; c < 3; ++c) {
    p = at(80 + 35 * c, 52);
    *labels[c] = new Fl_Box(p.first, p.second, px(34), px(14), kColumns[c]);
    Style(*labels[c]);
  }
  for (const PadEntry& e : kLens) {
    // Lens buttons sit on a 35 px column step and 26 px row step. Focus Far (column 1, row 0) is
    // at (119, 68) in body units.
    p = at(84 + 35 * e.column, 68 + 26 * e.row);
    auto* b = new PTZ_Button(p.first, p.second, px(26), px(24), e.label, e.code, e.name, window_, host_);
    b->tooltip(e.tip);
    Style(b, 14);
    // The button's index is derived from the entry's place in kLens, so buttons are stored in
    // table order.
    lens_buttons_[static_cast<size_t>(&e - kLens)] = b;
  }
  p = at(80, 122);
  zoom_value_ = new Fl_Box(p.first, p.second, px(34), px(16));
  zoom_value_->tooltip("Zoom value");
  p = at(115, 122);
  focus_value_ = new Fl_Box(p.first, p.second, px(34), px(16));
  focus_value_->tooltip("Focus value");
  for (Fl_Box* b : {zoom_value_, focus_value_}) {
    Style(b, 9);
    b->box(FL_FLAT_BOX);
    b->color(kSlotBackground);
  }

  MyLightButton** right[3] = {&pan_tilt_, &zoom_mode_, &joystick_toggle_};
  const SwitchEntry kRight[3] = {{"Pan/Tilt", "Switch between the motion buttons and a joystick"},
                                 {"Z", "Toggle between motion and zoom speed control"},
                                 {"Joystick", "Steer the camera with the pointer over the picture"}};
  // The three right-hand toggles are stacked on a 22 px step from y 52.
  for (int i = 0; i < 3; ++i) {
    p = at(186, 52 + 22 * i);
    *right[i] = new MyLightButton(p.first, p.second, px(102), px(20), kRight[i].label);
    (*right[i])->tooltip(kRight[i].tip);
    Style(*right[i]);
  }
  pan_tilt_->callback(PtzWindowCallbacks::PanTilt, this);
  zoom_mode_->callback(PtzWindowCallbacks::ZoomMode, this);
  joystick_toggle_->callback(PtzWindowCallbacks::Joystick, this);
  // The toolkit shortcut 'j' operates the Joystick toggle.
  joystick_toggle_->shortcut('j');

  p = at(40, 144);
  // The default value 0.5 is replaced by the stored slider in the constructor. Bounds start at
  // 0.01, so the speed never reaches 0.
  speed_ = new MySlider(p.first, p.second, px(248), px(18), "Speed", 0.5);
  speed_->type(FL_HOR_NICE_SLIDER);
  speed_->align(FL_ALIGN_LEFT);
  speed_->bounds(0.01, 1);
  speed_->tooltip("Set the PTZ speed");
  speed_->callback(PtzWindowCallbacks::Speed, this);
  Style(speed_);
  speed_->color(kSlotBackground);
  speed_->textcolor(kSlotForeground);
  speed_->textsize(px(10));

  // The switches: three columns.
  const SwitchEntry kOthers[6] = {
      {"Soft Memory", "Toggle whether presents are stored locally or in the camera's memory"},
      {"Follow", "Toggle PTZ object following"},
      {"Rev Hor", "Reverse the horizontal PTZ directions"},
      {"Rev Vert", "Reverse the vertical PTZ directions"},
      {"Tour", "Toggle touring between PTZ preset positions"},
      {nullptr, nullptr},
  };
  MyLightButton** others[5] = {&soft_memory_, &follow_, &rev_hor_, &rev_vert_, &tour_};
  // Nine cells are laid out three by three: column i % 3 and row i / 3. Cells 0 to 3 are the
  // camera switches and 4 to 8 the other toggles. For example, i = 4 (Soft Memory) lands at (98,
  // 188).
  for (int i = 0; i < 9; ++i) {
    p = at(2 + 96 * (i % 3), 166 + 22 * (i / 3));
    const SwitchEntry& e = i < 4 ? kSwitches[i] : kOthers[i - 4];
    if (!e.label) continue;
    auto* b = new MyLightButton(p.first, p.second, px(94), px(20), e.label);
    b->tooltip(e.tip);
    Style(b);
    if (i < 4) {
      // switches_ follows kSwitches, which follows PtzToggle, so the Switch callback's index is
      // the toggle number.
      switches_[static_cast<size_t>(i)] = b;
      b->callback(PtzWindowCallbacks::Switch, this);
    } else {
      *others[i - 4] = b;
    }
  }
  // These callbacks are attached only after the loop has stored every pointer.
  soft_memory_->callback(PtzWindowCallbacks::SoftMemory, this);
  follow_->callback(PtzWindowCallbacks::Follow, this);
  rev_hor_->callback(PtzWindowCallbacks::Reverse, this);
  rev_vert_->callback(PtzWindowCallbacks::Reverse, this);
  tour_->callback(PtzWindowCallbacks::Tour, this);

  p = at(2, 232);
  bind_ = new MyLightButton(p.first, p.second, px(94), px(20), "Bind Camera");
  bind_->tooltip("Display the currenly selected camera when these controls are in use");
  bind_->callback(PtzWindowCallbacks::Bind, this);
  Style(bind_);
  p = at(140, 232);
  bound_ = new Fl_Output(p.first, p.second, px(148), px(20), "Bound:");
  bound_->tooltip("The camera to which the PTZ control is bound");
  Style(bound_);
  bound_->color(kSlotBackground);
  bound_->textcolor(kSlotForeground);
  bound_->textsize(px(10));

  // Presets: seven of the 21 at a time, each with its set toggle underneath.
  p = at(2, 256);
  page_back_ = new Named<MyButton>(p.first, p.second, px(20), px(22), "@<", "Presets Back");
  page_back_->tooltip("Page back through camera numbers");
  page_back_->callback(PtzWindowCallbacks::Page, this);
  Style(page_back_);
  // Each preset button takes 32 px on a 34 px step, starting 24 px in after the back button.
  for (int i = 0; i < kPresetsPerPage; ++i) {
    p = at(24 + 34 * i, 256);
    auto* b = new Named<MyButton>(p.first, p.second, px(32), px(22), nullptr, "Preset " + std::to_string(i + 1));
    b->tooltip("Select a preset position for a VISCA camera");
    b->callback(PtzWindowCallbacks::Preset, this);
    Style(b);
    presets_[static_cast<size_t>(i)] = b;
    // The set toggle is 16 px wide and offset 8 px, so it sits centred under its 32 px preset
    // button.
    p = at(24 + 34 * i + 8, 280);
    auto* set = new Named<MyToggleButton>(p.first, p.second, px(16), px(12), nullptr,
                                          "Set Preset " + std::to_string(i + 1));
    set->tooltip("Set a preset position for a VISCA camera");
    set->callback(PtzWindowCallbacks::SetPreset, this);
    Style(set);
    set->selection_color(kSlotRed);
    preset_set_[static_cast<size_t>(i)] = set;
  }
  p = at(264, 256);
  page_forward_ = new Named<MyButton>(p.first, p.second, px(24), px(22), "@>", "Presets Forward");
  page_forward_->tooltip("Page forward through VISCA camera numbers");
  page_forward_->callback(PtzWindowCallbacks::Page, this);
  Style(page_forward_);

  body_->end();
  body_->resizable(nullptr);
  // The preset buttons get their first labels, "1" to "7", here.
  ShowPresetLabels(0);
}

void PTZ_Window::ShowPresetLabels(int page) {
  for (int i = 0; i < kPresetsPerPage; ++i) {
    // Labels are kept in preset_labels_ because the buttons keep pointers to them. An unchanged
    // label is skipped, so there is no redraw and the pointer is not reassigned.
    const std::string label = preset_label(page, i);
    if (preset_labels_[static_cast<size_t>(i)] == label) continue;
    preset_labels_[static_cast<size_t>(i)] = label;
    presets_[static_cast<size_t>(i)]->label(preset_labels_[static_cast<size_t>(i)].c_str());
    presets_[static_cast<size_t>(i)]->redraw();
  }
}
