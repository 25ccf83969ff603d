// Main window construction, shut-down, keyboard exit and the frame timer.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11
#include "video/area_resize.h"  // OpenCV core, before any X11 header
#include "video/cubic_resize.h"
#include "app/my_win.h"
#include "sources/builder_windows.h"
#include "sources/new_source_window.h"
#include "ui/progress_scrubber.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Tooltip.H>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "analysis/snapshot_writer.h"
#include "analysis/object_menu.h"
#include "analysis/trigger_window.h"
#include "app/overlay_host.h"
#include "output/buffered_stream.h"
#include "output/main_window_recording.h"
#include "output/monitor_window.h"
#include "output/muxer.h"
#include "output/output_paths.h"
#include "output/output_windows.h"
#include "output/transitions_window.h"
#include "plugins/plugin_registry.h"
#include "settings/video_settings_window.h"
#include "sources/x11_grab.h"
#include "video/dynamic_coloring_window.h"
#include "video/lab_fast.h"
#include "video/text_edit_window.h"
#include "video/instruments_window.h"
#include "app/progress.h"
#include "app/start_window.h"
#include "audio/audio_panel.h"
#include "audio/audio_system.h"
#include "sources/camera.h"
#include "sources/desktop_grabber.h"
#include "plugins/cmdline_plugins.h"
#include "common/clock.h"
#include "ui/color_chooser.h"
#include "ui/fl_palette.h"
#include "ui/interface_scale.h"
#include "ui/key_bindings_window.h"
#include "settings/gui_settings_window.h"
#include "ui/main_menu.h"
#include "ui/my_button.h"
#include "ui/standalone_window.h"

namespace {

MyWin* g_main_window = nullptr;

}  // namespace

MyWin* main_window() { return g_main_window; }
void set_main_window(MyWin* window) { g_main_window = window; }

