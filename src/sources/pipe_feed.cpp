// Pipe sources: a reader thread turns the program's output into list lines at a bounded pace; deletion
// ends the program's whole process group off the frame cycle.
#include "sources/pipe_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "common/clock.h"
#include "common/process.h"
#include "common/reaper.h"

namespace {

void read_loop(std::shared_ptr<PipeFeed::Shared> shared) {
  LineList& list = *shared->lines;
  // Nothing is read until the drawing knows how many rows fit: until then every line would be dropped.
  while (shared->state.load() == 1 && list.visible.load() <= 0) sleep_us(20000);
  std::vector<char> buffer(kPipeReadBytes);
  std::string pending;
  bool discarding = false;
  while (shared->state.load() == 1) {
    pollfd p{shared->from_child, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready <= 0) continue;
    const ssize_t n = ::read(shared->from_child, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      if (!pending.empty()) list.Add(std::move(pending));
      int running = 1;
      shared->state.compare_exchange_strong(running, -1);
      break;
    }
    feed_pipe_bytes(buffer.data(), static_cast<size_t>(n), pending, discarding, list);
    sleep_us(10000);
  }
  shared->ended = true;
}

}  // namespace

void feed_pipe_bytes(const char* data, size_t size, std::string& pending, bool& discarding, LineList& list) {
  // Only the lines after the last "[reset]" and, of those, the last ones the list can hold matter:
  // a program writing without pause must not cost a list operation per line.
  std::deque<std::string> complete;
  bool reset = false;
  const size_t keep = static_cast<size_t>(std::max(0, list.visible.load())) + 1;
  size_t start = 0;
  while (start < size) {
    const char* newline = static_cast<const char*>(std::memchr(data + start, '\n', size - start));
    const size_t end = newline ? static_cast<size_t>(newline - data) : size;
    if (!discarding) {
      // A little more than a line's worth, so that dropped control characters still leave a full line.
      const size_t limit = 2 * kMaxListLineBytes;
      const size_t room = limit > pending.size() ? limit - pending.size() : 0;
      pending.append(data + start, std::min(room, end - start));
      if (end - start > room) discarding = true;
    }
    if (!newline) break;
    start = end + 1;
    std::string line = clean_outside_line(pending.data(), pending.size());
    pending.clear();
    discarding = false;
    if (line.compare(0, 7, "[reset]") == 0) {
      complete.clear();
      reset = true;
      line.erase(0, 7);
      if (line.empty()) continue;
    }
    complete.push_back(std::move(line));
    if (complete.size() > keep) complete.pop_front();
  }
  if (complete.empty() && !reset) return;
  {
    std::lock_guard<std::mutex> guard(list.mutex);
    if (reset) list.lines.clear();
    for (std::string& line : complete) list.lines.push_back(std::move(line));
    if (list.lines.size() > keep) list.lines.erase(list.lines.begin(), list.lines.end() - static_cast<std::ptrdiff_t>(keep));
  }
  ++list.changes;
}

std::unique_ptr<PipeFeed> PipeFeed::Start(const std::string& command, std::shared_ptr<LineList> lines) {
  int to_child = -1, from_child = -1;
  const pid_t pid = popen2_group(command, &to_child, &from_child);
  if (pid < 0) return nullptr;
  std::unique_ptr<PipeFeed> feed(new PipeFeed);
  feed->pid_ = pid;
  feed->to_child_ = to_child;
  feed->shared_ = std::make_shared<Shared>();
  feed->shared_->lines = std::move(lines);
  feed->shared_->from_child = from_child;
  std::shared_ptr<Shared> shared = feed->shared_;
  if (!start_thread(feed->thread_, [shared] { read_loop(shared); })) shared->ended = true;
  return feed;
}

PipeFeed::~PipeFeed() {
  int running = 1;
  shared_->state.compare_exchange_strong(running, 0);
  if (to_child_ >= 0) ::close(to_child_);
  // The reader leaves within one poll and is joined on the reaper's thread; its end of the pipe closes
  // with the shared state. The program's group ends there too.
  end_process_group_later(pid_, 2000, nullptr);
  std::shared_ptr<Shared> shared = shared_;
  join_later(std::move(thread_), [shared] { return shared->ended.load(); });
}

PipeFeed::Shared::~Shared() {
  if (from_child >= 0) ::close(from_child);
}
