// The main window's pointer over the displayed picture: presses, drags, releases, moves and the
// wheel, the right-click menu and its modes, guidelines, box zoom, split-screen tile choice, the
// screenshot key and "Source Camera".
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/my_win.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_draw.H>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/thumbnail_panel.h"
#include "audio/audio_system.h"
#include "common/clock.h"
#include "sources/camera.h"
#include "sources/x11_grab.h"
#include "ui/commands.h"
#include "ui/interface_scale.h"
#include "ui/main_menu.h"
#include "ui/palette.h"

namespace {
// True when stat succeeds for the name, whatever kind of file it is; SnapAll hands it to
// screenshot_name as its test for a name already taken.
bool file_exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}
}  // namespace

// Returns 1 when the event is used and 0 when it is left to others. A press is offered to the
// window's children first; drag and release act only when the press went to the picture
// (picture_press_), so a drag that began on a panel or widget never moves the picture.
int MyWin::PointerEvent(int event) {
  // One step down per pointer event; HandleMove sets it back to 100, and DrawPanelEdges draws the
  // edge lines only while it is above zero.
  if (activity > 0) --activity;
  const cv::Point p(Fl::event_x(), Fl::event_y());
  // With no sources shown stays null, and each branch below checks it before use.
  Camera* shown = sources_.Count() > 0 ? sources_.At(sources_.displayed) : nullptr;
  switch (event) {
    case FL_MOVE:
      HandleMove(p);
      return 0;  // widgets still see it (tooltips, highlights)
    case FL_PUSH:
      // Both are set before any child sees the press, because later drags and the release measure
      // from them.
      push_position = p;
      drag_last_ = p;
      // Cleared here so that a press taken by a child leaves the drag and release events unused by
      // the picture (they return 0).
      picture_press_ = false;
      if (Fl_Double_Window::handle(event)) return 1;  // a panel or a widget over the picture took it
      if (sources_.Count() == 0) {
        // "No Source (click here)": a press on the message at the centre makes the first source.
        if (cv::Rect(w() / 2 - ui_px(160), h() / 2 - ui_px(30), ui_px(320), ui_px(60)).contains(p))
          run_command_row(*this, command_rows()[static_cast<size_t>(command_panel_index("New Source"))]);
        return 1;
      }
      picture_press_ = true;
      // In split screen the press stops here: the tile is chosen on release by
      // HandleReleaseForSplit.
      if (!settings_.split && shown) HandlePush(p, shown);
      return 1;
    case FL_DRAG:
      if (!picture_press_) return 0;
      // The cropping drag is tried first; only when it declines does the joystick or the ordinary
      // drag run.
      if (!settings_.split && shown && !HandleCroppingDrag(p, shown)) {
        // With the camera's joystick on, dragging over the picture steers the camera instead.
        if (ptz_joystick && PtzPointerReady(shown) && shown->kind != SourceKind::Media && shown->effects.zoom <= 1 &&
            !box_zoom_armed)
          HandlePTZDrag(p);
        else
          HandleDrag(p, shown);
      }
      // Kept after every drag so that HandleCroppingDrag sees the step since the previous drag
      // event, not since the press.
      drag_last_ = p;
      return 1;
    case FL_RELEASE:
      if (!picture_press_) return 0;
      picture_press_ = false;
      if (settings_.split) {
        HandleReleaseForSplit(p);
      } else if (shown) {
        // The camera's own release runs only in scroll mode when nothing else holds the pointer:
        // no output cropping, no zoom, no box zoom, no corner handle and no panning.
        if (shown->kind != SourceKind::Media && pointer_mode == kScrollMode && !settings_.crop_output &&
            shown->effects.zoom <= 1 && !box_zoom_armed && !corners_.move && !corners_.resize && !panning_ &&
            PtzPointerReady(shown)) {
          // A release counts as a click when it moved at most 3 pixels on each axis: press at
          // (100,100) and release at (102,97) is a click, release at (104,100) is not.
          const cv::Point moved = p - push_position;
          HandleReleaseForPTZ(p, Fl::event_button(), std::abs(moved.x) <= 3 && std::abs(moved.y) <= 3);
        }
        // Runs after the camera's release as well, so box zoom and panning end even when the
        // camera was steered.
        HandleRelease(p, shown);
      }
      return 1;
    case FL_MOUSEWHEEL:
      if (Fl_Double_Window::handle(event)) return 1;
      if (settings_.split || !shown) return 0;
      // The camera takes the wheel only for an unzoomed, non-media source; when
      // HandleMousewheelPTZ returns false the ordinary wheel handling runs.
      if (PtzPointerReady(shown) && shown->kind != SourceKind::Media && shown->effects.zoom <= 1 &&
          HandleMousewheelPTZ(Fl::event_dy()))
        return 1;
      return HandleMousewheel(p, Fl::event_dy(), shown) ? 1 : 0;
    default:
      return 0;
  }
}

