// The interface settings window: a view over the main window's interface settings, with its own copy
// of the palette colours until Accept.
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include "settings/gui_settings_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Tooltip.H>

#include <cstdint>

#include "settings/gui_settings.h"
#include "ui/fl_palette.h"
#include "ui/my_button.h"
#include "ui/palette.h"
#include "ui/scale_widgets.h"

namespace {

constexpr int kLeft = 10;
constexpr int kToggleWidth = 160, kRowHeight = 20;
constexpr int kSwatchWidth = 40;
constexpr int kFirstColourY = 250, kColourStep = 22;
constexpr int kLabelSize = 12;

// The on/off buttons, top to bottom, with the setting each copies on Accept (null: none of its own).
struct ToggleRow {
  const char* label;
  int GuiSettings::*field;
  int y;
  const char* tip;
};
const ToggleRow kToggles[GuiSettingsWindow::kToggleCount] = {
    {"Hide Status", &GuiSettings::hide_status, 10, "Do not show status messages"},
    {"Retain Commands", &GuiSettings::retain_commands, 32, "Keep the command panel on screen"},
    {"Retain Cameras", &GuiSettings::retain_cameras, 54, "Keep the source panel on screen"},
    {"Retain Audio Devices", &GuiSettings::retain_audio, 76, "Keep the audio panel on screen"},
    {"Retain PTZ", &GuiSettings::retain_ptz, 98, "Keep the PTZ panels on screen"},
    {"Retain All Panels", nullptr, 120, "Keep every panel on screen"},
    // These four stand a little further apart.
    {"Animate Panels", &GuiSettings::animate_panels, 146, "Panels slide in and out"},
    {"Use Tooltips", &GuiSettings::use_tooltips, 172, "Show tips like this one"},
    {"Transparent Interface", &GuiSettings::transparent_interface, 198, "Panels draw no background"},
    {"Reverse Panels", &GuiSettings::button_group_side, 224,
     "Command panel at the left, source panel at the right; panels go back to their places"},
};
constexpr int kRetainAll = 5, kTooltips = 7, kTransparent = 8, kReverse = 9;

// The colour rows; slot -1 is the main window's status colour.
struct ColourRow {
  const char* label;
  int slot;
};
const ColourRow kColours[GuiSettingsWindow::kColourCount] = {
    {"Status Color", -1},          {"Background Color", kSlotBackground}, {"Text Color", kSlotForeground},
    {"Highlight Color", kSlotHighlight}, {"Gray Color", kSlotGray},       {"Dark Gray Color", kSlotDarkGray},
    {"Red Color", kSlotRed},       {"Dark Red Color", kSlotDarkRed},      {"Blue Color", kSlotBlue},
    {"Dark Blue Color", kSlotDarkBlue}, {"Cyan Color", kSlotCyan},
};

GuiSettingsWindow* owner(Fl_Widget* w) { return static_cast<GuiSettingsWindow*>(w->window()); }
int row_of(void* data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }
void* row_data(int row) { return reinterpret_cast<void*>(static_cast<intptr_t>(row)); }

void toggle_cb(Fl_Widget* w, void* row) { owner(w)->Toggled(row_of(row)); }
void colour_cb(Fl_Widget* w, void* row) { owner(w)->ChooseColour(row_of(row)); }
void font_cb(Fl_Widget* w, void*) { owner(w)->FontChosen(); }
void cancel_cb(Fl_Widget* w, void*) { owner(w)->Cancel(); }

}  // namespace

void gui_settings_cb(Fl_Widget*, void* window) { static_cast<GuiSettingsWindow*>(window)->Accept(); }

