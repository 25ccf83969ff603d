// The New Source window in-process: creating from typed addresses, pop-up examples and builder
// windows; fields kept with a message when nothing can be made; editing the displayed source in place
// or by re-creating it; the Aliases window.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>  // OpenCV first: it must precede X11

#include "window_fixture.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Round_Button.H>

#include <fstream>
#include <linux/videodev2.h>
#include <cstring>

#include "app/thumbnail_panel.h"
#include "audio/audio_system.h"
#include "irc_peer.h"
#include "ngircd_server.h"
#include "sources/line_list.h"
#include "sources/v4l_device.h"
#include "sources/builder_windows.h"
#include "sources/camera.h"
#include "sources/new_source_layout.h"
#include "sources/new_source_window.h"
#include "sources/source_table.h"
#include "ui/my_slider.h"

namespace {

namespace L = new_source_layout;

// Builds a main window with camera probing, sound scanning and the settings file off, a 160x90
// preferred size and the given sources, then opens the New Source window in create mode and keeps
// it in ns_; the helpers read the source table's size, its last entry and the displayed entry.
class NewSourceGui : public WindowTest {
 protected:
  MyWin* Open(std::vector<std::string> sources) {
    StartSettings settings;
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.disregard_settings = 1;
    settings.preferred_width = 160;
    settings.preferred_height = 90;
    settings.sources = std::move(sources);
    window_ = new MyWin(800, 600, "Tavrik", settings, false);
    window_->end();
    window_->show();
    // A few event cycles let the main window map before the New Source window opens over it.
    for (int i = 0; i < 5; ++i) Fl::wait(0.01);
    window_->ShowNewSource(0);
    ns_ = window_->NewSource();
    return window_;
  }
  int Count() { return window_->Sources().Count(); }
  Camera* Last() { return window_->Sources().At(Count() - 1); }
  Camera* Shown() { return window_->Sources().At(window_->DisplayedSlot()); }
  // The alias defaults to empty, and the tests below then expect Create to pick a default such as
  // "Text".
  void Type(const std::string& address, const std::string& alias = "") {
    ns_->SetAddress(address);
    ns_->alias->value(alias.c_str());
  }
  NewSourceWindow* ns_ = nullptr;
};

TEST_F(NewSourceGui, TypedDynamicTextMakesASourceWithTextPixels) {
  Open({});
  Type("dynamic://hello");
  // A successful Create appends the source, hides the window and empties the address field.
  ASSERT_TRUE(ns_->Create());
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Last()->kind, SourceKind::DynamicText);
  EXPECT_EQ(Last()->alias, "Text");
  EXPECT_FALSE(ns_->shown());
  EXPECT_STREQ(ns_->address_field()->value(), "");
  // One draw cycle renders the text into the frame; channel 1 above 128 counts the bright text
  // pixels.
  window_->make_current();
  window_->draw();
  std::vector<cv::Mat> channels;
  cv::split(Last()->frame, channels);
  EXPECT_GT(cv::countNonZero(channels[1] > 128), 10) << "the text is drawn";
  EXPECT_EQ(window_->ThumbnailPanel()->groups.size() > 0, true);
}

TEST_F(NewSourceGui, EmptyAddressIsASolidSourceFromTheSliders) {
  Open({});
  const int values[4] = {10, 20, 30, 255};
  for (int i = 0; i < 4; ++i) ns_->sliders[i]->value(values[i]);
  Type("");
  ASSERT_TRUE(ns_->Create());
  EXPECT_EQ(Last()->original_path, "blank://10,20,30,255");
  EXPECT_EQ(Last()->alias, "Text");
}

TEST_F(NewSourceGui, BadFieldsKeepTheWindowWithAMessage) {
  Open({});
  // Non-numeric, negative and empty widths, a two-line alias and a refused split address: each
  // must fail, keep the window open with a message and leave the typed address in the field.
  struct Case {
    const char *address, *width, *height, *alias;
  } cases[] = {
      {"dynamic://x", "abc", "90", ""}, {"dynamic://x", "-1", "90", ""}, {"dynamic://x", "", "90", ""},
      {"dynamic://x", "160", "90", "two\nlines"}, {"split://20,20;a", "160", "90", ""},
  };
  for (const Case& c : cases) {
    // Show(0) reopens the window in create mode before each case.
    ns_->Show(0);
    Type(c.address, c.alias);
    ns_->width->value(c.width);
    ns_->height->value(c.height);
    EXPECT_FALSE(ns_->Create()) << c.width;
    EXPECT_TRUE(ns_->shown()) << c.width;
    EXPECT_FALSE(ns_->Message().empty()) << c.width;
    EXPECT_STREQ(ns_->address_field()->value(), c.address) << "the fields stay";
  }
  EXPECT_EQ(Count(), 0);
  // An address that does not open: the same, and the status message.
  ns_->width->value("160");
  // With valid sizes only the address can fail; a source that does not open also sets the main
  // window's status.
  Type("ndi://no such stream");
  EXPECT_FALSE(ns_->Create());
  EXPECT_EQ(window_->StatusMessage(), "Cannot Open Camera");
  EXPECT_TRUE(ns_->shown());
}

