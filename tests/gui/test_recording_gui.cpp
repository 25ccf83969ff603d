// Buffered recording in-process: footage left from an earlier run counts with --old and cannot be
// added to, and "Dump Frames" turns the displayed source's raw file into pictures.
#include <gtest/gtest.h>

#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <opencv2/imgcodecs.hpp>

#include <FL/Fl.H>
#include <FL/x.H>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/my_win.h"
#include "audio/audio_system.h"
#include "audio/pulse_mixer.h"
#include "output/monitor_window.h"
#include "output/muxer.h"
#include "output/output_paths.h"
#include "output/raw_video.h"
#include "output/speed_window.h"
#include "output/transitions_window.h"
#include "sources/camera.h"
#include "window_fixture.h"
#include "video/text_expand.h"

namespace {

// Drives the main window in-process through recording and checks what lands on disk. Each test
// builds a MyWin with Open, arms a source with RecordOn, lets Scheduled start armed sources on its
// tick, produces frames by drawing directly in Cycles, and stops with RecordOff; Shutdown usually
// comes before the files are listed, so they are complete. The buffered tests instead write raw
// footage with WriteFootage before opening, then count, dump or encode it. Results are read back
// through ffmpeg and ffprobe, OpenCV, and the source flags armed, started, recording and
// recorded_frames.
class RecordingGui : public WindowTest {
 protected:
  // A raw file of `n` records of 8 x 4 blue pixels (blue, green, red, alpha), 30 per second.
  static void WriteFootage(const std::string& name, int n) {
    // O_TRUNC makes a second call with the same name replace the footage instead of adding to it;
    // an ASSERT failing here returns only from this helper, so the calling test goes on.
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(write_video_header(fd.get(), 8, 4, 4, 30), RawStatus::ok);
    std::vector<unsigned char> pixels(8 * 4 * 4);
    // Bytes 0 and 3 of each 4-byte pixel, blue and alpha, are set to 255 while green and red stay
    // 0: 32 pixels in 128 bytes.
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255, pixels[i + 3] = 255;
    // Timestamps in milliseconds by integer division: records 0, 1 and 2 get 0, 33 and 66.
    for (int k = 0; k < n; ++k) ASSERT_EQ(write_frame(fd.get(), pixels.data(), pixels.size(), k * 1000 / 30), RawStatus::ok);
  }
  // scan and audio_scan are set to 0 and disregard_settings to 1 whatever the caller passed, so
  // only the fields a test sets differ between tests; the window is kept in window_, and a test
  // that opens a second one deletes and clears window_ first.
  MyWin* Open(StartSettings settings, std::vector<std::string> sources = {"blank://0,255,0,255"}) {
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 64;
    // The crop test depends on this frame size: its hand-made frame is 36 rows by 64 columns.
    settings.preferred_height = 36;
    settings.sources = std::move(sources);
    window_ = new MyWin(800, 600, "Tavrik", settings, false);
    // end() closes the window's FLTK group so that widgets created later are not added to it.
    window_->end();
    return window_;
  }
  // Frame cycles drawn directly for about `ms` milliseconds (the scheduler does not run meanwhile).
  void Cycles(int ms) {
    const auto start = std::chrono::steady_clock::now();
    // draw() is called straight away rather than through the FLTK loop, and each pass sleeps 10
    // ms, so 400 ms give at most about 40 cycles.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
      window_->make_current();
      window_->draw();
      usleep(10000);
    }
  }
  // The tests take slot 0 to be the first address given to Open.
  Camera* At(int slot) { return window_->Sources().At(slot); }
};

