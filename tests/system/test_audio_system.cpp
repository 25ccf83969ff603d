// The real program with sound: start-up without a sound server, the streams it opens as the server
// lists them (names, sample specification from "audio_settings.json"), unresponsive devices removed
// at start-up, audio switched off, and a ramp through a pipe source played exactly halved on the
// monitor output after a click on "Monitor Audio".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "test_audio_support.h"

namespace {

using namespace audio_test;

// TAVRIK_BINARY is a compile-time macro, and each test starts the program from that path.
const std::string kTavrik = TAVRIK_BINARY;

// Expands to a bare if statement, so it is written as its own statement at the top of a test body;
// the test is skipped unless both a display and a sound server are reachable.
#define REQUIRE_SERVICES() \
  if (!std::getenv("DISPLAY") || !have_sound_server()) GTEST_SKIP() << "needs tests/harness/with_services.sh"

TEST(AudioSystem, MissingSoundServerDoesNotStopStartUp) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
  ProgramRun run;
  // PULSE_SERVER names a socket under a path that does not exist, so the program cannot reach any
  // sound server, yet the window must still appear.
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--audio_source=pipe_source"},
            {{"PULSE_SERVER", "unix:/nonexistent/tavrik/native"}});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  const std::string err = run.Err();
  EXPECT_NE(err.find("Error: failed to get device list\n"), std::string::npos) << err;
  // With no server, the one named source is reported as non-responsive and dropped, and start-up
  // carries on.
  EXPECT_NE(err.find("Non-responsive audio device removed:\npipe_source\n"), std::string::npos) << err;
  exit_with_escape(run, window);
}

struct StreamCase {
  const char* name;
  std::string settings_file;  // "" for none
  // The text expected right after "Sample Specification: " in pactl's record of each stream.
  const char* spec;
};

class ProgramStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ProgramStreams, AreNamedAndFollowTheAudioSettings) {
  REQUIRE_SERVICES();
  ProgramRun run;
  // The file is written into the run directory before Start so the program reads it at start-up;
  // an empty settings_file writes nothing and the defaults apply.
  if (!GetParam().settings_file.empty()) std::ofstream(run.Dir() + "/audio_settings.json") << GetParam().settings_file;
  // --no_audio_scan with a single aliased source, selected by that alias, leaves exactly one
  // recording stream to inspect.
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--no_audio_scan", "--audio_source=pipe_source[alias=Line In]",
                      "--select_audio=Line In"});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  const auto records = pactl_streams("source-outputs", run.Pid());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find("media.name = \"record\""), std::string::npos) << records[0];
  EXPECT_NE(records[0].find("application.name = \"webcam\""), std::string::npos) << records[0];
  EXPECT_NE(records[0].find(std::string("Sample Specification: ") + GetParam().spec), std::string::npos)
      << records[0];
  EXPECT_NE(records[0].find("Corked: no"), std::string::npos);
  const auto plays = pactl_streams("sink-inputs", run.Pid());
  // In all three cases the process opens ten play streams, and each must carry the same sample
  // specification as the record stream.
  ASSERT_EQ(plays.size(), 10u);
  for (const std::string& p : plays) {
    EXPECT_NE(p.find("media.name = \"play\""), std::string::npos) << p;
    EXPECT_NE(p.find(std::string("Sample Specification: ") + GetParam().spec), std::string::npos) << p;
  }
  exit_with_escape(run, window);
}

// Three cases: no file gives s16le 2ch 44100Hz; mono at 48000 gives 1ch 48000Hz; a JSON text cut
// off after "8000," keeps the defaults rather than taking 8000. Test names come from the index
// (case0 to case2), because the case names contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramStreams,
    ::testing::Values(StreamCase{"defaults", "", "s16le 2ch 44100Hz"},
                      StreamCase{"mono at 48 kHz", "{\"audio sample rate\": 48000, \"audio channels\": 1}",
                                 "s16le 1ch 48000Hz"},
                      StreamCase{"a broken settings file keeps the defaults", "{\"audio sample rate\": 8000,",
                                 "s16le 2ch 44100Hz"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return "case" + std::to_string(info.index); });

