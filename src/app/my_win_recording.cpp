// Buffered recording on the main window: the recording sources' frames go to raw files through their
// queues, the mix goes to "audio.bin" on the mixer thread, the main window itself can be recorded into
// "global.bin", and raw files can be dumped to pictures or counted when left from an earlier run.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <opencv2/imgproc.hpp>

#include <FL/Fl.H>
#include <FL/x.H>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "app/my_win.h"
#include "audio/audio_system.h"
#include "audio/pulse_mixer.h"
#include "common/clock.h"
#include "output/buffered_stream.h"
#include "output/frame_dump.h"
#include "output/main_window_recording.h"
#include "output/raw_video.h"
#include "sources/camera.h"
#include "sources/x11_grab.h"

namespace {
const char kRawAudioFile[] = "audio.bin";
}

BufferedStream* MyWin::StreamFor(Camera* camera) {
  if (settings_.single_stream) {
    // One file for every source that records: its descriptor, header flag and queue belong here, so a
    // source made during the session never truncates it.
    if (!single_stream_) single_stream_ = std::make_unique<BufferedStream>();
    return single_stream_.get();
  }
  std::unique_ptr<BufferedStream>& stream = source_streams_[camera->id];
  if (!stream) stream = std::make_unique<BufferedStream>();
  return stream.get();
}

void MyWin::RecordBuffered(Camera* camera) {
  if (!camera || camera->frame.empty() || settings_.streaming_only) return;
  BufferedStream* stream = StreamFor(camera);
  BufferedStream::FrameParams params;
  params.output_width = settings_.OutputWidth();
  params.output_height = settings_.OutputHeight();
  params.fps = camera->fps > 0 ? camera->fps : settings_.fps;
  params.frame_time_ms = camera->last_frame_ms;
  const std::string name = buffered_file_name(settings_.single_stream != 0, camera->slot);
  const bool was_open = stream->is_open();
  const BufferedStream::Result result = stream->record(camera->frame, name, params);
  if (result == BufferedStream::Result::open_failed && !stream->is_open()) {
    SetErrorMessage("Cannot Open " + name, 3);
    return;
  }
  if (result == BufferedStream::Result::queued) {
    ++recorded_frames;
    ++camera->recorded_frames;
  }
  // The sound file is opened, truncated or appended to by the same decision as the picture file: a
  // take that starts a fresh picture file starts a fresh sound file. Several picture files (one per
  // source) share the one sound file, which then starts afresh only when no other file holds a take.
  if (stream->is_open() && !raw_audio_.IsOpen() && !raw_audio_refused_) {
    bool append = was_open || stream->appended();
    if (!settings_.single_stream)
      for (const auto& entry : source_streams_)
        if (entry.second && entry.second.get() != stream && entry.second->header_written()) append = true;
    OpenRawAudio(append);
  }
  // Each take's sound starts where its pictures start, so takes never drift apart from their sound.
  // One sound file follows one picture file only: with a file per source there is no single place.
  int64_t take_at_ms = 0;
  if (stream->TakeStarted(&take_at_ms) && settings_.single_stream && raw_audio_.IsOpen())
    raw_audio_.AlignTo(take_at_ms * raw_audio_.SampleRate() / 1000);
}

void MyWin::OpenRawAudio(bool append) {
  PulseMixer* mixer = audio_ ? audio_->Mixer() : nullptr;
  if (!mixer || !audio_->SoundServerReachable()) return;
  switch (raw_audio_.Open(kRawAudioFile, mixer->channels, mixer->rate, append)) {
    case RawAudioFile::OpenResult::fresh:
    case RawAudioFile::OpenResult::appended:
      break;
    case RawAudioFile::OpenResult::mismatch:
      raw_audio_refused_ = true;
      std::fprintf(stderr, "Error: audio.bin holds sound of another rate or channel count; this take has no sound.\n");
      SetErrorMessage("audio.bin holds another sound format:\nForce Encode or Reset Recording first", 5);
      break;
    case RawAudioFile::OpenResult::failed:
      raw_audio_refused_ = true;
      std::fprintf(stderr, "Error: Cannot open audio.bin.\n");
      SetErrorMessage("Cannot Open audio.bin", 3);
      break;
  }
}

void MyWin::NoteTake(bool any_recording) {
  if (any_recording && !take_running_ && audio_) audio_->StartTake();
  take_running_ = any_recording;
}

void MyWin::FollowBufferedRecording() {
  if (!settings_.buffered || settings_.old) return;
  bool any = false;
  for (int i = 0; i < sources_.Count(); ++i) {
    Camera* c = sources_.At(i);
    if (!c) continue;
    const bool was = c->buffered_was_recording;
    c->buffered_was_recording = c->recording != 0;
    if (c->recording) any = true;
    // Stopping keeps the raw file open: the time until the next start is left out of the timestamps.
    if (was && !c->recording) {
      BufferedStream* stream = settings_.single_stream ? single_stream_.get() : nullptr;
      if (!settings_.single_stream) {
        auto found = source_streams_.find(c->id);
        if (found != source_streams_.end()) stream = found->second.get();
      }
      if (stream && stream->is_open()) stream->mark_paused();
    }
  }
  NoteTake(any);
  buffered_active_ = any ? 1 : 0;
  if (audio_ && audio_->Mixer()) audio_->Mixer()->recording = any ? 1 : 0;
}

