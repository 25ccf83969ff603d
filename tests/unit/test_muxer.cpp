// The encoder and muxer, judged by ffprobe and ffmpeg on the files it writes: stream durations, a fed
// tone's pitch after decoding, a table of containers and codecs, the hardware encoder fallback, failures,
// the video-only thread and its picture ratio, the figures printed on stopping, black before a first
// picture, file mode from raw recordings (whole or through per-record crop windows), and the helpers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "output/codec_names.h"
#include "output/ffmpeg_log.h"
#include "output/muxer.h"
#include "output/muxer_finisher.h"
#include "output/muxer_streams.h"
#include "output/raw_video.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/log.h>
}

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/tavrik-muxer.XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

std::string temp_path(const std::string& name) {
  static const TempDir dir;
  return dir.path + "/" + name;
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The first line of ffprobe's answer (mpegts repeats streams under their programs), without a trailing comma.
std::string probe(const std::string& file, const std::string& select, const std::string& entries) {
  std::string text = run("ffprobe -v error " + select + " -show_entries " + entries + " -of csv=p=0 '" + file + "'");
  text = trim(text.substr(0, text.find('\n')));
  if (!text.empty() && text.back() == ',') text.pop_back();
  return text;
}

// The end time of a stream ("v" or "a"): the last packet's time plus its duration.
double stream_end(const std::string& file, const std::string& kind) {
  const std::string text = run("ffprobe -v error -select_streams " + kind +
                               ":0 -show_entries packet=pts_time,duration_time -of csv=p=0 '" + file + "'");
  double end = -1;
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    const std::string line = text.substr(start, stop - start);
    start = stop + 1;
    double pts = 0, duration = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) >= 1) end = std::max(end, pts + duration);
  }
  return end;
}

