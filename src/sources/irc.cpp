// The IRC chat client: address reading, the text rules for chat and log lines, a connection over
// libircclient driven by our own select loop (so that a stop request wakes it at once), and IrcChat,
// which runs that loop on a thread of its own and keeps the latest channel lines for the source.
#include "sources/irc.h"

#include <errno.h>
#include <fcntl.h>
#include <libircclient.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/reaper.h"

// ---- The address. ----

namespace {

bool has_control_byte(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

bool parse_irc_address(const std::string& after_scheme, IrcAddress* out, std::string* error) {
  auto fail = [error](const std::string& reason) {
    if (error) *error = "Invalid IRC address: " + reason;
    return false;
  };
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = after_scheme.find('\n', start);
    std::string line = after_scheme.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // One line break after the channel is allowed (a file line, a pasted address).
  if (lines.size() == 6 && lines[5].empty()) lines.pop_back();
  static const char* const kNames[] = {"server", "port", "user name", "password", "channel"};
  if (lines.size() < 5) return fail(std::string("no ") + kNames[lines.size()] + " line (expected five lines: "
                                    "server, port, user name, password, channel)");
  if (lines.size() > 5) return fail("more than five lines (server, port, user name, password, channel)");
  for (size_t i = 0; i < 5; ++i)
    if (has_control_byte(lines[i])) return fail(std::string("control characters in the ") + kNames[i]);

  IrcAddress a;
  a.server = lines[0];
  a.user = lines[2];
  a.password = lines[3];
  a.channel = lines[4];
  if (a.server.empty()) return fail("empty server name");
  const std::string& port = lines[1];
  bool digits = !port.empty() && port.size() <= 5;
  for (char c : port) digits = digits && c >= '0' && c <= '9';
  a.port = digits ? std::stoi(port) : 0;
  if (a.port < 1 || a.port > 65535)
    return fail("the port \"" + (port.size() > 16 ? port.substr(0, 16) + "..." : port) +
                "\" is not a number from 1 to 65535");
  if (a.user.empty()) return fail("empty user name");
  if (a.user.find(' ') != std::string::npos) return fail("a blank in the user name");
  if (a.channel.empty()) return fail("empty channel");
  if (a.channel.find_first_of(" ,") != std::string::npos) return fail("a blank or comma in the channel");
  if (std::string("#&+!").find(a.channel[0]) == std::string::npos)
    return fail("the channel \"" + a.channel + "\" does not begin with #, &, + or !");
  if (out) *out = std::move(a);
  return true;
}

// ---- Text rules. ----

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Log lines are cut here; the server's own lines are far shorter.
constexpr size_t kLogLineMaxBytes = 4096;

}  // namespace

std::string irc_strip_formatting(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x03) {  // colour: up to two digits, then ",NN" only after a foreground
      size_t j = i + 1, n = 0;
      while (n < 2 && j < text.size() && is_digit(text[j])) ++j, ++n;
      if (n > 0 && j + 1 < text.size() && text[j] == ',' && is_digit(text[j + 1])) {
        j += 2;
        if (j < text.size() && is_digit(text[j])) ++j;
      }
      i = j - 1;
      continue;
    }
    if (c < 0x20 || c == 0x7F) continue;  // bold, reset, reverse... and every other control byte
    out += static_cast<char>(c);
  }
  return out;
}

std::string irc_cut_utf8(const std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t cut = max_bytes;
  // A sequence is at most four bytes: never back up past three continuation bytes (invalid text).
  for (int back = 0; back < 3 && cut > 0 && is_continuation(static_cast<unsigned char>(text[cut])); ++back) --cut;
  if (is_continuation(static_cast<unsigned char>(text[cut]))) cut = max_bytes;
  return text.substr(0, cut);
}

std::string irc_origin_nick(const char* origin) {
  if (!origin) return std::string();
  const char* bang = std::strchr(origin, '!');
  return bang ? std::string(origin, bang) : std::string(origin);
}

std::string irc_chat_line(const char* origin, const char* text) {
  std::string line = irc_origin_nick(origin) + ": " + (text ? text : "");
  return irc_cut_utf8(irc_strip_formatting(line), kIrcLineMaxBytes);
}

std::string irc_mask(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
    text.replace(at, secret.size(), "***");
  return text;
}