TEST(AudioSystem, DeviceScanOpensTheOfferedInputs) {
  REQUIRE_SERVICES();
  // Source indices are read before the run; index_of returns the first tab-separated field of the
  // line naming the device, or "?", which then matches no record.
  const std::string sources = shell_output("pactl list short sources");
  auto index_of = [&](const std::string& name) {
    for (const std::string& line : split_lines(sources))
      if (line.find("\t" + name + "\t") != std::string::npos) return line.substr(0, line.find('\t'));
    return std::string("?");
  };
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard"});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  const auto records = pactl_streams("source-outputs", run.Pid());
  // The sinks' monitors answer quickly; the pipe source may or may not, depending on how full its pipe is.
  for (const char* device : {"pipe_sink.monitor", "null_sink.monitor"}) {
    bool open = false;
    // A device counts as opened when some source-output record names its index, e.g. "Source:
    // 3\n".
    for (const std::string& r : records) open = open || r.find("Source: " + index_of(device) + "\n") != std::string::npos;
    EXPECT_TRUE(open) << device;
  }
  // Two streams for the monitors, plus a third when the pipe source answers.
  EXPECT_GE(records.size(), 2u);
  EXPECT_LE(records.size(), 3u);
  exit_with_escape(run, window);
  // After the exit, no record or play stream is left under the program's pid.
  EXPECT_TRUE(pactl_streams("source-outputs", run.Pid()).empty()) << "closed at shut-down";
  EXPECT_TRUE(pactl_streams("sink-inputs", run.Pid()).empty());
}

TEST(AudioSystem, UnresponsiveDevicesAreRemovedAtStartUp) {
  REQUIRE_SERVICES();
  // StartFeeding is never called on this source here, so it exists on the server but is expected
  // to be reported as unresponsive.
  PipeSource dead("silent_device");
  ASSERT_TRUE(dead.Loaded());
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--no_audio_scan", "--audio_source=silent_device",
                      "--audio_source=no_such_device", "--audio_source=pipe_source"});
  // A longer wait than the other tests use, since two of the three devices do not answer at
  // start-up.
  const unsigned long window = run.FindWindow("Tavrik", 60000);
  ASSERT_NE(window, 0u) << run.Err();
  const std::string err = run.Err();
  EXPECT_NE(err.find("Non-responsive audio device removed:\nsilent_device\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Non-responsive audio device removed:\nno_such_device\n"), std::string::npos) << err;
  // pipe_source must not appear after any "removed:".
  EXPECT_EQ(err.find("removed:\npipe_source"), std::string::npos) << err;
  const auto records = pactl_streams("source-outputs", run.Pid());
  EXPECT_EQ(records.size(), 1u) << "only the working device keeps a stream";
  exit_with_escape(run, window);
}

TEST(AudioSystem, NoAudioAfterBufferedOpensNoStreams) {
  REQUIRE_SERVICES();
  ProgramRun run;
  // --no_audio given after --buffered must leave the process with no record or play stream.
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--buffered", "--no_audio", "--audio_source=pipe_source"});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  EXPECT_TRUE(pactl_streams("source-outputs", run.Pid()).empty());
  EXPECT_TRUE(pactl_streams("sink-inputs", run.Pid()).empty());
  exit_with_escape(run, window);
}

TEST(AudioSystem, MonitorButtonPlaysTheSelectedSourceHalved) {
  REQUIRE_SERVICES();
  PipeSource ramp("program_ramp");
  ASSERT_TRUE(ramp.Loaded());
  ramp.StartFeeding(ramp_input);
  SinkCapture sink;
  ASSERT_TRUE(sink.Open());
  ProgramRun run;
  run.Start(kTavrik, {"--no_scan", "--no_placard", "--retain_audio", "--no_audio_scan",
                      "--audio_source=program_ramp[alias=Ramp]", "--select_audio=Ramp"});
  const unsigned long window = run.FindWindow("Tavrik", 20000);
  ASSERT_NE(window, 0u) << run.Err();
  // A second of running before the click shows whether anything reaches the sink unasked; a ramp
  // run under 1024 frames counts as nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_LT(longest_ramp_run(sink.Samples()), 1024) << "nothing is played before monitoring is asked for";
  // "Monitor Audio" is the first button of the audio panel at (600, 0).
  window_click(window, 640, 12);
  long long run_frames = 0;
  // Polls every 100 ms for up to 150 tries, about 15 s, and stops once the longest ramp run
  // reaches 2 × 44100 = 88200 frames, i.e. two seconds.
  for (int i = 0; i < 150 && run_frames < 2 * 44100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run_frames = longest_ramp_run(sink.Samples());
  }
  // Samples holds two values per frame, so size() / 2 is the frame count reported on failure.
  EXPECT_GE(run_frames, 2 * 44100) << "two seconds exact and gapless; " << sink.Samples().size() / 2
                                   << " frames played";
  exit_with_escape(run, window);
  // Feeding stops only after the program has exited.
  ramp.StopFeeding();
}

}  // namespace
