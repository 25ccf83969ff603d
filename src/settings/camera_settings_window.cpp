// The "Camera Settings" window's controls and callbacks. The sliders are one table (label, range,
// default, tooltip and the source setting each reads and writes), from which the window is built,
// refilled and applied.
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include "settings/camera_settings_window.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Light_Button.H>

#include <cstdint>
#include <string>

#include "common/json_file.h"
#include "common/numbers.h"
#include "common/text_file.h"
#include "settings/key_table.h"
#include "settings/source_keys.h"
#include "sources/camera.h"
#include "ui/my_button.h"
#include "ui/my_slider.h"
#include "ui/palette.h"
#include "ui/scale_widgets.h"

namespace {

// One row of kSliders. It holds the slider's range and step (0 keeps the slider's own step), the
// value it shows when built, and the accessors that read and write the Camera. The constructor,
// SliderMoved and Update all work from this one table.
struct SliderRow {
  const char* label;
  double lo, hi, step, default_value;
  const char* tip;
  double (*get)(const Camera&);
  void (*set)(Camera&, double);  // integer settings take the integer part
};

// Truncates toward zero: 99.9 becomes 99.
int whole(double v) { return static_cast<int>(v); }

// Each row's index is both its place in the window (kFirstSliderY + i * kSliderStep) and the
// callback data that selects its setter, so moving a row moves both together.
const SliderRow kSliders[kCameraSliderCount] = {
    {"Contrast", 0, 1, 0, 0.5, "Contrast applied to the image after it is received from the camera.",
     [](const Camera& c) { return c.effects.contrast; }, [](Camera& c, double v) { c.effects.contrast = v; }},
    {"Brightness", 0, 1, 0, 0.5, "Brightness applied to the image after it is received from the camera.",
     [](const Camera& c) { return c.effects.brightness; }, [](Camera& c, double v) { c.effects.brightness = v; }},
    {"Saturation", 0, 2, 0, 1, "Color saturation applied to the image after it is received from the camera.",
     [](const Camera& c) { return c.effects.saturation; }, [](Camera& c, double v) { c.effects.saturation = v; }},
    {"Hue", 0, 2, 0, 1, "Hue adjustment applied to the image after it is received from the camera.",
     [](const Camera& c) { return c.effects.hue; }, [](Camera& c, double v) { c.effects.hue = v; }},
    {"Value", 0, 2, 0, 1, "Color intensity applied to the image after it is received from the camera.",
     [](const Camera& c) { return c.effects.intensity; }, [](Camera& c, double v) { c.effects.intensity = v; }},
    {"Red Value", 0, 2, 0, 1, "Red intensity applied to the image after it is received from the camera.",
     [](const Camera& c) { return c.effects.gains[0]; }, [](Camera& c, double v) { c.effects.gains[0] = v; }},
    {"Green Value", 0, 2, 0, 1, "Green intensity applied to the image after it is received from the camera.",
     [](const Camera& c) { return c.effects.gains[1]; }, [](Camera& c, double v) { c.effects.gains[1] = v; }},
    {"Blue Value", 0, 2, 0, 1, "Blue intensity applied to the image after it is received from the camera.",
     [](const Camera& c) { return c.effects.gains[2]; }, [](Camera& c, double v) { c.effects.gains[2] = v; }},
    {"Alpha Value", 0, 2, 0, 1, "Alpha intensity applied to the image after it is received from the camera.",
     [](const Camera& c) { return c.effects.gains[3]; }, [](Camera& c, double v) { c.effects.gains[3] = v; }},
    {"Aspect Width", 0, 2, 0, 1, "Aspect ratio adjustment. This will stretch the image is cropping is not applied.",
     [](const Camera& c) { return c.forced_aspect_x; }, [](Camera& c, double v) { c.forced_aspect_x = v; }},
    {"Aspect Height", 0, 2, 0, 1, "Aspect ratio adjustment. This will stretch the image is cropping is not applied.",
     [](const Camera& c) { return c.forced_aspect_y; }, [](Camera& c, double v) { c.forced_aspect_y = v; }},
    {"Motion Threshold", 10, 10000, 0, 100, "The amount of change required to trigger the motion sensor.",
     [](const Camera& c) { return static_cast<double>(c.detection.motion_threshold); },
     [](Camera& c, double v) { c.detection.motion_threshold = whole(v); }},
    {"Object Recog. Threshold", 0, 1, 0, 0.5, "The certainty of recognition necessary to trigger recording.",
     [](const Camera& c) { return c.detection.recognition_threshold; },
     [](Camera& c, double v) { c.detection.recognition_threshold = v; }},
    {"Object Recog. Interval", 1, 100, 1, 10, "How often the object recognition looks at a frame.",
     [](const Camera& c) { return static_cast<double>(c.detection.recognize_interval); },
     [](Camera& c, double v) { c.detection.recognize_interval = whole(v); }},
    {"Capture Interval", 0.1, 60, 0.1, 0, "How frequently recording samples the frames arriving from this camera.",
     [](const Camera& c) { return c.capture_interval; }, [](Camera& c, double v) { c.capture_interval = v; }},
    {"Retrieve Interval", 1, 1000000, 10000, 10000, "How often this camera is sampled at all.",
     [](const Camera& c) { return static_cast<double>(c.grab_pause_us); },
     [](Camera& c, double v) { c.grab_pause_us = whole(v); }},
};

constexpr int kSliderLeft = 200, kSliderWidth = 500, kSliderHeight = 20;
constexpr int kFirstSliderY = 104, kSliderStep = 26;
constexpr size_t kAliasCapacity = 4096;  // bytes with the terminator

// The cast is unchecked, so these callbacks may only be given to widgets that sit directly in this
// window.
CameraSettingsWindow* owner(Fl_Widget* w) { return static_cast<CameraSettingsWindow*>(w->window()); }
// The slider's row index travels in the callback's void* as an integer, not as a pointer; row_data
// packs it and row_of unpacks it.
intptr_t row_of(void* data) { return reinterpret_cast<intptr_t>(data); }
void* row_data(int row) { return reinterpret_cast<void*>(static_cast<intptr_t>(row)); }

// The alias always goes to the displayed source only.
void camera_settings_alias_cb(Fl_Widget* w, void*) {
  // Runs on every keystroke (FL_WHEN_CHANGED). It does nothing when no source is displayed, and
  // the text is passed through cut_text with kAliasCapacity.
  CameraSettingsWindow* win = owner(w);
  MyWin* main = win->Main();
  if (!win->Displayed()) return;
  main->SetSourceAlias(main->DisplayedSlot(), cut_text(static_cast<Fl_Input*>(w)->value(), kAliasCapacity));
}

void camera_settings_resolution_cb(Fl_Widget* w, void*) { owner(w)->DisplaySizeEdited(static_cast<Fl_Int_Input*>(w)); }
void camera_slider_cb(Fl_Widget* w, void* row) { owner(w)->SliderMoved(static_cast<int>(row_of(row))); }
void load_from_saved_camera_cb(Fl_Widget* w, void*) { owner(w)->LoadFromFile(); }
void hide_window_cb(Fl_Widget* w, void*) { owner(w)->hide(); }

// Gives a widget the common label size and tooltip, and returns the same pointer so that calls can
// be chained.
template <class Widget>
Widget* styled(Widget* w, const char* tip) {
  w->labelsize(12);
  w->tooltip(tip);
  return w;
}

// A label drawn beside its widget, on the window's background.
template <class Widget>
Widget* outside_label(Widget* w) {
  w->labelcolor(kSlotForeground);
  return w;
}

// The field fires on release or Enter, so a size is applied when editing ends rather than on each
// digit.
Fl_Int_Input* size_field(int x, const char* label, const char* tip) {
  auto* f = outside_label(styled(new Fl_Int_Input(x, 70, 80, 22, label), tip));
  f->textsize(12);
  f->when(FL_WHEN_RELEASE | FL_WHEN_ENTER_KEY);
  f->callback(camera_settings_resolution_cb);
  return f;
}

// The file's "width" and "height" (0 when absent); false when it cannot be read as a camera file.
bool camera_file_size(const std::string& path, int& width, int& height) {
  // Refuses files larger than 64 << 20 bytes, text containing a NUL, and anything that does not
  // parse to a JSON document, before any size is read.
  constexpr size_t kMaxCameraFileBytes = 64u << 20;
  std::string text;
  JsonDoc doc;
  if (!read_text_file(path, text, kMaxCameraFileBytes) || text.find('\0') != std::string::npos ||
      parse_json_text(text, doc) != JsonReadStatus::Ok || !doc)
    return false;
  // Only the creation fields are read; width and height come from them.
  const SourceCreation c = read_source_creation(doc.get());
  width = c.width;
  height = c.height;
  return true;
}

}  // namespace