MyWin::MyWin(int w, int h, const char* title, const StartSettings& settings, bool light_mode)
    : Fl_Double_Window(w, h, title), settings_(settings), gui_(light_mode) {
  resize_group_ = new Fl_Group(0, 0, w, h);
  resize_group_->end();
  resizable(resize_group_);
  // Sub-window and shape widgets lie over the picture, under every panel made after them.
  overlay_host_ = std::make_unique<OverlayHost>(this);
  image_windows_ = std::make_unique<ImageWindowSet>(this, overlay_host_.get());
  shape_boxes_ = std::make_unique<ShapeBoxSet>(this, overlay_host_.get());
  size_range(w / 4, h / 4);

  frame_interval = settings_.interval;
  crop_scaling = settings_.crop_display;  // crop, not scale, frames to the output size
  audio_ = std::make_unique<AudioSystem>(this);
  audio_->outputs.buffered_block = [this](PulseMixer& mixer) { WriteRawAudio(mixer); };
  audio_->outputs.format_locked = [this]() {
    if (!EncoderSnapshot(-1).empty()) return true;
    if (single_stream_ && single_stream_->header_written()) return true;
    for (const auto& entry : source_streams_)
      if (entry.second && entry.second->header_written()) return true;
    return false;
  };
  audio_->outputs.mute_encoders = [this](int mute) {
    for (const auto& muxer : EncoderSnapshot(-1)) muxer->set_mute(mute != 0);
  };
  audio_->outputs.encode = [this](PulseMixer& mixer, bool) { return EncodeAudio(mixer); };
  audio_->outputs.ndi_streaming = [this]() { return ndi_streaming.load() != 0; };
  audio_->LoadAudioSettings("audio_settings.json");
  timestamp_.on = settings_.timestamp;
  pip_settings_.size = settings_.pip_size;
  pip_settings_.x_position = settings_.pip_x;
  pip_settings_.y_position = settings_.pip_y;
  pip_settings_.red = settings_.pip_highlight[0];
  pip_settings_.green = settings_.pip_highlight[1];
  pip_settings_.blue = settings_.pip_highlight[2];
  lab_warmup_ = std::async(std::launch::async, [] { lab_tables_match_opencv(); });
  // Recordings: H.264 and AAC in the --container= extension unless "codec.ini" keeps another choice.
  codecs_.extension = settings_.container;
  LoadCodecs();
  BuildDetection(settings_.detect ? LoadObjectDetector() : Recognizer());
  // The transition: the one saved last time, unless the command line names one.
  transition_plugins_ = collect_transition_functions(command_line_plugins(), &plugin_registries());
  load_transition_choice("transition.ini", transition_plugins_, &transition_choice_);
  if (!settings_.transition.empty())
    transition_choice_ = transition_choice_from_option(settings_.transition, transition_plugins_);
  transition_.kind = transition_choice_.kind;
  ask_color = [](const char* title, int& r, int& g, int& b, int& a) { my_color_chooser(title, r, g, b, a); };
  ask_file = [](const char* title, const char* pattern, const char* directory, bool directory_mode) {
    const char* chosen = directory_mode ? fl_dir_chooser(title, directory) : fl_file_chooser(title, pattern, directory);
    return std::string(chosen ? chosen : "");
  };
  Fl_Tooltip::enable(1);
  Fl_Tooltip::size(ui_px(FL_NORMAL_SIZE));
  Fl::scrollbar_size(ui_px(16));  // the toolkit's own default, at the interface scale
  // Each change of the system clipboard means the next paste takes its picture afresh.
  Fl::add_clipboard_notify(clipboard_notice_cb, this);
  set_button_status_hook([this](const std::string& text, double seconds) {
    SetErrorMessage(text, seconds);
    redraw();
  });

  // Options first; the interface settings file may then change them.
  gui_.hide_status = settings_.hide_status;
  gui_.retain_commands = settings_.retain_commands;
  gui_.retain_cameras = settings_.retain_cameras;
  gui_.retain_audio = settings_.retain_audio;
  gui_.retain_ptz = settings_.retain_ptz;
  gui_.transparent_interface = settings_.transparent_interface;
  gui_.animate_panels = settings_.animate_panels;
  gui_.exclude_directories = settings_.exclude_directories;
  if (!settings_.disregard_settings) {
    read_gui_settings("GUI_settings.json", gui_);
    apply_palette_to_fltk(gui_.palette);
    apply_interface_font(gui_.font);
    Fl_Tooltip::enable(gui_.use_tooltips == 1);
  }

  if (settings_.record_main_window) {
    // The file is made by the first recording tick, once the window has its size on the screen.
    progress("Opening record all file");
    record_all = 1;
  }

  desktop_ = std::make_unique<DesktopGrabber>();
  desktop_->area = settings_.desktop_area;
  desktop_->capture_plugin = command_line_plugins().capture;
  LoadOutputPaths();
  progress("Open cameras");
  OpenStartSources();
  RecoverInterruptedEncode();
  if (settings_.old) CountOldFootage();
  progress("Initialize command keys");
  if (StartWindow* start = start_window()) start->ClearThumbnails();
  ReadCommandKeys();
  progress("Initialize audio thumbnails");
  {
    const bool stored = gui_.audio_group_x >= 0 && gui_.audio_group_y >= 0;
    // In interface units: the panel brings itself to pixels.
    audio_->BuildPanel(stored ? gui_.audio_group_x : 600, stored ? gui_.audio_group_y : 0,
                       std::max(ui_units(w) - 600, 160), 210);
    if (audio_->Panel()) audio_placed_ = cv::Point(audio_->Panel()->x(), audio_->Panel()->y());
  }
  if (settings_.audio) {
    progress("Initialize audio");
    audio_->ScanPulse(settings_.audio_scan ? 0 : 1);
  }
  progress("Initialize main menu");
  BuildCommandPanel();
  BuildPluginWindows();  // hidden until the command panel's plug-in buttons show them
  progress("Initialize video thumbnails");
  {
    // In interface units: the panel brings itself to pixels.
    const cv::Point place = ThumbnailPanelPlace(gui_.button_group_side);
    int tx = ui_units(place.x), ty = ui_units(place.y);
    if (gui_.thumbnail_group_x >= 0 && gui_.thumbnail_group_y >= 0) {
      tx = gui_.thumbnail_group_x;
      ty = gui_.thumbnail_group_y;
    }
    thumbnails_ = new VideoThumbnailGroup(tx, ty, this);
    add(thumbnails_);
    thumbnails_placed_ = cv::Point(thumbnails_->x(), thumbnails_->y());
    RefreshThumbnails();
  }
  // The play position of a displayed media source, placed under its picture while one is shown.
  scrubber_ = new ProgressScrubber(0, 0, ui_px(100), ui_px(ProgressScrubber::kHeight));
  scrubber_->hide();
  add(scrubber_);
  if (!settings_.ptz.empty()) {
    progress("Initialize PTZ window");
    SetupPTZ();
  }
  if (!settings_.load_file.empty()) {
    progress("Load setup");
    LoadStartFile(settings_.load_file);
    // The loaded sources' first pictures have been shown; the steps after this one need not wait on them.
    if (StartWindow* start = start_window()) start->ClearThumbnails();
  }
  progress("Read external programs");
  progress("Initialize Source Select Window");
  if (sources_.At(0)) DisplayCamera(0);
}

