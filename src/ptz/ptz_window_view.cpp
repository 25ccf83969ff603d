// How the PTZ panel shows the camera control's and the host's state, selects interfaces and cameras,
// contracts and expands, and takes keys, the wheel and drags.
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
#include "ptz/ptz_window.h"
#include "ui/button_store.h"
#include "ui/interface_scale.h"
#include "ui/my_slider.h"
#include "ui/palette.h"

namespace {

// When the camera switches were last asked for, over all panels; -1 never.
int64_t& last_toggle_refresh_us() {
  // A function-local static, so one clock exists for the whole program and is shared by every
  // panel, whatever the order in which panels are built.
  static int64_t when = -1;
  return when;
}
// Three million microseconds is the 3 s interval, compared with differences of monotonic_us
// readings in UpdatePTZButtons.
constexpr int64_t kToggleRefreshUs = 3000000;

// Any key not listed here, letters included, becomes Other, which HandleKey never counts as a held
// direction.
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

// ---- Interfaces and cameras ----

void PTZ_Window::FillInterfaceMenu() {
  // Only interfaces with a live link are listed, and numbers keeps each listed entry's index in
  // the control, so menu position and interface number can differ: with interface 0 unlinked and 1
  // linked, item 0 carries number 1.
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
    // The interface number rides in user_data as an integer cast to a pointer, so it can be read
    // back from the chosen item.
    interface_items_[i].user_data_ = reinterpret_cast<void*>(static_cast<intptr_t>(numbers[i]));
    interface_items_[i].labelsize_ = static_cast<Fl_Fontsize>(px(10));
  }
  interfaces_->menu(interface_items_.data());

  int selected;
  {
    std::lock_guard<std::mutex> lock(control.StateMutex());
    selected = control.Panel(window_).interface;
  }
  // A selection of -1, or one pointing at an interface that lost its link, counts as unusable.
  const bool usable = std::find(numbers.begin(), numbers.end(), selected) != numbers.end();
  // The mutex is already released here, which matters because ChooseInterface takes the same
  // non-recursive mutex itself.
  if (!usable) {
    if (!numbers.empty()) {
      ChooseInterface(numbers.front());
    } else {
      std::lock_guard<std::mutex> lock(control.StateMutex());
      // With nothing linked the panel has no interface, and SelectCamera then refuses to act.
      control.Panel(window_).interface = -1;
    }
  }
}

void PTZ_Window::ChooseInterface(int n) {
  PtzControl& control = host_->Ptz();
  const PtzInterface* in = control.Interface(n);
  // An unknown or unlinked interface leaves the panel's state untouched.
  if (!in || !in->link) return;
  double slider;
  {
    std::lock_guard<std::mutex> lock(control.StateMutex());
    PtzPanelState& p = control.Panel(window_);
    p.interface = n;
    // The slot remembered for this interface is clamped into 0..kPtzCameraSlots-1, so a negative
    // value becomes slot 0 and a too large one the last slot.
    p.slot = std::min(std::max(p.last_slot[static_cast<size_t>(n)], 0), kPtzCameraSlots - 1);
    // The slider is copied out so that ApplySlider and RefreshToggles run after the lock is
    // released.
    slider = p.slider;
  }
  control.ApplySlider(window_, slider);  // the new camera's top speeds
  control.RefreshToggles(window_);
}

void PTZ_Window::RebuildInterfaces() {
  FillInterfaceMenu();
  Refresh();
}

