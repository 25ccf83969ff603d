// The New Source window. The kind buttons only fill in the address field (or open a chooser or a
// builder that does); "Create" checks the fields first and keeps them, with a message in the window,
// when a source cannot be made; Edit Source makes the new source before it removes the old one.
#include "app/my_win.h"  // first: it brings OpenCV, which must precede X11

#include "sources/new_source_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Multiline_Input.H>
#include <opencv2/imgproc.hpp>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "app/thumbnail_panel.h"
#include "audio/audio_system.h"
#include "audio/pulse_devices.h"
#include "plugins/cmdline_plugins.h"
#include "plugins/outside_libraries.h"
#include "plugins/plugin_registry.h"
#include "sources/address_builders.h"
#include "sources/box_select.h"
#include "sources/camera.h"
#include "sources/outside_sources.h"
#include "sources/source_address.h"
#include "sources/source_table.h"
#include "sources/text_sources.h"
#include "sources/window_select.h"
#include "ui/interface_scale.h"
#include "ui/my_button.h"
#include "ui/my_slider.h"
#include "ui/palette.h"
#include "ui/scale_widgets.h"
#include "video/text_draw.h"

namespace L = new_source_layout;

namespace {

bool starts_nocase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// True for the three schemes whose sources show another source. CreateFromFields uses it to accept
// a 0 width or height for them.
bool derived_address(const std::string& address) {
  return starts_nocase(address, "sourced://") || starts_nocase(address, "edge://") ||
         starts_nocase(address, "chroma://");
}

// A whole number entry, or `fallback` when it is empty or not a number.
int entry_number(const Fl_Input* field, int fallback) {
  // strtol reads base 10 and ignores trailing text: "640px" gives 640, while "", "abc" and
  // anything beyond ±1,000,000 give the fallback. The range check also keeps the cast to int in
  // range.
  const char* text = field->value();
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || v < -1000000 || v > 1000000) return fallback;
  return static_cast<int>(v);
}

template <class Input>
Input* field(const L::Field& f) {
  auto* input = new Input(f.x, f.y, f.w, f.h, f.label);
  input->tooltip(f.tooltip);
  input->labelcolor(kSlotForeground);
  return input;
}

}  // namespace

std::string mask_irc_password(const std::string& address) {
  if (!starts_nocase(address, "irc://")) return address;
  // Lines: server, port, user, password, channel.
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    start = address.find('\n', start);
    if (start == std::string::npos) return address;
    ++start;
  }
  const size_t end = address.find('\n', start);
  const size_t length = (end == std::string::npos ? address.size() : end) - start;
  if (length == 0) return address;
  return address.substr(0, start) + "********" + (end == std::string::npos ? "" : address.substr(end));
}

