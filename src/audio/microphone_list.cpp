// Safe hand-over of audio sources between the interface thread, which adds and deletes them, and the
// record thread, which reads them: a deletion waits (bounded) until no read of that source runs.
#include "audio/microphone_list.h"

#include "audio/pulse_microphone.h"

bool MicrophoneList::Append(std::shared_ptr<PulseMicrophone> mic) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries are never reused, so emptied ones still count toward kMaxAudioSources.
  if (count_ >= kMaxAudioSources) return false;
  entries_[count_++] = std::move(mic);
  return true;
}

bool MicrophoneList::Remove(PulseMicrophone* mic, std::chrono::milliseconds bound) {
  if (!mic) return true;
  // The source is interrupted before the lock is taken, so BeginRead refuses it and a read already
  // running can return. Every entry holding it is emptied, and the wait returns false if the bound
  // runs out while it is still the one being read.
  mic->Interrupt();  // busy first: no new read step starts on it
  std::unique_lock<std::mutex> lock(mutex_);
  for (int i = 0; i < count_; ++i)
    if (entries_[i].get() == mic) entries_[i].reset();
  return read_done_.wait_for(lock, bound, [&] { return reading_ != mic; });
}

void MicrophoneList::Clear() {
  // The entries are copied under the lock and removed outside it, because Remove takes the lock
  // itself and waits.
  std::array<std::shared_ptr<PulseMicrophone>, kMaxAudioSources> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = entries_;
  }
  for (auto& mic : old)
    if (mic) Remove(mic.get());
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& e : entries_) e.reset();
  count_ = 0;
}

int MicrophoneList::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

std::shared_ptr<PulseMicrophone> MicrophoneList::At(int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || index >= count_) return nullptr;
  return entries_[index];
}

std::shared_ptr<PulseMicrophone> MicrophoneList::Find(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < count_; ++i)
    if (entries_[i] && entries_[i]->name == name) return entries_[i];
  return nullptr;
}

int MicrophoneList::CountActive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (int i = 0; i < count_; ++i)
    if (entries_[i] && entries_[i]->error == 0 && entries_[i]->stopped == 0) ++n;
  return n;
}

std::shared_ptr<PulseMicrophone> MicrophoneList::BeginRead(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Emptied or busy entries are refused. `reading_` holds a single source, so only one read is
  // tracked at a time.
  if (index < 0 || index >= count_ || !entries_[index] || entries_[index]->busy) return nullptr;
  reading_ = entries_[index].get();
  return entries_[index];
}

void MicrophoneList::EndRead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ = nullptr;
  }
  // Waiters are woken after the unlock, so a waiting Remove can take the lock at once.
  read_done_.notify_all();
}

void MicrophoneList::InterruptReading() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Held under the lock, so `reading_` cannot change between the check and the Interrupt call.
  if (reading_) reading_->Interrupt();
}