TEST_F(RecordingGui, AnArmedSourceStartsAtTheNextTickAndStopThenRecordContinuesTheFile) {
  Open(StartSettings{}, {"blank://0,255,0,255", "blank://255,0,0,255"});
  window_->show();
  window_->RecordOn(At(0));
  // RecordOn only arms: armed is 1 while recording waits.
  EXPECT_EQ(At(0)->armed, 1);
  EXPECT_EQ(At(0)->recording, 0) << "recording waits for the scheduler";
  // The scheduler tick turns the armed source into a recording one and sets started.
  window_->Scheduled();
  EXPECT_EQ(At(0)->recording, 1);
  EXPECT_EQ(At(0)->started, 1);
  // The speed control is shown while recording and hidden again by RecordOff.
  ASSERT_NE(window_->SpeedControl(), nullptr);
  EXPECT_TRUE(window_->SpeedControl()->visible());
  Cycles(400);
  // RecordOff clears armed and recording at once, without waiting for a tick.
  window_->RecordOff(At(0));
  EXPECT_EQ(At(0)->armed, 0);
  EXPECT_EQ(At(0)->recording, 0);
  EXPECT_FALSE(window_->SpeedControl()->visible());
  window_->Scheduled();
  EXPECT_EQ(At(0)->recording, 0) << "a disarmed source stays stopped";
  // 300 ms of cycles with nothing recording leave a gap between the two takes.
  Cycles(300);
  // A second take from the same source re-arms it and starts at the next tick, like the first.
  window_->RecordOn(At(0));
  window_->Scheduled();
  Cycles(400);
  window_->RecordOff(At(0));
  EXPECT_GT(At(0)->recorded_frames, 0);
  window_->Shutdown();
  const std::vector<std::string> files = Files("muxed_video_");
  ASSERT_EQ(files.size(), 1u) << "the second take continues the first file";
  // Two takes of about 400 ms each must decode to more than 10 pictures in all.
  EXPECT_GT(decoded_frame_count(files[0]), 10);
}

// The colour of the picture at `seconds` into a file, as red, green, blue averaged over the picture.
cv::Vec3i colour_at(const std::string& file, double seconds) {
  // scale=1:1 averages the picture down to one pixel, which ffmpeg writes as three rgb24 bytes and
  // od prints as decimals such as "0 255 0"; sscanf then reads them into red, green and blue.
  const std::string out = shell_text("ffmpeg -v error -ss " + std::to_string(seconds) + " -i '" + file +
                                "' -frames:v 1 -vf scale=1:1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1");
  // If ffmpeg gives no picture, sscanf reads nothing and the result stays -1, -1, -1, which fails
  // the callers' checks for more than 200.
  cv::Vec3i c(-1, -1, -1);
  std::sscanf(out.c_str(), "%d %d %d", &c[0], &c[1], &c[2]);
  return c;
}

TEST_F(RecordingGui, AStandingPictureIsRecordedAndAChangeAfterItReachesTheFile) {
  Open(StartSettings{});
  window_->show();
  window_->RecordOn(At(0));
  window_->Scheduled();
  Cycles(600);  // green, unchanged cycle after cycle
  // Slot 0 turns red between the two spans of frames.
  window_->SetSourceColour(0, RgbaColor{255, 0, 0, 255}, false);
  Cycles(600);
  window_->RecordOff(At(0));
  window_->Shutdown();
  const std::vector<std::string> files = Files("muxed_video_");
  ASSERT_EQ(files.size(), 1u);
  // 0.3 s lies inside the first 600 ms of green and 1.0 s inside the red span; thresholds of 200
  // and 60 leave room for encoding loss.
  const cv::Vec3i early = colour_at(files[0], 0.3), late = colour_at(files[0], 1.0);
  EXPECT_GT(early[1], 200) << early;
  EXPECT_LT(early[0], 60) << early;
  EXPECT_GT(late[0], 200) << late;
  EXPECT_LT(late[1], 60) << late;
}

TEST_F(RecordingGui, ResettingTheSourcesStopsTheRecordingAndFinishesItsFileFirst) {
  struct Case {
    const char* name;
    std::function<void(MyWin&)> reset;
  };
  // The same checks run for resetting all sources and for resetting one source.
  const Case cases[] = {
      {"Reset Cameras", [](MyWin& w) { w.ResetCameras(); }},
      {"Reset Camera", [](MyWin& w) { w.ResetCamera(w.Sources().At(0)); }},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE names the case in any failure message.
    SCOPED_TRACE(c.name);
    // Files left by the previous case are removed, since each case expects exactly one file.
    for (const std::string& f : Files("muxed_video_")) std::remove(f.c_str());
    Open(StartSettings{});
    window_->show();
    window_->RecordOn(At(0));
    window_->Scheduled();
    Cycles(400);
    // The reset comes while slot 0 is recording.
    c.reset(*window_);
    Cycles(50);  // the emptied slot is closed by the next cycle
    ASSERT_EQ(window_->Sources().Count(), 1);
    // The sum is 0 only when both flags are 0.
    EXPECT_EQ(At(0)->armed + At(0)->recording, 0);
    EXPECT_EQ(window_->RecordingSource(), nullptr);
    EXPECT_TRUE(window_->EncoderSnapshot(-1).empty()) << "no encoder left open and fed";
    const std::vector<std::string> files = Files("muxed_video_");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_GT(decoded_frame_count(files[0]), 5) << "finished and readable while the program goes on";
    // The window is deleted and window_ cleared before the next case's Open replaces it.
    delete window_;
    window_ = nullptr;
  }
}

