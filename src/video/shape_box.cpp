// Shape boxes: pointer drags and the popup menu written into the host's ShapeRectangle, the colour and
// thickness questions asked through the host so that tests can answer them.
#include "video/shape_box.h"

#include <opencv2/core.hpp>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "common/numbers.h"
#include "ui/color_chooser.h"

namespace {

constexpr Fl_Color kHighlightColor = 70;

// An axis that is zero, negative, NaN or infinite counts as 1, so screen rectangles and drag
// distances never divide by zero or go infinite.
cv::Point2d usable_scale(cv::Point2d scale) {
  const auto axis = [](double v) { return std::isfinite(v) && v > 0 ? v : 1.0; };
  return cv::Point2d(axis(scale.x), axis(scale.y));
}

// Mode refers to the box's own mode, so the Move and Resize entries change how later drags act.
struct ShapeMenuContext {
  ShapeHost& host;
  ShapeRectangle& s;
  int index;
  int& mode;
};

struct ShapeMenuEntry {
  const char* label;
  // Whether the menu offers the entry for the shape as it is; null = always.
  bool (*offered)(const ShapeRectangle&);
  std::function<void(ShapeMenuContext&)> act;
};

// Built once on first use; the order of the entries is the order of the popup menu.
const std::vector<ShapeMenuEntry>& menu_table() {
  static const std::vector<ShapeMenuEntry> table = {
      {"Move", nullptr, [](ShapeMenuContext& c) { c.mode = ShapeBox::kMove; }},
      {"Resize", nullptr, [](ShapeMenuContext& c) { c.mode = ShapeBox::kResize; }},
      {"Remove", nullptr, [](ShapeMenuContext& c) { c.host.remove_shape(c.index); }},
      {"Up a Layer", nullptr, [](ShapeMenuContext& c) { c.s.layer = std::min(c.s.layer + 1, kShapeLayers - 1); }},
      {"Down a Layer", nullptr, [](ShapeMenuContext& c) { c.s.layer = std::max(c.s.layer - 1, 0); }},
      {"Hide", nullptr, [](ShapeMenuContext& c) { c.s.hidden = true; }},
      {"Set Line Thickness", nullptr,
       [](ShapeMenuContext& c) {
         int t = c.s.thickness;
         // The thickness changes only when the host answered with a value of at least 1; a
         // cancelled question or 0 keeps the old one.
         if (c.host.ask_thickness(t) && t >= 1) c.s.thickness = t;
       }},
      {"Set Line Color", nullptr,
       [](ShapeMenuContext& c) { c.host.choose_color("Line Color", c.s.line_r, c.s.line_g, c.s.line_b, c.s.line_a); }},
      {"Set Fill Color", nullptr,
       [](ShapeMenuContext& c) { c.host.choose_color("Fill Color", c.s.fill_r, c.s.fill_g, c.s.fill_b, c.s.fill_a); }},
      {"Set Hollow", [](const ShapeRectangle& s) { return s.filled; }, [](ShapeMenuContext& c) { c.s.filled = false; }},
      {"Set Filled", [](const ShapeRectangle& s) { return !s.filled; }, [](ShapeMenuContext& c) { c.s.filled = true; }},
      {"Set to Draw", [](const ShapeRectangle& s) { return s.erase; }, [](ShapeMenuContext& c) { c.s.erase = false; }},
      {"Set to Erase", [](const ShapeRectangle& s) { return !s.erase; }, [](ShapeMenuContext& c) { c.s.erase = true; }},
  };
  return table;
}

bool on_screen(ShapeHost& host, const ShapeRectangle* s) {
  // A shape is drawn over only when it exists, is not hidden and belongs to the source now shown.
  return s && !s->hidden && s->host_id == host.shown_source_id();
}

}  // namespace

void ShapeHost::choose_color(const char* title, int& r, int& g, int& b, int& a) { my_color_chooser(title, r, g, b, a); }

