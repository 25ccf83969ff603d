// Start-up and shut-down of the program around the FLTK event loop.
#include <opencv2/core/mat.hpp>  // before the toolkit: X11 defines names OpenCV uses
#include <opencv2/core/utils/logger.hpp>

#include "app/startup.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Icon.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Tooltip.H>
#include <FL/x.H>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window_size.h"
#include "app/my_win.h"
#include "app/options.h"
#include "app/progress.h"
#include "app/start_window.h"
#include "audio/audio_system.h"
#include "common/clock.h"
#include "common/reaper.h"
#include "output/codec_log_window.h"
#include "plugins/cmdline_plugins.h"
#include "plugins/outside_libraries.h"
#include "plugins/plugin_registry.h"
#include "ptz/ptz_control.h"
#include "ptz/serial_probe.h"
#include "ui/fl_palette.h"
#include "ui/frame_extents.h"
#include "ui/interface_scale.h"

namespace {

struct Run {
  std::vector<std::string> args;  // the arguments after the program name
  FirstPassSettings first;
  int screen_w = 0, screen_h = 0;
  StartWindow* start = nullptr;
};

Run g_run;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// FLTK ends the program when it cannot open the display; ask first so the message is ours.
bool display_available() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  fl_open_display();
  return true;
}

void wait_message_delay() {
  if (g_run.first.message_delay_us > 0) sleep_us(g_run.first.message_delay_us);
}

// Everything from the option defaults to the scheduled frame timer; returns the main window.
MyWin* StartMain(int self_drawing) {
  StartWindow* start = g_run.start;
  start->self_drawing = self_drawing;
  start->message_delay_us = g_run.first.message_delay_us;
  sleep_us(2000000);
  progress("Starting...");
  sleep_us(1000000);

  StartSettings settings;
  if (!g_run.args.empty()) parse_second_pass(g_run.args, settings);
  for (const std::string& error : settings.errors) {
    std::fputs(error.c_str(), stderr);
    progress(error.substr(0, error.find_last_not_of('\n') + 1));
  }

  progress("Opening plugins");
  command_line_plugins().Open(settings);

  if (settings.scan_for_ptz) {
    progress("Scanning for PTZ");
    // Every serial port a camera answers on becomes one more interface, without names.
    for (const std::string& port : test_serial_ports("/sys", system_serial_port_access())) {
      if (settings.ptz.size() >= static_cast<size_t>(kMaxPtzInterfaces)) break;
      if (!PtzControl::TestPort(port, std::string(), ViscaTimeouts())) continue;
      PtzInterfaceSpec spec;
      spec.path = port;
      settings.ptz.push_back(spec);
    }
  }

  plugin_registries().list_shared_exports("Plugins");
  std::fflush(stdout);

  if (g_run.first.auto_scale) {
    set_interface_scale(auto_interface_scale(Fl::h()));
  } else if (settings.forced_scale != 1.0) {
    set_interface_scale(settings.forced_scale);
  }

  // The title bar is measured on the start window when it is shown, else taken as 64.
  const int title_bar = start->shown() ? ui_units(title_bar_height(start)) : 64;
  const WindowSize size =
      main_window_size(settings.main_width, settings.main_height, ui_units(Fl::w()), ui_units(Fl::h()), title_bar);

  // Sizes are interface units; the window is made in pixels.
  auto* window = new MyWin(ui_px(size.w), ui_px(size.h), "Tavrik", settings, g_run.first.light_mode);
  window->end();
  window->hide();
  window->callback(quit_cb, window);

  progress("Initialize object menu");
  window->BuildObjectMenu();
  if (window->Audio()) window->Audio()->SelectAudio(settings.select_audio);
  if (!settings.select_camera.empty()) window->SelectCamera(settings.select_camera);
  progress("Opening supplemental windows");
  set_main_window(window);
  if (settings.query_codecs) progress("Querying CODECS");
  progress("Constructing settings windows");
  window->BuildVideoSettingsWindow();
  if (window->Audio()) window->Audio()->BuildSettingsWindow();
  window->BuildSourceWindows();
  window->BuildPtzLockWindow();
  window->BuildCameraSettingsWindows();
  progress("Building select output window");
  progress("Building set output window");
  progress("Building GUI settings window");
  window->BuildGuiSettingsWindow();
  progress("Building NDI Source window");
  progress("Building audio library window");

  window->StartupDone();
  window->record_frame_width = window->w();
  window->record_frame_height = window->h();
  wait_message_delay();
  Fl::add_timeout(0.1, my_window_cb, window);
  return window;
}