// The widgets are created inside the window's group, which end() closes. scale_widget_tree then
// resizes them, and Update fills them from the displayed source, if there is one.
CameraSettingsWindow::CameraSettingsWindow(MyWin* window)
    : DragWindow(kX, kY, kWidth, kHeight, "Camera Settings"), main_(window) {
  color(kSlotBackground);
  auto* heading = new Fl_Box(0, 4, kWidth, 24, "Camera Settings");
  heading->labelsize(16);
  heading->labelfont(FL_BOLD);
  heading->labelcolor(kSlotForeground);

  alias_input = outside_label(styled(new Fl_Input(kSliderLeft, 40, 400, 22, "Alias"),
                                     "Alias is used to identify a camera and should be unique and human readable.\n"));
  alias_input->textsize(12);
  // The input holds at most kAliasCapacity - 1 characters, the capacity counting the terminator.
  alias_input->maximum_size(static_cast<int>(kAliasCapacity) - 1);
  alias_input->when(FL_WHEN_CHANGED);
  alias_input->callback(camera_settings_alias_cb);

  const char* size_tip = "The resolution of the displayed image from this camera.";
  display_width_input = size_field(kSliderLeft, "Display Size", size_tip);
  // The height field sits 90 px to the right of the width field and shares the width field's
  // label.
  display_height_input = size_field(kSliderLeft + 90, nullptr, size_tip);

  for (int i = 0; i < kCameraSliderCount; ++i) {
    const SliderRow& row = kSliders[i];
    // Each slider sits one kSliderStep below the previous one; row 3, for example, is at 104 + 3 *
    // 26 = 182.
    auto* s = outside_label(styled(new MySlider(kSliderLeft, kFirstSliderY + i * kSliderStep, kSliderWidth,
                                                kSliderHeight, row.label, row.default_value),
                                   row.tip));
    s->type(FL_HOR_NICE_SLIDER);
    s->bounds(row.lo, row.hi);
    if (row.step > 0) s->step(row.step);
    s->align(FL_ALIGN_LEFT);
    s->textsize(12);
    s->textcolor(kSlotForeground);
    s->color(kSlotDarkGray);
    s->callback(camera_slider_cb, row_data(i));
    sliders[static_cast<size_t>(i)] = s;
  }

  // The buttons sit 12 px below the space of the last slider row.
  const int buttons_y = kFirstSliderY + kCameraSliderCount * kSliderStep + 12;
  // Its state is read by Targets on each later edit; toggling it changes no values by itself.
  apply_all_button = styled(new MyLightButton(kSliderLeft, buttons_y, 120, 24, "Apply to All"),
                            "Apply subsequent changes to all active cameras.");
  load_button = styled(new MyButton(kSliderLeft + 140, buttons_y, 100, 24, "Load"),
                       "Load settings from a camera file. This may change all settings other than source and alias. "
                       "If the incoming resolution is changed, the camera may be reset.");
  load_button->callback(load_from_saved_camera_cb);
  close_button = styled(new MyButton(kWidth - 120, kHeight - 34, 100, 24, "Close"), "Close the dialog.");
  close_button->callback(hide_window_cb);
  end();
  scale_widget_tree(this);
  Update();
}

