// The "Video Settings" window's controls and callbacks; each control writes straight into the main
// window's settings, so what the window shows is never a second copy that could drift.
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include "settings/video_settings_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "common/numbers.h"
#include "settings/key_table.h"
#include "settings/video_settings.h"
#include "sources/camera.h"
#include "ui/my_button.h"
#include "ui/my_slider.h"
#include "ui/palette.h"
#include "ui/scale_widgets.h"

namespace {

// Tabs and line breaks lay the tokens out in rows inside the help box, whose label is aligned to
// its top left.
constexpr const char* kHelpText =
    "%Y = current year\t%M = current month\t%D = current day\n%h = hour\t%m = minute\t%s = second\n"
    "%u = microsecond\t%U = millisecond\n%S = current time in seconds\t%d = duration\n"
    "%frame = recorded frames\t%source = path to video source";
// cut_text is given this capacity, and the format field's maximum is one byte less.
constexpr size_t kFormatCapacity = 4096;  // bytes with the terminator

// Every callback gets the window itself as its data, because the constructor registers each one
// with `this`.
VideoSettingsWindow* of(void* data) { return static_cast<VideoSettingsWindow*>(data); }
// Reads a button's state as 0 or 1. It may only be given Fl_Button widgets or their subclasses,
// such as the light and toggle buttons here.
int on(Fl_Widget* w) { return static_cast<Fl_Button*>(w)->value() ? 1 : 0; }

// A whole number typed into a field, when it is above 0 and one the file takes for `key`.
bool field_value(Fl_Widget* w, const char* key, int& value) {
  const char* text = static_cast<Fl_Input*>(w)->value();
  if (!is_whole_number(text)) return false;
  const int v = parse_int(text);
  if (v <= 0 || !video_setting_accepts(key, v)) return false;
  value = v;
  return true;
}

void set_field(Fl_Input* field, int value) { field->value(std::to_string(value).c_str()); }

// Both size fields share this callback and are told apart by the widget pointer.
void video_settings_resolution_cb(Fl_Widget* w, void* data) {
  VideoSettingsWindow* win = of(data);
  StartSettings& s = win->Main()->MutableSettings();
  if (w == win->output_width_input) field_value(w, "output width", s.output_width);
  else field_value(w, "output height", s.output_height);
}

// The main window is redrawn so that its picture reflects the switch at once.
void timestamp_default_cb(Fl_Widget* w, void* data) {
  of(data)->Main()->MutableTimestamp().on = on(w);
  of(data)->Main()->redraw();
}

// Clearing the changed flag keeps settings_close_cb from applying the same text a second time.
void timestamp_format_cb(Fl_Widget* w, void* data) {
  of(data)->Main()->MutableTimestamp().format = cut_text(static_cast<Fl_Input*>(w)->value(), kFormatCapacity);
  static_cast<Fl_Input*>(w)->clear_changed();
}

// When the main window has no ask_color hook, the colour is stored back unchanged. Whatever the
// dialog returns is clamped to 0..255, so 300 becomes 255 and -4 becomes 0. The buttons are then
// repainted to show the result.
void ask_colour(VideoSettingsWindow* win, const char* title, TextColor& colour) {
  MyWin* main = win->Main();
  int r = colour.r, g = colour.g, b = colour.b, a = colour.a;
  if (main->ask_color) main->ask_color(title, r, g, b, a);
  auto byte = [](int v) { return std::clamp(v, 0, 255); };
  colour = TextColor{byte(r), byte(g), byte(b), byte(a)};
  win->PaintColorButtons();
  main->redraw();
}

void timestamp_color_cb(Fl_Widget*, void* data) {
  ask_colour(of(data), "Timestamp Text Color", of(data)->Main()->MutableTimestamp().color);
}

void timestamp_background_color_cb(Fl_Widget*, void* data) {
  ask_colour(of(data), "Timestamp Background Color", of(data)->Main()->MutableTimestamp().background);
}

// A font size is taken only when it is above 0 and inside the file's range for "timestamp font
// sz".
void timestamp_font_size_cb(Fl_Widget* w, void* data) {
  field_value(w, "timestamp font sz", of(data)->Main()->MutableTimestamp().font_size);
}

// Both position fields share this callback and are told apart by the widget pointer.
void timestamp_position_cb(Fl_Widget* w, void* data) {
  VideoSettingsWindow* win = of(data);
  TimestampSettings& t = win->Main()->MutableTimestamp();
  if (w == win->position_x_input) field_value(w, "timestamp position x", t.x);
  else field_value(w, "timestamp position y", t.y);
}

double slider_value(Fl_Widget* w) { return static_cast<MySlider*>(w)->value(); }

// The slider moves in steps of 0.5, but fps is an int, so 12.5 is stored as 12.
void fps_slider_cb(Fl_Widget* w, void* data) {
  of(data)->Main()->MutableSettings().fps = static_cast<int>(slider_value(w));
}

// speed_factor is a double, so the slider's fractional value is stored as it is.
void encode_fps_cb(Fl_Widget* w, void* data) { of(data)->Main()->speed_factor = slider_value(w); }

void minimum_fps_cb(Fl_Widget* w, void* data) { of(data)->Main()->minimum_fps = slider_value(w); }

// Direct encoding is the absence of buffering. The recorded time of each source counts afresh, so the
// time before the switch is not added; direct encoding records sound, buffering cannot stream only.
void realtime_encoding_cb(Fl_Widget* w, void* data) {
  MyWin* main = of(data)->Main();
  StartSettings& s = main->MutableSettings();
  // The button shows direct encoding, so its on state stores buffered = 0.
  s.buffered = on(w) ? 0 : 1;
  main->RestartRecordedTime();
  if (on(w)) s.audio = 1;
  else s.streaming_only = 0;
}

void embed_pip_cb(Fl_Widget* w, void* data) { of(data)->Main()->MutableSettings().embed_pip = on(w); }

void gather_codecs_cb(Fl_Widget*, void* data) { of(data)->Main()->GatherCodecs(); }

void create_tag_file_cb(Fl_Widget* w, void* data) { of(data)->Main()->tag_recognized = on(w); }

// If the main window recording cannot start, the button is put back to off so that it matches.
// Turning the button off encodes what was recorded.
void record_all_cb(Fl_Widget* w, void* data) {
  MyWin* main = of(data)->Main();
  if (on(w)) {
    if (!main->StartMainWindowRecording()) static_cast<Fl_Button*>(w)->value(0);
  } else {
    main->EncodeMainWindowRecording();
  }
}

void frame_scaling_cb(Fl_Widget* w, void* data) {
  of(data)->Main()->MutableSettings().frame_scaling = on(w);
  of(data)->Main()->redraw();
}

void crop_scaling_cb(Fl_Widget* w, void* data) {
  of(data)->Main()->crop_scaling = on(w);
  of(data)->Main()->redraw();
}

void crop_output_cb(Fl_Widget* w, void* data) {
  of(data)->Main()->MutableSettings().crop_output = on(w);
  of(data)->Main()->redraw();
}

// The mode cannot change under a running take: its outputs were opened for the mode it started in.
void single_stream_cb(Fl_Widget* w, void* data) {
  MyWin* main = of(data)->Main();
  StartSettings& s = main->MutableSettings();
  if (main->recording_active) {
    // The button is put back to what the stored mode shows: multistream is on exactly when
    // single_stream is 0.
    static_cast<Fl_Button*>(w)->value(s.single_stream ? 0 : 1);
    return;
  }
  // The button is labelled "Multistream", so its on state stores single_stream = 0.
  s.single_stream = on(w) ? 0 : 1;
}

// The two buttons form a pair with at most one of them on. coupling_mode is 1 when the display
// follows the recording, 2 when the recording follows the display, and 0 for neither. Turning one
// button on turns the other off, and turning either off stores 0.
void follow_mode_cb(Fl_Widget* w, void* data) {
  VideoSettingsWindow* win = of(data);
  StartSettings& s = win->Main()->MutableSettings();
  const bool display_follows = w == win->display_recording_button;
  Fl_Light_Button* other = display_follows ? win->record_displayed_button : win->display_recording_button;
  if (on(w)) {
    s.coupling_mode = display_follows ? 1 : 2;
    other->value(0);
  } else {
    s.coupling_mode = 0;
  }
}

void html_background_transparent_cb(Fl_Widget* w, void* data) { of(data)->Main()->html_background = on(w); }

// A text still being edited counts: the button does not take the focus from the field.
void settings_close_cb(Fl_Widget*, void* data) {
  VideoSettingsWindow* win = of(data);
  // The format field calls back only on release or Enter, so an edit still in progress is applied
  // here. Only then does SaveVideoSettings write the file, before the window hides.
  if (win->format_input->changed()) timestamp_format_cb(win->format_input, win);
  win->Main()->SaveVideoSettings();
  win->hide();
}

// Returns the widget with its own type, so callers can go on setting properties that belong to
// that type.
template <class Widget>
Widget* styled(Widget* w, const char* tip, Fl_Callback* cb, void* data) {
  w->labelsize(12);
  w->tooltip(tip);
  w->callback(cb, data);
  return w;
}

Fl_Int_Input* int_field(int x, int y, int w, const char* label, const char* tip, Fl_Callback* cb, void* data) {
  auto* f = styled(new Fl_Int_Input(x, y, w, 22, label), tip, cb, data);
  f->labelcolor(kSlotForeground);  // drawn beside the field, on the window's background
  f->textsize(12);
  // FL_WHEN_CHANGED calls back on every keystroke. This is why field_value must refuse partial
  // input without touching the stored field.
  f->when(FL_WHEN_CHANGED);
  return f;
}

MySlider* slider(int y, const char* label, double lo, double hi, double step, double default_value, const char* tip,
                 Fl_Callback* cb, void* data) {
  // Every slider has the same x and width, and only `y` varies, so the sliders stack in one
  // column.
  auto* s = styled(new MySlider(180, y, 420, 20, label, default_value), tip, cb, data);
  s->type(FL_HOR_NICE_SLIDER);
  s->bounds(lo, hi);
  s->step(step);
  s->align(FL_ALIGN_LEFT);
  s->labelcolor(kSlotForeground);
  s->textsize(12);
  s->textcolor(kSlotForeground);
  s->color(kSlotDarkGray);
  return s;
}

// One of the switches, in column `column` and row `row` of their grid.
Fl_Light_Button* switch_at(int column, int row, const char* label, const char* tip, Fl_Callback* cb, void* data) {
  // For example, column 2 and row 3 give x = 140 + 380 = 520 and y = 300 + 78 = 378.
  auto* b = styled(new MyLightButton(140 + column * 190, 300 + row * 26, 120, 20, label), tip, cb, data);
  b->labelsize(10);  // the longest labels fit beside the light
  return b;
}

void make_active(Fl_Widget* w, bool active) {
  if (active) w->activate();
  else w->deactivate();
}

}  // namespace

