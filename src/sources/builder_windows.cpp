// The address builder windows: forms over one-line inputs whose Accept checks the fields (a message in
// the window, nothing handed on, when one cannot be used) and hands the address to the caller.
#include "sources/builder_windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <cstdlib>

#include "sources/address_builders.h"
#include "sources/v4l_device.h"
#include "ui/my_button.h"
#include "ui/palette.h"
#include "ui/scale_widgets.h"

namespace {

// Makes a labelled input of any FLTK input type, pre-filled with `value` (empty by default). FLTK
// copies the value text, so string temporaries can be passed.
template <class Input>
Input* input(int x, int y, int w, int h, const char* label, const char* value = "") {
  auto* field = new Input(x, y, w, h, label);
  field->labelcolor(kSlotForeground);
  field->value(value);
  return field;
}

// A round button of radio type. FLTK makes radio buttons exclusive only among children of the same
// parent group, which is why each set of choices below sits in its own Fl_Group.
Fl_Round_Button* radio(int x, int y, int w, const char* label) {
  auto* b = new Fl_Round_Button(x, y, w, 22, label);
  b->type(FL_RADIO_BUTTON);
  b->labelcolor(kSlotForeground);
  return b;
}

// A left-aligned text label. FLTK keeps only the label pointer, so callers with text that is built
// at run time pass nullptr and call copy_label afterwards (as the camera titles do).
Fl_Box* heading(int x, int y, int w, int h, const char* label) {
  auto* b = new Fl_Box(x, y, w, h, label);
  b->labelcolor(kSlotForeground);
  b->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  return b;
}

}  // namespace

// Tries /dev/video0 to /dev/video127 in order. A device whose card name comes back empty is
// skipped, so the gaps between numbers are allowed. The formats of each device that is kept are
// read into its codes and descriptions.
std::vector<CameraChoice> probe_camera_choices() {
  std::vector<CameraChoice> cameras;
  for (int n = 0; n < 128 && cameras.size() < 128; ++n) {
    CameraChoice c;
    c.device = "/dev/video" + std::to_string(n);
    c.card = get_v4l_card_name(c.device);
    if (c.card.empty()) continue;
    get_v4l_formats(c.device, c.codes, c.descriptions);
    cameras.push_back(std::move(c));
  }
  return cameras;
}

// The window starts 40 pixels high and is resized once every row is placed.
SelectCameraWindow::SelectCameraWindow(const std::vector<CameraChoice>& cameras, AddressSink done)
    : DragWindow(800, 320, 460, 40, "Select Camera"), done_(std::move(done)) {
  color(kSlotBackground);
  int y = 10;
  for (size_t i = 0; i < cameras.size(); ++i) {
    const CameraChoice& c = cameras[i];
    Fl_Box* title = heading(10, y, 140, 20, nullptr);
    title->copy_label(c.card.c_str());
    // index_ gets one list per camera, holding positions in the flat addresses_ list. A format's
    // address is therefore found from its camera number and its format number.
    index_.emplace_back();
    for (size_t f = 0; f < c.codes.size(); ++f) {
      const uint32_t code = c.codes[f];
      // The four-character format name is built from the code's bytes, lowest first. A code whose
      // bytes from low to high are 'Y','U','Y','V' gives "YUYV". The fifth byte ends the string.
      char fourcc[5] = {static_cast<char>(code & 0xff), static_cast<char>((code >> 8) & 0xff),
                        static_cast<char>((code >> 16) & 0xff), static_cast<char>((code >> 24) & 0xff), 0};
      char label[256];
      std::snprintf(label, sizeof label, "%s %s", fourcc, f < c.descriptions.size() ? c.descriptions[f].c_str() : "");
      auto* b = new MyButton(150, y, 300, 20);
      b->copy_label(label);
      const int button = static_cast<int>(addresses_.size());
      addresses_.push_back("camera://" + c.device + "::V4L2:" + fourcc);
      index_.back().push_back(button);
      actions_.Bind(b, [this, i, f] { Choose(static_cast<int>(i), static_cast<int>(f)); });
      y += 21;
    }
    // A card with no formats still keeps a row for its title.
    if (c.codes.empty()) y += 21;
  }
  end();
  // Height is the last row position plus a margin. Scaling runs after the resize, so the final
  // size is scaled too.
  size(460, y + 10);
  scale_widget_tree(this);
}