std::string irc_event_log_line(const char* event, const char* origin, const char** params, unsigned count,
                               const std::string& password) {
  std::string joined;
  for (unsigned i = 0; params && i < count; ++i) {
    if (i) joined += '|';
    if (params[i]) joined += params[i];
    if (joined.size() > kLogLineMaxBytes) break;
  }
  std::string line = std::string("Event \"") + (event ? event : "") + "\", origin: \"" +
                     (origin ? origin : "NULL") + "\", params: " + std::to_string(count) + " [" + joined + "]";
  // Masked before the control bytes go, so that a password split by one cannot reappear whole.
  line = irc_mask(std::move(line), password);
  std::string clean;
  clean.reserve(line.size());
  for (unsigned char c : line)
    if (c >= 0x20 && c != 0x7F) clean += static_cast<char>(c);
  return irc_mask(irc_cut_utf8(clean, kLogLineMaxBytes), password);
}

// ---- The connection. ----

namespace {

bool same_nick(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Server replies after which staying connected is pointless: registration or the join was refused.
struct Refusal {
  unsigned code;
  const char* what;
};
const Refusal kRefusals[] = {
    {432, "The server refused the nick name"},  // ERR_ERRONEUSNICKNAME
    {433, "The server refused the nick name"},  // ERR_NICKNAMEINUSE
    {436, "The server refused the nick name"},  // ERR_NICKCOLLISION
    {437, "The server refused the nick name"},  // ERR_UNAVAILRESOURCE
    {464, "The server refused the password"},   // ERR_PASSWDMISMATCH
    {465, "The server banned this client"},     // ERR_YOUREBANNEDCREEP
    {403, "Could not join the channel"},        // ERR_NOSUCHCHANNEL
    {405, "Could not join the channel"},        // ERR_TOOMANYCHANNELS
    {471, "Could not join the channel"},        // ERR_CHANNELISFULL
    {473, "Could not join the channel"},        // ERR_INVITEONLYCHAN
    {474, "Could not join the channel"},        // ERR_BANNEDFROMCHAN
    {475, "Could not join the channel"},        // ERR_BADCHANNELKEY
    {476, "Could not join the channel"},        // ERR_BADCHANMASK
    {477, "Could not join the channel"},        // ERR_NEEDREGGEDNICK
};

// gethostbyname, which libircclient's connect uses, is not reentrant: one connect at a time.
std::mutex g_connect_mutex;

}  // namespace

// A libircclient session and what its callbacks need. Used only on the thread that runs the loop.
class IrcConnection {
 public:
  ~IrcConnection() {
    if (session) {
      irc_disconnect(session);
      irc_destroy_session(session);
    }
  }

  irc_session_t* session = nullptr;
  IrcHandlers handlers;
  std::string nick, password, channel;
  bool joined = false;
  // The library reports only that connecting or reading failed; what the socket tells adds why.
  std::string socket_error;   // the socket's own error (refused, reset...)
  bool server_closed = false;  // the server ended the connection
  bool heard = false;          // an event came, so the session is connected
  std::string server_said;  // the last ERROR or error reply, masked
  std::string refusal;      // set when the server refused us; ends the loop

  static IrcConnection* of(irc_session_t* session) { return static_cast<IrcConnection*>(irc_get_ctx(session)); }

  void SetJoined(bool now) {
    if (joined == now) return;
    joined = now;
    if (handlers.joined) handlers.joined(now);
  }

  // The parameters after the first (our own nick), joined by ": ", masked and cleaned.
  std::string Detail(const char** params, unsigned count, unsigned from) const {
    std::string text;
    for (unsigned i = from; params && i < count; ++i) {
      if (!params[i]) continue;
      if (!text.empty()) text += ": ";
      text += params[i];
    }
    return irc_mask(irc_cut_utf8(irc_strip_formatting(irc_mask(text, password)), 400), password);
  }

  void Log(const char* event, const char* origin, const char** params, unsigned count) {
    if (handlers.event) handlers.event(irc_event_log_line(event, origin, params, count, password));
  }

  void OnEvent(const char* event, const char* origin, const char** params, unsigned count) {
    const std::string name = event ? event : "";
    const std::string who = irc_origin_nick(origin);
    if (name == "CONNECT") {
      irc_cmd_join(session, channel.c_str(), nullptr);
    } else if (name == "JOIN" && same_nick(who, nick)) {
      SetJoined(true);
    } else if (name == "NICK" && same_nick(who, nick) && count >= 1 && params[0] && *params[0]) {
      nick = params[0];  // the server renamed us
    } else if (name == "PART" && same_nick(who, nick)) {
      SetJoined(false);
    } else if (name == "KICK" && count >= 2 && params[1] && same_nick(params[1], nick)) {
      SetJoined(false);
      refusal = "Kicked from the channel by " + irc_strip_formatting(who) + " (" + Detail(params, count, 2) + ")";
    } else if (name == "ERROR") {
      server_said = Detail(params, count, 0);
    }
    Log(event, origin, params, count);
  }