bool ShapeHost::ask_thickness(int& thickness) {
  const std::string current = std::to_string(thickness);
  // Fl_input returns null when the question is cancelled; otherwise parse_int's result is stored,
  // whatever its value.
  const char* answer = fl_input("Line Thickness", current.c_str());
  if (!answer) return false;
  thickness = parse_int(answer);
  return true;
}

cv::Rect shape_screen_rect(const ShapeRectangle& s, cv::Point2d origin, cv::Point2d scale) {
  scale = usable_scale(scale);
  const double x0 = origin.x + s.x * scale.x, y0 = origin.y + s.y * scale.y;
  const double x1 = origin.x + (static_cast<double>(s.x) + s.w) * scale.x;
  const double y1 = origin.y + (static_cast<double>(s.y) + s.h) * scale.y;
  const int x = static_cast<int>(std::lround(x0)), y = static_cast<int>(std::lround(y0));
  return cv::Rect(x, y, std::max(1, static_cast<int>(std::lround(x1)) - x), std::max(1, static_cast<int>(std::lround(y1)) - y));
}

// ---------------------------------------------------------------------------------------------------

ShapeBox::ShapeBox(ShapeHost* host, int index) : Fl_Box(0, 0, 1, 1), host_(host), index_(index) {
  box(FL_NO_BOX);
  Place();
}

ShapeBox::~ShapeBox() {
  // The box removes itself from its set so the set never deletes it a second time.
  if (!set_) return;
  for (ShapeBox*& b : set_->boxes_)
    if (b == this) b = nullptr;
}

ShapeRectangle* ShapeBox::shape() const { return host_ ? host_->shape(index_) : nullptr; }

std::vector<std::string> ShapeBox::MenuLabels() const {
  std::vector<std::string> out;
  const ShapeRectangle* s = shape();
  if (!s) return out;
  for (const ShapeMenuEntry& e : menu_table())
    if (!e.offered || e.offered(*s)) out.emplace_back(e.label);
  return out;
}

bool ShapeBox::Act(const std::string& label) {
  ShapeRectangle* s = shape();
  if (!s) return false;
  for (const ShapeMenuEntry& e : menu_table()) {
    // Entries not offered for the shape as it is now are passed over, so Act("Set Filled") on a
    // filled shape returns false.
    if (label != e.label || (e.offered && !e.offered(*s))) continue;
    ShapeMenuContext c{*host_, *s, index_, mode_};
    e.act(c);
    Changed();
    return true;
  }
  return false;
}

void ShapeBox::Place() {
  const ShapeRectangle* s = shape();
  // Boxes of missing, hidden or other sources' shapes are hidden rather than deleted, so they come
  // back when the shape is shown again.
  if (!host_ || !on_screen(*host_, s)) {
    if (visible()) hide();
    return;
  }
  const cv::Rect r = shape_screen_rect(*s, host_->picture_origin(), host_->display_scale());
  // The box is only resized when the rectangle differs, sparing a resize on every placement.
  if (r.x != x() || r.y != y() || r.width != w() || r.height != h()) resize(r.x, r.y, r.width, r.height);
  if (!visible()) show();
}

void ShapeBox::Changed() {
  // With a set, Sync places every box and makes any missing ones; a lone box places just itself.
  if (set_)
    set_->Sync();
  else
    Place();
  if (host_) host_->request_redraw();
}

