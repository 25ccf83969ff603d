// The main window's own settings that setups and the video settings file keep: plain fields, so the
// key tables bind to them without the window, and the main window inherits them under their names.
#pragma once
#include <string>

struct WindowSettings {
  // Recording.
  double speed_factor = 1;    // multiplier of the direct recording frame rate ("Encode FPS (factor)")
  double minimum_fps = 20;    // frame rate of the codec test run
  int tag_recognized = 0;     // "Create Tag File": stored and shown
  int html_background = 0;    // background setting handed to the web-page renderer
  int record_all = 0;         // the main window is being recorded (a 1 read from a file starts it)
  int crop_scaling = 0;       // output fitting by cropping and padding instead of scaling
  int crop_output_x = 0, crop_output_y = 0;  // origin of the output window when "crop output" is on
  std::string dump_type;      // text of the dumping message, while frames are dumped
  std::string last_used_filename;  // newest recorded output

  // Display.
  double image_display_scale = 1;  // the shown picture is the display size times this; 0 fits it
  int display_video = 1;
  int highlight_image_windows = 0, buttonized_visible = 0, image_window_button = 0;
  int move_corner = 0, resize_corner = 0;
  int visible_debug = 0;
  int zoom_boxing = 0;
  int resizing_detail = 0, detail_x = 0, detail_y = 0, detail_width = 0, detail_height = 0;
  int button_panel_size = 0;
  int auto_scale = 0;
  double gui_scale_factor = 1;
  std::string filename;
  int render_mouse = 0, tutorial_mode = 0;

  // The scheduler's clock, refreshed at every tick.
  int hour = 0, minute = 0, second = 0, year = 0, month = 0, day = 0;
  int center_message_timer = 0;  // cycles the centre message still shows

  // Camera control from the keys and the pointer.
  int ptz_mode = 0;                // 1 while the camera-control worker runs (written, not taken)
  int ptz_little_speed = 10;       // the step of the small moves
  int ptz_little_mode = 0;         // 0 motion, 1 zoom, 2 focus, 3 zoom and focus
  int ptz_reverse_horizontal = 0, ptz_reverse_vertical = 0;
  int ptz_zoomer = 0;              // the wheel's accumulated speed-controlled zoom
  int ptz_joystick = 0;            // pointer joystick mode
  int ptz_follow = 0;
  int use_pan_speed = 0, use_tilt_speed = 0;  // the speeds of the last command (written, not taken)

  // Written from the window's live state just before a save (never taken from a file).
  int original_w = 0, original_h = 0;  // the window's size at start-up
  long long exit_timer = 0;            // seconds left of a running exit countdown, else 0
  int image_origin_x = 0, image_origin_y = 0;  // where the shown picture was last drawn
  int streaming = 0;                   // kind of the output opened last: 0 file, 1 stream, 2 NDI
  int number_of_fonts = 0;
  int microphone_count = 0, audio_thumbnail_count = 0;
};
