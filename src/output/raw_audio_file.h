// The raw sound file of buffered recording ("audio.bin"): opened, truncated or appended to together
// with the picture file of the take by the interface thread, written block by block by the mixer
// thread. One lock makes the two sides safe against each other; a write is a short local disk write.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "output/raw_video.h"

class RawAudioFile {
 public:
  enum class OpenResult {
    fresh,       // created or truncated, with a new header
    appended,    // opened for appending after the samples already there
    mismatch,    // appending asked for, but the file holds another rate or channel count: not opened
    failed,      // the file cannot be opened or its header written
  };

  // `append`: continue the samples of an existing file whose header matches (a missing file is created
  // fresh); otherwise truncate and write a new header. A last sample frame cut short is removed.
  OpenResult Open(const std::string& path, int channels, int sample_rate, bool append);
  // Appends one block of interleaved 16-bit samples while open; false when closed or on a failed write.
  bool Write(const int16_t* samples, int64_t count);
  // The sound of a take starts at this sample frame of the file (where its pictures start): the next
  // write first pads the file with silence up to it, or leaves out what would go past it.
  void AlignTo(int64_t frame);
  int64_t Frames() const;  // sample frames in the file
  void Close();
  bool IsOpen() const;
  int Channels() const;
  int SampleRate() const;

 private:
  mutable std::mutex mutex_;
  UniqueFd fd_;          // protected by mutex_
  int channels_ = 0;     // protected by mutex_
  int sample_rate_ = 0;  // protected by mutex_
  int64_t frames_ = 0;        // protected by mutex_: sample frames in the file
  int64_t align_to_ = -1;     // protected by mutex_: pending AlignTo, -1 none
  int64_t skip_frames_ = 0;   // protected by mutex_: frames still to leave out
};