VideoSettingsWindow::VideoSettingsWindow(MyWin* window)
    : DragWindow(kX, kY, kWidth, kHeight, "Video Settings"), main_(window) {
  // The file is read before the controls are built, so the Update call at the end shows the loaded
  // values.
  if (!main_->Settings().disregard_settings) load_system_video_settings_from_file(main_);
  color(kSlotBackground);
  auto* heading = new Fl_Box(0, 4, kWidth, 24, "Video Settings");
  heading->labelsize(16);
  heading->labelfont(FL_BOLD);
  heading->labelcolor(kSlotForeground);

  output_width_input = int_field(130, 36, 70, "Output Size", "Width of every recorded picture",
                                 video_settings_resolution_cb, this);
  output_height_input = int_field(210, 36, 70, nullptr, "Height of every recorded picture",
                                  video_settings_resolution_cb, this);

  timestamp_button = styled(new MyToggleButton(20, 68, 100, 22, "Timestamp"),
                            "Imprint the time stamp on recorded frames", timestamp_default_cb, this);
  timestamp_button->selection_color(kSlotDarkBlue);
  format_input = styled(new Fl_Input(190, 68, 510, 22, "Format"),
                        "Text of the time stamp; the tokens below are replaced when it is drawn",
                        timestamp_format_cb, this);
  format_input->labelcolor(kSlotForeground);
  format_input->textsize(12);
  // One byte less than the capacity leaves room for the terminator that cut_text counts.
  format_input->maximum_size(static_cast<int>(kFormatCapacity) - 1);
  // Calls back on release or on Enter, not on each key, so a half-typed format is not stored.
  format_input->when(FL_WHEN_RELEASE | FL_WHEN_ENTER_KEY_ALWAYS);
  text_color_button = styled(new MyButton(712, 68, 30, 22, "F"), "Colour of the time stamp's text",
                             timestamp_color_cb, this);
  background_color_button = styled(new MyButton(750, 68, 30, 22, "B"), "Colour of the box behind the time stamp",
                                   timestamp_background_color_cb, this);

  help_box = new Fl_Box(190, 96, 590, 80, kHelpText);
  help_box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  help_box->labelsize(12);
  help_box->labelcolor(kSlotForeground);
  help_box->tooltip("Tokens of the time stamp format");

  font_size_input = int_field(190, 184, 60, "Timestamp Font Size", "Size of the time stamp's text",
                              timestamp_font_size_cb, this);
  position_x_input = int_field(450, 184, 60, "Timestamp Position", "Left edge of the time stamp in the picture",
                               timestamp_position_cb, this);
  position_y_input = int_field(520, 184, 60, nullptr, "Baseline of the time stamp's first line in the picture",
                               timestamp_position_cb, this);

  fps_slider = slider(218, "FPS", 0, 100, 0.5, 0, "Frame rate given to new sources; 0 measures each source's rate",
                      fps_slider_cb, this);
  encode_fps_slider = slider(244, "Encode FPS (factor)", 0.01, 25, 0.01, 1,
                             "Multiplier of the recording's frame rate", encode_fps_cb, this);
  minimum_fps_slider = slider(270, "Minimum FPS", 0.01, 60, 1, 20, "Frame rate of the codec test run",
                              minimum_fps_cb, this);

  realtime_button = switch_at(0, 0, "Realtime Encoding", "Encode while recording instead of buffering raw frames",
                              realtime_encoding_cb, this);
  embed_pip_button = switch_at(0, 1, "Embed PIP", "Put the picture-in-picture into the recorded output",
                               embed_pip_cb, this);
  gather_codecs_button = styled(new MyButton(140, 352, 120, 20, "Gather Codecs"),
                                "Test which codecs and containers work here", gather_codecs_cb, this);
  gather_codecs_button->labelsize(10);
  gather_codecs_button->deactivate();  // until codec discovery is part of the program
  tag_file_button = switch_at(0, 3, "Create Tag File", "Keep a file of the recognised objects",
                              create_tag_file_cb, this);
  record_main_button = switch_at(1, 0, "Record Main Window", "Record the whole main window into global.bin",
                                 record_all_cb, this);
  frame_scaling_button = switch_at(1, 1, "Frame Scaled Output", "Scale sources to the output size",
                                   frame_scaling_cb, this);
  crop_scaling_button = switch_at(1, 2, "Crop Scaling", "Fit sources to the output by cropping instead of scaling",
                                  crop_scaling_cb, this);
  crop_output_button = switch_at(1, 3, "Crop Output", "Record a window of the output size out of a larger picture",
                                 crop_output_cb, this);
  multistream_button = switch_at(2, 0, "Multistream Output", "One output per recording source",
                                 single_stream_cb, this);
  display_recording_button = switch_at(2, 1, "Display Recording", "The displayed source follows the recording one",
                                       follow_mode_cb, this);
  record_displayed_button = switch_at(2, 2, "Record Displayed", "The recording follows the displayed source",
                                      follow_mode_cb, this);
  html_background_button = switch_at(2, 3, "HTML Background", "Background setting of web-page sources",
                                     html_background_transparent_cb, this);

  close_button = styled(new MyButton(680, 404, 100, 24, "Close"), "Save these settings and close the window",
                        settings_close_cb, this);
  // end() closes the group so that no later widget is added to it. scale_widget_tree then scales
  // every child, and Update fills them with values last.
  end();
  scale_widget_tree(this);
  Update();
}