// The press goes to the first case that applies, in this order: right-click menu, guideline,
// rubberband reset, box zoom, panning, corner handles, bottom-left reset, camera.
void MyWin::HandlePush(cv::Point p, Camera* shown) {
  const int button = Fl::event_button();
  if (button == FL_RIGHT_MOUSE) {
    if (PictureRect().contains(p)) HandleMenuPopup(p);
    return;
  }
  if (pointer_mode == kGuidelineMode) {
    // Only the left button adds a line, never past kMaxGuidelines, and a negative offset from
    // guideline_offset adds none.
    if (button != FL_LEFT_MOUSE || static_cast<int>(guidelines.size()) >= kMaxGuidelines) return;
    const int offset = guideline_offset(guideline_vertical != 0, p, PictureRect());
    if (offset >= 0) guidelines.push_back(Guideline{guideline_vertical, offset, 0});
    redraw();
    return;
  }
  // No return here: after the selection is cleared the press still goes on to the checks below.
  if (pointer_mode == kRubberbandMode && button == FL_LEFT_MOUSE) {
    // A new selection begins; the old one goes.
    region_selection = cv::Rect();
    selection_rect = cv::Rect();
    redraw();
  }
  if (box_zoom_armed) {
    box_zoom_started_ = true;
    box_zoom_start_ = p;
    return;
  }
  if (shown->effects.zoom > 1 && button == FL_LEFT_MOUSE) {
    panning_ = true;
    pan_last_ = p;
    return;
  }
  if (corners_.move || corners_.resize) {
    // The grab point relative to the picture's corner, so that HandleDrag keeps the same point of
    // the picture under the pointer.
    corner_grab_ = p - cv::Point(picture_x_, picture_y_);
    return;
  }
  if (corners_.bottom_left) {
    // Back to the source's own size.
    shown->display_width = shown->width;
    shown->display_height = shown->height;
    redraw();
    return;
  }
  // While zoomed in, only the middle button reaches the camera.
  if (PtzPointerReady(shown) && (shown->effects.zoom <= 1 || button == FL_MIDDLE_MOUSE)) HandlePushForPTZ(p, button);
}