// Both numbers are range-checked against index_, so a stale or wrong pair does nothing.
void SelectCameraWindow::Choose(int camera, int format) {
  if (camera < 0 || camera >= static_cast<int>(index_.size())) return;
  const auto& formats = index_[static_cast<size_t>(camera)];
  if (format < 0 || format >= static_cast<int>(formats.size())) return;
  // The address is copied before the window is hidden and queued for deletion, and it is handed on
  // after that.
  const std::string address = addresses_[static_cast<size_t>(formats[static_cast<size_t>(format)])];
  hide();
  if (done_) done_(address);
  // The window is built anew each time: it goes once its choice is made.
  Fl::delete_widget(this);
}

// FormWindow is the shared base of the builder forms: the subclasses add their fields, call
// AddButtons, and report problems through Say.
FormWindow::FormWindow(int w, int h, const char* title) : DragWindow(w, h, title) { color(kSlotBackground); }

// `y` is the row of the Accept and Cancel buttons. The message line sits 24 pixels above it and
// clips long text. Cancel only hides the window, so a form keeps its entries and can be opened
// again.
void FormWindow::AddButtons(int y) {
  message_ = new Fl_Box(10, y - 24, w() - 20, 22);
  message_->labelcolor(kSlotHighlight);
  message_->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
  auto* accept = new MyButton(10, y, 80, 22, "Accept");
  auto* cancel = new MyButton(w() - 90, y, 80, 22, "Cancel");
  actions_.Bind(accept, [this] { Accept(); });
  actions_.Bind(cancel, [this] { hide(); });
}

// The text is kept in message_text_ because FLTK's label() stores just the pointer. A temporary
// would leave the box pointing at freed memory.
void FormWindow::Say(const std::string& text) {
  message_text_ = text;
  message_->label(message_text_.c_str());
  message_->redraw();
}

SpecifyIRCWindow::SpecifyIRCWindow() : FormWindow(420, 190, "Specify IRC") {
  server = input<Fl_Input>(90, 8, 320, 22, "Server");
  port = input<Fl_Input>(90, 32, 80, 22, "Port", "6667");
  user = input<Fl_Input>(90, 56, 320, 22, "User");
  password = input<Fl_Secret_Input>(90, 80, 320, 22, "Password");
  channel = input<Fl_Input>(90, 104, 320, 22, "Channel", "#channel");
  AddButtons(160);
  end();
  scale_widget_tree(this);
}

// Each Open replaces the receiver and clears the last message, so an error from an earlier attempt
// is not shown again.
void SpecifyIRCWindow::Open(AddressSink done) {
  done_ = std::move(done);
  Say("");
  show();
}

// When the fields cannot be used, the reason appears in the window, the window stays open and
// nothing is handed on. On success the window hides first and the receiver gets the address.
void SpecifyIRCWindow::Accept() {
  std::string address, error;
  if (!irc_address(server->value(), port->value(), user->value(), password->value(), channel->value(), &address,
                   &error)) {
    Say(error);
    return;
  }
  hide();
  if (done_) done_(address);
}

SpecifyURLWindow::SpecifyURLWindow() : FormWindow(420, 330, "Specify URL") {
  url = input<Fl_Input>(60, 8, 350, 22, "URL");
  css = input<Fl_Multiline_Input>(60, 36, 350, 230, "CSS");
  AddButtons(300);
  end();
  scale_widget_tree(this);
}

void SpecifyURLWindow::Open(AddressSink done) {
  done_ = std::move(done);
  Say("");
  show();
}

void SpecifyURLWindow::Accept() {
  std::string address, error;
  if (!url_address(url->value(), css->value(), &address, &error)) {
    Say(error);
    return;
  }
  hide();
  if (done_) done_(address);
}

