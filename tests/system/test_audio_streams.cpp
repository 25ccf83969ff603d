// The audio sources and the mixer in-process against the private sound server: stream names and
// sample specifications as pactl reports them, a ramp through a pipe source coming out of the mix and
// the output exactly halved and without gaps, device listing and probing, a missing server, a stalled
// device, file sources, the mixer's cycle rules and clips, and deleting a source while it is read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_host.h"
#include "audio/microphone_list.h"
#include "audio/pulse_audio.h"
#include "audio/pulse_devices.h"
#include "audio/pulse_microphone.h"
#include "audio/pulse_mixer.h"
#include "audio/tav_simple_pulse.h"
#include "test_audio_support.h"
#include "temp_work_dir.h"

namespace {

using namespace audio_test;
using Clock = std::chrono::steady_clock;

// Skips the test unless both PULSE_SERVER and TAVRIK_TEST_DIR are set, which is what
// have_sound_server checks; PipeSource also builds its FIFO path from TAVRIK_TEST_DIR.
#define REQUIRE_SOUND_SERVER() \
  if (!have_sound_server()) GTEST_SKIP() << "needs the test services (tests/harness/with_services.sh)"

// Uses the steady clock, so the elapsed seconds cannot jump if the system time is changed during a
// measurement.
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A window stand-in: owns the mixer and records every finished block.
class TestHost : public AudioHost {
 public:
  // The default rate of 44100 matches the harness devices; the clip tests pass an incidental
  // volume of 1.0 so a clip's samples can be recognised by their exact value.
  explicit TestHost(int rate = 44100, double incidental = 0.5) : rate_(rate), incidental_(incidental) {}
  // Destroys the mixer in the destructor body, before any member is destroyed, so its threads can
  // still call BlockDone while mutex_, changed_ and mics exist; members alone would be destroyed
  // in reverse order, mics before mixer.
  ~TestHost() override { mixer.reset(); }
  PulseMixer* Mixer() override { return mixer.get(); }
  int SampleRate() const override { return rate_; }
  double IncidentalVolume() const override { return incidental_; }
  // Called by the mixer once per finished block; copies block_length samples from MixBlock under
  // the lock and wakes both waiters; does nothing until Capture(true) is called.
  void BlockDone(PulseMixer& m) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!capturing_) return;
    ++count_;
    if (!count_only_) blocks_.emplace_back(m.MixBlock(), m.MixBlock() + m.block_length);
    changed_.notify_all();
  }
  // A plain flag, read only after mixer.reset() has returned.
  void MixerGone() override { gone_ = true; }

  // Starts or stops keeping the finished blocks (or, with `count_only`, just counting them).
  void Capture(bool on, bool count_only = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    capturing_ = on;
    count_only_ = count_only;
    if (on) {
      blocks_.clear();
      count_ = 0;
    }
  }
  // Waits for `n` finished blocks without copying them; the count so far.
  size_t WaitCount(size_t n, double timeout_s) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] { return count_ >= n; });
    return count_;
  }
  // Waits for `n` captured blocks; the blocks so far.
  std::vector<std::vector<int16_t>> WaitBlocks(size_t n, double timeout_s) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] { return blocks_.size() >= n; });
    return blocks_;
  }

  // Each test constructs the mixer after the host and hands it &mics, so the mixer reads the same
  // list the tests append to.
  std::unique_ptr<PulseMixer> mixer;
  MicrophoneList mics;
  bool gone_ = false;

 private:
  int rate_;
  double incidental_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool capturing_ = false, count_only_ = false;
  size_t count_ = 0;
  std::vector<std::vector<int16_t>> blocks_;
};

// The microphone joins the host's list only when it opened without error; a failed one is still
// returned so the test can inspect its error.
std::shared_ptr<PulseMicrophone> add_mic(TestHost& host, const std::string& name, int channels = 2) {
  auto mic = std::make_shared<PulseMicrophone>(&host, name, host.SampleRate(), channels);
  if (mic->error == 0) host.mics.Append(mic);
  return mic;
}

std::string temp_dir() {
  return process_temp_dir("streams");
}

// ---- Streams as the server sees them ----

struct SpecCase {
  // The rate and channel count used to open the streams, and the text pactl is expected to print
  // for that specification.
  int rate, channels;
  const char* spec;
};
// Lets googletest print a case by its specification text instead of its raw bytes.
void PrintTo(const SpecCase& c, std::ostream* os) { *os << c.spec; }

class StreamSpecification : public ::testing::TestWithParam<SpecCase> {};

