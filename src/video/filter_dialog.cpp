// The filter window draws its own title box and sliders rather than using FLTK widgets: the rows are
// only 10 pixels high and read their ranges straight from the filter table.
// The filter table brings OpenCV, which must come before FLTK and X11.
#include "video/filters.h"

#include "video/filter_dialog.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/palette.h"
#include "ui/interface_scale.h"

// The descriptor the window keeps a reference to lives inside filter_table(), which is built once
// and kept for the rest of the program.
FilterDialog* FilterDialog::make(int x, int y, const std::string& name, Lookup lookup) {
  const FilterDescriptor* d = find_filter(name);
  if (!d) return nullptr;
  return new FilterDialog(x, y, *d, std::move(lookup));
}

FilterDialog* FilterDialog::make(int x, int y, FilterParams* params) {
  if (!params) return nullptr;
  // The lookup holds the raw pointer, so it must stay valid for as long as the window can ask for
  // it.
  return make(x, y, params->name, [params] { return params; });
}

FilterDialog::FilterDialog(int x, int y, const FilterDescriptor& descriptor, Lookup lookup)
    : DragWindow(x, y, ui_px(kFilterWindowWidth), ui_px(descriptor.height)), descriptor_(descriptor), lookup_(std::move(lookup)) {
  end();
  // Rows start 2 pixels below the title box and take kRowHeight each; the option row goes before
  // slider option_row, or after the last slider when option_row equals slider_count (Threshold:
  // two sliders, then Type). Tops are stored already scaled by ui_px.
  int top = kTitleHeight + 2;
  for (int i = 0; i <= descriptor.slider_count; ++i) {
    if (descriptor.options != FilterOptions::kNone && descriptor.option_row == i) {
      rows_.push_back({true, -1, ui_px(top)});  // in pixels, as drawn
      top += kRowHeight;
    }
    if (i < descriptor.slider_count) {
      rows_.push_back({false, i, ui_px(top)});
      top += kRowHeight;
    }
  }
}

FilterParams* FilterDialog::params() const {
  FilterParams* p = lookup_ ? lookup_() : nullptr;
  // Parameters that now belong to a different filter, as when the owner has replaced the entry,
  // count as gone.
  return p && p->name == descriptor_.name ? p : nullptr;
}

const char* FilterDialog::filter_name() const { return descriptor_.name; }

void FilterDialog::set_lookup(Lookup lookup) {
  lookup_ = std::move(lookup);
  redraw();
}

int FilterDialog::slider_top(int i) const {
  for (const Row& r : rows_)
    if (!r.option && r.slider == i) return r.top + ui_px(kRowHeight) - ui_px(kSliderHeight);
  return -1;
}

int FilterDialog::option_top() const {
  for (const Row& r : rows_)
    if (r.option) return r.top;
  return -1;
}

void FilterDialog::changed() {
  redraw();
  if (on_change_) on_change_();
}

void FilterDialog::set_from_pointer(int slider, int x) {
  const FilterSlider& s = descriptor_.sliders[slider];
  const int span = w() - 2 * ui_px(kMargin);
  // Pointer position as a fraction of the bar: in the unscaled 100-pixel window the span is 80, so
  // x = 50 gives 0.5, and Threshold's 0..255 range then gives 127.5, kept unrounded.
  double t = span > 0 ? static_cast<double>(x - ui_px(kMargin)) / span : 0;
  t = std::clamp(t, 0.0, 1.0);
  FilterParams* const current = params();
  if (!current) return;
  current->p[slider] = s.min + t * (s.max - s.min);
  changed();
}