TimerSetupWindow::TimerSetupWindow() : FormWindow(380, 270, "Timer Setup") {
  // Clock and Timer share this group so that choosing one clears the other. The three formats get
  // their own group below.
  auto* kind = new Fl_Group(10, 8, 360, 24);
  clock = radio(10, 8, 90, "Clock");
  timer = radio(110, 8, 90, "Timer");
  kind->end();
  military = new Fl_Check_Button(210, 8, 150, 22, "Military Time");
  military->labelcolor(kSlotForeground);
  auto* format_group = new Fl_Group(10, 36, 360, 72);
  formats[0] = radio(10, 36, 300, "days:hours:minutes:seconds");
  formats[1] = radio(10, 60, 300, "hours:minutes:seconds");
  formats[2] = radio(10, 84, 300, "hours:minutes");
  format_group->end();
  start = input<Fl_Input>(170, 116, 200, 22, "Start (dd:hh:mm:ss):", "00:00:00:00");
  stop = input<Fl_Input>(170, 142, 200, 22, "Stop (dd:hh:mm:ss):", "00:00:00:00");
  // Starts as a clock in hours:minutes:seconds.
  clock->setonly();
  formats[1]->setonly();
  AddButtons(240);
  end();
  scale_widget_tree(this);
}

void TimerSetupWindow::Open(AddressSink done) {
  done_ = std::move(done);
  Say("");
  show();
}

// `format` is the index of the set radio button: 0 for days:hours:minutes:seconds, 1 for
// hours:minutes:seconds, 2 for hours:minutes. Clock mode uses only the military setting and the
// format. Timer mode reads the start and stop texts.
void TimerSetupWindow::Accept() {
  int format = 0;
  for (int i = 0; i < 3; ++i)
    if (formats[i]->value()) format = i;
  std::string address, error;
  const bool ok = clock->value() ? clock_address(military->value(), format, &address)
                                 : timer_address(start->value(), stop->value(), format, &address, &error);
  if (!ok) {
    Say(error);
    return;
  }
  hide();
  if (done_) done_(address);
}

AlertSetupWindow::AlertSetupWindow(std::function<std::string(const char*, const char*)> choose_file)
    : FormWindow(440, 300, "Alert Setup"), choose_file_(std::move(choose_file)) {
  text_file = input<Fl_Input>(100, 8, 250, 22, "Alert File");
  auto* pick_text = new MyButton(355, 8, 75, 22, "Choose");
  audio_file = input<Fl_Input>(100, 34, 250, 22, "Audio File");
  auto* pick_audio = new MyButton(355, 34, 75, 22, "Choose");
  heading(10, 62, 200, 20, "Alert Triggers");
  auto* triggers = new Fl_Group(10, 84, 420, 24);
  when_changed = radio(20, 84, 140, "When Changed");
  on_creation = radio(170, 84, 140, "On Creation");
  triggers->end();
  heading(10, 112, 200, 20, "Display");
  auto* display = new Fl_Group(10, 134, 420, 24);
  all = radio(20, 134, 100, "All");
  last_line = radio(130, 134, 110, "Last Line");
  first_line = radio(250, 134, 110, "First Line");
  display->end();
  // Fl_Int_Input accepts only integer typing. The text is still handed to alert_address as it
  // stands.
  duration = input<Fl_Int_Input>(100, 166, 80, 22, "Duration", "10");
  opaque = new Fl_Check_Button(200, 166, 100, 22, "Opaque");
  opaque->labelcolor(kSlotForeground);
  when_changed->setonly();
  all->setonly();
  // The chooser gets a title and a pattern. An empty answer, or no chooser at all, leaves the
  // field as it was.
  actions_.Bind(pick_text, [this] {
    const std::string file = choose_file_ ? choose_file_("Alert File", "*") : std::string();
    if (!file.empty()) text_file->value(file.c_str());
  });
  actions_.Bind(pick_audio, [this] {
    const std::string file = choose_file_ ? choose_file_("Audio File", "*.{wav,mp3,flac,ogg}") : std::string();
    if (!file.empty()) audio_file->value(file.c_str());
  });
  AddButtons(270);
  end();
  scale_widget_tree(this);
}