// Returns null when the displayed index is past the table or At gives no source there; every
// caller treats null as nothing to edit.
Camera* CameraSettingsWindow::Displayed() const {
  SourceTable& table = main_->Sources();
  return table.displayed < table.Count() ? table.At(table.displayed) : nullptr;
}

// Returns an empty list when no source is displayed, even with Apply to All on. Otherwise it
// returns the displayed source alone, or every non-null source in the table, which includes the
// displayed one.
std::vector<Camera*> CameraSettingsWindow::Targets() const {
  std::vector<Camera*> targets;
  Camera* shown = Displayed();
  if (!shown) return targets;
  if (!apply_all_button->value()) {
    targets.push_back(shown);
    return targets;
  }
  SourceTable& table = main_->Sources();
  for (int i = 0; i < table.Count(); ++i)
    if (Camera* c = table.At(i)) targets.push_back(c);
  return targets;
}

// Writes the slider's current value through its row's setter into each target; with Apply to All
// on, Contrast at 0.7 becomes 0.7 on every target. Main is then redrawn.
void CameraSettingsWindow::SliderMoved(int which) {
  if (which < 0 || which >= kCameraSliderCount) return;
  const double v = sliders[static_cast<size_t>(which)]->value();
  for (Camera* c : Targets()) kSliders[which].set(*c, v);
  main_->redraw();
}