// Builds every widget in design coordinates, then scales them all at once. Width and height start
// at the main window's preferred size and the font size at 32.
NewSourceWindow::NewSourceWindow(MyWin* window)
    : DragWindow(L::kX, L::kY, L::kCreateWidth, L::kWindowHeight, "New Source"), win_(window) {
  color(kSlotBackground);
  address_ = field<Fl_Multiline_Input>(L::kAddress);
  alias = field<Fl_Input>(L::kAlias);
  width = field<Fl_Input>(L::kWidth);
  height = field<Fl_Input>(L::kHeight);
  font_size = field<Fl_Input>(L::kFontSize);
  font_size->value("32");
  width->value(std::to_string(win_->PreferredWidth()).c_str());
  height->value(std::to_string(win_->PreferredHeight()).c_str());
  // Each slider repaints both swatches as it moves, so the swatches follow the sliders after the
  // first change.
  for (int i = 0; i < 8; ++i) {
    const L::Slider& s = L::kSliders[i];
    sliders[i] = new MySlider(L::kSliderX, s.y, L::kSliderW, L::kSliderH, s.label, s.value);
    sliders[i]->type(FL_HOR_NICE_SLIDER);
    sliders[i]->bounds(0, 255);
    sliders[i]->step(1);
    sliders[i]->value(s.value);
    sliders[i]->align(FL_ALIGN_LEFT);
    sliders[i]->labelcolor(kSlotForeground);
    sliders[i]->tooltip(s.tooltip);
    actions_.Bind(sliders[i], [this] { UpdateSwatches(); });
  }
  // The swatches start in the window's own colours, not the slider values; they match the sliders
  // only once UpdateSwatches runs, after a slider moves or in Show for editing.
  swatch_background_ = new Fl_Box(FL_FLAT_BOX, L::kBackgroundSwatch.x, L::kBackgroundSwatch.y, L::kBackgroundSwatch.w,
                                  L::kBackgroundSwatch.h, nullptr);
  swatch_background_->color(kSlotBackground);
  swatch_text_ = new Fl_Box(FL_FLAT_BOX, L::kTextSwatch.x, L::kTextSwatch.y, L::kTextSwatch.w, L::kTextSwatch.h, nullptr);
  swatch_text_->color(kSlotForeground);
  fonts = field<Fl_Hold_Browser>(L::kFont);
  fonts->align(FL_ALIGN_TOP_LEFT);
  // Fl::set_fonts(nullptr) loads the system fonts and returns their count. Nameless fonts are
  // skipped, so browser line numbers need not match font indices; the selected font is always read
  // back by its name.
  const int font_count = Fl::set_fonts(nullptr);
  for (int i = 0; i < font_count; ++i) {
    const char* name = Fl::get_font_name(static_cast<Fl_Font>(i));
    if (name && *name) fonts->add(name);
  }
  // The message wraps and is clipped to its box, so a long error cannot spill over the buttons.
  message_ = new Fl_Box(L::kMessage.x, L::kMessage.y, L::kMessage.w, L::kMessage.h);
  message_->labelcolor(kSlotHighlight);
  message_->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP | FL_ALIGN_WRAP);
  create_button = new MyButton(L::kCreate.x, L::kCreate.y, L::kCreate.w, L::kCreate.h, L::kCreate.label);
  create_button->tooltip(L::kCreate.tooltip);
  cancel_button_ = new MyButton(L::kCancel.x, L::kCancel.y, L::kCancel.w, L::kCancel.h, L::kCancel.label);
  cancel_button_->tooltip(L::kCancel.tooltip);
  // One button serves both modes: edit_ chooses the action at the moment of the press, and Layout
  // swaps its label.
  actions_.Bind(create_button, [this] {
    if (edit_) AcceptEdit();
    else Create();
  });
  actions_.Bind(cancel_button_, [this] { Cancel(); });
  // Kind buttons are made at (0, 0); Layout places and shows or hides them. Each lambda captures
  // its table index.
  for (int i = 0; i < L::kKindButtonCount; ++i) {
    auto* b = new MyButton(0, 0, L::kKindWidth, L::kKindHeight, L::kKindButtons[i].label);
    b->tooltip(L::kKindButtons[i].tooltip);
    b->labelsize(L::kKindLabelSize);
    actions_.Bind(b, [this, i] { KindPressed(i); });
    kind_buttons_.push_back(b);
  }
  end();
  // Scaling comes after end(), so every child made above is included. Layout then sets the kind
  // buttons' geometry itself through ui_px.
  scale_widget_tree(this);
  Layout();

  // The helper windows are made once and reused on every press. The alert window gets a
  // file-chooser callback that returns an empty string when the main window has no chooser.
  irc_ = std::make_unique<SpecifyIRCWindow>();
  url_ = std::make_unique<SpecifyURLWindow>();
  timer_ = std::make_unique<TimerSetupWindow>();
  alert_ = std::make_unique<AlertSetupWindow>([this](const char* title, const char* pattern) {
    return win_->ask_file ? win_->ask_file(title, pattern, "./", false) : std::string();
  });
  split_ = std::make_unique<SourceSelectWindow>();
}

NewSourceWindow::~NewSourceWindow() = default;

// Whether a kind button can appear at all, from the libraries and plug-ins loaded.
bool NewSourceWindow::Offered(const L::KindButton& b) const {
  switch (b.needs) {
    case L::Needs::Nothing: return true;
    case L::Needs::HtmlRenderer: return outside_libraries().HtmlAvailable();
    case L::Needs::NdiRuntime: return outside_libraries().ndi != nullptr;
    case L::Needs::SceneLibrary: return outside_libraries().osg_enabled;
    case L::Needs::PseudoCamera: return command_line_plugins().pseudo_camera != nullptr;
    // Offered as soon as any camera plug-in entry has a loaded handle.
    case L::Needs::PluginCameras: {
      for (const PluginEntry& e : plugin_registries().entries(PluginKind::Camera))
        if (e.handle) return true;
      return false;
    }
  }
  // Reached only for a value outside the enum.
  return true;
}