TEST_F(RecordingGui, ResetRecordingStartsAFreshFileEvenWithinTheSameSecond) {
  Open(StartSettings{});
  window_->show();
  window_->RecordOn(At(0));
  window_->Scheduled();
  Cycles(300);
  // Called 300 ms into the take, usually within the same second as the first file's start, so the
  // second file must still get a name of its own.
  window_->ResetRecording();
  EXPECT_EQ(At(0)->armed, 1) << "the armed source stays armed";
  EXPECT_EQ(At(0)->recorded_frames, 0);
  // The next tick opens the second file for the source that stayed armed.
  window_->Scheduled();
  Cycles(300);
  window_->RecordOff(At(0));
  window_->Shutdown();
  const std::vector<std::string> files = Files("muxed_video_");
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& file : files) EXPECT_GT(decoded_frame_count(file), 0) << file;
}

TEST_F(RecordingGui, WithOneOutputStreamArmingAnotherSourceStopsTheFirst) {
  Open(StartSettings{}, {"blank://0,255,0,255", "blank://255,0,0,255"});
  // No show() here: only the flags are checked and no frames are drawn.
  window_->RecordOn(At(0));
  window_->Scheduled();
  // With the default settings, arming slot 1 disarms slot 0 at once; slot 0 stops recording at the
  // next tick.
  window_->RecordOn(At(1));
  EXPECT_EQ(At(0)->armed, 0);
  window_->Scheduled();
  EXPECT_EQ(At(0)->recording, 0);
  EXPECT_EQ(At(1)->recording, 1);
  EXPECT_EQ(window_->RecordingSource(), At(1));
}

TEST_F(RecordingGui, WithAnEncoderPerSourceTwoArmedSourcesRecordSideBySide) {
  StartSettings settings;
  // single_stream 0 gives each armed source its own encoder, so both start on one tick.
  settings.single_stream = 0;
  Open(settings, {"blank://0,255,0,255", "blank://255,0,0,255"});
  window_->show();
  window_->RecordOn(At(0));
  window_->RecordOn(At(1));
  window_->Scheduled();
  EXPECT_EQ(At(0)->recording, 1);
  EXPECT_EQ(At(1)->recording, 1);
  Cycles(300);
  window_->RecordOff(At(0));
  window_->RecordOff(At(1));
  window_->Shutdown();
  const std::vector<std::string> files = Files("muxed_video_");
  ASSERT_EQ(files.size(), 2u);
  // rfind with position 0 is a prefix test: the file names carry the slot number, 00 and 01.
  EXPECT_EQ(files[0].rfind("muxed_video_00_", 0), 0u) << files[0];
  EXPECT_EQ(files[1].rfind("muxed_video_01_", 0), 0u) << files[1];
}

TEST_F(RecordingGui, WhenTheRecordingFollowsTheDisplayItMovesWithItsCountAndOnlyTheShownSourceRecords) {
  StartSettings settings;
  settings.coupling_mode = 2;
  Open(settings, {"blank://0,255,0,255", "blank://255,0,0,255"});
  window_->show();
  window_->RecordOn(At(0));
  window_->Scheduled();
  Cycles(200);
  // The count so far, to compare with after the move.
  const long long counted = At(0)->recorded_frames;
  EXPECT_GT(counted, 0);
  // Showing slot 1 moves armed, started, recording and the frame count from slot 0 to slot 1.
  window_->DisplayCamera(1);
  EXPECT_EQ(At(0)->armed + At(0)->started + At(0)->recording, 0);
  EXPECT_EQ(At(1)->armed, 1);
  EXPECT_EQ(At(1)->started, 1);
  EXPECT_EQ(At(1)->recording, 1);
  EXPECT_EQ(At(1)->recorded_frames, counted);
  // An armed source that is not shown does not pass its triggers.
  EXPECT_EQ(At(0)->Triggers(true, false), 0);
  // Arming slot 0 by hand: Triggers still gives 0 until its second argument is true.
  At(0)->armed = 1;
  EXPECT_EQ(At(0)->Triggers(true, false), 0);
  EXPECT_EQ(At(0)->Triggers(true, true), 1);
  // Cleared again so the following cycles do not record slot 0.
  At(0)->armed = 0;
  Cycles(200);
  window_->RecordOff(At(1));
  window_->Shutdown();
  EXPECT_EQ(Files("muxed_video_").size(), 1u) << "the output stays open across the move";
}

