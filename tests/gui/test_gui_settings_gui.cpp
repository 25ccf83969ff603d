// The "GUI Settings" window over the real main window: its controls and places, Accept applying every
// setting and writing "GUI_settings.json" (read back by the next window), Cancel keeping the file and
// the choices, the font kept by an untouched list, and a file that cannot be written.
#include <gtest/gtest.h>

#include "app/thumbnail_panel.h"  // first: it brings OpenCV, which must precede X11

#include <FL/Fl.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/my_win.h"
#include "common/json_file.h"
#include "settings/gui_settings_window.h"
#include "ui/fl_palette.h"
#include "ui/main_menu.h"
#include "window_fixture.h"

namespace {

struct Pixel {
  int r, g, b;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GuiSettingsGui : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    // The palette, font 0 and the tooltips are the toolkit's, shared by every test: put back after.
    palette_ = palette_from_fltk();
    const char* face = Fl::get_font(FL_HELVETICA);
    face_ = face ? face : "";
    tooltips_ = Fl_Tooltip::enabled();
  }
  void TearDown() override {
    WindowTest::TearDown();
    if (face_.empty()) return;
    apply_palette_to_fltk(palette_);
    apply_interface_font(face_);
    Fl_Tooltip::enable(tooltips_);
  }

  // A main window of `sources` blank sources, reading "GUI_settings.json" of the test's folder.
  MyWin* Open(StartSettings settings = {}, int sources = 0) {
    settings.scan = 0;
    settings.audio_scan = 0;
    settings.preferred_width = 64;
    settings.preferred_height = 36;
    for (int i = 0; i < sources; ++i) settings.sources.push_back("blank://0,0,255,255");
    window_ = new MyWin(1000, 800, "Tavrik", settings, false);
    window_->end();
    window_->show();
    for (int i = 0; i < 10; ++i) Fl::wait(0.01);
    return window_;
  }
  void Close() {
    delete window_;
    window_ = nullptr;
  }
  GuiSettingsWindow* Dialog() {
    window_->ShowGuiSettings();
    Fl::wait(0.01);
    return window_->GuiSettingsDialog();
  }
  void Switch(const char* label, bool on) {
    Fl_Light_Button* b = Dialog()->Toggle(label);
    ASSERT_NE(b, nullptr) << label;
    b->value(on ? 1 : 0);
    b->do_callback();
  }
  // The colour chooser answers `rgb` for the button labelled `label`.
  void Choose(const char* label, Pixel rgb) {
    window_->ask_color = [this, rgb](const char* title, int& r, int& g, int& b, int&) {
      titles_.push_back(title);
      r = rgb.r;
      g = rgb.g;
      b = rgb.b;
    };
    Fl_Button* button = Dialog()->ColourButton(label);
    ASSERT_NE(button, nullptr) << label;
    button->do_callback();
  }
  void Accept() { Dialog()->AcceptButton()->do_callback(); }

  // Redraws the main window and reads its pixels back from the X server.
  std::vector<unsigned char> Capture() {
    wait_until_mapped(window_);
    Fl::wait(0.05);
    window_->make_current();
    window_->damage(FL_DAMAGE_ALL);  // the panels too, not only what changed
    window_->draw();
    XSync(fl_display, False);
    std::vector<unsigned char> pixels(static_cast<size_t>(window_->w() * window_->h() * 3));
    fl_read_image(pixels.data(), 0, 0, window_->w(), window_->h());
    return pixels;
  }
  Pixel At(const std::vector<unsigned char>& p, int x, int y) {
    const unsigned char* q = &p[static_cast<size_t>((y * window_->w() + x) * 3)];
    return {q[0], q[1], q[2]};
  }

  // A number of the written file (-1000 when absent).
  int FileInt(const char* key) {
    JsonDoc doc;
    if (read_json_file("GUI_settings.json", doc) != JsonReadStatus::Ok) return -1000;
    int v = -1000;
    json_get_int(doc.get(), key, v);
    return v;
  }
  Pixel FileColour(const char* key) {
    JsonDoc doc;
    if (read_json_file("GUI_settings.json", doc) != JsonReadStatus::Ok) return {-1, -1, -1};
    const cJSON* a = cJSON_GetObjectItemCaseSensitive(doc.get(), key);
    if (!cJSON_IsArray(a) || cJSON_GetArraySize(a) != 3) return {-1, -1, -1};
    return {cJSON_GetArrayItem(a, 0)->valueint, cJSON_GetArrayItem(a, 1)->valueint, cJSON_GetArrayItem(a, 2)->valueint};
  }
  std::string FileText(const char* key) {
    JsonDoc doc;
    std::string v = "(absent)";
    if (read_json_file("GUI_settings.json", doc) == JsonReadStatus::Ok) json_get_string(doc.get(), key, v);
    return v;
  }