// Returns true when the drag moved a crop origin; false leaves the drag to PointerEvent's other
// handlers. It needs a non-media source with a frame and a picture of non-zero size.
bool MyWin::HandleCroppingDrag(cv::Point p, Camera* shown) {
  if (shown->kind == SourceKind::Media || picture_w_ <= 0 || picture_h_ <= 0 || shown->frame.empty()) return false;
  const cv::Point moved = p - drag_last_;
  const int fw = shown->frame.cols, fh = shown->frame.rows;
  const int ow = OutputWidth(), oh = OutputHeight();
  // The output's window over a larger picture follows the pointer, kept inside the picture.
  if (settings_.crop_output && fw > ow && fh > oh) {
    // Screen pixels per frame pixel: a 1920-wide frame shown 960 wide gives sx 0.5, so a 10-pixel
    // drag moves the origin lround(10 / 0.5) = 20 frame pixels.
    const double sx = static_cast<double>(picture_w_) / fw, sy = static_cast<double>(picture_h_) / fh;
    const cv::Rect area(picture_x_ + static_cast<int>(crop_output_x * sx), picture_y_ + static_cast<int>(crop_output_y * sy),
                        static_cast<int>(ow * sx), static_cast<int>(oh * sy));
    // Only a drag that starts inside the output's window on the picture moves it.
    if (area.contains(drag_last_)) {
      crop_output_x = std::clamp(crop_output_x + static_cast<int>(std::lround(moved.x / sx)), 0, fw - ow);
      crop_output_y = std::clamp(crop_output_y + static_cast<int>(std::lround(moved.y / sy)), 0, fh - oh);
      // Kept at once, like every origin moved here: the next start finds it where it was left.
      SaveVideoSettings();
      redraw();
      return true;
    }
  }
  // With display cropping a larger source is panned under the output (its picture follows the
  // pointer) and a smaller one is placed on it.
  if (crop_scaling == 1 && pointer_mode == kScrollMode) {
    const int sw = shown->orig_width, sh = shown->orig_height;  // the source's size before it is fitted
    // Output pixels per screen pixel, applied to the step before it reaches the source's origin.
    const double scale = static_cast<double>(ow) / picture_w_;
    const int dx = static_cast<int>(std::lround(moved.x * scale)), dy = static_cast<int>(std::lround(moved.y * scale));
    if (sw > ow && sh > oh) {
      // The origin moves against the pointer so that the picture follows it; with sw 1920 and ow
      // 1280 it stays within 0 to 639.
      shown->fit.crop_start_x = std::clamp(shown->fit.crop_start_x - dx, 0, sw - ow - 1);
      shown->fit.crop_start_y = std::clamp(shown->fit.crop_start_y - dy, 0, sh - oh - 1);
      SaveVideoSettings();
      redraw();
      return true;
    }
    if (sw < ow && sh < oh) {
      // The first drag of a smaller source starts from its centred place: ow 1280 and sw 640 give
      // x 320.
      if (!shown->fit.use_crop_start) {
        shown->fit.crop_start_x = ow / 2 - sw / 2;
        shown->fit.crop_start_y = oh / 2 - sh / 2;
      }
      shown->fit.use_crop_start = 1;
      // A smaller source moves with the pointer, kept between 0 and ow - sw - 1.
      shown->fit.crop_start_x = std::clamp(shown->fit.crop_start_x + dx, 0, ow - sw - 1);
      shown->fit.crop_start_y = std::clamp(shown->fit.crop_start_y + dy, 0, oh - sh - 1);
      SaveVideoSettings();
      redraw();
      return true;
    }
    // A source neither larger nor smaller on both axes loses any placement, and the drag is left
    // to others.
    shown->fit.crop_start_x = shown->fit.crop_start_y = 0;
    shown->fit.use_crop_start = 0;
  }
  return false;
}

// Each drag event runs one case, in this order: corner move, corner resize, panning, reposition
// mode, rubberband mode.
void MyWin::HandleDrag(cv::Point p, Camera* shown) {
  if (box_zoom_armed) return;
  const int button = Fl::event_button();
  if (corners_.move) {
    // The picture follows the pointer.
    fixed_picture_x = p.x - corner_grab_.x;
    fixed_picture_y = p.y - corner_grab_.y;
  } else if (corners_.resize) {
    // The new width is at least 51 pixels; both display sizes are scaled by one factor, each kept
    // at 51 or more. A picture 400 wide dragged to 600 gives factor 1.5, so a 640x480 display
    // becomes 960x720.
    const double width = std::max(51, p.x - picture_x_);
    const double factor = width / std::max(1, picture_w_);
    const double dw = std::max(51.0, (shown->display_width > 0 ? shown->display_width : shown->width) * factor);
    const double dh = std::max(51.0, (shown->display_height > 0 ? shown->display_height : shown->height) * factor);
    shown->display_width = dw;
    shown->display_height = dh;
  } else if (panning_) {
    shown->effects.pan_x += p.x - pan_last_.x;
    shown->effects.pan_y += p.y - pan_last_.y;
    pan_last_ = p;
  } else if (pointer_mode == kRepositionMode && button == FL_LEFT_MOUSE) {
    // push_position moves with every step, so each drag adds only the step since the previous one.
    fixed_picture_x = picture_x_ + (p.x - push_position.x);
    fixed_picture_y = picture_y_ + (p.y - push_position.y);
    push_position = p;
  } else if (pointer_mode == kRubberbandMode && button == FL_LEFT_MOUSE) {
    // Built from the two corners, so dragging in any direction works; a rectangle of 4 pixels or
    // less on a side is ignored and the previous selection stays.
    const cv::Rect r(std::min(p.x, push_position.x), std::min(p.y, push_position.y), std::abs(p.x - push_position.x),
                     std::abs(p.y - push_position.y));
    if (r.width > 4 && r.height > 4) {
      region_selection = r;
      selection_rect = r;
    }
  }
  redraw();
}