TEST_P(StreamSpecification, RecordAndPlayStreamsCarryTheirNamesAndSpec) {
  REQUIRE_SOUND_SERVER();
  const SpecCase& c = GetParam();
  TestHost host(c.rate);
  // Blocks of 1024 frames with the case's channel count, so the mixer's streams use the same
  // specification as the microphone.
  host.mixer = std::make_unique<PulseMixer>(&host, &host.mics, 1024, c.channels);
  auto mic = add_mic(host, "pipe_source", c.channels);
  ASSERT_EQ(mic->error, 0);
  EXPECT_EQ(mic->is_microphone, 1);
  // Bytes per block: 1024 frames × channels × 2 bytes per s16 sample, e.g. 4096 for stereo and
  // 2048 for the mono 48000 Hz case.
  EXPECT_EQ(mic->buffer_size, 1024 * c.channels * 2);

  // Only streams whose application.process.id is this test process count, so streams from other
  // clients of the server are ignored.
  const auto records = pactl_streams("source-outputs", getpid());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find("media.name = \"record\""), std::string::npos) << records[0];
  EXPECT_NE(records[0].find("application.name = \"webcam\""), std::string::npos) << records[0];
  EXPECT_NE(records[0].find(std::string("Sample Specification: ") + c.spec), std::string::npos) << records[0];

  const auto plays = pactl_streams("sink-inputs", getpid());
  ASSERT_EQ(plays.size(), 10u) << "the monitor output and nine clip players";
  // The monitor output and each clip player must carry the same name, application and
  // specification as the record stream.
  for (const std::string& p : plays) {
    EXPECT_NE(p.find("media.name = \"play\""), std::string::npos) << p;
    EXPECT_NE(p.find("application.name = \"webcam\""), std::string::npos) << p;
    EXPECT_NE(p.find(std::string("Sample Specification: ") + c.spec), std::string::npos) << p;
  }
  // Empties the list and drops the test's own reference before resetting the mixer, so no owner of
  // the microphone is left when the streams are checked.
  host.mics.Clear();
  mic.reset();
  host.mixer.reset();
  EXPECT_TRUE(host.gone_);
  EXPECT_TRUE(pactl_streams("source-outputs", getpid()).empty()) << "closed with their owners";
  EXPECT_TRUE(pactl_streams("sink-inputs", getpid()).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, StreamSpecification,
                         ::testing::Values(SpecCase{44100, 2, "s16le 2ch 44100Hz"}, SpecCase{48000, 1, "s16le 1ch 48000Hz"},
                                           SpecCase{22050, 2, "s16le 2ch 22050Hz"}),
                         [](const ::testing::TestParamInfo<SpecCase>& info) {
                           // Names each case after its rate; the three rates differ, so the
                           // generated names are unique.
                           return "rate" + std::to_string(info.param.rate);
                         });

// ---- The ramp ----

TEST(AudioStreams, RampThroughAPipeSourceComesOutHalvedAndGapless) {
  REQUIRE_SOUND_SERVER();
  // Loads a pipe source module named ramp_source for this test only; its destructor stops the
  // feeder and unloads the module.
  PipeSource ramp("ramp_source");
  ASSERT_TRUE(ramp.Loaded());
  SinkCapture sink;
  ASSERT_TRUE(sink.Open());

  // Fed before it is opened: a device that delivers nothing fails its first read.
  ramp.StartFeeding(ramp_input);
  TestHost host;
  host.mixer = std::make_unique<PulseMixer>(&host, &host.mics, 1024, 2);
  auto mic = add_mic(host, "ramp_source");
  ASSERT_EQ(mic->error, 0);
  // Gain 0.5 on both channels halves the ramp: left 2h gives h, right -2h + 1 gives trunc((-2h +
  // 1) / 2), e.g. h = 3 gives -5 / 2 = -2, which is ramp_right_halved(3).
  mic->volume1 = 0.5;
  mic->volume2 = 0.5;
  mic->Record();
  host.mixer->StartRecordThread();
  host.Capture(true);
  // Set after Capture(true), so the first block produced while monitoring is already recorded.
  host.mixer->monitor = 1;
  const auto t0 = Clock::now();
  // 200 blocks × 1024 frames ÷ 44100 Hz ≈ 4.64 s, so the 20 s timeout is only reached if
  // production stalls.
  const auto blocks = host.WaitBlocks(200, 20.0);  // about 4.6 s
  ASSERT_GE(blocks.size(), 200u);
  // Blocks are produced in real time: the mic's reads pace the cycle.
  EXPECT_GT(seconds_since(t0), 3.5);

  std::vector<int16_t> mixed;
  for (const auto& b : blocks) mixed.insert(mixed.end(), b.begin(), b.end());
  // Every block after the first few carries the halved ramp without a missing or repeated frame.
  const long long frames = static_cast<long long>(mixed.size() / 2);
  // Allows up to five blocks (5120 frames) outside the longest run for the first blocks, before
  // the ramp reaches the mix.
  EXPECT_GE(longest_ramp_run(mixed), frames - 5 * 1024) << "of " << frames << " frames";
  EXPECT_EQ(mic->error, 0);

  // The monitor output plays the same frames (after the server's start-up buffering).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::vector<int16_t> played = sink.Samples();
  // 2 × 44100 frames is two seconds of consecutive, exactly halved ramp frames at the sink.
  EXPECT_GE(longest_ramp_run(played), 2 * 44100) << "at least two seconds of exact, gapless output";

  host.mixer->JoinRecordThread();
  // After the join the stop flag holds -1, the record thread's answer to being stopped.
  EXPECT_EQ(host.mixer->stop.load(), -1);
  // The feeder is stopped only after the mixer, so the microphone never runs out of data while it
  // is still being read.
  ramp.StopFeeding();
}

// ---- Devices ----