// Positive-going zero crossings per second of the decoded sound (mono, 48 kHz).
double decoded_pitch(const std::string& file) {
  const std::string pcm = run("ffmpeg -v error -i '" + file + "' -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
  const size_t count = pcm.size() / 2;
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  // Leave out the edges, where encoders prime and pad.
  const size_t first = count / 5, last = count - count / 5;
  if (last <= first + 4800) return 0;
  int crossings = 0;
  for (size_t i = first + 1; i < last; ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
  return crossings * 48000.0 / static_cast<double>(last - first);
}

bool decodes_cleanly(const std::string& file) {
  return run("ffmpeg -v error -i '" + file + "' -f null - 2>&1").empty();
}

// The centre pixel of every decoded picture, as "r,g,b".
std::vector<std::vector<int>> centre_colours(const std::string& file, int width, int height) {
  const std::string raw =
      run("ffmpeg -v error -i '" + file + "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  std::vector<std::vector<int>> colours;
  const size_t frame = static_cast<size_t>(width) * height * 3;
  for (size_t at = 0; at + frame <= raw.size(); at += frame) {
    const size_t centre = at + (static_cast<size_t>(height / 2) * width + width / 2) * 3;
    colours.push_back({static_cast<uint8_t>(raw[centre]), static_cast<uint8_t>(raw[centre + 1]),
                       static_cast<uint8_t>(raw[centre + 2])});
  }
  return colours;
}

// Feeds `seconds` of a tone in 1024-frame blocks, handing over a new picture before every block.
void feed_live(Muxer& muxer, int width, int height, double seconds, int rate, int channels, double tone,
               int64_t first_sample = 0) {
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
  std::vector<int16_t> block(1024 * channels);
  const int blocks = static_cast<int>(seconds * rate / 1024);
  int64_t sample = first_sample;
  for (int b = 0; b < blocks; ++b) {
    for (size_t i = 0; i < picture.size(); i += 4) {
      picture[i] = static_cast<uint8_t>(b * 5);
      picture[i + 1] = static_cast<uint8_t>(i / 4 % width);
      picture[i + 2] = 128;
      picture[i + 3] = 255;
    }
    ASSERT_TRUE(muxer.write_video(picture.data(), width, height, width * 4, PixelOrder::rgba,
                                  static_cast<double>(sample) / rate));
    for (int i = 0; i < 1024; ++i, ++sample) {
      const auto value = static_cast<int16_t>(8000 * std::sin(2 * M_PI * tone * sample / rate));
      for (int c = 0; c < channels; ++c) block[i * channels + c] = value;
    }
    ASSERT_TRUE(muxer.write_audio(block.data(), 1024));
  }
}

MuxerSettings live_settings(const std::string& file, int width, int height, int rate, int channels) {
  MuxerSettings settings;
  settings.output = file;
  settings.width = width;
  settings.height = height;
  settings.fps = 25;
  settings.sample_rate = rate;
  settings.channels = channels;
  return settings;
}

TEST(MuxerLive, DefaultMovHasMatchingDurationsAndTheFedTone) {
  const std::string file = temp_path("default.mov");
  std::vector<std::string> messages;
  Muxer muxer(false, [&](const std::string& m) { messages.push_back(m); });
  ASSERT_EQ(0, muxer.InitMux(live_settings(file, 160, 120, 44100, 2)));
  feed_live(muxer, 160, 120, 2.5, 44100, 2, 440);
  ASSERT_EQ(0, muxer.FinishMux());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ("h264", probe(file, "-select_streams v:0", "stream=codec_name"));
  EXPECT_EQ("aac", probe(file, "-select_streams a:0", "stream=codec_name"));
  const double video = stream_end(file, "v"), audio = stream_end(file, "a");
  EXPECT_NEAR(2.5, audio, 0.15);
  // The file was written in fragments and rewritten whole: the pictures, which the encoder delays for
  // its B-frames, must not start (nor end) late against the sound.
  EXPECT_LT(std::fabs(video - audio), 0.05) << "video " << video << " audio " << audio;
  EXPECT_NEAR(440, decoded_pitch(file), 440 * 0.02);
  EXPECT_TRUE(decodes_cleanly(file));
  EXPECT_EQ(std::string::npos, run("cat '" + file + "'").find("moof")) << "no fragment left";
}

TEST(MuxerLive, MutedTheSoundTrackGoesOnSilent) {
  const std::string file = temp_path("muted.mov");
  Muxer muxer(false);
  ASSERT_EQ(0, muxer.InitMux(live_settings(file, 160, 120, 44100, 2)));
  feed_live(muxer, 160, 120, 1.0, 44100, 2, 440);
  muxer.set_mute(true);
  feed_live(muxer, 160, 120, 1.0, 44100, 2, 440, 44032);
  ASSERT_EQ(0, muxer.FinishMux());
  EXPECT_NEAR(2.0, stream_end(file, "a"), 0.1) << "the track goes on";
  const std::string pcm = run("ffmpeg -v error -i '" + file + "' -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  auto rms = [&](double from, double to) {
    double sum = 0;
    const size_t a = static_cast<size_t>(from * 48000), b = static_cast<size_t>(to * 48000);
    for (size_t i = a; i < b && i < pcm.size() / 2; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(b - a));
  };
  EXPECT_GT(rms(0.2, 0.8), 2000) << "the tone before";
  EXPECT_LT(rms(1.2, 1.9), 50) << "silence after";
}

TEST(MuxerLive, SoundIsResampledToTheRateAskedForWithItsPitchKept) {
  const std::string file = temp_path("stream_quality.mkv");
  MuxerSettings settings = live_settings(file, 160, 120, 44100, 2);
  settings.output_sample_rate = 22050;  // "better" streaming quality
  Muxer muxer(false);
  ASSERT_EQ(0, muxer.InitMux(settings));
  feed_live(muxer, 160, 120, 2.0, 44100, 2, 440);
  ASSERT_EQ(0, muxer.FinishMux());
  EXPECT_EQ("22050", probe(file, "-select_streams a:0", "stream=sample_rate"));
  EXPECT_NEAR(2.0, stream_end(file, "a"), 0.15);
  EXPECT_NEAR(440, decoded_pitch(file), 440 * 0.02);
  EXPECT_TRUE(decodes_cleanly(file));
}

struct CodecCase {
  const char* name;
  const char* container;
  const char* video;
  const char* audio;
  int rate;
  int channels;
  int width, height;  // given size; the file has it rounded down to even
};

class MuxerCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(MuxerCodecs, DecodesCleanlyWithMatchingDurationsAndPitch) {
  const CodecCase& c = GetParam();
  const std::string file = temp_path(std::string("matrix_") + c.name);
  MuxerSettings settings = live_settings(file, c.width, c.height, c.rate, c.channels);
  settings.container = c.container;
  settings.video_codec = c.video;
  settings.audio_codec = c.audio;
  Muxer muxer(false);
  ASSERT_EQ(0, muxer.InitMux(settings)) << muxer.error();
  feed_live(muxer, c.width, c.height, 2.0, c.rate, c.channels, 660);
  ASSERT_EQ(0, muxer.FinishMux()) << muxer.error();
  EXPECT_TRUE(decodes_cleanly(file)) << run("ffmpeg -v error -i '" + file + "' -f null - 2>&1");
  EXPECT_EQ(std::to_string(c.width & ~1) + "," + std::to_string(c.height & ~1),
            probe(file, "-select_streams v:0", "stream=width,height"));
  const double video = stream_end(file, "v"), audio = stream_end(file, "a");
  EXPECT_LT(std::fabs(video - audio), 0.15) << "video " << video << " audio " << audio;
  EXPECT_NEAR(2.0, audio, 0.15);
  EXPECT_NEAR(660, decoded_pitch(file), 660 * 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MuxerCodecs,
    ::testing::Values(CodecCase{"mov_h264_aac.mov", "mov", "h264", "aac", 44100, 2, 160, 120},
                      CodecCase{"mkv_vp9_opus.mkv", "matroska", "vp9", "opus", 44100, 2, 161, 121},
                      CodecCase{"mov_mpeg4_mp3.mov", "mov", "mpeg4", "mp3", 44100, 1, 160, 120},
                      CodecCase{"avi_mpeg4_ac3.avi", "avi", "mpeg4", "ac3", 32000, 2, 160, 120},
                      CodecCase{"ts_mpeg2_mp2.ts", "mpegts", "mpeg2video", "mp2", 22050, 2, 160, 120}),
    [](const ::testing::TestParamInfo<CodecCase>& info) {
      std::string name = info.param.name;
      return name.substr(0, name.find('.'));
    });

TEST(MuxerLive, HardwareEncoderFallsBackToTheSoftwareOne) {
  struct Case {
    const char* codec;
    bool prefer_hardware;
  };
  for (const Case& c : {Case{"h264_nvenc", false}, Case{"h264", true}}) {
    const std::string file = temp_path(std::string("fallback_") + c.codec + ".mp4");
    std::vector<std::string> messages;
    Muxer muxer(false, [&](const std::string& m) { messages.push_back(m); });
    MuxerSettings settings = live_settings(file, 64, 48, 44100, 2);
    settings.video_codec = c.codec;
    settings.prefer_hardware = c.prefer_hardware;
    ASSERT_EQ(0, muxer.InitMux(settings)) << muxer.error();
    EXPECT_EQ("libx264", muxer.video_encoder());
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::string::npos, messages[0].find("h264_nvenc")) << messages[0];
    feed_live(muxer, 64, 48, 0.5, 44100, 2, 440);
    ASSERT_EQ(0, muxer.FinishMux());
    EXPECT_TRUE(decodes_cleanly(file));
  }
}

TEST(MuxerLive, BadOutputPathFailsCleanly) {
  std::vector<std::string> messages;
  Muxer muxer(false, [&](const std::string& m) { messages.push_back(m); });
  ASSERT_EQ(1, muxer.InitMux(live_settings("/nonexistent-folder/out.mov", 64, 48, 44100, 2)));
  EXPECT_TRUE(muxer.failed());
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(0u, messages[0].find("Error: Could not open '/nonexistent-folder/out.mov'")) << messages[0];
  std::vector<uint8_t> picture(64 * 48 * 4);
  std::vector<int16_t> block(2048);
  EXPECT_FALSE(muxer.write_video(picture.data(), 64, 48, 256, PixelOrder::rgba, 0));
  EXPECT_FALSE(muxer.write_audio(block.data(), 1024));
  EXPECT_EQ(1, muxer.FinishMux());
}

TEST(MuxerLive, UnknownExtensionIsWrittenAsFlv) {
  const std::string file = temp_path("strange.notacontainer");
  Muxer muxer(false);
  ASSERT_EQ(0, muxer.InitMux(live_settings(file, 64, 48, 44100, 2)));
  feed_live(muxer, 64, 48, 0.5, 44100, 2, 440);
  ASSERT_EQ(0, muxer.FinishMux());
  EXPECT_EQ("flv", probe(file, "", "format=format_name"));
  EXPECT_TRUE(decodes_cleanly(file));
}

TEST(MuxerLive, BlackAfterWaitingAboutASecondForAFirstPicture) {
  const std::string file = temp_path("black.mov");
  Muxer muxer(false);
  ASSERT_EQ(0, muxer.InitMux(live_settings(file, 64, 48, 44100, 2)));
  std::vector<int16_t> block(2048, 0);
  const auto start = std::chrono::steady_clock::now();
  for (int b = 0; b < 43; ++b) ASSERT_TRUE(muxer.write_audio(block.data(), 1024));
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(waited, 0.9);
  EXPECT_LT(waited, 2.0);
  ASSERT_EQ(0, muxer.FinishMux());
  const auto colours = centre_colours(file, 64, 48);
  ASSERT_GE(colours.size(), 20u);
  for (int channel : colours[10]) EXPECT_LT(channel, 12);
}

TEST(MuxerLive, PausedSoundAndPicturesAreNotEncoded) {
  const std::string file = temp_path("paused.mov");
  Muxer muxer(false);
  ASSERT_EQ(0, muxer.InitMux(live_settings(file, 64, 48, 44100, 2)));
  feed_live(muxer, 64, 48, 1.0, 44100, 2, 440);
  muxer.Pause();
  std::vector<int16_t> block(2048, 0);
  std::vector<uint8_t> picture(64 * 48 * 4);
  EXPECT_FALSE(muxer.write_audio(block.data(), 1024));
  EXPECT_FALSE(muxer.write_video(picture.data(), 64, 48, 256, PixelOrder::rgba, 5));
  muxer.Resume();
  feed_live(muxer, 64, 48, 1.0, 44100, 2, 440, 44100);
  ASSERT_EQ(0, muxer.FinishMux());
  EXPECT_NEAR(2.0, stream_end(file, "a"), 0.12);
  EXPECT_NEAR(2.0, stream_end(file, "v"), 0.12);
}

TEST(MuxerThread, VideoOnlyWritesTheNewestPictureAtTheFrameRate) {
  const std::string file = temp_path("thread.mp4");
  MuxerSettings settings = live_settings(file, 64, 48, 0, 0);
  settings.fps = 19.6;  // rounded once to 20 for both the time base and the pacing
  Muxer muxer(false);
  ASSERT_EQ(0, muxer.InitMux(settings));
  EXPECT_TRUE(muxer.thread_mode());
  EXPECT_EQ(20, muxer.frame_rate());
  std::vector<uint8_t> picture(64 * 48 * 4, 255);
  // One picture only: the thread repeats it.
  ASSERT_TRUE(muxer.write_video(picture.data(), 64, 48, 256, PixelOrder::bgra, 0));
  std::vector<int16_t> block(2048, 0);
  EXPECT_FALSE(muxer.write_audio(block.data(), 1024));  // there is no audio stream to feed
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  muxer.Pause();
  // A tick already under way when the flag was set may still finish; after that nothing is written.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int64_t at_pause = muxer.video_frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(at_pause, muxer.video_frames());
  muxer.Resume();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(0, muxer.FinishMux());
  EXPECT_NEAR(30, muxer.video_frames(), 4);
  EXPECT_EQ("20/1", probe(file, "-select_streams v:0", "stream=r_frame_rate"));
  EXPECT_NEAR(1.5, stream_end(file, "v"), 0.25);
  EXPECT_EQ("", probe(file, "-select_streams a", "stream=codec_name"));
  for (const auto& colour : centre_colours(file, 64, 48))
    for (int channel : colour) EXPECT_GT(channel, 240);
}

// Without sound the encoding thread ticks at the frame rate: ratio 2 keeps every second tick, -2 writes
// two pictures a tick and 0 none, so the same wall time gives n, n/2, 2n and 0 pictures. All four
// encoders run side by side over the same second.
TEST(MuxerThread, PictureRatioScalesThePicturesPerTick) {
  struct Case {
    int ratio;
    double per_second;  // at 20 ticks a second
  };
  const Case cases[] = {{1, 20}, {2, 10}, {-2, 40}, {0, 0}};
  std::vector<std::unique_ptr<Muxer>> muxers;
  std::vector<uint8_t> picture(64 * 48 * 4, 200);
  for (const Case& c : cases) {
    MuxerSettings settings = live_settings(temp_path("ratio_" + std::to_string(c.ratio + 10) + ".mkv"), 64, 48, 0, 0);
    settings.fps = 20;
    muxers.push_back(std::make_unique<Muxer>(false));
    Muxer& muxer = *muxers.back();
    EXPECT_EQ(1, muxer.picture_ratio());
    muxer.set_picture_ratio(c.ratio);
    EXPECT_EQ(c.ratio, muxer.picture_ratio());
    ASSERT_EQ(0, muxer.InitMux(settings));
    ASSERT_TRUE(muxer.write_video(picture.data(), 64, 48, 256, PixelOrder::rgba, 0));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (auto& muxer : muxers) muxer->Pause();
  for (size_t i = 0; i < muxers.size(); ++i) {
    const double expected = cases[i].per_second * 1.5;
    EXPECT_NEAR(expected, muxers[i]->video_frames(), 2 + expected / 10) << "ratio " << cases[i].ratio;
    EXPECT_EQ(0, muxers[i]->FinishMux()) << "ratio " << cases[i].ratio;
  }
}

// With sound the sound clock keeps deciding the picture count whatever the ratio (a negative ratio may
// write one picture ahead), and ratio 0 writes no picture without holding up the sound.
TEST(MuxerLive, PictureRatioWithSoundKeepsThePicturesOnTheSoundClock) {
  struct Case {
    int ratio;
    int pictures;  // about one second of sound at 25 pictures a second
  };
  for (const Case& c : {Case{1, 25}, Case{2, 25}, Case{-2, 25}, Case{0, 0}}) {
    const std::string file = temp_path("sound_ratio_" + std::to_string(c.ratio + 10) + ".mov");
    Muxer muxer(false);
    muxer.set_picture_ratio(c.ratio);
    ASSERT_EQ(0, muxer.InitMux(live_settings(file, 64, 48, 44100, 2)));
    const auto start = std::chrono::steady_clock::now();
    feed_live(muxer, 64, 48, 1.0, 44100, 2, 440);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "ratio " << c.ratio;
    ASSERT_EQ(0, muxer.FinishMux()) << "ratio " << c.ratio;
    EXPECT_NEAR(c.pictures, muxer.video_frames(), c.ratio < 0 ? 1 : 0) << "ratio " << c.ratio;
    EXPECT_NEAR(1.0, stream_end(file, "a"), 0.1) << "ratio " << c.ratio;
  }
}

// Stopping an encoder that ran a second or more prints its figures once; a shorter run prints nothing.
// A peer that takes the connection and then reads nothing: the feeding thread's write stalls until the
// network time-out, but pausing the output and handing it over to be finished return at once.
TEST(MuxerLive, ADeadNetworkPeerNeverHoldsTheInterface) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  const int small = 4096;
  ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, ::listen(listener, 1));
  ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
  int peer = -1;
  std::thread acceptor([&] { peer = ::accept(listener, nullptr, nullptr); });

  auto muxer = std::make_shared<Muxer>(false);
  MuxerSettings settings = live_settings("tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                                             "?send_buffer_size=4096",
                                         320, 180, 44100, 2);
  ASSERT_EQ(0, muxer->InitMux(settings)) << muxer->error();
  acceptor.join();

  // Noisy pictures fill the small buffers within moments; the feeder then hangs inside a write.
  std::atomic<bool> feeding{true};
  std::atomic<int64_t> last_return_us{0};
  auto now_us = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  last_return_us = now_us();
  std::thread feeder([&] {
    std::vector<uint8_t> picture(320 * 180 * 4);
    std::vector<int16_t> block(2048, 1000);
    uint32_t noise = 1;
    while (feeding) {
      for (uint8_t& byte : picture) byte = static_cast<uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
      muxer->write_video(picture.data(), 320, 180, 320 * 4, PixelOrder::rgba, now_us() / 1e6);
      if (!muxer->write_audio(block.data(), 1024) && muxer->failed()) break;
      last_return_us = now_us();
    }
  });
  const int64_t deadline = now_us() + 4000000;
  while (now_us() - last_return_us < 500000 && now_us() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(now_us() - last_return_us, 500000) << "the feeder is held by the dead peer";

  int64_t start = now_us();
  muxer->Pause();
  EXPECT_LT(now_us() - start, 50000) << "Pause waited for the stalled write";
  MuxerFinisher finisher;
  start = now_us();
  finisher.Finish(muxer);
  EXPECT_LT(now_us() - start, 50000) << "handing over waited for the stalled write";
  EXPECT_EQ(finisher.Pending(), 1);

  feeding = false;
  feeder.join();      // released by the network time-out
  finisher.Drain();   // the output is finished on the finishing thread
  EXPECT_EQ(finisher.Pending(), 0);
  if (peer >= 0) ::close(peer);
  ::close(listener);
}

TEST(MuxerLive, StoppingPrintsTheFiguresOfARunOfASecondOrMore) {
  Muxer brief(false);
  ASSERT_EQ(0, brief.InitMux(live_settings(temp_path("brief.mov"), 64, 48, 44100, 2)));
  feed_live(brief, 64, 48, 0.5, 44100, 2, 440);
  testing::internal::CaptureStdout();
  brief.Stop();
  EXPECT_EQ(0, brief.FinishMux());
  EXPECT_EQ("", testing::internal::GetCapturedStdout());

  Muxer muxer(false);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, muxer.InitMux(live_settings(temp_path("figures.mov"), 64, 48, 44100, 2)));
  feed_live(muxer, 64, 48, 1.0, 44100, 2, 440);  // 43 blocks of 1024 frames
  std::this_thread::sleep_until(start + std::chrono::milliseconds(1300));
  testing::internal::CaptureStdout();
  muxer.Pause();  // pausing is not stopping: no figures yet
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  testing::internal::CaptureStdout();
  muxer.Stop();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(0, muxer.FinishMux());
  const std::string printed = testing::internal::GetCapturedStdout();
  void* address = nullptr;
  int whole = -1, samples = -1, frames = -1;
  double sample_rate = 0, frame_rate = 0;
  char end = 0;
  ASSERT_EQ(7, std::sscanf(printed.c_str(), "%p TIME: %d AUDIO SAMPLES: %d (%lf) VIDEO FRAMES: %d (%lf)%c", &address,
                           &whole, &samples, &sample_rate, &frames, &frame_rate, &end))
      << printed;
  EXPECT_EQ('\n', end);
  EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "one line: " << printed;
  EXPECT_EQ(static_cast<void*>(&muxer), address);
  EXPECT_EQ(1, whole);
  EXPECT_EQ(43 * 1024, samples);
  EXPECT_NEAR(43 * 1024 / seconds, sample_rate, 43 * 1024 / seconds * 0.1);
  EXPECT_EQ(muxer.video_frames(), frames);
  EXPECT_NEAR(frames / seconds, frame_rate, frames / seconds * 0.1);
}

// Raw recordings for file mode: pictures of one colour each at the given timestamps (milliseconds).
void write_raw_video(const std::string& path, int width, int height, const std::vector<int64_t>& stamps,
                     const std::vector<std::vector<uint8_t>>& bgr) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ASSERT_EQ(RawStatus::ok, write_video_header(fd.get(), width, height, 4, 10));
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t r = 0; r < stamps.size(); ++r) {
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = bgr[r][0];
      pixels[i + 1] = bgr[r][1];
      pixels[i + 2] = bgr[r][2];
      pixels[i + 3] = 255;
    }
    ASSERT_EQ(RawStatus::ok, write_frame(fd.get(), pixels.data(), static_cast<int64_t>(pixels.size()), stamps[r]));
  }
}

