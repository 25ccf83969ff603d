// Direct recording: the recording sources' frames go straight to encoders (one set of outputs for
// whichever source records, or one encoder per source), the mix goes to the same encoders from the
// mixer thread, and Stop pauses them so that the next take continues the same files.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/my_win.h"
#include "audio/audio_system.h"
#include "audio/pulse_mixer.h"
#include "common/clock.h"
#include "output/buffered_stream.h"
#include "output/codec_choice.h"
#include "output/main_window_recording.h"
#include "output/monitor_window.h"
#include "output/muxer.h"
#include "output/output_picture.h"
#include "output/output_paths.h"
#include "output/output_windows.h"
#include "output/transitions_window.h"
#include "output/raw_video.h"
#include "sources/camera.h"
#include "ui/palette.h"
#include "video/text_expand.h"
#include "ui/interface_scale.h"

namespace {

// Working names of an encode (the raw files are moved to them while it runs) and the note of where
// the picture file came from.
const char kEncodeVideoFile[] = "encode_video.bin";
const char kEncodeAudioFile[] = "encode_audio.bin";
const char kEncodeNameFile[] = "encode_video.name";

std::string local_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%04d_%02d_%02d_%02d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// A generated name that is already taken (a new take within the same second) gets a number, so that no
// earlier file is overwritten.
std::string unused_name(const std::string& stem, const std::string& extension) {
  std::string name = stem + "." + extension;
  for (int n = 2; ::access(name.c_str(), F_OK) == 0 && n < 1000; ++n)
    name = stem + "_" + std::to_string(n) + "." + extension;
  return name;
}

}  // namespace

void MyWin::LoadCodecs() {
  std::string error;
  if (!load_codec_choice("codec.ini", &codecs_, &error) && !error.empty())
    std::fprintf(stderr, "Error: codec.ini: %s\n", error.c_str());
}

void MyWin::SaveCodecs() {
  if (!save_codec_choice("codec.ini", codecs_)) std::fprintf(stderr, "Error: Cannot write codec.ini.\n");
}

void MyWin::SetCodec() {
  // Codecs this FFmpeg cannot encode fall back to H.264 and AAC rather than failing every recording;
  // an id of 0 stands for the container's own default codec.
  if (codecs_.video_id > 0 && encoder_name_for_codec(codecs_.video_id).empty()) codecs_.video_id = CodecChoice{}.video_id;
  if (codecs_.audio_id > 0 && encoder_name_for_codec(codecs_.audio_id).empty()) codecs_.audio_id = CodecChoice{}.audio_id;
  if (codecs_.extension.empty()) codecs_.extension = settings_.container;
}

void MyWin::LoadOutputPaths() {
  output_paths_.clear();
  read_output_paths("outputs.txt", &output_paths_);
}

std::string MyWin::SetUseOutputPath(int k, bool* network) {
  *network = false;
  if (k < 0 || k >= static_cast<int>(output_paths_.size()) || !output_paths_[k].active) return std::string();
  const std::string text = expand_text(output_paths_[k].path, TextContext()).text;
  std::string ndi_name;
  int ndi_format = -1;
  const int kind = classify_output(text, &ndi_name, &ndi_format);
  streaming_kind_ = kind;
  if (text.size() <= 1 || kind == 2) return std::string();  // NDI outputs open no encoder
  if (kind == 1) {
    *network = true;
    return text;
  }
  return text + "." + codecs_.extension;
}

