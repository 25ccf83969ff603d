// The muxer streaming to a real nginx RTMP server on loopback: the server's recording of the stream is
// readable, and a server killed mid-stream fails only that output while a file fed alongside completes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/process.h"
#include "output/muxer.h"
#include "program_run.h"

namespace {

// Skips the test unless both the server's base URL and the directory it records into are set.
#define REQUIRE_RTMP()                                   \
  const char* rtmp_url = std::getenv("TAVRIK_RTMP_URL"); \
  const char* rtmp_dir = std::getenv("TAVRIK_RTMP_DIR"); \
  if (!rtmp_url || !rtmp_dir) GTEST_SKIP() << "needs the test services (tests/harness/with_services.sh)"

// These sizes and rates match what Feeder produces: 160 x 120 four-byte pixels and 44100 Hz stereo
// blocks.
MuxerSettings settings_for(const std::string& output) {
  MuxerSettings settings;
  settings.output = output;
  settings.width = 160;
  settings.height = 120;
  settings.fps = 25;
  settings.sample_rate = 44100;
  settings.channels = 2;
  return settings;
}

// One 1024-frame block of a 440 Hz tone and a picture that changes with it, for every muxer given;
// false when any muxer refused the block.
struct Feeder {
  std::vector<uint8_t> picture = std::vector<uint8_t>(160 * 120 * 4, 255);
  std::vector<int16_t> block = std::vector<int16_t>(2048);
  int64_t sample = 0;
  // The first byte of each pixel, blue in BGRA order, is set from the block index before `sample`
  // advances, wrapping in uint8_t. At sample 2048 it becomes 2 x 7 = 14. Both channels of each of
  // the 1024 frames get the same tone value, amplitude 8000.
  void next() {
    for (size_t i = 0; i < picture.size(); i += 4) picture[i] = static_cast<uint8_t>(sample / 1024 * 7);
    for (int i = 0; i < 1024; ++i, ++sample)
      block[2 * i] = block[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * sample / 44100.0));
  }
  bool feed(Muxer& muxer) {
    // The pts is taken after next() has advanced `sample`, so the first block fed carries 1024 /
    // 44100, about 0.023 s. Only the audio write's result is returned.
    const double pts = static_cast<double>(sample) / 44100;
    muxer.write_video(picture.data(), 160, 120, 160 * 4, PixelOrder::bgra, pts);
    return muxer.write_audio(block.data(), 1024);
  }
};

double probed_duration(const std::string& file) {
  // atof yields 0 when ffprobe prints nothing, so an unreadable file fails the EXPECT_NEAR checks.
  return std::atof(shell_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "'").c_str());
}

