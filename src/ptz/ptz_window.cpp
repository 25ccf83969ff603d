// The PTZ panel: its layout, what each control does and how the panel shows the camera control's state.
// The motion button and the joystick live in ptz_window_widgets.cpp.
#include "ptz/ptz_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "common/clock.h"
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
  Named(int x, int y, int w, int h, const char* label, std::string name)
      : Base(x, y, w, h, label), name_(std::move(name)) {}

 protected:
  std::string PathLabel() const override { return name_; }

 private:
  std::string name_;
};

struct PadEntry {
  int column, row, code;
  const char* label;
  const char* name;
  const char* tip;
};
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

// When the camera switches were last asked for, over all panels; -1 never.
int64_t& last_toggle_refresh_us() {
  static int64_t when = -1;
  return when;
}
constexpr int64_t kToggleRefreshUs = 3000000;

PanelKey panel_key(int key) {
  switch (key) {
    case FL_Up: return PanelKey::Up;
    case FL_Down: return PanelKey::Down;
    case FL_Left: return PanelKey::Left;
    case FL_Right: return PanelKey::Right;
    case FL_Page_Up: return PanelKey::PageUp;
    case FL_Page_Down: return PanelKey::PageDown;
    case FL_Home: return PanelKey::Home;
    default: return PanelKey::Other;
  }
}

int px(int units) { return ui_px(units); }

}  // namespace

// The controls' callbacks: each gets the panel as its data.
struct PtzWindowCallbacks {
  static PTZ_Window* Of(void* data) { return static_cast<PTZ_Window*>(data); }
  static bool On(Fl_Widget* w) { return static_cast<Fl_Button*>(w)->value() != 0; }

  static void Interface(Fl_Widget* w, void* data) {
    const Fl_Menu_Item* item = static_cast<Fl_Menu_Button*>(w)->mvalue();
    if (item) Of(data)->SelectInterface(static_cast<int>(reinterpret_cast<intptr_t>(item->user_data())));
  }
  static void Camera(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    for (int k = 0; k < kPtzCameraSlots; ++k)
      if (p->cameras_[static_cast<size_t>(k)] == w) p->SelectCamera(k);
  }
  static void Spawn(Fl_Widget*, void* data) { Of(data)->host_->SpawnPanel(Of(data)->window_); }
  static void Hide(Fl_Widget*, void* data) { Of(data)->host_->HidePanel(Of(data)->window_); }
  static void Pin(Fl_Widget*, void* data) {
    PTZ_Window* p = Of(data);
    p->pinned_ = !p->pinned_;
    p->pin_->label(p->pinned_ ? "Unpin" : "Pin");
    p->pin_->redraw();
  }
  static void ContractOrExpand(Fl_Widget*, void* data) {
    PTZ_Window* p = Of(data);
    if (p->Contracted()) p->Expand();
    else p->Contract();
  }
  static void Lock(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    p->host_->LockDisplayedSource(p->window_, On(w));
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
        control.Panel(p->window_).toggles[static_cast<size_t>(which)] = On(w) ? 1 : 0;
      }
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
    Of(data)->follow_->value(Of(data)->host_->Follow());
  }
  static void Tour(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    p->host_->SetTour(p->window_, On(w));
    p->tour_->value(p->host_->Touring(p->window_));
  }
  static void Reverse(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    PtzControl& control = p->host_->Ptz();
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
    p->host_->SetPresetPage(p->window_, paged(page, w == p->page_back_ ? -1 : 1));
    p->Refresh();
  }
  static void Preset(Fl_Widget* w, void* data) {
    PTZ_Window* p = Of(data);
    const int page = paged(p->host_->PresetPage(p->window_), 0);
    for (int i = 0; i < kPresetsPerPage; ++i) {
      if (p->presets_[static_cast<size_t>(i)] != w) continue;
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
      p->host_->TogglePreset(p->window_, preset_index(page, i));
      p->preset_set_[static_cast<size_t>(i)]->value(p->host_->PresetIsSet(p->window_, preset_index(page, i)));
    }
  }
};

PTZ_Window::PTZ_Window(int x, int y, int window_number, PtzPanelHost* host)
    : Fl_Group(x, y, ui_px(kWidth), ui_px(kHeight)), window_(window_number), host_(host) {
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
  expanded_y_ = y;
  {
    PtzControl& control = host_->Ptz();
    std::lock_guard<std::mutex> lock(control.StateMutex());
    control.Panel(window_).built = true;
    speed_->value(control.Panel(window_).slider);
  }
  RebuildInterfaces();
}