// Ends a box zoom: zoom and pan are reset, and the box from box_zoom_rect is shown if there is
// one; box zoom is disarmed either way and the buttons follow.
void MyWin::HandleRelease(cv::Point p, Camera* shown) {
  if (box_zoom_armed && box_zoom_started_ && !corners_.move && !corners_.resize && !corners_.bottom_left) {
    shown->effects.zoom = 1;
    shown->effects.pan_x = shown->effects.pan_y = 0;
    const auto box = box_zoom_rect(box_zoom_start_, p, cv::Size(OutputWidth(), OutputHeight()), w(), PictureRect());
    if (box) {
      shown->effects.zoom_box_x = box->x;
      shown->effects.zoom_box_y = box->y;
      shown->effects.zoom_box_w = box->width;
      shown->effects.zoom_box_h = box->height;
      shown->effects.zoom_box_display = 1;
    }
    box_zoom_armed = false;
    box_zoom_started_ = false;
    ShowButtons();
  }
  // Panning and region resizing end on every release.
  panning_ = false;
  region_commands_.resize = false;
  redraw();
}

// In split screen a move only hides an unretained command panel; corners and revealing are
// skipped.
void MyWin::HandleMove(cv::Point p) {
  if (settings_.split) {
    if (main_menu_ && main_menu_->visible() && !gui_.retain_commands) HideCommandPanel();
    return;
  }
  activity = 100;
  Camera* shown = sources_.At(sources_.displayed);
  // Reset first, so that with no source no handle stays active from an earlier move.
  corners_ = CornerHandles();
  if (shown) {
    corners_ = corner_handles(p, PictureRect(), cv::Size(w(), h()), cv::Size(shown->width, shown->height));
  }
  RevealPanels(p);
}

// The first case that applies takes the wheel; a zero step or a media source leaves the event
// unused.
bool MyWin::HandleMousewheel(cv::Point p, int dy, Camera* shown) {
  if (dy == 0) return false;
  const bool up = dy < 0;
  if (shown->kind == SourceKind::Media) return false;
  if (shown->kind == SourceKind::Edge) {
    // An edge source's wheel sets how much of the edges is blended over the picture.
    shown->edge_blend = std::clamp(std::round((shown->edge_blend + (up ? 0.01 : -0.01)) * 100) / 100, 0.0, 1.0);
    redraw();
    return true;
  }
  if (crop_scaling == 1) {
    // With display cropping the wheel chooses how large the source is taken before it is cropped.
    shown->capture_scaling = std::clamp(std::round((shown->capture_scaling + (up ? 0.1 : -0.1)) * 10) / 10, 0.1, 4.0);
    redraw();
    return true;
  }
  if (resize_capture_mode) {
    HandleMousewheelResizeCapture(shown, up);
    return true;
  }
  // The zone is within 500 interface pixels of the centre and the bottom 120 pixels.
  if (std::abs(p.x - w() / 2) <= ui_px(500) && p.y >= h() - ui_px(120)) {
    // Near the bottom centre the wheel steps through the sound graphs, at most once a second.
    const int64_t now = monotonic_us();
    // 1000000 microseconds is one second; turns sooner than that, or with no audio, are used up
    // without any change.
    if (now - audio_display_changed_us_ >= 1000000 && audio_) {
      audio_display_changed_us_ = now;
      audio_->settings.display = cycle_audio_display(audio_->settings.display, up);
      audio_->settings.display_timer = 200;
      audio_->SaveAudioSettings("audio_settings.json");
    }
    return true;
  }
  bool reset = false;
  // wheel_zoom reports through reset when the pan must go back to the centre.
  shown->effects.zoom = wheel_zoom(shown->effects.zoom, up, &reset);
  if (reset) shown->effects.pan_x = shown->effects.pan_y = 0;
  redraw();
  return true;
}

// resize_capture_step asks the device through the callback; the size it reports is kept only when
// both sides are positive.
void MyWin::HandleMousewheelResizeCapture(Camera* shown, bool up) {
  if (!shown->HasCaptureDevice()) return;  // a source without an open device is left alone
  const cv::Size start(shown->width, shown->height);
  const cv::Size reported = resize_capture_step(start, cv::Size(w(), h()), up,
                                                [shown](cv::Size size) { return shown->RequestCaptureSize(size); });
  if (reported.width > 0 && reported.height > 0) {
    shown->width = reported.width;
    shown->height = reported.height;
  }
  redraw();
}

void MyWin::ToggleResizeCapture() {
  // Switching on starts the recording over in fresh files: their pictures change size from here.
  if (!resize_capture_mode) ResetRecording();
  resize_capture_mode = !resize_capture_mode;
  ShowButtons();
  redraw();
}