TEST_F(NewSourceGui, EveryMenuExampleAndBuilderMakesItsKind) {
  // The three aliased blank sources give the split builder below named sources to choose from.
  TempWorkDir files;
  std::ofstream("one.txt") << "alert";
  Open({"blank://0,0,255,255[alias=MyCamera1]", "blank://0,255,0,255[alias=MyCamera2]",
        "blank://255,0,0,255[alias=MyCamera3]"});
  // Every entry of the menu; without the HTML and 3-D libraries, a pseudo camera, the named files or an
  // NDI runtime, those sources show their address as text (or, for NDI streams, are refused).
  struct Expect {
    // The menu label, the kind the made source must have, and whether Create must succeed.
    const char* label;
    SourceKind kind;
    bool made;
  } kinds[] = {
      {"alert://text_filename:trigger_mode#:display_mode#:duration#:opaque#:audio_filename", SourceKind::Alert, true},
      {"all://", SourceKind::All, true},
      {"alternating://", SourceKind::Alternating, true},
      {"av://URL | filename", SourceKind::Media, true},
      {"blank://rr#,gg#,bb#,aa#", SourceKind::Blank, true},
      {"chroma://[(fact#)]alias", SourceKind::Chroma, true},
      {"clock://mil#:clock format#", SourceKind::Clock, true},
      {"desktop://", SourceKind::Desktop, true},
      {"dynamic://text", SourceKind::DynamicText, true},
      {"edge://[(fact#)]alias", SourceKind::Edge, true},
      {"html://URL[\\nCSS]", SourceKind::Text, true},
      {"html source://html source code", SourceKind::Text, true},
      {"http://URL[\\nCSS]", SourceKind::Text, true},
      {"https://URL[\\nCSS]", SourceKind::Text, true},
      {"ndi://stream", SourceKind::Capture, false},
      {"ndi_rgbx://stream", SourceKind::Capture, false},
      {"ndi_i420://stream", SourceKind::Text, true},
      {"osg://filename", SourceKind::Text, true},
      {"pipe://executable", SourceKind::Pipe, true},
      {"pseudo://alias", SourceKind::Text, true},
      {"sff://filename", SourceKind::Text, true},
      {"slideshow://[directory | filename]", SourceKind::Text, true},
      {"sourced://[(fact#)]alias", SourceKind::Sourced, true},
      {"split://[width,height;source alias1,source alias2,...]", SourceKind::Split, true},
      {"timer://start[,stop][:format#]", SourceKind::Timer, true},
      {"vector://filename", SourceKind::Vector, true},
      {"window://win#", SourceKind::Window, true},
  };
  for (const Expect& e : kinds) {
    int entry = -1;
    // Finds the menu entry by label; a missing label fails the assertion.
    for (int i = 0; i < L::kMenuCount; ++i)
      if (std::string(L::kMenu[i].label) == e.label) entry = i;
    ASSERT_GE(entry, 0) << e.label;
    ns_->Show(0);
    // The example fills the address; alias and sizes are reset to valid values so only the address
    // decides the outcome.
    ns_->MenuChosen(entry);
    ns_->alias->value("");
    ns_->width->value("160");
    ns_->height->value("90");
    const int before = Count();
    // On failure the window's message is printed to show why Create refused.
    EXPECT_EQ(ns_->Create(), e.made) << e.label << ": " << ns_->Message();
    // A refused entry must add nothing and leave a message.
    if (!e.made) {
      EXPECT_EQ(Count(), before) << e.label;
      EXPECT_FALSE(ns_->Message().empty()) << e.label;
      continue;
    }
    EXPECT_EQ(Last()->kind, e.kind) << e.label;
  }
  // The clock example's second line is a note: the clock reads its fields from the first.
  for (int i = 0; i < Count(); ++i) {
    if (window_->Sources().At(i)->kind == SourceKind::Clock) {
      // Only clock sources are checked; each must carry timer_format 1.
      EXPECT_EQ(window_->Sources().At(i)->timer_format, 1);
    }
  }

  // Builders: the timer window, the chat window (refusing letters in the port), the split window.
  ns_->Show(0);
  Type("");
  // A kind button pressed with an empty address opens its builder window rather than editing the
  // field.
  ns_->KindPressed("Clock / Timer");
  TimerSetupWindow* timer = ns_->TimerWindow();
  ASSERT_TRUE(timer->shown());
  timer->timer->setonly();
  timer->start->value("00:00:05:00");
  timer->Accept();
  EXPECT_STREQ(ns_->address_field()->value(), "timer://300,0:1");
  ASSERT_TRUE(ns_->Create());
  EXPECT_EQ(Last()->kind, SourceKind::Timer);

  ns_->Show(0);
  Type("");
  ns_->KindPressed("IRC");
  SpecifyIRCWindow* irc = ns_->IrcWindow();
  ASSERT_TRUE(irc->shown());
  irc->server->value("127.0.0.1");
  // "66x" has a letter, so Accept keeps the builder open and writes nothing to the address.
  irc->port->value("66x");
  irc->user->value("me");
  irc->Accept();
  EXPECT_TRUE(irc->shown()) << "letters in the port are refused in the window";
  EXPECT_STREQ(ns_->address_field()->value(), "");
  irc->hide();

  ns_->Show(0);
  Type("");
  ns_->KindPressed("Split");
  SourceSelectWindow* split = ns_->SplitWindow();
  ASSERT_TRUE(split->shown());
  // 2x2 grid from cell (0,0): Choose fills the current cell and moves on, so [blank], MyCamera1,
  // MyCamera1 fill three cells and the untouched fourth stays [blank].
  split->SetGrid(2, 2);
  split->MoveCursor(0, 0);
  split->Choose(0);  // "[blank]"
  split->Choose(1);  // the first source
  split->Choose(1);
  split->Accept();
  EXPECT_STREQ(ns_->address_field()->value(), "split://2,2;[blank],MyCamera1,MyCamera1,[blank]");
}