// Unlike RebuildInterfaces the menu is not refilled; an unlinked n is ignored by ChooseInterface,
// but the view is still refreshed.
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
    // Without a selected interface nothing changes, and the return also skips the Refresh at the
    // end.
    if (p.interface < 0) return;
    p.slot = slot;
    // Remembered per interface, so ChooseInterface restores this camera when the interface is
    // chosen again.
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
  // State and panel are copied, the panel under the mutex, so the widgets are filled from a
  // snapshot without holding the lock through the host calls below.
  const PtzState state = control.State();
  PtzPanelState panel;
  {
    std::lock_guard<std::mutex> lock(control.StateMutex());
    panel = control.Panel(window_);
  }
  const PtzInterface* in = control.Interface(panel.interface);
  // An interface that lost its link is treated like none: the camera and switch buttons go
  // inactive.
  if (in && !in->link) in = nullptr;

  // Values: none until the camera was first read.
  char text[16] = "";
  // Five digits with leading zeros, so 1234 shows as 01234; a negative zoom value leaves the label
  // empty.
  if (state.zoom_value >= 0) std::snprintf(text, sizeof text, "%05d", state.zoom_value);
  zoom_value_->copy_label(text);
  text[0] = '\0';
  if (state.zoom_value >= 0) std::snprintf(text, sizeof text, "%05d", state.focus_value);
  focus_value_->copy_label(text);

  // copy_label keeps its own copy, so the temporary string may go; the alias is shown, or the
  // address when the alias is empty.
  interfaces_->copy_label(in ? literal_label(in->alias.empty() ? in->address : in->alias).c_str() : "Interfaces");
  for (int k = 0; k < kPtzCameraSlots; ++k) {
    MyButton* b = cameras_[static_cast<size_t>(k)];
    // Only slots below the interface's camera_count can be pressed, and the selected slot is lit
    // only while an interface is present.
    if (in && k < in->camera_count) b->activate();
    else b->deactivate();
    b->value(in && k == panel.slot);
  }

  for (int which = 0; which < 4; ++which) {
    MyLightButton* b = switches_[static_cast<size_t>(which)];
    const int camera = panel.toggles[static_cast<size_t>(which)];
    // The host's fallback is asked for only when the camera gave no value for this switch
    // (negative) and the switch kind allows one; otherwise -1 goes to toggle_view.
    const int fallback = in && camera < 0 && toggle_has_fallback(which) ? host_->SourceToggle(window_, which) : -1;
    const ToggleView view = in ? toggle_view(camera, fallback) : ToggleView{};
    if (view.active) b->activate();
    else b->deactivate();
    b->value(view.on);
  }

  // The following settings are mirrored from the host and the control without any camera exchange.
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
  // The highlighted preset is mapped to a button on the current page, while each set marker asks
  // the host by the preset's overall index.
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
  // The throttle is shared by all panels: with the last ask at 10.0 s, a call at 12.5 s from any
  // panel only refreshes the view, and one at 13.0 s asks again.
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
  // The returned slots are used directly as toolkit colours; only the labels and the panel are
  // repainted.
  zoom_label_->labelcolor(static_cast<Fl_Color>(slots.zoom));
  focus_label_->labelcolor(static_cast<Fl_Color>(slots.focus));
  zoom_label_->redraw_label();
  focus_label_->redraw_label();
  redraw();
}

void PTZ_Window::SetAliasLabel(const std::string& alias) {
  // The text is kept in a member because label() keeps the pointer without copying, unlike
  // copy_label.
  alias_text_ = literal_label(alias);
  alias_->label(alias_text_.c_str());
  alias_->redraw();
}

void PTZ_Window::ShowJoystick(bool joystick) {
  // Exactly one of the pad and the joystick is visible, and the pan-tilt light mirrors which.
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
  // Children of a window use its own coordinates, so its height is the bottom; a plain group
  // shares its window's coordinates, so its y is added.
  Fl_Group* parent = panel.parent();
  if (!parent) return panel.y() + panel.h();
  return parent->as_window() ? parent->h() : parent->y() + parent->h();
}

void damage_parent(Fl_Widget& panel) {
  // Moving or shrinking the panel uncovers parent area, so the parent is repainted rather than the
  // panel alone.
  if (panel.parent()) panel.parent()->redraw();
  else panel.redraw();
}

}  // namespace