TEST(AudioDevices, ListGivesDefaultsAndProbesInputs) {
  REQUIRE_SOUND_SERVER();
  PulseServerDefaults defaults;
  PulseDeviceList inputs, outputs;
  // Returns 0 with the server running; the MissingServerAnswersAtOnce test shows -1 without one.
  ASSERT_EQ(pa_get_devicelist(defaults, inputs, outputs), 0);
  EXPECT_EQ(defaults.default_input, "pipe_source");
  EXPECT_EQ(defaults.default_output, "pipe_sink");
  // Entries whose initialised flag is clear are left out of the names compared below.
  auto names = [](const PulseDeviceList& list) {
    std::vector<std::string> n;
    for (const PulseDeviceEntry& e : list)
      if (e.initialised) n.push_back(e.name);
    return n;
  };
  const auto all_inputs = names(inputs), all_outputs = names(outputs);
  for (const char* n : {"pipe_source", "null_sink.monitor", "pipe_sink.monitor"})
    EXPECT_NE(std::find(all_inputs.begin(), all_inputs.end(), n), all_inputs.end()) << n;
  for (const char* n : {"pipe_sink", "null_sink"})
    EXPECT_NE(std::find(all_outputs.begin(), all_outputs.end(), n), all_outputs.end()) << n;
  // Every initialised input must report the harness format, two channels at 44100 Hz.
  for (const PulseDeviceEntry& e : inputs)
    if (e.initialised) {
      EXPECT_EQ(e.channels, 2);
      EXPECT_EQ(e.rate, 44100);
    }

  // A device whose latency reaches 100 ms is not offered; a quick one is.
  // A sink's monitor answers within tens of milliseconds and is offered; a missing device is not.
  int64_t latency = -1;
  EXPECT_TRUE(probe_input_device("pipe_sink.monitor", &latency));
  EXPECT_GE(latency, 0);
  // The latency is compared against 100000, the 100 ms limit counted in microseconds.
  EXPECT_LT(latency, 100000);
  EXPECT_FALSE(probe_input_device("no_such_source"));
  std::string default_input, default_output;
  // With the third argument true inputs are listed after probing; 128 is the most entries
  // returned.
  const auto offered = pulse_list_devices(&default_input, &default_output, true, 128);
  EXPECT_EQ(default_input, "pipe_source");
  EXPECT_EQ(default_output, "pipe_sink");
  std::vector<std::string> offered_names;
  for (const auto& d : offered) offered_names.push_back(d.name);
  for (const char* n : {"pipe_sink.monitor", "null_sink.monitor"})
    EXPECT_NE(std::find(offered_names.begin(), offered_names.end(), n), offered_names.end()) << n;
  // With a limit of 1 exactly one device comes back even though several inputs pass the probe.
  EXPECT_EQ(pulse_list_devices(nullptr, nullptr, true, 1).size(), 1u) << "the limit holds";
  // Outputs are offered without a probe; the limit holds.
  EXPECT_GE(pulse_list_devices(nullptr, nullptr, false, 128).size(), 2u);
  EXPECT_EQ(pulse_list_devices(nullptr, nullptr, false, 1).size(), 1u);
}

// Runs `body` with PULSE_SERVER pointing at nothing.
template <typename Body>
void without_server(Body body) {
  // The old value is copied into a string before setenv, because setenv may invalidate the pointer
  // getenv returned.
  const char* saved = std::getenv("PULSE_SERVER");
  const std::string old = saved ? saved : "";
  // A socket path that does not exist, so every connection attempt inside `body` fails.
  setenv("PULSE_SERVER", "unix:/nonexistent/tavrik/native", 1);
  body();
  // Restores the earlier value, or removes the variable if it was not set, so later tests see the
  // environment unchanged.
  if (saved) setenv("PULSE_SERVER", old.c_str(), 1);
  else unsetenv("PULSE_SERVER");
}

// Runs without REQUIRE_SOUND_SERVER because it needs no server.
TEST(AudioDevices, MissingServerAnswersAtOnce) {
  without_server([] {
    const auto t0 = Clock::now();
    ::testing::internal::CaptureStderr();
    std::string input = "unchanged";
    EXPECT_TRUE(pulse_list_devices(&input, nullptr, true, 128).empty());
    // The captured standard error must be exactly this one line.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: failed to get device list\n");
    // A failed listing leaves the caller's default input untouched.
    EXPECT_EQ(input, "unchanged");
    PulseServerDefaults defaults;
    PulseDeviceList inputs, outputs;
    EXPECT_EQ(pa_get_devicelist(defaults, inputs, outputs), -1);

    // The default input: no source, but no error; a named device: an error source.
    PulseAudio fallback(nullptr, 0, 1024, 44100, 2);
    EXPECT_EQ(fallback.error, 0);
    EXPECT_EQ(fallback.is_microphone, 0);
    EXPECT_EQ(fallback.Stream(), nullptr);
    PulseAudio named("some_device", 0, 1024, 44100, 2);
    EXPECT_EQ(named.error, 1);
    // A play stream (second argument 1) with no server fails even without a device name, unlike
    // the record case above.
    PulseAudio player(nullptr, 1, 1024, 44100, 2);
    EXPECT_EQ(player.error, 1);

    // A mixer without a server still runs its cycle on the wall clock.
    TestHost host;
    host.mixer = std::make_unique<PulseMixer>(&host, &host.mics, 1024, 2);
    // Both threads are started so that the mixer's cycle is shown to run on the wall clock rather
    // than on any stream.
    host.mixer->StartRecordThread();
    host.mixer->StartPlayThread();
    host.Capture(true);
    host.mixer->monitor = 1;
    EXPECT_GE(host.WaitBlocks(5, 5.0).size(), 5u);
    host.mixer.reset();
    // The whole body, five blocks included, must finish within five seconds of t0, so no step
    // waits for a connection timeout.
    EXPECT_LT(seconds_since(t0), 5.0);
  });
}