TEST_F(NewSourceGui, KindButtonsFillTheAddress) {
  Open({"blank://0,0,255,255[alias=S]"});
  // Replaces the file chooser: file requests return "" as if cancelled, folder requests return
  // /tmp.
  window_->ask_file = [](const char*, const char*, const char*, bool directory) {
    return std::string(directory ? "/tmp" : "");  // a cancelled file chooser; a chosen folder
  };
  Type("Cam");
  ns_->KindPressed("Green Key");
  EXPECT_STREQ(ns_->address_field()->value(), "chroma://Cam");
  EXPECT_FALSE(ns_->BlueKey());
  ns_->KindPressed("Blue Key");
  EXPECT_STREQ(ns_->address_field()->value(), "chroma://Cam") << "not twice";
  EXPECT_TRUE(ns_->BlueKey());
  ns_->KindPressed("Dynamic Text");
  EXPECT_FALSE(ns_->BlueKey()) << "another kind button clears the blue key";

  Type("");
  ns_->width->value("0.5");
  ns_->height->value("0.5");
  // With an empty address the displayed source S is copied under "Copy of S", and the fractional
  // sizes scale the 160x90 preferred size: 0.5 gives 80 and 45.
  ns_->KindPressed("Source Camera");
  EXPECT_STREQ(ns_->address_field()->value(), "sourced://S");
  EXPECT_STREQ(ns_->alias->value(), "Copy of S");
  EXPECT_STREQ(ns_->width->value(), "80");
  EXPECT_STREQ(ns_->height->value(), "45");

  Type("");
  ns_->KindPressed("Image File");
  EXPECT_STREQ(ns_->address_field()->value(), "") << "a cancelled chooser leaves the field";
  ns_->KindPressed("Dir Slideshow");
  EXPECT_STREQ(ns_->address_field()->value(), "slideshow:///tmp");
  Type("");
  ns_->KindPressed("All");
  EXPECT_STREQ(ns_->address_field()->value(), "all://");
  EXPECT_STREQ(ns_->alias->value(), "All");

  // A blue key made by "Blue Key" keys blue.
  ns_->Show(0);
  Type("S");
  ns_->KindPressed("Blue Key");
  ns_->width->value("160");
  ns_->height->value("90");
  ASSERT_TRUE(ns_->Create()) << ns_->Message();
  EXPECT_EQ(Last()->kind, SourceKind::Chroma);
  // chroma_color 1 is the blue key chosen by "Blue Key".
  EXPECT_EQ(Last()->chroma_color, 1);
}

