// The media player judged from outside: the pictures it hands over (colours, and a grey level that counts
// the pictures, so each tells its own time), the sound the harness's pipe sink plays (frequency, level,
// silence), and its state for missing, damaged and unreachable media. Sound checks need the harness.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sink_capture.h"
#include "sources/media_player.h"

namespace {

using Clock = std::chrono::steady_clock;
// Measure uses this rate to turn a count of frames into seconds.
constexpr double kSinkRate = 44100;  // the harness's pipe sink: interleaved stereo at this rate

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Polls `done` until it holds or `seconds` pass; whether it held.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  // The condition is checked before the clock is looked at, so one that already holds returns at
  // once; otherwise it is polled every 10 ms.
  const auto start = Clock::now();
  while (!done()) {
    if (Since(start) > seconds) return false;
    Sleep(0.01);
  }
  return true;
}

// Both the sound server address and the sink's FIFO must be set; the tests that listen skip or
// pass over their sound cases without them.
bool HaveSink() { return std::getenv("PULSE_SERVER") && std::getenv("TAVRIK_PULSE_SINK_FIFO"); }

// Runs command through popen and returns everything it wrote to standard output, or an empty
// string when popen fails.
std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// What one channel of captured sink output holds.
struct Tone {
  double frequency = 0;  // from the zero crossings
  int peak = 0;
  double rms = 0;
};

// Samples are interleaved, so frame i of channel c is stereo[2*i+c]. A crossing is counted on each
// sign change between neighbouring frames, and a sine crosses zero twice a cycle. For example, one
// second of 1 kHz at 44100 frames gives 2000 crossings, and 2000 / 2 / (44100 / 44100) = 1000 Hz.
// With fewer than two frames every field stays 0.
Tone Measure(const std::vector<int16_t>& stereo, int channel) {
  Tone t;
  const size_t frames = stereo.size() / 2;
  if (frames < 2) return t;
  int crossings = 0;
  double sum = 0;
  for (size_t i = 0; i < frames; ++i) {
    const int v = stereo[2 * i + channel];
    t.peak = std::max(t.peak, std::abs(v));
    sum += static_cast<double>(v) * v;
    if (i > 0 && (stereo[2 * (i - 1) + channel] < 0) != (v < 0)) ++crossings;
  }
  t.rms = std::sqrt(sum / static_cast<double>(frames));
  t.frequency = crossings / 2.0 / (static_cast<double>(frames) / kSinkRate);
  return t;
}

// The last `seconds` of sink output after waiting that long from now.
std::vector<int16_t> Listen(SinkCapture& sink, double seconds) {
  // Notes how many samples were already captured, sleeps, and returns only those captured since,
  // so older output is never measured.
  const size_t from = sink.Count();
  Sleep(seconds);
  return sink.SamplesSince(from);
}

// A full-scale 1 kHz tone at half the volume: the tone, at about half of full scale, on both channels.
void ExpectTone(const std::vector<int16_t>& heard, const std::string& what) {
  // 2 * 4410 samples is a tenth of a second of stereo at 44100; fewer means the sink hardly
  // played.
  ASSERT_GT(heard.size(), 2u * 4410) << what << ": the sink plays";
  for (int channel = 0; channel < 2; ++channel) {
    const Tone t = Measure(heard, channel);
    EXPECT_NEAR(t.frequency, 1000, 30) << what << " channel " << channel;
    // Half of full scale is 16383.5, with about 1966 allowed either way. A sine's rms is its peak
    // over the square root of 2, about 11585 here.
    EXPECT_NEAR(t.peak, 32767 * 0.5, 32767 * 0.06) << what << " channel " << channel;
    EXPECT_NEAR(t.rms, 32767 * 0.5 / std::sqrt(2.0), 32767 * 0.05) << what << " channel " << channel;
  }
}

void ExpectSilence(const std::vector<int16_t>& heard, const std::string& what) {
  ASSERT_GT(heard.size(), 2u * 4410) << what << ": the sink plays";
  // A peak under 64 out of 32767 counts as silence.
  EXPECT_LT(Measure(heard, 0).peak, 64) << what;
  EXPECT_LT(Measure(heard, 1).peak, 64) << what;
}

// The pictures of the counting clips: picture n (at n / 10 s) is grey with luma 20 + 2n.
int PictureNumber(const cv::Mat& rgba) {
  // Turns the centre pixel's first channel back from full range to studio-range luma. For example,
  // a grey of 28 gives 28 * 219 / 255 + 16 = 40.05, and (40.05 - 20) / 2 = 10.02 rounds to picture
  // 10.
  const cv::Vec4b p = rgba.at<cv::Vec4b>(rgba.rows / 2, rgba.cols / 2);
  const double luma = p[0] * 219.0 / 255.0 + 16;
  return static_cast<int>(std::lround((luma - 20) / 2));
}

