// The frame-rate panel in the main window's top-left corner: it paints the lines the frame cycle hands
// it (formatted by panel_lines) and the recording square; it measures nothing itself.
#pragma once
#include <FL/Fl_Group.H>

#include "output/frame_rate_meter.h"

class MyWin;

class CurrentFPSWindow : public Fl_Group {
 public:
  static constexpr int kWidth = 475, kHeight = 24;
  static constexpr int kX = 10, kY = 10;

  // Starts with nothing to draw.
  CurrentFPSWindow(MyWin* owner, int x, int y, int w, int h);

  // What the next draw paints: the lines, whether a recording is active (the red square), and the
  // status colour (r, g, b; any of them below 0: the foreground slot; 0, 0, 0 is black).
  void SetContent(const PanelLines& lines, bool recording_active, int status_r, int status_g, int status_b);
  // Nothing is drawn until new content is set ("hide status", no refresh).
  void ClearContent() { has_content_ = false; }
  bool HasContent() const { return has_content_; }
  const PanelLines& Lines() const { return lines_; }

  void draw() override;
  MyWin* Owner() const { return owner_; }

 private:
  MyWin* owner_;
  PanelLines lines_;
  bool has_content_ = false;
  bool recording_ = false;
  int status_r_ = -1, status_g_ = -1, status_b_ = -1;
};