TEST(AudioDevices, StalledDeviceFailsAfterElevenEmptyWakeUps) {
  REQUIRE_SOUND_SERVER();
  PipeSource dead("dead_source");
  ASSERT_TRUE(dead.Loaded());
  // Opening succeeds; the priming read finds no data and gives up.
  const auto t0 = Clock::now();
  // The pipe source exists but nothing ever writes to its FIFO, so the device is found yet never
  // delivers data.
  PulseAudio source("dead_source", 0, 1024, 44100, 2);
  const double took = seconds_since(t0);
  EXPECT_EQ(source.is_microphone, 1);
  EXPECT_EQ(source.error, 1);
  // The bound checks only that the failing read gives up in finite time.
  EXPECT_LT(took, 30.0);

  // A read on a stream whose device stops delivering fails the same way; the source then stays silent.
  PulseStreamParams params;
  params.device = "dead_source";
  auto stream = TavSimple::Open(params);
  ASSERT_TRUE(stream);
  std::vector<char> block(4096);
  // A direct read of one 4096-byte block on the same silent device returns -1.
  EXPECT_EQ(tav_simple_read(stream.get(), block.data(), block.size(), nullptr), -1);
}

TEST(AudioDevices, InterruptEndsAWaitingRead) {
  REQUIRE_SOUND_SERVER();
  PipeSource dead("quiet_source");
  ASSERT_TRUE(dead.Loaded());
  PulseStreamParams params;
  params.device = "quiet_source";
  auto stream = TavSimple::Open(params);
  ASSERT_TRUE(stream);
  std::vector<char> block(4096);
  int result = 0;
  const auto t0 = Clock::now();
  // `result` is written by the reader thread and read only after join, which orders the two
  // accesses.
  std::thread reader([&] { result = stream->Read(block.data(), block.size()); });
  // The pause lets the reader block inside Read before Interrupt is called.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stream->Interrupt();
  reader.join();
  EXPECT_EQ(result, -1);
  // The interrupted read must return within two seconds of t0, 200 ms of which is the pause.
  EXPECT_LT(seconds_since(t0), 2.0);
}