void PTZ_Window::Style(Fl_Widget* w, int label_size) {
  w->labelsize(px(label_size));
  w->labelcolor(kSlotForeground);
  w->color(kSlotDarkGray);
  w->selection_color(kSlotHighlight);
}

void PTZ_Window::BuildTitle(int x, int y) {
  alias_ = new Named<MyButton>(x + px(2), y + px(1), px(150), px(22), nullptr, "Alias");
  alias_->label(alias_text_.c_str());
  alias_->tooltip("Set the PTZ alias");
  alias_->callback(PtzWindowCallbacks::ContractOrExpand, this);
  Style(alias_, 12);
  alias_->color(kSlotBackground);
  arrow_ = new Named<MyButton>(x + px(154), y + px(1), px(24), px(22), "@2>", "Contract");
  arrow_->tooltip("Contract this window");
  arrow_->callback(PtzWindowCallbacks::ContractOrExpand, this);
  Style(arrow_);
  pin_ = new Named<MyButton>(x + px(180), y + px(1), px(50), px(22), "Pin", "Pin");
  pin_->tooltip("Pin this dialog open");
  pin_->callback(PtzWindowCallbacks::Pin, this);
  Style(pin_);
  hide_ = new MyButton(x + px(232), y + px(1), px(56), px(22), "Hide");
  hide_->tooltip("Hide this PTZ / VISCA dialog");
  hide_->callback(PtzWindowCallbacks::Hide, this);
  Style(hide_);
}