void AlertSetupWindow::Open(AddressSink done) {
  done_ = std::move(done);
  Say("");
  show();
}

void AlertSetupWindow::Accept() {
  // Display modes: All is 0, First Line is 1, Last Line is 2. The trigger is 1 for On Creation and
  // 0 for When Changed.
  const int display_mode = all->value() ? 0 : last_line->value() ? 2 : 1;
  std::string address, error;
  if (!alert_address(text_file->value(), on_creation->value() ? 1 : 0, display_mode, duration->value(),
                     opaque->value(), audio_file->value(), &address, &error)) {
    Say(error);
    return;
  }
  hide();
  if (done_) done_(address);
}

// The names are copied, so the window does not depend on the caller's vector. There is one button
// per name, then a Close button.
AudioInputWindow::AudioInputWindow(const std::vector<std::string>& names, AddressSink done)
    : DragWindow(800, 320, 320, 40, "Audio Input"), names_(names), done_(std::move(done)) {
  color(kSlotBackground);
  int y = 10;
  for (size_t i = 0; i < names_.size(); ++i, y += 22) {
    auto* b = new MyButton(10, y, 300, 20);
    b->copy_label(names_[i].c_str());
    actions_.Bind(b, [this, i] { Choose(static_cast<int>(i)); });
  }
  auto* cancel = new MyButton(10, y, 80, 20, "Close");
  // Close deletes the window without calling the receiver, so the caller hears nothing when the
  // user gives up.
  actions_.Bind(cancel, [this] {
    hide();
    Fl::delete_widget(this);
  });
  end();
  size(320, y + 30);
  scale_widget_tree(this);
}

void AudioInputWindow::Choose(int i) {
  if (i < 0 || i >= Count()) return;
  const std::string address = "audio://" + names_[static_cast<size_t>(i)];
  hide();
  if (done_) done_(address);
  Fl::delete_widget(this);
}

// Source Select.

namespace {
// The cell grid is a 100-pixel square drawn 60 pixels down and centred across the window. Source
// pictures are 300 pixels wide, and the blank entry is 168 high.
constexpr int kGridSize = 100, kGridY = 60, kPictureWidth = 300, kBlankHeight = 168;
}

SourceSelectWindow::SourceSelectWindow() : DragWindow(420, 800, "Source Select") {
  color(kSlotBackground);
  heading(10, 4, 200, 20, "Select sources");
  columns_input_ = input<Fl_Int_Input>(80, 30, 50, 22, "Columns", "2");
  rows_input_ = input<Fl_Int_Input>(200, 30, 50, 22, "Rows", "2");
  // The grid is rebuilt on every keystroke once both fields hold positive numbers. An empty or
  // zero field reads as 0 and is ignored until it is filled.
  for (Fl_Int_Input* field : {columns_input_, rows_input_}) {
    field->when(FL_WHEN_CHANGED);
    actions_.Bind(field, [this] {
      const int c = std::atoi(columns_input_->value()), r = std::atoi(rows_input_->value());
      if (c > 0 && r > 0) SetGrid(c, r);
    });
  }
  // The picture list runs from just under the grid (y 170) down to 70 pixels above the bottom
  // (height 560), and scrolls only vertically.
  scroll_ = new Fl_Scroll(60, kGridY + kGridSize + 10, kPictureWidth + 20, 800 - (kGridY + kGridSize + 10) - 70);
  scroll_->type(Fl_Scroll::VERTICAL);
  scroll_->color(kSlotBackground);
  scroll_->end();
  message_ = new Fl_Box(10, 740, 400, 22);
  message_->labelcolor(kSlotHighlight);
  auto* accept = new MyButton(10, 768, 80, 22, "Accept");
  accept->tooltip("Accept the currently selected sources and close");
  auto* cancel = new MyButton(330, 768, 80, 22, "Cancel");
  cancel->tooltip("Cancel changes and close");
  actions_.Bind(accept, [this] { Accept(); });
  actions_.Bind(cancel, [this] { hide(); });
  end();
  // Four empty cells, as many as the 2 by 2 the inputs start with.
  cells_.assign(4, std::string());
  scale_widget_tree(this);
}