bool MyWin::OpenEncoder(int slot, Camera* camera, const std::string& name, bool network) {
  if (name.empty() || slot < 0 || slot >= kMaxEncoders) return false;
  MuxerSettings s;
  s.output = name;
  SetCodec();
  // A network stream is always H.264 with AAC; files use the chosen codecs.
  s.video_codec = network ? "h264" : encoder_name_for_codec(codecs_.video_id);
  s.audio_codec = network ? "aac" : encoder_name_for_codec(codecs_.audio_id);
  s.width = settings_.OutputWidth();
  s.height = settings_.OutputHeight();
  // The measured rate times the speed factor, held to 24..30 (exactly 30 for a network stream).
  const double rate = (camera && camera->fps > 0 ? camera->fps : settings_.fps) *
                      (speed_factor > 0 && std::isfinite(speed_factor) ? speed_factor : 1.0);
  s.fps = network ? 30 : std::min(30.0, std::max(24.0, rate));
  // With a sound server the recording always has a sound track (silence while no source is selected,
  // so a source selected later is heard without a new file); without one, pictures only, paced by
  // the encoder's own clock.
  PulseMixer* mixer = audio_ && audio_->SoundServerReachable() ? audio_->Mixer() : nullptr;
  s.sample_rate = mixer ? mixer->rate : 0;
  s.channels = mixer ? mixer->channels : 2;
  // A network stream carries its sound at the "streaming audio quality" rate.
  if (network) s.output_sample_rate = settings_.streaming_audio_rate;
  s.video_options.push_back({"preset", "veryfast"});
  if (network) s.video_options.push_back({"tune", "zerolatency"});
  // A file an earlier take is still finishing under the same name is complete before it is opened again.
  if (!network) finisher_.WaitFor(name);
  auto muxer = std::make_shared<Muxer>(false, [this](const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    {
      std::lock_guard<std::mutex> guard(status_mutex_);
      encoder_status_ = message;
    }
  });
  muxer->set_mute(audio_ && audio_->settings.mute);
  if (muxer->InitMux(s) != 0) {
    SetErrorMessage("Cannot Open Output", 3);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(encoder_mutex_);
    muxer->set_picture_ratio(picture_ratio_);
    encoders_[slot] = std::move(muxer);
    ++encoder_generation_;
  }
  ++encoders_created;
  AddLastMuxed(network ? std::string("streaming.") + codecs_.extension : name);
  return true;
}

void MyWin::AddLastMuxed(const std::string& name) {
  last_muxed.insert(last_muxed.begin(), name);
  if (last_muxed.size() > 64) last_muxed.resize(64);
}

bool MyWin::OpenDirectOutputs(Camera* camera) {
  if (!camera) return false;
  if (settings_.single_stream) {
    // Outputs are opened by the first recording step and stay open while the recording pauses.
    if (active_encoders_ > 0) return true;
    int opened = 0;
    bool any_path = false;
    for (int k = 0; k < static_cast<int>(output_paths_.size()) && k < kMaxEncoders; ++k) {
      if (!output_paths_[k].active) continue;
      any_path = true;
      if (!EncoderSnapshot(k).empty()) {
        EncoderSnapshot(k).front()->Resume();
        ++encoder_generation_;
        ++opened;
        continue;
      }
      bool network = false;
      const std::string name = SetUseOutputPath(k, &network);
      if (streaming_kind_ == 2) {
        // An NDI output opens no encoder: the frames are sent as they are handed over.
        ndi_streaming = 1;
        ++opened;
        continue;
      }
      if (OpenEncoder(k, camera, name, network)) ++opened;
    }
    // Without an active output the take goes to the server of --streaming= and, unless only the stream
    // is wanted, to a file of its own in the working folder.
    if (!any_path) {
      const bool stream = !settings_.streaming_url.empty();
      if (stream) {
        if (!EncoderSnapshot(kStreamEncoder).empty()) {
          EncoderSnapshot(kStreamEncoder).front()->Resume();
          ++encoder_generation_;
          ++opened;
        } else if (OpenEncoder(kStreamEncoder, camera, settings_.streaming_url, true)) {
          streaming_kind_ = 1;
          ++opened;
        }
      }
      if (!stream || !settings_.streaming_only) {
        if (!EncoderSnapshot(kDefaultEncoder).empty()) {
          EncoderSnapshot(kDefaultEncoder).front()->Resume();
          ++encoder_generation_;
          ++opened;
        } else if (OpenEncoder(kDefaultEncoder, camera,
                               unused_name("muxed_video_" + local_stamp(), codecs_.extension), false)) {
          if (!stream) streaming_kind_ = 0;
          ++opened;
        }
      }
    }
    active_encoders_ = opened;
    return opened > 0;
  }
  const int slot = camera->slot;
  if (slot < 0 || slot >= kMaxEncoders) return false;
  const auto existing = EncoderSnapshot(slot);
  if (!existing.empty()) {
    if (existing.front()->paused()) {
      existing.front()->Resume();
      ++encoder_generation_;
    }
  } else {
    char stem[96];
    std::snprintf(stem, sizeof stem, "muxed_video_%02d_%s", slot, local_stamp().c_str());
    if (!OpenEncoder(slot, camera, unused_name(stem, codecs_.extension), false)) return false;
  }
  active_encoders_ = std::max(active_encoders_, 1);
  return true;
}