// Sets the width for the current mode and stacks the shown buttons with no gaps. For example, in
// edit mode Vector File is the first when_editing button, so it takes row 0 at y 8.
void NewSourceWindow::Layout() {
  const int window_w = ui_px(edit_ ? L::kEditWidth : L::kCreateWidth);
  size(window_w, h());
  int row = 0;
  for (int i = 0; i < L::kKindButtonCount; ++i) {
    Fl_Button* b = kind_buttons_[static_cast<size_t>(i)];
    const L::KindButton& k = L::kKindButtons[i];
    const bool shown = Offered(k) && (!edit_ || k.when_editing);
    if (!shown) {
      b->hide();
      continue;
    }
    // With the create width of 690 and no scaling, this is x = 690 - 124 = 566 and y = 8 + row ×
    // 23.
    b->resize(window_w - ui_px(L::kKindWidth + L::kKindMargin), ui_px(L::kKindTop + row * L::kKindStep),
              ui_px(L::kKindWidth), ui_px(L::kKindHeight));
    b->show();
    ++row;
  }
  create_button->copy_label(edit_ ? "Accept" : "Create");
  redraw();
}

// Any nonzero argument means editing the displayed source. If no source is displayed, the call
// returns before the window is shown. blue_key_ is reset, so only a new Blue Key press sets it.
void NewSourceWindow::Show(int edit) {
  edit_ = edit ? 1 : 0;
  blue_key_ = false;
  Say("");
  if (edit_) {
    Camera* c = win_->Sources().At(win_->DisplayedSlot());
    if (!c) return;
    // The masked text is kept so AcceptEdit can tell that the field was left as shown and restore
    // the real address.
    edit_shown_address_ = mask_irc_password(c->original_path);
    SetAddress(edit_shown_address_);
    alias->value(c->alias.c_str());
    // A source with a picture reports the picture's size; one without reports its stored size.
    width->value(std::to_string(c->frame.empty() ? c->width : c->frame.cols).c_str());
    height->value(std::to_string(c->frame.empty() ? c->height : c->frame.rows).c_str());
    font_size->value(std::to_string(c->font_size).c_str());
    fonts->deselect();
    // Selects the line whose name equals the source's font; if none matches, no line stays
    // selected.
    for (int line = 1; line <= fonts->size(); ++line)
      if (c->font_name == fonts->text(line)) fonts->select(line);
    // The same order as kSliders: background RGBA, then text RGBA.
    const int values[8] = {c->background.r, c->background.g, c->background.b, c->background.a,
                           c->text_color.r, c->text_color.g, c->text_color.b, c->text_color.a};
    for (int i = 0; i < 8; ++i) sliders[i]->value(values[i]);
    UpdateSwatches();
  }
  Layout();
  show();
}

std::string NewSourceWindow::Address() const { return address_->value(); }

void NewSourceWindow::SetAddress(const std::string& text) {
  address_->value(text.c_str());
  address_->redraw();
}

// Fl_Widget::label keeps the pointer rather than a copy, so the text lives in message_text_. An
// empty text clears the label.
void NewSourceWindow::Say(const std::string& text) {
  message_text_ = text;
  message_->label(message_text_.empty() ? nullptr : message_text_.c_str());
  message_->redraw();
}

// The alpha sliders (3 and 7) do not affect the swatches; only red, green and blue are shown.
void NewSourceWindow::UpdateSwatches() {
  auto rgb = [this](int first) {
    return fl_rgb_color(static_cast<uchar>(sliders[first]->value()), static_cast<uchar>(sliders[first + 1]->value()),
                        static_cast<uchar>(sliders[first + 2]->value()));
  };
  swatch_background_->color(rgb(0));
  swatch_text_->color(rgb(4));
  swatch_background_->redraw();
  swatch_text_->redraw();
}

// Only the address, alias, key flag and message are cleared. Size, font and colours stay for the
// next source.
void NewSourceWindow::ClearAfterUse() {
  address_->value("");
  alias->value("");
  blue_key_ = false;
  Say("");
  hide();
}

// Unlike ClearAfterUse, cancelling keeps every field and the message.
void NewSourceWindow::Cancel() {
  blue_key_ = false;
  hide();
}

