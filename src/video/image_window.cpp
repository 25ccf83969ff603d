// Sub-window widgets: pointer gestures and the popup menu turned into the pure sub-window operations,
// plus the on-screen buttons and outlines. Every change is written into the host's SubWindowState.
#include "video/image_window.h"

#include <opencv2/core.hpp>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "video/image_ops.h"
#include "video/text_draw.h"
#include "ui/interface_scale.h"

namespace {

// FLTK colour-map indices: 70 fills the hidden sub-window buttons and outlines the unselected
// sub-windows, while 69 outlines the selected one.
constexpr Fl_Color kHighlightColor = 70;
constexpr Fl_Color kSelectedColor = 69;
constexpr Fl_Font kButtonFont = FL_HELVETICA;
constexpr Fl_Fontsize kButtonFontSize = 14;
// A crop rectangle smaller than this on either side clears the crop instead.
constexpr int kMinCropSide = 2;

// A display scale that cannot map anything counts as 1.
cv::Point2d usable_scale(cv::Point2d scale) {
  // NaN, infinity, zero or a negative factor becomes 1, so the divisions in
  // sub_window_picture_point and Drag never divide by zero; (0, 2.5) becomes (1, 2.5).
  const auto axis = [](double v) { return std::isfinite(v) && v > 0 ? v : 1.0; };
  return cv::Point2d(axis(scale.x), axis(scale.y));
}

// The region of the scaled picture (w x h) that the crop fields select, as the drawing cuts it; an
// empty rectangle when there is no crop.
cv::Rect crop_region(const SubWindowState& s, int w, int h) {
  if (s.crop_w <= 0 || s.crop_h <= 0) return cv::Rect();
  // A negative crop origin starts at 0, and the width and height are cut at the picture's edge.
  // With w = 100, crop_x = 80 and crop_w = 50, the result is 20 wide. With crop_x = 120, cw is -20
  // and the region is empty.
  const int x = std::max(s.crop_x, 0), y = std::max(s.crop_y, 0);
  const long long cw = std::min<long long>(s.crop_w, static_cast<long long>(w) - x);
  const long long ch = std::min<long long>(s.crop_h, static_cast<long long>(h) - y);
  if (cw < 1 || ch < 1) return cv::Rect();
  return cv::Rect(x, y, static_cast<int>(cw), static_cast<int>(ch));
}

// Rounds a scaled size down and caps it at kMaxImageSide; NaN or anything below 1 gives 0. For
// example, 99.7 becomes 99 and 0.5 becomes 0.
int scaled_side(double v) { return std::isfinite(v) && v >= 1 ? static_cast<int>(std::min<double>(std::floor(v), kMaxImageSide)) : 0; }

cv::Point frame_place(const SubWindowState& s) {
  // A negative or NaN coordinate fails v > 0 and becomes 0, and a large one is capped at
  // kMaxImageSide.
  const auto coordinate = [](double v) { return v > 0 ? static_cast<int>(std::min<double>(v, kMaxImageSide)) : 0; };
  return cv::Point(coordinate(s.x), coordinate(s.y));
}

double wrap_degrees(double a) {
  // fmod keeps the sign, so -30 stays -30 here and becomes 330 below.
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360;
  // A tiny negative such as -1e-20 plus 360 rounds to exactly 360.0, so this keeps the result
  // within 0 up to but not including 360.
  return a >= 360 ? 0 : a;
}

// The references handed to one menu action. They live only for the call in Act, so `others` must
// outlive the context.
struct MenuContext {
  SubWindowHost& host;
  SubWindowState& s;
  int slot;
  const std::vector<cv::Rect2d>& others;
};

// Act matches `label` by its text, so each label names exactly one action.
struct MenuEntry {
  const char* label;
  std::function<void(MenuContext&)> act;
};

// Binds the side; zip and grow get the other sub-windows' frames and the host frame size when they
// run.
std::function<void(MenuContext&)> zip(SubWindowSide side) {
  return [side](MenuContext& c) { sub_window_zip(c.s, side, c.others, c.host.host_frame_size()); };
}
std::function<void(MenuContext&)> grow(SubWindowSide side) {
  return [side](MenuContext& c) { sub_window_grow(c.s, side, c.others, c.host.host_frame_size()); };
}

// The popup menu: one line per entry, in menu order.
const std::vector<MenuEntry>& menu_table() {
  // Built once, in menu order; MenuLabels copies the labels from here. The mode entries change
  // only what the next left-button drag does, "Hide" makes Place hide the group, and the toggles
  // flip between 0 and 1.
  static const std::vector<MenuEntry> table = {
      {"Move", [](MenuContext& c) { c.s.mode = kSubWindowMove; }},
      {"Resize", [](MenuContext& c) { c.s.mode = kSubWindowResize; }},
      {"Crop", [](MenuContext& c) { c.s.mode = kSubWindowCrop; }},
      {"Rotate", [](MenuContext& c) { c.s.mode = kSubWindowRotate; }},
      {"Restore", [](MenuContext& c) { sub_window_restore(c.s); }},
      {"Delete", [](MenuContext& c) { c.host.delete_sub_window(c.slot); }},
      {"Hide", [](MenuContext& c) { c.s.buttonize = 1; }},
      {"Zip Left", zip(SubWindowSide::kLeft)},
      {"Zip Right", zip(SubWindowSide::kRight)},
      {"Zip Up", zip(SubWindowSide::kUp)},
      {"Zip Down", zip(SubWindowSide::kDown)},
      {"Grow Left", grow(SubWindowSide::kLeft)},
      {"Grow Right", grow(SubWindowSide::kRight)},
      {"Grow Up", grow(SubWindowSide::kUp)},
      {"Grow Down", grow(SubWindowSide::kDown)},
      {"Toggle Frame", [](MenuContext& c) { c.s.frame = c.s.frame ? 0 : 1; }},
      {"Make Transparent", [](MenuContext& c) { c.s.overall_alpha = 0; }},
      {"Make Opaque", [](MenuContext& c) { c.s.overall_alpha = 1; }},
      {"Flip Horizontal", [](MenuContext& c) { c.s.flip_horizontal = c.s.flip_horizontal ? 0 : 1; }},
      {"Flip Vertical", [](MenuContext& c) { c.s.flip_vertical = c.s.flip_vertical ? 0 : 1; }},
      {"Fill Frame", [](MenuContext& c) { sub_window_fill_frame(c.s, c.host.host_frame_size()); }},
      {"MW Stacking Order", [](MenuContext& c) { c.s.wheel_mode = kWheelStacking; }},
      {"MW Transparency", [](MenuContext& c) { c.s.wheel_mode = kWheelTransparency; }},
      {"MW Rotate", [](MenuContext& c) { c.s.wheel_mode = kWheelRotate; }},
  };
  return table;
}

// The cursor shown when the pointer enters; any mode other than resize, crop and rotate shows the
// move cursor.
Fl_Cursor cursor_for(int mode) {
  switch (mode) {
    case kSubWindowResize: return FL_CURSOR_SE;
    case kSubWindowCrop: return FL_CURSOR_CROSS;
    case kSubWindowRotate: return FL_CURSOR_WE;
    default: return FL_CURSOR_MOVE;
  }
}

void set_cursor(Fl_Widget* w, Fl_Cursor c) {
  // The cursor belongs to the whole window, which is why FL_LEAVE puts the default back.
  Fl_Window* win = w->window();
  if (win && win->shown()) win->cursor(c);
}

}  // namespace