TEST_F(RecordingGui, AnNdiOutputOpensNoEncoderAndHandsEveryFrameToTheSender) {
  Open(StartSettings{});
  window_->show();
  int sent = 0;
  cv::Vec4b colour;
  // Set before arming so every frame of the take reaches the counter; colour keeps the top-left
  // pixel of the last frame sent.
  window_->ndi_video_sender = [&](const cv::Mat& frame) {
    ++sent;
    colour = frame.at<cv::Vec4b>(0, 0);
  };
  window_->OutputPaths() = {OutputPath{"studio", "ndi://studio", true}};
  window_->RecordOn(At(0));
  window_->Scheduled();
  EXPECT_EQ(At(0)->recording, 1);
  EXPECT_EQ(window_->ndi_streaming.load(), 1);
  Cycles(200);
  window_->RecordOff(At(0));
  EXPECT_GT(sent, 5);
  // The frame sent holds the blank source's values in the order of its address: 0, 255, 0, 255.
  EXPECT_EQ(colour, cv::Vec4b(0, 255, 0, 255));
  // ResetRecording clears ndi_streaming.
  window_->ResetRecording();
  EXPECT_EQ(window_->ndi_streaming.load(), 0);
  window_->Shutdown();
  EXPECT_TRUE(Files("muxed_video_").empty()) << "no file is written for an NDI output";
}

TEST_F(RecordingGui, TheSpeedControlSetsThePictureRatioOfEveryEncoderAndArmingResetsIt) {
  StartSettings settings;
  settings.single_stream = 0;
  Open(settings, {"blank://0,255,0,255", "blank://255,0,0,255"});
  window_->show();
  window_->RecordOn(At(0));
  window_->RecordOn(At(1));
  window_->Scheduled();
  ASSERT_EQ(window_->EncoderSnapshot(-1).size(), 2u);
  // Choose(-4) sets picture_ratio -4 on each open encoder, not on one alone.
  window_->SpeedControl()->Choose(-4);
  for (const auto& muxer : window_->EncoderSnapshot(-1)) EXPECT_EQ(muxer->picture_ratio(), -4);
  window_->RecordOff(At(1));
  // Re-arming one source puts every encoder back to 1, as the loop over all of them checks.
  window_->RecordOn(At(1));
  for (const auto& muxer : window_->EncoderSnapshot(-1)) EXPECT_EQ(muxer->picture_ratio(), 1);
}

