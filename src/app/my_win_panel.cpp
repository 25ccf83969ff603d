// The main window's side of the command panel: building it, revealing and hiding it, and telling it
// the state of the displayed source so that it shows the buttons that apply.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>

#include "app/my_win.h"
#include "audio/audio_system.h"
#include "sources/camera.h"
#include "ui/interface_scale.h"
#include "ui/main_menu.h"
#include "ui/standalone_window.h"

void MyWin::BuildCommandPanel() {
  // At the right edge, or at the left when the source panel sits at the right; a stored place wins.
  int x = gui_.button_group_side ? 0 : w() - ui_px(MainMenu::kWidth), y = 0;
  if (gui_.button_group_x >= 0 && gui_.button_group_y >= 0) {
    x = ui_px(gui_.button_group_x);
    y = ui_px(gui_.button_group_y);
  }
  begin();
  main_menu_ = new MainMenu(x, y, h(), this);
  end();
  main_menu_->set_transparent(settings_.transparent_interface != 0 || gui_.transparent_interface != 0);
  if (gui_.retain_commands) ShowCommandPanel(false);
  else main_menu_->hide();
}

PanelState MyWin::CurrentPanelState() const {
  PanelState s;
  const Camera* shown = sources_.At(sources_.displayed);
  s.has_source = shown != nullptr;
  s.source_count = sources_.Count();
  s.old_footage = settings_.old != 0;
  s.encoding = encoding > 0;
  s.buffered = settings_.buffered != 0;
  s.recording_active = recording_active != 0;
  s.muxed_exists = !last_muxed.empty();
  if (shown) {
    s.source_on = shown->on != 0;
    s.recording_requested = shown->armed != 0;
    s.frozen = shown->frozen != 0;
    s.muted = shown->muted != 0;
    s.effects_off = shown->capture_effects != 1;
    s.frames_recorded = shown->recorded_frames > 0;
    s.box_zoom_shown = shown->effects.zoom_box_display != 0;
    // Trigger conditions come with detection; until then no source has any ("Override" stays hidden).
    s.has_triggers = false;
  }
  return s;
}

void MyWin::ShowButtons() {
  if (!main_menu_) return;
  const PanelView view = show_buttons(CurrentPanelState());
  main_menu_->Apply(view, h());
  panel_state_shown_ = CurrentPanelState();
  panel_state_valid_ = true;
}

void MyWin::FollowPanelState() {
  // The rules run again when what they look at changed (displayed source, its recording, its flags).
  if (!main_menu_ || !main_menu_->visible()) return;
  const PanelState now = CurrentPanelState();
  if (panel_state_valid_ && now == panel_state_shown_) return;
  ShowButtons();
}

void MyWin::ShowCommandPanel(bool by_key) {
  if (!main_menu_) return;
  main_menu_->show();
  main_menu_->set_keyboard_open(by_key);
  if (by_key) main_menu_->take_focus();
  ShowButtons();
  redraw();
}

void MyWin::HideCommandPanel() {
  if (!main_menu_) return;
  main_menu_->set_keyboard_open(false);
  main_menu_->HideButtons();
  main_menu_->hide();
  take_focus();
  redraw();
}

void MyWin::ToggleCommandPanel() {
  if (!main_menu_) return;
  if (main_menu_->visible()) HideCommandPanel();
  else ShowCommandPanel(true);
}

void MyWin::ToggleTimestamp() {
  timestamp_.on = timestamp_.on ? 0 : 1;
  redraw();
}

void MyWin::ToggleSplitScreen() {
  settings_.split = settings_.split ? 0 : 1;
  redraw();
}

void MyWin::ToggleStandalone() {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown) return;
  auto& window = standalone_[shown->id];
  if (!window) {
    const int id = shown->id;
    const int width = shown->frame.empty() ? settings_.preferred_width : shown->frame.cols;
    const int height = shown->frame.empty() ? settings_.preferred_height : shown->frame.rows;
    // The window asks for the picture on every drawing: a source that is gone has none.
    window = std::make_unique<StandaloneWindow>(width, height, [this, id]() -> const cv::Mat* {
      const Camera* c = sources_.FindById(id);
      return c ? &c->frame : nullptr;
    });
  }
  if (window->visible()) window->hide();
  else window->show();
}

StandaloneWindow* MyWin::StandaloneFor(int source_id) const {
  auto found = standalone_.find(source_id);
  return found == standalone_.end() ? nullptr : found->second.get();
}

bool MyWin::StandaloneShown(int source_id) const {
  const StandaloneWindow* window = StandaloneFor(source_id);
  return window && window->visible();
}