cv::Rect sub_window_frame_rect(const SubWindowState& s) {
  const int w = scaled_side(s.width), h = scaled_side(s.height);
  // A zero scaled size gives an empty rectangle, and the callers treat that as a sub-window that
  // is not drawn.
  if (w < 1 || h < 1) return cv::Rect();
  cv::Size size(w, h);
  const cv::Rect crop = crop_region(s, w, h);
  if (!crop.empty()) size = crop.size();
  // The canvas grows to the rotated rectangle's bounding box. For example, 100 x 50 at 90 degrees
  // becomes about 50 x 100, and cvRound absorbs the float error.
  if (std::isfinite(s.angle) && s.angle != 0) {
    // The rotated picture's canvas, as the drawing makes it.
    const cv::Rect2f box = cv::RotatedRect(cv::Point2f(), cv::Size2f(static_cast<float>(size.width), static_cast<float>(size.height)),
                                           static_cast<float>(s.angle))
                               .boundingRect2f();
    size = cv::Size(cvRound(box.width), cvRound(box.height));
  }
  return cv::Rect(frame_place(s), size);
}

cv::Rect sub_window_screen_rect(const SubWindowState& s, cv::Point2d origin, cv::Point2d scale) {
  const cv::Rect f = sub_window_frame_rect(s);
  scale = usable_scale(scale);
  const double x0 = origin.x + f.x * scale.x, y0 = origin.y + f.y * scale.y;
  const double x1 = origin.x + (f.x + f.width) * scale.x, y1 = origin.y + (f.y + f.height) * scale.y;
  // Both corners are rounded, not the size, so the edges land where the scaled frame puts them.
  // With origin (10, 20), scale 0.5 and frame x 101 and width 51, x0 is 60.5 (rounded to 61) and
  // x1 is 86, giving a width of 25.
  const int x = static_cast<int>(std::lround(x0)), y = static_cast<int>(std::lround(y0));
  return cv::Rect(x, y, std::max(1, static_cast<int>(std::lround(x1)) - x), std::max(1, static_cast<int>(std::lround(y1)) - y));
}