// A TCP port on 127.0.0.1 that accepts connections and never says anything.
class SilentServer {
 public:
  // The zeroed address leaves port 0, so the system picks a free port, which getsockname reads
  // back. On any failure the constructor returns with Port() 0 and no thread started.
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(fd_, 8) < 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) < 0)
      return;
    port_ = ntohs(a.sin_port);
    running_ = true;
    // Accepts connections but never reads or writes on them, and keeps each one open until
    // destruction, so a client waits for an answer that never comes.
    acceptor_ = std::thread([this] {
      while (running_) {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms poll timeout makes the loop see running_ turn false within about 50 ms, so the
        // destructor's join returns promptly.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          connections_.push_back(c);
          ++accepted_;
        }
      }
    });
  }
  // The acceptor is stopped and joined before the connections are closed, because until then the
  // vector belongs to the acceptor thread.
  ~SilentServer() {
    running_ = false;
    if (acceptor_.joinable()) acceptor_.join();
    for (int c : connections_) ::close(c);
    if (fd_ >= 0) ::close(fd_);
  }
  int Port() const { return port_; }
  int Accepted() const { return accepted_; }

 private:
  int fd_ = -1, port_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> connections_;  // the acceptor's own until it is joined
  std::thread acceptor_;
};

// A program run in the background for one test and stopped by its process id.
class Background {
 public:
  // posix_spawnp looks argv[0] up on PATH and passes on this process's environment. pid_ stays -1
  // when the start fails, and the destructor then does nothing.
  explicit Background(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  // Sends SIGTERM, then waits on the child so it is reaped before the test goes on.
  ~Background() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // waitpid with WNOHANG returns 0 while the child is still running.
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// Each test has a fresh mkdtemp directory for the clips it makes, which is removed with rm -rf at
// the end.
class MediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tavrik-player.XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Runs ffmpeg with `arguments` writing `file`; the file's path.
  std::string Make(const std::string& file, const std::string& arguments) {
    const std::string path = dir_ + "/" + file;
    // -nostdin keeps ffmpeg from reading the terminal, and -y lets it overwrite the path.
    const std::string command = "ffmpeg -nostdin -loglevel error " + arguments + " -y '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }
  // `seconds` of counting grey pictures (64x48, 10 per second), with the full-scale 1 kHz tone if
  // `sound`, in `file` (its extension chooses the container).
  std::string Counting(const std::string& file, double seconds, bool sound, const std::string& codecs = "") {
    const std::string d = std::to_string(seconds);
    // geq sets each picture's luma to 20 + 2N from its index N, with neutral chroma, so picture n
    // at n / 10 s is grey at luma 20 + 2n. The default codecs, ffv1 and pcm_s16le, are lossless,
    // so that level survives.
    std::string arguments = "-f lavfi -i \"color=c=black:s=64x48:r=10:d=" + d + ",geq=lum='20+2*N':cb=128:cr=128\"";
    // The lavfi sine source's amplitude is an eighth of full scale, so volume=8 brings it to full
    // scale.
    if (sound) arguments += " -f lavfi -i \"sine=frequency=1000:sample_rate=44100:duration=" + d + ",volume=8\"";
    arguments += codecs.empty() ? " -c:v ffv1 -c:a pcm_s16le" : " " + codecs;
    return Make(file, arguments);
  }
  std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string Write(const std::string& file, const std::string& bytes) {
    const std::string path = dir_ + "/" + file;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Waits up to 10 s for the player to leave Opening, then requires Playing. A player that ends up
  // Failed makes this return false as soon as it leaves Opening.
  static bool Playing(MediaPlayer& p) {
    return WaitFor([&] { return p.GetState() != MediaPlayer::State::Opening; }, 10) &&
           p.GetState() == MediaPlayer::State::Playing;
  }
  // The next picture newer than *generation, within 10 s.
  static bool NextPicture(MediaPlayer& p, cv::Mat& rgba, uint64_t* generation) {
    return WaitFor([&] { return p.TakePicture(rgba, generation); }, 10);
  }

  std::string dir_;
};

TEST_F(MediaPlayerTest, PicturesArriveInTheMediasColoursAndSize) {
  struct Case {
    const char* file;
    const char* arguments;
    bool sound;
  };
  const Case cases[] = {
      {"red.mkv", "-f lavfi -i color=c=red:s=64x48:r=25:d=3 -c:v ffv1", false},
      {"red.mp4",
       "-f lavfi -i color=c=red:s=64x48:r=25:d=3 -f lavfi -i sine=frequency=1000:duration=3 "
       "-c:v libx264 -pix_fmt yuv420p -c:a aac",
       true},
      {"red.webm",
       "-f lavfi -i color=c=red:s=66x50:r=25:d=3 -f lavfi -i sine=frequency=1000:duration=3 "
       "-c:v libvpx -c:a libopus",
       true},
  };
  for (const Case& c : cases) {
    const std::string path = Make(c.file, c.arguments);
    auto player = MediaPlayer::Create(path, MediaPlayer::Options());
    // Playing is asserted first, so a failing case prints the player's own reason.
    ASSERT_TRUE(Playing(*player)) << c.file << ": " << player->Failure();
    EXPECT_TRUE(player->HasVideo()) << c.file;
    EXPECT_EQ(player->HasSound(), c.sound) << c.file;
    EXPECT_NEAR(player->Duration(), 3, 0.2) << c.file;
    cv::Mat rgba;
    uint64_t generation = 0;
    ASSERT_TRUE(NextPicture(*player, rgba, &generation)) << c.file;
    EXPECT_GT(generation, 0u);
    ASSERT_EQ(rgba.type(), CV_8UC4) << c.file;
    // The webm case is made at 66x50 and the others at 64x48.
    EXPECT_EQ(rgba.size(), std::string(c.file) == "red.webm" ? cv::Size(66, 50) : cv::Size(64, 48)) << c.file;
    const cv::Vec4b p = rgba.at<cv::Vec4b>(rgba.rows / 2, rgba.cols / 2);
    // The channels are in RGBA order: index 0 is red, and the picture must be opaque.
    EXPECT_GT(p[0], 230) << c.file;
    EXPECT_LT(p[1], 30) << c.file;
    EXPECT_LT(p[2], 30) << c.file;
    EXPECT_EQ(p[3], 255) << c.file;
  }
}

TEST_F(MediaPlayerTest, PicturesChangeOverTimeAndAreHandedOverOnce) {
  const std::string path = Make("moving.mkv", "-f lavfi -i testsrc2=s=96x64:r=25:d=6 -c:v ffv1");
  MediaPlayer::Options options;
  // With sound off, this test needs no sink.
  options.sound = false;
  auto player = MediaPlayer::Create(path, options);
  ASSERT_TRUE(Playing(*player)) << player->Failure();
  EXPECT_FALSE(player->HasSound());
  cv::Mat first, later;
  uint64_t generation = 0;
  ASSERT_TRUE(NextPicture(*player, first, &generation));
  const uint64_t taken = generation;
  const uchar* buffer = first.data;
  // Nothing newer than what was just taken: false, and the picture is left alone.
  cv::Mat copy = first.clone();
  // A second take at the same generation may still succeed if a newer picture came in meanwhile.
  // The picture and generation are checked for being unchanged only when it returns false.
  uint64_t same = taken;
  if (!player->TakePicture(first, &same)) {
    EXPECT_EQ(same, taken);
    EXPECT_EQ(cv::norm(first, copy, cv::NORM_INF), 0);
  }
  Sleep(1);
  uint64_t g = taken;
  ASSERT_TRUE(NextPicture(*player, first, &g));
  EXPECT_GT(g, taken);
  // After a second more of playback a newer picture exists; it must land in the same buffer
  // because its size is unchanged.
  EXPECT_EQ(first.data, buffer) << "a buffer of the right size is reused";
  ASSERT_TRUE(NextPicture(*player, later, &generation));
  Sleep(0.5);
  // Half a second or more later, the latest picture is compared with the copy of the first one.
  ASSERT_TRUE(NextPicture(*player, later, &generation));
  EXPECT_GT(cv::norm(copy, later, cv::NORM_L1), 0) << "the pictures of a moving clip change";
}

TEST_F(MediaPlayerTest, TheToneIsHeardAtHalfItsLevelOnAStreamNamedAfterTheLocation) {
  if (!HaveSink()) GTEST_SKIP() << "needs the test sound server";
  struct Case {
    const char* file;
    bool video;
  };
  // The tone file is at 48000 Hz while the sink runs at 44100, so this case also goes through
  // resampling; the counting clip adds video.
  const std::string tone = Make("tone.flac", "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=8,volume=8");
  const std::string clip = Counting("counting.mkv", 8, true);
  for (const Case& c : {Case{"tone.flac", false}, Case{"counting.mkv", true}}) {
    SinkCapture sink;
    ASSERT_TRUE(sink.Open());
    const std::string path = dir_ + "/" + c.file;
    auto player = MediaPlayer::Create(path, MediaPlayer::Options());
    ASSERT_TRUE(Playing(*player)) << c.file << ": " << player->Failure();
    EXPECT_EQ(player->HasVideo(), c.video) << c.file;
    EXPECT_TRUE(player->HasSound()) << c.file;
    // Waiting until the position passes 1.2 s leaves the start of playback out of what is
    // measured.
    ASSERT_TRUE(WaitFor([&] { return player->Position() > 1.2; }, 10)) << c.file;
    ExpectTone(Listen(sink, 1.0), c.file);
    // The player's sound stream must carry the media's location as media.name in pactl's listing.
    EXPECT_NE(CommandOutput("pactl list sink-inputs").find("media.name = \"" + path + "\""), std::string::npos)
        << c.file;
    cv::Mat rgba;
    uint64_t generation = 0;
    // A sound-only file never gives a picture.
    EXPECT_EQ(player->TakePicture(rgba, &generation), c.video) << c.file;
    if (c.video) {
      // The pictures follow the sound: the picture shown is the one of the position heard.
      const double position = player->Position();
      // The position is read before the picture is taken. At 10 pictures per second, the allowance
      // of 3 pictures covers 0.3 s between the two.
      ASSERT_TRUE(NextPicture(*player, rgba, &generation));
      EXPECT_NEAR(PictureNumber(rgba), position * 10, 3) << c.file;
    }
  }
}

TEST_F(MediaPlayerTest, PauseAndMuteSilenceTheSinkAndUndoingBringsTheToneBack) {
  if (!HaveSink()) GTEST_SKIP() << "needs the test sound server";
  // 20 s is long enough that the clip does not reach its end during the test.
  const std::string path = Counting("counting.mkv", 20, true);
  struct Case {
    const char* what;
    std::function<void(MediaPlayer&, bool)> set;
    bool clock_stops;
  };
  const Case cases[] = {
      {"pause", [](MediaPlayer& p, bool on) { p.SetPaused(on); }, true},
      {"mute", [](MediaPlayer& p, bool on) { p.SetMuted(on); }, false},
  };
  for (const Case& c : cases) {
    SinkCapture sink;
    ASSERT_TRUE(sink.Open());
    auto player = MediaPlayer::Create(path, MediaPlayer::Options());
    ASSERT_TRUE(Playing(*player)) << player->Failure();
    ASSERT_TRUE(WaitFor([&] { return player->Position() > 1.0; }, 10)) << c.what;
    ExpectTone(Listen(sink, 0.5), std::string(c.what) + ", before");

    // c.set switches pause or mute on here, and off again further down.
    c.set(*player, true);
    EXPECT_TRUE(c.what == std::string("pause") ? player->Paused() : player->Muted());
    Sleep(0.6);  // what the output had buffered plays out
    cv::Mat rgba;
    uint64_t generation = 0;
    // Taking the newest picture now means nothing newer is waiting unless the media moves on.
    player->TakePicture(rgba, &generation);
    const double before = player->Position();
    ExpectSilence(Listen(sink, 1.0), std::string(c.what) + ", on");
    const double after = player->Position();
    // When paused, the position may move at most 0.02 s in a second, no newer picture may arrive,
    // and the last picture taken must match that position to within 2 pictures.
    if (c.clock_stops) {
      EXPECT_NEAR(after, before, 0.02) << "paused, the media stands still";
      EXPECT_FALSE(player->TakePicture(rgba, &generation)) << "paused, no new picture";
      EXPECT_NEAR(PictureNumber(rgba), before * 10, 2) << "the picture of the paused position stays";
    } else {
      EXPECT_GT(after, before + 0.5) << "muted, the media plays on";
    }

    c.set(*player, false);
    // After undoing, the position must move 0.3 s past where it was read while paused or muted.
    ASSERT_TRUE(WaitFor([&] { return player->Position() > after + 0.3; }, 10)) << c.what;
    if (c.clock_stops) {
      // Staying under 2 s ahead shows that pausing did not skip over the time the media stood
      // still.
      EXPECT_LT(player->Position(), after + 2) << "play continues where it stopped";
    }
    // The 0.3 s lets the restarted sound reach the sink before listening begins.
    Sleep(0.3);
    ExpectTone(Listen(sink, 0.5), std::string(c.what) + ", off");
    ASSERT_TRUE(NextPicture(*player, rgba, &generation)) << c.what;
  }
}

TEST_F(MediaPlayerTest, SeekMovesPicturesAndSound) {
  struct Case {
    const char* what;
    bool sound;
  };
  const std::string path = Counting("counting.mkv", 10, true);
  for (const Case& c : {Case{"with sound", true}, Case{"without sound", false}}) {
    // The case with sound needs the sink and is passed over without it.
    if (c.sound && !HaveSink()) continue;
    MediaPlayer::Options options;
    options.sound = c.sound;
    auto player = MediaPlayer::Create(path, options);
    ASSERT_TRUE(Playing(*player)) << player->Failure();
    cv::Mat rgba;
    uint64_t generation = 0;
    ASSERT_TRUE(NextPicture(*player, rgba, &generation)) << c.what;

    // Paused, a seek shows the picture of the new position and stays there.
    player->SetPaused(true);
    player->Seek(6.0);
    // A paused seek sets the position at once, to within 0.01 s, and picture 60 is the one at 6.0
    // s.
    EXPECT_NEAR(player->Position(), 6.0, 0.01) << c.what;
    ASSERT_TRUE(WaitFor([&] { return player->TakePicture(rgba, &generation) && PictureNumber(rgba) == 60; }, 10))
        << c.what << ": picture " << PictureNumber(rgba);
    // After 0.3 s more while still paused, the position must be within 0.05 s of 6.0.
    Sleep(0.3);
    EXPECT_NEAR(player->Position(), 6.0, 0.05) << c.what;

    // Playing, it moves on from there; back and out of range both ways are clamped to the media.
    player->SetPaused(false);
    ASSERT_TRUE(WaitFor([&] { return player->Position() > 6.3; }, 10)) << c.what;
    EXPECT_LT(player->Position(), 9) << c.what;
    player->Seek(2.0);
    // After seeking back to 2.0 s, the first picture under 40 must be picture 19 or later, and the
    // position must lie between 1.9 and 4.0.
    ASSERT_TRUE(WaitFor([&] { return player->TakePicture(rgba, &generation) && PictureNumber(rgba) < 40; }, 10));
    EXPECT_GE(PictureNumber(rgba), 19) << c.what;
    EXPECT_GE(player->Position(), 1.9) << c.what;
    EXPECT_LT(player->Position(), 4.0) << c.what;
    // A negative position is clamped to the start, and one far past the end to at most the
    // duration.
    player->Seek(-5);
    EXPECT_NEAR(player->Position(), 0, 0.2) << c.what;
    player->Seek(1e9);
    EXPECT_LE(player->Position(), player->Duration()) << c.what;
    // Past the end, it starts again from the beginning.
    ASSERT_TRUE(WaitFor([&] { return player->Position() < 1.0 && player->TakePicture(rgba, &generation); }, 10));
  }
}

TEST_F(MediaPlayerTest, AShortClipLoopsAfterAPause) {
  struct Case {
    const char* what;
    bool sound;
  };
  // A 2 s clip reaches its end quickly, so each case sees the loop back to the start.
  const std::string path = Counting("short.mkv", 2, true);
  for (const Case& c : {Case{"with sound", true}, Case{"without sound", false}}) {
    if (c.sound && !HaveSink()) continue;
    MediaPlayer::Options options;
    options.sound = c.sound;
    auto player = MediaPlayer::Create(path, options);
    ASSERT_TRUE(Playing(*player)) << player->Failure();
    const auto start = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return player->Position() > 1.8; }, 10)) << c.what;
    // The end: the last picture stays for the pause, then the position goes back to the beginning.
    cv::Mat rgba;
    uint64_t generation = 0;
    // A position under 0.5 is the start of the second pass, and it must come more than 1.5 s after
    // the player was created.
    ASSERT_TRUE(WaitFor([&] { return player->Position() < 0.5; }, 10)) << c.what;
    EXPECT_GT(Since(start), 1.5) << c.what;
    // A picture under 5 comes from the start of the second pass.
    ASSERT_TRUE(WaitFor([&] { return player->TakePicture(rgba, &generation) && PictureNumber(rgba) < 5; }, 10))
        << c.what;
    // Pictures keep coming in the second pass and later.
    ASSERT_TRUE(WaitFor([&] { return Since(start) > 3.5; }, 10));
    // At 3.5 s, well into the second pass, a newer picture must still arrive, and the count must
    // pass 10 again.
    ASSERT_TRUE(NextPicture(*player, rgba, &generation)) << c.what;
    ASSERT_TRUE(WaitFor([&] { return player->TakePicture(rgba, &generation) && PictureNumber(rgba) > 10; }, 10))
        << c.what;
    EXPECT_EQ(player->GetState(), MediaPlayer::State::Playing);
  }
}