bool MyWin::RecordDirect(Camera* camera) {
  if (!camera) return false;
  if (!OpenDirectOutputs(camera)) {
    // No output opens: the source is disarmed instead of trying again at every tick.
    RecordOff(camera);
    return false;
  }
  FrameForMuxer(camera, camera->frame);
  ++camera->recorded_frames;
  return true;
}

std::vector<std::shared_ptr<Muxer>> MyWin::EncoderSnapshot(int only_slot) {
  // The array lock is held only to take the pointers: feeding an encoder never waits for another caller.
  std::vector<std::shared_ptr<Muxer>> running;
  std::lock_guard<std::mutex> guard(encoder_mutex_);
  for (int k = 0; k < kMaxEncoders; ++k)
    if (encoders_[k] && (only_slot < 0 || k == only_slot)) running.push_back(encoders_[k]);
  return running;
}

void MyWin::FrameForMuxer(Camera* camera, const cv::Mat& frame) {
  if (frame.empty() || frame.type() != CV_8UC4) return;
  const double pts = (monotonic_us() - process_start_us()) / 1e6;
  const int only = settings_.single_stream ? -1 : (camera ? camera->slot : -2);
  if (only == -2) return;
  // The picture at the output size: the frame itself, a window of it ("crop output"), or a bilinear
  // resize into a per-source buffer. The encoders copy it and convert it on their own threads.
  const int index = camera && camera->slot >= 0 && camera->slot < kMaxEncoders ? camera->slot : 0;
  const cv::Mat picture = output_picture(frame, settings_.OutputWidth(), settings_.OutputHeight(),
                                         settings_.crop_output != 0, crop_output_x, crop_output_y,
                                         &output_scratch_[index]);
  if (picture.empty()) return;
  if (ndi_streaming && ndi_video_sender) ndi_video_sender(picture);
  // The cycle runs faster than most sources deliver: a picture the encoders already hold (same source,
  // bytes, output window and encoders) is not copied to them again.
  if (camera && camera->fingerprint_cycle == cycle_number_ && camera->frame.data == frame.data) {
    const auto mix = [](uint64_t h, uint64_t v) {
      h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
      h ^= h >> 31;
      return h * 0xBF58476D1CE4E5B9ULL;
    };
    uint64_t key = mix(camera->fingerprint, static_cast<uint64_t>(camera->id));
    key = mix(key, encoder_generation_);
    key = mix(key, settings_.crop_output ? static_cast<uint64_t>(crop_output_x) << 32 | static_cast<uint32_t>(crop_output_y)
                                         : ~uint64_t{0});
    if (key != 0 && handed_key_[index] == key) return;
    handed_key_[index] = key;
  } else {
    handed_key_[index] = 0;
  }
  if (monitor_window_ && monitor_window_->shown()) monitor_window_->SetFrame(picture);
  for (const auto& muxer : EncoderSnapshot(only)) {
    if (!muxer->failed())
      muxer->write_video(picture.data, picture.cols, picture.rows, static_cast<int>(picture.step),
                         PixelOrder::rgba, pts);
  }
}

bool MyWin::ToggleMonitor() {
  if (!monitor_window_) {
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(nullptr);  // a window of its own, not a child of whatever is being built
    monitor_window_ = std::make_unique<MonitorWindow>(settings_.OutputWidth(), settings_.OutputHeight());
    Fl_Group::current(current);
  }
  if (monitor_window_->shown() && monitor_window_->visible()) monitor_window_->hide();
  else monitor_window_->show();
  return monitor_window_->visible() != 0;
}