cv::Point2d sub_window_picture_point(const SubWindowState& s, cv::Point2d origin, cv::Point2d scale, int wx, int wy) {
  scale = usable_scale(scale);
  const cv::Point place = frame_place(s);
  // The inverse of the screen mapping, with the frame place taken off. With origin 0, scale 2,
  // place x 10 and crop x 30, window x 40 gives 40 / 2 - 10 + 30 = 40.
  cv::Point2d p((wx - origin.x) / scale.x - place.x, (wy - origin.y) / scale.y - place.y);
  const cv::Rect crop = crop_region(s, scaled_side(s.width), scaled_side(s.height));
  if (!crop.empty()) p += cv::Point2d(crop.x, crop.y);
  return p;
}

// ---------------------------------------------------------------------------------------------------

const std::vector<std::string>& ImageWindow::MenuLabels() {
  // Kept in a static vector that never changes, so the c_str pointers Popup hands to the menu
  // items stay valid.
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> out;
    for (const MenuEntry& e : menu_table()) out.emplace_back(e.label);
    return out;
  }();
  return labels;
}

ImageWindow::ImageWindow(SubWindowHost* host, int slot) : Fl_Group(0, 0, 1, 1), host_(host), slot_(slot) {
  // end() stops later widgets from being added inside this group, and Place moves it from the 1 x
  // 1 start onto its picture or hides it.
  end();
  box(FL_NO_BOX);
  Place();
}

ImageWindow::~ImageWindow() {
  // Clears the set's entry only if the set still points at this group. The set's destructor nulls
  // set_ before deleting, so the group never writes back into a set that is going away.
  if (set_ && slot_ >= 0 && slot_ < kSubWindowSlots && set_->windows_[slot_] == this) set_->windows_[slot_] = nullptr;
}

// Looked up through the host on every call, so a slot that was emptied or swapped is seen at once.
SubWindowState* ImageWindow::state() const { return host_ ? host_->sub_window(slot_) : nullptr; }