TEST_F(NewSourceGui, EditingInPlaceOrByMakingItAnew) {
  Open({"plain words", "clock://0:1"});
  window_->DisplayCamera(0);
  Camera* text = Shown();
  // Show(1) opens edit mode on the displayed source: the button reads Accept, the Camera kind
  // button is hidden and the field holds the source's address.
  ns_->Show(1);
  EXPECT_TRUE(ns_->Editing());
  EXPECT_STREQ(ns_->create_button->label(), "Accept");
  EXPECT_FALSE(ns_->KindButton("Camera")->visible());
  EXPECT_TRUE(ns_->KindButton("Pipe")->visible());
  EXPECT_STREQ(ns_->address_field()->value(), "plain words");
  Type("other words", "");
  ns_->alias->value("");
  // For a text source AcceptEdit keeps the same Camera and only changes its original_path.
  ASSERT_TRUE(ns_->AcceptEdit());
  EXPECT_EQ(Shown(), text) << "a text source changes in place";
  EXPECT_EQ(text->original_path, "other words");

  // A clock edited to another clock is made anew at the end of the table and displayed.
  window_->DisplayCamera(1);
  Camera* clock = Shown();
  ns_->Show(1);
  Type("clock://1:2", "");
  // The clock is replaced: the count stays 2, the new Camera sits in slot 1 and is displayed.
  ASSERT_TRUE(ns_->AcceptEdit());
  ASSERT_EQ(Count(), 2);
  EXPECT_NE(Shown(), clock);
  EXPECT_EQ(Shown()->original_path, "clock://1:2");
  EXPECT_EQ(window_->DisplayedSlot(), 1);

  // An edit that cannot be made keeps the old source.
  Camera* kept = Shown();
  ns_->Show(1);
  Type("ndi://no such stream", "");
  // A failed edit leaves the table and the old Camera untouched and the window open; Show(0) then
  // restores create mode.
  EXPECT_FALSE(ns_->AcceptEdit());
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(window_->Sources().At(1), kept);
  EXPECT_TRUE(ns_->shown());
  ns_->Show(0);
  EXPECT_STREQ(ns_->create_button->label(), "Create");
  EXPECT_TRUE(ns_->KindButton("Camera")->visible());
}

TEST_F(NewSourceGui, EditSourceNeverShowsAChatPassword) {
  // Only the fourth line, the password, becomes eight asterisks; an empty password stays empty,
  // and text without line breaks is unchanged.
  EXPECT_EQ(mask_irc_password("irc://h\n6667\nme\nsecret\n#c"), "irc://h\n6667\nme\n********\n#c");
  EXPECT_EQ(mask_irc_password("irc://h\n6667\nme\n\n#c"), "irc://h\n6667\nme\n\n#c");
  EXPECT_EQ(mask_irc_password("plain"), "plain");
}

TEST_F(NewSourceGui, AliasesWindowRenamesTheDisplayedSource) {
  Open({"blank://1,2,3,255[alias=old]"});
  // Toggling opens the Aliases window filled with the displayed source's alias and marks it open
  // in the panel state; Accept renames the source and closes the window.
  window_->ToggleAliasWindow();
  AliasWindow* aliases = window_->Aliases();
  ASSERT_TRUE(aliases->shown());
  EXPECT_STREQ(aliases->alias->value(), "old");
  EXPECT_TRUE(window_->CurrentPanelState().aliases_open);
  aliases->alias->value("new name");
  aliases->Accept();
  EXPECT_FALSE(aliases->shown());
  EXPECT_EQ(Shown()->alias, "new name");
}