TEST_F(RecordingGui, TheOutputPictureIsAWindowOfTheFrameWhenCroppingAndTheMonitorShowsIt) {
  StartSettings settings;
  // 32 x 18 is half the 64 x 36 frame each way, so with crop_output the output picture is a window
  // of the frame.
  settings.output_width = 32;
  settings.output_height = 18;
  settings.crop_output = 1;
  Open(settings, {"blank://0,0,255,255"});
  window_->show();
  At(0)->Capture(0);
  // The left half of the source red, the right half blue: a window at x = 40 is all blue.
  window_->crop_output_x = 40;
  EXPECT_TRUE(window_->ToggleMonitor());
  ASSERT_NE(window_->Monitor(), nullptr);
  // Waits up to 20 x 50 ms for the monitor window to be mapped.
  for (int i = 0; i < 20 && !window_->Monitor()->shown(); ++i) Fl::wait(0.05);
  // A hand-made frame at the source size, 36 rows by 64 columns: columns 0 to 31 red, the rest
  // blue.
  cv::Mat frame(36, 64, CV_8UC4, cv::Scalar(0, 0, 255, 255));
  frame.colRange(0, 32).setTo(cv::Scalar(255, 0, 0, 255));
  window_->RecordOn(At(0));
  window_->Scheduled();
  // The frames are handed over here by hand, without frame cycles: the take of the sound clock too.
  if (PulseMixer* mixer = window_->Audio()->Mixer()) mixer->recording = 1;
  window_->FrameForMuxer(At(0), frame);
  // The monitor shows the cropped picture at the output size, 32 x 18.
  EXPECT_TRUE(window_->Monitor()->has_picture());
  EXPECT_EQ(window_->Monitor()->w(), 32);
  EXPECT_EQ(window_->Monitor()->h(), 18);
  usleep(200000);
  // x = 0 puts the window over the red left half; this is the last frame handed over.
  window_->crop_output_x = 0;
  window_->FrameForMuxer(At(0), frame);
  usleep(200000);
  window_->RecordOff(At(0));
  // ToggleMonitor returns false as it closes the monitor opened above.
  EXPECT_FALSE(window_->ToggleMonitor());
  window_->Shutdown();
  const std::vector<std::string> files = Files("muxed_video_");
  ASSERT_EQ(files.size(), 1u);
  // The last picture handed over (the left, red window) is what the file ends with.
  const std::string colour = shell_text("ffmpeg -v error -sseof -0.1 -i '" + files[0] +
                                   "' -frames:v 1 -vf scale=1:1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1");
  int r = 0, g = 0, b = 0;
  // All three values must be read, so an empty ffmpeg answer fails here rather than in the colour
  // checks.
  ASSERT_EQ(std::sscanf(colour.c_str(), "%d %d %d", &r, &g, &b), 3) << colour;
  EXPECT_GT(r, 200);
  EXPECT_LT(b, 60);
}

TEST_F(RecordingGui, AnOutputThatCannotOpenDisarmsTheSourceWithAMessage) {
  Open(StartSettings{});
  // The output path points into a folder that does not exist, so the file cannot be opened.
  window_->OutputPaths() = {OutputPath{"broken", "/nonexistent-folder/take", true}};
  window_->RecordOn(At(0));
  window_->Scheduled();
  EXPECT_EQ(At(0)->recording, 0);
  EXPECT_EQ(At(0)->armed, 0) << "no retry at every tick";
  // A second tick does not try again, because the source is no longer armed.
  window_->Scheduled();
  EXPECT_EQ(At(0)->recording, 0);
}

TEST_F(RecordingGui, OldFootageCountsAndNothingNewIsRecorded) {
  // Footage in two raw files, of 3 and 2 records.
  WriteFootage("single_stream.bin", 3);
  WriteFootage("main_02.bin", 2);
  StartSettings settings;
  settings.buffered = 1;
  settings.old = 1;
  Open(settings);
  // With buffered and old both set, the window counts the records it finds: 3 + 2 = 5.
  EXPECT_EQ(window_->recorded_frames, 5);
  // The thumbnail toggle does not start recording on top of old footage.
  window_->ToggleRecordingFromThumbnail(0);
  EXPECT_EQ(window_->Sources().At(0)->recording, 0);
}

TEST_F(RecordingGui, DumpFramesWritesEachRecordAsAPicture) {
  WriteFootage("single_stream.bin", 3);
  StartSettings settings;
  settings.buffered = 1;
  Open(settings);
  // DumpFrames returns the number of pictures written, one per record: 3.
  EXPECT_EQ(window_->DumpFrames(), 3);
  std::string made;
  // The dump folder is only known by its FrameDump_ prefix, so the current folder is searched; the
  // last match read is used.
  DIR* d = opendir(".");
  while (dirent* e = readdir(d))
    if (std::string(e->d_name).rfind("FrameDump_", 0) == 0) made = e->d_name;
  closedir(d);
  ASSERT_FALSE(made.empty());
  // Pictures are numbered from 0 with six digits, so the third record is frame_000002.png.
  const cv::Mat last = cv::imread(made + "/frame_000002.png");
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.at<cv::Vec3b>(1, 1), cv::Vec3b(255, 0, 0)) << "blue, in OpenCV's blue-green-red order";
}

