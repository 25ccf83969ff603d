// Child processes with pipes, and detached worker threads started the way the whole program does.
#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts `argv[0]` (searched on PATH) with a pipe to its standard input (`*to_child` gets the write
// end) and one from its standard output (`*from_child` gets the read end); either pointer may be null
// to leave that stream alone. Returns the process id, or -1 when the program cannot be started
// (the failure of exec itself is detected, not only that of fork).
// With `new_group` the child leads a process group of its own, so that everything it starts can be
// signalled together.
pid_t spawn_with_pipes(const std::vector<std::string>& argv, int* to_child, int* from_child,
                       bool new_group = false);

// Runs a command line through /bin/sh; same pipes and result as above.
pid_t popen2(const std::string& command_line, int* to_child, int* from_child);
// The same with the shell leading a new process group (its id is the returned process id).
pid_t popen2_group(const std::string& command_line, int* to_child, int* from_child);

// Ends a process group started by popen2_group without waiting: SIGTERM to the group now, SIGKILL to
// what is left of it after `kill_after_ms`; the leader is reaped on the reaper's thread, which also
// runs `then` once the whole group is gone.
void end_process_group_later(pid_t group, int kill_after_ms, std::function<void()> then = nullptr);

// Waits at most `timeout_ms` for the child to end, then kills it; returns its exit status or -1.
// Blocks the caller: only for threads that may wait (never the frame cycle).
int reap_child(pid_t pid, int timeout_ms);

// Hands a child to the reaper (common/reaper.h) and returns at once: the child is waited for there,
// sent SIGTERM when it has not ended `grace_ms` after the hand-over and SIGKILL one second later.
void reap_child_later(pid_t pid, int grace_ms);

// Starts a detached thread; prints "Error: Cannot create a new thread.\n" and returns -1 on failure.
int create_task(void* (*function)(void*), void* argument);