int MyWin::EncodeAudio(PulseMixer& mixer) {
  // On the mixer thread: each running encoder takes the block; its sound clock paces its pictures.
  int running = 0;
  for (const auto& muxer : EncoderSnapshot(-1)) {
    if (muxer->failed() || muxer->paused()) continue;
    muxer->write_audio(mixer.MixBlock(), mixer.frames);
    ++running;
  }
  return running;
}

void MyWin::PauseEncoders() {
  for (const auto& muxer : EncoderSnapshot(-1)) muxer->Pause();
  active_encoders_ = 0;
}

void MyWin::ClearMuxerArray(bool wait) {
  std::array<std::shared_ptr<Muxer>, kMaxEncoders> finishing;
  {
    std::lock_guard<std::mutex> guard(encoder_mutex_);
    finishing.swap(encoders_);
    active_encoders_ = 0;
    ++encoder_generation_;
  }
  // Finished on the finishing thread: a dead network peer or a long rewrite never holds the frame cycle.
  for (auto& muxer : finishing)
    if (muxer) finisher_.Finish(std::move(muxer));
  if (wait) finisher_.Drain();
}

void MyWin::ResetRecording() {
  if (encoding > 0) {
    SetErrorMessage("Wait for the encode to finish", 3);
    return;
  }
  // The displayed source is disarmed while its outputs close and armed again afterwards, so a running
  // take goes on in fresh files.
  Camera* shown = sources_.At(sources_.displayed);
  const bool was_armed = shown && shown->armed;
  if (was_armed) RecordOff(shown);
  if (audio_ && audio_->Mixer()) audio_->Mixer()->recording = 0;
  ClearMuxerArray();
  ndi_streaming = 0;
  // Only the displayed source's raw file starts afresh (with the sound file); other sources' takes stay.
  CloseDisplayedStream(true);
  recorded_frames = 0;
  if (shown) shown->recorded_frames = 0;
  if (was_armed) RecordOn(shown);
}

void MyWin::FollowDirectRecording() {
  if (settings_.buffered || settings_.old) return;
  bool any = false;
  for (int i = 0; i < sources_.Count(); ++i) {
    Camera* c = sources_.At(i);
    if (!c) continue;
    const bool was = c->direct_was_recording;
    c->direct_was_recording = c->recording != 0;
    if (c->recording) any = true;
    if (was && !c->recording && !settings_.single_stream && c->slot >= 0 && c->slot < kMaxEncoders) {
      for (const auto& muxer : EncoderSnapshot(c->slot)) muxer->Pause();
    }
  }
  // Stopping keeps the outputs open and idle; the next take continues them.
  if (!any && active_encoders_ > 0) PauseEncoders();
  NoteTake(any);
  if (audio_ && audio_->Mixer()) audio_->Mixer()->recording = any ? 1 : 0;
}

void MyWin::ShowEncoderStatus() {
  std::string message;
  {
    std::lock_guard<std::mutex> guard(status_mutex_);
    message.swap(encoder_status_);
  }
  if (!message.empty()) SetErrorMessage(message, 5);
}

bool MyWin::Encode() {
  if (encoding > 0) {
    SetErrorMessage("An Encode Is Running", 3);
    return false;
  }
  // The take stops first, so its files are whole; arming stays, and the scheduler starts no take while
  // the encode runs (the encode keeps the window answering). Afterwards armed sources record again,
  // appending to the same files.
  encoding = 1;
  for (int i = 0; i < sources_.Count(); ++i)
    if (Camera* c = sources_.At(i)) c->recording = 0;
  FollowBufferedRecording();
  FollowDirectRecording();
  if (audio_ && audio_->Mixer()) audio_->Mixer()->recording = 0;
  // What is queued is written before the files are moved aside.
  CloseDisplayedStream(false);
  Camera* shown = sources_.At(sources_.displayed);
  const std::string video = buffered_file_name(settings_.single_stream != 0, shown ? shown->slot : 0);
  const bool have_video = ::access(video.c_str(), R_OK) == 0;
  if (!have_video) {
    encoding = 0;
    return false;
  }
  // The working name says where the footage came from, should the program die during the encode.
  {
    std::FILE* note = std::fopen(kEncodeNameFile, "w");
    if (note) {
      std::fprintf(note, "%s\n", video.c_str());
      std::fclose(note);
    }
  }
  if (std::rename(video.c_str(), kEncodeVideoFile) != 0) {
    std::remove(kEncodeNameFile);
    encoding = 0;
    SetErrorMessage("Cannot Encode: " + video + " cannot be moved", 3);
    return false;
  }
  const bool have_audio = audio_ && audio_->Mixer() && ::access("audio.bin", R_OK) == 0 &&
                          std::rename("audio.bin", kEncodeAudioFile) == 0;
  const bool done = ReallyEncode(have_audio);
  // The raw files get their names back on every path, so no footage is ever lost to an encode.
  std::rename(kEncodeVideoFile, video.c_str());
  if (have_audio) std::rename(kEncodeAudioFile, "audio.bin");
  std::remove(kEncodeNameFile);
  encoding = 0;
  RefreshThumbnails();
  return done;
}