void ImageWindow::Place() {
  const SubWindowState* s = state();
  // An empty slot, a buttonized sub-window or a picture of zero size hides the group.
  const cv::Rect r = s && !s->buttonize && !sub_window_frame_rect(*s).empty()
                         ? sub_window_screen_rect(*s, host_->picture_origin(), host_->display_scale())
                         : cv::Rect();
  if (r.empty()) {
    if (visible()) hide();
    return;
  }
  // Resizes only on a real change.
  if (r.x != x() || r.y != y() || r.width != w() || r.height != h()) resize(r.x, r.y, r.width, r.height);
  if (!visible()) show();
}

std::vector<cv::Rect2d> ImageWindow::Others() const {
  std::vector<cv::Rect2d> out;
  for (int i = 0; i < kSubWindowSlots; ++i) {
    if (i == slot_) continue;
    const SubWindowState* o = host_->sub_window(i);
    // Uses the raw x, y, width and height of every other non-buttonized slot, not the cropped or
    // rotated frame rectangle.
    if (o && !o->buttonize) out.emplace_back(o->x, o->y, o->width, o->height);
  }
  return out;
}

bool ImageWindow::Act(const std::string& label) {
  SubWindowState* s = state();
  if (!s) return false;
  for (const MenuEntry& e : menu_table()) {
    if (label != e.label) continue;
    // Built before the context, which holds only a reference to it.
    const std::vector<cv::Rect2d> others = Others();
    MenuContext c{*host_, *s, slot_, others};
    e.act(c);
    // Runs after any entry, so Delete, Hide and mode changes all re-place the groups and redraw.
    Changed();
    return true;
  }
  return false;
}

void ImageWindow::Changed() {
  // With a set, Sync also makes groups for slots that became filled, such as after a swap; its
  // guard makes a nested call from inside Sync return at once.
  if (set_)
    set_->Sync();
  else
    Place();
  if (host_) host_->request_redraw();
}

void ImageWindow::Press(SubWindowState& s) {
  // Selects and records where the pointer and geometry began, because Drag computes every step
  // from these start values rather than adding increments.
  host_->select_sub_window(slot_);
  press_x_ = Fl::event_x();
  press_y_ = Fl::event_y();
  start_x_ = s.x;
  start_y_ = s.y;
  start_w_ = s.width;
  start_h_ = s.height;
  start_angle_ = s.angle;
  dragging_ = true;
  switch (s.mode) {
    case kSubWindowResize: {
      // Quarters of the group's screen size. With w() = 200, a press 150 pixels in counts as right
      // (150 >= 150). A press in both quarters, or in neither, drags the corner.
      const bool right = press_x_ - x() >= w() * 3 / 4, bottom = press_y_ - y() >= h() * 3 / 4;
      edge_ = right && !bottom ? DragEdge::kRight : bottom && !right ? DragEdge::kBottom : DragEdge::kCorner;
      s.transform = kTransformScale;
      break;
    }
    case kSubWindowCrop: {
      // The new rectangle is chosen over the whole scaled picture.
      const cv::Point2d p = sub_window_picture_point(s, host_->picture_origin(), host_->display_scale(), press_x_, press_y_);
      const int pw = scaled_side(s.width), ph = scaled_side(s.height);
      // Both corners start at the press, clamped to 0..pw, so the rectangle is empty until the
      // pointer moves.
      s.crop_x = s.trim_x = std::min(std::max(static_cast<int>(std::floor(p.x)), 0), pw);
      s.crop_y = s.trim_y = std::min(std::max(static_cast<int>(std::floor(p.y)), 0), ph);
      // Zero crop size shows the whole picture during the drag, so later pointer points need no
      // crop offset.
      s.crop_w = s.crop_h = 0;
      s.transform = kTransformCropDrag;
      break;
    }
    case kSubWindowRotate: s.transform = kTransformRotate; break;
    default: s.transform = kTransformMove; break;
  }
  Changed();
}

