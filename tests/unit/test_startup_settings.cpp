// Start-up helpers: the interface settings file, the palette, the main window size, number reading,
// the interface scale and the placard thumbnail encoding.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/main_window_size.h"
#include "app/placard.h"
#include "common/json_file.h"
#include "common/numbers.h"
#include "settings/gui_settings.h"
#include "ui/interface_scale.h"

namespace {

// Tests each start-up helper separately. read_gui_settings and gui_settings_text read and write
// the interface settings JSON. default_palette and palette_slot give the colour slots for dark and
// light modes, and main_window_size picks the window size from options, screen and title bar. The
// number parsers read a leading number, the interface scale is one process-wide value, and
// PlacardLink writes a line-based text stream. temp_file makes a unique file with mkstemp, closes
// it, rewrites it through an ofstream with the given text and returns its path. Each caller reads
// the file into a GuiSettings and then removes it.
std::string temp_file(const std::string& text) {
  char name[] = "/tmp/tavrik_json_XXXXXX";
  int fd = mkstemp(name);
  close(fd);
  std::ofstream(name) << text;
  return name;
}

TEST(GuiSettings, AppliesPresentKeysOfTheRightTypeOnly) {
  GuiSettings s;
  const std::string path = temp_file(R"({
	"hide status": 1,
	"retain audio": "yes",
	"button group side": 1,
	"initial thumbnail group x": 300,
	"use tooltips": 0,
	"color black": [10, 20, 30],
	"color white": [1, 2],
	"color cyan": "blue",
	"color yellow": [300, -5, 7],
	"PTZ Window Position": [5, 6, "x", 8],
	"font": "DejaVu Sans",
	"status color r": 9
})");
  // A return of 0 means the file was read and parsed.
  ASSERT_EQ(read_gui_settings(path, s), 0);
  std::remove(path.c_str());
  EXPECT_EQ(s.hide_status, 1);
  // Each key is applied only when its JSON type matches. Absent keys and wrongly typed keys both
  // leave the built-in default.
  EXPECT_EQ(s.retain_audio, 0);  // wrong type: unchanged
  EXPECT_EQ(s.button_group_side, 1);
  EXPECT_EQ(s.thumbnail_group_x, 300);
  // Keys missing from the file keep their default of -1.
  EXPECT_EQ(s.thumbnail_group_y, -1);
  EXPECT_EQ(s.use_tooltips, 0);
  // "color black" fills the background slot and "color white" fills the foreground slot.
  EXPECT_EQ(palette_slot(s.palette, kSlotBackground), (Rgb{10, 20, 30}));
  EXPECT_EQ(palette_slot(s.palette, kSlotForeground), (Rgb{255, 255, 255}));  // two numbers: unchanged
  // A string where three numbers are expected leaves the default cyan in place.
  EXPECT_EQ(palette_slot(s.palette, kSlotCyan), (Rgb{128, 128, 255}));
  // "color yellow" fills the highlight slot, and each channel is clamped to 0..255: 300 becomes
  // 255 and -5 becomes 0.
  EXPECT_EQ(palette_slot(s.palette, kSlotHighlight), (Rgb{255, 0, 7}));
  EXPECT_EQ(s.ptz_window_position, (std::vector<int>{5, 6, 0, 8}));  // a wrong-typed entry reads as 0
  EXPECT_EQ(s.font, "DejaVu Sans");
  EXPECT_EQ(s.status_color_r, 9);
  EXPECT_EQ(s.status_color_g, -1);
}

TEST(GuiSettings, WithoutColourKeysThePaletteOfTheModeStays) {
  for (bool light : {false, true}) {
    // The constructor's mode picks the starting palette, and a file without colour keys must leave
    // it equal to default_palette of that mode.
    GuiSettings s(light);
    const std::string path = temp_file(R"({"hide status": 0})");
    ASSERT_EQ(read_gui_settings(path, s), 0);
    std::remove(path.c_str());
    EXPECT_EQ(s.palette, default_palette(light));
  }
}

TEST(GuiSettings, UnparsableTextChangesNothingAndSaysWhere) {
  GuiSettings s;
  // The bare word oops is not valid JSON. The whole read therefore fails, and keys before the
  // error, such as "hide status", are not applied either.
  const std::string path = temp_file("{\"hide status\": 1, \"retain audio\": oops }");
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_gui_settings(path, s), -1);
  std::string err = testing::internal::GetCapturedStderr();
  std::remove(path.c_str());
  EXPECT_EQ(s.hide_status, 0);
  // The message on stderr starts with this prefix and continues with the text where parsing
  // stopped, which includes "oops".
  EXPECT_EQ(err.rfind("Error: JSON Error before: ", 0), 0u) << err;
  EXPECT_NE(err.find("oops"), std::string::npos) << err;
  // A missing file returns 1, which tells it apart from unparsable text (-1).
  EXPECT_EQ(read_gui_settings("/nonexistent/GUI_settings.json", s), 1);
}