void MyWin::RecoverInterruptedEncode() {
  // An encode cut short leaves the footage under the working names: it gets its own names back, or,
  // when a file of that name exists by now, a new name beside it. Nothing is overwritten.
  struct Working {
    const char* working;
    std::string original;
  };
  std::string video = "single_stream.bin";
  if (std::FILE* note = std::fopen(kEncodeNameFile, "r")) {
    char line[64] = {0};
    if (std::fgets(line, sizeof line, note)) {
      std::string name(line);
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
      int index = -1;
      char tail = 0;
      if (name == "single_stream.bin" || (std::sscanf(name.c_str(), "main_%2d.bin%c", &index, &tail) == 1 &&
                                           index >= 0 && name == buffered_file_name(false, index)))
        video = name;
    }
    std::fclose(note);
  }
  std::string given_back;
  for (const Working& w : {Working{kEncodeVideoFile, video}, Working{kEncodeAudioFile, "audio.bin"}}) {
    if (::access(w.working, F_OK) != 0) continue;
    std::string target = w.original;
    for (int n = 2; ::access(target.c_str(), F_OK) == 0 && n < 1000; ++n)
      target = w.original.substr(0, w.original.size() - 4) + "_recovered_" + std::to_string(n) + ".bin";
    if (std::rename(w.working, target.c_str()) == 0) {
      std::printf("Raw footage of an interrupted encode given back: %s is now %s\n", w.working, target.c_str());
      std::fflush(stdout);
      given_back += "\n" + target;
    } else {
      std::fprintf(stderr, "Error: Cannot rename %s to %s\n", w.working, target.c_str());
    }
  }
  std::remove(kEncodeNameFile);
  if (!given_back.empty()) SetErrorMessage("Footage of an interrupted encode:" + given_back, 5);
}

bool MyWin::ReallyEncode(bool with_audio) {
  std::string name = unused_name("muxed_video_" + local_stamp(), codecs_.extension);
  if (!output_paths_.empty() && output_paths_[0].active) {
    bool network = false;
    const std::string first = SetUseOutputPath(0, &network);
    if (!first.empty() && !network) name = first;
  }
  const RawVideoInfo info = inspect_raw_video(kEncodeVideoFile);
  if (info.status != RawStatus::ok) {
    SetErrorMessage("Cannot Encode: " + std::string(raw_status_text(info.status)), 3);
    return false;
  }
  expected_frames = static_cast<int>(std::min<int64_t>(info.records, INT32_MAX));
  encoding = 1;
  ++encoders_created;
  MuxerSettings s;
  s.output = name;
  SetCodec();
  s.video_codec = encoder_name_for_codec(codecs_.video_id);
  s.audio_codec = encoder_name_for_codec(codecs_.audio_id);
  s.fps = 30;
  s.raw_video_path = kEncodeVideoFile;
  if (with_audio) s.raw_audio_path = kEncodeAudioFile;
  Muxer muxer(true, [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); },
              [this](const std::string&, int done, int total) {
                encoding = 1 + done;
                expected_frames = total;
                // The encode runs here, on the interface thread: keep the window answering.
                if (done % 10 == 0) {
                  redraw();
                  Fl::check();
                }
              });
  const bool ok = muxer.InitMux(s) == 0;
  encoding = 0;
  redraw();
  if (!ok) {
    SetErrorMessage("Cannot Encode", 3);
    return false;
  }
  AddLastMuxed(name);
  recorded_frames = 0;
  return true;
}