void CameraSettingsWindow::DisplaySizeEdited(Fl_Int_Input* field) {
  Camera* shown = Displayed();
  if (!shown) return;
  const char* text = field->value();
  // Only a whole number in 1..kMaxDisplaySide is applied; "0" or "12a" changes nothing.
  const int v = is_whole_number(text) ? parse_int(text) : 0;
  if (v > 0 && v <= kMaxDisplaySide) {
    const bool width = field == display_width_input;
    // Only the edited side is written; the other side of each target is kept.
    for (Camera* c : Targets()) (width ? c->display_width : c->display_height) = v;
    main_->redraw();
  }
  // The fields are rewritten from the displayed source in every case, which restores the fields
  // after a refused value.
  ShowDisplaySize(*shown);
}

void CameraSettingsWindow::ShowDisplaySize(const Camera& camera) {
  display_width_input->value(std::to_string(static_cast<int>(camera.display_width)).c_str());
  display_height_input->value(std::to_string(static_cast<int>(camera.display_height)).c_str());
}

// Returns without action when no source is displayed or there is no file dialog; a cancelled
// dialog gives an empty path and also returns.
void CameraSettingsWindow::LoadFromFile() {
  Camera* shown = Displayed();
  if (!shown || !main_->ask_file) return;
  const std::string path = main_->ask_file("Select a camera file", "*.json", "./Cameras/*", false);
  if (path.empty()) return;
  // Another frame size replaces the source, which would end its recording: the operator stops first.
  if (shown->armed || shown->recording) {
    int width = 0, height = 0;
    // While the source is armed or recording, a file whose size cannot be read is refused
    // outright.
    if (!camera_file_size(path, width, height)) {
      main_->SetErrorMessage("Error: Camera not loaded.", 3);
      return;
    }
    // A file without width or height reads as 0 and is compared as 0.
    if (width != shown->width || height != shown->height) {
      main_->SetErrorMessage("Stop the recording first", 3);
      return;
    }
  }
  // Reads the slot that LoadJSONCamera returns; a negative slot skips the display change, and the
  // window is refreshed in either case.
  const int slot = main_->LoadJSONCamera(path, shown);
  // A replaced source is the one the operator was editing: it is displayed in its place.
  if (slot >= 0 && slot != main_->DisplayedSlot()) main_->DisplayCamera(slot);
  Update();
}

// When no source is displayed the widgets keep their last values. The sliders always show the
// displayed source, even with Apply to All on.
void CameraSettingsWindow::Update() {
  const Camera* shown = Displayed();
  if (!shown) return;
  alias_input->value(shown->alias.c_str());
  ShowDisplaySize(*shown);
  for (int i = 0; i < kCameraSliderCount; ++i) sliders[static_cast<size_t>(i)]->value(kSliders[i].get(*shown));
  redraw();
}