TEST_F(NewSourceGui, SpecifyIrcJoinsTheChannelAndDrawsWhatIsSaid) {
  NgircdServer server;
  std::string error;
  // Skips unless a local ngircd starts; the peer joins #show as "host", to see the viewer's JOIN
  // and to speak.
  if (!server.Start("", &error)) GTEST_SKIP() << "no chat server: " << error;
  IrcPeer peer;
  ASSERT_TRUE(peer.Start(work_->path(), server.port(), "", "host", "#show", &error)) << error;
  Open({});
  ns_->KindPressed("IRC");
  SpecifyIRCWindow* irc = ns_->IrcWindow();
  ASSERT_TRUE(irc->shown());
  irc->server->value("127.0.0.1");
  irc->port->value(std::to_string(server.port()).c_str());
  irc->user->value("viewer");
  irc->password->value("");
  irc->channel->value("#show");
  irc->Accept();
  ASSERT_FALSE(irc->shown());
  ASSERT_TRUE(ns_->Create()) << ns_->Message();
  ASSERT_TRUE(peer.WaitFor("JOIN viewer", 10000)) << peer.Seen();
  peer.Say("hello from the chat");
  Camera* chat = Last();
  bool drawn = false;
  // Up to 500 cycles of about 10 ms, drawing each time, until the chat's last line is the peer's
  // message prefixed by its nick.
  for (int i = 0; i < 500 && !drawn; ++i) {
    window_->make_current();
    window_->draw();
    const auto lines = chat->line_list->Copy();
    drawn = !lines.empty() && lines.back() == "host: hello from the chat";
    Fl::wait(0.01);
  }
  ASSERT_TRUE(drawn);
  window_->make_current();
  window_->draw();
  std::vector<cv::Mat> channels;
  cv::split(chat->frame, channels);
  EXPECT_GT(cv::countNonZero(channels[1] > 128), 20) << "the line is drawn";
}

// Two fake video devices: /dev/video2 with two formats, /dev/video5 with one.
int fake_v4l_ioctl(int fd, unsigned long request, void* argument) {
  // Keyed on the descriptor the fake open returns (2 or 5): QUERYCAP names the card and marks it a
  // capture device.
  if (request == VIDIOC_QUERYCAP) {
    auto* caps = static_cast<v4l2_capability*>(argument);
    std::memset(caps, 0, sizeof *caps);
    std::snprintf(reinterpret_cast<char*>(caps->card), sizeof caps->card, "%s", fd == 2 ? "Desk Cam" : "Side Cam");
    caps->capabilities = V4L2_CAP_VIDEO_CAPTURE;
    return 0;
  }
  if (request == VIDIOC_ENUM_FMT) {
    auto* f = static_cast<v4l2_fmtdesc*>(argument);
    // Descriptor 2 lists MJPG then YUYV and descriptor 5 lists only MJPG; an index past the count
    // fails with EINVAL, which ends the enumeration, and any other request fails the same way.
    const int count = fd == 2 ? 2 : 1;
    if (f->index >= static_cast<unsigned>(count)) {
      errno = EINVAL;
      return -1;
    }
    f->pixelformat = f->index == 0 ? v4l2_fourcc('M', 'J', 'P', 'G') : v4l2_fourcc('Y', 'U', 'Y', 'V');
    std::snprintf(reinterpret_cast<char*>(f->description), sizeof f->description, "%s",
                  f->index == 0 ? "Motion-JPEG" : "YUYV 4:2:2");
    return 0;
  }
  errno = EINVAL;
  return -1;
}

TEST_F(NewSourceGui, SelectCameraListsEachCardsFormats) {
  // The I/O hooks are swapped for fakes and restored straight after probing, before any assertion
  // can leave the test.
  V4lIo saved = v4l_io();
  v4l_io().open = [](const char* path, int) {
    const std::string p = path;
    if (p == "/dev/video2") return 2;
    if (p == "/dev/video5") return 5;
    errno = ENOENT;
    return -1;
  };
  v4l_io().ioctl = fake_v4l_ioctl;
  v4l_io().close = [](int) { return 0; };
  const std::vector<CameraChoice> cameras = probe_camera_choices();
  v4l_io() = saved;
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0].card, "Desk Cam");
  std::string chosen;
  auto* select = new SelectCameraWindow(cameras, [&](const std::string& a) { chosen = a; });
  EXPECT_STREQ(select->label(), "Select Camera");
  EXPECT_EQ(select->ButtonCount(), 3);
  select->Choose(0, 1);
  EXPECT_EQ(chosen, "camera:///dev/video2::V4L2:YUYV");
  Fl::wait(0.05);  // the window deletes itself once chosen
}

TEST_F(NewSourceGui, AudioAddressAddsASoundInput) {
  Open({});
  if (!window_->Audio() || !window_->Audio()->SoundServerReachable()) GTEST_SKIP() << "needs the sound server";
  const int before = window_->Audio()->CountMics();
  Type("audio://pipe_source", "Tone");
  ASSERT_TRUE(ns_->Create()) << ns_->Message();
  EXPECT_EQ(window_->Audio()->CountMics(), before + 1);
  EXPECT_EQ(Count(), 0) << "no video source is made";
}

}  // namespace