long long MyWin::RecordingElapsedSeconds() const {
  const Camera* shown = sources_.At(sources_.displayed);
  return shown ? shown->recorded_ms / 1000 : 0;
}

ExpandContext MyWin::TextContext() {
  ExpandContext context = ExpandContext::Now();
  context.has_window = true;
  context.frame_counter = cycle_number_;
  if (Camera* shown = sources_.At(sources_.displayed)) {
    context.has_source = true;
    context.source_name = shown->alias.empty() ? shown->path : shown->alias;
    context.recording_elapsed_s = shown->recorded_ms / 1000;
  }
  return context;
}

int MyWin::GrabDesktop(int fit) {
  return desktop_ ? desktop_->Grab(fit, settings_.OutputWidth(), settings_.OutputHeight()) : -1;
}

MyWin::~MyWin() {
  set_button_status_hook(nullptr);
  Shutdown();
  if (g_main_window == this) g_main_window = nullptr;
}

void MyWin::SetErrorMessage(const std::string& text, double seconds) {
  error_message_ = text;
  error_seconds_ = seconds;
  error_set_us_ = monotonic_us();
}

void MyWin::Scheduled() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  hour = local.tm_hour;
  minute = local.tm_min;
  second = local.tm_sec;
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
  weekday = local.tm_wday;
  if (audio_) audio_->FollowDisplayedCamera(sources_.At(sources_.displayed));
  PtzTick();
  DetectionTick();
  ScheduleRecording();
}

void MyWin::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  // Panels stop sliding: the audio panel goes with the sound system below.
  command_slide_.reset();
  thumbnail_slide_.reset();
  audio_slide_.reset();
  // The camera-control worker ends first (an exchange in progress is cut short), then its interfaces
  // close; nothing it runs reaches what goes below.
  ShutdownPTZ();
  // The detection threads end before the sources they look at; queued snapshots are written.
  ShutdownDetection();
  Fl::remove_timeout(my_window_cb, this);
  Fl::remove_timeout(exit_countdown_cb, this);
  Fl::remove_clipboard_notify(clipboard_notice_cb);
  CloseBufferedStreams();               // what is queued is written first
  ClearMuxerArray(true);                // every output finished and closed
  EncodeMainWindowRecording();
  if (audio_) audio_->RequestStop();   // the mixer's stop flag
  if (audio_) audio_->HideControls();  // the audio panel and its controls
  if (audio_) audio_->DeleteMixer();   // its threads are joined first
  if (audio_) audio_->ClearControls();  // the audio sources go with their controls
  standalone_.clear();                  // they draw the sources' frames
  for (int i = 0; i < sources_.Count(); ++i) delete sources_.At(i);
  sources_.Clear();
}

void MyWin::EscapePressed() {
  // Quitting in the middle of an encode would leave the raw files under their working names.
  if (encoding > 0) {
    SetErrorMessage("Wait for the encode to finish", 3);
    return;
  }
  if (!ExitCountdownRunning()) {
    exit_deadline_us_ = monotonic_us() + 10 * 1000000LL;
    Fl::add_timeout(1.0, exit_countdown_cb, this);
    redraw();
    return;
  }
  exiting_ = true;
  redraw();
  Fl::check();
  quit_cb(this, this);
}