GuiSettingsWindow::GuiSettingsWindow(MyWin* window)
    : DragWindow(400, 100, kWidth, kHeight, "GUI Settings"), window_(window) {
  color(kSlotBackground);
  for (int i = 0; i < kToggleCount; ++i) {
    auto* b = new MyLightButton(kLeft, kToggles[i].y, kToggleWidth, kRowHeight, kToggles[i].label);
    b->labelsize(kLabelSize);
    b->tooltip(kToggles[i].tip);
    b->callback(toggle_cb, row_data(i));
    toggles_[static_cast<size_t>(i)] = b;
  }
  // Each colour row is one button filled with its colour, its label beside it.
  for (int i = 0; i < kColourCount; ++i) {
    auto* b = new MyButton(kLeft, kFirstColourY + i * kColourStep, kSwatchWidth, kRowHeight, kColours[i].label);
    b->box(FL_THIN_DOWN_BOX);  // its frame shows even when the colour is the window's own
    b->down_box(FL_THIN_DOWN_BOX);
    b->align(FL_ALIGN_RIGHT);
    b->labelsize(kLabelSize);
    b->labelcolor(kSlotForeground);
    b->tooltip("Choose this colour");
    b->callback(colour_cb, row_data(i));
    colour_buttons_[static_cast<size_t>(i)] = b;
  }
  fonts_ = new Fl_Hold_Browser(kLeft, 512, 300, 200, "Font");
  fonts_->align(FL_ALIGN_TOP_LEFT);
  fonts_->labelsize(kLabelSize);
  fonts_->labelcolor(kSlotForeground);
  fonts_->textsize(9);
  fonts_->format_char(0);  // face names are shown as they are, "@" included
  fonts_->tooltip("The interface's font");
  fonts_->callback(font_cb);
  accept_ = new MyButton(180, 10, 60, 20, "Accept");
  accept_->labelsize(kLabelSize);
  accept_->tooltip("Apply these settings and keep them for the next start");
  accept_->callback(gui_settings_cb, this);
  cancel_ = new MyButton(180, 32, 60, 20, "Cancel");
  cancel_->labelsize(kLabelSize);
  cancel_->tooltip("Close; the choices stay here for the next time");
  cancel_->callback(cancel_cb);
  end();
  scale_widget_tree(this);
  callback(cancel_cb);
  TakeMainWindowValues();
}

void GuiSettingsWindow::TakeMainWindowValues() {
  const GuiSettings& gui = window_->Gui();
  for (int i = 0; i < kToggleCount; ++i) {
    const ToggleRow& row = kToggles[i];
    // Tooltips are on only for exactly 1, as the settings file reads it.
    const int v = row.field ? gui.*row.field : 0;
    toggles_[static_cast<size_t>(i)]->value(i == kTooltips ? v == 1 : v != 0);
  }
  for (int i = 1; i < kColourCount; ++i) {
    uchar r = 0, g = 0, b = 0;
    Fl::get_color(static_cast<Fl_Color>(kColours[i].slot), r, g, b);
    colours_[static_cast<size_t>(i)] = Colour{r, g, b, 255};
  }
  for (int i = 0; i < kColourCount; ++i) ShowColour(i);
  FillFontList();
  choices_waiting_ = false;
}

void GuiSettingsWindow::FillFontList() {
  fonts_->clear();
  const int count = Fl::set_fonts(nullptr);
  const char* current = Fl::get_font(FL_HELVETICA);
  font0_face_ = current ? current : "";
  int selected = 0;
  for (int i = 1; i < count; ++i) {
    const char* face = Fl::get_font(static_cast<Fl_Font>(i));
    const char* name = Fl::get_font_name(static_cast<Fl_Font>(i));
    if (!face || !name) continue;
    fonts_->add(name, row_data(i));
    if (!selected && font0_face_ == face) selected = fonts_->size();
  }
  // The line of the face in use is the one selected, so that Accept without a choice keeps the font;
  // a face that no other font has (the toolkit's own default) heads the list.
  if (!selected && !font0_face_.empty()) {
    const char* name = Fl::get_font_name(FL_HELVETICA);
    fonts_->insert(1, name ? name : font0_face_.c_str(), row_data(0));
    selected = 1;
  }
  if (selected) {
    fonts_->value(selected);
    fonts_->middleline(selected);
  }
}

std::string GuiSettingsWindow::SelectedFace() const {
  const int line = fonts_->value();
  if (line <= 0) return "";
  const int font = row_of(fonts_->data(line));
  if (font == 0) return font0_face_;
  const char* face = Fl::get_font(static_cast<Fl_Font>(font));
  return face ? face : "";
}