TEST_F(MediaPlayerTest, NetworkLocationsPlayAFileOrALiveStream) {
  // The HTTP server, the directory it serves and the RTMP server all come from the environment set
  // by the services harness.
  const char* http_url = std::getenv("TAVRIK_HTTP_URL");
  const char* http_dir = std::getenv("TAVRIK_HTTP_DIR");
  const char* rtmp_url = std::getenv("TAVRIK_RTMP_URL");
  if (!http_url || !http_dir || !rtmp_url) GTEST_SKIP() << "needs the test services (tests/harness/with_services.sh)";
  const std::string clip =
      Counting("counting.mp4", 3, true, "-c:v libx264 -g 10 -pix_fmt yuv420p -c:a aac -movflags +faststart");
  // Copies the clip into the served directory so it can be fetched over HTTP.
  ASSERT_EQ(std::system(("cp '" + clip + "' '" + http_dir + "/counting.mp4'").c_str()), 0);
  const std::string stream = std::string(rtmp_url) + "/counting";
  // -re sends at the clip's own pace and -stream_loop -1 repeats it forever, copying the streams
  // into FLV for the RTMP server. The publisher is stopped when the test ends.
  Background publisher({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i", clip, "-c",
                        "copy", "-f", "flv", stream});
  struct Case {
    std::string location;
    bool live;
  };
  for (const Case& c : {Case{std::string(http_url) + "/counting.mp4", false}, Case{stream, true}}) {
    if (c.live) {
      // The live case is checked only while the publisher process is still alive.
      ASSERT_TRUE(publisher.Running());
    }
    auto player = MediaPlayer::Create(c.location, MediaPlayer::Options());
    ASSERT_TRUE(Playing(*player)) << c.location << ": " << player->Failure();
    EXPECT_TRUE(player->HasVideo()) << c.location;
    EXPECT_TRUE(player->HasSound()) << c.location;
    // A live stream reports a duration of 0, and the file its 3 s.
    EXPECT_NEAR(player->Duration(), c.live ? 0 : 3, 0.2) << c.location << ": a live stream has no length";
    // Pictures keep coming and change; a file starts again after its end.
    cv::Mat rgba;
    uint64_t generation = 0;
    ASSERT_TRUE(NextPicture(*player, rgba, &generation)) << c.location;
    std::vector<int> seen;
    const auto start = Clock::now();
    // For 5 s, records the number of every newer picture, polling every 20 ms.
    while (Since(start) < 5) {
      if (player->TakePicture(rgba, &generation)) seen.push_back(PictureNumber(rgba));
      Sleep(0.02);
    }
    ASSERT_GT(seen.size(), 10u) << c.location;
    EXPECT_NE(*std::min_element(seen.begin(), seen.end()), *std::max_element(seen.begin(), seen.end()));
    if (!c.live) {
      // A drop of more than 5 between neighbouring numbers marks the 3 s file starting again
      // within the 5 s.
      const auto back = std::adjacent_find(seen.begin(), seen.end(), [](int a, int b) { return b < a - 5; });
      EXPECT_NE(back, seen.end()) << c.location << ": it starts again from the beginning";
    }
    EXPECT_EQ(player->GetState(), MediaPlayer::State::Playing) << c.location;
  }
}

