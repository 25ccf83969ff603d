// Process and thread starters: the only place that forks.
#include "common/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/clock.h"
#include "common/reaper.h"

namespace {

void close_if_open(int& fd) {
  if (fd >= 0) ::close(fd);
  // The descriptor is set to -1 afterwards, so a second call does nothing. This lets close_all run
  // at any stage.
  fd = -1;
}

}  // namespace

pid_t spawn_with_pipes(const std::vector<std::string>& argv, int* to_child, int* from_child, bool new_group) {
  if (argv.empty()) return -1;
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in_pipe, out_pipe, err_pipe}) {
      close_if_open(p[0]);
      close_if_open(p[1]);
    }
  };
  // The error pipe is always made. With O_CLOEXEC its write end closes in the child when exec
  // succeeds, which is how the parent tells success from failure.
  if ((to_child && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (from_child && ::pipe2(out_pipe, O_CLOEXEC) != 0) || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    close_all();
    return -1;
  }
  // The argument array is built before fork, so the child only calls system functions before exec.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) {
    close_all();
    return -1;
  }
  if (pid == 0) {
    if (new_group) ::setpgid(0, 0);
    // Descriptors created by dup2 do not carry close-on-exec, so they survive exec while the
    // original pipe ends close.
    if (to_child) ::dup2(in_pipe[0], STDIN_FILENO);
    if (from_child) ::dup2(out_pipe[1], STDOUT_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(args[0], args.data());
    // errno is saved before write can change it. Exit status 127 follows the shell's convention
    // for a command that could not run.
    int err = errno;
    ssize_t ignored = ::write(err_pipe[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  // Set from both sides: whichever runs first, the group exists before anyone signals it.
  if (new_group) ::setpgid(pid, pid);
  // The parent must drop its own copy of the write end; otherwise the read below would never see
  // end of file.
  close_if_open(err_pipe[1]);
  int child_errno = 0;
  ssize_t n;
  do {
    // Blocks until the child's exec succeeds (end of file, n == 0) or fails (errno arrives). A
    // read interrupted by a signal is retried.
    n = ::read(err_pipe[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close_if_open(err_pipe[0]);
  // The failed child is waited for at once, so no zombie is left behind.
  if (n > 0) {  // exec failed in the child
    ::waitpid(pid, nullptr, 0);
    close_all();
    return -1;
  }
  // The parent keeps only its own ends: the write end of stdin and the read end of stdout.
  if (to_child) {
    close_if_open(in_pipe[0]);
    *to_child = in_pipe[1];
  }
  if (from_child) {
    close_if_open(out_pipe[1]);
    *from_child = out_pipe[0];
  }
  return pid;
}

pid_t popen2(const std::string& command_line, int* to_child, int* from_child) {
  // The returned id is the shell's, not that of the command it runs.
  return spawn_with_pipes({"/bin/sh", "-c", command_line}, to_child, from_child);
}

pid_t popen2_group(const std::string& command_line, int* to_child, int* from_child) {
  return spawn_with_pipes({"/bin/sh", "-c", command_line}, to_child, from_child, true);
}

void end_process_group_later(pid_t group, int kill_after_ms, std::function<void()> then) {
  // Without a valid group, `then` runs at once on the caller's thread.
  if (group <= 0) {
    if (then) then();
    return;
  }
  ::kill(-group, SIGTERM);
  // Shared by `done` and `abandon`, so the leader is never waited for twice.
  auto leader_reaped = std::make_shared<bool>(false);
  ReapTask task;
  task.done = [group, leader_reaped] {
    if (!*leader_reaped) {
      // ECHILD means the leader is no longer this process's child, so it counts as reaped. Signal
      // 0 then only probes whether the group still exists: ESRCH means no member is left.
      const pid_t r = ::waitpid(group, nullptr, WNOHANG);
      *leader_reaped = r == group || (r < 0 && errno == ECHILD);
    }
    // Members the leader left behind belong to init once it is gone; the group lasts until they end.
    return *leader_reaped && ::kill(-group, 0) != 0 && errno == ESRCH;
  };
  task.nudges = {{kill_after_ms, [group] { ::kill(-group, SIGKILL); }}};
  task.finish = then;
  // SIGKILL first, so the blocking wait for the leader ends quickly. `then` still runs when the
  // task is abandoned.
  task.abandon = [group, leader_reaped, then] {
    ::kill(-group, SIGKILL);
    if (!*leader_reaped) ::waitpid(group, nullptr, 0);
    if (then) then();
  };
  reap_later(std::move(task));
}

int reap_child(pid_t pid, int timeout_ms) {
  if (pid <= 0) return -1;
  int status = 0;
  const int64_t deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    // Polls every 5 ms until the deadline. A death by signal, or any waitpid error (for example,
    // not this process's child), returns -1.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (monotonic_ms() >= deadline) break;
    sleep_us(5000);
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);
  return -1;
}

void reap_child_later(pid_t pid, int grace_ms) {
  if (pid <= 0) return;
  ReapTask task;
  task.done = [pid] {
    const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  };
  // Nudge times count from the hand-over: with grace_ms 500, SIGTERM is sent at 500 ms and SIGKILL
  // at 1500 ms.
  task.nudges = {{grace_ms, [pid] { ::kill(pid, SIGTERM); }}, {grace_ms + 1000, [pid] { ::kill(pid, SIGKILL); }}};
  // Killed by now: the wait is short.
  task.abandon = [pid] {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  };
  reap_later(std::move(task));
}

int create_task(void* (*function)(void*), void* argument) {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, function, argument) != 0) {
    std::fprintf(stderr, "Error: Cannot create a new thread.\n");
    return -1;
  }
  // Detached threads release their resources when they end. They can never be joined.
  pthread_detach(thread);
  return 0;
}
