// Text-making sources: the list rules of pipe and chat sources, pipe programs (their lines, hostile
// output, and the end of their process group), alerts driven by a watched file, and text pictures that
// are drawn again only when what they show changed.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "common/clock.h"
#include "common/reaper.h"
#include "fake_camera_host.h"
#include "sources/line_list.h"
#include "sources/pipe_feed.h"
#include "sources/text_sources.h"
#include "temp_work_dir.h"

namespace {

// Applies add_list_line to a copy of lines for each added line and returns the result.
std::vector<std::string> listed(std::vector<std::string> lines, int visible, std::vector<std::string> added) {
  for (auto& line : added) add_list_line(lines, visible, line);
  return lines;
}

// With visible 3 the list holds four lines and drops the oldest; visible 0 still keeps one.
// [reset] only at the start of a line empties the list, and text after it becomes the first new
// line.
TEST(LineList, KeepsOneMoreThanTheVisibleRowsAndResetEmptiesIt) {
  using V = std::vector<std::string>;
  struct Case {
    V before;
    int visible;
    V added, after;
  } cases[] = {
      {{}, 3, {"1", "2", "3", "4"}, {"1", "2", "3", "4"}},
      {{}, 3, {"1", "2", "3", "4", "5"}, {"2", "3", "4", "5"}},
      {{"a", "b"}, 3, {"[reset]"}, {}},
      {{"a", "b"}, 3, {"[reset]c", "d"}, {"c", "d"}},
      {{"a"}, 0, {"b"}, {"b"}},
      {{"x"}, 2, {"not [reset] at the start"}, {"x", "not [reset] at the start"}},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.before, c.visible, c.added), c.after);
}

TEST(LineList, OutsideLinesLoseControlCharactersAndAreCutOnACharacter) {
  // Tab, CR, DEL and other control bytes are dropped; the length counts bytes, so the embedded NUL
  // is seen and dropped too.
  EXPECT_EQ(clean_outside_line("a\tb\rc\x7f\x01", 8), "abc");
  const std::string nul("a\0b", 3);
  EXPECT_EQ(clean_outside_line(nul.data(), nul.size()), "ab");
  // 1022 bytes and then a two-byte character: the character does not fit and goes whole.
  std::string long_line(1022, 'x');
  // The cap is kMaxListLineBytes, 1023: 1022 + 2 bytes would exceed it, so the whole two-byte
  // character goes rather than half of it.
  long_line += "\xc3\xa9tail";
  const std::string cut = clean_outside_line(long_line.data(), long_line.size());
  EXPECT_EQ(cut, std::string(1022, 'x'));
  const std::string plain(5000, 'y');
  EXPECT_EQ(clean_outside_line(plain.data(), plain.size()).size(), kMaxListLineBytes);
}

TEST(LineList, PipeBytesAcrossReadsWithLongLinesAndResets) {
  LineList list;
  list.visible = 3;
  std::string pending;
  bool discarding = false;
  // pending and discarding persist between calls, so each feed acts like a separate read and the
  // tail of an overlong line is dropped up to its newline.
  auto feed = [&](const std::string& bytes) { feed_pipe_bytes(bytes.data(), bytes.size(), pending, discarding, list); };
  feed("one\ntw");
  EXPECT_EQ(list.Copy(), std::vector<std::string>({"one"}));
  feed("o\n");
  EXPECT_EQ(list.Copy(), std::vector<std::string>({"one", "two"}));
  // A 100 000-byte line arriving in pieces keeps its first 1023 bytes; the rest is dropped.
  feed(std::string(60000, 'a'));
  feed(std::string(40000, 'a') + "\nnext\n");
  std::vector<std::string> lines = list.Copy();
  // one, two, the cut line and next: four lines, which is visible + 1.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], std::string(kMaxListLineBytes, 'a'));
  EXPECT_EQ(lines[3], "next");
  // Many lines in one read: only the last ones that fit stay; a reset in the middle empties the list.
  std::string burst;
  for (int i = 0; i < 10000; ++i) burst += "l" + std::to_string(i) + "\n";
  // The reset drops every burst line before it, leaving r and after.
  feed(burst + "[reset]r\nafter\n");
  EXPECT_EQ(list.Copy(), std::vector<std::string>({"r", "after"}));
  feed(burst);
  // Without a reset only the last visible + 1 = 4 burst lines stay.
  EXPECT_EQ(list.Copy(), std::vector<std::string>({"l9996", "l9997", "l9998", "l9999"}));
}