  Palette palette_;
  std::string face_;
  int tooltips_ = 1;
  std::vector<std::string> titles_;
};

TEST_F(GuiSettingsGui, EveryControlStandsInItsPlace) {
  Open();
  GuiSettingsWindow* w = Dialog();
  EXPECT_STREQ(w->label(), "GUI Settings");
  EXPECT_EQ(w->x(), 400);
  EXPECT_EQ(w->y(), 100);
  EXPECT_EQ(w->w(), 320);
  EXPECT_EQ(w->h(), 728);
  const struct {
    const char* label;
    int y;
  } toggles[] = {{"Hide Status", 10},       {"Retain Commands", 32}, {"Retain Cameras", 54},
                 {"Retain Audio Devices", 76}, {"Retain PTZ", 98},   {"Retain All Panels", 120},
                 {"Animate Panels", 146},   {"Use Tooltips", 172},   {"Transparent Interface", 198},
                 {"Reverse Panels", 224}};
  for (const auto& t : toggles) {
    Fl_Light_Button* b = w->Toggle(t.label);
    ASSERT_NE(b, nullptr) << t.label;
    EXPECT_EQ(b->x(), 10) << t.label;
    EXPECT_EQ(b->y(), t.y) << t.label;
  }
  const char* colours[] = {"Status Color", "Gray Color",     "Red Color",  "Background Color", "Dark Gray Color",
                           "Dark Red Color", "Text Color",   "Blue Color", "Highlight Color",  "Dark Blue Color",
                           "Cyan Color"};
  const int colour_rows[] = {0, 4, 6, 1, 5, 7, 2, 8, 3, 9, 10};
  for (size_t i = 0; i < std::size(colours); ++i) {
    Fl_Button* b = w->ColourButton(colours[i]);
    ASSERT_NE(b, nullptr) << colours[i];
    EXPECT_EQ(b->x(), 10) << colours[i];
    EXPECT_EQ(b->y(), 250 + 22 * colour_rows[i]) << colours[i];
  }
  EXPECT_EQ(w->FontList()->x(), 10);
  EXPECT_EQ(w->FontList()->y(), 512);
  EXPECT_EQ(w->FontList()->w(), 300);
  EXPECT_EQ(w->FontList()->h(), 200);
  EXPECT_EQ(w->FontList()->textsize(), 9);
  for (Fl_Button* b : {w->AcceptButton(), w->CancelButton()}) {
    EXPECT_EQ(b->x(), 180);
    EXPECT_EQ(b->w(), 60);
    EXPECT_EQ(b->h(), 20);
  }
  EXPECT_EQ(w->AcceptButton()->y(), 10);
  EXPECT_EQ(w->CancelButton()->y(), 32);
}

// Each on/off button reaches its own setting and its own key of the file.
TEST_F(GuiSettingsGui, EachSwitchReachesItsSettingAndItsKey) {
  Open();
  const struct {
    const char* label;
    int GuiSettings::*field;
    const char* key;
  } rows[] = {
      {"Hide Status", &GuiSettings::hide_status, "hide status"},
      {"Retain Commands", &GuiSettings::retain_commands, "retain commands"},
      {"Retain Cameras", &GuiSettings::retain_cameras, "retain cameras"},
      {"Retain Audio Devices", &GuiSettings::retain_audio, "retain audio"},
      {"Retain PTZ", &GuiSettings::retain_ptz, "retain ptz"},
      {"Animate Panels", &GuiSettings::animate_panels, "animate panels"},
      {"Use Tooltips", &GuiSettings::use_tooltips, "use tooltips"},
      {"Transparent Interface", &GuiSettings::transparent_interface, "transparent interface"},
      {"Reverse Panels", &GuiSettings::button_group_side, "button group side"},
  };
  for (const auto& row : rows) {
    const int before = window_->Gui().*row.field;
    ASSERT_EQ(Dialog()->Toggle(row.label)->value() != 0, before != 0) << row.label << ": shows the main window's";
    Switch(row.label, before == 0);
    Accept();
    EXPECT_EQ(window_->Gui().*row.field, before ? 0 : 1) << row.label;
    EXPECT_EQ(FileInt(row.key), before ? 0 : 1) << row.label;
    // Nothing else changed with it.
    for (const auto& other : rows) {
      if (&other == &row) continue;
      EXPECT_EQ(FileInt(other.key), window_->Gui().*other.field) << row.label << " / " << other.key;
    }
    if (row.field == &GuiSettings::use_tooltips) {
      EXPECT_EQ(Fl_Tooltip::enabled(), before ? 0 : 1);
    }
  }
}