// Finds the button by its table label; returns null for an unknown label.
Fl_Button* NewSourceWindow::KindButton(const std::string& label) const {
  for (int i = 0; i < L::kKindButtonCount; ++i)
    if (label == L::kKindButtons[i].label) return kind_buttons_[static_cast<size_t>(i)];
  return nullptr;
}

// Each label appears once in the table, so at most one button is pressed.
void NewSourceWindow::KindPressed(const std::string& label) {
  for (int i = 0; i < L::kKindButtonCount; ++i)
    if (label == L::kKindButtons[i].label) KindPressed(i);
}

// Returns an empty string when the button has no chooser or the main window offers none.
std::string NewSourceWindow::Choose(const L::KindButton& b, bool directory) {
  if (!win_->ask_file || !b.chooser_title) return std::string();
  return win_->ask_file(b.chooser_title, b.pattern, "./", directory);
}

// blue_key_ is set on every press, so it is true only when Blue Key was the last kind pressed.
void NewSourceWindow::KindPressed(int i) {
  if (i < 0 || i >= L::kKindButtonCount) return;
  const L::KindButton& b = L::kKindButtons[i];
  blue_key_ = b.action == L::KindAction::BlueKey;
  Say("");
  const std::string field = Address();
  // Results delivered through `put` are ignored when empty, so a helper window that returns
  // nothing leaves the field as it was.
  auto put = [this](const std::string& address) {
    if (!address.empty()) SetAddress(address);
  };
  // With text in the field, the button's scheme is put in front of it; only an empty field opens
  // the helper given as `when_empty`.
  auto scheme_or = [&](auto when_empty) {
    if (!field.empty()) SetAddress(put_scheme_in_front(field, b.scheme));
    else when_empty();
  };
  auto chooser = [&](bool directory, bool must_exist) {
    scheme_or([&] {
      const std::string file = Choose(b, directory);
      struct stat info;
      if (file.empty() || (must_exist && stat(file.c_str(), &info) != 0)) return;  // the field stays as it was
      SetAddress(std::string(b.scheme) + file);
    });
  };
  switch (b.action) {
    case L::KindAction::Camera:
      scheme_or([&] {
        // The camera chooser is made fresh on each press and hands its choice back through `put`.
        auto* select = new SelectCameraWindow(probe_camera_choices(), put);
        if (select->ButtonCount() == 0) Say("No camera reports a card name.");
        select->show();
      });
      break;
    case L::KindAction::Audio:
      scheme_or([&] {
        std::vector<std::string> names;
        for (const PulseDeviceInfo& d : pulse_list_devices(nullptr, nullptr, true, 128)) names.push_back(d.name);
        if (names.empty()) {
          Say("No sound input is available.");
          return;
        }
        (new AudioInputWindow(names, put))->show();
      });
      break;
    // Both the main window and this one are passed to the rubberband selection.
    case L::KindAction::BoxSelect: {
      std::vector<Fl_Window*> windows = {win_, this};
      box_select(windows, put);
      break;
    }
    case L::KindAction::WindowSelect:
      // window_select returns false when there is nothing to pick, and the field is left
      // unchanged.
      if (!window_select(field, put)) Say("No window to choose from.");
      break;
    case L::KindAction::DesktopSelect:
      // Replaces whatever was typed.
      SetAddress("desktop://");
      break;
    case L::KindAction::ImageFile:
    case L::KindAction::AvFile:
    case L::KindAction::VectorFile:
    case L::KindAction::Pipe:
    case L::KindAction::Slideshow:
      chooser(false, false);
      break;
    case L::KindAction::FrameFile:
    case L::KindAction::Osg:
      chooser(false, true);
      break;
    case L::KindAction::DirSlideshow:
      chooser(true, false);
      break;
    case L::KindAction::Http:
      scheme_or([&] { url_->Open(put); });
      break;
    case L::KindAction::Html:
      scheme_or([] {});
      break;
    case L::KindAction::Ndi:
      scheme_or([&] { win_->NotAvailableYet("NDI"); });
      break;
    case L::KindAction::Irc:
      scheme_or([&] { irc_->Open(put); });
      break;
    case L::KindAction::SourceCamera:
    case L::KindAction::EdgeDetect:
    case L::KindAction::GreenKey:
    // The derived kinds read the displayed source's label and size. With no source displayed, they
    // pass an empty name and 0 × 0 to derive_source_fields, which fills all four fields.
    case L::KindAction::BlueKey: {
      Camera* shown = win_->Sources().At(win_->DisplayedSlot());
      const std::string name = shown ? shown->Label() : std::string();
      const int w = shown ? (shown->frame.empty() ? shown->width : shown->frame.cols) : 0;
      const int h = shown ? (shown->frame.empty() ? shown->height : shown->frame.rows) : 0;
      const DerivedFields d = derive_source_fields(field, b.scheme, name, w, h, alias->value(), width->value(),
                                                   height->value());
      SetAddress(d.address);
      alias->value(d.alias.c_str());
      width->value(d.width.c_str());
      height->value(d.height.c_str());
      break;
    }
    case L::KindAction::Alternating:
    case L::KindAction::All:
      // The scheme replaces the field; the alias gets a default only when it is empty.
      SetAddress(b.scheme);
      if (!*alias->value()) alias->value(b.action == L::KindAction::All ? "All" : "Alternating");
      break;
    // Each source is captured once so its picture is current. Only 4-channel 8-bit pictures are
    // scaled to 300 wide: 1920 × 1080 becomes 300 × (1080 × 300 / 1920) = 300 × 168. Other sources
    // get a label with no pixels.
    case L::KindAction::Split: {
      // Every source's picture as it is now, 300 wide.
      std::vector<SourceSelectWindow::Picture> pictures;
      SourceTable& table = win_->Sources();
      for (int s = 0; s < table.Count(); ++s) {
        Camera* c = table.At(s);
        if (!c) continue;
        c->Capture(0);
        SourceSelectWindow::Picture p;
        p.label = c->Label();
        if (!c->frame.empty() && c->frame.type() == CV_8UC4) {
          p.height = std::max(1, c->frame.rows * 300 / std::max(1, c->frame.cols));
          cv::Mat small, rgb;
          cv::resize(c->frame, small, cv::Size(300, p.height), 0, 0, cv::INTER_AREA);
          cv::cvtColor(small, rgb, cv::COLOR_RGBA2RGB);
          p.rgb.assign(rgb.data, rgb.data + rgb.total() * 3);
        }
        pictures.push_back(std::move(p));
      }
      split_->Open(std::move(pictures), put);
      break;
    }
    case L::KindAction::ClockTimer:
      timer_->Open(put);
      break;
    case L::KindAction::DynamicText:
      // An empty field is given the scheme alone.
      SetAddress(put_scheme_in_front(field.empty() ? std::string(b.scheme) : field, b.scheme));
      break;
    case L::KindAction::Alert:
      alert_->Open(put);
      break;
    case L::KindAction::PseudoCamera:
      SetAddress(std::string("pseudo://") + field);
      break;
    case L::KindAction::PluginCamera: {
      std::string name = starts_nocase(field, "plugin://") ? field.substr(9) : field;
      if (name.empty()) {
        win_->ShowPluginCameraList(put);
        break;
      }
      std::string function;
      if (resolve_plugin_camera_name(plugin_registries().entries(PluginKind::Camera), name, &function))
        SetAddress("plugin://" + function);
      else
        Say("No plug-in camera \"" + function + "\".");
      break;
    }
  }
}