int FilterDialog::handle(int event) {
  FilterParams* const current = params();
  // With the parameters gone, every event goes to DragWindow, so the window can still be moved.
  if (!current) return DragWindow::handle(event);
  const int ex = Fl::event_x(), ey = Fl::event_y();
  switch (event) {
    case FL_PUSH:
      // A press in the top kToggleHeight pixels flips the disabled flag; the rest of the title box
      // falls through to moving the window.
      if (ey < ui_px(kToggleHeight)) {
        current->disabled = current->disabled ? 0 : 1;
        changed();
        return 1;
      }
      for (const Row& r : rows_) {
        if (r.option) {
          if (ey >= r.top && ey < r.top + ui_px(kRowHeight)) {
            const int count = static_cast<int>(current->options.size());
            // Each click steps to the next option and wraps: with 5 options, mode 4 becomes 0;
            // with no options, or a negative result, the mode becomes 0.
            current->mode = count > 0 ? (current->mode + 1) % count : 0;
            if (current->mode < 0) current->mode = 0;
            changed();
            return 1;
          }
          continue;
        }
        const int bar = r.top + ui_px(kRowHeight) - ui_px(kSliderHeight);
        // Only the bar itself, between the margins, starts a drag; dragging_ then routes FL_DRAG
        // here until FL_RELEASE clears it.
        if (ey >= bar && ey < bar + ui_px(kSliderHeight) && ex >= ui_px(kMargin) && ex <= w() - ui_px(kMargin)) {
          dragging_ = r.slider;
          set_from_pointer(r.slider, ex);
          return 1;
        }
      }
      return DragWindow::handle(event);  // the background: moves the window
    case FL_DRAG:
      if (dragging_ < 0) return DragWindow::handle(event);
      set_from_pointer(dragging_, ex);
      return 1;
    case FL_RELEASE:
      if (dragging_ < 0) return DragWindow::handle(event);
      dragging_ = -1;
      return 1;
    default: return DragWindow::handle(event);
  }
}

void FilterDialog::draw() {
  fl_rectf(0, 0, w(), h(), static_cast<Fl_Color>(kSlotDarkGray));
  const FilterParams* const current = params();
  // The title box turns gray while the filter is switched off.
  const bool off = current && current->disabled;
  fl_rectf(0, 0, w(), ui_px(kTitleHeight), static_cast<Fl_Color>(off ? kSlotGray : kSlotBackground));
  fl_font(FL_HELVETICA, ui_px(10));
  fl_color(static_cast<Fl_Color>(kSlotForeground));
  fl_draw(descriptor_.name, 0, 0, w(), ui_px(kTitleHeight), FL_ALIGN_CENTER);
  // With the parameters gone, only the title is drawn.
  if (!current) return;
  char text[64];
  for (const Row& r : rows_) {
    fl_color(static_cast<Fl_Color>(kSlotForeground));
    if (r.option) {
      const int count = static_cast<int>(current->options.size());
      // A mode outside the option list shows as "-".
      const bool valid = current->mode >= 0 && current->mode < count;
      fl_draw(descriptor_.option_label, ui_px(kMargin), r.top, w() - 2 * ui_px(kMargin), ui_px(kSliderHeight), FL_ALIGN_LEFT);
      fl_rectf(ui_px(kMargin), r.top + ui_px(kSliderHeight), w() - 2 * ui_px(kMargin), ui_px(kSliderHeight), static_cast<Fl_Color>(kSlotBackground));
      fl_color(static_cast<Fl_Color>(kSlotForeground));
      fl_draw(valid ? current->options[current->mode].c_str() : "-", ui_px(kMargin), r.top + ui_px(kSliderHeight), w() - 2 * ui_px(kMargin),
              ui_px(kSliderHeight), FL_ALIGN_CENTER | FL_ALIGN_CLIP);
      continue;
    }
    const FilterSlider& s = descriptor_.sliders[r.slider];
    const double v = current->p[r.slider];
    fl_draw(s.label, ui_px(kMargin), r.top, w() - 2 * ui_px(kMargin), ui_px(kSliderHeight), FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    // Label at the left and value at the right share the line above the bar; %.3g keeps the value
    // short, so 127.5 shows as 128.
    std::snprintf(text, sizeof text, "%.3g", v);
    fl_draw(text, ui_px(kMargin), r.top, w() - 2 * ui_px(kMargin), ui_px(kSliderHeight), FL_ALIGN_RIGHT);
    const int bar = r.top + ui_px(kRowHeight) - ui_px(kSliderHeight), span = w() - 2 * ui_px(kMargin);
    fl_rectf(ui_px(kMargin), bar, span, ui_px(kSliderHeight), static_cast<Fl_Color>(kSlotSecondaryGray));
    // The filled length is the value's place in its range, held to 0..span; a NaN value or an
    // empty range draws no fill. With span 80, the value 0.25 in 0..1 fills 20 pixels.
    double t = s.max > s.min ? (v - s.min) / (s.max - s.min) : 0;
    if (!std::isfinite(t)) t = 0;
    const int filled = static_cast<int>(std::clamp(t, 0.0, 1.0) * span);
    if (filled > 0) fl_rectf(ui_px(kMargin), bar, filled, ui_px(kSliderHeight), static_cast<Fl_Color>(kSlotHighlight));
  }
}
