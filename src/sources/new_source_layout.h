// The New Source window as one table: its fields, its source-kind buttons and the address pop-up menu.
// The window is built from it and the tests read it.
#pragma once

namespace new_source_layout {

// The window opens at screen position (370, 320) in design units. It is always 700 high; only its
// width changes between modes.
constexpr int kX = 370, kY = 320, kWindowHeight = 700;
// Layout picks the width by mode. The kind-button column hangs from the right edge, so at 690 it
// starts at 690 - (116 + 8) = 566. At 590 it starts at 466, just clear of the address field, which
// ends at 70 + 390 = 460.
constexpr int kCreateWidth = 690, kEditWidth = 590;

// One widget's design rectangle, label and tooltip, turned into a widget by the window's field
// template. The swatches and the message box use empty label and tooltip strings.
struct Field {
  const char* label;
  int x, y, w, h;
  const char* tooltip;
};

// In window coordinates. The sliders run from 0 to 255.
constexpr Field kAddress{"Source:", 70, 10, 390, 150,
                         "Source schemes are specified here. A single digit can be used to specify a camera "
                         "number. If the text is not recognized as either one of the schemes or a single digit, "
                         "it becoames a text source. Leaving this blank and selecting 'Create' will make a blank "
                         "source."};
// One line high, directly under the 150-high address field (10 + 150 = 160, so a 10-unit gap).
constexpr Field kAlias{"Alias:", 70, 170, 390, 25,
                       "An alias for the source. The alias takes the place of the source path, and should be "
                       "unique and easily readible."};
// Width, height and font size share the row at y 205, read back as whole numbers by entry_number.
constexpr Field kWidth{"Width:", 70, 205, 100, 25, "The width resolution of the source."};
constexpr Field kHeight{"Height:", 230, 205, 90, 25, "The height resolution of the source."};
constexpr Field kFontSize{"Font Size:", 410, 205, 50, 25, "The font size for text-based sources."};

// Only the vertical position varies per slider; x, width and height are the shared kSlider
// constants. `value` is the starting position and the design default.
struct Slider {
  const char* label;
  int y;
  int value;
  const char* tooltip;
};
// The sliders end at 100 + 260 = 360, leaving room for the swatches at x 370.
constexpr int kSliderX = 100, kSliderW = 260, kSliderH = 18;
// The order is relied on by index: 0 to 3 are background red, green, blue and alpha, and 4 to 7
// are text red, green, blue and alpha. UpdateSwatches reads 0 to 2 and 4 to 6, CreateFromFields
// and AcceptEdit read all eight in this order, and Show writes them in this order. A new source
// therefore defaults to a transparent black background and opaque white text.
constexpr Slider kSliders[8] = {
    {"Red", 242, 0, "The red value for the background of the source, if applicable."},
    {"Green", 262, 0, "The green value for the background of the source, if applicable."},
    {"Blue", 282, 0, "The blue value for the background of the source, if applicable."},
    {"Alpha", 302, 0, "The alpha value for the background of the source, if applicable."},
    {"Text Red", 324, 255, "The red value for the text appearing in the source, if applicable."},
    {"Text Green", 344, 255, "The green value for the text appearing in the source, if applicable."},
    {"Text Blue", 364, 255, "The blue value for the text appearing in the source, if applicable."},
    {"Text Alpha", 384, 255, "The alpha value for the text appearing in the source, if applicable."},
};
// The background swatch spans y 240 to 315, beside the four background sliders (y 242 to 320). The
// text swatch beside it starts at 322, next to the text sliders.
constexpr Field kBackgroundSwatch{"", 370, 240, 75, 75, ""};
constexpr Field kTextSwatch{"", 370, 322, 75, 75, ""};
// The font list fills the band from y 420 to 620. Its label sits above it (FL_ALIGN_TOP_LEFT in
// the window).
constexpr Field kFont{"Font", 70, 420, 390, 200, "The font for text appearing in the source, if applicable."};
// The message line sits just below the font list, between it and the buttons. It stays empty until
// Say puts an error or notice there.
constexpr Field kMessage{"", 10, 625, 460, 30, ""};
// Create and Cancel sit at y 662; 662 + 25 = 687 fits in the 700-high window. In edit mode the
// Create button is relabelled "Accept".
constexpr Field kCreate{"Create", 70, 662, 100, 25, "Creates a new source based on specified values in this dialog."};
constexpr Field kCancel{"Cancel", 360, 662, 100, 25, "Closes the dialog without creating a new source."};

// One value per kind button, in table order. KindPressed switches on these; several share one
// branch there, for example every file chooser.
enum class KindAction {
  Camera, Audio, BoxSelect, WindowSelect, DesktopSelect, ImageFile, AvFile, VectorFile, Http, Html, Ndi, Irc,
  SourceCamera, EdgeDetect, GreenKey, BlueKey, Alternating, All, Split, Pipe, FrameFile, ClockTimer,
  DynamicText, Alert, Slideshow, DirSlideshow, Osg, PseudoCamera, PluginCamera
};
// What a button needs to be offered at all.
enum class Needs { Nothing, HtmlRenderer, NdiRuntime, SceneLibrary, PseudoCamera, PluginCameras };

// One row of the kind column. `when_editing` and `needs` decide in Layout whether it is shown; the
// other fields drive KindPressed.
struct KindButton {
  const char* label;
  const char* tooltip;
  KindAction action;
  const char* scheme;         // put in front of the field's text (or set), when the button has one
  const char* chooser_title;  // the file chooser an empty field opens, when the button has one
  // The file filter handed to the chooser together with chooser_title. It is null exactly where
  // chooser_title is null.
  const char* pattern;
  bool when_editing;          // shown by Edit Source
  Needs needs;
};

// The column of source-kind buttons at the window's right edge, top to bottom.
constexpr int kKindWidth = 116, kKindHeight = 21, kKindStep = 23, kKindTop = 8, kKindMargin = 8;
// The kind labels are drawn smaller than the fields' labels, so 29 names fit a 21-high button.
constexpr int kKindLabelSize = 12;
constexpr KindButton kKindButtons[] = {
    {"Camera", "Create a new source from one of the others.", KindAction::Camera, "camera://", nullptr, nullptr,
     false, Needs::Nothing},
    {"Audio", "Create a new audio source.", KindAction::Audio, "audio://", nullptr, nullptr, false, Needs::Nothing},
    {"Box Select", "Use a mouse-drag rubberband select to create a new source from a portion of the screen.",
     KindAction::BoxSelect, nullptr, nullptr, nullptr, false, Needs::Nothing},
    {"Window Select", "Create a new source from an existing window.", KindAction::WindowSelect, nullptr, nullptr,
     nullptr, false, Needs::Nothing},
    {"Desktop Select", "Create a new source from the desktop.", KindAction::DesktopSelect, "desktop://", nullptr,
     nullptr, false, Needs::Nothing},
    {"Image File", "Create a new source from an image file.", KindAction::ImageFile, "image://",
     "Select an image file", "*.{png,jpg,jpeg,webp,tiff,tif,bmp}", false, Needs::Nothing},
    {"AV File", "Create a new source from an audio/video file.", KindAction::AvFile, "av://", "Select an A/V file",
     "*.*", false, Needs::Nothing},
    {"Vector File", "Create a new source from a vector graphics file.", KindAction::VectorFile, "vector://",
     "Select a vector file", "*.svg", true, Needs::Nothing},
    {"HTTP", "Create a new source a URL.", KindAction::Http, "html://", nullptr, nullptr, false, Needs::HtmlRenderer},
    {"HTML", "Create a new source from HTML specified in this dialog.", KindAction::Html, "html source://", nullptr,
     nullptr, false, Needs::HtmlRenderer},
    {"NDI", "Create a new source from a NDI stream on the network.", KindAction::Ndi, "ndi://", nullptr, nullptr,
     true, Needs::NdiRuntime},
    {"IRC", "Create a new source from an IRC stream on the network.", KindAction::Irc, "irc://", nullptr, nullptr,
     true, Needs::Nothing},
    {"Source Camera", "Create a new source linked to the currently displayed source.", KindAction::SourceCamera,
     "sourced://", nullptr, nullptr, false, Needs::Nothing},
    {"Edge Detect", "Create a new source from one of the others and highlight found edges.", KindAction::EdgeDetect,
     "edge://", nullptr, nullptr, false, Needs::Nothing},
    {"Green Key", "Create a new source from one of the others and mask the green content.", KindAction::GreenKey,
     "chroma://", nullptr, nullptr, false, Needs::Nothing},
    {"Blue Key", "Create a new source from one of the others and mask the blue content.", KindAction::BlueKey,
     "chroma://", nullptr, nullptr, false, Needs::Nothing},
    {"Alternating", "Create a new source from all of the others and slowly alternate between them.",
     KindAction::Alternating, "alternating://", nullptr, nullptr, false, Needs::Nothing},
    {"All", "Create a new source from all of the others and arrange them on a split screen.", KindAction::All,
     "all://", nullptr, nullptr, false, Needs::Nothing},
    {"Split",
     "Create a new source on a split screen allowing selection of number of splits and sources within each.",
     KindAction::Split, nullptr, nullptr, nullptr, true, Needs::Nothing},
    {"Pipe", "Create a new source by collecting text arriving from a pipe of another program.", KindAction::Pipe,
     "pipe://", "Select a file to execute", "*", true, Needs::Nothing},
    {"Frame File", "Create a new source from a file that is a collection of still frames.", KindAction::FrameFile,
     "sff://", "Select a SFF file", "*.*", true, Needs::Nothing},
    {"Clock / Timer", "Create a new source that is the text representation of a clock or timer.",
     KindAction::ClockTimer, nullptr, nullptr, nullptr, true, Needs::Nothing},
    {"Dynamic Text", "Create a new text source that updates dynamically.", KindAction::DynamicText, "dynamic://",
     nullptr, nullptr, true, Needs::Nothing},
    {"Alert", "Create a new source that can be triggered by external conditions.", KindAction::Alert, nullptr,
     nullptr, nullptr, true, Needs::Nothing},
    {"Slideshow", "Create a new source using a list of image files as a slideshow.", KindAction::Slideshow,
     "slideshow://", "Select a slideshow file", "*.*", true, Needs::Nothing},
    {"Dir Slideshow", "Create a new source using a directory of image files as a slideshow.",
     KindAction::DirSlideshow, "slideshow://", "Select a slideshow file", "*.*", true, Needs::Nothing},
    {"OSG", "Create a new source by rendering an OSG 3D file.", KindAction::Osg, "osg://", "Select an OSG file",
     "*.*", true, Needs::SceneLibrary},
    {"Pseudo Camera", "Create a new source with the frames coming in from another program.",
     KindAction::PseudoCamera, "pseudo://", nullptr, nullptr, false, Needs::PseudoCamera},
    {"Plugin Camera", "Create a new source with the frames coming in a plug-in in a shared library.",
     KindAction::PluginCamera, "plugin://", nullptr, nullptr, false, Needs::PluginCameras},
};
// Counted from the array itself, so adding a row needs no other count changed. The constructor,
// Layout and both KindPressed overloads loop to this value.
constexpr int kKindButtonCount = static_cast<int>(sizeof kKindButtons / sizeof kKindButtons[0]);

// One line of the right-click address menu: `label` is the text shown, and `example` is what
// MenuChosen puts in the field after conversion.
struct MenuEntry {
  const char* label;
  const char* example;  // before "<", ">" are removed and "\n" (backslash, n) becomes a line break
};
// Scaled through ui_px when the menu is built, like the rest of the window.
constexpr int kMenuFontSize = 9;
// Menu order is the order shown. handle builds one menu item per entry in this order and turns the
// chosen item's position back into an index here.
constexpr MenuEntry kMenu[] = {
    {"alert://text_filename:trigger_mode#:display_mode#:duration#:opaque#:audio_filename",
     "alert://one.txt:1:2:10:1:play.wav"},
    {"all://", "all://"},
    {"alternating://", "alternating://"},
    {"av://URL | filename", "av://http://www.example.com/videos/sample.mp4\\nav://local_file.flv"},
    {"blank://rr#,gg#,bb#,aa#", "blank://92,27,124,255"},
    {"chroma://[(fact#)]alias", "chroma://(0.72)MyCamera1"},
    {"clock://mil#:clock format#", "clock://0:1\\n[military time (0=off, 1=on) clock formats from 0 to 2]"},
    {"desktop://", "desktop://"},
    {"dynamic://text", "dynamic://This is a sample"},
    {"edge://[(fact#)]alias", "edge://(0.24)MyCamera2"},
    {"html://URL[\\nCSS]", "html://www.example.com\\n[optional CSS to be inserted]"},
    {"html source://html source code",
     "html source://<html><head></head><body><p>Title</p></body></html>\\n[etc.]"},
    {"http://URL[\\nCSS]", "http://www.example.com\\n[optional CSS to be inserted]"},
    {"https://URL[\\nCSS]", "https://www.example.com\\n[optional CSS to be inserted]"},
    {"irc://\\nport\\nuser\\nPW\\nCH", "irc://irc.example.net\\n6667\\nmy_user\\nmy_password\\n#hobbies"},
    {"ndi://stream", "ndi://NDI stream one"},
    {"ndi_rgbx://stream", "ndi_rgbx://NDI RGB stream 2"},
    {"ndi_bgrx://stream", "ndi_bgrx://NDI BGR stream 3"},
    {"ndi_i420://stream", "ndi_i420://NDI I420 stream"},
    {"ndi_p216://stream", "ndi_p216://NDI P216 stream"},
    {"ndi_uyva://stream", "ndi_uyva://NDI UYVA"},
    {"ndi_uyvy://stream", "ndi_uyvy://NDI UYVY"},
    {"osg://filename", "osg://my_local_3d_file.osg"},
    {"pipe://executable", "pipe://ls -l"},
    {"pseudo://alias", "pseudo://MyCamera1"},
    {"sff://filename", "sff://my_local_frame_file.sff"},
    {"slideshow://[directory | filename]", "slideshow://MyPictures"},
    {"sourced://[(fact#)]alias", "sourced://(0.55)MyCamera3"},
    {"split://[width,height;source alias1,source alias2,...]",
     "split://3,2;cam1,street cam,office cam,hallway,[blank],front door"},
    {"timer://start[,stop][:format#]",
     "timer://0,3600:2\\n[Start and stop specified in seconds. If start is greater than stop, count down. Timer "
     "format 0 to 2]"},
    {"vector://filename", "vector://vector_example.svg"},
    {"window://win#", "window://1600045"},
};
// handle allocates this many items plus one, left zeroed to end the menu.
constexpr int kMenuCount = static_cast<int>(sizeof kMenu / sizeof kMenu[0]);

}  // namespace new_source_layout
