// The main window's side of the interface settings: the "GUI Settings" window, the transparent
// interface, the panels' sides and places, and the settings file written on Accept.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include "app/my_win.h"
#include "audio/audio_panel.h"
#include "audio/audio_system.h"
#include "settings/gui_settings_window.h"
#include "ui/fl_palette.h"
#include "ui/interface_scale.h"
#include "ui/main_menu.h"
#include "ui/sliding_element.h"

void MyWin::BuildGuiSettingsWindow() {
  if (gui_settings_window_) return;
  // A window made while a group is open would become a part of that group.
  Fl_Group* open_group = Fl_Group::current();
  Fl_Group::current(nullptr);
  gui_settings_window_ = std::make_unique<GuiSettingsWindow>(this);
  gui_settings_window_->hide();
  Fl_Group::current(open_group);
}

void MyWin::ShowGuiSettings() {
  BuildGuiSettingsWindow();
  gui_settings_window_->Open();
}

void MyWin::Transparent(int on) {
  gui_.transparent_interface = on ? 1 : 0;
  if (main_menu_) main_menu_->set_transparent(on != 0);
  redraw();
}

cv::Point MyWin::CommandPanelPlace(int side) const {
  return side ? cv::Point(0, 0) : cv::Point(w() - ui_px(MainMenu::kWidth), 0);
}

cv::Point MyWin::ThumbnailPanelPlace(int side) const {
  return side ? cv::Point(ui_px(ui_units(w()) - kThumbPanelWidth), ui_px(45)) : cv::Point(0, ui_px(75));
}

void MyWin::PlaceButtonGroup(int side) {
  side = side ? 1 : 0;
  if (side == placed_side_) return;  // unchanged: panels the operator moved stay where they are
  placed_side_ = side;
  auto place = [this](std::unique_ptr<SlidingElement>& slide, Fl_Widget* panel, SlideSide slide_side,
                      cv::Point at) {
    Slide(slide, panel, slide_side).MoveHome(at.x, at.y);
  };
  if (main_menu_) {
    command_placed_ = CommandPanelPlace(side);
    place(command_slide_, main_menu_, CommandPanelSide(), command_placed_);
  }
  if (thumbnails_) {
    thumbnails_placed_ = ThumbnailPanelPlace(side);
    place(thumbnail_slide_, thumbnails_, side ? SlideSide::right : SlideSide::left, thumbnails_placed_);
  }
  PlacePtzPanels(side);
  redraw();
}

void MyWin::RedrawInterface() {
  redraw();
  if (thumbnails_ && thumbnails_->visible()) {
    for (ThumbGroup* group : thumbnails_->groups)
      if (group) group->redraw();
  }
}

void MyWin::RememberPanelPlaces() {
  // Only a panel found away from where it was put has been moved; the others keep what is remembered
  // for them (-1 for the built-in place).
  auto remember = [](const cv::Rect& home, cv::Point& placed, int& x, int& y) {
    if (home.x == placed.x && home.y == placed.y) return;
    placed = cv::Point(home.x, home.y);
    x = ui_units(home.x);
    y = ui_units(home.y);
  };
  if (main_menu_)
    remember(PanelHome(command_slide_, main_menu_), command_placed_, gui_.button_group_x, gui_.button_group_y);
  if (thumbnails_)
    remember(PanelHome(thumbnail_slide_, thumbnails_), thumbnails_placed_, gui_.thumbnail_group_x,
             gui_.thumbnail_group_y);
  if (audio_ && audio_->Panel())
    remember(PanelHome(audio_slide_, audio_->Panel()), audio_placed_, gui_.audio_group_x, gui_.audio_group_y);
}

bool MyWin::WriteGuiSettings(const std::string& path) {
  RememberPanelPlaces();
  GuiSettings file = gui_;
  // The colours as the interface draws them.
  file.palette = palette_from_fltk();
  // The places of the PTZ panels that exist (none without camera control).
  file.ptz_window_position = PtzPanelPositions();
  return write_gui_settings(path, file);
}
