// The main window's command keys: a key press becomes a command of the key table (ui/command_keys)
// and runs the operation that owns it. Commands of parts not built yet say so in the status message.
#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>

#include <algorithm>
#include <cstdio>

#include "app/my_win.h"
#include "audio/audio_panel.h"
#include "audio/audio_system.h"
#include "sources/camera.h"
#include "ui/command_keys.h"
#include "ui/commands.h"
#include "ui/key_bindings_window.h"

namespace {

void show_all_cb(void* data) { static_cast<MyWin*>(data)->ShowAllElements(); }
void hide_all_cb(void* data) { static_cast<MyWin*>(data)->HideAllElements(); }

}  // namespace

void MyWin::NotAvailableYet(const std::string& label) {
  std::fprintf(stderr, "Warning: %s: not available yet\n", label.c_str());
  SetErrorMessage(label + ": not available yet", 3);
}

void MyWin::ReadCommandKeys() {
  command_keys_ = default_command_keys();
  read_command_key_file(kKeyDefinitionsFile, command_keys_);
}

int MyWin::KeyModifiers() {
  const int state = Fl::event_state();
  return (state & FL_SHIFT ? kModShift : 0) | (state & FL_CTRL ? kModCtrl : 0) | (state & FL_ALT ? kModAlt : 0);
}

bool MyWin::HandleKeyboard(int key, int modifiers) {
  const int command = dispatch_command_key(command_keys_, key, modifiers, settings_.split != 0);
  if (command < 0) return false;
  Camera* shown = sources_.At(sources_.displayed);
  const int count = sources_.Count();
  if (command >= kDisplaySplitSelection0 && command < kDisplaySplitSelection0 + 10) {
    DisplaySplitSelection(command - kDisplaySplitSelection0);
    return true;
  }
  if (command >= kDisplayThumbgroup0 && command < kDisplayThumbgroup0 + 10) {
    if (sources_.At(command - kDisplayThumbgroup0)) DisplayCamera(command - kDisplayThumbgroup0);
    return true;
  }
  switch (command) {
    case kToggleRecord:
      // The same operation as the panel's "Record" button.
      run_command_row(*this, *find_command_row("Record"));
      ShowButtons();
      return true;
    case kCycleDownThumbgroup:
    case kCycleUpThumbgroup: {
      if (count == 0) return true;
      // The next filled slot in that direction, going round.
      const int step = command == kCycleDownThumbgroup ? 1 : -1;
      int slot = sources_.displayed;
      for (int i = 0; i < count; ++i) {
        slot = (slot + step + count) % count;
        if (sources_.At(slot)) break;
      }
      DisplayCamera(slot);
      return true;
    }
    case kLocalZoomIn:
      if (shown) shown->effects.zoom = std::min(4.0, shown->effects.zoom + 0.01);
      redraw();
      return true;
    case kLocalZoomOut:
      if (shown) {
        shown->effects.zoom -= 0.01;
        if (shown->effects.zoom <= 1) {
          shown->effects.zoom = 1;
          shown->effects.pan_x = shown->effects.pan_y = 0;
        }
      }
      redraw();
      return true;
    case kToggleFrozen:
      run_command_row(*this, *find_command_row("Freeze"));
      ShowButtons();
      return true;
    case kScaleVideoUp:
      if (image_display_scale < 10) image_display_scale += 0.01;
      redraw();
      return true;
    case kScaleVideoDown:
      if (image_display_scale > 0.01) image_display_scale -= 0.01;
      redraw();
      return true;
    case kScaleVideoReset:
      image_display_scale = 1;
      redraw();
      return true;
    case kToggleDisplayElements:
      if (modifiers & kModCtrl) {
        const bool none_retained =
            !gui_.retain_commands && !gui_.retain_cameras && !gui_.retain_audio && !gui_.retain_ptz;
        gui_.retain_commands = gui_.retain_cameras = gui_.retain_audio = gui_.retain_ptz = none_retained ? 1 : 0;
        Fl::add_timeout(0.0, none_retained ? show_all_cb : hide_all_cb, this);
      } else {
        ToggleCommandPanel();
      }
      return true;
    case kExit:
      EscapePressed();
      return true;
    case kOpenMenu:
      ToggleCommandPanel();
      return true;
    case kOpenCameras:
      if (thumbnails_) {
        if (thumbnails_->visible()) {
          thumbnails_->hide();
          gui_.retain_cameras = 0;
        } else {
          thumbnails_->show();
          gui_.retain_cameras = 1;  // shown by the key, it stays
        }
      }
      redraw();
      return true;
    case kOpenAudio:
      if (audio_ && audio_->Panel()) {
        if (audio_->Panel()->visible()) {
          audio_->Panel()->hide();
          gui_.retain_audio = 0;
        } else {
          audio_->Panel()->show();
          gui_.retain_audio = 1;  // shown by the key, it stays
        }
      }
      redraw();
      return true;
    case kReview:
      NotAvailableYet("Review");
      return true;
    case kSnapshot:
    case kSnapshotOther:
      NotAvailableYet("Snapshot");
      return true;
    case kTogglePtzJoystick:
      return TogglePTZJoystick() != 0;
    case kIncreasePtzLittleSpeed:
      return IncreasePTZLittleSpeed() != 0;
    case kDecreasePtzLittleSpeed:
      return DecreasePTZLittleSpeed() != 0;
    case kCyclePtzLittleMode:
      return CyclePTZLittleMode() != 0;
    case kPtzHomeCommand:
      return PTZHome() != 0;
    case kOpenPtz:
      if (!PtzRunning()) return false;
      TogglePtzPanels();
      return true;
    default:
      // The small moves take the command's default key, so that a rebound key keeps its direction.
      if (command >= kLittleMotion1 && command < kLittleMotionOther1 + 8)
        return LittleMotion(command_table()[static_cast<size_t>(command)].default_key) != 0;
      // "DELETE IMMEDIATE" needs the "Immediate Drawing" window, which does not run yet: the key is
      // left to others.
      return false;
  }
}

void MyWin::ShowKeyBindings() {
  if (!key_bindings_window_) key_bindings_window_ = std::make_unique<KeyBindingsWindow>();
  key_bindings_window_->Open(command_keys_, [this](const CommandKeys& keys) {
    // Applied at once and kept for the next start.
    command_keys_ = keys;
    if (!write_command_key_file(kKeyDefinitionsFile, keys)) SetErrorMessage("Key Bindings - Failed.", 3);
  });
}

void MyWin::DisplaySplitSelection(int slot) {
  if (!sources_.At(slot)) return;
  settings_.split = 0;
  DisplayCamera(slot);
  redraw();
}