void start_cb(void*) {
  XSetErrorHandler(ignore_x_errors);
  MyWin* window = StartMain(1);
  window->show();
  g_run.start->hide();
}

void setup_interface(bool light_mode) {
  Fl::option(Fl::OPTION_ARROW_FOCUS, false);
  Fl::visible_focus(0);
  fl_register_images();
  Fl_File_Icon::load_system_icons();
  apply_palette_to_fltk(default_palette(light_mode));
  Fl::scrollbar_size(4);
  Fl_Tooltip::size(9);
  Fl_Tooltip::textcolor(kSlotForeground);
  Fl_Tooltip::color(kSlotBackground);
}

}  // namespace

int tavrik_main(int argc, char** argv) {
  // A placard or pipe peer that goes away must never end the program through SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // Failures to open a source are reported by the program itself; the capture library's own log lines
  // (one per backend it tries) would only bury them.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

  for (int i = 1; i < argc; ++i) g_run.args.emplace_back(argv[i]);
  g_run.first = parse_first_pass(g_run.args);

  OutsideLibraries& libraries = outside_libraries();
  if (g_run.first.html_renderer) libraries.LoadHtmlRenderer("libhtml_window.so", argc, argv);
  libraries.LoadSceneRenderer("libosg_camera.so");
  bool windowless = false;
  if (!libraries.LoadNdi("libndi.so")) {
    std::fprintf(stderr, "Error: Unable to initialize NDI.\n");
    windowless = true;
  }

  for (int i = 0; i < g_run.first.help_count; ++i) show_help(stdout);
  if (g_run.first.help_count > 0) windowless = true;

  if (!windowless) {
    if (!display_available()) {
      std::fprintf(stderr, "Error: Cannot open the X display.\n");
      libraries.Unload();
      return 1;
    }
    setup_interface(g_run.first.light_mode);
    g_run.screen_w = Fl::w();
    g_run.screen_h = Fl::h();
    if (g_run.first.auto_scale) {
      set_interface_scale(auto_interface_scale(g_run.screen_h));
      g_run.screen_w = 1920;
      g_run.screen_h = 1080;
    }
    build_codec_log_window();

    g_run.start = new StartWindow(0, 0, ui_px(g_run.screen_w), ui_px(g_run.screen_h), "Starting");
    set_start_window(g_run.start);
    g_run.start->show();

    bool placard_running = g_run.first.placard && g_run.start->placard.Start("intro");
    if (placard_running) {
      g_run.start->hide();
      if (libraries.ndi_initialized) g_run.start->placard.Line("ndi notice");
      MyWin* window = StartMain(0);
      g_run.start->placard.Quit();
      window->show();
    } else if (!g_run.first.placard) {
      g_run.start->hide();
      MyWin* window = StartMain(0);
      window->show();
    } else {
      Fl::add_timeout(0.0, start_cb);
    }

    Fl::run();

    // The close callback defers the deletion of the main window; let it happen, and delete the
    // window here when it did not, so that shut-down always runs.
    Fl::wait(0);
    delete main_window();
    set_start_window(nullptr);
    g_run.start->placard.Reap(2000);
    delete g_run.start;
    g_run.start = nullptr;
    destroy_codec_log_window();

    plugin_registries().clear();
    command_line_plugins().Close();
    libraries.DestroyNdi();
    // Programs started by texts and the placard have had their inputs closed, and capture threads have
    // been told to stop: what still runs gets at most 10 s more.
    stop_reaper(10000);
  }

  libraries.Unload();
  g_run.args.clear();
  return 0;
}