TEST_F(RecordingGui, ForceEncodeTurnsTheRawFilesIntoAFileAndGivesThemBack) {
  // 30 records, one second at 30 per second.
  WriteFootage("single_stream.bin", 30);
  StartSettings settings;
  settings.buffered = 1;
  Open(settings);
  ASSERT_TRUE(window_->Encode());
  ASSERT_FALSE(window_->last_muxed.empty());
  const std::string file = window_->last_muxed.front();
  // ffprobe decodes the stream to count its frames and prints codec and count as one CSV line.
  const std::string frames = shell_text("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=nb_read_frames,codec_name -of csv=p=0 '" + file + "'");
  EXPECT_EQ(frames, "h264,30\n") << "every record became a picture";
  EXPECT_EQ(access("single_stream.bin", R_OK), 0) << "the footage keeps its name";
  // The raw file is not left under encode_video.bin after encoding.
  EXPECT_NE(access("encode_video.bin", F_OK), 0);
  EXPECT_EQ(window_->encoding, 0);
  // Without raw footage nothing is encoded and nothing is lost.
  unlink("single_stream.bin");
  EXPECT_FALSE(window_->Encode());
}

TEST_F(RecordingGui, TheTransitionChoiceIsKeptInItsFileUnlessTheCommandLineNamesOne) {
  {
    // The choice is saved before the window opens, so Open reads FADE TO BLACK from the file.
    std::FILE* f = std::fopen("transition.ini", "w");
    std::fputs("FADE TO BLACK\n", f);
    std::fclose(f);
  }
  Open(StartSettings{});
  EXPECT_EQ(window_->Transition().kind, kTransitionFadeToBlack);
  TransitionsWindow* choose = window_->ShowTransitions();
  ASSERT_NE(choose, nullptr);
  // Selecting a transition changes the window's choice and rewrites the file.
  choose->Select(kTransitionBlend);
  EXPECT_EQ(window_->Transition().kind, kTransitionBlend);
  EXPECT_EQ(shell_text("cat transition.ini"), "BLEND\n");
  choose->hide();
  delete window_;
  window_ = nullptr;
  StartSettings settings;
  // A transition named on the command line wins over BLEND, still saved in the file.
  settings.transition = "wipe_l2r";
  Open(settings);
  EXPECT_EQ(window_->Transition().kind, kTransitionWipeLeftToRight);
}

TEST_F(RecordingGui, ATimeLapseSourceWritesOnePicturePerInterval) {
  Open(StartSettings{});
  window_->show();
  Camera* c = window_->Sources().At(0);
  // 1.1 s of cycles at one picture every 0.25 s is about 4.4 intervals, so 4 to 6 pictures are
  // accepted to allow for timing.
  c->capture_interval = 0.25;
  // recording is set by hand, without RecordOn or a tick, so no encoder opens.
  c->recording = 1;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1100)) {
    window_->make_current();
    window_->draw();
    usleep(10000);
  }
  c->recording = 0;
  std::vector<std::string> pictures;
  DIR* d = opendir(".");
  while (dirent* e = readdir(d))
    if (std::string(e->d_name).rfind("frame_", 0) == 0) pictures.push_back(e->d_name);
  closedir(d);
  EXPECT_GE(pictures.size(), 4u);
  EXPECT_LE(pictures.size(), 6u);
  ASSERT_FALSE(pictures.empty());
  const cv::Mat first = cv::imread(pictures[0]);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.at<cv::Vec3b>(2, 2), cv::Vec3b(0, 255, 0)) << "the green source, in blue-green-red order";
  EXPECT_FALSE(std::ifstream("single_stream.bin").good()) << "no video is recorded meanwhile";
}

TEST_F(RecordingGui, TheElapsedRecordingTimeOfTheShownSourceIsInTheTexts) {
  Open(StartSettings{});
  window_->show();
  Camera* c = window_->Sources().At(0);
  // recording is set directly, as in the time-lapse test; the elapsed time is taken from the shown
  // source.
  c->recording = 1;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1300)) {
    window_->make_current();
    window_->draw();
    usleep(20000);
  }
  c->recording = 0;
  // 1.3 s of cycles count as 1 whole second.
  EXPECT_EQ(window_->RecordingElapsedSeconds(), 1);
  // %d expands to the elapsed time, 000:01 for one second.
  const ExpandedText text = expand_text("take %d", window_->TextContext());
  EXPECT_EQ(text.text, "take 000:01");
}

}  // namespace
