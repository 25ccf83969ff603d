// Takes are never lost to what an operator does between them: buffered takes encoded with their sound,
// Force Encode in the middle of a take, the window closed during an encode, footage of an encode cut
// short given back at start-up, Reset Recording and Force Encode touching only the displayed source's
// files, and the sound format held while recordings hold sound. The real main window, the harness's
// sound server with its 440 Hz tone, files judged by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/x.H>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/my_win.h"
#include "audio/audio_system.h"
#include "audio/pulse_mixer.h"
#include "output/ffmpeg_log.h"
#include "output/output_paths.h"
#include "output/raw_video.h"
#include "sources/camera.h"
#include "window_fixture.h"

namespace {

double format_duration(const std::string& file) {
  const std::string out = shell_text("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "'");
  return out.empty() ? -1 : std::atof(out.c_str());
}

int64_t raw_records(const std::string& file) {
  const RawVideoInfo info = inspect_raw_video(file);
  return info.status == RawStatus::ok ? info.records : -1;
}

int64_t file_size(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_size : -1;
}

// The sound of a file (mono, 48 kHz) in 10 ms pieces, leaving out the first and last tenth of a second
// where encoders prime and pad: whether each piece holds the tone at its level (RMS above 500; the
// tone mixed at half volume is about 1020), and the pitch of each quarter second heard throughout
// (upward crossings of +-300, so noise around zero is not counted; a quarter where takes meet is left
// out, as a cut between takes may fall anywhere in a cycle).
struct SoundCheck {
  int silent_pieces = 0;
  std::vector<double> pitches;  // per quarter second with enough sound
};
SoundCheck check_sound(const std::string& file) {
  const std::string pcm = shell_text("ffmpeg -v error -i '" + file + "' -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  const size_t count = pcm.size() / 2, piece = 480;
  SoundCheck result;
  int heard = 0, crossings = 0, pieces = 0;
  bool low = false;
  for (size_t start = 4800; start + piece + 4800 <= count; start += piece) {
    double sum = 0;
    int piece_crossings = 0;
    for (size_t i = start; i < start + piece; ++i) {
      sum += static_cast<double>(samples[i]) * samples[i];
      if (samples[i] < -300) low = true;
      if (low && samples[i] > 300) {
        ++piece_crossings;
        low = false;
      }
    }
    crossings += piece_crossings;
    if (std::sqrt(sum / piece) > 500) ++heard;
    else ++result.silent_pieces;
    if (++pieces == 25) {
      if (heard == pieces) result.pitches.push_back(crossings / 0.25);
      heard = crossings = pieces = 0;
    }
  }
  return result;
}

// The harness's 440 Hz tone all through, but for a few hundredths of a second where takes meet.
void expect_tone_throughout(const std::string& file, int takes) {
  const SoundCheck sound = check_sound(file);
  ASSERT_GE(sound.pitches.size(), static_cast<size_t>(4 * takes)) << file;
  EXPECT_LE(sound.silent_pieces, 8 * takes) << "hundredths of a second without sound in " << file;
  for (size_t q = 0; q < sound.pitches.size(); ++q)
    EXPECT_NEAR(sound.pitches[q], 440, 30) << "quarter second " << q << " of " << file;
}

// A raw file of `n` records of 8 x 4 blue pixels, 30 per second.
void write_footage(const std::string& name, int n) {
  UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ASSERT_TRUE(fd.valid());
  ASSERT_EQ(write_video_header(fd.get(), 8, 4, 4, 30), RawStatus::ok);
  std::vector<unsigned char> pixels(8 * 4 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255, pixels[i + 3] = 255;
  for (int k = 0; k < n; ++k)
    ASSERT_EQ(write_frame(fd.get(), pixels.data(), pixels.size(), (k + 1) * 1000 / 30), RawStatus::ok);
}

// A raw sound file of `seconds` of silence at 44.1 kHz stereo.
void write_silence(const std::string& name, double seconds) {
  UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ASSERT_TRUE(fd.valid());
  ASSERT_EQ(write_audio_header(fd.get(), 2, 44100), RawStatus::ok);
  const std::vector<int16_t> samples(static_cast<size_t>(seconds * 44100) * 2, 0);
  ASSERT_TRUE(write_all(fd.get(), samples.data(), samples.size() * 2));
}

class TakeSafetyGui : public WindowTest {
 protected:
  // The window with one green source; `tone` selects the harness's pipe source (its 440 Hz tone).
  MyWin* Open(StartSettings settings, bool tone, int sources = 1) {
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 64;
    settings.preferred_height = 36;
    if (tone) settings.audio_sources = {"pipe_source[alias=Line In]"};
    for (int i = 0; i < sources; ++i) settings.sources.push_back(i == 0 ? "blank://0,255,0,255" : "blank://0,0,255,255");
    window_ = new MyWin(800, 600, "Tavrik", settings, false);
    window_->end();
    if (tone) window_->Audio()->SelectAudio({"Line In"});
    window_->show();
    return window_;
  }
  // Frame cycles drawn for about `ms` milliseconds, with the scheduler's tick.
  void Cycles(int ms) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
      window_->Scheduled();
      window_->make_current();
      window_->draw();
      usleep(10000);
    }
  }
  // One take of the source in `slot`: Record, `ms` of frame cycles, Stop.
  void Take(int ms, int slot = 0) {
    window_->RecordOn(window_->Sources().At(slot));
    Cycles(ms);
    window_->RecordOff(window_->Sources().At(slot));
    Cycles(100);
  }
};

TEST_F(TakeSafetyGui, BufferedTakesEncodeWholeWithTheirSoundAndTheNextEncodeHoldsEveryTake) {
  // Sound left from an earlier run: five seconds of silence that must never end up under new pictures.
  write_silence("audio.bin", 5);
  StartSettings settings;
  settings.buffered = 1;
  Open(settings, true);
  Take(2000);
  Cycles(700);  // stopped: this time is in neither file
  Take(2000);
  ASSERT_TRUE(window_->Encode());
  const std::string first = window_->last_muxed.front();
  std::printf("first encode: %.3f s\n", format_duration(first));
  EXPECT_NEAR(format_duration(first), 4.0, 0.2);
  expect_tone_throughout(first, 2);
  EXPECT_EQ(access("single_stream.bin", R_OK), 0);
  EXPECT_EQ(access("audio.bin", R_OK), 0);

  // A third take goes on in the same files: the next encode holds all three.
  Take(2000);
  ASSERT_TRUE(window_->Encode());
  const std::string second = window_->last_muxed.front();
  ASSERT_NE(first, second);
  std::printf("second encode: %.3f s\n", format_duration(second));
  EXPECT_NEAR(format_duration(second), 6.0, 0.3);
  expect_tone_throughout(second, 3);
  EXPECT_TRUE(Files("encode_").empty());
}

TEST_F(TakeSafetyGui, ForceEncodeDuringATakeKeepsEveryPictureAndTheTakeGoesOnInTheSameFiles) {
  StartSettings settings;
  settings.buffered = 1;
  Open(settings, true);
  Camera* source = window_->Sources().At(0);
  window_->RecordOn(source);
  Cycles(1500);
  ASSERT_EQ(source->recording, 1);
  ASSERT_TRUE(window_->Encode());  // pressed while the take runs
  const int64_t records = raw_records("single_stream.bin");
  ASSERT_GT(records, 30);
  EXPECT_EQ(decoded_frame_count(window_->last_muxed.front()), records) << "every picture of the take";
  EXPECT_EQ(source->armed, 1) << "still armed";
  const int64_t sound = file_size("audio.bin");
  ASSERT_GT(sound, 8);

  // The armed source records again after the encode, into the same raw files.
  Cycles(1000);
  EXPECT_EQ(source->recording, 1);
  window_->RecordOff(source);
  Cycles(100);
  EXPECT_GT(raw_records("single_stream.bin"), records + 20);
  EXPECT_GT(file_size("audio.bin"), sound + 44100 * 4 / 2);
  EXPECT_TRUE(Files("encode_").empty());
  EXPECT_EQ(Files("single_stream").size(), 1u);
  ASSERT_TRUE(window_->Encode());
  EXPECT_EQ(decoded_frame_count(window_->last_muxed.front()), raw_records("single_stream.bin"));
}

TEST_F(TakeSafetyGui, ClosingTheWindowDuringAnEncodeIsRefusedAndNoRawFileIsLost) {
  write_footage("single_stream.bin", 900);
  StartSettings settings;
  settings.buffered = 1;
  Open(settings, false);
  window_->callback(quit_cb, window_);  // as the program sets it
  for (int i = 0; i < 20 && !window_->shown(); ++i) Fl::wait(0.05);
  // What the window manager sends when the window's close button is pressed; it arrives while the
  // encode keeps the window answering.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = fl_xid(window_);
  close.xclient.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(fl_display, fl_xid(window_), False, NoEventMask, &close);
  XFlush(fl_display);
  ASSERT_TRUE(window_->Encode());
  EXPECT_TRUE(window_->shown()) << "the close was refused";
  EXPECT_EQ(window_->StatusMessage(), "Wait for the encode to finish");
  EXPECT_EQ(decoded_frame_count(window_->last_muxed.front()), 900);
  EXPECT_EQ(raw_records("single_stream.bin"), 900);
  EXPECT_TRUE(Files("encode_").empty());
  EXPECT_EQ(window_->encoding, 0);
}

struct RecoveryCase {
  const char* name;
  const char* note;          // the working file's note, or null for none
  bool original_exists;      // a file of the original name was made since
  const char* expected;      // where the footage is found afterwards
};

void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }

class TakeRecovery : public TakeSafetyGui, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(TakeRecovery, FootageOfAnEncodeCutShortGetsItsNameBackAtStart) {
  const RecoveryCase& c = GetParam();
  write_footage("encode_video.bin", 12);
  write_silence("encode_audio.bin", 0.4);
  if (c.note) std::ofstream("encode_video.name") << c.note << "\n";
  if (c.original_exists) write_footage(c.note ? c.note : "single_stream.bin", 3);
  StartSettings settings;
  settings.buffered = 1;
  Open(settings, false);
  EXPECT_EQ(raw_records(c.expected), 12) << c.expected;
  EXPECT_EQ(file_size("audio.bin"), 8 + static_cast<int64_t>(0.4 * 44100) * 4);
  EXPECT_TRUE(Files("encode_").empty());
  if (c.original_exists) {
    EXPECT_EQ(raw_records(c.note ? c.note : "single_stream.bin"), 3) << "not overwritten";
  }
  EXPECT_NE(window_->StatusMessage().find(c.expected), std::string::npos) << window_->StatusMessage();
}

INSTANTIATE_TEST_SUITE_P(
    Table, TakeRecovery,
    ::testing::Values(RecoveryCase{"no_note", nullptr, false, "single_stream.bin"},
                      RecoveryCase{"multi_stream_note", "main_03.bin", false, "main_03.bin"},
                      RecoveryCase{"hostile_note", "../../etc/passwd", false, "single_stream.bin"},
                      RecoveryCase{"taken_name", "main_03.bin", true, "main_03_recovered_2.bin"}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

TEST_F(TakeSafetyGui, WithAFilePerSourceResetAndEncodeLeaveTheOtherSourcesFilesAlone) {
  StartSettings settings;
  settings.buffered = 1;
  settings.single_stream = 0;
  Open(settings, false, 2);
  // Source 1 records, then source 0 (displayed) records.
  window_->DisplayCamera(1);
  Take(800, 1);
  window_->DisplayCamera(0);
  Take(800, 0);
  const int64_t other = raw_records("main_01.bin");
  ASSERT_GT(other, 10);
  ASSERT_GT(raw_records("main_00.bin"), 10);

  window_->ResetRecording();
  EXPECT_EQ(raw_records("main_01.bin"), other);
  ASSERT_TRUE(window_->Encode());  // the displayed source's file only
  EXPECT_EQ(raw_records("main_01.bin"), other);
  // Source 1's next take is appended to its file, not started afresh.
  window_->DisplayCamera(1);
  Take(600, 1);
  EXPECT_GT(raw_records("main_01.bin"), other + 5);
}

TEST_F(TakeSafetyGui, TheSoundFormatHoldsWhileRecordingsHoldSound) {
  StartSettings settings;
  settings.buffered = 1;
  Open(settings, true);
  Take(600);
  const int rate = window_->Audio()->settings.sample_rate;
  EXPECT_FALSE(window_->Audio()->ChangeFormat(22050, 1));
  EXPECT_EQ(window_->Audio()->settings.sample_rate, rate);
  EXPECT_NE(window_->StatusMessage().find("sound format"), std::string::npos) << window_->StatusMessage();
  window_->ResetRecording();
  EXPECT_TRUE(window_->Audio()->ChangeFormat(22050, 1));
  EXPECT_EQ(window_->Audio()->settings.sample_rate, 22050);
}

TEST_F(TakeSafetyGui, WithASoundServerADirectRecordingAlwaysHasASoundTrack) {
  // No sound source at all: the track is there, silent, so a source selected later is heard.
  Open(StartSettings{}, false);
  Take(1500);
  window_->Shutdown();
  const std::vector<std::string> files = Files("muxed_video_");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(shell_text("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 '" +
                  files[0] + "'"),
            "aac\n");
  EXPECT_NEAR(format_duration(files[0]), 1.5, 0.3);
}

TEST_F(TakeSafetyGui, TheCodecLogNeverShowsTheUserPasswordOrKeyOfAStream) {
  const char* url = std::getenv("TAVRIK_RTMP_URL");
  if (!url) GTEST_SKIP() << "needs the test services (tests/harness/with_services.sh)";
  std::string address = url;  // rtmp://127.0.0.1:PORT/live
  address.insert(address.find("://") + 3, "user:pass@");
  address += "/key";
  Open(StartSettings{}, true);
  window_->OutputPaths() = {OutputPath{"Live", address, true}};
  ffmpeg_log_clear();
  Take(1500);  // Stop closes a network stream
  window_->WaitForFinishedOutputs();
  const std::vector<std::string> lines = ffmpeg_log_lines();
  ASSERT_GT(lines.size(), 3u);
  bool named = false;
  for (const std::string& line : lines) {
    for (const char* secret : {"user", "pass", "key"}) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    named = named || line.find("rtmp://127.0.0.1") != std::string::npos;
  }
  EXPECT_TRUE(named) << "the log still names the server";
  for (const std::string& name : window_->last_muxed) EXPECT_EQ(name.find("pass"), std::string::npos) << name;
}

}  // namespace