void ImageWindow::Drag(SubWindowState& s) {
  const cv::Point2d scale = usable_scale(host_->display_scale());
  // Screen pixels become frame units. At scale 2, a 30-pixel move is 15 frame pixels.
  const double dx = (Fl::event_x() - press_x_) / scale.x, dy = (Fl::event_y() - press_y_) / scale.y;
  switch (s.mode) {
    case kSubWindowResize:
      // Scales from the size at the press plus the drag, with Shift passed on as the proportional
      // flag.
      sub_window_drag_scale(s, edge_, start_w_ + dx, start_h_ + dy, (Fl::event_state() & FL_SHIFT) != 0,
                            host_->host_frame_size());
      break;
    case kSubWindowCrop: {
      const cv::Point2d p =
          sub_window_picture_point(s, host_->picture_origin(), host_->display_scale(), Fl::event_x(), Fl::event_y());
      // The far corner follows the pointer, clamped to the scaled picture.
      s.trim_x = std::min(std::max(static_cast<int>(std::floor(p.x)), 0), scaled_side(s.width));
      s.trim_y = std::min(std::max(static_cast<int>(std::floor(p.y)), 0), scaled_side(s.height));
      break;
    }
    // One degree per horizontal pixel from the start angle. A start of 350 dragged 20 pixels right
    // gives 370, which wraps to 10.
    case kSubWindowRotate: s.angle = wrap_degrees(start_angle_ + (Fl::event_x() - press_x_)); break;
    default:
      s.x = start_x_ + dx;
      s.y = start_y_ + dy;
      break;
  }
  // Place rather than Changed, because a drag changes no slots and needs no Sync.
  Place();
  host_->request_redraw();
}

void ImageWindow::Release(SubWindowState& s) {
  dragging_ = false;
  if (s.transform == kTransformCropDrag) {
    // Normalises the two corners. Crop (50, 40) and trim (20, 90) give x0 20, y0 40, w 30 and h
    // 50.
    const int x0 = std::min(s.crop_x, s.trim_x), y0 = std::min(s.crop_y, s.trim_y);
    const int w = std::abs(s.trim_x - s.crop_x), h = std::abs(s.trim_y - s.crop_y);
    if (w >= kMinCropSide && h >= kMinCropSide) {
      s.crop_x = x0;
      s.crop_y = y0;
      s.crop_w = w;
      s.crop_h = h;
    } else {
      // A rectangle under 2 pixels on either side clears the crop, so a plain click with no drag
      // removes it.
      s.crop_x = s.crop_y = s.crop_w = s.crop_h = 0;
    }
  }
  s.transform = kTransformNone;
  Changed();
}

void ImageWindow::Wheel(SubWindowState& s, bool up) {
  // A non-negative result names the slot to swap with. After the swap, Changed makes each group
  // follow whatever state its slot now holds.
  const int other = sub_window_wheel(s, up);
  if (other >= 0) host_->swap_sub_windows(slot_, other);
  Changed();
}

void ImageWindow::Popup() {
  const std::vector<std::string>& labels = MenuLabels();
  // The extra zero-filled item ends the FLTK menu array.
  std::vector<Fl_Menu_Item> items(labels.size() + 1, Fl_Menu_Item{});
  for (size_t i = 0; i < labels.size(); ++i) items[i].label(labels[i].c_str());
  const Fl_Menu_Item* chosen = items.front().popup(Fl::event_x(), Fl::event_y());
  // The chosen label goes back through Act, which finds the action by text.
  if (chosen && chosen->label()) Act(chosen->label());
}

