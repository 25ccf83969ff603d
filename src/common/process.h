// Child processes with pipes, and detached worker threads started the way the whole program does.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// Starts `argv[0]` (searched on PATH) with a pipe to its standard input (`*to_child` gets the write
// end) and one from its standard output (`*from_child` gets the read end); either pointer may be null
// to leave that stream alone. Returns the process id, or -1 when the program cannot be started
// (the failure of exec itself is detected, not only that of fork).
pid_t spawn_with_pipes(const std::vector<std::string>& argv, int* to_child, int* from_child);

// Runs a command line through /bin/sh; same pipes and result as above.
pid_t popen2(const std::string& command_line, int* to_child, int* from_child);

// Waits at most `timeout_ms` for the child to end, then kills it; returns its exit status or -1.
// Blocks the caller: only for threads that may wait (never the frame cycle).
int reap_child(pid_t pid, int timeout_ms);

// Hands a child to the reaper (common/reaper.h) and returns at once: the child is waited for there,
// sent SIGTERM when it has not ended `grace_ms` after the hand-over and SIGKILL one second later.
void reap_child_later(pid_t pid, int grace_ms);

// Starts a detached thread; prints "Error: Cannot create a new thread.\n" and returns -1 on failure.
int create_task(void* (*function)(void*), void* argument);
