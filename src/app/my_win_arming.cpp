// Arming and the recording state of each source: Record arms a source, the scheduler starts it when its
// triggers allow and stops it when they no longer do, Stop disarms it and pauses its outputs (the files
// stay open, so the next take continues them), and "Reset Recording" starts fresh files.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include "app/my_win.h"
#include "audio/audio_system.h"
#include "audio/pulse_mixer.h"
#include "output/muxer.h"
#include "output/speed_window.h"
#include "sources/camera.h"

Camera* MyWin::RecordingSource() {
  for (int i = 0; i < sources_.Count(); ++i) {
    Camera* c = sources_.At(i);
    if (c && c->id == recording_source_id_) return c;
  }
  return nullptr;
}

void MyWin::RecordOn(Camera* camera) {
  // With --old nothing new is recorded: earlier footage is only encoded, dumped or reviewed.
  if (!camera || settings_.old) return;
  if (encoding > 0) {
    SetErrorMessage("Wait for the encode to finish", 3);
    return;
  }
  // One set of outputs: arming a source disarms the one armed before (it stops at the next tick).
  // With an encoder per source, several sources stay armed side by side.
  if (settings_.single_stream) {
    Camera* previous = RecordingSource();
    if (previous && previous != camera) {
      previous->armed = 0;
      previous->started = 0;
    }
  }
  camera->armed = 1;
  recording_source_id_ = camera->id;
  if (!speed_window_) {
    Fl_Group* building = Fl_Group::current();
    begin();
    speed_window_ = new EncodeSpeedWindow(w() - EncodeSpeedWindow::kCount * EncodeSpeedWindow::kButtonWidth - 4,
                                          h() - EncodeSpeedWindow::kHeight - 4);
    speed_window_->on_speed([this](int ratio) {
      picture_ratio_ = ratio;
      ApplyPictureRatio();
    });
    end();
    Fl_Group::current(building);
  }
  speed_window_->Reset();
  speed_window_->show();
  redraw();
}

void MyWin::RecordOff(Camera* camera) {
  if (!camera) return;
  camera->armed = 0;
  camera->started = 0;
  camera->override_triggers = 0;
  camera->recording = 0;
  if (camera->detection.snapshot_condition == kSnapshotOnRecord) UnTriggerSnapshot(camera);
  if (audio_ && audio_->Mixer()) audio_->Mixer()->recording = 0;
  // The recording step of the stopped source: its outputs pause, its raw file notes the pause.
  FollowBufferedRecording();
  FollowDirectRecording();
  if (speed_window_) speed_window_->hide();
  recording_active = 0;
  for (int i = 0; i < sources_.Count(); ++i)
    if (Camera* c = sources_.At(i); c && c->recording) recording_active = 1;
  // A network stream is closed at Stop: the next take opens a new connection.
  if (streaming_kind_ == 1 && !settings_.buffered) ResetRecording();
  redraw();
}

void MyWin::ToggleRecord(Camera* camera) {
  if (!camera || settings_.old) return;
  if (!camera->recording) {
    camera->RecordOn();
  } else {
    camera->recording = 0;
    FollowBufferedRecording();
    FollowDirectRecording();
  }
}

int MyWin::ToggleOverride() {
  Camera* target = settings_.coupling_mode == 2 ? nullptr : RecordingSource();
  if (!target) target = sources_.At(sources_.displayed);
  if (!target) return 0;
  target->override_triggers = target->override_triggers ? 0 : 1;
  return target->override_triggers;
}

void MyWin::StartRecording(Camera& camera) {
  if (settings_.old) {
    camera.recording = 0;
    return;
  }
  // Snapshots "on record" start with the recording.
  if (camera.detection.snapshot_condition == kSnapshotOnRecord)
    TriggerSnapshot(&camera, camera.detection.snapshot_initial_delay);
  if (settings_.single_stream) {
    // One source records at a time; with the recording following the display, it is shown.
    if (settings_.coupling_mode == 2 && sources_.IndexOf(&camera) != sources_.displayed)
      DisplayCamera(&camera);
    for (int i = 0; i < sources_.Count(); ++i) {
      Camera* other = sources_.At(i);
      if (other && other != &camera && !other->FollowsLinked()) other->recording = 0;
    }
  }
  recording_source_id_ = camera.id;
  recording_active = 1;
  // Direct recording opens its outputs now, so a failure shows at once; a raw file opens with the
  // first frame.
  if (!settings_.buffered && camera.capture_interval <= 0 && !OpenDirectOutputs(&camera)) {
    RecordOff(&camera);
    return;
  }
}

void MyWin::ApplyPictureRatio() {
  for (const auto& muxer : EncoderSnapshot(-1)) muxer->set_picture_ratio(picture_ratio_);
}

void MyWin::ScheduleRecording() {
  // No take starts while an encode runs: it holds the raw files.
  if (settings_.old || encoding > 0) return;
  bool any = false;
  for (int i = 0; i < sources_.Count(); ++i) {
    Camera* c = sources_.At(i);
    if (!c) continue;
    // A source following linked sources records with them, whatever its own arming.
    if (c->FollowsLinked()) {
      any = any || c->recording;
      continue;
    }
    const int allowed = EvaluateTriggers(c, i == sources_.displayed);
    if (allowed == 1 && !c->recording) c->RecordOn();
    else if (allowed != 1 && c->recording) {
      c->recording = 0;  // the outputs pause at the next cycle
      if (c->detection.snapshot_condition == kSnapshotOnRecord) UnTriggerSnapshot(c);
    }
    any = any || c->recording;
  }
  recording_active = any ? 1 : 0;
}

void MyWin::RecordingFullStop() {
  Camera* shown = sources_.At(sources_.displayed);
  for (int i = 0; i < sources_.Count(); ++i) {
    Camera* c = sources_.At(i);
    if (!c) continue;
    c->armed = 0;
    c->started = 0;
    c->recording = 0;
  }
  if (shown) RecordOff(shown);
  ResetRecording();
}

void MyWin::Done() {
  // Quitting: every recording stops; its outputs are finished when the window shuts down.
  if (audio_ && audio_->Mixer()) audio_->Mixer()->recording = 0;
  for (int i = 0; i < sources_.Count(); ++i)
    if (Camera* c = sources_.At(i)) c->recording = 0;
  FollowBufferedRecording();
  FollowDirectRecording();
  recording_active = 0;
}