// The written form, line by line: the keys in the file's order, the PTZ places as a list (empty
// without panels), colours as [r,g,b] and the face name escaped.
TEST(GuiSettings, TextHasTheWrittenFormAndReadsBack) {
  GuiSettings s;
  s.retain_cameras = 1;
  s.button_group_x = 12;
  s.video_out_y = 34;
  s.status_color_g = 7;
  palette_slot(s.palette, kSlotBackground) = Rgb{1, 2, 3};
  s.font = " My \"Quoted\" Face\\";
  const std::string expected =
      "{\n"
      "\t\"hide status\": 0,\n"
      "\t\"retain commands\": 0,\n"
      "\t\"retain cameras\": 1,\n"
      "\t\"retain audio\": 0,\n"
      "\t\"retain ptz\": 0,\n"
      "\t\"button group side\": 0,\n"
      "\t\"transparent interface\": 0,\n"
      "\t\"animate panels\": 0,\n"
      "\t\"exclude directories\": 0,\n"
      "\t\"use tooltips\": 1,\n"
      "\t\"initial button group x\": 12,\n"
      "\t\"initial button group y\": -1,\n"
      "\t\"initial thumbnail group x\": -1,\n"
      "\t\"initial thumbnail group y\": -1,\n"
      "\t\"initial audio thumbnail group x\": -1,\n"
      "\t\"initial audio thumbnail group y\": -1,\n"
      "\t\"initial current fps x\": -1,\n"
      "\t\"initial current fps y\": -1,\n"
      "\t\"initial video out x\": -1,\n"
      "\t\"initial video out y\": 34,\n"
      "\t\"PTZ Window Position\": [],\n"
      "\t\"status color r\": -1,\n"
      "\t\"status color g\": 7,\n"
      "\t\"status color b\": -1,\n"
      "\t\"color black\": [1,2,3],\n"
      "\t\"color white\": [255,255,255],\n"
      "\t\"color yellow\": [255,240,200],\n"
      "\t\"color gray\": [128,128,128],\n"
      "\t\"color dark gray\": [50,50,50],\n"
      "\t\"color red\": [200,0,0],\n"
      "\t\"color dark red\": [100,0,0],\n"
      "\t\"color blue\": [0,0,200],\n"
      "\t\"color dark blue\": [0,0,100],\n"
      "\t\"color cyan\": [128,128,255],\n"
      "\t\"font\": \" My \\\"Quoted\\\" Face\\\\\"\n"
      "}\n";
  EXPECT_EQ(gui_settings_text(s), expected);

  // A four-number PTZ position, including a negative entry, has to survive writing and reading
  // back unchanged.
  s.ptz_window_position = {10, 20, 310, -280};
  const std::string path = temp_file(gui_settings_text(s));
  GuiSettings back;
  ASSERT_EQ(read_gui_settings(path, back), 0);
  std::remove(path.c_str());
  EXPECT_EQ(back.retain_cameras, 1);
  EXPECT_EQ(back.button_group_x, 12);
  EXPECT_EQ(back.video_out_y, 34);
  EXPECT_EQ(back.ptz_window_position, s.ptz_window_position);
  EXPECT_EQ(back.status_color_r, -1);
  EXPECT_EQ(back.status_color_g, 7);
  EXPECT_EQ(back.palette, s.palette);
  EXPECT_EQ(back.font, s.font);
}