void MyWin::EncodeMainWindowRecording() {
  const double rate = StopMainWindowRecording();
  if (rate <= 0 || ::access("global.bin", R_OK) != 0) return;
  MuxerSettings s;
  SetCodec();
  s.output = std::string("global.") + codecs_.extension;
  s.video_codec = encoder_name_for_codec(codecs_.video_id);
  // The pictures are shown at the rate they were recorded at, so the file lasts as long as the recording.
  s.fps = MainWindowRecording::kHeaderFps;
  s.record_rate = rate;
  s.raw_video_path = "global.bin";
  Muxer muxer(true, [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
  if (muxer.InitMux(s) == 0) AddLastMuxed(s.output);
}

void MyWin::DrawEncodingMessage() {
  if (encoding <= 0) return;
  char text[96];
  std::snprintf(text, sizeof text, "Encoding: %d of %d", encoding - 1, expected_frames);
  // In the palette's background and highlight, so it follows the light palette too.
  const int bw = ui_px(250), bh = ui_px(22);
  const int bx = w() / 2 - bw / 2, by = ui_px(12);
  fl_rectf(bx, by, bw, bh, kSlotBackground);
  fl_color(kSlotHighlight);
  fl_font(0, ui_px(14));
  fl_draw(text, bx, by, bw, bh, FL_ALIGN_CENTER);
}

void MyWin::DrawExtractingMessage() {
  if (extraction_status == 0) return;
  char text[64];
  if (extraction_status < 0) std::snprintf(text, sizeof text, "Extracting Audio: %d", -extraction_status);
  else std::snprintf(text, sizeof text, "Extracting Video: %d", extraction_status);
  fl_color(FL_WHITE);
  fl_font(0, ui_px(14));
  fl_draw(text, ui_px(550), ui_px(8) + fl_height() - fl_descent());
}

void MyWin::UpdateExtractingMessage(int delta) {
  extraction_status += delta;
  if (extraction_status % 100 == 0) {
    redraw();
    Fl::check();
  }
}

TransitionsWindow* MyWin::ShowTransitions() {
  if (!transitions_window_) {
    transitions_window_ = std::make_unique<TransitionsWindow>(&transition_choice_, &transition_, transition_plugins_,
                                                              "transition.ini");
  }
  transitions_window_->show();
  return transitions_window_.get();
}

EditOutputWindow* MyWin::ShowEditOutputs() {
  if (!edit_outputs_window_) {
    edit_outputs_window_ = std::make_unique<EditOutputWindow>(&output_paths_, "outputs.txt");
    edit_outputs_window_->on_finish_encoders([this]() { ClearMuxerArray(); });
    edit_outputs_window_->on_reset_recording([this]() { ResetRecording(); });
  }
  edit_outputs_window_->Rebuild();
  edit_outputs_window_->show();
  return edit_outputs_window_.get();
}

SelectOutputWindow* MyWin::ShowSelectOutputs() {
  if (!select_outputs_window_) {
    select_outputs_window_ = std::make_unique<SelectOutputWindow>(&output_paths_);
    select_outputs_window_->on_reset_recording([this]() { ResetRecording(); });
  }
  select_outputs_window_->Rebuild();
  select_outputs_window_->show();
  return select_outputs_window_.get();
}

bool MyWin::RecordTimeLapse(Camera* camera) {
  // A source with a capture interval records single pictures, one per interval, instead of video.
  if (!camera || camera->capture_interval <= 0) return false;
  if (!camera->new_frame || camera->frame.empty()) return true;
  camera->new_frame = 0;
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  const long long epoch_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
  char name[128];
  std::snprintf(name, sizeof name, "frame_%04d_%02d_%02d_%02d_%02d_%02d_%lld.png", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, epoch_ms);
  cv::Mat bgr;
  cv::cvtColor(camera->frame, bgr, cv::COLOR_RGBA2BGR);
  try {
    if (cv::imwrite(name, bgr)) {
      ++recorded_frames;
      return true;
    }
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
  }
  SetErrorMessage("Cannot Write Picture", 3);
  return true;
}
