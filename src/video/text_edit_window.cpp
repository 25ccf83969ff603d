// The quick text editor. Each widget writes only its own field of the settings when the operator
// changes it, so the window can be opened on any text command without resetting the others.
#include "video/text_edit_window.h"
#include "video/text_draw.h"
#include "ui/my_button.h"
#include "ui/my_slider.h"
#include "ui/scale_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Value_Slider.H>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <set>

namespace {

// The families the toolkit finds, once each; its names carry a style letter first (" ", "B", "I",
// "P"), and a family of only bold or italic faces is listed too.
std::vector<std::string> system_font_families() {
  // Fl::set_fonts(nullptr) has the toolkit load every font it can find and returns how many there
  // are, so indexes 0 to count - 1 are valid for get_font.
  const int count = Fl::set_fonts(nullptr);
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (int i = 0; i < count; ++i) {
    const char* raw = Fl::get_font(static_cast<Fl_Font>(i));
    if (!raw || std::strlen(raw) < 2) continue;
    std::string family(raw + 1);
    // Dropping the style letter makes " Sans" and "BSans" the same family; the set keeps the first
    // sighting, so the list follows the toolkit's order.
    if (seen.insert(family).second) names.push_back(family);
  }
  return names;
}

// Case-insensitive byte comparison, so a saved face "arial" still finds the listed "Arial"; names
// of different lengths never match.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Fl_Value_Slider* slider(int y, const char* label, double low, double high, double value) {
  // x 70 leaves room for the label drawn on the left; step 1 keeps every value a whole number.
  auto* s = new MySlider(70, y, 320, 22, label, value);
  s->type(FL_HOR_NICE_SLIDER);
  s->align(FL_ALIGN_LEFT);
  s->bounds(low, high);
  s->step(1);
  s->value(value);
  return s;
}

}  // namespace

TextEditWindow::TextEditWindow() : DragWindow(kWidth, kHeight, "Edit Text") {
  font_list = new Fl_Hold_Browser(10, 10, 380, 160);
  // Line i + 1 of the browser shows font_names_[i]; reflect and apply convert between the two with
  // that offset.
  font_names_ = system_font_families();
  for (const std::string& name : font_names_) font_list->add(name.c_str());

  size_slider = slider(180, "Size", 1, kMaxTextSize, 72);
  red_slider = slider(210, "Red", 0, 255, 255);
  green_slider = slider(240, "Green", 0, 255, 255);
  blue_slider = slider(270, "Blue", 0, 255, 255);
  alpha_slider = slider(300, "Alpha", 0, 255, 255);
  italic_button = new Fl_Check_Button(10, 330, 110, 25, "Italic");
  bold_button = new Fl_Check_Button(140, 330, 110, 25, "Bold");
  outline_button = new Fl_Check_Button(270, 330, 110, 25, "Outline");

  text_input = new Fl_Multiline_Input(10, 380, 380, 40, "Initial Text");
  text_input->align(FL_ALIGN_TOP_LEFT);
  // FL_WHEN_CHANGED writes the text to the settings on each keystroke, not only when focus leaves.
  text_input->when(FL_WHEN_CHANGED);

  // The callback finds this object through w->window(), the window holding the widget; apply then
  // decides from the widget which single field to write.
  auto apply_cb = [](Fl_Widget* w, void*) { static_cast<TextEditWindow*>(w->window())->apply(w); };
  for (Fl_Widget* w : std::initializer_list<Fl_Widget*>{font_list, size_slider, red_slider, green_slider, blue_slider,
                                                        alpha_slider, italic_button, bold_button, outline_button,
                                                        text_input})
    w->callback(apply_cb);

  done_button = new MyButton(300, 428, 90, 25, "Done");
  done_button->callback([](Fl_Widget* w, void*) { w->window()->hide(); });
  end();
  scale_widget_tree(this);
}

void TextEditWindow::set_settings(QuickTextSettings* settings) {
  // With null settings reflect returns at once and the widgets keep their previous values.
  settings_ = settings;
  reflect();
}

void TextEditWindow::reflect() {
  if (!settings_) return;
  const QuickTextSettings& s = *settings_;
  int line = 0;
  // The first name matching the face case-insensitively wins; line stays 0 when none does.
  for (size_t i = 0; i < font_names_.size() && !line; ++i)
    if (same_name(font_names_[i], s.face)) line = static_cast<int>(i) + 1;
  if (line) {
    font_list->value(line);
    font_list->middleline(line);
  } else {
    // A face not among the system families leaves no line selected, but s.face itself is left as
    // it is.
    font_list->deselect();
  }
  // Out-of-range values are shown clamped to the slider's bounds; the settings keep the original
  // value until the operator moves that slider.
  size_slider->value(size_slider->clamp(s.size));
  red_slider->value(red_slider->clamp(s.r));
  green_slider->value(green_slider->clamp(s.g));
  blue_slider->value(blue_slider->clamp(s.b));
  alpha_slider->value(alpha_slider->clamp(s.a));
  italic_button->value(s.italic);
  bold_button->value(s.bold);
  outline_button->value(s.outline);
  text_input->value(s.text.data(), static_cast<int>(s.text.size()));
}

void TextEditWindow::apply(Fl_Widget* changed) {
  if (!settings_) return;
  QuickTextSettings& s = *settings_;
  // Rounds to the nearest whole value, e.g. 71.6 becomes 72.
  auto whole = [](Fl_Value_Slider* slider) { return static_cast<int>(slider->value() + 0.5); };
  if (changed == font_list) {
    const int line = font_list->value();
    if (line < 1 || line > static_cast<int>(font_names_.size())) return;
    s.face = font_names_[static_cast<size_t>(line - 1)];
  } else if (changed == size_slider) {
    s.size = whole(size_slider);
  } else if (changed == red_slider) {
    s.r = whole(red_slider);
  } else if (changed == green_slider) {
    s.g = whole(green_slider);
  } else if (changed == blue_slider) {
    s.b = whole(blue_slider);
  } else if (changed == alpha_slider) {
    s.a = whole(alpha_slider);
  } else if (changed == italic_button) {
    s.italic = italic_button->value();
  } else if (changed == bold_button) {
    s.bold = bold_button->value();
  } else if (changed == outline_button) {
    s.outline = outline_button->value();
  } else if (changed == text_input) {
    s.text.assign(text_input->value(), static_cast<size_t>(text_input->size()));
  } else {
    return;
  }
  if (on_change_) on_change_();
}

int TextEditWindow::handle(int event) { return DragWindow::handle(event); }
