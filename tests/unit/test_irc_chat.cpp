// The IRC chat client: address lines, the text rules for chat and log lines, and the live client against
// a private ngircd with a python peer in the channel: joining, messages, colour codes, hostile text, a
// flood, refusals and dead servers, stopping while a server never answers, and the event log.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/process.h"
#include "common/reaper.h"
#include "irc_peer.h"
#include "ngircd_server.h"
#include "sources/irc.h"
#include "temp_work_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Renders a byte string for failure messages. Printable ASCII is kept and every other byte,
// including each byte of a UTF-8 sequence, becomes \xHH, so "a\tb" shows as a\x09b. Escaping
// happens before the 120-character cut, so a comparison of two visible() results looks only at
// their first 120 escaped characters.
std::string visible(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  // The cut counts escaped characters, so a single escaped byte takes four of the 120.
  return out.size() > 120 ? out.substr(0, 120) + "..." : out;
}

// The condition is checked before the deadline on every round, so it is always called at least
// once and a late success still counts. Between checks the loop sleeps 20 ms, so a 10000 ms
// timeout gives about 500 checks.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 10000) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, so the
// find() checks on it simply see no match.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- Address lines. ----

struct AddressCase {
  // One row of the address table. The name becomes the test name suffix and is printed with the
  // escaped text when the row fails.
  const char* name;
  std::string text;
  bool ok;
  IrcAddress expected;      // when ok
  const char* error_part;   // when not ok: a piece of the reason
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter,
// so control bytes in a failing row stay readable.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name << " \"" << visible(c.text) << "\""; }

// The text holds five lines in order: server, port, user, password and channel, each optionally
// ending in CR. An empty password is accepted, but an empty server, user or channel is not. The
// server line is kept as given, including ":7000" or a leading '#'. With CRLF endings a fifth line
// exists but is empty, so "NoChannelCrLf" reports "empty channel" rather than "no channel line".
// Ports must be 1 to 65535, and a port with trailing text fails the same way.
const AddressCase kAddressCases[] = {
    {"Plain", "irc.example\n6667\ntavcam\ntopsecret\n#studio", true,
     {"irc.example", 6667, "tavcam", "topsecret", "#studio"}, ""},
    {"CarriageReturns", "irc.example\r\n6697\r\ntavcam\r\ntopsecret\r\n#studio\r\n", true,
     {"irc.example", 6697, "tavcam", "topsecret", "#studio"}, ""},
    {"OneTrailingLineBreak", "s\n1\nu\np\n&local\n", true, {"s", 1, "u", "p", "&local"}, ""},
    {"EmptyPassword", "s\n65535\nu\n\n#c", true, {"s", 65535, "u", "", "#c"}, ""},
    {"PortInServerName", "s:7000\n6667\nu\np\n#c", true, {"s:7000", 6667, "u", "p", "#c"}, ""},
    {"EncryptedServerName", "#s\n6697\nu\np\n#c", true, {"#s", 6697, "u", "p", "#c"}, ""},
    {"Empty", "", false, {}, "no port line"},
    {"ServerOnly", "s", false, {}, "no port line"},
    {"NoUser", "s\n6667", false, {}, "no user name line"},
    {"NoPassword", "s\n6667\nu", false, {}, "no password line"},
    {"NoChannel", "s\n6667\nu\np", false, {}, "no channel line"},
    {"NoChannelCrLf", "s\r\n6667\r\nu\r\np\r\n", false, {}, "empty channel"},
    {"ExtraLine", "s\n6667\nu\np\n#c\nmore", false, {}, "more than five lines"},
    {"EmptyServer", "\n6667\nu\np\n#c", false, {}, "empty server"},
    {"EmptyUser", "s\n6667\n\np\n#c", false, {}, "empty user name"},
    {"EmptyChannel", "s\n6667\nu\np\n", false, {}, "empty channel"},
    {"PortZero", "s\n0\nu\np\n#c", false, {}, "1 to 65535"},
    {"PortTooBig", "s\n65536\nu\np\n#c", false, {}, "1 to 65535"},
    {"PortHuge", "s\n99999999999999999999\nu\np\n#c", false, {}, "1 to 65535"},
    {"PortNegative", "s\n-1\nu\np\n#c", false, {}, "1 to 65535"},
    {"PortText", "s\nirc\nu\np\n#c", false, {}, "1 to 65535"},
    {"PortEmpty", "s\n\nu\np\n#c", false, {}, "1 to 65535"},
    {"PortTrailingText", "s\n66a\nu\np\n#c", false, {}, "1 to 65535"},
    {"BlankInUser", "s\n6667\nta vcam\np\n#c", false, {}, "blank in the user name"},
    {"ControlInUser", "s\n6667\nta\x01vcam\np\n#c", false, {}, "control characters in the user name"},
    {"CarriageReturnInChannel", "s\n6667\nu\np\n#c\rQUIT", false, {}, "control characters in the channel"},
    {"ControlInPassword", "s\n6667\nu\np\x7Fw\n#c", false, {}, "control characters in the password"},
    {"BlankInChannel", "s\n6667\nu\np\n#c QUIT", false, {}, "blank or comma"},
    {"TwoChannels", "s\n6667\nu\np\n#a,#b", false, {}, "blank or comma"},
    {"ChannelWithoutPrefix", "s\n6667\nu\np\nstudio", false, {}, "does not begin with"},
};

// An empty fixture that only attaches the table rows as parameters.
class IrcAddressCases : public ::testing::TestWithParam<AddressCase> {};

TEST_P(IrcAddressCases, ReadOrRefusedWithAReason) {
  const AddressCase& c = GetParam();
  IrcAddress got;
  // -7 is a value no parse would produce. It lets a refused row prove that parse_irc_address wrote
  // nothing into the output.
  got.port = -7;
  std::string error;
  const bool ok = parse_irc_address(c.text, &got, &error);
  // The reason is streamed so that an unexpected refusal shows why it happened.
  ASSERT_EQ(ok, c.ok) << error;
  if (ok) {
    EXPECT_EQ(got.server, c.expected.server);
    EXPECT_EQ(got.port, c.expected.port);
    EXPECT_EQ(got.user, c.expected.user);
    EXPECT_EQ(got.password, c.expected.password);
    EXPECT_EQ(got.channel, c.expected.channel);
  } else {
    // Only a piece of the reason is required, so the wording around the key phrase may change.
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    EXPECT_EQ(got.port, -7) << "a refused address leaves the output alone";
  }
}

// GoogleTest allows only letters, digits and underscores in these names, and every row name keeps
// to that.
INSTANTIATE_TEST_SUITE_P(Irc, IrcAddressCases, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IrcAddress, ReasonsNeverShowThePassword) {
  // Each text carries the password on line four and is refused for a different reason: port zero,
  // a blank in the user name, a channel without a prefix, and a sixth line. No output object is
  // passed because only the reason is wanted.
  for (const char* text : {"s\n0\nu\nhunter2\n#c", "s\n6667\nu u\nhunter2\n#c", "s\n6667\nu\nhunter2\nc",
                           "s\n6667\nu\nhunter2\n#c\nx"}) {
    std::string error;
    EXPECT_FALSE(parse_irc_address(text, nullptr, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
  }
}

// ---- Text rules. ----

struct StripCase {
  // One row of the stripping table: the raw text and the text expected after stripping.
  const char* name;
  std::string in, out;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name << " \"" << visible(c.in) << "\""; }

// \x03 takes at most two foreground digits, then a comma and at most two background digits, but
// only when a digit follows the comma. So "\x03" "123" keeps "3", "\x03" "4,text" keeps ",text",
// and "\x03" ",05x" is left whole because a background needs a foreground first. Every byte below
// 0x20 and 0x7F is dropped, tab and CR included. Bytes from 0x80 up pass through, so valid and
// invalid UTF-8 alike stay unchanged. Only the ESC byte of an escape sequence goes, leaving
// "[31m", and bracket markup stays as plain text.
const StripCase kStripCases[] = {
    {"Plain", "hello there", "hello there"},
    {"Bold", "\x02" "bold\x02 text", "bold text"},
    {"ColourOneDigit", "\x03" "4red", "red"},
    {"ColourTwoDigits", "\x03" "04red", "red"},
    {"ColourAtMostTwoDigits", "\x03" "123", "3"},
    {"ColourWithBackground", "\x03" "4,12x", "x"},
    {"ColourWithTwoDigitBackground", "\x03" "12,05text", "text"},
    {"BackgroundAtMostTwoDigits", "\x03" "1,234", "4"},
    {"CommaWithoutDigitStays", "\x03" "4,text", ",text"},
    {"BackgroundNeedsForeground", "\x03" ",05x", ",05x"},
    {"BareColourEndsColour", "a\x03 b", "a b"},
    {"ColourAtTheEnd", "end\x03", "end"},
    {"ColourDigitsAtTheEnd", "end\x03" "1,", "end,"},
    {"EveryFormattingCode", "a\x0F" "b\x16" "c\x1D" "d\x1F" "e\x1E" "f\x11" "g", "abcdefg"},
    {"OtherControlBytes", "tab\there\rand\x1B[31mescape\x7F", "tabhereand[31mescape"},
    {"Utf8Stays", "gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xA5", "gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xA5"},
    {"InvalidUtf8Stays", "\xFF\xFE\xC3", "\xFF\xFE\xC3"},
    {"HostileMarkupStays", "[pipe=touch M][image=red.png] %home", "[pipe=touch M][image=red.png] %home"},
};

class IrcStripCases : public ::testing::TestWithParam<StripCase> {};

TEST_P(IrcStripCases, CodesAndControlBytesGo) {
  // Both sides go through visible() so that a mismatch shows which control bytes survived.
  EXPECT_EQ(visible(irc_strip_formatting(GetParam().in)), visible(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(Irc, IrcStripCases, ::testing::ValuesIn(kStripCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CutCase {
  const char* name;
  std::string in;
  // The byte limit passed to irc_cut_utf8.
  size_t max;
  // How many leading bytes of the input the cut must keep.
  size_t kept;
};

// With "abc" followed by a two-byte character and a limit of 4, only the lead byte would fit, so
// the cut falls back to 3. With a limit of 5 the whole character fits. A four-byte character after
// "a" keeps only "a" at limit 3 or 4. A run of continuation bytes with no lead byte is cut at the
// limit as it stands.
const CutCase kCutCases[] = {
    {"Short", "abc", 10, 3},
    {"Ascii", "abcdef", 4, 4},
    {"BeforeTwoByteSequence", "abc\xC3\xA9", 4, 3},
    {"AfterTwoByteSequence", "abc\xC3\xA9", 5, 5},
    {"InsideFourByteSequence", "a\xF0\x9F\x8E\xA5", 4, 1},
    {"InsideFourByteSequenceLate", "a\xF0\x9F\x8E\xA5", 3, 1},
    {"InvalidRunOfContinuations", "a\x80\x80\x80\x80\x80\x80", 5, 5},
};

class IrcCutCases : public ::testing::TestWithParam<CutCase> {};

TEST_P(IrcCutCases, NeverInsideASequence) {
  const CutCase& c = GetParam();
  const std::string cut = irc_cut_utf8(c.in, c.max);
  // Checking the length and the prefix separately shows both how much was kept and that nothing
  // was altered.
  EXPECT_EQ(cut.size(), c.kept);
  EXPECT_EQ(cut, c.in.substr(0, c.kept));
}

INSTANTIATE_TEST_SUITE_P(Irc, IrcCutCases, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IrcText, ChatLineIsNickAndText) {
  // The nick is the part of the origin before '!'. An origin without '!' is used whole, and a null
  // origin gives an empty nick before ": ". The text is stripped of formatting just as
  // irc_strip_formatting does.
  EXPECT_EQ(irc_chat_line("peer!~peer@127.0.0.1", "hello"), "peer: hello");
  EXPECT_EQ(irc_chat_line("server.only", "notice"), "server.only: notice");
  EXPECT_EQ(irc_chat_line(nullptr, "x"), ": x");
  EXPECT_EQ(irc_chat_line("peer!u@h", "\x02" "hi\x02 \x03" "4,1you"), "peer: hi you");
}

TEST(IrcText, LongChatLinesAreCutOnACharacterBoundary) {
  // 1021 bytes of "nick: " and text, then a two-byte character that would end at byte 1023.
  const std::string text = std::string(1015, 'x') + "\xC3\xA9" + std::string(100, 'y');
  // "nick: " is 6 bytes, so the line is 6 + 1015 x's + 2 bytes = 1023 bytes. A 1023-byte line is
  // therefore kept whole.
  const std::string line = irc_chat_line("nick!u@h", text.c_str());
  EXPECT_EQ(line.size(), 1023u);
  EXPECT_EQ(line.substr(line.size() - 3), "x\xC3\xA9");
  // 6 + 1016 = 1022 bytes, and the two-byte character would make 1024. It is dropped entirely
  // instead of being split.
  const std::string longer = irc_chat_line("nick!u@h", (std::string(1016, 'x') + "\xC3\xA9").c_str());
  EXPECT_EQ(longer.size(), 1022u) << "the character that would cross the limit goes whole";
  // A 100000-byte text must still be cut to the line limit.
  EXPECT_LE(irc_chat_line("n", std::string(100000, 'z').c_str()).size(), kIrcLineMaxBytes);
}

TEST(IrcText, EventLogLine) {
  const char* params[] = {"tavcam", "Welcome to the network"};
  // Params are joined with '|' inside brackets, and the count is printed before them. An empty
  // secret masks nothing.
  EXPECT_EQ(irc_event_log_line("001", "tavrik.test", params, 2, ""),
            "Event \"001\", origin: \"tavrik.test\", params: 2 [tavcam|Welcome to the network]");
  // A null origin is written as "NULL", and zero params give an empty pair of brackets.
  EXPECT_EQ(irc_event_log_line("CONNECT", nullptr, nullptr, 0, ""), "Event \"CONNECT\", origin: \"NULL\", params: 0 []");
  const char* secret[] = {"PASS", "hunter2 and hun\x01ter2", "\x1B[2J"};
  const std::string masked = irc_event_log_line("UNKNOWN", "x!y@z", secret, 3, "hunter2");
  // Control bytes are removed before masking. That is why "hun\x01ter2" becomes a second match and
  // turns into "***", and why the escape sequence leaves only "[2J".
  EXPECT_EQ(masked, "Event \"UNKNOWN\", origin: \"x!y@z\", params: 3 [PASS|*** and ***|[2J]");
  const char* huge[] = {nullptr};
  const std::string big(100000, 'b');
  huge[0] = big.c_str();
  // A 100000-byte param must still give a log line of at most 4096 bytes.
  EXPECT_LE(irc_event_log_line("NOTICE", "n", huge, 1, "").size(), 4096u);
}

TEST(IrcText, MaskReplacesEveryOccurrence) {
  // Each match becomes exactly "***" whatever its length, so "pwpw" gives two adjacent runs of
  // "***".
  EXPECT_EQ(irc_mask("pw pwpw x", "pw"), "*** ****** x");
  // The replacement is not searched again, so masking "*" cannot loop on its own stars.
  EXPECT_EQ(irc_mask("a*b", "*"), "a***b");
  EXPECT_EQ(irc_mask("unchanged", ""), "unchanged");
}

// ---- The live client. ----

const char kPassword[] = "sesame-7731";
// Both the peer and the chat join this channel. The fake server script and the log expectations
// also spell it out as #studio.
const char kChannel[] = "#studio";

// Takes lines until `wanted` returns true for what was taken so far (at most 10 s).
std::vector<std::string> take_until(IrcChat& chat, const std::function<bool(const std::vector<std::string>&)>& wanted) {
  // The same vector goes to every Take call, so the predicate judges everything gathered so far.
  // On timeout whatever was gathered is returned, and the caller's assertions report it.
  std::vector<std::string> lines;
  wait_until([&] {
    chat.Take(lines);
    return wanted(lines);
  });
  return lines;
}

// Each live test gets a fresh work directory, a password-protected server and a peer with nick
// "peer" already in the channel.
class IrcChatLive : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp ends the test before its body runs, so no test body runs without a server
    // and a peer.
    ASSERT_TRUE(work_.ok());
    std::string error;
    ASSERT_TRUE(server_.Start(kPassword, &error)) << error;
    ASSERT_TRUE(peer_.Start(work_.path(), server_.port(), kPassword, "peer", kChannel, &error)) << error;
  }

  IrcAddress Address(const std::string& user = "tavcam", const std::string& password = kPassword) const {
    // The connection goes to loopback on the test server's port, with the right password by
    // default.
    return IrcAddress{"127.0.0.1", server_.port(), user, password, kChannel};
  }

  // Starts a chat and waits until the peer has seen it join.
  std::shared_ptr<IrcChat> Joined(const std::string& user = "tavcam") {
    // Both sides of the join are awaited: the peer seeing JOIN, and the chat's own Joined flag.
    // The checks are EXPECTs, so the chat is returned even after a timeout and the caller's own
    // checks report the rest.
    auto chat = IrcChat::Start(Address(user), "irctest.log");
    EXPECT_TRUE(peer_.WaitFor("JOIN " + user, 10000)) << peer_.Seen() << chat->Failure();
    EXPECT_TRUE(wait_until([&] { return chat->Joined(); })) << chat->Failure();
    return chat;
  }

  // Members are built in declaration order and destroyed in reverse. The peer therefore goes
  // first, then the server, and the work directory is removed last.
  TempWorkDir work_;
  NgircdServer server_;
  IrcPeer peer_;
};

TEST_F(IrcChatLive, JoinsTheChannelAndThePeerSeesIt) {
  auto chat = IrcChat::Start(Address(), "irctest.log");
  EXPECT_TRUE(peer_.WaitFor("JOIN tavcam", 10000)) << peer_.Seen() << chat->Failure() << server_.Log();
  EXPECT_TRUE(wait_until([&] { return chat->Joined(); }));
  EXPECT_EQ(chat->Failure(), "");
  // After Stop, Ended must become true, Joined must go back to false, and the peer must see the
  // chat's QUIT.
  chat->Stop();
  EXPECT_TRUE(wait_until([&] { return chat->Ended(); }));
  EXPECT_FALSE(chat->Joined());
  EXPECT_TRUE(peer_.WaitFor("QUIT tavcam", 10000)) << "the connection is closed on stop\n" << peer_.Seen();
}

TEST_F(IrcChatLive, PortGivenInTheServerName) {
  IrcAddress address = Address();
  address.server = "127.0.0.1:" + std::to_string(server_.port());
  // The join can only succeed if the port inside the server name wins over this field.
  address.port = 1;  // ignored: the name carries the port
  auto chat = IrcChat::Start(address, "irctest.log");
  EXPECT_TRUE(peer_.WaitFor("JOIN tavcam", 10000)) << chat->Failure();
}

TEST_F(IrcChatLive, PeerMessageArrivesAsNickAndText) {
  auto chat = Joined();
  peer_.Say("hello from the studio floor");
  const auto lines = take_until(*chat, [](const auto& l) { return !l.empty(); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "peer: hello from the studio floor");
  std::vector<std::string> more;
  // Take returns how many lines it handed over. A second call right after gets none.
  EXPECT_EQ(chat->Take(more), 0u) << "taken lines are gone";
}

TEST_F(IrcChatLive, MessagesKeepTheirOrder) {
  auto chat = Joined();
  // Three separate messages must come out in the order they were sent, even if they are gathered
  // over several Take calls.
  for (const char* text : {"one", "two", "three"}) peer_.Say(text);
  const auto lines = take_until(*chat, [](const auto& l) { return l.size() >= 3; });
  EXPECT_EQ(lines, (std::vector<std::string>{"peer: one", "peer: two", "peer: three"}));
}

TEST_F(IrcChatLive, ColourAndFormattingCodesAreStripped) {
  auto chat = Joined();
  // The message uses bold, a colour with a two-digit background, a bare colour end, underline,
  // reset and reverse. Only the letters and blanks should remain.
  peer_.Say("\x02" "bold\x02 \x03" "04,12red\x03 \x1Fund\x1F\x0F plain\x16!");
  const auto lines = take_until(*chat, [](const auto& l) { return !l.empty(); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(visible(lines[0]), "peer: bold red und plain!");
}

TEST_F(IrcChatLive, HostileTextArrivesUnchangedAsText) {
  auto chat = Joined();
  const std::string hostile = "[pipe=touch M][image=red.png][file=secret.txt][reset] %home";
  // The secret file gives the markup something to read. Its text must not appear in the log.
  std::ofstream(work_.path() + "/secret.txt") << "the secret\n";
  peer_.Say(hostile);
  const auto lines = take_until(*chat, [](const auto& l) { return !l.empty(); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "peer: " + hostile);
  // access() failing for the file M shows that the pipe markup did not create it.
  EXPECT_NE(access((work_.path() + "/M").c_str(), F_OK), 0) << "nothing was run";
  EXPECT_EQ(read_file(work_.path() + "/irctest.log").find("the secret"), std::string::npos);
}

TEST_F(IrcChatLive, ControlBytesInAMessageAreDropped) {
  auto chat = Joined();
  std::string accents;
  // 200 two-byte characters make 400 bytes, well under the line limit, so no cut interferes with
  // the check.
  for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
  // Tab, ESC, DEL and \x01 are dropped. The rest of the escape sequence, "[2J", stays as text.
  peer_.Say("tab\there\x1B[2J\x7F" + accents + "\x01");
  const auto lines = take_until(*chat, [](const auto& l) { return !l.empty(); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(visible(lines[0]), visible("peer: tabhere[2J" + accents));
}

TEST_F(IrcChatLive, FloodKeepsOnlyTheNewestLines) {
  auto chat = Joined();
  peer_.Burst(1000, "msg");
  ASSERT_TRUE(peer_.WaitFor("SENT 1000", 10000)) << peer_.Seen();
  // A notice after the flood: once it is in the log, every message before it has been handled.
  peer_.Raw("NOTICE tavcam :flood-is-over");
  // A notice to the nick goes to the log and not to the queue, so it works as a marker that the
  // flood before it has been read.
  ASSERT_TRUE(wait_until([&] { return read_file("irctest.log").find("flood-is-over") != std::string::npos; }))
      << chat->Failure();
  std::vector<std::string> lines;
  // Only the newest kIrcQueueMaxLines messages remain. The first line kept is message 1000 -
  // kIrcQueueMaxLines + 1, and the last is message 1000.
  EXPECT_EQ(chat->Take(lines), kIrcQueueMaxLines);
  ASSERT_EQ(lines.size(), kIrcQueueMaxLines);
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], "peer: msg " + std::to_string(1000 - kIrcQueueMaxLines + 1 + i));
  // Another flood while nobody takes: the queue stays bounded and the connection healthy.
  peer_.Burst(1000, "again");
  peer_.Raw("NOTICE tavcam :second-flood-over");
  // The second flood is never taken while it arrives. The queue must stay bounded, the chat stay
  // joined, and no failure be set.
  ASSERT_TRUE(wait_until([&] { return read_file("irctest.log").find("second-flood-over") != std::string::npos; }));
  lines.clear();
  EXPECT_EQ(chat->Take(lines), kIrcQueueMaxLines);
  EXPECT_EQ(lines.back(), "peer: again 1000");
  EXPECT_TRUE(chat->Joined());
  EXPECT_EQ(chat->Failure(), "");
}

TEST_F(IrcChatLive, OtherEventsGoToTheLogAndStandardOutput) {
  // Nothing is checked while standard output is captured: a failing check would print into it.
  ::testing::internal::CaptureStdout();
  // Every result is held in a local until the capture ends, and only then asserted.
  auto chat = IrcChat::Start(Address(), "irctest.log");
  const bool joined = wait_until([&] { return chat->Joined(); });
  peer_.Raw("PRIVMSG tavcam :just for you");
  const bool logged = wait_until([&] { return read_file("irctest.log").find("just for you") != std::string::npos; });
  chat->Stop();
  wait_until([&] { return chat->Ended(); });
  // Output still buffered in stdio must reach the captured descriptor before it is read back.
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();

  ASSERT_TRUE(joined) << chat->Failure() << out;
  ASSERT_TRUE(logged) << out;
  const std::string log = read_file("irctest.log");
  // "tavrik.test" is the origin the test server uses in its messages. The same name appears in the
  // expected 001 line.
  EXPECT_NE(log.find("Event \"CONNECT\", origin: \"tavrik.test\", params: "), std::string::npos) << log;
  EXPECT_NE(log.find("Event \"001\", origin: \"tavrik.test\", params: 2 [tavcam|"), std::string::npos) << log;
  EXPECT_NE(log.find("Event \"JOIN\", origin: \"tavcam!"), std::string::npos) << log;
  EXPECT_NE(log.find("params: 1 [#studio]"), std::string::npos) << log;
  EXPECT_NE(log.find("Event \"PRIVMSG\", origin: \"peer!"), std::string::npos) << log;
  // The trailing newline in the expectation shows that this event ends a log line.
  EXPECT_NE(log.find("params: 2 [tavcam|just for you]\n"), std::string::npos) << log;
  // Every line of the log is an event line, printed once plainly and once marked.
  std::istringstream lines(log);
  // The for statement's increment counts each line read, so count holds the number of log lines.
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_EQ(line.compare(0, 7, "Event \""), 0) << line;
    // Each log line must also appear on standard output twice: once as written, and once wrapped
    // as "LOG: [line]".
    EXPECT_NE(out.find(line + "\n"), std::string::npos) << line;
    EXPECT_NE(out.find("LOG: [" + line + "]\n"), std::string::npos) << line;
  }
  // More than three lines rules out a log holding only the connect event.
  EXPECT_GT(count, 3);
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(out.find(kPassword), std::string::npos);
}

TEST_F(IrcChatLive, ChannelMessagesStayOutOfTheLog) {
  // The NOTICE marker is a sequence point. Once it is in the log, the channel message sent before
  // it would already be there if channel messages were logged.
  auto chat = Joined();
  peer_.Say("only on screen");
  take_until(*chat, [](const auto& l) { return !l.empty(); });
  peer_.Raw("NOTICE tavcam :marker");
  ASSERT_TRUE(wait_until([&] { return read_file("irctest.log").find("marker") != std::string::npos; }));
  EXPECT_EQ(read_file("irctest.log").find("only on screen"), std::string::npos);
}

// ---- Failures: each is named, never shows the password, and Stop() returns at once. ----

struct FailureCase {
  // The case name, printed by PrintTo and used as the test name suffix.
  const char* name;
  // Starts the chat and brings the failure about; checks nothing (standard output is captured).
  std::function<std::shared_ptr<IrcChat>(NgircdServer& server, IrcPeer& peer)> start;
  std::vector<std::string> reason;  // pieces of the failure text
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// A loopback port with nothing listening.
int closed_port() {
  // Binding to port 0 makes the kernel pick a free loopback port. After close nothing listens on
  // it. If bind fails the result is -1.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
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

// Each case lists pieces its failure text must contain. Unresolved hosts and the SSL name fail
// with "Could not connect: ", and every other case gets "Could not connect or I/O error: ".
// NickInUse borrows the peer's own nick. ChannelWithKey waits for the MODE echo so the key is set
// before the chat tries to join. The last two cases wait until the chat has joined before killing
// the server or kicking the nick.
const FailureCase kFailureCases[] = {
    {"WrongPassword",
     [](NgircdServer& server, IrcPeer&) {
       return IrcChat::Start({"127.0.0.1", server.port(), "tavcam", "not-the-password", kChannel}, "irctest.log");
     },
     {"Could not connect or I/O error: ", "closed", "password"}},
    {"MissingPassword",
     [](NgircdServer& server, IrcPeer&) {
       return IrcChat::Start({"127.0.0.1", server.port(), "tavcam", "", kChannel}, "irctest.log");
     },
     {"Could not connect or I/O error: ", "password"}},
    {"NickInUse",
     [](NgircdServer& server, IrcPeer&) {
       return IrcChat::Start({"127.0.0.1", server.port(), "peer", kPassword, kChannel}, "irctest.log");
     },
     {"Could not connect or I/O error: ", "nick name", "peer", "in use"}},
    {"ClosedPort",
     [](NgircdServer&, IrcPeer&) {
       return IrcChat::Start({"127.0.0.1", closed_port(), "tavcam", kPassword, kChannel}, "irctest.log");
     },
     {"Could not connect or I/O error: ", "Could not connect", "refused"}},
    {"EncryptedServerName",
     [](NgircdServer& server, IrcPeer&) {
       return IrcChat::Start({"#127.0.0.1", server.port(), "tavcam", kPassword, kChannel}, "irctest.log");
     },
     {"Could not connect: ", "SSL"}},
    {"UnknownHost",
     [](NgircdServer&, IrcPeer&) {
       return IrcChat::Start({"no-such-host.invalid", 6667, "tavcam", kPassword, kChannel}, "irctest.log");
     },
     {"Could not connect: ", "not resolved"}},
    {"ChannelWithKey",
     [](NgircdServer& server, IrcPeer& peer) {
       peer.Raw(std::string("MODE ") + kChannel + " +k channel-key");
       peer.WaitFor("MODE", 10000);
       return IrcChat::Start({"127.0.0.1", server.port(), "tavcam", kPassword, kChannel}, "irctest.log");
     },
     {"Could not connect or I/O error: ", "Could not join", "#studio"}},
    {"ServerKilledWhileJoined",
     [](NgircdServer& server, IrcPeer& peer) {
       auto chat = IrcChat::Start({"127.0.0.1", server.port(), "tavcam", kPassword, kChannel}, "irctest.log");
       peer.WaitFor("JOIN tavcam", 10000);
       wait_until([&] { return chat->Joined(); });
       server.Kill();
       return chat;
     },
     {"Could not connect or I/O error: ", "closed"}},
    {"KickedFromTheChannel",
     [](NgircdServer& server, IrcPeer& peer) {
       auto chat = IrcChat::Start({"127.0.0.1", server.port(), "tavcam", kPassword, kChannel}, "irctest.log");
       peer.WaitFor("JOIN tavcam", 10000);
       wait_until([&] { return chat->Joined(); });
       peer.Raw(std::string("KICK ") + kChannel + " tavcam :off you go");
       return chat;
     },
     {"Could not connect or I/O error: ", "Kicked", "peer", "off you go"}},
};

// Deriving from the live fixture gives every failure case its own server, peer and work directory.
class IrcChatFailures : public IrcChatLive, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(IrcChatFailures, NamedWithoutThePasswordAndStopReturnsAtOnce) {
  // Nothing is checked while standard output is captured: a failing check would print into it.
  ::testing::internal::CaptureStdout();
  // The case function only starts the chat and brings the failure about. Every check waits until
  // capture has ended.
  auto chat = GetParam().start(server_, peer_);
  const bool failed = wait_until([&] { return !chat->Failure().empty(); });
  const std::string failure = chat->Failure();
  const bool joined = chat->Joined();
  const auto before = Clock::now();
  // Stop is called twice to show that a second call returns without harm. Both calls together must
  // finish in under 5 s.
  chat->Stop();
  chat->Stop();
  const auto stop_took = Clock::now() - before;
  const bool ended = wait_until([&] { return chat->Ended(); });
  // Dropping the last reference runs the destructor while capture is still on, so anything it
  // prints is also checked.
  chat.reset();
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();

  ASSERT_TRUE(failed) << "no failure reported; peer saw:\n" << peer_.Seen() << "printed:\n" << out;
  // Records the failure text as a property of this test in the test report.
  RecordProperty("failure", failure);
  for (const std::string& piece : GetParam().reason) EXPECT_NE(failure.find(piece), std::string::npos) << failure;
  EXPECT_EQ(failure.find(kPassword), std::string::npos) << failure;
  EXPECT_EQ(failure.find("not-the-password"), std::string::npos) << failure;
  EXPECT_FALSE(joined);
  EXPECT_LT(stop_took, std::chrono::seconds(5));
  EXPECT_TRUE(ended);
  // The failure text must be printed on standard output as a line of its own.
  EXPECT_NE(out.find(failure + "\n"), std::string::npos) << "the failure is printed\n" << out;
  EXPECT_EQ(out.find(kPassword), std::string::npos);
  EXPECT_EQ(out.find("not-the-password"), std::string::npos);
  EXPECT_EQ(read_file("irctest.log").find(kPassword), std::string::npos);
  // The test program is still here, and a new chat on the same server still works.
  if (server_.running()) {
    // A new nick and channel keep this join independent of whether the failed chat's nick or
    // channel is still held on the server.
    auto again = IrcChat::Start({"127.0.0.1", server_.port(), "tavcam2", kPassword, "#other"}, "irctest.log");
    EXPECT_TRUE(wait_until([&] { return again->Joined(); })) << again->Failure();
  }
}

INSTANTIATE_TEST_SUITE_P(Irc, IrcChatFailures, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Servers that never answer. ----

// A listener whose queue is full: further connection attempts are never answered.
class FullListener {
 public:
  // The listener never accepts. With a backlog of 0 the four non-blocking connects fill its queue,
  // so a later client's connect gets no answer. The 200 ms pause lets those connects settle first.
  FullListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 0) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    port_ = ntohs(a.sin_port);
    for (int& f : fillers_) {
      f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      // EINPROGRESS is the normal result of a non-blocking connect. Any other error marks the port
      // as unusable, so the caller's ASSERT_GT fails.
      if (connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) port_ = -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~FullListener() {
    // The fillers are closed before the listener they occupy.
    for (int f : fillers_) close(f);
    close(fd_);
  }
  int port() const { return port_; }

 private:
  // port_ stays -1 whenever setup fails.
  int fd_ = -1, port_ = -1;
  // Four sockets whose connects fill the listener's queue.
  int fillers_[4] = {-1, -1, -1, -1};
};

// A listener that accepts and then says nothing.
class SilentServer {
 public:
  // With a backlog of 8 the kernel completes the client's connection. Nothing ever reads or
  // writes, so the client waits for a welcome that never comes.
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1, port_ = -1;
};

// The 500 ms pause makes sure the chat is stuck inside connecting or waiting, not just starting,
// when Stop is called. The local work directory gives the log a place to live.
void expect_stop_while_connecting(int port) {
  // An ASSERT in a void helper returns only from the helper, so the calling test ends there too.
  ASSERT_GT(port, 0);
  TempWorkDir work;
  auto chat = IrcChat::Start({"127.0.0.1", port, "tavcam", kPassword, kChannel}, "irctest.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(chat->Ended()) << "still connecting: " << chat->Failure();
  EXPECT_FALSE(chat->Joined());
  const auto before = Clock::now();
  chat->Stop();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(5));
  EXPECT_TRUE(wait_until([&] { return chat->Ended(); }, 10000)) << "the event thread ended";
  // Ending because of Stop must leave the failure text empty.
  EXPECT_EQ(chat->Failure(), "") << "a stop is no failure";
  std::shared_ptr<IrcChat> dropped = std::move(chat);
  dropped.reset();  // the destructor stops again, harmlessly
}

TEST(IrcChatStop, WhileConnectingToAHostThatNeverAnswers) {
  FullListener listener;
  expect_stop_while_connecting(listener.port());
}

TEST(IrcChatStop, WhileWaitingForAServerThatNeverSpeaks) {
  SilentServer server;
  expect_stop_while_connecting(server.port());
}

TEST(IrcChatStop, DroppingTheLastReferenceStops) {
  SilentServer server;
  TempWorkDir work;
  // An empty password against a silent server leaves the chat waiting when its last reference
  // goes.
  auto chat = IrcChat::Start({"127.0.0.1", server.port(), "tavcam", "", kChannel}, "irctest.log");
  const auto before = Clock::now();
  // Dropping the reference must not block on the waiting thread.
  chat.reset();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(5));
  // The wait for tasks_awaiting_reap to return to zero shows that the thread was still joined
  // after the drop returned.
  EXPECT_TRUE(wait_until([] { return tasks_awaiting_reap() == 0; })) << "the thread was joined by the reaper";
}

TEST(IrcChatStop, ImmediatelyAfterStart) {
  TempWorkDir work;
  // Twenty rounds give a race between Start and Stop many chances to show. A closed port makes the
  // connect fail quickly either way.
  for (int i = 0; i < 20; ++i) {
    auto chat = IrcChat::Start({"127.0.0.1", closed_port(), "tavcam", "", kChannel}, "irctest.log");
    chat->Stop();
    EXPECT_TRUE(wait_until([&] { return chat->Ended(); }));
  }
}

// ---- A server that breaks the rules. ----

// A python server for one client: welcomes it, confirms its join of #studio, then sends `payload` as it
// is and reads until the client goes.
class FakeIrcServer {
 public:
  // The payload travels as hex on the command line, so any byte, NUL included, reaches the script
  // unchanged. The first line the script prints is its port, read one byte at a time with up to 10
  // s of polling per byte.
  FakeIrcServer(const std::string& dir, const std::string& payload) {
    const std::string script = dir + "/fake_irc_server.py";
    std::ofstream(script) << kScript;
    std::string hex;
    for (unsigned char c : payload) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", c);
      hex += two;
    }
    pid_ = spawn_with_pipes({"python3", script, hex}, nullptr, &from_);
    std::string line;
    char c;
    pollfd p{from_, POLLIN, 0};
    while (pid_ > 0 && poll(&p, 1, 10000) > 0 && read(from_, &c, 1) == 1 && c != '\n') line += c;
    // No line, from a timeout, end of file or a failed spawn, leaves the port at -1, and the tests
    // assert on it.
    port_ = line.empty() ? -1 : std::atoi(line.c_str());
  }
  ~FakeIrcServer() {
    // SIGTERM ends a script still blocked in recv or accept, and waitpid reaps it.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (from_ >= 0) close(from_);
  }
  int port() const { return port_; }

 private:
  // The script serves one client with 20 s timeouts. It waits for USER, takes the nick from the
  // NICK line, and sends 001. It then waits for JOIN and confirms the join of #studio with the
  // payload attached. It keeps reading until the client closes.
  static constexpr const char* kScript = R"PY(
import socket, sys
payload = bytes.fromhex(sys.argv[1])
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
print(server.getsockname()[1], flush=True)
server.settimeout(20)
client, _ = server.accept()
client.settimeout(20)
received = b""
def until(word):
    global received
    while word not in received:
        data = client.recv(4096)
        if not data:
            sys.exit(0)
        received += data
until(b"USER")
nick = received.split(b"NICK ")[1].split(b"\r\n")[0]
client.sendall(b":fake.test 001 " + nick + b" :Welcome\r\n")
until(b"JOIN")
client.sendall(b":" + nick + b"!u@h JOIN :#studio\r\n" + payload)
try:
    while client.recv(4096):
        pass
except OSError:
    pass
)PY";

  // The script's process id, or -1 if it could not be started.
  pid_t pid_ = -1;
  // The read end of the script's standard output, where the port line arrives.
  int from_ = -1;
  int port_ = -1;
};

TEST(IrcChatHostileServer, MalformedLinesAreSurvived) {
  TempWorkDir work;
  // The payload holds empty prefixes, commands without params, numerics with no text, CTCP
  // requests, a PRIVMSG with more than twenty params, stray CR and LF, and colour codes with no
  // text after them. The explicit length of 34 keeps the NUL inside its line, where a C string
  // would stop. "after" comes last as the sign that every earlier line was handled.
  const std::string payload = std::string(
      "\r\n:\r\n: \r\n:x\r\nPRIVMSG\r\n:p!u@h PRIVMSG\r\n:p!u@h PRIVMSG #studio\r\n"
      ":srv 999\r\n:srv 433\r\n:srv 475\r\n:p!u@h KICK\r\n:p!u@h KICK #studio\r\n:p!u@h NICK\r\nERROR\r\n"
      ":p!u@h JOIN\r\n:p!u@h PART\r\n:p!u@h MODE\r\n:p!u@h TOPIC\r\n:p!u@h INVITE\r\n:p!u@h NOTICE\r\n"
      ":p!u@h PRIVMSG tavcam :\x01" "VERSION\x01\r\n:p!u@h PRIVMSG #studio :\x01" "ACTION waves\x01\r\n"
      ":p!u@h PRIVMSG #studio a b c d e f g h i j k l m n o p q r s t u v :many\r\n"
      "\n\n\r\r\n:p!u@h PRIVMSG #studio :\x03\x03\x03,\x03" "99,99\x02\r\n") +
      std::string(":p!u@h PRIVMSG #studio :nul\0here\r\n", 34) + ":p!u@h PRIVMSG #studio :after\r\n";
  FakeIrcServer server(work.path(), payload);
  ASSERT_GT(server.port(), 0);
  auto chat = IrcChat::Start({"127.0.0.1", server.port(), "tavcam", "", kChannel}, "irctest.log");
  const auto lines = take_until(*chat, [](const auto& l) { return !l.empty() && l.back() == "p: after"; });
  ASSERT_FALSE(lines.empty()) << chat->Failure();
  EXPECT_EQ(lines.back(), "p: after") << chat->Failure();
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find('\0'), std::string::npos);
    // No chat line may keep a byte below 0x20 or DEL, wherever it came from.
    for (unsigned char c : line) EXPECT_FALSE(c < 0x20 || c == 0x7F) << visible(line);
  }
  EXPECT_TRUE(chat->Joined());
  EXPECT_EQ(chat->Failure(), "");
  const std::string log = read_file("irctest.log");
  // The CTCP ACTION must reach the log as an event named ACTION.
  EXPECT_NE(log.find("Event \"ACTION\""), std::string::npos) << log;
  // Newline is the only control byte the log may hold.
  for (unsigned char c : log) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << "control byte in the log";
}

TEST(IrcChatHostileServer, AnOverlongLineEndsWithAFailureNotAHang) {
  TempWorkDir work;
  // The 20000 A's never end with CRLF, so the client must give up on the line's length instead of
  // waiting for its end.
  FakeIrcServer server(work.path(), ":p!u@h PRIVMSG #studio :before\r\n:p!u@h PRIVMSG #studio :" +
                                        std::string(20000, 'A'));
  ASSERT_GT(server.port(), 0);
  auto chat = IrcChat::Start({"127.0.0.1", server.port(), "tavcam", "", kChannel}, "irctest.log");
  ASSERT_TRUE(wait_until([&] { return !chat->Failure().empty(); }));
  EXPECT_NE(chat->Failure().find("too long"), std::string::npos) << chat->Failure();
  std::vector<std::string> lines;
  chat->Take(lines);
  // The complete line before the overlong one is still queued after the failure.
  EXPECT_EQ(lines, std::vector<std::string>{"p: before"});
  const auto before = Clock::now();
  chat->Stop();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(5));
  EXPECT_TRUE(wait_until([&] { return chat->Ended(); }));
}

}  // namespace