int MyWin::handle(int event) {
  // Past shut-down (the toolkit still sends focus and pointer events while widgets are deleted) the
  // panels and sources are gone.
  if (shut_down_) return Fl_Double_Window::handle(event);
  // A plug-in that handles events sees each one first while a source is displayed; what it keeps is
  // consumed.
  if (HandleEventsFn hook = command_line_plugins().handle_events)
    if (sources_.At(sources_.displayed) && hook(this, event)) return 1;
  if (event == FL_MOVE || event == FL_DRAG) {
    // Sub-windows are outlined while the pointer is over the picture; the buttons of hidden ones show
    // while it is in the lower right part of the window.
    const int x = Fl::event_x(), y = Fl::event_y();
    highlight_image_windows = PictureRect().contains(cv::Point(x, y)) ? 1 : 0;
    buttonized_visible = x > 280 && y > h() - 180 ? 1 : 0;
  }
  // While the "Dynamic Coloring" window is shown, clicks on the picture pick colours.
  if (event == FL_PUSH && coloring_window_ && coloring_window_->picking() &&
      PictureRect().contains(cv::Point(Fl::event_x(), Fl::event_y()))) {
    Camera* shown = sources_.At(sources_.displayed);
    if (shown && PushToSelectColors(shown, Fl::event_x(), Fl::event_y(), Fl::event_button(),
                                    coloring_window_->settings())) {
      redraw();
      return 1;
    }
  }
  if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && overlay_host_ &&
      press_sub_window_button(*overlay_host_, Fl::event_x(), Fl::event_y())) {
    redraw();
    return 1;
  }
  if (event == FL_PASTE) return HandlePaste();
  if (event == FL_RELEASE && image_window_button) {
    // The release that follows restoring a hidden sub-window does nothing else.
    image_window_button = 0;
    return 1;
  }
  if (event == FL_PUSH || event == FL_RELEASE || event == FL_DRAG || event == FL_MOUSEWHEEL || event == FL_MOVE) {
    if (PointerEvent(event)) return 1;
  }
  if (event == FL_KEYDOWN || event == FL_SHORTCUT) {
    // Escape over the thumbnail panel hides it; in split screen it does nothing (the toolkit would
    // otherwise close the window).
    if (Fl::event_key() == FL_Escape && thumbnails_ && thumbnails_->visible() && Fl::event_inside(thumbnails_)) {
      thumbnails_->hide();
      redraw();
      return 1;
    }
    const bool command = HandleKeyboard(Fl::event_key(), KeyModifiers());
    // b also saves a screenshot, whatever else it is bound to.
    if (Fl::event_key() == 'b' && event == FL_KEYDOWN) {
      SnapAll();
      return 1;
    }
    if (command) return 1;
    // Keys no command took may be a command panel button's shortcut.
    if (main_menu_ && main_menu_->RunShortcut()) return 1;
    if (Fl::event_key() == FL_Escape) return 1;
  }
  return Fl_Double_Window::handle(event);
}

void clipboard_notice_cb(int /*source*/, void* data) { static_cast<MyWin*>(data)->clipboard_changed_ = true; }

void exit_countdown_cb(void* data) {
  auto* window = static_cast<MyWin*>(data);
  if (monotonic_us() >= window->exit_deadline_us_) {
    window->exit_deadline_us_ = 0;
    window->redraw();
    return;
  }
  Fl::repeat_timeout(1.0, exit_countdown_cb, data);
}

void my_window_cb(void* data) {
  auto* window = static_cast<MyWin*>(data);
  window->redraw();
  window->Scheduled();
  if (window->record_all) window->RecordAll();
  Fl::repeat_timeout(window->frame_interval > 0 ? window->frame_interval : 0.01, my_window_cb, data);
}

void quit_cb(Fl_Widget*, void* data) {
  auto* window = static_cast<MyWin*>(data);
  // The window manager's close asks the same as Escape: never in the middle of an encode, which runs
  // inside this window's event processing and holds the raw files under their working names.
  if (window->encoding > 0) {
    window->SetErrorMessage("Wait for the encode to finish", 3);
    return;
  }
  window->Done();
  window->hide();
  // Deferred: quit_cb may run inside the window's own event handler.
  Fl::delete_widget(window);
}