  void OnChannel(const char* event, const char* origin, const char** params, unsigned count) {
    if (count != 2 || !params || !params[1]) return OnEvent(event, origin, params, count);
    if (handlers.message) handlers.message(irc_chat_line(origin, params[1]));
  }

  void OnNumeric(unsigned code, const char* origin, const char** params, unsigned count) {
    char name[16];
    std::snprintf(name, sizeof name, "%03u", code);
    for (const Refusal& r : kRefusals) {
      if (r.code != code) continue;
      // Once we are in, these answer something else (a nick change, another join): not the end.
      if (joined) break;
      server_said = Detail(params, count, 1);
      if (refusal.empty()) refusal = std::string(r.what) + " (" + server_said + ")";
      break;
    }
    Log(name, origin, params, count);
  }
};

namespace {

// libircclient calls these from C: nothing may escape them.
void on_event(irc_session_t* s, const char* event, const char* origin, const char** params, unsigned count) {
  try {
    if (IrcConnection* c = IrcConnection::of(s)) {
      c->heard = true;
      c->OnEvent(event, origin, params, count);
    }
  } catch (...) {
  }
}
void on_channel(irc_session_t* s, const char* event, const char* origin, const char** params, unsigned count) {
  try {
    if (IrcConnection* c = IrcConnection::of(s)) {
      c->heard = true;
      c->OnChannel(event, origin, params, count);
    }
  } catch (...) {
  }
}
void on_numeric(irc_session_t* s, unsigned code, const char* origin, const char** params, unsigned count) {
  try {
    if (IrcConnection* c = IrcConnection::of(s)) {
      c->heard = true;
      c->OnNumeric(code, origin, params, count);
    }
  } catch (...) {
  }
}

std::string library_error(const IrcConnection& c) {
  std::string details;
  auto add = [&details](const std::string& detail) { details += (details.empty() ? "" : "; ") + detail; };
  if (!c.socket_error.empty()) add(c.socket_error);
  if (c.server_closed) add("the server closed the connection");
  if (!c.server_said.empty()) add("the server said: " + c.server_said);
  std::string text = irc_strerror(irc_errno(c.session));
  if (!details.empty()) text += " (" + details + ")";
  return irc_mask(text, c.password);
}

// Reads what the socket knows about why the library is about to fail, without taking any data: a
// pending error while connecting, an end of stream or an error before reading.
void note_socket_state(IrcConnection& c, int fd, bool readable, bool writable) {
  int socket_errno = 0;
  socklen_t length = sizeof socket_errno;
  if (writable && getsockopt(fd, SOL_SOCKET, SO_ERROR, &socket_errno, &length) == 0 && socket_errno != 0)
    c.socket_error = std::strerror(socket_errno);
  if (!readable) return;
  char byte;
  const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0) c.server_closed = true;
  else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.socket_error = std::strerror(errno);
}

}  // namespace

void tav_irc_done(IrcConnection* connection) { delete connection; }

IrcConnectionPtr tav_irc_connect(const std::string& server, int port, const std::string& user,
                                 const std::string& password, const std::string& channel, IrcHandlers handlers,
                                 std::string* error) {
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return IrcConnectionPtr();
  };
  if (server.empty() || server == "#") return fail("No server name");
  if (user.empty()) return fail("No user name");
  if (channel.empty()) return fail("No channel");
  const bool port_in_name = server.find(':') != std::string::npos;
  if (!port_in_name && (port < 1 || port > 65535)) return fail("Invalid port " + std::to_string(port));
  // libircclient watches its socket with select(), which cannot take a descriptor from FD_SETSIZE on:
  // the socket it is about to open gets the lowest free number, which a probe shows.
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return fail(std::string("Cannot open a socket: ") + std::strerror(errno));
  close(probe);
  if (probe >= FD_SETSIZE - 16) return fail("Too many open files to watch one more connection");

  irc_callbacks_t callbacks;
  std::memset(&callbacks, 0, sizeof callbacks);
  callbacks.event_connect = on_event;
  callbacks.event_nick = on_event;
  callbacks.event_quit = on_event;
  callbacks.event_join = on_event;
  callbacks.event_part = on_event;
  callbacks.event_mode = on_event;
  callbacks.event_umode = on_event;
  callbacks.event_topic = on_event;
  callbacks.event_kick = on_event;
  callbacks.event_channel = on_channel;
  callbacks.event_privmsg = on_event;
  callbacks.event_notice = on_event;
  callbacks.event_channel_notice = on_event;
  callbacks.event_invite = on_event;
  // Our own CTCP handler replaces the library's, which would answer requests with details of this machine.
  callbacks.event_ctcp_req = on_event;
  callbacks.event_ctcp_rep = on_event;
  callbacks.event_ctcp_action = on_event;
  callbacks.event_unknown = on_event;
  callbacks.event_numeric = on_numeric;
  // DCC requests (chats, files) stay unanswered: no callback.

  IrcConnectionPtr c(new IrcConnection);
  c->session = irc_create_session(&callbacks);
  if (!c->session) return fail("Cannot create an IRC session");
  c->handlers = std::move(handlers);
  c->nick = user;
  c->password = password;
  c->channel = channel;
  irc_set_ctx(c->session, c.get());
  int result;
  {
    std::lock_guard<std::mutex> lock(g_connect_mutex);
    result = irc_connect(c->session, server.c_str(), port_in_name ? 0 : static_cast<unsigned short>(port),
                         password.empty() ? nullptr : password.c_str(), user.c_str(), user.c_str(), user.c_str());
  }
  if (result != 0) return fail(irc_mask(irc_strerror(irc_errno(c->session)), password));
  return c;
}