GuiSettingsWindow::Colour GuiSettingsWindow::ColourOf(int row) const {
  if (row != 0) return colours_[static_cast<size_t>(row)];
  // The main window's status colour; unset, the text is drawn in the foreground slot.
  const GuiSettings& gui = window_->Gui();
  if (gui.status_color_r >= 0 && gui.status_color_g >= 0 && gui.status_color_b >= 0)
    return Colour{gui.status_color_r, gui.status_color_g, gui.status_color_b, gui.status_color_a};
  uchar r = 0, g = 0, b = 0;
  Fl::get_color(static_cast<Fl_Color>(kSlotForeground), r, g, b);
  return Colour{r, g, b, gui.status_color_a};
}

void GuiSettingsWindow::ShowColour(int row) {
  const Colour c = ColourOf(row);
  // fl_rgb_color gives the black of the colour map for 0, 0, 0 (a packed 0 would be colour index 0).
  const Fl_Color colour = fl_rgb_color(static_cast<uchar>(c.r), static_cast<uchar>(c.g), static_cast<uchar>(c.b));
  Fl_Button* b = colour_buttons_[static_cast<size_t>(row)];
  b->color(colour);
  b->selection_color(colour);
  b->redraw();
}

void GuiSettingsWindow::Open() {
  if (!choices_waiting_) TakeMainWindowValues();
  else ShowColour(0);  // the status colour is the main window's, whatever waits here
  show();
}

void GuiSettingsWindow::Toggled(int row) {
  choices_waiting_ = true;
  const bool on = toggles_[static_cast<size_t>(row)]->value() != 0;
  if (row == kTransparent) window_->Transparent(on ? 1 : 0);
  // The panels change sides: the places remembered for them belong to the old sides.
  if (row == kReverse) forget_panel_positions(window_->MutableGui());
}

void GuiSettingsWindow::ChooseColour(int row) {
  if (row < 0 || row >= kColourCount || !window_->ask_color) return;
  Colour c = ColourOf(row);
  window_->ask_color(kColours[row].label, c.r, c.g, c.b, c.a);
  if (row == 0) {
    GuiSettings& gui = window_->MutableGui();
    gui.status_color_r = c.r;
    gui.status_color_g = c.g;
    gui.status_color_b = c.b;
    gui.status_color_a = c.a;
    window_->redraw();
  } else {
    colours_[static_cast<size_t>(row)] = c;
    choices_waiting_ = true;
  }
  ShowColour(row);
}

void GuiSettingsWindow::FontChosen() { choices_waiting_ = true; }

void GuiSettingsWindow::Accept() {
  GuiSettings& gui = window_->MutableGui();
  // 1 to 3: the on/off settings; "Retain All Panels" wins over the four it stands for.
  for (int i = 0; i < kToggleCount; ++i)
    if (kToggles[i].field) gui.*kToggles[i].field = toggles_[static_cast<size_t>(i)]->value() ? 1 : 0;
  if (toggles_[kRetainAll]->value()) gui.retain_commands = gui.retain_cameras = gui.retain_audio = gui.retain_ptz = 1;
  Fl_Tooltip::enable(gui.use_tooltips == 1);
  // 4: the palette colours into their slots.
  for (int i = 1; i < kColourCount; ++i) {
    const Colour& c = colours_[static_cast<size_t>(i)];
    palette_slot(gui.palette, kColours[i].slot) = Rgb{c.r, c.g, c.b};
  }
  apply_palette_to_fltk(gui.palette);
  // 5: the chosen face becomes the interface font.
  const std::string face = SelectedFace();
  if (!face.empty()) {
    gui.font = face;
    apply_interface_font(face);
  }
  // 6 to 8: shown everywhere, the command panel on its side, kept for the next start (a file that
  // cannot be written is reported by the writer; the settings hold all the same).
  window_->RedrawInterface();
  window_->PlaceButtonGroup(gui.button_group_side);
  window_->WriteGuiSettings("GUI_settings.json");
  choices_waiting_ = false;
  hide();
}

void GuiSettingsWindow::Cancel() { hide(); }

Fl_Light_Button* GuiSettingsWindow::Toggle(const std::string& label) const {
  for (int i = 0; i < kToggleCount; ++i)
    if (label == kToggles[i].label) return toggles_[static_cast<size_t>(i)];
  return nullptr;
}

Fl_Button* GuiSettingsWindow::ColourButton(const std::string& label) const {
  for (int i = 0; i < kColourCount; ++i)
    if (label == kColours[i].label) return colour_buttons_[static_cast<size_t>(i)];
  return nullptr;
}