// FLTK buttons do not delete their images, so the window frees the ones it made.
SourceSelectWindow::~SourceSelectWindow() {
  for (Fl_RGB_Image* image : images_) delete image;
}

// Cells are stored row by row. An index past the stored cells gives a shared empty name instead of
// reading out of range.
const std::string& SourceSelectWindow::Cell(int column, int row) const {
  static const std::string none;
  const size_t i = static_cast<size_t>(row * columns_ + column);
  return i < cells_.size() ? cells_[i] : none;
}

void SourceSelectWindow::SetGrid(int columns, int rows) {
  if (columns < 1 || rows < 1) return;
  // The product is taken in long long so that large entries cannot overflow. A grid over 128 tiles
  // keeps the old grid and shows the reason.
  if (static_cast<long long>(columns) * rows > 128) {
    message_text_ = "A split screen has at most 128 tiles.";
    message_->label(message_text_.c_str());
    redraw();
    return;
  }
  // Names stay in their row and column where the new grid still has them.
  std::vector<std::string> cells(static_cast<size_t>(columns * rows));
  // Going from 3×2 to 2×3, for example, keeps the four cells of the first two columns and first
  // two rows. The third column's names are dropped and the new third row starts empty.
  for (int r = 0; r < std::min(rows, rows_); ++r)
    for (int c = 0; c < std::min(columns, columns_); ++c) cells[static_cast<size_t>(r * columns + c)] = Cell(c, r);
  cells_ = std::move(cells);
  columns_ = columns;
  rows_ = rows;
  // The cursor is pulled back inside a smaller grid.
  cursor_column_ = std::min(cursor_column_, columns_ - 1);
  cursor_row_ = std::min(cursor_row_, rows_ - 1);
  message_text_.clear();
  message_->label(nullptr);
  redraw();
}

void SourceSelectWindow::MoveCursor(int column, int row) {
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return;
  cursor_column_ = column;
  cursor_row_ = row;
  redraw();
}

// The picture's label fills the cursor cell, and the cursor moves right. After the last column it
// wraps to the next row, and after the last cell it goes back to the top left: in a 2×2 grid,
// (1,1) goes to (0,0).
void SourceSelectWindow::Choose(int i) {
  if (i < 0 || i >= static_cast<int>(pictures_.size())) return;
  cells_[static_cast<size_t>(cursor_row_ * columns_ + cursor_column_)] = pictures_[static_cast<size_t>(i)].label;
  if (++cursor_column_ >= columns_) {
    cursor_column_ = 0;
    if (++cursor_row_ >= rows_) cursor_row_ = 0;
  }
  redraw();
}

// On success the window only hides. The grid and names stay for the next Open.
void SourceSelectWindow::Accept() {
  std::string address, error;
  if (!split_address(columns_, rows_, cells_, &address, &error)) {
    message_text_ = error;
    message_->label(message_text_.c_str());
    redraw();
    return;
  }
  hide();
  if (done_) done_(address);
}

void SourceSelectWindow::Open(std::vector<Picture> pictures, AddressSink done) {
  done_ = std::move(done);
  // Entry 0 is always a black "[blank]" picture, and the caller's pictures follow it in their
  // given order.
  Picture blank;
  blank.label = "[blank]";
  blank.height = kBlankHeight;
  blank.rgb.assign(static_cast<size_t>(kPictureWidth * kBlankHeight * 3), 0);
  pictures_.clear();
  pictures_.push_back(std::move(blank));
  for (Picture& p : pictures) pictures_.push_back(std::move(p));
  BuildPictures();
  show();
}