bool tav_irc_run(IrcConnection* c, int wake_fd, const std::atomic<bool>& stop, std::string* error) {
  auto fail = [c, error](const std::string& text) {
    if (c && c->session) irc_disconnect(c->session);
    if (error) *error = c ? irc_mask(text, c->password) : text;
    return false;
  };
  if (!c || !c->session) return fail("No connection");
  if (wake_fd >= FD_SETSIZE) return fail("Too many open files to watch one more connection");
  while (!stop.load()) {
    if (!c->refusal.empty()) return fail(c->refusal);
    if (!irc_is_connected(c->session)) return fail(library_error(*c));
    fd_set in, out;
    FD_ZERO(&in);
    FD_ZERO(&out);
    int max_fd = -1;
    if (wake_fd >= 0) {
      FD_SET(wake_fd, &in);
      max_fd = wake_fd;
    }
    if (irc_add_select_descriptors(c->session, &in, &out, &max_fd) != 0) return fail(library_error(*c));
    // The library's socket is the one descriptor besides ours.
    int library_fd = -1;
    for (int fd = 0; fd <= max_fd && library_fd < 0; ++fd)
      if (fd != wake_fd && (FD_ISSET(fd, &in) || FD_ISSET(fd, &out))) library_fd = fd;
    // A connected session always reads, except when its buffer holds a line that does not fit: then it
    // never would again, and the chat would hang silently.
    if (c->heard && (library_fd < 0 || !FD_ISSET(library_fd, &in)))
      return fail("The server sent a line too long to read");
    // The timeout only bounds how long a lost wake-up could go unseen.
    timeval timeout{0, 250000};
    const int ready = select(max_fd + 1, &in, &out, nullptr, &timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("Waiting on the connection failed: ") + std::strerror(errno));
    }
    if (wake_fd >= 0 && FD_ISSET(wake_fd, &in)) {
      char drain[64];
      while (read(wake_fd, drain, sizeof drain) > 0) {
      }
    }
    if (stop.load()) break;
    if (library_fd >= 0) note_socket_state(*c, library_fd, FD_ISSET(library_fd, &in), FD_ISSET(library_fd, &out));
    if (irc_process_select_descriptors(c->session, &in, &out) != 0) return fail(library_error(*c));
  }
  // Closed here, on the loop's own thread: closing the socket from another thread while this one
  // selects on it could hand its number to an unrelated file in between.
  irc_disconnect(c->session);
  return true;
}

// ---- The chat. ----

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// A log that keeps growing (a server flooding notices) stops being appended to past this size.
constexpr long kLogMaxBytes = 64L * 1024 * 1024;

}  // namespace

struct IrcChat::Shared {
  Shared(const IrcAddress& a, const std::string& log) : address(a), log_path(log) {}

  const IrcAddress address;
  const std::string log_path;
  std::atomic<bool> stop{false};      // set by Stop()
  std::atomic<bool> joined{false};    // written by the event thread
  std::atomic<bool> finished{false};  // set by the event thread as its last step
  Fd wake_read, wake_write;           // a byte in the pipe wakes the event loop; fixed after Start

  mutable std::mutex mutex;
  std::deque<std::string> lines;  // protected by mutex
  std::string failure;            // protected by mutex

  // Used by the event thread only.
  std::unique_ptr<FILE, FileCloser> log;
  bool log_failed = false;
  long log_bytes = 0;