// Runs capture steps until `done` or about 10 s pass.
template <typename Done>
bool cycle_until(FakeCameraHost& host, Camera* source, Done done) {
  // 1000 rounds with 10 ms sleeps bound the wait at about 10 s plus cycle time.
  for (int i = 0; i < 1000; ++i) {
    host.Cycle({source});
    if (done()) return true;
    sleep_us(10000);
  }
  return false;
}

// kill with a negative pid and signal 0 sends nothing and only probes the process group; ESRCH
// means no member is left.
bool group_gone(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

TEST(PipeSource, ShowsTheProgramsLinesAndKeepsThemWhenItEnds) {
  FakeCameraHost host(400, 200);
  // [reset] clears a and b, the NUL in d\0e is dropped and byte 0xff is kept, giving c and de\xff.
  Camera* source = host.Add("pipe://printf 'a\\nb\\n[reset]c\\nd\\0e\\377\\n'");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->kind, SourceKind::Pipe);
  auto* feed = static_cast<PipeFeed*>(source->feed.get());
  ASSERT_NE(feed, nullptr);
  // State() reads -1 once the program has ended; the lines must still be there afterwards.
  ASSERT_TRUE(cycle_until(host, source, [&] { return feed->State() == -1; }));
  host.Cycle({source});
  EXPECT_EQ(source->line_list->Copy(), std::vector<std::string>({"c", "de\xff"}));
  // The picture shows them.
  std::vector<cv::Mat> channels;
  cv::split(source->frame, channels);
  // More than 20 bright green-channel pixels show that the lines were drawn into the frame.
  EXPECT_GT(cv::countNonZero(channels[1] > 128), 20);
}

TEST(PipeSource, ProgramsThatCannotBeStartedOrDoNotStop) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  FakeCameraHost host(400, 200);
  // Not found: the shell reports it and ends; the source stays and shows nothing.
  Camera* missing = host.Add("pipe://no-such-program-here 2>/dev/null");
  ASSERT_NE(missing, nullptr);
  ASSERT_TRUE(cycle_until(host, missing, [&] { return static_cast<PipeFeed*>(missing->feed.get())->State() == -1; }));
  EXPECT_TRUE(missing->line_list->Copy().empty());

  // A program that ignores SIGTERM and has a child of its own: removing the source ends the whole group
  // without the frame cycle waiting.
  Camera* stubborn = host.Add("pipe://trap '' TERM; sleep 1000 & while :; do echo x; sleep 0.05; done");
  ASSERT_NE(stubborn, nullptr);
  // The group id is taken while the source exists so the group can still be probed after
  // remove_camera.
  const pid_t group = static_cast<PipeFeed*>(stubborn->feed.get())->Group();
  ASSERT_TRUE(cycle_until(host, stubborn, [&] { return !stubborn->line_list->Copy().empty(); }));
  const int64_t before = monotonic_us();
  remove_camera(host.table, stubborn);
  // remove_camera must return within half a second; the group is then polled for up to about 10 s.
  EXPECT_LT(monotonic_us() - before, 500000);
  for (int i = 0; i < 100 && !group_gone(group); ++i) sleep_us(100000);
  EXPECT_TRUE(group_gone(group)) << "a process of the pipe's group outlived its source";
}

TEST(PipeSource, EndlessOutputStaysBounded) {
  FakeCameraHost host(400, 200);
  // yes prints y lines without end, so the list must stay at visible + 1 lines however much
  // arrives.
  Camera* source = host.Add("pipe://yes");
  ASSERT_NE(source, nullptr);
  for (int i = 0; i < 30; ++i) {
    host.Cycle({source});
    sleep_us(10000);
  }
  const size_t visible = static_cast<size_t>(source->line_list->visible.load());
  EXPECT_GT(visible, 0u);
  EXPECT_LE(source->line_list->Copy().size(), visible + 1);
  EXPECT_EQ(source->line_list->Copy().back(), "y");
  const pid_t group = static_cast<PipeFeed*>(source->feed.get())->Group();
  remove_camera(host.table, source);
  for (int i = 0; i < 100 && !group_gone(group); ++i) sleep_us(100000);
  EXPECT_TRUE(group_gone(group));
}

