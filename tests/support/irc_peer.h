// A chat peer for IRC tests: a small python3 socket client that registers with the server, joins a
// channel and then says what it is told (commands on its standard input) and reports what it sees
// (one line each on its standard output: READY, JOIN <nick>, PART <nick>, QUIT <nick>, MODE <nick>
// <rest>, PRIVMSG <nick> <text>, ERR <code> <rest>, SENT <n>, CLOSED).
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/process.h"

class IrcPeer {
 public:
  IrcPeer() = default;
  ~IrcPeer() { Stop(); }
  IrcPeer(const IrcPeer&) = delete;
  IrcPeer& operator=(const IrcPeer&) = delete;

  // Starts the peer (its script is written into `dir`) and waits until it is in `channel` (10 s).
  bool Start(const std::string& dir, int port, const std::string& password, const std::string& nick,
             const std::string& channel, std::string* error) {
    signal(SIGPIPE, SIG_IGN);  // a peer that died must fail a test, not end the test program
    const std::string script = dir + "/irc_peer.py";
    std::ofstream(script) << kScript;
    pid_ = spawn_with_pipes({"python3", script, std::to_string(port), password, nick, channel}, &to_, &from_);
    if (pid_ <= 0) {
      if (error) *error = "cannot start python3";
      return false;
    }
    if (!WaitFor("READY", 10000)) {
      if (error) *error = "the peer did not join " + channel + "; it saw: " + Seen();
      return false;
    }
    return true;
  }

  // Says `text` (any bytes but line breaks) in the channel.
  void Say(const std::string& text) { Command("say " + Hex(text)); }
  // Sends `count` messages "<text> 1" ... "<text> <count>" in one write, then reports "SENT <count>".
  void Burst(int count, const std::string& text) { Command("burst " + std::to_string(count) + " " + Hex(text)); }
  // Sends one raw IRC line.
  void Raw(const std::string& line) { Command("raw " + Hex(line)); }

  // Waits until a report begins with `prefix`, at most `timeout_ms`; true with the whole report in *line.
  // Reports are matched in the order they came: those passed over are not matched again (Seen() still
  // lists them).
  bool WaitFor(const std::string& prefix, int timeout_ms, std::string* line = nullptr) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      for (; matched_ < reports_.size(); ++matched_) {
        if (reports_[matched_].compare(0, prefix.size(), prefix) == 0) {
          if (line) *line = reports_[matched_];
          ++matched_;
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || from_ < 0) return false;
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(from_, buffer, sizeof buffer);
      if (n <= 0) {
        close(from_);
        from_ = -1;
        continue;
      }
      pending_.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        reports_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
      }
    }
  }

  // Every report so far, one a line.
  std::string Seen() const {
    std::string all;
    for (const std::string& r : reports_) all += r + "\n";
    return all;
  }

  // Ends the peer: end of input makes it quit; killed if it has not ended within 5 s.
  void Stop() {
    if (to_ >= 0) close(to_);
    to_ = -1;
    if (pid_ > 0) {
      bool ended = false;
      for (int i = 0; i < 250 && !ended; ++i) {
        ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
    if (from_ >= 0) close(from_);
    from_ = -1;
  }

 private:
  void Command(const std::string& line) {
    const std::string all = line + "\n";
    if (to_ >= 0 && write(to_, all.data(), all.size()) != static_cast<ssize_t>(all.size())) {
      close(to_);
      to_ = -1;
    }
  }

  static std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
    return out;
  }

  static constexpr const char* kScript = R"PY(
import socket, sys, threading
port, password, nick, channel = int(sys.argv[1]), sys.argv[2], sys.argv[3].encode(), sys.argv[4].encode()
lock = threading.Lock()
def report(*words):
    with lock:
        sys.stdout.write(" ".join(words) + "\n")
        sys.stdout.flush()
s = socket.create_connection(("127.0.0.1", port), timeout=10)
s.settimeout(None)
def send(line):
    s.sendall(line + b"\r\n")
def text(b):
    return b.decode("utf-8", "backslashreplace")
def handle(line):
    prefix = b""
    if line.startswith(b":"):
        prefix, _, line = line[1:].partition(b" ")
    command, _, rest = line.partition(b" ")
    who = text(prefix.split(b"!")[0])
    if command == b"PING":
        send(b"PONG " + rest)
    elif command == b"001":
        send(b"JOIN " + channel)
    elif command == b"366":
        report("READY")
    elif command in (b"JOIN", b"PART", b"QUIT"):
        report(text(command), who)
    elif command == b"MODE":
        report("MODE", who, text(rest))
    elif command == b"PRIVMSG":
        report("PRIVMSG", who, text(rest.partition(b" :")[2]))
    elif command[:1] in (b"4", b"5") and command.isdigit():
        report("ERR", text(command), text(rest))
def reader():
    pending = b""
    while True:
        try:
            data = s.recv(65536)
        except OSError:
            break
        if not data:
            break
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            handle(line.rstrip(b"\r"))
    report("CLOSED")
if password:
    send(b"PASS " + password.encode())
send(b"NICK " + nick)
send(b"USER " + nick + b" 0 * :peer")
threading.Thread(target=reader, daemon=True).start()
for raw in sys.stdin.buffer:
    command, _, argument = raw.rstrip(b"\n").partition(b" ")
    if command == b"say":
        send(b"PRIVMSG " + channel + b" :" + bytes.fromhex(argument.decode()))
    elif command == b"burst":
        count, _, what = argument.partition(b" ")
        what = bytes.fromhex(what.decode())
        s.sendall(b"".join(b"PRIVMSG %s :%s %d\r\n" % (channel, what, i) for i in range(1, int(count) + 1)))
        report("SENT", text(count))
    elif command == b"raw":
        send(bytes.fromhex(argument.decode()))
try:
    send(b"QUIT :done")
except OSError:
    pass
)PY";

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string pending_;
  std::vector<std::string> reports_;
  size_t matched_ = 0;
};
