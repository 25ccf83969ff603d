// The "Video Settings" window: the main window's recording and output settings in one place. It edits
// the main window's own fields (it keeps no copy), is built hidden once at start-up and "Close" writes
// "video_settings.json".
#pragma once
#include "ui/drag_window.h"

class MyWin;
class Fl_Box;
class Fl_Button;
class Fl_Input;
class Fl_Int_Input;
class Fl_Light_Button;
class MySlider;

// Reads "video_settings.json" into the main window's settings; nothing for a null window or a missing
// file, and nothing changes when the file does not parse.
void load_system_video_settings_from_file(MyWin* window);

class VideoSettingsWindow : public DragWindow {
 public:
  static constexpr int kWidth = 800, kHeight = 438;
  static constexpr int kX = 360, kY = 200;

  // Reads the file first unless settings are disregarded, then shows the current values.
  explicit VideoSettingsWindow(MyWin* window);

  // Shows the current values (the "FPS" slider the displayed source's rate) and, while recorded frames
  // wait for an encode, makes the controls that would change their size or rate inactive.
  void Update();
  MyWin* Main() const { return main_; }

  // The controls, top to bottom.
  Fl_Int_Input* output_width_input = nullptr;
  Fl_Int_Input* output_height_input = nullptr;
  Fl_Button* timestamp_button = nullptr;
  Fl_Input* format_input = nullptr;
  Fl_Button* text_color_button = nullptr;        // "F"
  Fl_Button* background_color_button = nullptr;  // "B"
  Fl_Box* help_box = nullptr;
  Fl_Int_Input* font_size_input = nullptr;
  Fl_Int_Input* position_x_input = nullptr;
  Fl_Int_Input* position_y_input = nullptr;
  MySlider* fps_slider = nullptr;
  MySlider* encode_fps_slider = nullptr;
  MySlider* minimum_fps_slider = nullptr;
  Fl_Light_Button* realtime_button = nullptr;
  Fl_Light_Button* embed_pip_button = nullptr;
  Fl_Button* gather_codecs_button = nullptr;
  Fl_Light_Button* tag_file_button = nullptr;
  Fl_Light_Button* record_main_button = nullptr;
  Fl_Light_Button* frame_scaling_button = nullptr;
  Fl_Light_Button* crop_scaling_button = nullptr;
  Fl_Light_Button* crop_output_button = nullptr;
  Fl_Light_Button* multistream_button = nullptr;
  Fl_Light_Button* display_recording_button = nullptr;
  Fl_Light_Button* record_displayed_button = nullptr;
  Fl_Light_Button* html_background_button = nullptr;
  Fl_Button* close_button = nullptr;

  // The colour buttons take the time stamp's colours (black when red, green and blue are all 0).
  void PaintColorButtons();

 private:
  void ShowValues();
  MyWin* main_;
};