// Fields run file:trigger:display:duration:opaque:sound, and the sound takes the rest, colons
// included. A non-numeric field keeps its default (x gives 0, ten gives 10), text after a newline
// is ignored, and empty fields keep the defaults: duration 10, the rest 0 or empty.
TEST(AlertAddress, FieldsWithDefaults) {
  struct Case {
    const char* argument;
    AlertSettings expected;
  } cases[] = {
      {"one.txt:1:2:10:1:play.wav", {"one.txt", "play.wav", 1, 2, 10, 1}},
      {"one.txt", {"one.txt", "", 0, 0, 10, 0}},
      {"one.txt:1", {"one.txt", "", 1, 0, 10, 0}},
      {"a.txt:0:1:-1:0:dir/s:o:und.wav", {"a.txt", "dir/s:o:und.wav", 0, 1, -1, 0}},
      {"a.txt:x:1:ten:1\nsecond line", {"a.txt", "", 0, 1, 10, 1}},
      {"::::", {"", "", 0, 0, 10, 0}},
  };
  for (const Case& c : cases) {
    const AlertSettings s = parse_alert_argument(c.argument);
    EXPECT_EQ(s.text_file, c.expected.text_file) << c.argument;
    EXPECT_EQ(s.sound_file, c.expected.sound_file) << c.argument;
    EXPECT_EQ(s.trigger_mode, c.expected.trigger_mode) << c.argument;
    EXPECT_EQ(s.display_mode, c.expected.display_mode) << c.argument;
    EXPECT_EQ(s.duration_s, c.expected.duration_s) << c.argument;
    EXPECT_EQ(s.opaque, c.expected.opaque) << c.argument;
  }
}

void write_file(const std::string& path, const std::string& content) {
  // trunc makes each write replace the whole content, so the alert sees a change.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Alert times count a million per second: with duration 10 the alert still shows at 9 * kSecond
// but not at 11.
constexpr int64_t kSecond = 1000000;

// Defaults: trigger on change and show the whole text for 10 s. Check is true only on a new
// trigger, so an unchanged file gives false, while a rewrite at 20 s triggers again.
TEST(Alert, ShowsForItsDurationEachTimeTheContentChanges) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  AlertSettings s;
  s.text_file = "alert.txt";
  AlertFeed alert(s);
  int64_t t = 100 * kSecond;
  EXPECT_FALSE(alert.Check(t));  // no file yet
  write_file("alert.txt", "first\nmiddle\nlast\n");
  EXPECT_TRUE(alert.Check(t));
  EXPECT_EQ(alert.ShownText(), "first\nmiddle\nlast\n");
  EXPECT_FALSE(alert.Check(t + 1));  // unchanged
  EXPECT_TRUE(alert.Showing(t + 9 * kSecond));
  EXPECT_FALSE(alert.Showing(t + 11 * kSecond));
  write_file("alert.txt", "second");
  EXPECT_TRUE(alert.Check(t + 20 * kSecond));
  EXPECT_TRUE(alert.Showing(t + 25 * kSecond));
  // Removal ends the display at once.
  ::unlink("alert.txt");
  // Deleting the file ends the display on the next Check, well before its 10 s are up.
  EXPECT_FALSE(alert.Check(t + 21 * kSecond));
  EXPECT_FALSE(alert.Showing(t + 21 * kSecond));
}

