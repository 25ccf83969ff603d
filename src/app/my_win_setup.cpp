// Setups: the main window's side of the key tables (what they bind to), saving and loading setup and
// camera files, and the binary snapshot read by --load=.
#include "app/my_win.h"

#include <FL/Fl.H>

#include "audio/audio_system.h"
#include "common/clock.h"

MainSubjects MyWin::SetupSubjects() {
  original_w = start_width_ > 0 ? start_width_ : w();
  original_h = start_height_ > 0 ? start_height_ : h();
  exit_timer = exit_deadline_us_ ? std::max<long long>(0, (exit_deadline_us_ - monotonic_us() + 999999) / 1000000) : 0;
  image_origin_x = picture_x_;
  image_origin_y = picture_y_;
  streaming = streaming_kind_;
  static const int fonts = Fl::set_fonts(nullptr);  // enumerated once: the list does not change
  number_of_fonts = fonts;
  microphone_count = audio_ ? static_cast<int>(audio_->MicrophoneSettingsList().size()) : 0;
  audio_thumbnail_count = microphone_count;
  MainSubjects s;
  s.start = &settings_;
  s.win = this;
  s.gui = &gui_;
  s.audio = audio_ ? &audio_->settings : nullptr;
  s.timestamp = &timestamp_;
  s.pip = &pip_settings_;
  s.outputs = &output_paths_;
  s.codecs = &codecs_;
  s.transition = &transition_choice_.kind;
  return s;
}