void PTZ_Window::BuildBody(int x, int y) {
  // Rows from the top of the body; `y` is the body's top (the title strip is above it).
  auto at = [&](int left, int top) { return std::pair<int, int>(x + px(left), y + px(top)); };
  body_ = new Fl_Group(x, y, px(kWidth), px(kHeight - kStripHeight));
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

  static const char* const kDigits[kPtzCameraSlots] = {"1", "2", "3", "4", "5", "6", "7"};
  for (int k = 0; k < kPtzCameraSlots; ++k) {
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
  pad_ = new Fl_Group(p.first, p.second, px(72), px(72));
  pad_->box(FL_NO_BOX);
  for (size_t i = 0; i < 9; ++i) {
    const PadEntry& e = kPad[i];
    auto* b = new PTZ_Button(p.first + px(24 * e.column), p.second + px(24 * e.row), px(24), px(24), e.label, e.code,
                             e.name, window_, host_);
    b->tooltip(e.tip);
    Style(b);
    pad_buttons_[i] = b;
  }
  pad_->end();
  pad_->resizable(nullptr);
  p = at(5, 53);
  joystick_ = new PanTiltJoystick(p.first, p.second, window_, host_);
  joystick_->tooltip("Drag the knob to pan and tilt the camera");
  joystick_->hide();

  // Zoom, focus and aperture columns with their labels and values.
  const char* const kColumns[3] = {"Zoom", "Focus", "App"};
  Fl_Box** labels[3] = {&zoom_label_, &focus_label_, &app_label_};
  for (int c = 0; c < 3; ++c) {
    p = at(80 + 35 * c, 52);
    *labels[c] = new Fl_Box(p.first, p.second, px(34), px(14), kColumns[c]);
    Style(*labels[c]);
  }
  for (const PadEntry& e : kLens) {
    p = at(84 + 35 * e.column, 68 + 26 * e.row);
    auto* b = new PTZ_Button(p.first, p.second, px(26), px(24), e.label, e.code, e.name, window_, host_);
    b->tooltip(e.tip);
    Style(b, 14);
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
  for (int i = 0; i < 3; ++i) {
    p = at(186, 52 + 22 * i);
    *right[i] = new MyLightButton(p.first, p.second, px(102), px(20), kRight[i].label);
    (*right[i])->tooltip(kRight[i].tip);
    Style(*right[i]);
  }
  pan_tilt_->callback(PtzWindowCallbacks::PanTilt, this);
  zoom_mode_->callback(PtzWindowCallbacks::ZoomMode, this);
  joystick_toggle_->callback(PtzWindowCallbacks::Joystick, this);
  joystick_toggle_->shortcut('j');

  p = at(40, 144);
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
  for (int i = 0; i < 9; ++i) {
    p = at(2 + 96 * (i % 3), 166 + 22 * (i / 3));
    const SwitchEntry& e = i < 4 ? kSwitches[i] : kOthers[i - 4];
    if (!e.label) continue;
    auto* b = new MyLightButton(p.first, p.second, px(94), px(20), e.label);
    b->tooltip(e.tip);
    Style(b);
    if (i < 4) {
      switches_[static_cast<size_t>(i)] = b;
      b->callback(PtzWindowCallbacks::Switch, this);
    } else {
      *others[i - 4] = b;
    }
  }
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
  for (int i = 0; i < kPresetsPerPage; ++i) {
    p = at(24 + 34 * i, 256);
    auto* b = new Named<MyButton>(p.first, p.second, px(32), px(22), nullptr, "Preset " + std::to_string(i + 1));
    b->tooltip("Select a preset position for a VISCA camera");
    b->callback(PtzWindowCallbacks::Preset, this);
    Style(b);
    presets_[static_cast<size_t>(i)] = b;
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
  ShowPresetLabels(0);
}

void PTZ_Window::ShowPresetLabels(int page) {
  for (int i = 0; i < kPresetsPerPage; ++i) {
    const std::string label = preset_label(page, i);
    if (preset_labels_[static_cast<size_t>(i)] == label) continue;
    preset_labels_[static_cast<size_t>(i)] = label;
    presets_[static_cast<size_t>(i)]->label(preset_labels_[static_cast<size_t>(i)].c_str());
    presets_[static_cast<size_t>(i)]->redraw();
  }
}

// ---- Interfaces and cameras ----

void PTZ_Window::FillInterfaceMenu() {
  PtzControl& control = host_->Ptz();
  interface_names_.clear();
  std::vector<int> numbers;
  for (int n = 0; n < control.InterfaceCount(); ++n) {
    const PtzInterface* in = control.Interface(n);
    if (!in || !in->link) continue;
    interface_names_.push_back(literal_label(in->alias.empty() ? in->address : in->alias));
    numbers.push_back(n);
  }
  // The items point into the names, which no longer change.
  interface_items_.assign(interface_names_.size() + 1, Fl_Menu_Item{});
  for (size_t i = 0; i < numbers.size(); ++i) {
    interface_items_[i].text = interface_names_[i].c_str();
    interface_items_[i].user_data_ = reinterpret_cast<void*>(static_cast<intptr_t>(numbers[i]));
    interface_items_[i].labelsize_ = static_cast<Fl_Fontsize>(px(10));
  }
  interfaces_->menu(interface_items_.data());

  int selected;
  {
    std::lock_guard<std::mutex> lock(control.StateMutex());
    selected = control.Panel(window_).interface;
  }
  const bool usable = std::find(numbers.begin(), numbers.end(), selected) != numbers.end();
  if (!usable) {
    if (!numbers.empty()) {
      ChooseInterface(numbers.front());
    } else {
      std::lock_guard<std::mutex> lock(control.StateMutex());
      control.Panel(window_).interface = -1;
    }
  }
}

void PTZ_Window::ChooseInterface(int n) {
  PtzControl& control = host_->Ptz();
  const PtzInterface* in = control.Interface(n);
  if (!in || !in->link) return;
  double slider;
  {
    std::lock_guard<std::mutex> lock(control.StateMutex());
    PtzPanelState& p = control.Panel(window_);
    p.interface = n;
    p.slot = std::min(std::max(p.last_slot[static_cast<size_t>(n)], 0), kPtzCameraSlots - 1);
    slider = p.slider;
  }
  control.ApplySlider(window_, slider);  // the new camera's top speeds
  control.RefreshToggles(window_);
}

void PTZ_Window::RebuildInterfaces() {
  FillInterfaceMenu();
  Refresh();
}

void PTZ_Window::SelectInterface(int n) {
  ChooseInterface(n);
  Refresh();
}

void PTZ_Window::SelectCamera(int slot) {
  if (slot < 0 || slot >= kPtzCameraSlots) return;
  PtzControl& control = host_->Ptz();
  double slider;
  {
    std::lock_guard<std::mutex> lock(control.StateMutex());
    PtzPanelState& p = control.Panel(window_);
    if (p.interface < 0) return;
    p.slot = slot;
    p.last_slot[static_cast<size_t>(p.interface)] = slot;
    slider = p.slider;
  }
  control.ApplySlider(window_, slider);
  control.RefreshToggles(window_);
  Refresh();
}

// ---- Showing the state ----

void PTZ_Window::Refresh() {
  PtzControl& control = host_->Ptz();
  const PtzState state = control.State();
  PtzPanelState panel;
  {
    std::lock_guard<std::mutex> lock(control.StateMutex());
    panel = control.Panel(window_);
  }
  const PtzInterface* in = control.Interface(panel.interface);
  if (in && !in->link) in = nullptr;

  // Values: none until the camera was first read.
  char text[16] = "";
  if (state.zoom_value >= 0) std::snprintf(text, sizeof text, "%05d", state.zoom_value);
  zoom_value_->copy_label(text);
  text[0] = '\0';
  if (state.zoom_value >= 0) std::snprintf(text, sizeof text, "%05d", state.focus_value);
  focus_value_->copy_label(text);

  interfaces_->copy_label(in ? literal_label(in->alias.empty() ? in->address : in->alias).c_str() : "Interfaces");
  for (int k = 0; k < kPtzCameraSlots; ++k) {
    MyButton* b = cameras_[static_cast<size_t>(k)];
    if (in && k < in->camera_count) b->activate();
    else b->deactivate();
    b->value(in && k == panel.slot);
  }

  for (int which = 0; which < 4; ++which) {
    MyLightButton* b = switches_[static_cast<size_t>(which)];
    const int camera = panel.toggles[static_cast<size_t>(which)];
    const int fallback = in && camera < 0 && toggle_has_fallback(which) ? host_->SourceToggle(window_, which) : -1;
    const ToggleView view = in ? toggle_view(camera, fallback) : ToggleView{};
    if (view.active) b->activate();
    else b->deactivate();
    b->value(view.on);
  }

  lock_->value(host_->DisplayedSourceLocked(window_));
  const std::string bound = host_->BoundAlias(window_);
  bind_->value(!bound.empty());
  bound_->value(bound.c_str());
  soft_memory_->value(host_->SoftMemory(window_));
  follow_->value(host_->Follow());
  joystick_toggle_->value(host_->Joystick());
  tour_->value(host_->Touring(window_));
  rev_hor_->value(control.reverse_horizontal);
  rev_vert_->value(control.reverse_vertical);
  zoom_mode_->value(panel.zoom_speed_mode);
  speed_->value(panel.slider);

  const int page = paged(host_->PresetPage(window_), 0);
  ShowPresetLabels(page);
  const int lit = preset_button(page, selected_preset_);
  for (int i = 0; i < kPresetsPerPage; ++i) {
    presets_[static_cast<size_t>(i)]->value(i == lit);
    preset_set_[static_cast<size_t>(i)]->value(host_->PresetIsSet(window_, preset_index(page, i)));
  }
  redraw();
}

void PTZ_Window::UpdatePTZButtons() {
  const int64_t now = monotonic_us();
  int64_t& last = last_toggle_refresh_us();
  if (last < 0 || now - last >= kToggleRefreshUs) {
    last = now;
    host_->Ptz().RefreshToggles(window_);
  }
  Refresh();
}

void PTZ_Window::ResetToggleRefreshClock() { last_toggle_refresh_us() = -1; }

void PTZ_Window::SetLockToggleVisible(bool visible) {
  if (visible) lock_->show();
  else lock_->hide();
  redraw();
}

void PTZ_Window::SetSpawnVisible(bool visible) {
  if (visible) spawn_->show();
  else spawn_->hide();
  redraw();
}

void PTZ_Window::SetJoystickToggle(bool on) { joystick_toggle_->value(on); }

void PTZ_Window::SetZoomFocusHighlight(int mode) {
  const ZoomFocusSlots slots = zoom_focus_label_slots(mode);
  zoom_label_->labelcolor(static_cast<Fl_Color>(slots.zoom));
  focus_label_->labelcolor(static_cast<Fl_Color>(slots.focus));
  zoom_label_->redraw_label();
  focus_label_->redraw_label();
  redraw();
}

void PTZ_Window::SetAliasLabel(const std::string& alias) {
  alias_text_ = literal_label(alias);
  alias_->label(alias_text_.c_str());
  alias_->redraw();
}

void PTZ_Window::ShowJoystick(bool joystick) {
  joystick_shown_ = joystick;
  pan_tilt_->value(joystick);
  if (joystick) {
    pad_->hide();
    joystick_->show();
  } else {
    joystick_->hide();
    pad_->show();
  }
  redraw();
}

// ---- Contracting and expanding ----

namespace {

// The bottom of the area the panel lives in, in the panel's coordinates.
int parent_bottom(const Fl_Widget& panel) {
  Fl_Group* parent = panel.parent();
  if (!parent) return panel.y() + panel.h();
  return parent->as_window() ? parent->h() : parent->y() + parent->h();
}

void damage_parent(Fl_Widget& panel) {
  if (panel.parent()) panel.parent()->redraw();
  else panel.redraw();
}

}  // namespace

void PTZ_Window::Contract() {
  if (contracted_) return;
  expanded_y_ = y();
  contracted_ = true;
  body_->hide();
  resize(x(), parent_bottom(*this) - px(kStripHeight), w(), px(kStripHeight));
  arrow_->label("@8>");
  damage_parent(*this);
  host_->PanelMoved(window_);
}

void PTZ_Window::Expand() {
  if (!contracted_) return;
  contracted_ = false;
  const int top = std::max(0, std::min(expanded_y_, parent_bottom(*this) - px(kHeight)));
  resize(x(), top, w(), px(kHeight));
  body_->show();
  arrow_->label("@2>");
  damage_parent(*this);
  host_->PanelMoved(window_);
}

// ---- Events ----

bool PTZ_Window::HandleKey(int event) {
  const int key = Fl::event_key();
  if (event == FL_KEYUP) {
    const PanelKey k = panel_key(key);
    const bool held = k != PanelKey::Other && held_direction(keys_) != 0;
    const int stop = panel_key_release(keys_, k);
    if (stop) {
      PtzCommand c;
      c.window = window_;
      c.code = stop;
      host_->Ptz().ViscaCommand(c);
    }
    return stop != 0 || held;
  }
  if (!visible_r() || !Fl::event_inside(this)) return false;
  if (key == FL_Escape) {
    host_->HidePanel(window_);
    return true;
  }
  const PanelKeyResult r = panel_key_press(keys_, panel_key(key), Fl::event_state(FL_SHIFT) != 0,
                                           Fl::event_state(FL_CTRL) != 0);
  for (int code : r.codes) {
    PtzCommand c;
    c.window = window_;
    c.code = code;
    host_->Ptz().ViscaCommand(c);
  }
  return r.handled;
}

int PTZ_Window::handle(int event) {
  switch (event) {
    case FL_ENTER:
      Fl_Group::handle(event);
      // Keys (and their releases) reach the panel while the pointer is over it.
      if (visible_r() && Fl::focus() != this) take_focus();
      return 1;
    case FL_LEAVE:
      Fl_Group::handle(event);
      if (Fl::focus() && contains(Fl::focus()) && window()) Fl::focus(window());
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_KEYBOARD:
    case FL_KEYUP:
      return HandleKey(event) ? 1 : 0;
    case FL_SHORTCUT:
      if (Fl_Group::handle(event)) return 1;  // the buttons' shortcuts first
      return HandleKey(FL_KEYBOARD) ? 1 : 0;
    case FL_MOUSEWHEEL:
      if (!Fl::event_inside(this)) return 0;
      Contract();
      return 1;
    case FL_PUSH: {
      // To the front of the other panels, and the bound source on show.
      if (Fl_Group* p = parent(); p && p->find(this) != p->children() - 1) {
        p->insert(*this, p->children());
        redraw();
      }
      host_->DisplayBoundSource(window_);
      if (Fl_Group::handle(event)) {
        // A control that took the keyboard would keep the arrows from the panel.
        if (Fl::focus() && Fl::focus() != this && contains(Fl::focus())) Fl::focus(this);
        return 1;
      }
      if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
      drag_.Start(*this);
      return 1;
    }
    case FL_DRAG:
      if (!parent() || !drag_.Move(*this, *parent())) return Fl_Group::handle(event);
      parent()->redraw();
      return 1;
    case FL_RELEASE:
      if (drag_.End()) {
        if (!contracted_) expanded_y_ = y();
        host_->PanelMoved(window_);
        return 1;
      }
      return Fl_Group::handle(event);
    default:
      return Fl_Group::handle(event);
  }
}

void PTZ_Window::draw() {
  Fl_Group::draw();
  fl_color(kSlotForeground);
  fl_rect(x(), y(), w(), h());
}