int ShapeBox::handle(int event) {
  ShapeRectangle* s = shape();
  if (!s) return Fl_Box::handle(event);
  switch (event) {
    case FL_ENTER:
      s->highlighted = true;
      host_->request_redraw();
      return 1;
    case FL_LEAVE:
      s->highlighted = false;
      host_->request_redraw();
      return 1;
    case FL_MOVE: return 1;
    case FL_PUSH:
      if (Fl::event_button() == FL_RIGHT_MOUSE) {
        const std::vector<std::string> labels = MenuLabels();
        // Items holds one extra zeroed entry that ends the FLTK menu array; the items only point
        // into labels' strings, which live until after the popup.
        std::vector<Fl_Menu_Item> items(labels.size() + 1, Fl_Menu_Item{});
        for (size_t i = 0; i < labels.size(); ++i) items[i].label(labels[i].c_str());
        const Fl_Menu_Item* chosen = items.front().popup(Fl::event_x(), Fl::event_y());
        if (chosen && chosen->label()) Act(chosen->label());
        return 1;
      }
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      // The press point and the shape's starting geometry are kept, so each drag is computed from
      // the start and rounding errors do not pile up.
      press_x_ = Fl::event_x();
      press_y_ = Fl::event_y();
      start_x_ = s->x;
      start_y_ = s->y;
      start_w_ = s->w;
      start_h_ = s->h;
      dragging_ = true;
      return 1;
    case FL_DRAG: {
      if (!dragging_) return 1;
      const cv::Point2d scale = usable_scale(host_->display_scale());
      // Screen movement is divided by the display scale to get picture units: at scale 2 a 7-pixel
      // drag moves lround(3.5) = 4.
      const int dx = static_cast<int>(std::lround((Fl::event_x() - press_x_) / scale.x));
      const int dy = static_cast<int>(std::lround((Fl::event_y() - press_y_) / scale.y));
      if (mode_ == kResize) {
        // Resizing keeps both sides at least 1, however far the pointer goes back.
        s->w = std::max(1, start_w_ + dx);
        s->h = std::max(1, start_h_ + dy);
      } else {
        s->x = start_x_ + dx;
        s->y = start_y_ + dy;
      }
      Place();
      host_->request_redraw();
      return 1;
    }
    case FL_RELEASE:
      dragging_ = false;
      return 1;
    default: return Fl_Box::handle(event);
  }
}

void ShapeBox::draw() {
  const ShapeRectangle* s = shape();
  // Only the highlight is drawn; the shape itself appears in the picture.
  if (!s || !s->highlighted) return;
  fl_color(kHighlightColor);
  fl_rect(x(), y(), w(), h());
}

// ---------------------------------------------------------------------------------------------------

ShapeBoxSet::ShapeBoxSet(Fl_Group* parent, ShapeHost* host) : host_(host), anchor_(parent) {}

ShapeBoxSet::~ShapeBoxSet() {
  // The vector is swapped out first and each box's set_ cleared, so a box's destructor never walks
  // boxes_ while it is being freed.
  std::vector<ShapeBox*> boxes;
  boxes.swap(boxes_);
  for (ShapeBox* b : boxes) {
    if (!b) continue;
    b->set_ = nullptr;
    delete b;
  }
}

ShapeBox* ShapeBoxSet::at(int index) const {
  return index >= 0 && index < static_cast<int>(boxes_.size()) ? boxes_[index] : nullptr;
}

void ShapeBoxSet::Sync() {
  // A call made while a Sync is running returns at once.
  if (syncing_ || !host_) return;
  syncing_ = true;
  // The count is kept within 0..kMaxShapes; boxes are only ever added, and boxes past a reduced
  // count are placed too, which hides those without a shape.
  const int count = std::min(std::max(host_->shape_count(), 0), kMaxShapes);
  if (static_cast<int>(boxes_.size()) < count) boxes_.resize(count, nullptr);
  for (int i = 0; i < count; ++i) {
    if (boxes_[i]) continue;
    boxes_[i] = ChildAnchor::MakeDetached<ShapeBox>(host_, i);
    boxes_[i]->set_ = this;
  }
  anchor_.KeepAfter(boxes_);
  for (ShapeBox* b : boxes_)
    if (b) b->Place();
  syncing_ = false;
}

// ---------------------------------------------------------------------------------------------------

void draw_shape_highlights(ShapeHost& host) {
  fl_color(kHighlightColor);
  // A negative shape count draws nothing, since the loop then does not run.
  const int count = std::min(host.shape_count(), kMaxShapes);
  for (int i = 0; i < count; ++i) {
    const ShapeRectangle* s = host.shape(i);
    if (!on_screen(host, s) || !s->highlighted) continue;
    const cv::Rect r = shape_screen_rect(*s, host.picture_origin(), host.display_scale());
    fl_rect(r.x, r.y, r.width, r.height);
  }
}