// The close box removes the tile's source, the record box toggles its recording, and anywhere else
// shows that source alone; a tile with no slot is ignored.
void MyWin::HandleReleaseForSplit(cv::Point p) {
  const int tile = split_tile_at(split_tiles_, p);
  if (tile < 0 || tile >= static_cast<int>(split_slots_.size())) return;
  const int slot = split_slots_[static_cast<size_t>(tile)];
  const SplitBoxes boxes = split_boxes(split_tiles_[static_cast<size_t>(tile)]);
  if (boxes.close.contains(p)) {
    RemoveSource(slot);
    redraw();
    return;
  }
  if (boxes.record.contains(p)) {
    ToggleRecordingFromThumbnail(slot);
    redraw();
    return;
  }
  DisplaySplitSelection(slot);
}

std::vector<std::string> MyWin::PictureMenuEntries(cv::Point p) const {
  MenuContext c;
  c.mode = pointer_mode;
  c.has_selection = region_selection.width > 0 && region_selection.height > 0;
  const Camera* shown = sources_.At(sources_.displayed);
  // Any filled slot sets has_region_commands; on_pasted_region needs an enabled target of the
  // displayed source under the pointer, placed relative to the picture's corner.
  for (const auto& slot : region_commands_.slots) {
    if (!slot) continue;
    c.has_region_commands = true;
    for (const MiscTarget& t : slot->targets) {
      if (!t.enabled || !shown || t.source_id != shown->id) continue;
      if (cv::Rect(picture_x_ + t.x, picture_y_ + t.y, slot->w, slot->h).contains(p)) {
        c.on_pasted_region = true;
        c.text_region = c.text_region || slot->kind == kTextRegion;
      }
    }
  }
  c.clipboard_image = Fl::clipboard_contains(Fl::clipboard_image) != 0;
  c.split_source = shown && shown->kind == SourceKind::Split;
  return picture_menu_entries(c);
}

void MyWin::HandleMenuPopup(cv::Point p) {
  const std::vector<std::string> entries = PictureMenuEntries(p);
  // One item more than the entries: the zeroed last item ends the menu. The labels point into
  // entries, which lives until the popup returns.
  std::vector<Fl_Menu_Item> items(entries.size() + 1);
  for (size_t i = 0; i < entries.size(); ++i) {
    items[i] = Fl_Menu_Item{};
    items[i].label(entries[i].c_str());
  }
  items.back() = Fl_Menu_Item{};
  const Fl_Menu_Item* chosen = items[0].popup(p.x, p.y);
  if (chosen && chosen->label()) PictureMenuAction(chosen->label(), p);
}

// Matches the chosen label's text; mode and guideline entries need no source, the others do.
// Returns whether the entry was handled.
bool MyWin::PictureMenuAction(const std::string& entry, cv::Point at) {
  Camera* shown = sources_.At(sources_.displayed);
  redraw();
  if (entry == "Scroll Mode") return pointer_mode = kScrollMode, true;
  if (entry == "Rubberband Mode") return pointer_mode = kRubberbandMode, true;
  if (entry == "Reposition Mode") return pointer_mode = kRepositionMode, true;
  if (entry == "Guideline Mode") return pointer_mode = kGuidelineMode, true;
  if (entry == "Horizontal" || entry == "Vertical") return guideline_vertical = entry == "Vertical", true;
  if (entry == "Hide Guidelines" || entry == "Show Guidelines") {
    for (Guideline& g : guidelines) g.hidden = entry == "Hide Guidelines";
    return true;
  }
  if (entry == "Remove Guidelines") {
    guidelines.clear();
    return true;
  }
  if (entry == "Source Camera") return SourceCameraFromSelection() >= 0;
  if (entry == "Blank") return BlankSplitTile(at);
  if (!shown) return false;
  const cv::Rect s = region_selection;
  // The selection goes from window coordinates to the picture's own corner.
  return RegionMenuAction(entry, s.x - picture_x_, s.y - picture_y_, s.width, s.height);
}

// Names the split tile under the pointer "[blank]"; the name list grows to reach the tile, new
// names left empty.
bool MyWin::BlankSplitTile(cv::Point at) {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown || shown->kind != SourceKind::Split) return false;
  const int tile = split_source_tile(at, PictureRect(), shown->split_columns, shown->split_rows);
  if (tile < 0) return false;
  if (static_cast<int>(shown->split_names.size()) <= tile) shown->split_names.resize(static_cast<size_t>(tile) + 1);
  shown->split_names[static_cast<size_t>(tile)] = "[blank]";
  redraw();
  return true;
}