TEST_F(GuiSettingsGui, RetainAllPanelsWritesFourOnesAndNoPtzPlaces) {
  Open();
  Switch("Retain All Panels", true);
  Accept();
  EXPECT_FALSE(window_->GuiSettingsDialog()->visible()) << "Accept hides the window";
  for (const char* key : {"retain commands", "retain cameras", "retain audio", "retain ptz"})
    EXPECT_EQ(FileInt(key), 1) << key;
  EXPECT_EQ(window_->Gui().retain_audio, 1);
  EXPECT_EQ(window_->Gui().retain_ptz, 1);
  const std::string text = file_text("GUI_settings.json");
  EXPECT_NE(text.find("\n\t\"PTZ Window Position\": [],\n"), std::string::npos) << text;
  // Shown again, "Retain All Panels" starts off; the four show what the main window now has.
  GuiSettingsWindow* w = Dialog();
  EXPECT_EQ(w->Toggle("Retain All Panels")->value(), 0);
  EXPECT_EQ(w->Toggle("Retain PTZ")->value(), 1);
}

// The chosen colours go into their slots, the main window is drawn with them, and the file has them
// as the slots hold them; black shows as black on its button.
TEST_F(GuiSettingsGui, AcceptedColoursAreDrawnAndWritten) {
  Open();
  const struct {
    const char* label;
    int slot;
    const char* key;
    Pixel rgb;
  } rows[] = {
      {"Background Color", kSlotBackground, "color black", {10, 20, 30}},
      {"Text Color", kSlotForeground, "color white", {240, 230, 220}},
      {"Highlight Color", kSlotHighlight, "color yellow", {1, 2, 3}},
      {"Gray Color", kSlotGray, "color gray", {100, 101, 102}},
      {"Dark Gray Color", kSlotDarkGray, "color dark gray", {40, 41, 42}},
      {"Red Color", kSlotRed, "color red", {210, 5, 6}},
      {"Dark Red Color", kSlotDarkRed, "color dark red", {0, 0, 0}},
      {"Blue Color", kSlotBlue, "color blue", {7, 8, 190}},
      {"Dark Blue Color", kSlotDarkBlue, "color dark blue", {9, 10, 90}},
      {"Cyan Color", kSlotCyan, "color cyan", {120, 200, 250}},
  };
  for (const auto& row : rows) {
    titles_.clear();
    Choose(row.label, row.rgb);
    ASSERT_EQ(titles_, std::vector<std::string>{row.label}) << "the chooser is titled with the button's label";
    const Fl_Color shown = Dialog()->ColourButton(row.label)->color();
    if (row.rgb == Pixel{0, 0, 0}) EXPECT_EQ(shown, FL_BLACK) << row.label;
    else EXPECT_EQ(shown, fl_rgb_color(row.rgb.r, row.rgb.g, row.rgb.b)) << row.label;
  }
  uchar r, g, b;
  Fl::get_color(kSlotBackground, r, g, b);
  EXPECT_EQ((Pixel{r, g, b}), (Pixel{0, 0, 0})) << "the window's own copy until Accept";
  Accept();
  for (const auto& row : rows) {
    Fl::get_color(static_cast<Fl_Color>(row.slot), r, g, b);
    EXPECT_EQ((Pixel{r, g, b}), row.rgb) << row.label;
    EXPECT_EQ(FileColour(row.key), row.rgb) << row.key;
  }
  EXPECT_EQ(At(Capture(), 3, window_->h() - 3), (Pixel{10, 20, 30})) << "the background as drawn";
}

