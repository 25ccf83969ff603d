// The reader of a pipe source: the program started from the address writes lines that the source
// shows as a list. The program leads a process group of its own, which ends with the source.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "sources/line_list.h"
#include "sources/source_feed.h"

// Bytes taken from the program per read; between two reads the reader pauses, so a program that
// writes without end cannot take more than this every 10 ms.
constexpr size_t kPipeReadBytes = 64 * 1024;

class PipeFeed : public SourceFeed {
 public:
  // Starts `command` through the shell; null when it cannot be started.
  static std::unique_ptr<PipeFeed> Start(const std::string& command, std::shared_ptr<LineList> lines);
  ~PipeFeed() override;
  pid_t Group() const { return pid_; }
  // 1 while reading, -1 once the program's output ended.
  int State() const { return shared_->state.load(); }

  // The reader's state, shared with its thread.
  struct Shared {
    std::shared_ptr<LineList> lines;
    std::atomic<int> state{1};       // 1 reading, 0 stop asked, -1 output ended
    std::atomic<bool> ended{false};  // the thread left its loop
    int from_child = -1;             // closed with the last holder of the state
    ~Shared();
  };

 private:
  PipeFeed() = default;
  pid_t pid_ = -1;
  int to_child_ = -1;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// Splits `data` into lines for the list: complete lines are handed to the list (only the ones that can
// still show), a partial last line waits in `pending`, and the part of a line beyond the list's line
// length is dropped (`discarding` carries that across reads).
void feed_pipe_bytes(const char* data, size_t size, std::string& pending, bool& discarding, LineList& list);
