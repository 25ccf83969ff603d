// The window's list of audio sources in creation order, read by the mixer's record thread in that
// order. Entries are appended and never reused during a run; a deleted source leaves an empty entry.
#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "audio/audio_constants.h"

class PulseMicrophone;

class MicrophoneList {
 public:
  // Appends a source; false when the list already had 128 entries.
  bool Append(std::shared_ptr<PulseMicrophone> mic);
  // Empties the source's entry: marks it busy, interrupts a read in progress and waits, at most
  // `bound`, until the record thread is out of its read. False when the wait ran out; the source is then
  // released by the record thread when its read ends.
  bool Remove(PulseMicrophone* mic, std::chrono::milliseconds bound = std::chrono::milliseconds(3000));
  // Empties every entry (each as Remove) and starts a new list.
  void Clear();

  // Entries used so far, including emptied ones.
  int Count() const;
  std::shared_ptr<PulseMicrophone> At(int index) const;
  // The first source of that name, or null.
  std::shared_ptr<PulseMicrophone> Find(const std::string& name) const;
  int CountActive() const;  // sources without error that are not stopped

  // Record thread: takes entry `index` for one read step (null when empty); EndRead releases it.
  std::shared_ptr<PulseMicrophone> BeginRead(int index);
  void EndRead();
  // Makes a read in progress return (the source being read is then in error); for shutting down.
  void InterruptReading();

 private:
  mutable std::mutex mutex_;  // protects entries_, count_ and reading_
  std::condition_variable read_done_;
  std::array<std::shared_ptr<PulseMicrophone>, kMaxAudioSources> entries_;
  int count_ = 0;
  PulseMicrophone* reading_ = nullptr;  // the source the record thread is reading
};