TEST(MuxerRtmp, ServerRecordingIsReadable) {
  REQUIRE_RTMP();
  const std::string name = "muxer_recording";
  const std::string recorded = std::string(rtmp_dir) + "/" + name + ".flv";
  std::filesystem::remove(recorded);
  {
    Muxer muxer(false);
    ASSERT_EQ(0, muxer.InitMux(settings_for(std::string(rtmp_url) + "/" + name)));
    Feeder feeder;
    // 100 blocks of 1024 frames give 102400 / 44100, about 2.32 s.
    for (int b = 0; b < 100; ++b) {  // about 2.3 s
      feeder.next();
      ASSERT_TRUE(feeder.feed(muxer));
    }
    ASSERT_EQ(0, muxer.FinishMux());
  }
  // The server closes its recording once it notices the end of the stream.
  std::string streams;
  // Polls up to 50 x 100 ms, about 5 s, until both codecs are listed.
  for (int i = 0; i < 50; ++i) {
    streams = shell_output("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + recorded + "'");
    if (streams.find("h264") != std::string::npos && streams.find("aac") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(std::string::npos, streams.find("h264")) << streams;
  EXPECT_NE(std::string::npos, streams.find("aac")) << streams;
  EXPECT_NEAR(2.3, probed_duration(recorded), 0.3);
}

int free_port() {
  // Binding to port 0 lets the kernel choose a free loopback port. The socket is closed at once so
  // nginx can bind that port.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool port_open(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A successful connect means something is listening on the port.
  const bool open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return open;
}

// An nginx RTMP server of this test alone (one process, so that killing it closes every connection).
struct OwnRtmpServer {
  std::string dir;
  int port = 0;
  pid_t pid = -1;
  // With daemon off and master_process off, the spawned pid is the whole server, so SIGKILL drops
  // every connection at once. After spawning, the port is polled for up to about 5 s.
  OwnRtmpServer() {
    char pattern[] = "/tmp/tavrik-rtmp.XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/logs");
    port = free_port();
    std::ofstream(dir + "/nginx.conf")
        << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
        << "daemon off;\nmaster_process off;\npid " << dir << "/nginx.pid;\nerror_log " << dir << "/logs/error.log;\n"
        << "events { worker_connections 16; }\n"
        << "rtmp { server { listen 127.0.0.1:" << port << "; application live { live on; } } }\n";
    pid = spawn_with_pipes({"nginx", "-p", dir, "-c", dir + "/nginx.conf"}, nullptr, nullptr);
    for (int i = 0; i < 50 && pid > 0 && !port_open(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Sets pid to -1 after reaping, so a second call, including the one in the destructor, does
  // nothing.
  void kill_now() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      reap_child(pid, 2000);
    }
    pid = -1;
  }
  ~OwnRtmpServer() {
    kill_now();
    std::filesystem::remove_all(dir);
  }
};

TEST(MuxerRtmp, KilledServerFailsOnlyThatOutput) {
  REQUIRE_RTMP();
  OwnRtmpServer server;
  ASSERT_TRUE(port_open(server.port)) << "nginx did not start";
  const std::string file = server.dir + "/beside.mov";
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live/secret-stream-key";
  std::vector<std::string> messages;
  Muxer stream(false, [&](const std::string& m) { messages.push_back(m); });
  Muxer recording(false);
  ASSERT_EQ(0, stream.InitMux(settings_for(url)));
  ASSERT_EQ(0, recording.InitMux(settings_for(file)));

  Feeder feeder;
  const auto start = std::chrono::steady_clock::now();
  // Each block lasts 1024 x 1000000 / 44100, or 23219 µs. sleep_until keeps the feed at real time
  // instead of letting it race ahead.
  const auto block_time = std::chrono::microseconds(1024 * 1000000LL / 44100);
  bool stream_failed_at_once = false;
  for (int b = 0; b < 110; ++b) {  // about 2.5 s at the real pace of the mixer
    std::this_thread::sleep_until(start + b * block_time);
    // The kill happens before block 40 is fed. Blocks 0 to 39 must succeed, and block 40 may go
    // either way. A refusal of any later block, which must come within the remaining 69 blocks
    // (about 1.6 s), counts as the stream failing.
    if (b == 40) server.kill_now();
    feeder.next();
    const bool stream_ok = feeder.feed(stream);
    if (b < 40) {
      ASSERT_TRUE(stream_ok) << "block " << b;
    }
    if (!stream_ok && b > 40) stream_failed_at_once = true;
    // The file output must accept every block, before and after the stream fails.
    ASSERT_TRUE(feeder.feed(recording)) << "block " << b;
  }
  EXPECT_TRUE(stream_failed_at_once);
  EXPECT_TRUE(stream.failed());
  const auto finish_start = std::chrono::steady_clock::now();
  // Finishing the failed stream must report 1 and return within 2 s rather than waiting on the
  // dead connection.
  EXPECT_EQ(1, stream.FinishMux());
  EXPECT_LT(std::chrono::steady_clock::now() - finish_start, std::chrono::seconds(2));
  // A single message is expected, starting with "Error: " and with the stream key masked out.
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(0u, messages[0].find("Error: ")) << messages[0];
  EXPECT_EQ(std::string::npos, messages[0].find("secret-stream-key")) << messages[0];

  ASSERT_EQ(0, recording.FinishMux());
  // ffmpeg with -v error prints nothing when the whole file decodes cleanly.
  EXPECT_EQ("", shell_output("ffmpeg -v error -i '" + file + "' -f null - 2>&1"));
  // 110 blocks are 112640 / 44100, about 2.55 s.
  EXPECT_NEAR(2.5, probed_duration(file), 0.2);
}

TEST(MuxerRtmp, TheProgramKeepsRecordingItsFileWhenTheServerDies) {
  REQUIRE_RTMP();
  (void)rtmp_url;
  (void)rtmp_dir;
  OwnRtmpServer server;
  ASSERT_TRUE(port_open(server.port)) << "nginx did not start";
  ProgramRun run;
  std::ofstream(run.Dir() + "/outputs.txt") << "*[Live]rtmp://127.0.0.1:" << server.port
                                            << "/live/key-of-the-show\n*[File]local_copy\n";
  run.Start(TAVRIK_BINARY, {"--no_scan", "--no_placard", "--main_width=1000", "--main_height=700", "--width=320",
                            "--height=180", "--no_audio_scan", "--audio_source=pipe_source",
                            "--source=blank://0,255,0,255"});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Clicks the same point of the window before the kill and again 2 s after it.
  const auto record = [&] { window_click(window, 157 + 8, 75 + 2 + 8); };
  record();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  server.kill_now();
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  record();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(run.Exited()) << "the program goes on without its stream";
  exit_with_escape(run, window);
  EXPECT_EQ(run.Err().find("key-of-the-show"), std::string::npos) << "the stream key never appears in messages";
  // The "local_copy" output is written in the run directory with .mov appended.
  const std::string local = run.Dir() + "/local_copy.mov";
  EXPECT_EQ("", shell_output("ffmpeg -v error -i '" + local + "' -f null - 2>&1"));
  // The kill came about 1.5 s after the first click and the second click about 2 s after that, so
  // a duration above 3 s means the file went on growing after the stream died.
  EXPECT_GT(probed_duration(local), 3.0) << "the file goes on after the stream failed\n" << run.Err();
}

}  // namespace