TEST(Alert, LatchedFirstOrLastLineAndOnCreation) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  write_file("a.txt", "first\nmiddle\nlast\n");
  {
    AlertSettings s;
    s.text_file = "a.txt";
    // Duration -1 keeps the alert shown, still at 1000 s, until the file is removed; display_mode
    // 2 shows the last line and 1 the first, without its newline.
    s.duration_s = -1;
    s.display_mode = 2;
    AlertFeed alert(s);
    EXPECT_TRUE(alert.Check(0));
    EXPECT_TRUE(alert.Showing(1000 * kSecond));
    EXPECT_EQ(alert.ShownText(), "last");
    ::unlink("a.txt");
    alert.Check(1);
    EXPECT_FALSE(alert.Showing(2)) << "a removed file ends a latched alert";
  }
  write_file("a.txt", "first\nmiddle\nlast\n");
  {
    AlertSettings s;
    s.text_file = "a.txt";
    // trigger_mode 1 fires when the file appears: one already there at the first Check counts, a
    // later edit does not, and removing and writing it again fires once more.
    s.trigger_mode = 1;
    s.display_mode = 1;
    AlertFeed alert(s);
    EXPECT_TRUE(alert.Check(0)) << "an existing file counts as newly created";
    EXPECT_EQ(alert.ShownText(), "first");
    write_file("a.txt", "changed");
    EXPECT_FALSE(alert.Check(1)) << "on creation, a change does not trigger";
    ::unlink("a.txt");
    alert.Check(2);
    write_file("a.txt", "again");
    EXPECT_TRUE(alert.Check(3));
  }
}

TEST(Alert, FilesThatCannotBeShown) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  write_file("big.txt", std::string(kMaxAlertBytes + 1, 'b'));
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  write_file("binary.txt", std::string("\0\xff\xfe\x01zz", 6));
  struct Case {
    const char* file;
    bool triggers;
  } cases[] = {{"big.txt", false}, {"folder", false}, {"binary.txt", true}, {"missing.txt", false}};
  for (const Case& c : cases) {
    AlertSettings s;
    s.text_file = c.file;
    AlertFeed alert(s);
    EXPECT_EQ(alert.Check(0), c.triggers) << c.file;
  }
}

TEST(AlertSource, DrawsTheTextOnlyWhileTriggeredAndPlaysItsSound) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  // SoundHost records the file of each PlayAudio call instead of playing it.
  struct SoundHost : FakeCameraHost {
    using FakeCameraHost::FakeCameraHost;
    void PlayAudio(const std::string& file) override { played.push_back(file); }
    std::vector<std::string> played;
  } host(320, 120);
  // Trigger 0, display 0, duration 10, opaque 1 and sound ding.wav.
  Camera* source = host.Add("alert://note.txt:0:0:10:1:ding.wav");
  ASSERT_NE(source, nullptr);
  source->background = {0, 0, 255, 0};
  host.Cycle({source});
  // Before a trigger every byte of the frame is zero, so the background is not painted yet.
  EXPECT_EQ(cv::countNonZero(source->frame.reshape(1) != 0), 0) << "nothing shows before a trigger";
  write_file("note.txt", "HELLO [pipe=touch M]");
  host.Cycle({source});
  EXPECT_EQ(host.played, std::vector<std::string>({"ding.wav"}));
  // Opaque: the background colour fills the picture fully opaque; the text is drawn as typed.
  const cv::Vec4b corner = source->frame.at<cv::Vec4b>(119, 319);
  // The background's alpha of 0 comes out as 255 because the alert is opaque.
  EXPECT_EQ(corner, cv::Vec4b(0, 0, 255, 255));
  // The pipe command in the watched file must not run; 300 ms gives a started program time to
  // create M.
  sleep_us(300000);
  struct stat info;
  EXPECT_NE(stat("M", &info), 0);
}

TEST(TextPictures, DrawnAgainOnlyWhenWhatTheyShowChanged) {
  FakeCameraHost host(320, 120);
  Camera* dynamic = host.Add("dynamic://hello");
  Camera* text = host.Add("plain words");
  ASSERT_NE(dynamic, nullptr);
  ASSERT_NE(text, nullptr);
  for (Camera* c : {dynamic, text}) {
    host.Cycle({c});
    const uint64_t picture = c->CleanPicture();
    host.Cycle({c});
    host.Cycle({c});
    EXPECT_EQ(c->CleanPicture(), picture) << c->path;
    EXPECT_TRUE(c->FrameIsClean()) << c->path;
    c->text_color = {255, 0, 0, 255};
    c->TextChanged();
    host.Cycle({c});
    EXPECT_GT(c->CleanPicture(), picture) << c->path;
  }
}

}  // namespace
