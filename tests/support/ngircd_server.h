// A private IRC server for tests: ngircd on 127.0.0.1 on a free port, with its own configuration, pid and
// MOTD files in a temporary folder (no PAM, no ident, no DNS, a server password, no flood penalties),
// started in the foreground and stopped by its process id.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/process.h"

class NgircdServer {
 public:
  NgircdServer() = default;
  ~NgircdServer() { Stop(); }
  NgircdServer(const NgircdServer&) = delete;
  NgircdServer& operator=(const NgircdServer&) = delete;

  // Starts the server with `password` as the password every client must give (none when empty) and
  // waits until it accepts connections (at most 10 s). False with a reason in *error.
  bool Start(const std::string& password, std::string* error) {
    Stop();
    char name[] = "/tmp/tavrik-ngircd.XXXXXX";
    if (!mkdtemp(name)) return Fail(error, "cannot create a temporary folder");
    dir_ = name;
    // Started as root, ngircd drops to "nobody" before writing its pid file.
    chmod(dir_.c_str(), 0755);
    const std::string run_dir = dir_ + "/run";
    mkdir(run_dir.c_str(), 0777);
    chmod(run_dir.c_str(), 0777);
    std::ofstream(dir_ + "/ngircd.motd") << "tavrik test server\n";
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = FreePort();
      if (port_ <= 0) return Fail(error, "no free port on 127.0.0.1");
      WriteConfig(password, run_dir);
      const std::string command =
          "exec ngircd --nodaemon --passive --config '" + dir_ + "/ngircd.conf' >'" + dir_ + "/ngircd.log' 2>&1";
      pid_ = spawn_with_pipes({"/bin/sh", "-c", command}, nullptr, nullptr);
      if (pid_ <= 0) return Fail(error, "cannot start ngircd");
      if (WaitUntilListening()) return true;
      Stop(false);  // the port may have been taken meanwhile: try another
    }
    return Fail(error, "ngircd did not start; its log: " + Log());
  }

  // Ends the server (SIGTERM, then SIGKILL after 5 s) and removes its folder.
  void Stop(bool remove_folder = true) {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!WaitForExit(5000)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
    if (remove_folder && !dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
      dir_.clear();
    }
  }

  // Kills the server at once, as a crash would.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& dir() const { return dir_; }
  bool running() const { return pid_ > 0; }

  std::string Log() const {
    std::ifstream in(dir_ + "/ngircd.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
  }

  // A port that was free a moment ago; the caller retries if it is taken before ngircd binds it.
  static int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port = ntohs(a.sin_port);
    close(fd);
    return port;
  }

  void WriteConfig(const std::string& password, const std::string& run_dir) const {
    std::ofstream conf(dir_ + "/ngircd.conf");
    conf << "[Global]\n"
         << "  Name = tavrik.test\n"
         << "  Info = tavrik test server\n"
         << "  AdminInfo1 = tavrik tests\n  AdminInfo2 = 127.0.0.1\n  AdminEMail = nobody@tavrik.test\n"
         << "  Listen = 127.0.0.1\n"
         << "  Ports = " << port_ << "\n"
         << (password.empty() ? "" : "  Password = " + password + "\n")
         << "  PidFile = " << run_dir << "/ngircd.pid\n"
         << "  MotdFile = " << dir_ << "/ngircd.motd\n"
         << "[Limits]\n"
         << "  MaxPenaltyTime = 0\n"  // peers send bursts
         << "  MaxNickLength = 30\n"
         << "  MaxConnectionsIP = 0\n"
         << "  PingTimeout = 120\n"
         << "[Options]\n"
         << "  PAM = no\n"
         << "  Ident = no\n"
         << "  DNS = no\n";
  }

  bool WaitUntilListening() {
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      // The log says so once the socket is open; a probe connection would count as a client.
      if (Log().find("Now listening on [127.0.0.1]:" + std::to_string(port_)) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  bool WaitForExit(int timeout_ms) {
    for (int waited = 0; waited <= timeout_ms; waited += 20) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string dir_;
  int port_ = -1;
  pid_t pid_ = -1;
};
