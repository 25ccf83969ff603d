// The quick text input: keeps the settings' text equal to its value, and draws the settings through
// the pure quick text drawer at the place the widget covers.
#include "video/quick_text.h"

#include <FL/Fl.H>

#include <algorithm>
#include <cstring>

QuickText::QuickText(int x, int y, int w, int h, QuickTextSettings* settings) : Fl_Multiline_Input(x, y, w, h) {
  box(FL_NO_BOX);
  when(FL_WHEN_CHANGED);
  callback([](Fl_Widget* w, void*) {
    auto* self = static_cast<QuickText*>(w);
    self->take_value();
    if (self->on_change_) self->on_change_();
  });
  set_settings(settings);
}

void QuickText::set_settings(QuickTextSettings* settings) {
  settings_ = settings;
  reflect();
}

void QuickText::reflect() {
  if (!settings_) return;
  // The invisible input lays out its text like the drawn one, so that pointer clicks place the
  // insertion point near the character under the pointer.
  textfont(FL_HELVETICA + (settings_->bold ? FL_BOLD : 0) + (settings_->italic ? FL_ITALIC : 0));
  textsize(std::clamp(settings_->size, 1, kMaxTextSize));
  if (settings_->text.size() != static_cast<size_t>(size()) ||
      std::memcmp(settings_->text.data(), value(), settings_->text.size()) != 0)
    value(settings_->text.data(), static_cast<int>(settings_->text.size()));
}

void QuickText::take_value() {
  if (!settings_) return;
  if (settings_->text.size() != static_cast<size_t>(size()) ||
      std::memcmp(settings_->text.data(), value(), settings_->text.size()) != 0)
    settings_->text.assign(value(), static_cast<size_t>(size()));
}

int QuickText::handle(int event) {
  const int handled = Fl_Multiline_Input::handle(event);
  // Edits that raise no callback (a changed "when") still reach the settings.
  take_value();
  return handled;
}

int QuickText::cursor_index() const {
  if (Fl::focus() != this) return -1;
  return quick_text_character_index(std::string(value(), static_cast<size_t>(size())), position());
}

TextDrawResult QuickText::Draw(cv::Mat& frame, cairo_t* cr, int origin_x, int origin_y) {
  TextEnvironment environment;
  environment.frame = &frame;
  return Draw(cr, origin_x, origin_y, ExpandContext::Now(), environment);
}

TextDrawResult QuickText::Draw(cairo_t* cr, int origin_x, int origin_y, const ExpandContext& context,
                               TextEnvironment& environment) {
  if (!settings_ || !cr) return TextDrawResult{};
  reflect();  // the edit window may have changed the text since the last frame
  return draw_quick_text(cr, *settings_, x() - origin_x, y() - origin_y, cursor_index(), context, environment);
}
