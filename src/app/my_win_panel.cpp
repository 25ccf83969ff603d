// The main window's side of the command panel: building it, revealing and hiding it, and telling it
// the state of the displayed source so that it shows the buttons that apply.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "app/my_win.h"
#include "sources/builder_windows.h"
#include "audio/audio_panel.h"
#include "audio/audio_system.h"
#include "sources/camera.h"
#include "ui/interface_scale.h"
#include "ui/main_menu.h"
#include "ui/palette.h"
#include "ui/standalone_window.h"

void MyWin::BuildCommandPanel() {
  // At the right edge, or at the left when the source panel sits at the right; a stored place wins.
  cv::Point place = CommandPanelPlace(gui_.button_group_side);
  if (gui_.button_group_x >= 0 && gui_.button_group_y >= 0)
    place = cv::Point(ui_px(gui_.button_group_x), ui_px(gui_.button_group_y));
  begin();
  main_menu_ = new MainMenu(place.x, place.y, h(), this);
  end();
  command_placed_ = cv::Point(main_menu_->x(), main_menu_->y());
  placed_side_ = gui_.button_group_side ? 1 : 0;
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
  s.aliases_open = alias_window_ && alias_window_->shown();
  s.ptz_running = PtzRunning();
  if (shown) {
    s.source_on = shown->on != 0;
    s.recording_requested = shown->armed != 0;
    s.frozen = shown->frozen != 0;
    s.muted = shown->muted != 0;
    s.effects_off = shown->capture_effects != 1;
    s.frames_recorded = shown->recorded_frames > 0;
    s.box_zoom_shown = shown->effects.zoom_box_display != 0;
    s.resize_capture = resize_capture_mode;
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

SlidingElement& MyWin::Slide(std::unique_ptr<SlidingElement>& slide, Fl_Widget* panel, SlideSide side) {
  if (!slide) slide = std::make_unique<SlidingElement>(panel, side);
  slide->set_side(side);
  return *slide;
}

SlideSide MyWin::CommandPanelSide() const { return gui_.button_group_side ? SlideSide::left : SlideSide::right; }

cv::Rect MyWin::PanelHome(const std::unique_ptr<SlidingElement>& slide, const Fl_Widget* panel) const {
  if (slide) return cv::Rect(slide->home_x(), slide->home_y(), panel->w(), panel->h());
  return cv::Rect(panel->x(), panel->y(), panel->w(), panel->h());
}

void MyWin::ShowCommandPanel(bool by_key) {
  if (!main_menu_) return;
  SlidingElement& slide = Slide(command_slide_, main_menu_, CommandPanelSide());
  if (slide.moving()) return;
  main_menu_->set_keyboard_open(by_key);
  // The buttons are chosen at the panel's place, then it comes in with them.
  ShowButtons();
  slide.Show(gui_.animate_panels != 0);
  if (by_key) main_menu_->take_focus();
  redraw();
}

void MyWin::HideCommandPanel() {
  if (!main_menu_) return;
  SlidingElement& slide = Slide(command_slide_, main_menu_, CommandPanelSide());
  if (slide.moving()) return;
  main_menu_->set_keyboard_open(false);
  MainMenu* menu = main_menu_;
  slide.Hide(gui_.animate_panels != 0, [menu] { menu->HideButtons(); });
  take_focus();
  redraw();
}

void MyWin::RevealPanels(cv::Point p) {
  const bool animate = gui_.animate_panels != 0;
  // The command panel shows when the pointer reaches the window's edge on its side and hides when the
  // pointer leaves the panel (which may have grown further columns inwards). Only the last few pixels
  // reveal it, so that working on the picture near the edge does not bring it up.
  if (main_menu_ && !gui_.retain_commands) {
    const bool left = gui_.button_group_side != 0;
    const int strip = ui_px(8);
    const bool at_edge = left ? p.x < strip : p.x >= w() - strip;
    const bool over = PanelHome(command_slide_, main_menu_).contains(p);
    if (at_edge && !main_menu_->visible()) ShowCommandPanel(false);
    else if (!over && !at_edge && main_menu_->visible() && !main_menu_->keyboard_open()) HideCommandPanel();
  }
  // The thumbnails and the audio panel show while the pointer is over their place.
  auto follow = [&](std::unique_ptr<SlidingElement>& slide, Fl_Widget* panel, SlideSide side) {
    const bool over = PanelHome(slide, panel).contains(p);
    SlidingElement& s = Slide(slide, panel, side);
    if (over && !panel->visible()) {
      s.Show(animate);
    } else if (!over && panel->visible()) {
      s.Hide(animate);
      return true;
    }
    return false;
  };
  if (thumbnails_ && !gui_.retain_cameras && sources_.Count() > 0 &&
      follow(thumbnail_slide_, thumbnails_, gui_.button_group_side ? SlideSide::right : SlideSide::left)) {
    // The thumbnail under the pointer is left without being told: its preview goes with the panel.
    PreviewInPip(-1);
  }
  if (audio_ && audio_->Panel() && audio_->audio && !gui_.retain_audio)
    follow(audio_slide_, audio_->Panel(), SlideSide::top);
  RevealPtzPanels(p);
}

void MyWin::DrawPanelEdges() {
  if (settings_.split || activity <= 0 || gui_.retain_commands) return;
  fl_color(static_cast<Fl_Color>(kSlotHighlight));
  // A line on the inner side of each hidden panel's place: where the pointer brings it.
  if (main_menu_ && !main_menu_->visible()) {
    const cv::Rect r = PanelHome(command_slide_, main_menu_);
    const int x = gui_.button_group_side ? r.x + r.width - 1 : r.x;
    fl_yxline(x, r.y, r.y + r.height - 1);
  }
  if (thumbnails_ && !thumbnails_->visible() && !gui_.retain_cameras && sources_.Count() > 0) {
    const cv::Rect r = PanelHome(thumbnail_slide_, thumbnails_);
    const int x = gui_.button_group_side ? r.x : r.x + r.width - 1;
    fl_yxline(x, r.y, r.y + r.height - 1);
  }
  if (audio_ && audio_->Panel() && !audio_->Panel()->visible() && audio_->audio && !gui_.retain_audio) {
    const cv::Rect r = PanelHome(audio_slide_, audio_->Panel());
    fl_xyline(r.x, r.y + r.height - 1, r.x + r.width - 1);
  }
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
    window = std::make_unique<StandaloneWindow>(width, height, [this, id]() {
      const Camera* c = sources_.FindById(id);
      if (!c) return StandalonePicture{};
      // The frame cycle reads a shown source's picture once; a fingerprint of this cycle is its own.
      const bool known = c->fingerprint_cycle == cycle_number_;
      return StandalonePicture{&c->frame, c->frame_counter, known, c->fingerprint};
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
