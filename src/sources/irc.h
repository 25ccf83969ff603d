// The IRC chat client behind "irc://" sources: a connection over libircclient that joins one channel
// and keeps its latest messages as plain text lines for the source to draw. The network work happens on
// a thread of its own, so that nothing here waits on a server.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// ---- The address: "irc://" followed by five lines. ----

struct IrcAddress {
  std::string server;
  int port = 6667;
  std::string user, password, channel;
};

// Reads the five lines after "irc://": server, port, user, password, channel (a trailing "\r" removed
// on each, one trailing line break allowed). False with a reason in *error (never showing the password)
// for missing lines, an empty server, user or channel, a port that is not 1..65535, control characters
// in any field, a blank in the user name or channel, or a channel without a channel prefix.
bool parse_irc_address(const std::string& after_scheme, IrcAddress* out, std::string* error);

// ---- Text rules, free of any connection. ----

// The longest chat line kept, in bytes.
constexpr size_t kIrcLineMaxBytes = 1023;
// The most chat lines queued for the taker; older ones are dropped first.
constexpr size_t kIrcQueueMaxLines = 64;

// Removes IRC colour and formatting codes (bold, colour with up to two digits and an optional ",NN",
// reset, reverse, italic, underline, strike-through, monospace) and then every other control byte
// (below 0x20, and 0x7F). Other bytes stay as they are, invalid UTF-8 included.
std::string irc_strip_formatting(const std::string& text);

// Cuts `text` to at most `max_bytes`, never inside a UTF-8 sequence.
std::string irc_cut_utf8(const std::string& text, size_t max_bytes);

// The nick of an origin "nick!user@host" (all of it when there is no "!"; empty for null).
std::string irc_origin_nick(const char* origin);

// A channel message as it is queued: "nick: text", formatting stripped, cut to kIrcLineMaxBytes.
std::string irc_chat_line(const char* origin, const char* text);

// The log line of any other event: Event "NAME", origin: "ORIGIN", params: N [P1|P2|...], with "NULL"
// for a missing origin, control bytes removed, cut to a bounded length, and every occurrence of a
// non-empty `password` replaced by "***".
std::string irc_event_log_line(const char* event, const char* origin, const char** params, unsigned count,
                               const std::string& password);

// Replaces every occurrence of a non-empty `secret` in `text` by "***".
std::string irc_mask(std::string text, const std::string& secret);

// ---- The connection over libircclient. Every call below runs on the connection's own thread. ----

// What the event loop reports; each runs on the thread that called tav_irc_run.
struct IrcHandlers {
  std::function<void(const std::string& line)> message;   // a channel message, as irc_chat_line made it
  std::function<void(const std::string& line)> event;     // any other event, as irc_event_log_line made it
  std::function<void(bool joined)> joined;                 // our nick entered (true) or left (false) the channel
};

class IrcConnection;  // a libircclient session with its handlers; see irc.cpp
void tav_irc_done(IrcConnection* connection);
struct IrcConnectionDone {
  void operator()(IrcConnection* connection) const { tav_irc_done(connection); }
};
using IrcConnectionPtr = std::unique_ptr<IrcConnection, IrcConnectionDone>;

// Starts connecting to `server` (a name containing ":" carries its own port; one beginning with "#"
// asks for an encrypted connection) with `user` as nick and user name and `password` as server password
// (sent only when not empty). Joins `channel` once the server has welcomed us. Resolving the name may
// block; connecting itself goes on in tav_irc_run. Null with the library's error text in *error when the
// attempt cannot start.
IrcConnectionPtr tav_irc_connect(const std::string& server, int port, const std::string& user,
                                 const std::string& password, const std::string& channel, IrcHandlers handlers,
                                 std::string* error);

// Runs the event loop until the connection ends, the server refuses us (password, nick, channel), or
// `stop` is set; a byte written to `wake_fd` (the read end of a pipe, or -1) makes the loop look at
// `stop` at once. True when it ended on `stop`; otherwise false with the reason in *error (the library's
// error text, followed by what the server said, if anything). The connection is closed on return.
bool tav_irc_run(IrcConnection* connection, int wake_fd, const std::atomic<bool>& stop, std::string* error);

// ---- The chat as the source uses it. ----

class IrcChat {
 public:
  // Starts the event thread, which connects, joins the channel and queues channel messages; every
  // other event is printed and appended to `log_path`. Returns at once: nothing here waits on the
  // network. Never null.
  static std::shared_ptr<IrcChat> Start(const IrcAddress& address, const std::string& log_path);
  ~IrcChat();
  IrcChat(const IrcChat&) = delete;
  IrcChat& operator=(const IrcChat&) = delete;

  // Moves the queued lines, oldest first, to the end of `out`; returns how many.
  size_t Take(std::vector<std::string>& out);
  // True while our nick is in the channel.
  bool Joined() const;
  // The last failure as the user may see it ("Could not connect: ..."); empty while there is none.
  // Never contains the password.
  std::string Failure() const;
  // True once the event thread has nothing more to do (failed or stopped).
  bool Ended() const;
  // Asks the event loop to end, which disconnects; returns without waiting. The thread is joined on the
  // reaper's thread (common/reaper.h). Safe to call more than once; the destructor calls it.
  void Stop();

 private:
  struct Shared;  // the state the event thread and the user share; see irc.cpp
  IrcChat() = default;
  static void Run(std::shared_ptr<Shared> shared);  // the event thread
  std::shared_ptr<Shared> shared_;  // set before the thread starts, never changed

  std::thread thread_;             // used by the owner's thread only
  std::atomic<bool> stopped_{false};
};
