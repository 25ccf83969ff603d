// What the audio sources and the mixer need from the window that owns them, and the hand-off points
// where the finished block leaves the mixer's record thread. Implemented by the audio system of the
// main window and by test hosts.
#pragma once
#include <string>

class PulseMixer;

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // The mixer the sources of this host mix into; null when there is none.
  virtual PulseMixer* Mixer() = 0;
  virtual int SampleRate() const = 0;
  // Gain of clips mixed into the recording.
  virtual double IncidentalVolume() const { return 0.5; }

  // Hand-off points, called on the record thread for each block of an active cycle, in this order,
  // after the block is complete (mixer.ready is 1):
  // 1. NDI: whether the window sends NDI, and the send of the block while a recording runs.
  virtual bool NdiStreaming() { return false; }
  virtual void SendNdiAudio(PulseMixer& /*mixer*/) {}
  // 2. (monitor output, done by the mixer itself)
  // 3. Direct encoding: hand the block to every running encoder; `contributed` is false when no source
  //    delivered sound, so that the encoders' pictures pace the wait.
  virtual void EncodeBlock(PulseMixer& /*mixer*/, bool /*contributed*/) {}
  // 4. Buffered recording: append the block to the raw audio file.
  virtual void BufferedBlock(PulseMixer& /*mixer*/) {}
  // Once per idle cycle: a raw audio file that is open is closed.
  virtual void BufferedIdle(PulseMixer& /*mixer*/) {}
  // Every finished active block, after the consumers above (observers, tests).
  virtual void BlockDone(PulseMixer& /*mixer*/) {}

  // The mixer is being destroyed: clips stop being mixed into recordings.
  virtual void MixerGone() {}
};
