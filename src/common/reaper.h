// The reaper: one background thread that finishes what the frame cycle must not wait for (children
// whose pipes were closed, capture threads stuck in a device read). Each task is polled until it is
// done, with optional steps that push it along after a delay; then its finish step runs there.
#pragma once
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

struct ReapTask {
  std::function<bool()> done;    // polled on the reaper's thread; true ends the task
  std::function<void()> finish;  // run once `done` said true (join, release)
  // Run once each when the task is still not done this many milliseconds after it was handed over.
  std::vector<std::pair<int, std::function<void()>>> nudges;
  // Run instead of `finish` when the reaper stops with the task still not done.
  std::function<void()> abandon;
};

// Hands a task over and returns at once.
void reap_later(ReapTask task);
// Joins `thread` on the reaper's thread once `ended` says its loop is left (a thread still running when
// the reaper stops is let go). For workers told to stop that may take a moment to notice.
void join_later(std::thread thread, std::function<bool()> ended);
// Starts `thread` running `body`; false, with "Error: Cannot create a new thread." printed, when the
// system refuses.
bool start_thread(std::thread& thread, std::function<void()> body);
// Tasks handed over and not finished yet.
int tasks_awaiting_reap();
// Gives the remaining tasks at most `bound_ms` (their nudges are pulled forward into it), abandons
// what is still not done, and ends the reaper's thread. It starts again with the next task.
void stop_reaper(int bound_ms);
