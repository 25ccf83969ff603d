// The thumbnail panel: one group per source slot with its picture, alias, remove and place buttons and
// the kind-dependent buttons; five are shown at a time and the wheel scrolls them.
#pragma once
#include <opencv2/core/mat.hpp>  // before the toolkit headers: X11 defines names OpenCV uses

#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ui/panel_drag.h"

class Camera;
class Fl_Input;
class MyWin;
class V4lPad;

constexpr int kThumbWidth = 153, kThumbHeight = 86;
constexpr int kThumbGroupWidth = 257, kThumbGroupHeight = 112;
constexpr int kThumbPanelWidth = 258, kThumbPanelHeight = 560;
constexpr int kThumbsShown = 5;

class ThumbGroup;

// The picture of one thumbnail: draws the image and takes the pointer.
class ThumbButton : public Fl_Button {
 public:
  ThumbButton(int x, int y, ThumbGroup* group);
  void draw() override;
  int handle(int event) override;

 private:
  ThumbGroup* group_;
  int press_x_ = 0, press_y_ = 0;
  bool dragging_ = false;
};

class ThumbGroup : public Fl_Group {
 public:
  ThumbGroup(int x, int y, int slot, MyWin* window);

  // Chooses the optional buttons by the kind of the source in this slot; the V4L pad only for a
  // capture device whose node reads a focus of 0 or more and answers the capability query.
  void UpdateButtons(Camera* source);
  // Takes a new picture of the source (scaled to 153 x 86).
  void SetImage(Camera* source);
  void ShowAliasEditor();
  void FinishAliasEdit();
  void draw() override;

  int slot;
  MyWin* window;
  std::vector<unsigned char> image;  // RGB, `image_size`; empty until the first picture
  cv::Size image_size;
  bool off = false;

  ThumbButton* picture = nullptr;
  Fl_Button* alias_button = nullptr;
  Fl_Input* alias_input = nullptr;
  Fl_Button* remove_button = nullptr;
  Fl_Button* place_button = nullptr;
  Fl_Button* recording_button = nullptr;
  Fl_Button* motion_button = nullptr;
  Fl_Button* objects_button = nullptr;
  Fl_Button* instrument_button = nullptr;
  Fl_Button* background_button = nullptr;
  Fl_Button* text_button = nullptr;
  Fl_Button* pause_button = nullptr;
  Fl_Button* mute_button = nullptr;
  V4lPad* v4l_pad = nullptr;  // right of the small buttons' column

 private:
  std::string alias_label_;
  cv::Mat thumb_rgba_;  // scratch of the scaling, kept between refreshes
};

class VideoThumbnailGroup : public Fl_Group {
 public:
  VideoThumbnailGroup(int x, int y, MyWin* window);

  int handle(int event) override;
  void draw() override;
  // Places the groups of the shown slots (five from `first_shown`) and hides the others.
  void Layout();
  void ScrollToDisplayed();
  // Refreshes every group's buttons (after sources were created or removed).
  void UpdateAllButtons();

  std::array<ThumbGroup*, 128> groups{};
  int first_shown = 0;

 private:
  MyWin* window_;
  PanelDrag drag_;
};