// The old buttons are removed by clear() before their images are deleted, so no button is left
// holding a freed image. begin() makes the new buttons children of the scroll.
void SourceSelectWindow::BuildPictures() {
  scroll_->clear();
  for (Fl_RGB_Image* image : images_) delete image;
  images_.clear();
  scroll_->begin();
  int y = scroll_->y();
  for (size_t i = 0; i < pictures_.size(); ++i) {
    const Picture& p = pictures_[i];
    auto* b = new Fl_Button(scroll_->x(), y, kPictureWidth, p.height + 20);
    // Fl_RGB_Image does not copy the pixels, so they stay owned by pictures_ and must outlive the
    // image. A picture whose data is shorter than 300 × height × 3 bytes gets only its label.
    if (p.height > 0 && p.rgb.size() >= static_cast<size_t>(kPictureWidth * p.height * 3)) {
      images_.push_back(new Fl_RGB_Image(p.rgb.data(), kPictureWidth, p.height, 3));
      b->image(images_.back());
    }
    b->copy_label(p.label.c_str());
    b->align(FL_ALIGN_BOTTOM | FL_ALIGN_INSIDE | FL_ALIGN_IMAGE_OVER_TEXT);
    b->labelcolor(kSlotForeground);
    b->color(kSlotBackground);
    actions_.Bind(b, [this, i] { Choose(static_cast<int>(i)); });
    // Each button is the picture plus 20 pixels for the label, with a 4-pixel gap. The blank entry
    // is 188 high, and the next one starts 192 lower.
    y += p.height + 24;
  }
  scroll_->end();
  scroll_->redraw();
}

int SourceSelectWindow::handle(int event) {
  if (event == FL_PUSH) {
    const int left = (w() - kGridSize) / 2;
    const int x = Fl::event_x() - left, y = Fl::event_y() - kGridY;
    if (x >= 0 && y >= 0 && x < kGridSize && y < kGridSize) {
      // A press inside the grid square picks the cell by proportion. With 3 columns, x = 70 gives
      // 70*3/100 = 2, the third column.
      MoveCursor(x * columns_ / kGridSize, y * rows_ / kGridSize);
      return 1;
    }
  }
  return DragWindow::handle(event);
}

void SourceSelectWindow::draw() {
  DragWindow::draw();
  const int left = (w() - kGridSize) / 2;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      // Edges come from integer division, so the cells always cover the square exactly. Three
      // columns give edges at 0, 33, 66 and 100.
      const int x0 = left + c * kGridSize / columns_, x1 = left + (c + 1) * kGridSize / columns_;
      const int y0 = kGridY + r * kGridSize / rows_, y1 = kGridY + (r + 1) * kGridSize / rows_;
      const bool cursor = c == cursor_column_ && r == cursor_row_;
      // The cursor cell is filled in the foreground colour, a named cell in gray and an empty cell
      // in the background colour.
      fl_color(cursor ? kSlotForeground : !Cell(c, r).empty() ? kSlotGray : kSlotBackground);
      fl_rectf(x0, y0, x1 - x0, y1 - y0);
      fl_color(kSlotForeground);
      fl_rect(x0, y0, x1 - x0, y1 - y0);
    }
  }
}

AliasWindow::AliasWindow(std::function<void(const std::string&)> apply)
    : DragWindow(260, 300, 490, 70, "Aliases"), apply_(std::move(apply)) {
  color(kSlotBackground);
  alias = input<Fl_Input>(60, 8, 420, 22, "Alias:");
  alias->tooltip("Set the alias for the displayed camera.");
  // Enter in the field accepts even when the text is unchanged.
  alias->when(FL_WHEN_ENTER_KEY_ALWAYS);
  auto* accept = new MyButton(60, 38, 80, 22, "Accept");
  accept->tooltip("Accept the alias specified above.");
  auto* cancel = new MyButton(400, 38, 80, 22, "Cancel");
  cancel->tooltip("Close the dialog without accepting the edited alias.");
  actions_.Bind(alias, [this] { Accept(); });
  actions_.Bind(accept, [this] { Accept(); });
  actions_.Bind(cancel, [this] { hide(); });
  end();
  scale_widget_tree(this);
}

void AliasWindow::Open(const std::string& text) {
  alias->value(text.c_str());
  show();
}

// The window hides before the alias is applied. The text is passed as it stands, including an
// empty alias.
void AliasWindow::Accept() {
  hide();
  if (apply_) apply_(alias->value());
}