TEST_F(GuiSettingsGui, CancelLeavesTheFileAndKeepsTheChoicesForNextTime) {
  Open();
  Accept();
  const std::string before = file_text("GUI_settings.json");
  ASSERT_FALSE(before.empty());
  Switch("Hide Status", true);
  Choose("Background Color", {50, 60, 70});
  Dialog()->CancelButton()->do_callback();
  EXPECT_FALSE(window_->GuiSettingsDialog()->visible());
  EXPECT_EQ(file_text("GUI_settings.json"), before) << "byte for byte";
  EXPECT_EQ(window_->Gui().hide_status, 0);
  uchar r, g, b;
  Fl::get_color(kSlotBackground, r, g, b);
  EXPECT_EQ((Pixel{r, g, b}), (Pixel{0, 0, 0}));

  // Shown again, the choices are still there, and Accept then applies them.
  GuiSettingsWindow* w = Dialog();
  EXPECT_EQ(w->Toggle("Hide Status")->value(), 1);
  EXPECT_EQ(w->ColourButton("Background Color")->color(), fl_rgb_color(50, 60, 70));
  Accept();
  EXPECT_EQ(window_->Gui().hide_status, 1);
  EXPECT_EQ(FileColour("color black"), (Pixel{50, 60, 70}));
}

// The status colour is the main window's own: chosen, it holds at once, and the file takes it on Accept.
TEST_F(GuiSettingsGui, StatusColourChangesTheMainWindowAtOnce) {
  Open();
  EXPECT_EQ(Dialog()->ColourButton("Status Color")->color(), fl_rgb_color(255, 255, 255))
      << "unset: the text colour it is drawn in";
  Choose("Status Color", {1, 200, 3});
  Dialog()->CancelButton()->do_callback();
  EXPECT_EQ(window_->Gui().status_color_r, 1);
  EXPECT_EQ(window_->Gui().status_color_g, 200);
  EXPECT_EQ(window_->Gui().status_color_b, 3);
  Accept();
  EXPECT_EQ(FileInt("status color r"), 1);
  EXPECT_EQ(FileInt("status color g"), 200);
  EXPECT_EQ(FileInt("status color b"), 3);
}

// An Accept that touches nothing keeps the interface font, whether or not another font of the list
// has the same face.
TEST_F(GuiSettingsGui, UntouchedFontListKeepsTheFont) {
  Fl::set_fonts(nullptr);
  const std::string listed = Fl::get_font(FL_TIMES_BOLD);  // font 9: a line far from the first
  for (const std::string& face : {std::string(" sans"), listed}) {
    std::remove("GUI_settings.json");  // the font of the earlier case would be read at the start
    apply_interface_font(face);
    Open();
    GuiSettingsWindow* w = Dialog();
    EXPECT_EQ(w->SelectedFace(), face);
    if (face == listed) {
      EXPECT_GT(w->FontList()->value(), 1) << "its own line, not the first";
    }
    Accept();
    EXPECT_EQ(std::string(Fl::get_font(FL_HELVETICA)), face);
    EXPECT_EQ(FileText("font"), face);
    Close();
  }
}

TEST_F(GuiSettingsGui, ChosenFontBecomesTheInterfaceFont) {
  Open();
  Fl_Hold_Browser* list = Dialog()->FontList();
  int line = 0;
  for (int i = 1; i <= list->size() && !line; ++i)
    if (std::string(Fl::get_font(FL_COURIER)) == Fl::get_font(static_cast<Fl_Font>(
                                                      reinterpret_cast<intptr_t>(list->data(i)))))
      line = i;
  ASSERT_GT(line, 0) << "the mono face is listed";
  list->value(line);
  list->do_callback();
  Accept();
  EXPECT_STREQ(Fl::get_font(FL_HELVETICA), Fl::get_font(FL_COURIER));
  EXPECT_EQ(window_->Gui().font, Fl::get_font(FL_COURIER));
}

TEST_F(GuiSettingsGui, QuotedFaceNameReturnsAtTheNextStart) {
  const std::string face = " Tavrik \"Test\" Face \\ 2";
  apply_interface_font(face);
  Open();
  Choose("Cyan Color", {11, 22, 33});
  Accept();
  Close();
  const std::string text = file_text("GUI_settings.json");
  EXPECT_NE(text.find("\t\"font\": \" Tavrik \\\"Test\\\" Face \\\\ 2\"\n}\n"), std::string::npos) << text;
  // The next start reads it back.
  apply_interface_font(" sans");
  apply_palette_to_fltk(default_palette(false));
  Open();
  EXPECT_EQ(std::string(Fl::get_font(FL_HELVETICA)), face);
  EXPECT_EQ(palette_slot(window_->Gui().palette, kSlotCyan), (Rgb{11, 22, 33}));
  uchar r, g, b;
  Fl::get_color(kSlotCyan, r, g, b);
  EXPECT_EQ((Pixel{r, g, b}), (Pixel{11, 22, 33}));
}