int ImageWindow::handle(int event) {
  SubWindowState* s = state();
  // Without a state, the group behaves as a plain Fl_Group.
  if (!s) return Fl_Group::handle(event);
  switch (event) {
    case FL_PUSH:
      if (Fl::event_button() == FL_RIGHT_MOUSE) {
        // Selects before the menu, so entries act on the sub-window that was clicked.
        host_->select_sub_window(slot_);
        Popup();
        return 1;
      }
      // Other buttons return 0 and pass to the widgets underneath.
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      Press(*s);
      return 1;
    case FL_DRAG:
      // Drag and release events are taken even when no press started here, so they do not reach
      // the main window.
      if (dragging_) Drag(*s);
      return 1;
    case FL_RELEASE:
      if (dragging_) Release(*s);
      return 1;
    case FL_MOUSEWHEEL:
      if (Fl::event_dy() == 0) return 0;
      // A negative dy counts as wheel up.
      Wheel(*s, Fl::event_dy() < 0);
      return 1;
    case FL_ENTER:
      // Returning 1 on FL_ENTER makes FLTK send this group the FL_MOVE and FL_LEAVE events that
      // follow.
      set_cursor(this, cursor_for(s->mode));
      return 1;
    case FL_LEAVE:
      set_cursor(this, FL_CURSOR_DEFAULT);
      return 1;
    case FL_MOVE: return 1;
    default: return Fl_Group::handle(event);
  }
}

// The picture is part of the host frame the main window shows; the group itself draws nothing.
void ImageWindow::draw() {}

// ---------------------------------------------------------------------------------------------------

ImageWindowSet::ImageWindowSet(Fl_Group* parent, SubWindowHost* host) : host_(host), anchor_(parent) {}

ImageWindowSet::~ImageWindowSet() {
  // set_ is cleared first so the destructor does not write into the array being walked.
  for (ImageWindow*& w : windows_) {
    if (!w) continue;
    w->set_ = nullptr;
    delete w;
    w = nullptr;
  }
}

ImageWindow* ImageWindowSet::at(int slot) const {
  // An out-of-range slot gives null.
  return slot >= 0 && slot < kSubWindowSlots ? windows_[slot] : nullptr;
}

void ImageWindowSet::Sync() {
  // A nested Sync returns at once, so a call made while placing groups does nothing.
  if (syncing_ || !host_) return;
  syncing_ = true;
  for (int i = 0; i < kSubWindowSlots; ++i) {
    // Makes groups only for filled slots that lack one and never deletes any; groups of emptied
    // slots are hidden by Place.
    if (windows_[i] || !host_->sub_window(i)) continue;
    windows_[i] = ChildAnchor::MakeDetached<ImageWindow>(host_, i);
    windows_[i]->set_ = this;
  }
  // Re-orders all groups above the anchor in slot order before placing them.
  anchor_.KeepAfter(windows_);
  for (ImageWindow* w : windows_)
    if (w) w->Place();
  syncing_ = false;
}

// ---------------------------------------------------------------------------------------------------

void place_sub_window_buttons(SubWindowHost& host, cv::Size window) {
  std::vector<SubWindowState*> hidden;
  std::vector<std::string> labels;
  for (int i = 0; i < kSubWindowSlots; ++i) {
    SubWindowState* s = host.sub_window(i);
    if (!s || !s->buttonize) continue;
    hidden.push_back(s);
    labels.push_back(host.source_label(s->source_id));
  }
  if (hidden.empty()) return;
  // The font is set before measuring, so fl_width and fl_height measure the text in the button
  // font.
  fl_font(kButtonFont, ui_px(kButtonFontSize));
  const std::vector<cv::Rect> places = layout_sub_window_buttons(labels, window, [](const std::string& text) {
    return cv::Size(static_cast<int>(std::ceil(fl_width(text.c_str()))), fl_height());
  });
  for (size_t i = 0; i < hidden.size(); ++i) {
    const cv::Rect& r = places[i];
    hidden[i]->buttonized_x = r.x;
    hidden[i]->buttonized_y = r.y;
    // A negative x marks a button that did not fit; its size is stored as -1.
    hidden[i]->buttonized_w = r.x < 0 ? -1 : r.width;
    hidden[i]->buttonized_h = r.x < 0 ? -1 : r.height;
  }
}