void VideoSettingsWindow::PaintColorButtons() {
  const TimestampSettings& t = *main_->Timestamp();
  // The brightness test weighs red, green and blue as 299, 587 and 114 parts of 1000, so 128000 is
  // a brightness of 128 out of 255. White (255,255,255) gives 255000 and a black label; pure blue
  // (0,0,255) gives 29070 and a white label.
  for (auto [button, c] : {std::make_pair(text_color_button, t.color), std::make_pair(background_color_button,
                                                                                       t.background)}) {
    // fl_rgb_color gives black for 0, 0, 0 (a plain 0 would be the foreground's index).
    const Fl_Color colour = fl_rgb_color(static_cast<uchar>(c.r), static_cast<uchar>(c.g), static_cast<uchar>(c.b));
    // Both the normal and the selection colour are set, so a pressed button keeps its colour.
    button->color(colour, colour);
    button->labelcolor(c.r * 299 + c.g * 587 + c.b * 114 > 128000 ? FL_BLACK : FL_WHITE);
    button->redraw();
  }
}

void VideoSettingsWindow::ShowValues() {
  const StartSettings& s = main_->Settings();
  const TimestampSettings& t = *main_->Timestamp();
  set_field(output_width_input, s.OutputWidth());
  set_field(output_height_input, s.OutputHeight());
  timestamp_button->value(t.on ? 1 : 0);
  format_input->value(t.format.c_str());
  // Clearing the changed flag keeps the close button from treating the shown text as an edit.
  format_input->clear_changed();
  PaintColorButtons();
  set_field(font_size_input, t.font_size);
  set_field(position_x_input, t.x);
  set_field(position_y_input, t.y);

  // When a source sits in the displayed slot, the FPS slider shows that source's rate; otherwise
  // it shows the default for new sources. clamp only holds the shown value inside the slider's
  // bounds; the stored field is not changed.
  const Camera* shown = main_->Sources().At(main_->DisplayedSlot());
  fps_slider->value(fps_slider->clamp(shown ? shown->fps : s.fps));
  encode_fps_slider->value(encode_fps_slider->clamp(main_->speed_factor));
  minimum_fps_slider->value(minimum_fps_slider->clamp(main_->minimum_fps));

  realtime_button->value(s.buffered ? 0 : 1);
  embed_pip_button->value(s.embed_pip ? 1 : 0);
  tag_file_button->value(main_->tag_recognized ? 1 : 0);
  record_main_button->value(main_->record_all ? 1 : 0);
  frame_scaling_button->value(s.frame_scaling ? 1 : 0);
  crop_scaling_button->value(main_->crop_scaling ? 1 : 0);
  crop_output_button->value(s.crop_output ? 1 : 0);
  // The multistream button is shown inverted from single_stream.
  multistream_button->value(s.single_stream ? 0 : 1);
  display_recording_button->value(s.coupling_mode == 1 ? 1 : 0);
  record_displayed_button->value(s.coupling_mode == 2 ? 1 : 0);
  html_background_button->value(main_->html_background ? 1 : 0);
}

void VideoSettingsWindow::Update() {
  ShowValues();
  // Frames already recorded fix the size and rate of the take they belong to.
  const bool free = main_->recorded_frames <= 0;
  // These controls, and only these, depend on the frame count; all other controls stay active.
  for (Fl_Widget* w : std::initializer_list<Fl_Widget*>{output_width_input, output_height_input, fps_slider,
                                                        encode_fps_slider, minimum_fps_slider, realtime_button,
                                                        multistream_button})
    make_active(w, free);
  redraw();
}