TEST(GuiSettings, ForgettingPanelPositionsSendsEveryPanelToItsBuiltInPlace) {
  GuiSettings s;
  s.button_group_x = s.button_group_y = s.thumbnail_group_x = s.thumbnail_group_y = 5;
  s.audio_group_x = s.audio_group_y = s.current_fps_x = s.current_fps_y = s.video_out_x = s.video_out_y = 6;
  s.ptz_window_position = {10, 20, 310, 20};
  s.retain_audio = 1;
  // Every panel coordinate and all four PTZ entries become -1, the value a fresh GuiSettings also
  // holds for unset places. Flags such as retain_audio are left alone.
  forget_panel_positions(s);
  for (int v : {s.button_group_x, s.button_group_y, s.thumbnail_group_x, s.thumbnail_group_y, s.audio_group_x,
                s.audio_group_y, s.current_fps_x, s.current_fps_y, s.video_out_x, s.video_out_y})
    EXPECT_EQ(v, -1);
  EXPECT_EQ(s.ptz_window_position, (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_EQ(s.retain_audio, 1) << "only places are forgotten";
}

TEST(Palette, LightModeSwapsBackgroundAndForeground) {
  Palette dark = default_palette(false), light = default_palette(true);
  EXPECT_EQ(palette_slot(dark, kSlotBackground), palette_slot(light, kSlotForeground));
  EXPECT_EQ(palette_slot(dark, kSlotForeground), palette_slot(light, kSlotBackground));
  // In light mode the highlight (255, 240, 200) becomes (0, 15, 55) and dark gray 50 becomes 205,
  // each channel taken from 255. Red is the same in both modes.
  EXPECT_EQ(palette_slot(dark, kSlotHighlight), (Rgb{255, 240, 200}));
  EXPECT_EQ(palette_slot(light, kSlotHighlight), (Rgb{0, 15, 55}));
  EXPECT_EQ(palette_slot(light, kSlotDarkGray), (Rgb{205, 205, 205}));
  EXPECT_EQ(palette_slot(dark, kSlotRed), palette_slot(light, kSlotRed));
}

struct SizeCase {
  int option_w, option_h, title_bar;
  int w, h;
};

TEST(MainWindowSize, ThresholdsAndTitleBar) {
  // On a 1920 x 1080 screen each side is chosen separately. A width below 960 falls back to the
  // screen width. A height below 540 falls back to the screen height minus half the title bar, so
  // 1080 - 64 / 2 = 1048. An accepted option height is used as given.
  const SizeCase cases[] = {
      {0, 0, 64, 1920, 1080 - 32}, {959, 0, 0, 1920, 1080},     {960, 539, 64, 960, 1048},
      {960, 540, 64, 960, 540},    {1280, 720, 30, 1280, 720},  {-5, -5, 0, 1920, 1080},
  };
  for (const SizeCase& c : cases) {
    WindowSize size = main_window_size(c.option_w, c.option_h, 1920, 1080, c.title_bar);
    EXPECT_EQ(size.w, c.w) << c.option_w;
    EXPECT_EQ(size.h, c.h) << c.option_h;
  }
}

// The screen is 1080 units high afterwards, whatever scale was in force before, so applying the
// automatic scale a second time changes nothing.
TEST(InterfaceScale, AutoScaleIsStable) {
  // The automatic scale is screen height / 1080, so 2160 gives 2.0. A height of 0 gives 1.0
  // instead of a division result.
  EXPECT_DOUBLE_EQ(auto_interface_scale(2160), 2.0);
  EXPECT_DOUBLE_EQ(auto_interface_scale(0), 1.0);
  for (double before : {1.0, 0.5, 1.5, 3.0}) {
    set_interface_scale(before);
    set_interface_scale(auto_interface_scale(1440));
    const double once = interface_scale();
    // 1440 / (4 / 3) = 1080, whatever scale was set before.
    EXPECT_DOUBLE_EQ(1440 / once, 1080.0) << "from " << before;
    set_interface_scale(auto_interface_scale(1440));
    EXPECT_DOUBLE_EQ(interface_scale(), once) << "from " << before;
  }
  // The scale is process-wide, so it is put back to 1.0 for later tests.
  set_interface_scale(1.0);
}

TEST(Numbers, ReadUpToTheFirstForeignCharacter) {
  struct {
    const char* text;
    int i;
    double d;
  } cases[] = {{"42", 42, 42},         {"  -7x", -7, -7},   {"3.75abc", 3, 3.75}, {"abc", 0, 0},
               {"", 0, 0},             {"+5", 5, 5},        {".5", 0, 0.5},       {"1e3", 1, 1000},
               {"99999999999", 2147483647, 99999999999.0}, {"-", 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(parse_int(c.text), c.i) << c.text;
    EXPECT_DOUBLE_EQ(parse_double(c.text), c.d) << c.text;
  }
  // Digits with surrounding spaces count as a whole number. Empty text, or any letter or other
  // character, does not.
  EXPECT_TRUE(is_whole_number("4"));
  EXPECT_TRUE(is_whole_number(" 12 "));
  EXPECT_FALSE(is_whole_number("/dev/video0"));
  EXPECT_FALSE(is_whole_number("4k"));
  EXPECT_FALSE(is_whole_number(""));
}

TEST(Placard, ThumbnailIsOneDecimalBytePerLine) {
  std::vector<uint8_t> pixels(kPlacardThumbBytes);
  // The cast keeps i * 7 modulo 256, and since 7 is odd, every 256 bytes run through all byte
  // values.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  char* buffer = nullptr;
  size_t size = 0;
  // open_memstream collects the output in memory; the test frees the buffer itself.
  FILE* out = open_memstream(&buffer, &size);
  PlacardLink link;
  link.Attach(out);
  // The newline inside the message splits it into two output lines.
  link.Line("Open camera:\nDesk");
  link.Thumbnail(pixels.data(), pixels.size());
  link.Quit();
  std::string text(buffer, size);
  free(buffer);

  std::vector<std::string> lines;
  size_t pos = 0, end;
  while ((end = text.find('\n', pos)) != std::string::npos) {
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  // The text must end with a newline, leaving no partial last line.
  ASSERT_EQ(pos, text.size());
  // Expected lines are the two message lines, the image header with the byte count, one decimal
  // line per byte, and quit.
  ASSERT_EQ(lines.size(), 2 + 1 + kPlacardThumbBytes + 1);
  EXPECT_EQ(lines[0], "Open camera:");
  EXPECT_EQ(lines[1], "Desk");
  EXPECT_EQ(lines[2], "image: 57600");
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_EQ(lines[3 + i], std::to_string(pixels[i])) << i;
  }
  EXPECT_EQ(lines.back(), "quit");
}

}  // namespace