void draw_sub_window_buttons(SubWindowHost& host, cv::Size window) {
  // Laid out again on every draw, so the buttons follow the window size.
  place_sub_window_buttons(host, window);
  fl_font(kButtonFont, ui_px(kButtonFontSize));
  for (int i = 0; i < kSubWindowSlots; ++i) {
    const SubWindowState* s = host.sub_window(i);
    if (!s || !s->buttonize || s->buttonized_x < 0 || s->buttonized_w <= 0) continue;
    fl_color(kHighlightColor);
    fl_rectf(s->buttonized_x, s->buttonized_y, s->buttonized_w, s->buttonized_h);
    fl_color(FL_BLACK);
    fl_rect(s->buttonized_x, s->buttonized_y, s->buttonized_w, s->buttonized_h);
    // The text baseline sits 2 scaled pixels plus the font descent above the button's bottom, and
    // 4 scaled pixels in from its left.
    fl_draw(host.source_label(s->source_id).c_str(), s->buttonized_x + ui_px(4),
            s->buttonized_y + s->buttonized_h - ui_px(2) - fl_descent());
  }
}

bool press_sub_window_button(SubWindowHost& host, int x, int y) {
  // The last laid-out button is the one on top where places could meet.
  for (int i = kSubWindowSlots - 1; i >= 0; --i) {
    SubWindowState* s = host.sub_window(i);
    // Skips unplaced buttons and buttonized slots.
    if (!s || !s->buttonize || s->buttonized_x < 0 || s->buttonized_y < 0) continue;
    if (!cv::Rect(s->buttonized_x, s->buttonized_y, s->buttonized_w, s->buttonized_h).contains(cv::Point(x, y))) continue;
    // Clearing buttonize shows the picture again; the flag makes the main window ignore the
    // release that follows.
    s->buttonize = 0;
    host.set_image_window_button(true);
    host.request_redraw();
    return true;
  }
  return false;
}

void draw_sub_window_highlights(SubWindowHost& host) {
  const int selected = host.selected_sub_window();
  fl_color(kHighlightColor);
  for (int i = 0; i < kSubWindowSlots; ++i) {
    SubWindowState* s = host.sub_window(i);
    // The selected slot is skipped here and outlined by draw_selected_sub_window_outline; skipped
    // states keep their previous highlight.
    if (!s || s->buttonize || i == selected || sub_window_frame_rect(*s).empty()) continue;
    s->highlight = sub_window_screen_rect(*s, host.picture_origin(), host.display_scale());
    fl_rect(s->highlight.x, s->highlight.y, s->highlight.width, s->highlight.height);
  }
}

void draw_selected_sub_window_outline(SubWindowHost& host) {
  // With no selection the slot is -1, and the host returns null for it.
  const SubWindowState* s = host.sub_window(host.selected_sub_window());
  if (!s || sub_window_frame_rect(*s).empty()) return;
  const cv::Rect r = sub_window_screen_rect(*s, host.picture_origin(), host.display_scale());
  fl_color(kSelectedColor);
  fl_rect(r.x, r.y, r.width, r.height);
}

void draw_crop_drag_rectangle(cairo_t* cr, const SubWindowState& s) {
  // A null context, a context in an error state, or a sub-window with no crop drag in progress
  // draws nothing.
  if (!cr || s.transform != kTransformCropDrag || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
  const cv::Point place = frame_place(s);
  // The corners are normalised as Release does, and offset by the frame place because the
  // rectangle is drawn in host frame coordinates.
  const int x0 = std::min(s.crop_x, s.trim_x), y0 = std::min(s.crop_y, s.trim_y);
  const int w = std::abs(s.trim_x - s.crop_x), h = std::abs(s.trim_y - s.crop_y);
  // Saving and restoring the state keeps the cleared dash, the line width and the colour from
  // leaking into later drawing.
  cairo_save(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_line_width(cr, 2);
  my_cairo_set_source_rgba(cr, 255, 255, 128, 255);
  cairo_rectangle(cr, place.x + x0, place.y + y0, w, h);
  cairo_stroke(cr);
  cairo_restore(cr);
}