TEST_F(MediaPlayerTest, BadMediaEndsInAClearFailure) {
  const std::string text = Write("notes.mp4", "not a video at all\n");
  const std::string whole_mp4 = Counting("whole.mp4", 2, true, "-c:v libx264 -pix_fmt yuv420p -c:a aac");
  const std::string mp4 = Bytes(whole_mp4);
  // Without its index (written at the end), an mp4 cannot be read at all.
  const std::string cut_mp4 = Write("cut.mp4", mp4.substr(0, mp4.size() / 2));
  const std::string ts = Bytes(Counting("whole.ts", 2, false, "-c:v mpeg2video"));
  // 188 bytes is one MPEG-TS packet, so header.ts keeps only the first three packets, too little
  // to hold a picture.
  const std::string header_ts = Write("header.ts", ts.substr(0, 188 * 3));
  struct Case {
    std::string location;
    const char* reason;  // a part of the reason
  };
  // Each reason is a part of the failure text, matched with find.
  const Case cases[] = {
      {dir_ + "/missing.mp4", "No such file"},
      {text, "cannot open the file"},
      {cut_mp4, "cannot"},
      {header_ts, "picture"},
      {"http://127.0.0.1:1/x.mp4", "refused"},
      {"", "no location"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const auto start = Clock::now();
    auto player = MediaPlayer::Create(c.location, MediaPlayer::Options());
    // Create must return within a second even for a missing or refused location; the failure
    // arrives later, as state Failed within 15 s.
    EXPECT_LT(Since(start), 1) << c.location << ": opening happens on the player's thread";
    const bool ended = WaitFor([&] { return player->GetState() == MediaPlayer::State::Failed; }, 15);
    // Standard error was captured before Create. It is read back before any ASSERT, so a failing
    // case cannot leave it captured, and it must hold an Error: line with the failure text.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << c.location;
    EXPECT_NE(player->Failure().find(c.reason), std::string::npos) << c.location << ": " << player->Failure();
    EXPECT_NE(printed.find("Error: "), std::string::npos) << c.location;
    EXPECT_NE(printed.find(player->Failure()), std::string::npos) << c.location << ": " << printed;
    cv::Mat rgba;
    uint64_t generation = 0;
    // A failed player gives no picture and leaves the caller's matrix empty.
    EXPECT_FALSE(player->TakePicture(rgba, &generation));
    EXPECT_TRUE(rgba.empty());
  }
}

TEST_F(MediaPlayerTest, DamagedMediaPlaysWhatItCanAndGoesOn) {
  const std::string ts = Bytes(Counting("whole.ts", 4, true, "-c:v mpeg2video -g 5 -c:a mp2"));
  // Every seventh byte between 2/5 and 3/5 of the file is then overwritten.
  std::string damaged = ts;
  // Garbage over a stretch in the middle.
  for (size_t i = damaged.size() * 2 / 5; i < damaged.size() * 3 / 5; i += 7) damaged[i] = static_cast<char>(i * 31);
  struct Case {
    const char* file;
    std::string bytes;
  };
  const Case cases[] = {{"half.ts", ts.substr(0, ts.size() / 2)}, {"damaged.ts", damaged}};
  for (const Case& c : cases) {
    const std::string path = Write(c.file, c.bytes);
    MediaPlayer::Options options;
    // Sound is used only when the sink is there, so the test runs either way.
    options.sound = HaveSink();
    auto player = MediaPlayer::Create(path, options);
    ASSERT_TRUE(Playing(*player)) << c.file << ": " << player->Failure();
    EXPECT_TRUE(player->HasVideo()) << c.file;
    cv::Mat rgba;
    uint64_t generation = 0;
    ASSERT_TRUE(NextPicture(*player, rgba, &generation)) << c.file;
    // Pictures keep coming through the damage, the end and the start again.
    int highest = 0;
    bool again = false;
    const auto start = Clock::now();
    // Stops after 8 s, or once pictures past 10 have been seen and the number has dropped by more
    // than 5 (the start again).
    while (Since(start) < 8 && !(highest > 10 && again)) {
      if (player->TakePicture(rgba, &generation)) {
        const int n = PictureNumber(rgba);
        if (n < highest - 5) again = true;
        highest = std::max(highest, n);
      }
      Sleep(0.02);
    }
    EXPECT_GT(highest, 10) << c.file;
    EXPECT_TRUE(again) << c.file << ": it starts again from the beginning";
    EXPECT_EQ(player->GetState(), MediaPlayer::State::Playing) << c.file;
  }
}

TEST_F(MediaPlayerTest, SoundThatEndsEarlyOrStartsLateDoesNotHoldThePicturesUp) {
  if (!HaveSink()) GTEST_SKIP() << "needs the test sound server";
  // 40 pictures over 4 s, numbered as in Counting.
  const std::string pictures = "-f lavfi -i \"color=c=black:s=64x48:r=10:d=4,geq=lum='20+2*N':cb=128:cr=128\" ";
  struct Case {
    const char* file;
    const char* sound;
  };
  // -itsoffset 1.5 delays the second case's sound until 1.5 s into the pictures, while the first
  // case's sound stops after 1 s.
  const Case cases[] = {
      {"early_end.mkv", "-f lavfi -i sine=frequency=1000:duration=1"},
      {"late_start.mkv", "-itsoffset 1.5 -f lavfi -i sine=frequency=1000:duration=2"},
  };
  for (const Case& c : cases) {
    const std::string path = Make(c.file, pictures + c.sound + " -c:v ffv1 -c:a pcm_s16le");
    SinkCapture sink;
    auto player = MediaPlayer::Create(path, MediaPlayer::Options());
    ASSERT_TRUE(Playing(*player)) << c.file << ": " << player->Failure();
    ASSERT_TRUE(player->HasSound()) << c.file;
    // Every picture of the first pass, at its pace: most of the 40 are shown.
    std::vector<int> shown;
    cv::Mat rgba;
    uint64_t generation = 0;
    const auto start = Clock::now();
    while (Since(start) < 12) {
      if (player->TakePicture(rgba, &generation)) {
        const int n = PictureNumber(rgba);
        // A drop of more than 5 is the loop back to the start, which ends the first pass.
        if (!shown.empty() && n < shown.back() - 5) break;
        shown.push_back(n);
      }
      Sleep(0.02);
    }
    // Folding repeated neighbours leaves the distinct pictures shown. More than 30 of the 40,
    // ending at 38 or later, means the pictures were not held back waiting for sound.
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    EXPECT_GT(shown.size(), 30u) << c.file;
    ASSERT_FALSE(shown.empty()) << c.file;
    EXPECT_GE(shown.back(), 38) << c.file;
  }
}

TEST_F(MediaPlayerTest, AJumpBackInTheTimeStampsPlaysOnFromTheNewTime) {
  // Two copies of a stream one after the other: the second starts again at time 0, as a live stream
  // does when its sender starts over.
  const std::string ts = Bytes(Counting("part.ts", 3, true, "-c:v mpeg2video -g 5 -c:a mp2"));
  // Appending the clip to itself puts a second copy, whose timestamps start again at 0, right
  // after the first.
  const std::string path = Write("joined.ts", ts + ts);
  struct Case {
    const char* what;
    bool sound;
  };
  for (const Case& c : {Case{"with sound", true}, Case{"without sound", false}}) {
    if (c.sound && !HaveSink()) continue;
    MediaPlayer::Options options;
    options.sound = c.sound;
    auto player = MediaPlayer::Create(path, options);
    ASSERT_TRUE(Playing(*player)) << player->Failure();
    // The pictures of each run from the start of the counting to its end.
    std::vector<std::vector<int>> runs(1);
    cv::Mat rgba;
    uint64_t generation = 0;
    const auto start = Clock::now();
    // Collects until a third run starts, which is when the joined file loops, so the first two
    // runs are complete.
    while (Since(start) < 15 && runs.size() < 3) {
      if (player->TakePicture(rgba, &generation)) {
        const int n = PictureNumber(rgba);
        // A drop of more than 5 below the last number starts a new run.
        if (!runs.back().empty() && n < runs.back().back() - 5) runs.emplace_back();
        runs.back().push_back(n);
      }
      Sleep(0.02);
    }
    ASSERT_GE(runs.size(), 3u) << c.what;
    // The second copy is played at its pace like the first, not run through to catch up.
    for (int r = 0; r < 2; ++r) {
      std::vector<int> distinct = runs[r];
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      // Each copy has 30 pictures, 0 to 29. More than 20 distinct ones and a last above 25 show
      // that the copy was played through, not skipped over to catch up.
      EXPECT_GT(distinct.size(), 20u) << c.what << ", copy " << r + 1;
      EXPECT_GT(distinct.back(), 25) << c.what << ", copy " << r + 1;
    }
  }
}

TEST_F(MediaPlayerTest, ALocationThatNeverAnswersDoesNotHoldAnyone) {
  SilentServer server;
  ASSERT_GT(server.Port(), 0);
  const std::string location = "http://127.0.0.1:" + std::to_string(server.Port()) + "/x.mp4";
  struct Case {
    const char* what;
    double timeout;
    bool wait_for_failure;
  };
  // The first case destroys the player while it still waits on the server, with a 10 s timeout.
  // The second lets the 1 s timeout turn into a failure first.
  for (const Case& c : {Case{"destroyed while opening", 10, false}, Case{"timed out", 1, true}}) {
    const int accepted = server.Accepted();
    MediaPlayer::Options options;
    options.network_timeout_s = c.timeout;
    ::testing::internal::CaptureStderr();
    auto start = Clock::now();
    auto player = MediaPlayer::Create(location, options);
    EXPECT_LT(Since(start), 1) << c.what;
    // The server accepting a new connection shows the player is connecting, and it must still be
    // Opening at that point.
    ASSERT_TRUE(WaitFor([&] { return server.Accepted() > accepted; }, 10)) << c.what;
    EXPECT_EQ(player->GetState(), MediaPlayer::State::Opening) << c.what;
    if (c.wait_for_failure) {
      EXPECT_TRUE(WaitFor([&] { return player->GetState() == MediaPlayer::State::Failed; }, 10)) << c.what;
      EXPECT_NE(player->Failure().find("no answer"), std::string::npos) << player->Failure();
    }
    start = Clock::now();
    // Destroying the player must finish within 3 s in both cases.
    player.reset();
    EXPECT_LT(Since(start), 3) << c.what << ": the player goes at once";
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Error: is printed only in the timed-out case; a player destroyed while opening prints none.
    EXPECT_EQ(printed.find("Error: ") != std::string::npos, c.wait_for_failure) << c.what << ": " << printed;
  }
}

TEST_F(MediaPlayerTest, WhenTheSoundServerDropsTheStreamThePicturesGoOn) {
  if (!HaveSink()) GTEST_SKIP() << "needs the test sound server";
  const std::string path = Counting("counting.mkv", 20, true);
  ::testing::internal::CaptureStderr();
  auto player = MediaPlayer::Create(path, MediaPlayer::Options());
  // Results are gathered first and asserted only after the capture of standard error has ended.
  const bool playing = Playing(*player);
  const bool started = WaitFor([&] { return player->Position() > 0.5; }, 10);
  // The server ends every playback stream (the player's is the only one), through its command interface.
  const std::string module = CommandOutput("pactl load-module module-cli-protocol-unix 2>/dev/null");
  const std::string streams = CommandOutput("pactl list short sink-inputs");
  // Each line of the short listing starts with a stream's index followed by a tab. That field is
  // cut from each line and the stream is killed with pacmd.
  for (size_t at = 0; at < streams.size();) {
    const size_t end = std::min(streams.find('\n', at), streams.size());
    const std::string index = streams.substr(at, std::min(streams.find('\t', at), end) - at);
    if (!index.empty()) std::system(("pacmd kill-sink-input " + index + " >/dev/null 2>&1").c_str());
    at = end + 1;
  }
  // A positive index means the module was loaded here, so it is unloaded again.
  if (std::atoi(module.c_str()) > 0) std::system(("pactl unload-module " + module).c_str());
  const double position = player->Position();
  cv::Mat rgba;
  uint64_t generation = 0;
  // The position must go 1.5 s beyond where it stood when the stream was dropped, and pictures
  // past 30 (3 s) must still arrive.
  const bool moved_on = WaitFor([&] { return player->Position() > position + 1.5; }, 10);
  const bool pictured = WaitFor([&] { return player->TakePicture(rgba, &generation) && PictureNumber(rgba) > 30; }, 10);
  const MediaPlayer::State state = player->GetState();
  player.reset();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(playing);
  ASSERT_TRUE(started);
  EXPECT_TRUE(moved_on);
  EXPECT_TRUE(pictured) << "picture " << PictureNumber(rgba);
  EXPECT_EQ(state, MediaPlayer::State::Playing);
  // The lost stream must be reported as a warning, while the player stays Playing.
  EXPECT_NE(printed.find("Warning: "), std::string::npos) << printed;
}

TEST_F(MediaPlayerTest, WithoutASoundServerThePicturesKeepTheirOwnRate) {
  const std::string path = Counting("counting.mkv", 20, true);
  const char* server = std::getenv("PULSE_SERVER");
  const std::string saved = server ? server : "";
  // Points PULSE_SERVER at a socket path that does not exist in the temp directory, so no sound
  // server can be reached.
  setenv("PULSE_SERVER", ("unix:" + dir_ + "/no-such-server").c_str(), 1);
  ::testing::internal::CaptureStderr();
  auto player = MediaPlayer::Create(path, MediaPlayer::Options());
  const bool playing = Playing(*player);
  cv::Mat rgba;
  uint64_t generation = 0;
  const bool pictured = NextPicture(*player, rgba, &generation);
  const auto start = Clock::now();
  const double first = player->Position();
  // Over 2 s of wall time, the position must move about as much, to within 0.5 s.
  Sleep(2);
  const double moved = player->Position() - first;
  const double elapsed = Since(start);
  const bool later = NextPicture(*player, rgba, &generation);
  const double position = player->Position();
  player.reset();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // The variable is restored, or removed if it was unset, before any assertion can return early.
  if (server) setenv("PULSE_SERVER", saved.c_str(), 1);
  else unsetenv("PULSE_SERVER");

  ASSERT_TRUE(playing);
  ASSERT_TRUE(pictured);
  ASSERT_TRUE(later);
  EXPECT_NEAR(moved, elapsed, 0.5) << "the media plays at its own rate";
  EXPECT_NEAR(PictureNumber(rgba), position * 10, 3);
  // Exactly one Warning: must be printed for the unreachable server, and no Error:.
  size_t warnings = 0;
  for (size_t at = printed.find("Warning: "); at != std::string::npos; at = printed.find("Warning: ", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << printed;
  EXPECT_EQ(printed.find("Error: "), std::string::npos) << printed;
}

}  // namespace