TEST(AudioDevices, FlushWhileAnotherThreadReadsKeepsTheStreamReadable) {
  // Starting a take flushes a microphone from the interface thread while the record thread reads it.
  // The harness's tone never stops, so every read must succeed and bring sound.
  REQUIRE_SOUND_SERVER();
  PulseStreamParams params;
  params.device = "pipe_source";
  // Explicit buffer attributes: maxlength 44100 × 4 bytes is one second of s16 stereo, fragsize
  // 2048 bytes is 512 frames; (uint32_t)-1 leaves the other fields to the server.
  params.use_attr = true;
  params.attr.maxlength = 44100 * 4;
  params.attr.fragsize = 2048;
  params.attr.tlength = params.attr.prebuf = params.attr.minreq = static_cast<uint32_t>(-1);
  auto stream = TavSimple::Open(params);
  ASSERT_TRUE(stream);
  std::atomic<bool> done{false};
  int failures = 0, silent = 0, reads = 0;
  std::thread reader([&] {
    std::vector<int16_t> block(750);  // 1500 bytes: fragments are left half used between reads
    while (!done.load()) {
      // Read takes a length in bytes, hence the sample count times two.
      if (stream->Read(block.data(), block.size() * 2) < 0) {
        ++failures;
        break;
      }
      ++reads;
      int peak = 0;
      // int{v} widens before std::abs, so a sample of -32768 gives 32768 without overflow.
      for (int16_t v : block) peak = std::max(peak, std::abs(int{v}));
      if (peak == 0) ++silent;
    }
  });
  const auto t0 = Clock::now();
  // Flushes about every 10 ms for three seconds while the reader runs.
  while (seconds_since(t0) < 3.0) {
    EXPECT_EQ(stream->Flush(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0) << "after " << reads << " reads";
  // Each read is 375 frames (about 8.5 ms), so three seconds allow far more than 50 reads if reads
  // are not blocked by the flushes.
  EXPECT_GT(reads, 50);
  EXPECT_EQ(silent, 0);
}

// ---- File and NDI sources ----

struct NameCase {
  const char* name;
  std::string source;
  // The expected error flag and ndi_capture value of the PulseAudio built from `source`.
  int error, ndi_capture;
  bool file;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class SourceNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SourceNames, DecideTheKindOfSource) {
  // Static, so the directory is looked up once for all cases of the suite; the files below are
  // rewritten for each case.
  static const std::string dir = temp_dir();
  write_wav(dir + "/ok.wav", 44100, 2, std::vector<int16_t>(2048, 100));
  write_wav(dir + "/OK.WAV", 44100, 2, std::vector<int16_t>(2048, 100));
  {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the source opens it.
    std::ofstream(dir + "/bad.wav") << "not a sound file";
  }
  std::string source = GetParam().source;
  // substr(4) keeps the slash, so "$DIR/ok.wav" becomes dir + "/ok.wav".
  if (source.compare(0, 5, "$DIR/") == 0) source = dir + source.substr(4);
  ::testing::internal::CaptureStderr();
  PulseAudio a(source.c_str(), 0, 1024, 44100, 2);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(a.error, GetParam().error);
  EXPECT_EQ(a.ndi_capture, GetParam().ndi_capture);
  EXPECT_EQ(a.IsFile(), GetParam().file);
  // Whatever the name, a record source opened from a name in this table is not a microphone and
  // starts stopped and paused.
  EXPECT_EQ(a.is_microphone, 0);
  EXPECT_EQ(a.stopped, 1);
  EXPECT_EQ(a.paused, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SourceNames,
    ::testing::Values(NameCase{"a wav file", "$DIR/ok.wav", 0, 0, true},
                      NameCase{"an upper-case extension is not recognised", "$DIR/OK.WAV", 1, 0, false},
                      NameCase{"a file that does not decode is an error", "$DIR/bad.wav", 1, 0, false},
                      NameCase{"a missing file is an error", "$DIR/none.mp3", 1, 0, false},
                      NameCase{"an NDI address", "ndi://HOST (Camera)", 0, 1, false},
                      NameCase{"an NDI address without a name is an error", "ndi://", 1, 0, false},
                      NameCase{"an unknown device is an error", "no_such_device", 1, 0, false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return "case" + std::to_string(info.index); });

// Every frame has its own nonzero value, so silence, a repeated frame and a skipped frame can each
// be told apart.
TEST(FileSource, EndsInSilenceOrRepeatsWithoutAGap) {
  const std::string dir = temp_dir();
  // 1500 frames, each with its own value: left n + 1, right -(n + 1).
  std::vector<int16_t> samples;
  for (int n = 0; n < 1500; ++n) {
    samples.push_back(static_cast<int16_t>(n + 1));
    samples.push_back(static_cast<int16_t>(-(n + 1)));
  }
  write_wav(dir + "/count.wav", 44100, 2, samples);

  PulseAudio once((dir + "/count.wav").c_str(), 0, 1024, 44100, 2);
  ASSERT_EQ(once.error, 0);
  once.Record();
  EXPECT_EQ(once.SampleAudioFile(), 1024);
  EXPECT_EQ(once.Buffer()[0], 1);
  // Index 2047 is the right sample of frame 1023, -(1023 + 1) = -1024.
  EXPECT_EQ(once.Buffer()[2047], -1024);
  // 1500 - 1024 = 476 frames are left; the last right sample sits at 2 × 476 - 1 = 951 and holds
  // -1500.
  EXPECT_EQ(once.SampleAudioFile(), 476);
  EXPECT_EQ(once.Buffer()[951], -1500);
  EXPECT_EQ(once.Buffer()[952], 0) << "the rest of a short last block is silence";
  EXPECT_EQ(once.SampleAudioFile(), 0);
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(once.Buffer()[i], 0) << "after the end: silence, not the last block";
  once.Record();  // restarts the file
  EXPECT_EQ(once.SampleAudioFile(), 1024);
  EXPECT_EQ(once.Buffer()[0], 1);

  PulseAudio looping((dir + "/count.wav").c_str(), 0, 1024, 44100, 2);
  // Repeating makes the file wrap from frame 1499 to frame 0 inside a block instead of ending.
  looping.repeating = 1;
  looping.Record();
  long long n = 0;
  // Six blocks are 6144 frames, crossing the 1500-frame end four times; n % 1500 + 1 is what each
  // frame must hold across every wrap.
  for (int block = 0; block < 6; ++block) {
    ASSERT_GT(looping.SampleAudioFile(), 0);
    for (int i = 0; i < 1024; ++i, ++n) {
      ASSERT_EQ(looping.Buffer()[2 * i], n % 1500 + 1) << "frame " << n;
      ASSERT_EQ(looping.Buffer()[2 * i + 1], -(n % 1500 + 1)) << "frame " << n;
    }
  }
}

TEST(FileSource, NothingOfItIsUsedUpWhileNothingRecords) {
  const std::string dir = temp_dir();
  std::vector<int16_t> samples;
  // Both channels carry n + 1, so Buffer()[0] tells which frame a block began with.
  for (int n = 0; n < 4096; ++n) samples.insert(samples.end(), {static_cast<int16_t>(n + 1), static_cast<int16_t>(n + 1)});
  write_wav(dir + "/idle.wav", 44100, 2, samples);
  PulseAudio source((dir + "/idle.wav").c_str(), 0, 1024, 44100, 2);
  ASSERT_EQ(source.error, 0);
  source.Record();  // selected
  // The second argument 0 stands for an idle mixer; ten such reads must not consume any of the
  // file.
  for (int i = 0; i < 10; ++i) read_pulse_mic(&source, 0);  // the mixer idles: no take runs
  EXPECT_EQ(source.Buffer()[0], 0) << "silence while idle";
  read_pulse_mic(&source, 1);  // a take starts
  EXPECT_EQ(source.Buffer()[0], 1) << "the take hears the file from its beginning";
  read_pulse_mic(&source, 1);
  // The second block of the take starts at frame 1024, whose value is 1025.
  EXPECT_EQ(source.Buffer()[0], 1025);
  source.Record();  // the next take starts it again
  read_pulse_mic(&source, 1);
  EXPECT_EQ(source.Buffer()[0], 1);
}

TEST(FileSource, ReadStepMarksADecoderFailureAndSkipsIt) {
  const std::string dir = temp_dir();
  write_wav(dir + "/short.wav", 44100, 2, std::vector<int16_t>(4096, 1000));
  PulseAudio source((dir + "/short.wav").c_str(), 0, 1024, 44100, 2);
  ASSERT_EQ(source.error, 0);
  source.Record();
  read_pulse_mic(&source, 1);
  // For a constant signal of 1000 the level equals that amplitude.
  EXPECT_EQ(source.level, 1000.0);
  // The error flag and a known level are set by hand; an unchanged level shows the read step
  // skipped the source.
  source.error = 1;
  source.level = 5;
  read_pulse_mic(&source, 1);
  EXPECT_EQ(source.level, 5.0) << "a source in error is not read";
  // The skipped source is still marked done for this cycle.
  EXPECT_EQ(source.cycle_done, 1);
}

TEST(FileSource, MuteSilencesTheBlockAndKeepsTheLevel) {
  const std::string dir = temp_dir();
  write_wav(dir + "/loud.wav", 44100, 2, std::vector<int16_t>(8192, 3000));
  PulseAudio source((dir + "/loud.wav").c_str(), 0, 1024, 44100, 2);
  source.Record();
  source.mute = 1;
  source.level = 7;
  read_pulse_mic(&source, 1);
  // The level keeps the value set by hand, so a muted read does not recompute it.
  EXPECT_EQ(source.level, 7.0);
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(source.Buffer()[i], 0);
}

TEST(FileSource, StoppedSourceIsNotReadAndSaysSo) {
  const std::string dir = temp_dir();
  write_wav(dir + "/s.wav", 44100, 2, std::vector<int16_t>(8192, 3000));
  PulseAudio source((dir + "/s.wav").c_str(), 0, 1024, 44100, 2);
  source.Record();
  source.Stop();
  read_pulse_mic(&source, 1);
  // A stopped source reports itself done for the cycle and its level is 0.
  EXPECT_EQ(source.cycle_done, 1);
  EXPECT_EQ(source.level, 0.0);
}

// ---- The mixer's cycle with file sources ----

std::string constant_wav(const std::string& dir, const std::string& name, int16_t left, int16_t right) {
  // One second (44100 frames) of the same left and right value; the returned path is what callers
  // open.
  std::vector<int16_t> s;
  for (int i = 0; i < 44100; ++i) {
    s.push_back(left);
    s.push_back(right);
  }
  write_wav(dir + "/" + name, 44100, 2, s);
  return dir + "/" + name;
}

struct CycleCase {
  const char* name;
  // Sources are added in list order; only those marked selected are started with Record.
  std::vector<std::pair<int16_t, bool>> sources;  // constant value, selected
  bool muted;
  int16_t expected_left;
};
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class MixerCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(MixerCycle, CombinesTheSourcesInListOrder) {
  const CycleCase& c = GetParam();
  const std::string dir = temp_dir();
  TestHost host;
  host.mixer = std::make_unique<PulseMixer>(&host, &host.mics, 1024, 2);
  std::vector<std::shared_ptr<PulseMicrophone>> mics;
  for (size_t i = 0; i < c.sources.size(); ++i) {
    // The right channel is always 0, so b[1] must stay 0 in every case.
    auto mic = add_mic(host, constant_wav(dir, "c" + std::to_string(i) + ".wav", c.sources[i].first, 0));
    ASSERT_EQ(mic->error, 0);
    mic->volume1 = 1.0;
    mic->volume2 = 1.0;
    // Repeating keeps the one-second files playing for the whole test.
    mic->repeating = 1;
    if (c.sources[i].second) mic->Record();
    mics.push_back(mic);
  }
  host.mixer->muted = c.muted ? 1 : 0;
  host.mixer->StartRecordThread();
  host.Capture(true);
  host.mixer->monitor = 1;
  const auto blocks = host.WaitBlocks(3, 10.0);
  ASSERT_GE(blocks.size(), 3u);
  for (const auto& b : blocks) {
    // 2048 samples are 1024 stereo frames.
    ASSERT_EQ(b.size(), 2048u);
    EXPECT_EQ(b[0], c.expected_left);
    // Index 2046 is the last left sample of the block.
    EXPECT_EQ(b[2046], c.expected_left);
    EXPECT_EQ(b[1], 0);
  }
  host.mixer.reset();
}

// Three sources mix as ((8000 + 4000) / 2 + 2000) / 2 = 4000; a stopped first source gives (0 +
// 8000) / 2 = 4000.
INSTANTIATE_TEST_SUITE_P(
    Table, MixerCycle,
    ::testing::Values(CycleCase{"one selected source", {{8000, true}}, false, 8000},
                      CycleCase{"two sources average", {{8000, true}, {4000, true}}, false, 6000},
                      CycleCase{"each extra source halves the earlier ones", {{8000, true}, {4000, true}, {2000, true}},
                                false, 4000},
                      CycleCase{"a stopped source first makes the selected one average with silence",
                                {{9000, false}, {8000, true}}, false, 4000},
                      CycleCase{"a stopped source after it changes nothing", {{8000, true}, {9000, false}}, false, 8000},
                      CycleCase{"muted", {{8000, true}, {4000, true}}, true, 0},
                      CycleCase{"nothing selected", {{8000, false}}, false, 0}),
    [](const ::testing::TestParamInfo<CycleCase>& info) { return "case" + std::to_string(info.index); });

TEST(MixerClips, AdvanceOneBlockPerCycleAndMixTheirLastPart) {
  const std::string dir = temp_dir();
  // Incidental volume 1.0 lets the clip enter the mix at full gain.
  TestHost host(44100, 1.0);
  host.mixer = std::make_unique<PulseMixer>(&host, &host.mics, 1024, 2);
  // Two contributing silent sources: a clip must still advance once per cycle, not once per source.
  for (int i = 0; i < 2; ++i) {
    auto mic = add_mic(host, constant_wav(dir, "silent" + std::to_string(i) + ".wav", 0, 0));
    mic->volume1 = mic->volume2 = 1.0;
    mic->repeating = 1;
    mic->Record();
  }
  host.mixer->StartRecordThread();
  host.mixer->monitor = 1;
  host.WaitBlocks(0, 0.2);
  const int block = host.mixer->block_length;
  // block_length counts samples, so block × 5 / 2 samples are 2.5 blocks of stereo frames.
  std::vector<int16_t> clip(block * 5 / 2, 1000);  // two and a half blocks
  host.Capture(true);
  // MixSupplemental takes frames and channels, hence the sample count halved.
  ASSERT_EQ(host.mixer->MixSupplemental(1, clip.data(), static_cast<int>(clip.size()) / 2, 2), 0);
  const auto blocks = host.WaitBlocks(8, 10.0);
  ASSERT_GE(blocks.size(), 8u);
  // Find the clip's blocks: (0 + 1000) / 2 = 500 where it plays.
  int full = 0, partial = 0;
  for (const auto& b : blocks) {
    // Mixed with the silent sources the clip's 1000 becomes 500, so counting 500s finds the clip's
    // samples.
    const long in_clip = std::count(b.begin(), b.end(), static_cast<int16_t>(500));
    if (in_clip == block) ++full;
    else if (in_clip == block / 2) {
      ++partial;
      EXPECT_EQ(b[block / 2 - 1], 500);
      // The last half block of the clip fills only the first block / 2 samples; the rest is zero.
      EXPECT_EQ(b[block / 2], 0) << "padded with silence";
    } else {
      EXPECT_EQ(in_clip, 0);
    }
  }
  // Two full blocks and one half block are exactly the 2.5 blocks of the clip.
  EXPECT_EQ(full, 2);
  EXPECT_EQ(partial, 1);
  EXPECT_EQ(host.mixer->ClipSlotLength(1), 0) << "the clip is gone once mixed";
}

TEST(MixerClips, ExactlyOneBlockIsMixedAndAStoppedPlayerDropsItsClip) {
  TestHost host(44100, 1.0);
  host.mixer = std::make_unique<PulseMixer>(&host, &host.mics, 1024, 2);
  host.mixer->StartRecordThread();
  host.mixer->monitor = 1;
  const int block = host.mixer->block_length;
  std::vector<int16_t> clip(block, 800);
  host.Capture(true);
  // block / 2 frames of stereo are exactly one block of samples.
  ASSERT_EQ(host.mixer->MixSupplemental(2, clip.data(), block / 2, 2), 0);
  const auto blocks = host.WaitBlocks(4, 10.0);
  int mixed = 0;
  // With no source the clip's 800 is not averaged with anything, so a fully clipped block holds
  // 800 in every sample.
  for (const auto& b : blocks) mixed += std::count(b.begin(), b.end(), static_cast<int16_t>(800)) == block;
  EXPECT_EQ(mixed, 1) << "no source: the clip initialises the mix at its gain";

  ASSERT_EQ(host.mixer->MixSupplemental(3, clip.data(), block / 2, 2), 0);
  // The player is stopped before its clip has been mixed; the clip must be dropped rather than
  // played later.
  host.mixer->Player(3)->Stop();
  // Waits for three blocks beyond those already captured, since capture continued after the first
  // wait.
  host.WaitBlocks(blocks.size() + 3, 5.0);
  EXPECT_EQ(host.mixer->ClipSlotLength(3), 0);
  // Slot 10 is refused with -1.
  EXPECT_EQ(host.mixer->MixSupplemental(10, clip.data(), 1, 2), -1);
}

TEST(MixerClips, HeldClipKeepsItsPlace) {
  TestHost host(44100, 1.0);
  host.mixer = std::make_unique<PulseMixer>(&host, &host.mics, 1024, 2);
  host.mixer->StartRecordThread();
  host.mixer->monitor = 1;
  const int block = host.mixer->block_length;
  std::vector<int16_t> clip(block * 3, 700);
  // The hold is set before the clip is queued, so no cycle can take any of it first.
  host.mixer->Player(4)->hold = 1;
  ASSERT_EQ(host.mixer->MixSupplemental(4, clip.data(), block * 3 / 2, 2), 0);
  host.Capture(true);
  host.WaitBlocks(4, 5.0);
  // While held, all block × 3 samples stay queued after four cycles.
  EXPECT_EQ(host.mixer->ClipSlotLength(4), block * 3);
  host.mixer->Player(4)->hold = 0;
  // Releasing the hold lets the three blocks of the clip play within the later cycles.
  host.WaitBlocks(12, 5.0);
  EXPECT_EQ(host.mixer->ClipSlotLength(4), 0);
}

TEST(MixerClock, ProducedAudioTimeFollowsTheWallClock) {
  TestHost host;
  host.mixer = std::make_unique<PulseMixer>(&host, &host.mics, 1024, 2);
  host.mixer->StartRecordThread();
  // Only counted: copying ten minutes of blocks would itself take longer than the error measured.
  host.Capture(true, true);
  const auto t0 = Clock::now();
  host.mixer->monitor = 1;
  // About 3 s; TAVRIK_AUDIO_CLOCK_SECONDS runs the long measurement (for example 600).
  const char* long_run = std::getenv("TAVRIK_AUDIO_CLOCK_SECONDS");
  const double seconds = long_run ? std::atof(long_run) : 3.0;
  // At 3 s this is 3 × 44100 / 1024 = 129 blocks.
  const size_t n = static_cast<size_t>(seconds * 44100.0 / 1024.0);
  double worst = 0;
  // Checks at every hundredth block and always ends with k equal to n, e.g. at 100 and then 129.
  for (size_t k = std::min<size_t>(100, n);; k = std::min(n, k + 100)) {
    ASSERT_GE(host.WaitCount(k, 10), k);
    // Compares wall time with produced audio time; 100 blocks are 100 × 1024 / 44100 ≈ 2.32 s.
    worst = std::max(worst, std::fabs(seconds_since(t0) - k * 1024.0 / 44100.0));
    if (k >= n) break;
  }
  const double wall = seconds_since(t0);
  const double produced = n * 1024.0 / 44100.0;
  std::printf("audio time %.3f s, wall time %.3f s, difference %.1f ms, largest %.1f ms\n", produced, wall,
              (wall - produced) * 1000, worst * 1000);
  // The largest deviation at any checkpoint must stay under 100 ms.
  EXPECT_LT(worst, 0.1);
}

TEST(MixerThreads, StopIsAnsweredAndIdleCyclesDrainPausedMicrophones) {
  REQUIRE_SOUND_SERVER();
  TestHost host;
  host.mixer = std::make_unique<PulseMixer>(&host, &host.mics, 1024, 2);
  auto mic = add_mic(host, "pipe_source");
  ASSERT_EQ(mic->error, 0);
  // Record is never called, so the microphone stays paused while the thread idles.
  host.mixer->StartRecordThread();
  // Idle: the paused microphone is read and discarded; its level follows the sine.
  for (int i = 0; i < 100 && mic->level == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(mic->level, 0.0);
  EXPECT_EQ(mic->error, 0);
  const auto t0 = Clock::now();
  host.mixer->JoinRecordThread();
  EXPECT_EQ(host.mixer->stop.load(), -1);
  // The stop must be answered within one second of the join request.
  EXPECT_LT(seconds_since(t0), 1.0);
}

TEST(MicrophoneListTest, DeletingASourceWhileTheRecordThreadReadsItIsSafeAndBounded) {
  REQUIRE_SOUND_SERVER();
  TestHost host;
  host.mixer = std::make_unique<PulseMixer>(&host, &host.mics, 1024, 2);
  std::vector<std::shared_ptr<PulseMicrophone>> mics;
  for (int i = 0; i < 3; ++i) {
    // All three microphones read the same device, so each stays readable while the others are
    // removed.
    auto mic = add_mic(host, "pipe_source");
    ASSERT_EQ(mic->error, 0);
    mic->Record();
    mics.push_back(mic);
  }
  host.mixer->StartRecordThread();
  host.Capture(true);
  host.mixer->monitor = 1;
  ASSERT_GE(host.WaitBlocks(5, 5.0).size(), 5u);
  for (int round = 0; round < 3; ++round) {
    const auto t0 = Clock::now();
    // Removal must return within one second even while the record thread is in the middle of
    // reading that source.
    EXPECT_TRUE(host.mics.Remove(mics[round].get()));
    EXPECT_LT(seconds_since(t0), 1.0);
    // The slot stays in place as a null entry, so the other entries keep their indexes.
    EXPECT_EQ(host.mics.At(round), nullptr) << "the entry stays, empty";
    // The list no longer holds the microphone, so releasing the test's reference destroys it here.
    mics[round].reset();  // destroyed here, while the thread runs on
  }
  EXPECT_EQ(host.mics.Count(), 3);
  // Returns at once with the blocks captured so far.
  const size_t before = host.WaitBlocks(0, 0).size();
  // At least five more blocks must arrive within five seconds after all three sources are gone.
  EXPECT_GT(host.WaitBlocks(before + 5, 5.0).size(), before + 4) << "the mixer keeps producing";
}

}  // namespace