// Out-of-range indices are ignored. menu_example_to_field converts the example as described in
// MenuEntry.
void NewSourceWindow::MenuChosen(int i) {
  if (i < 0 || i >= L::kMenuCount) return;
  SetAddress(menu_example_to_field(L::kMenu[i].example));
}

// Returns the new slot, or -1 after writing the reason to the message line; every field is kept
// either way. AcceptEdit passes false so the old source stays displayed until it is replaced.
int NewSourceWindow::CreateFromFields(bool display) {
  std::string address = Address();
  if (address.empty() || address == "blank://")
    address = blank_address(static_cast<int>(sliders[0]->value()), static_cast<int>(sliders[1]->value()),
                            static_cast<int>(sliders[2]->value()), static_cast<int>(sliders[3]->value()));
  std::string width_text = width->value(), height_text = height->value();
  // Derived sources take their size from the source they show: a 0 entry is no error for them.
  if (derived_address(address)) {
    // Only an entry that reads as 0 is replaced. An empty entry gives -1 and still goes to the
    // field check.
    if (entry_number(width, -1) == 0) width_text = std::to_string(win_->PreferredWidth());
    if (entry_number(height, -1) == 0) height_text = std::to_string(win_->PreferredHeight());
  }
  int w = 0, h = 0;
  std::string error;
  // On success check_source_fields also yields the parsed width and height in w and h.
  if (!check_source_fields(address, alias->value(), width_text, height_text, false, &w, &h, &error)) {
    Say(error);
    return -1;
  }
  // Checked before anything is opened, so a full table leaves no half-made source.
  if (win_->Sources().Full()) {
    Say("All 128 source slots are in use.");
    win_->SetErrorMessage("Cannot Open Camera", 3);
    return -1;
  }
  const SourceAddress parsed = parse_source_address(address);
  std::string name = alias->value();
  if (starts_nocase(address, "audio://")) {
    AudioSystem* audio = win_->Audio();
    const std::string input = address.substr(8);
    if (!audio || input.empty() || !audio->AddAudioSource(1, input, name.empty() ? input : name)) {
      Say("The sound input \"" + input + "\" cannot be opened.");
      win_->SetErrorMessage("Cannot Open Camera", 3);
      return -1;
    }
    return win_->DisplayedSlot();
  }
  // An empty alias becomes "Text" unless the address names one itself or a device has a card name.
  const bool own_alias = !parsed.alias.empty() || parsed.device_number >= 0 || parsed.path.rfind("/dev/video", 0) == 0;
  if (name.empty() && !own_alias) name = "Text";
  // Out-of-range sizes fall back to 32; an empty or non-numeric entry gives 32 directly.
  int size = entry_number(font_size, 32);
  if (size < 1 || size > kMaxTextSize) size = 32;
  // fonts->value() is 0 with no selection, which gives an empty font name.
  const int line = fonts->value();
  const std::string font = line > 0 && fonts->text(line) ? fonts->text(line) : "";
  const RgbaColor background{static_cast<int>(sliders[0]->value()), static_cast<int>(sliders[1]->value()),
                             static_cast<int>(sliders[2]->value()), static_cast<int>(sliders[3]->value())};
  const RgbaColor text{static_cast<int>(sliders[4]->value()), static_cast<int>(sliders[5]->value()),
                       static_cast<int>(sliders[6]->value()), static_cast<int>(sliders[7]->value())};
  const int slot = win_->SetupCamera(address, name, w, h, size, font, background, text, blue_key_ ? 1 : 0);
  if (slot < 0) {
    // The address is cut to 200 characters for the message, with any chat password masked.
    Say("Cannot Open Camera: \"" + mask_irc_password(address.substr(0, 200)) + "\" did not open.");
    win_->SetErrorMessage("Cannot Open Camera", 3);
    return -1;
  }
  if (display) {
    win_->DisplayCamera(slot);
    if (win_->ThumbnailPanel()) win_->ThumbnailPanel()->ScrollToDisplayed();
  }
  return slot;
}