  void Push(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    if (lines.size() >= kIrcQueueMaxLines) lines.pop_front();
    lines.push_back(line);
  }

  void Fail(const std::string& text) {
    const std::string masked = irc_mask(text, address.password);
    std::printf("%s\n", masked.c_str());
    std::fflush(stdout);
    std::lock_guard<std::mutex> lock(mutex);
    failure = masked;
  }

  void Log(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::printf("LOG: [%s]\n", line.c_str());
    std::fflush(stdout);
    if (log_failed) return;
    if (!log) {
      log.reset(std::fopen(log_path.c_str(), "a"));
      if (!log) {
        std::fprintf(stderr, "Error: Cannot append to the IRC log \"%s\": %s\n", log_path.c_str(),
                     std::strerror(errno));
        log_failed = true;
        return;
      }
    }
    if (log_bytes > kLogMaxBytes) {
      std::fprintf(stderr, "Error: The IRC log \"%s\" grew past %ld bytes; no more events are appended\n",
                   log_path.c_str(), kLogMaxBytes);
      log_failed = true;
      log.reset();
      return;
    }
    std::fprintf(log.get(), "%s\n", line.c_str());
    std::fflush(log.get());
    log_bytes += static_cast<long>(line.size()) + 1;
  }

  void Wake() {
    if (wake_write.fd < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    if (write(wake_write.fd, &byte, 1) < 0) return;
  }
};

std::shared_ptr<IrcChat> IrcChat::Start(const IrcAddress& address, const std::string& log_path) {
  std::shared_ptr<IrcChat> chat(new IrcChat());
  chat->shared_ = std::make_shared<Shared>(address, log_path);
  Shared& s = *chat->shared_;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    s.Fail(std::string("Could not connect: cannot create a pipe: ") + std::strerror(errno));
    s.finished = true;
    return chat;
  }
  s.wake_read.fd = ends[0];
  s.wake_write.fd = ends[1];
  try {
    chat->thread_ = std::thread(&IrcChat::Run, chat->shared_);
  } catch (const std::system_error& e) {
    s.Fail(std::string("Could not connect: cannot start a thread: ") + e.what());
    s.finished = true;
  }
  return chat;
}

void IrcChat::Run(std::shared_ptr<Shared> shared) {
  Shared& s = *shared;
  try {
    IrcHandlers handlers;
    handlers.message = [&s](const std::string& line) { s.Push(line); };
    handlers.event = [&s](const std::string& line) { s.Log(line); };
    handlers.joined = [&s](bool joined) { s.joined = joined; };
    const IrcAddress& a = s.address;
    std::string error;
    if (!s.stop) {
      IrcConnectionPtr connection =
          tav_irc_connect(a.server, a.port, a.user, a.password, a.channel, std::move(handlers), &error);
      if (!connection)
        s.Fail("Could not connect: " + error);
      else if (!tav_irc_run(connection.get(), s.wake_read.fd, s.stop, &error))
        s.Fail("Could not connect or I/O error: " + error);
    }
  } catch (const std::exception& e) {
    s.Fail(std::string("Could not connect or I/O error: ") + e.what());
  }
  s.joined = false;
  s.finished = true;
}

IrcChat::~IrcChat() { Stop(); }

size_t IrcChat::Take(std::vector<std::string>& out) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  const size_t n = shared_->lines.size();
  for (std::string& line : shared_->lines) out.push_back(std::move(line));
  shared_->lines.clear();
  return n;
}

bool IrcChat::Joined() const { return shared_->joined; }

std::string IrcChat::Failure() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->failure;
}

bool IrcChat::Ended() const { return shared_->finished; }

namespace {

// A thread handed to the reaper; whatever happens to the task, it is never destroyed joinable.
struct ReapedThread {
  std::thread thread;
  ~ReapedThread() {
    if (thread.joinable()) thread.detach();
  }
};

}  // namespace

void IrcChat::Stop() {
  if (stopped_.exchange(true)) return;
  shared_->stop = true;
  shared_->Wake();
  if (!thread_.joinable()) return;
  auto reaped = std::make_shared<ReapedThread>();
  reaped->thread = std::move(thread_);
  std::shared_ptr<Shared> shared = shared_;
  ReapTask task;
  task.done = [shared] { return shared->finished.load(); };
  task.finish = [reaped] { reaped->thread.join(); };
  // The thread owns its share of the state: left to itself it ends safely.
  task.abandon = [reaped] { reaped->thread.detach(); };
  try {
    reap_later(std::move(task));
  } catch (...) {
    reaped->thread.detach();
  }
}