TEST_F(GuiSettingsGui, UnwritableFileIsReportedAndTheSettingsHoldAnyway) {
  Open();
  // A folder where the file should be: the new file cannot take its place.
  ASSERT_EQ(mkdir("GUI_settings.json", 0755), 0);
  Switch("Hide Status", true);
  Choose("Background Color", {5, 6, 7});
  testing::internal::CaptureStderr();
  Accept();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
  EXPECT_NE(err.find("GUI_settings.json"), std::string::npos) << err;
  EXPECT_EQ(window_->Gui().hide_status, 1);
  uchar r, g, b;
  Fl::get_color(kSlotBackground, r, g, b);
  EXPECT_EQ((Pixel{r, g, b}), (Pixel{5, 6, 7}));
  EXPECT_FALSE(window_->GuiSettingsDialog()->visible());
}

// The transparent interface holds as soon as it is switched, and stays when the window is cancelled.
TEST_F(GuiSettingsGui, TransparentInterfaceAppliesAtOnce) {
  StartSettings settings;
  settings.retain_commands = 1;
  Open(settings);
  const int x = window_->w() - 5, y = window_->h() - 5;  // the command panel, below its buttons
  ASSERT_TRUE(window_->CommandPanel()->visible());
  EXPECT_EQ(At(Capture(), x, y), (Pixel{50, 50, 50})) << "the panel's own background";
  Switch("Transparent Interface", true);
  Dialog()->CancelButton()->do_callback();
  EXPECT_EQ(window_->Gui().transparent_interface, 1);
  EXPECT_EQ(At(Capture(), x, y), (Pixel{0, 0, 0})) << "the window's background through the panel";
}

// "Reverse Panels" puts the command panel at the left and the source panel at the right, and the
// places remembered for the old sides are forgotten.
TEST_F(GuiSettingsGui, ReversePanelsChangesSidesAndForgetsPlaces) {
  std::ofstream("GUI_settings.json") << "{\"initial button group x\": 300, \"initial button group y\": 40,"
                                        " \"initial thumbnail group x\": 400, \"initial thumbnail group y\": 50,"
                                        " \"initial audio thumbnail group x\": 30, \"initial audio thumbnail group y\": 300,"
                                        " \"initial video out x\": 7, \"initial video out y\": 8}";
  StartSettings settings;
  settings.retain_commands = 1;
  Open(settings, 1);
  ASSERT_EQ(window_->CommandPanel()->x(), 300);
  ASSERT_EQ(window_->ThumbnailPanel()->x(), 400);
  Switch("Reverse Panels", true);
  EXPECT_EQ(window_->Gui().button_group_x, -1) << "forgotten when switched";
  EXPECT_EQ(window_->Gui().video_out_y, -1);
  Accept();
  EXPECT_EQ(window_->CommandPanel()->x(), 0);
  EXPECT_EQ(window_->CommandPanel()->y(), 0);
  EXPECT_EQ(window_->ThumbnailPanel()->x(), window_->w() - kThumbPanelWidth);
  EXPECT_EQ(window_->ThumbnailPanel()->y(), 45);
  EXPECT_EQ(FileInt("button group side"), 1);
  for (const char* key : {"initial button group x", "initial button group y", "initial thumbnail group x",
                          "initial thumbnail group y", "initial audio thumbnail group x",
                          "initial audio thumbnail group y", "initial video out x", "initial video out y"})
    EXPECT_EQ(FileInt(key), -1) << key;
  Close();
  // The next start puts the panels on the reversed sides.
  Open(settings, 1);
  EXPECT_EQ(window_->CommandPanel()->x(), 0);
  EXPECT_EQ(window_->ThumbnailPanel()->x(), window_->w() - kThumbPanelWidth);
}

// A panel the operator moved is written where it stands and comes back there at the next start; the
// others keep their built-in places.
TEST_F(GuiSettingsGui, MovedPanelReturnsToItsPlace) {
  StartSettings settings;
  settings.retain_commands = 1;
  Open(settings, 1);
  window_->CommandPanel()->position(310, 120);
  Accept();
  EXPECT_EQ(FileInt("initial button group x"), 310);
  EXPECT_EQ(FileInt("initial button group y"), 120);
  EXPECT_EQ(FileInt("initial thumbnail group x"), -1);
  EXPECT_EQ(FileInt("initial audio thumbnail group x"), -1);
  Close();
  Open(settings, 1);
  EXPECT_EQ(window_->CommandPanel()->x(), 310);
  EXPECT_EQ(window_->CommandPanel()->y(), 120);
  EXPECT_EQ(window_->ThumbnailPanel()->x(), 0);
}

}  // namespace