bool NewSourceWindow::Create() {
  const int slot = CreateFromFields(true);
  if (slot < 0) return false;
  ClearAfterUse();
  win_->redraw();
  return true;
}

// Applies the fields to the displayed source. If none is displayed, the window just closes and
// false is returned.
bool NewSourceWindow::AcceptEdit() {
  Camera* c = win_->Sources().At(win_->DisplayedSlot());
  if (!c) {
    ClearAfterUse();
    return false;
  }
  std::string address = Address();
  // Left as shown (a chat password masked): the address stays.
  if (address == edit_shown_address_) address = c->original_path;
  std::string error;
  int w = 0, h = 0;
  // "1" and "1" are passed so the size entries are not checked here; they are range-checked
  // further below, and an out-of-range entry is skipped.
  if (!check_source_fields(address, alias->value(), "1", "1", false, &w, &h, &error)) {
    Say(error);
    return false;
  }
  // Only a changed, non-empty address rebuilds or retargets the source.
  if (!address.empty() && address != c->original_path) {
    const SourceAddress parsed = parse_source_address(address);
    struct stat info;
    // Plain text means no scheme, no device number and a path that is not an existing file.
    const bool plain_text = parsed.scheme.empty() && parsed.device_number < 0 && stat(parsed.path.c_str(), &info) != 0;
    // Text stays text, dynamic text stays dynamic text, and an alert stays an alert. These are
    // updated in the same Camera; every other change builds a new source.
    const bool in_place = (c->kind == SourceKind::Text && c->address.scheme.empty() && plain_text) ||
                          (c->kind == SourceKind::DynamicText && parsed.kind == SourceKind::DynamicText) ||
                          (c->kind == SourceKind::Alert && parsed.kind == SourceKind::Alert);
    if (in_place) {
      c->address = parsed;
      c->original_path = parsed.original;
      c->path = parsed.path;
      if (c->kind == SourceKind::Alert) create_alert_source(*c);  // its fields are read again
      c->TextChanged();
    } else {
      // The new source first: the old one goes only once the new one is there.
      const std::string old_path = c->original_path;
      // If creating the new source fails, the old one is untouched and the window stays open with
      // the message.
      const int slot = CreateFromFields(false);
      if (slot < 0) return false;
      Camera* made = win_->Sources().At(slot);
      win_->RemoveCamera(c);
      c = made;
      win_->DisplayCamera(c);
      if (win_->ThumbnailPanel()) win_->ThumbnailPanel()->ScrollToDisplayed();
    }
  }
  // The remaining fields apply to whichever source is now current. An empty alias keeps the
  // existing one.
  if (*alias->value()) c->alias = alias->value();
  const int size = entry_number(font_size, 0);
  // Sizes outside 1 to 255 leave the current font size unchanged.
  if (size >= 1 && size <= 255) c->font_size = size;
  const int line = fonts->value();
  if (line > 0 && fonts->text(line)) c->font_name = fonts->text(line);
  c->background = {static_cast<int>(sliders[0]->value()), static_cast<int>(sliders[1]->value()),
                   static_cast<int>(sliders[2]->value()), static_cast<int>(sliders[3]->value())};
  c->text_color = {static_cast<int>(sliders[4]->value()), static_cast<int>(sliders[5]->value()),
                   static_cast<int>(sliders[6]->value()), static_cast<int>(sliders[7]->value())};
  c->TextChanged();
  // Sizes outside 1 to 16384 are skipped. Width alone sets only requested_w, and height alone only
  // requested_h. With both, the picture is resized, or made transparent if empty. For example,
  // width "800" with an empty height sets requested_w to 800 and nothing else.
  const int new_w = entry_number(width, 0), new_h = entry_number(height, 0);
  if (new_w >= 1 && new_w <= 16384) {
    c->requested_w = new_w;
    if (new_h > 0 && new_h <= 16384) {
      c->requested_h = new_h;
      if (c->frame.empty()) c->frame.create(new_h, new_w, CV_8UC4), c->frame.setTo(cv::Scalar(0, 0, 0, 0));
      else cv::resize(cv::Mat(c->frame), c->frame, cv::Size(new_w, new_h));
      c->width = new_w;
      c->height = new_h;
      c->MarkDrawn();
    }
  } else if (new_h > 0 && new_h <= 16384) {
    c->requested_h = new_h;
  }
  win_->RefreshThumbnails();
  ClearAfterUse();
  win_->redraw();
  return true;
}

// A right click inside the address field opens the syntax menu. It returns 1 so the field does not
// also get the click; every other event goes to DragWindow.
int NewSourceWindow::handle(int event) {
  if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE && Fl::event_inside(address_)) {
    // The address syntax, one entry per scheme; the entries are taken as they are written.
    std::vector<Fl_Menu_Item> items(L::kMenuCount + 1);
    for (int i = 0; i < L::kMenuCount; ++i) {
      std::memset(&items[static_cast<size_t>(i)], 0, sizeof(Fl_Menu_Item));
      items[static_cast<size_t>(i)].text = L::kMenu[i].label;
      items[static_cast<size_t>(i)].labelsize_ = static_cast<Fl_Fontsize>(ui_px(L::kMenuFontSize));
    }
    std::memset(&items.back(), 0, sizeof(Fl_Menu_Item));
    const Fl_Menu_Item* chosen = items[0].popup(Fl::event_x(), Fl::event_y());
    // popup returns a pointer into `items`, so its distance from the start is the kMenu index.
    if (chosen) MenuChosen(static_cast<int>(chosen - items.data()));
    return 1;
  }
  return DragWindow::handle(event);
}