void write_raw_audio(const std::string& path, int rate, double seconds, double tone) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ASSERT_EQ(RawStatus::ok, write_audio_header(fd.get(), 1, rate));
  std::vector<int16_t> samples(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * tone * static_cast<double>(i) / rate));
  ASSERT_TRUE(write_all(fd.get(), samples.data(), samples.size() * 2));
}

int dominant(const std::vector<int>& rgb) {
  return static_cast<int>(std::max_element(rgb.begin(), rgb.end()) - rgb.begin());
}

// Presentation times in seconds of the decoded pictures of a file.
std::vector<double> picture_times(const std::string& file) {
  std::vector<double> times;
  const std::string text = run("ffprobe -v error -select_streams v:0 -show_entries "
                               "frame=best_effort_timestamp_time -of csv=p=0 '" + file + "'");
  for (size_t start = 0; start < text.size();) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    if (stop > start) times.push_back(std::atof(text.substr(start, stop - start).c_str()));
    start = stop + 1;
  }
  return times;
}

struct FileCase {
  const char* name;
  std::vector<int64_t> stamps;
  double audio_seconds;           // 0: no raw audio file
  std::vector<int> dominants;     // per output picture: 0 red, 1 green, 2 blue, 3 the red again
  std::vector<double> times;      // and its time in seconds
  double duration;                // of the sound, when there is sound
};

class MuxerFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(MuxerFile, WritesEveryRecordOnceAtItsTimeAndReportsProgressPerRecord) {
  const FileCase& c = GetParam();
  const std::string video = temp_path(std::string(c.name) + "_video.bin");
  const std::string audio = temp_path(std::string(c.name) + "_audio.bin");
  const std::string file = temp_path(std::string(c.name) + ".mov");
  // Red, green, blue records (blue, green, red bytes), then red again.
  std::vector<std::vector<uint8_t>> colours;
  for (size_t i = 0; i < c.stamps.size(); ++i)
    colours.push_back(std::vector<std::vector<uint8_t>>{{0, 0, 255}, {0, 255, 0}, {255, 0, 0}}[i % 3]);
  write_raw_video(video, 32, 32, c.stamps, colours);
  if (c.audio_seconds > 0) write_raw_audio(audio, 22050, c.audio_seconds, 330);
  std::vector<std::string> progress;
  std::vector<std::string> messages;
  Muxer muxer(true, [&](const std::string& m) { messages.push_back(m); },
              [&](const std::string& text, int, int) { progress.push_back(text); });
  MuxerSettings settings;
  settings.output = file;
  settings.fps = 10;
  settings.raw_video_path = video;
  settings.raw_audio_path = c.audio_seconds > 0 ? audio : "";
  ASSERT_EQ(0, muxer.InitMux(settings)) << muxer.error();
  const int total = static_cast<int>(c.dominants.size());
  ASSERT_EQ(static_cast<size_t>(total), progress.size());
  EXPECT_EQ("Encoding: 1 of " + std::to_string(total), progress.front());
  EXPECT_EQ("Encoding: " + std::to_string(total) + " of " + std::to_string(total), progress.back());
  const auto decoded = centre_colours(file, 32, 32);
  ASSERT_EQ(c.dominants.size(), decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) EXPECT_EQ(c.dominants[i] % 3, dominant(decoded[i])) << "picture " << i;
  const std::vector<double> times = picture_times(file);
  ASSERT_EQ(c.times.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(c.times[i], times[i], 0.002) << "picture " << i;
  EXPECT_TRUE(decodes_cleanly(file));
  if (c.audio_seconds > 0) {
    EXPECT_NEAR(c.duration, stream_end(file, "a"), 0.05);
    EXPECT_NEAR(330, decoded_pitch(file), 330 * 0.03);
  }
  const bool damaged = std::string(c.name).find("damaged") != std::string::npos ||
                       std::string(c.name).find("restarted") != std::string::npos;
  EXPECT_EQ(damaged ? 1u : 0u, messages.size()) << (messages.empty() ? "" : messages[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MuxerFile,
    ::testing::Values(
        // Records at 0, 0.4 and 1.0 s, each written once at its own time.
        FileCase{"timed", {0, 400, 1000}, 0, {0, 1, 2}, {0, 0.4, 1.0}, 0},
        // Sound longer than the pictures: the pictures decide (the last is shown for the mean interval).
        FileCase{"timed_sound", {0, 400, 1000}, 1.5, {0, 1, 2}, {0, 0.4, 1.0}, 1.5},
        // Sound shorter than the pictures: the encode ends with the sound.
        FileCase{"short_sound", {0, 400, 1000}, 0.5, {0, 1}, {0, 0.4}, 0.5},
        // Sound that stops less than a frame and two mixer blocks before the last picture, as a take's
        // sound does when it ends between blocks: every picture is kept.
        FileCase{"sound_blocks_short", {0, 400, 1000}, 0.85, {0, 1, 2}, {0, 0.4, 1.0}, 0.85},
        // Main-window recordings stamp every record 0: records follow at the header's 10 fps.
        FileCase{"all_zero", {0, 0, 0}, 0, {0, 1, 2}, {0, 0.1, 0.2}, 0},
        // A take appended with stamps begun again at 0 continues the time line one frame later.
        FileCase{"restarted", {0, 400, 1000, 0, 400}, 0, {0, 1, 2, 3, 1}, {0, 0.4, 1.0, 1.1, 1.5}, 0},
        // A stamp far off, then one going back: each clamped to one frame interval; nothing skipped.
        FileCase{"damaged", {0, 400, 9000000000000000000LL, 1000}, 0, {0, 1, 2, 3}, {0, 0.4, 0.5, 0.6}, 0}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(MuxerFile, MissingRawVideoFailsCleanly) {
  std::vector<std::string> messages;
  Muxer muxer(true, [&](const std::string& m) { messages.push_back(m); });
  MuxerSettings settings;
  settings.output = temp_path("never.mov");
  settings.raw_video_path = temp_path("missing_video.bin");
  EXPECT_EQ(1, muxer.InitMux(settings));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(0u, messages[0].find("Error: Cannot read the raw video file")) << messages[0];
  EXPECT_FALSE(std::filesystem::exists(settings.output));
}

// Crop lists: record i of an 800x600 recording shows the 640x480 window at its list entry (the last
// entry for records past the list), the origin moved inside the picture. The picture's quadrants are
// red, green, blue and white; sample points of each decoded picture must have the colour of the
// quadrant they came from.
TEST(MuxerFile, CropListsShowEachRecordsWindow) {
  constexpr int kFrameW = 800, kFrameH = 600, kSplitX = 400, kSplitY = 300;
  const std::vector<std::vector<int>> rgb = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  auto quadrant = [&](int x, int y) { return (x < kSplitX ? 0 : 1) + (y < kSplitY ? 0 : 2); };
  struct Record {
    int crop_x, crop_y;      // the list entry (none for the last record)
    int origin_x, origin_y;  // where its window starts in the picture
  };
  const std::vector<Record> records = {
      {0, 0, 0, 0}, {160, 120, 160, 120}, {-40, 50, 0, 50}, {90, 1000, 90, 120}, {0, 0, 90, 120}};
  const std::string video = temp_path("crop_video.bin");
  const std::string file = temp_path("crop.mov");
  {
    UniqueFd fd(::open(video.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ASSERT_EQ(RawStatus::ok, write_video_header(fd.get(), kFrameW, kFrameH, 4, 10));
    std::vector<uint8_t> pixels(static_cast<size_t>(kFrameW) * kFrameH * 4);
    for (int y = 0; y < kFrameH; ++y)
      for (int x = 0; x < kFrameW; ++x) {
        const std::vector<int>& c = rgb[quadrant(x, y)];
        uint8_t* p = &pixels[(static_cast<size_t>(y) * kFrameW + x) * 4];
        p[0] = static_cast<uint8_t>(c[2]);  // blue, green, red, alpha
        p[1] = static_cast<uint8_t>(c[1]);
        p[2] = static_cast<uint8_t>(c[0]);
        p[3] = 255;
      }
    for (size_t r = 0; r < records.size(); ++r)
      ASSERT_EQ(RawStatus::ok, write_frame(fd.get(), pixels.data(), static_cast<int64_t>(pixels.size()), 0));
  }
  MuxerSettings settings;
  settings.output = file;
  settings.fps = 10;
  settings.raw_video_path = video;
  for (size_t r = 0; r + 1 < records.size(); ++r) {
    settings.crop_x.push_back(records[r].crop_x);
    settings.crop_y.push_back(records[r].crop_y);
  }
  Muxer muxer(true);
  ASSERT_EQ(0, muxer.InitMux(settings)) << muxer.error();
  EXPECT_EQ("640,480", probe(file, "-select_streams v:0", "stream=width,height"));
  const std::string raw =
      run("ffmpeg -v error -i '" + file + "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  const size_t frame_bytes = 640 * 480 * 3;
  ASSERT_EQ(records.size() * frame_bytes, raw.size());
  for (size_t r = 0; r < records.size(); ++r) {
    for (int y = 20; y < 480; y += 40)
      for (int x = 20; x < 640; x += 40) {
        const int fx = x + records[r].origin_x, fy = y + records[r].origin_y;
        if (std::abs(fx - kSplitX) < 12 || std::abs(fy - kSplitY) < 12) continue;  // blurred edges
        const auto* p = reinterpret_cast<const uint8_t*>(&raw[r * frame_bytes + (static_cast<size_t>(y) * 640 + x) * 3]);
        const std::vector<int>& want = rgb[quadrant(fx, fy)];
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(want[c], p[c], 40) << "record " << r << " at " << x << "," << y << " channel " << c;
      }
  }
}

// Crop lists of different lengths are not used: the whole picture is encoded at its own size.
TEST(MuxerFile, UnevenCropListsEncodeTheWholePicture) {
  const std::string video = temp_path("uneven_video.bin");
  const std::string file = temp_path("uneven.mov");
  write_raw_video(video, 32, 32, {0, 100}, {{0, 0, 255}, {0, 255, 0}});
  MuxerSettings settings;
  settings.output = file;
  settings.fps = 10;
  settings.raw_video_path = video;
  settings.crop_x = {0, 4};
  settings.crop_y = {0};
  Muxer muxer(true);
  ASSERT_EQ(0, muxer.InitMux(settings)) << muxer.error();
  EXPECT_EQ("32,32", probe(file, "-select_streams v:0", "stream=width,height"));
}

// Pure red in each pixel order, at the output size (OpenCV's path) and scaled (the scaler's path),
// lands on BT.601 limited-range red: Y 81, U 90, V 240.
TEST(PictureConverter, RedInEveryOrderAndPath) {
  struct Case {
    PixelOrder order;
    std::vector<uint8_t> pixel;
    int width, height;
  };
  for (const Case& c : {Case{PixelOrder::rgba, {255, 0, 0, 255}, 32, 16}, Case{PixelOrder::bgra, {0, 0, 255, 255}, 32, 16},
                        Case{PixelOrder::rgb, {255, 0, 0}, 32, 16}, Case{PixelOrder::rgba, {255, 0, 0, 255}, 45, 21},
                        Case{PixelOrder::bgra, {0, 0, 255, 255}, 20, 30}, Case{PixelOrder::rgb, {255, 0, 0}, 33, 17}}) {
    std::vector<uint8_t> pixels;
    const int stride = c.width * static_cast<int>(c.pixel.size());
    for (int i = 0; i < c.width * c.height; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
    // The padding the converter may read, repeating the last pixel's colour.
    for (size_t i = 0; i < picture_padding(stride); i += c.pixel.size())
      pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 32;
    frame->height = 16;
    ASSERT_EQ(0, av_frame_get_buffer(frame, 0));
    PictureConverter converter;
    ASSERT_TRUE(converter.convert(pixels.data(), c.width, c.height, stride, c.order, frame));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) EXPECT_NEAR(81, frame->data[0][y * frame->linesize[0] + x], 2);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        EXPECT_NEAR(90, frame->data[1][y * frame->linesize[1] + x], 2);
        EXPECT_NEAR(240, frame->data[2][y * frame->linesize[2] + x], 2);
      }
    av_frame_free(&frame);
  }
}

// The hand-over picture: its planes follow each other, so a picture of the output size is converted
// into it directly; any other size goes through the scaler; either way the encoder's own frame (with
// its padded planes) receives the same red.
TEST(PictureConverter, AnEncoderPictureTakesTheConversionAndPassesItOn) {
  for (const cv::Size size : {cv::Size(32, 16), cv::Size(45, 21)}) {
    std::vector<uint8_t> pixels;
    const int stride = size.width * 4;
    for (size_t i = 0; i < static_cast<size_t>(size.area()) * 4 + picture_padding(stride); i += 4)
      pixels.insert(pixels.end(), {255, 0, 0, 255});
    EncoderPicture picture;
    ASSERT_TRUE(picture.Shape(AV_PIX_FMT_YUV420P, 32, 16));
    const uint8_t* planes = picture.buffer.data();
    EXPECT_EQ(picture.view->data[1], planes + 32 * 16);
    EXPECT_EQ(picture.view->data[2], planes + 32 * 16 + 16 * 8);
    PictureConverter converter;
    ASSERT_TRUE(converter.convert(pixels.data(), size.width, size.height, stride, PixelOrder::rgba, picture.view));
    EXPECT_TRUE(picture.Shape(AV_PIX_FMT_YUV420P, 32, 16));
    EXPECT_EQ(picture.buffer.data(), planes) << "the same shape keeps its buffer";

    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 32;
    frame->height = 16;
    ASSERT_EQ(0, av_frame_get_buffer(frame, 0));
    ASSERT_TRUE(picture.CopyInto(frame));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) EXPECT_NEAR(81, frame->data[0][y * frame->linesize[0] + x], 2) << size;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        EXPECT_NEAR(90, frame->data[1][y * frame->linesize[1] + x], 2) << size;
        EXPECT_NEAR(240, frame->data[2][y * frame->linesize[2] + x], 2) << size;
      }
    frame->width = 30;
    EXPECT_FALSE(picture.CopyInto(frame)) << "only into a frame of the same shape";
    frame->width = 32;
    av_frame_free(&frame);
  }
}

TEST(CodecNames, CodecByName) {
  struct Case {
    const char* name;
    int id;
  };
  for (const Case& c : {Case{"libx264", AV_CODEC_ID_H264}, Case{"h264", AV_CODEC_ID_H264},
                        Case{"h264_nvenc", AV_CODEC_ID_H264}, Case{"aac", AV_CODEC_ID_AAC},
                        Case{"libopus", AV_CODEC_ID_OPUS}, Case{"mpeg2video", AV_CODEC_ID_MPEG2VIDEO},
                        Case{"no-such-codec", 0}, Case{"", 0}})
    EXPECT_EQ(c.id, codec_by_name(c.name)) << c.name;
}

TEST(CodecNames, SoftwareEncoderForACodec) {
  struct Case {
    int id;
    const char* encoder;
  };
  for (const Case& c : {Case{AV_CODEC_ID_H264, "libx264"}, Case{AV_CODEC_ID_VP9, "libvpx-vp9"},
                        Case{AV_CODEC_ID_OPUS, "libopus"}, Case{AV_CODEC_ID_MP3, "libmp3lame"},
                        Case{AV_CODEC_ID_MPEG2VIDEO, "mpeg2video"}})
    EXPECT_EQ(c.encoder, software_encoder_for(c.id));
  EXPECT_TRUE(is_hardware_encoder("h264_nvenc"));
  EXPECT_TRUE(is_hardware_encoder("hevc_vaapi"));
  EXPECT_FALSE(is_hardware_encoder("libx264"));
}

TEST(CodecNames, ContainerFromTheUrlScheme) {
  struct Case {
    const char* output;
    const char* container;
    bool network;
  };
  for (const Case& c : {Case{"rtmp://host/live/key", "flv", true}, Case{"RTMPS://host/live/key", "flv", true},
                        Case{"srt://host:9000?passphrase=x", "mpegts", true}, Case{"udp://239.0.0.1:1234", "mpegts", true},
                        Case{"tcp://host:1234", "mpegts", true}, Case{"rtp://host:5004", "mpegts", true},
                        Case{"out.flv.mp4", "", false}, Case{"file:///tmp/a.mov", "", false},
                        Case{"/tmp/rtmp://odd.mov", "", false}}) {
    EXPECT_EQ(c.container, container_for_url(c.output)) << c.output;
    EXPECT_EQ(c.network, is_network_output(c.output)) << c.output;
  }
}

TEST(CodecNames, UrlsAreMasked) {
  struct Case {
    const char* text;
    const char* masked;
  };
  for (const Case& c : {Case{"rtmp://127.0.0.1:1935/live/secretkey", "rtmp://127.0.0.1:1935/***"},
                        Case{"rtmps://user:pw@host/app", "rtmps://host/***"},
                        Case{"srt://host:9000?passphrase=abc", "srt://host:9000/***"},
                        Case{"udp://host:1234", "udp://host:1234"}, Case{"/home/me/out.mov", "/home/me/out.mov"}})
    EXPECT_EQ(c.masked, mask_url(c.text)) << c.text;
}

TEST(FfmpegLog, LinesAreStampedCleanedMaskedAndCapped) {
  ffmpeg_log_install();
  ffmpeg_log_clear();
  ffmpeg_log_add_secret("rtmp://h/live/topsecret");
  av_log(nullptr, AV_LOG_ERROR, "user@host part ");
  av_log(nullptr, AV_LOG_ERROR, "one\nOpening 'rtmp://h/live/topsecret' for writing\n");
  av_log(nullptr, AV_LOG_DEBUG, "below the level\n");
  auto lines = ffmpeg_log_lines();
  ASSERT_EQ(2u, lines.size());
  const std::string stamp = std::to_string(static_cast<long>(std::time(nullptr)));
  EXPECT_EQ(0u, lines[0].find(stamp.substr(0, stamp.size() - 2))) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find(": user_host part one")) << lines[0];
  EXPECT_NE(std::string::npos, lines[1].find("'rtmp://h/***'")) << lines[1];
  EXPECT_EQ(std::string::npos, lines[1].find("topsecret"));
  for (int i = 0; i < 300; ++i) ffmpeg_log_text("line " + std::to_string(i) + "\n");
  lines = ffmpeg_log_lines();
  ASSERT_EQ(kFfmpegLogLines, lines.size());
  EXPECT_NE(std::string::npos, lines.back().find(": line 299"));
  EXPECT_NE(std::string::npos, lines.front().find(": line 172"));
}

// An address with a user part holds at-signs of its own: its user, password and stream key are hidden
// in every form FFmpeg may write it.
TEST(FfmpegLog, UserPasswordAndKeyOfAnAddressNeverShow) {
  ffmpeg_log_install();
  ffmpeg_log_clear();
  const std::string address = "rtmp://someone:hunter22@127.0.0.1:19350/live/streamkey9";
  ffmpeg_log_add_secret(address);
  const std::vector<std::string> logged = {
      "Opening '" + address + "' for writing",
      "Connection to rtmp://127.0.0.1:19350/live/streamkey9 failed",
      "auth someone:hunter22 rejected",
      "user someone, password hunter22",
      "path /live/streamkey9, playpath streamkey9",
  };
  for (const std::string& line : logged) av_log(nullptr, AV_LOG_ERROR, "%s\n", line.c_str());
  const auto lines = ffmpeg_log_lines();
  ASSERT_EQ(logged.size(), lines.size());
  for (const std::string& line : lines) {
    for (const char* secret : {"someone", "hunter22", "streamkey9"})
      EXPECT_EQ(std::string::npos, line.find(secret)) << line;
  }
  EXPECT_NE(std::string::npos, lines[0].find("'rtmp://127.0.0.1:19350/***'")) << lines[0];
  EXPECT_NE(std::string::npos, lines[1].find("rtmp://127.0.0.1:19350/***")) << lines[1];
}

// The capture library lowers FFmpeg's global level to errors when it opens a camera; the codec log
// keeps its information lines all the same.
TEST(FfmpegLog, KeepsInformationWhateverFfmpegsOwnLevel) {
  ffmpeg_log_install();
  ffmpeg_log_clear();
  const int level = av_log_get_level();
  av_log_set_level(AV_LOG_ERROR);
  av_log(nullptr, AV_LOG_INFO, "Stream #0:0: Video: h264\n");
  av_log(nullptr, AV_LOG_DEBUG, "below the log's own level\n");
  av_log_set_level(level);
  const auto lines = ffmpeg_log_lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("Stream #0:0: Video: h264"));
}

TEST(FfmpegLog, ManyThreadsLoggingAtOnceKeepWholeLines) {
  ffmpeg_log_install();
  ffmpeg_log_clear();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) av_log(nullptr, AV_LOG_ERROR, "thread %d line %d\n", t, i);
    });
  for (auto& thread : threads) thread.join();
  for (const std::string& line : ffmpeg_log_lines()) {
    int t = -1, i = -1;
    long when = 0;
    EXPECT_EQ(3, std::sscanf(line.c_str(), "%ld: thread %d line %d", &when, &t, &i)) << line;
  }
}

}  // namespace
