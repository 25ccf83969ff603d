// What a PTZ panel asks of the main window: the camera control it views, and the operations that
// involve the sources, the presets and the other panels. The panels stay thin views; the main window
// (or a test) implements this.
#pragma once
#include <string>

class PtzControl;

class PtzPanelHost {
 public:
  virtual ~PtzPanelHost() = default;

  virtual PtzControl& Ptz() = 0;

  // ---- Presets of the panel's selected interface and camera ----
  virtual bool PresetIsSet(int window, int index) = 0;
  // The set toggle: an empty preset takes the current position (and the camera memory unless soft
  // memory is on); a set one is cleared (and the camera memory reset).
  virtual void TogglePreset(int window, int index) = 0;
  // The preset button: drive to the preset.
  virtual void RecallPreset(int window, int index) = 0;
  virtual bool SoftMemory(int window) = 0;
  virtual void SetSoftMemory(int window, bool on) = 0;
  virtual int PresetPage(int window) = 0;  // 0..2, seven presets a page
  virtual void SetPresetPage(int window, int page) = 0;
  virtual bool Touring(int window) = 0;
  virtual void SetTour(int window, bool on) = 0;

  // ---- Sources ----
  // "Lock to Camera": the displayed source locked to the panel's interface and slot, or unlocked.
  virtual void LockDisplayedSource(int window, bool on) = 0;
  virtual bool DisplayedSourceLocked(int window) = 0;
  // "Bind Camera": the panel bound to the displayed source, or unbound. The bound source's alias, or "".
  virtual void BindDisplayedSource(int window, bool on) = 0;
  virtual std::string BoundAlias(int window) = 0;
  // A press on the panel shows the bound source when another is displayed.
  virtual void DisplayBoundSource(int window) = 0;
  // The switches' fallback when the camera does not answer: the displayed source locked to this panel's
  // interface (any slot) is asked through its device. -1 when there is none.
  virtual int SourceToggle(int window, int which) = 0;

  // ---- Main-window settings the panels show ----
  virtual bool Follow() = 0;
  virtual void SetFollow(bool on) = 0;
  virtual bool Joystick() = 0;  // pointer joystick mode
  virtual void SetJoystick(bool on) = 0;

  // ---- Panel management ----
  // "Spawn Another": the first hidden panel is shown and marked in use; "Hide": this one is hidden.
  virtual void SpawnPanel(int window) = 0;
  virtual void HidePanel(int window) = 0;
  // The panel changed its place or size (contracted, expanded, dragged).
  virtual void PanelMoved(int window) = 0;
};