void MyWin::CloseBufferedStreams() {
  buffered_active_ = 0;
  raw_audio_.Close();
  raw_audio_refused_ = false;
  if (single_stream_) single_stream_->close();
  for (auto& entry : source_streams_)
    if (entry.second) entry.second->close();
}

void MyWin::CloseDisplayedStream(bool forget) {
  buffered_active_ = 0;
  raw_audio_.Close();
  raw_audio_refused_ = false;
  BufferedStream* stream = single_stream_.get();
  if (!settings_.single_stream) {
    Camera* shown = sources_.At(sources_.displayed);
    auto found = shown ? source_streams_.find(shown->id) : source_streams_.end();
    stream = found != source_streams_.end() ? found->second.get() : nullptr;
  }
  if (!stream) return;
  if (forget) stream->reset();
  else stream->close();
}

void MyWin::WriteRawAudio(PulseMixer& mixer) {
  // On the mixer thread: the mix goes to "audio.bin" while a buffered take runs.
  if (buffered_active_.load()) raw_audio_.Write(mixer.MixBlock(), mixer.block_length);
}

bool MyWin::StartMainWindowRecording() {
  if (!main_recording_) main_recording_ = std::make_unique<MainWindowRecording>();
  if (main_recording_->is_open()) return true;
  if (start_width_ <= 0 || start_height_ <= 0) {
    start_width_ = w();
    start_height_ = h();
  }
  if (!main_recording_->start("global.bin", start_width_, start_height_)) {
    SetErrorMessage("Cannot Open global.bin", 3);
    return false;
  }
  record_all = 1;
  return true;
}

double MyWin::StopMainWindowRecording() {
  record_all = 0;
  if (!main_recording_ || !main_recording_->is_open()) return 0;
  // The encode of "global.bin" into the chosen container follows with the encoder.
  return main_recording_->stop();
}

void MyWin::RecordAll() {
  if (!record_all) return;
  if (!main_recording_ || !main_recording_->is_open()) {
    // Switched on by the command line: this call opens the file and writes no picture.
    StartMainWindowRecording();
    main_picture_valid_ = false;
    return;
  }
  // At most 25 pictures a second, one at each 1/25 s tick: the newest drawn picture, repeated when the
  // window was not drawn since (or a tick was missed), so the file's length is the time recorded.
  const int due = main_recording_->pictures_due();
  if (due <= 0 || !shown()) return;
  if (frame_drawn || !main_picture_valid_) {
    frame_drawn = 0;
    int width = -1, height = -1, depth = 0;
    size_t bytes = 0;
    if (!main_grab_) main_grab_ = std::make_unique<RawGrab>();
    unsigned char* pixels = grab_raw_image(*main_grab_, fl_xid(this), 0, 0, &width, &height, &bytes, &depth);
    if (!pixels || width <= 0 || height <= 0) {
      std::fprintf(stderr, "ERROR: Bad Frame\n");
      if (!main_picture_valid_) return;
    } else {
      // The grab is blue, green, red, unused: the raw record's own order, with alpha made opaque.
      const cv::Mat grabbed(height, width, CV_8UC4, pixels);
      cv::resize(grabbed, main_picture_, cv::Size(start_width_, start_height_), 0, 0, cv::INTER_LINEAR);
      main_picture_.reshape(1, main_picture_.rows * main_picture_.cols).col(3).setTo(255);
      main_picture_valid_ = true;
    }
  }
  main_recording_->add_due_frames(main_picture_, due);
}

int MyWin::DumpFrames() {
  if (!settings_.buffered) return 0;
  Camera* shown = sources_.At(sources_.displayed);
  const std::string name = buffered_file_name(settings_.single_stream != 0, shown ? shown->slot : 0);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const DumpResult result = dump_frames(name, ".", local);
  if (result.status == DumpStatus::ok) {
    SetErrorMessage("Dumped " + std::to_string(result.frames) + " Frames", 3);
  } else if (result.status != DumpStatus::no_file && result.status != DumpStatus::no_frames) {
    SetErrorMessage(dump_status_text(result.status), 3);
  }
  return static_cast<int>(result.frames);
}

void MyWin::CountOldFootage() {
  // Raw files left from an earlier run count as recorded frames: they can be encoded, dumped or reviewed.
  long long frames = 0;
  std::vector<std::string> names = {buffered_file_name(true, 0)};
  for (int i = 0; i < kMaxSources; ++i) names.push_back(buffered_file_name(false, i));
  for (const std::string& name : names) {
    if (::access(name.c_str(), R_OK) != 0) continue;
    const RawVideoInfo info = inspect_raw_video(name);
    if (info.status == RawStatus::ok) frames += info.records;
  }
  recorded_frames += frames;
}