// A shown zoom box is switched off and disarmed; otherwise arming toggles and any started box is
// forgotten.
void MyWin::ToggleBoxZoom() {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown) return;
  if (shown->effects.zoom_box_display) {
    shown->effects.zoom_box_display = 0;
    box_zoom_armed = false;
  } else {
    box_zoom_armed = !box_zoom_armed;
    box_zoom_started_ = false;
  }
  ShowButtons();
  redraw();
}

// Makes a new source from the selected region of the displayed one and shows it; returns its slot,
// or -1.
int MyWin::SourceCameraFromSelection() {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown || region_selection.width <= 0 || region_selection.height <= 0 || picture_w_ <= 0 || picture_h_ <= 0)
    return -1;
  // The selection in the source's own pixels (the picture may be shown scaled).
  const double sx = static_cast<double>(shown->width) / picture_w_, sy = static_cast<double>(shown->height) / picture_h_;
  const int x = static_cast<int>((region_selection.x - picture_x_) * sx);
  const int y = static_cast<int>((region_selection.y - picture_y_) * sy);
  // Rounded down to an even size of at least 2: a 101-pixel selection at sx 1.5 gives 151, then
  // 150.
  const int width = std::max(2, static_cast<int>(region_selection.width * sx) / 2 * 2);
  const int height = std::max(2, static_cast<int>(region_selection.height * sy) / 2 * 2);
  const std::string path = shown->path;
  const int slot = SetupCamera("sourced://" + path, "Copy of " + path, width, height, 32, "", kStartBackground,
                               kStartText, 0);
  Camera* made = slot >= 0 ? sources_.At(slot) : nullptr;
  if (!made) {
    SetErrorMessage("Cannot Open Camera", 3);
    return -1;
  }
  // Clamped at 0 because the selection may begin left of or above the picture.
  made->requested_x = std::max(0, x);
  made->requested_y = std::max(0, y);
  made->requested_w = width;
  made->requested_h = height;
  DisplayCamera(slot);
  redraw();
  return slot;
}

// Grabs the screen, writes it at a quarter of its size without the fourth channel, and returns the
// file name, or an empty string on failure.
std::string MyWin::SnapAll() {
  RawGrab grab;
  int width = -1, height = -1, bpp = 4;
  size_t bytes = 0;
  unsigned char* pixels = grab_raw_image(grab, 0, 0, 0, &width, &height, &bytes, &bpp);
  if (!pixels || width <= 0 || height <= 0) {
    std::fprintf(stderr, "Error: Cannot grab the screen.\n");
    return "";
  }
  std::printf("USING: %d %d\n", width, height);
  std::fflush(stdout);
  // Wraps the grabbed pixels without copying them, 4 bytes per pixel.
  const cv::Mat bgrx(height, width, CV_8UC4, pixels);
  cv::Mat quarter, bgr;
  // A quarter on each side, averaged by INTER_AREA; the max keeps a tiny grab at least 1 pixel.
  cv::resize(bgrx, quarter, cv::Size(std::max(1, width / 4), std::max(1, height / 4)), 0, 0, cv::INTER_AREA);
  cv::cvtColor(quarter, bgr, cv::COLOR_BGRA2BGR);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string name = screenshot_name(local, file_exists);
  try {
    // A false from imwrite takes the same error path as an exception.
    if (!cv::imwrite(name, bgr)) throw cv::Exception();
  } catch (const cv::Exception&) {
    std::fprintf(stderr, "Error: Cannot write %s\n", name.c_str());
    SetErrorMessage("Cannot write " + name, 3);
    return "";
  }
  return name;
}

// Offsets are relative to the picture's corner; each visible line spans the picture's full height
// or width.
void MyWin::DrawGuidelines() {
  if (guidelines.empty() || picture_w_ <= 0) return;
  fl_color(static_cast<Fl_Color>(kSlotRed));
  for (const Guideline& g : guidelines) {
    if (g.hidden) continue;
    if (g.vertical) fl_yxline(picture_x_ + g.offset, picture_y_, picture_y_ + picture_h_ - 1);
    else fl_xyline(picture_x_, picture_y_ + g.offset, picture_x_ + picture_w_ - 1);
  }
}