void PTZ_Window::Contract() {
  if (contracted_) return;
  // The current y is kept before resizing so that Expand can return to it.
  expanded_y_ = y();
  contracted_ = true;
  body_->hide();
  // The strip sits flush with the parent's bottom: with a bottom of 600 and px(kStripHeight) of 24
  // it lands at y 576.
  resize(x(), parent_bottom(*this) - px(kStripHeight), w(), px(kStripHeight));
  arrow_->label("@8>");
  damage_parent(*this);
  // The host hears of every change of size or place, including drags.
  host_->PanelMoved(window_);
}

void PTZ_Window::Expand() {
  if (!contracted_) return;
  contracted_ = false;
  // Clamped so the whole panel fits: with expanded_y_ 400, a bottom of 600 and px(kHeight) 330,
  // top becomes 270; a negative result becomes 0.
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
  // Releases are handled even when the pointer has left the panel, so a held direction still gets
  // its stop.
  if (event == FL_KEYUP) {
    const PanelKey k = panel_key(key);
    // Read before panel_key_release updates keys_, so the release is claimed while a direction was
    // held even when no stop code comes back.
    const bool held = k != PanelKey::Other && held_direction(keys_) != 0;
    const int stop = panel_key_release(keys_, k);
    if (stop) {
      host_->Ptz().ViscaCommand(ptz_command(window_, stop));
    }
    return stop != 0 || held;
  }
  // Presses act only while the panel is shown and under the pointer.
  if (!visible_r() || !Fl::event_inside(this)) return false;
  if (key == FL_Escape) {
    host_->HidePanel(window_);
    return true;
  }
  const PanelKeyResult r = panel_key_press(keys_, panel_key(key), Fl::event_state(FL_SHIFT) != 0,
                                           Fl::event_state(FL_CTRL) != 0);
  // Each code the key logic returns is sent as a command for this panel.
  for (int code : r.codes) host_->Ptz().ViscaCommand(ptz_command(window_, code));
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
      // Focus held by the panel or any control in it goes back to the window, so keys stop driving
      // this panel once the pointer leaves.
      if (Fl::focus() && contains(Fl::focus()) && window()) Fl::focus(window());
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      // Accepting these lets the group keep the keyboard focus it takes on entering.
      return 1;
    case FL_KEYBOARD:
    case FL_KEYUP:
      return HandleKey(event) ? 1 : 0;
    case FL_SHORTCUT:
      if (Fl_Group::handle(event)) return 1;  // the buttons' shortcuts first
      // A shortcut no button took is tried as a panel key press.
      return HandleKey(FL_KEYBOARD) ? 1 : 0;
    case FL_MOUSEWHEEL:
      if (!Fl::event_inside(this)) return 0;
      // Any wheel turn over the panel contracts it.
      Contract();
      return 1;
    case FL_PUSH: {
      // To the front of the other panels, and the bound source on show.
      if (Fl_Group* p = parent(); p && p->find(this) != p->children() - 1) {
        // Inserting at the end makes the panel the last child, which the parent draws last and so
        // on top.
        p->insert(*this, p->children());
        redraw();
      }
      host_->DisplayBoundSource(window_);
      if (Fl_Group::handle(event)) {
        // A control that took the keyboard would keep the arrows from the panel.
        if (Fl::focus() && Fl::focus() != this && contains(Fl::focus())) Fl::focus(this);
        return 1;
      }
      // Only a left press on empty panel area starts a drag; presses with other buttons are still
      // consumed.
      if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
      drag_.Start(*this);
      return 1;
    }
    case FL_DRAG:
      // When drag_.Move reports false the drag goes to the children instead.
      if (!parent() || !drag_.Move(*this, *parent())) return Fl_Group::handle(event);
      parent()->redraw();
      return 1;
    case FL_RELEASE:
      if (drag_.End()) {
        // A contracted panel keeps its remembered expanded position through drags.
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
  // A frame in the foreground colour is drawn over the children.
  fl_color(kSlotForeground);
  fl_rect(x(), y(), w(), h());
}
