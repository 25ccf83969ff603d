// "Window Select": the client window named by a typed title, or a list with previews to pick from.
#include <opencv2/imgproc.hpp>

#include "sources/window_select.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>

#include "sources/x11_grab.h"
#include "ui/palette.h"
#include "ui/interface_scale.h"

namespace {

constexpr int kTitleFontSize = 9;
constexpr int kTitleHeight = 14;
constexpr int kScrollbarWidth = 16;
constexpr int kMaxPreviewHeight = 200;
const char kWindowScheme[] = "window://";

std::string without_scheme(const std::string& text) {
  const size_t n = sizeof(kWindowScheme) - 1;
  return text.compare(0, n, kWindowScheme) == 0 ? text.substr(n) : text;
}

std::string window_address(unsigned long window) { return kWindowScheme + std::to_string(window); }

// One entry of the list: the preview (if the window could be read) and the title under it.
class EntryWidget : public Fl_Widget {
 public:
  EntryWidget(int x, int y, int w, int h, Fl_RGB_Image* preview, const std::string& label, int index)
      : Fl_Widget(x, y, w, h), preview_(preview), label_text_(label), index_(index) {}
  int Index() const { return index_; }

  // An entry is highlighted while the pointer is over it; handle() redraws it on enter and leave
  // so the colour follows the pointer.
  void draw() override {
    fl_color(Fl::belowmouse() == this ? kSlotDarkGray : kSlotBackground);
    fl_rectf(x(), y(), w(), h());
    int text_y = y();
    if (preview_) {
      preview_->draw(x() + ui_px(2), y() + ui_px(2));
      text_y += preview_->h() + ui_px(2);
    }
    fl_color(kSlotForeground);
    fl_font(FL_HELVETICA, ui_px(kTitleFontSize));
    // Drawn as plain text: "@" was already replaced, and no symbol is wanted.
    fl_draw(label_text_.c_str(), x() + 2, text_y, w() - 4, ui_px(kTitleHeight), FL_ALIGN_LEFT | FL_ALIGN_CLIP, nullptr, 0);
  }
  int handle(int event) override {
    switch (event) {
      case FL_ENTER:
      case FL_LEAVE:
        redraw();
        return 1;
      // Accepting the press makes this widget receive the release. The entry is chosen only if the
      // pointer is still inside at release, so dragging off does nothing.
      case FL_PUSH:
        return 1;
      case FL_RELEASE:
        if (Fl::event_inside(this)) do_callback();
        return 1;
      default:
        return Fl_Widget::handle(event);
    }
  }

 private:
  Fl_RGB_Image* preview_;
  std::string label_text_;
  int index_;
};

// `data` is the list window registered for each entry in the constructor.
void entry_cb(Fl_Widget* widget, void* data) {
  static_cast<WindowSelectWindow*>(data)->Choose(static_cast<EntryWidget*>(widget)->Index());
}

// A window's preview at `width` pixels wide (height in proportion, bounded), or null.
Fl_RGB_Image* make_preview(unsigned long window, int width) {
  cv::Mat rgb;
  if (width < 1 || !x11_grab_window_image(window, rgb) || rgb.empty()) return nullptr;
  // The height keeps the window's proportions. An 800x600 window at width 200 gives 150, clamped
  // to between 1 and the scaled maximum preview height.
  const int height = std::clamp(static_cast<int>(static_cast<double>(rgb.rows) * width / rgb.cols), 1, ui_px(kMaxPreviewHeight));
  cv::Mat small;
  cv::resize(rgb, small, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  // The image keeps a copy of its own: the picture here is gone when this returns.
  Fl_RGB_Image shown(small.data, small.cols, small.rows, 3, static_cast<int>(small.step));
  // copy() makes an image with its own pixels, owned by the caller; the list window deletes it in
  // its destructor.
  return static_cast<Fl_RGB_Image*>(shown.copy());
}

}  // namespace

std::vector<WindowSelectWindow::Entry> window_select_entries() {
  std::vector<WindowSelectWindow::Entry> entries;
  std::vector<std::string> listed;
  x11_iterate_windows2(x11_display(), listed);
  for (const std::string& line : listed) {
    // Listed lines have the form "number::title"; a line without "::" is skipped. The title is
    // kept as typed for matching and the tooltip, while the label has '@' replaced.
    const size_t separator = line.find("::");
    if (separator == std::string::npos) continue;
    WindowSelectWindow::Entry e;
    e.window = std::strtoul(line.substr(0, separator).c_str(), nullptr, 10);
    e.title = line.substr(separator + 2);
    e.label = e.title;
    std::replace(e.label.begin(), e.label.end(), '@', '_');
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string window_address_by_title(const std::string& text) {
  const std::string title = without_scheme(text);
  // A field that is empty after removing the scheme matches no window. Otherwise the first entry
  // whose title is exactly equal wins.
  if (title.empty()) return std::string();
  for (const WindowSelectWindow::Entry& e : window_select_entries())
    if (e.title == title) return window_address(e.window);
  return std::string();
}

WindowSelectWindow::WindowSelectWindow(int x, int y, std::vector<Entry> entries, AddressCallback done)
    : Fl_Double_Window(x, y, ui_px(kWidth), 10, "Window Select"), entries_(std::move(entries)), done_(std::move(done)) {
  border(0);
  color(kSlotBackground);
  // Closing the window, for example through the window manager, counts as no choice.
  callback([](Fl_Widget* w, void*) { static_cast<WindowSelectWindow*>(w)->Cancel(); });
  // Previews are as wide as the widest title, within the list's width.
  fl_font(FL_HELVETICA, ui_px(kTitleFontSize));
  int widest = 0;
  for (const Entry& e : entries_) widest = std::max(widest, static_cast<int>(fl_width(e.label.c_str())));
  const int inner = ui_px(kWidth) - ui_px(kScrollbarWidth) - ui_px(4);
  // The width is the widest label, at least 16 pixels, and no more than the list width minus the
  // scrollbar and a 4-pixel margin.
  const int preview_width = std::clamp(widest, 16, inner);

  scroll_ = new Fl_Scroll(0, 0, ui_px(kWidth), 10);
  scroll_->type(Fl_Scroll::VERTICAL);
  scroll_->color(kSlotBackground);
  int entry_y = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Fl_RGB_Image* preview = make_preview(entries_[i].window, preview_width);
    previews_.push_back(preview);
    // Each entry holds the preview plus a 2-pixel gap (when a preview exists), then the title row,
    // plus 4 pixels.
    const int entry_h = (preview ? preview->h() + ui_px(2) : 0) + ui_px(kTitleHeight) + ui_px(4);
    auto* widget = new EntryWidget(0, entry_y, ui_px(kWidth) - ui_px(kScrollbarWidth), entry_h, preview, entries_[i].label,
                                   static_cast<int>(i));
    widget->callback(entry_cb, this);
    // The tooltip keeps a pointer to the title rather than a copy, so it relies on entries_ living
    // as long as the window.
    widget->tooltip(entries_[i].title.c_str());
    entry_y += entry_h;
  }
  scroll_->end();
  end();
  // The list is as tall as its entries, up to the scaled maximum; beyond that the scroll area
  // scrolls.
  const int height = std::clamp(entry_y, 1, ui_px(kMaxHeight));
  size(ui_px(kWidth), height);
  scroll_->size(ui_px(kWidth), height);
  // Opened at the pointer, but wholly on the screen.
  position(std::clamp(x, 0, std::max(0, Fl::w() - ui_px(kWidth))), std::clamp(y, 0, std::max(0, Fl::h() - height)));
}

WindowSelectWindow::~WindowSelectWindow() {
  clear();  // the entries refer to the previews: delete them first
  for (Fl_RGB_Image* preview : previews_) delete preview;
}

void WindowSelectWindow::Finish(const std::string& address) {
  // Makes Finish act once, so a close arriving after a choice neither calls `done` again nor
  // deletes the window twice.
  if (finished_) return;
  finished_ = true;
  hide();
  if (done_) done_(address);
  // The deletion is deferred to the event loop, so Finish may run from inside this window's own
  // callbacks.
  Fl::delete_widget(this);
}

void WindowSelectWindow::Choose(int i) {
  if (i < 0 || i >= EntryCount()) return;
  Finish(window_address(entries_[i].window));
}

void WindowSelectWindow::Cancel() { Finish(std::string()); }

int WindowSelectWindow::handle(int event) {
  if (event == FL_KEYBOARD && Fl::event_key() == FL_Escape) {
    Cancel();
    return 1;
  }
  return Fl_Double_Window::handle(event);
}

WindowSelectWindow* window_select(const std::string& field_text, AddressCallback done) {
  const std::string address = window_address_by_title(field_text);
  // When a typed title matches a window, `done` is called at once and no window opens. When no
  // windows are listed, null is returned and `done` is never called.
  if (!address.empty()) {
    if (done) done(address);
    return nullptr;
  }
  std::vector<WindowSelectWindow::Entry> entries = window_select_entries();
  if (entries.empty()) return nullptr;
  int x = 0, y = 0;
  Fl::get_mouse(x, y);
  auto* list = new WindowSelectWindow(x, y, std::move(entries), std::move(done));
  list->show();
  return list;
}

std::string window_select_wait(const std::string& field_text) {
  std::string result;
  bool answered = false;
  WindowSelectWindow* list = window_select(field_text, [&](const std::string& address) {
    result = address;
    answered = true;
  });
  // A null list means the answer came at once or there was nothing to choose, and `result` is
  // already final. Once `answered` is set, the loop stops before touching the list, which may
  // already be deleted.
  while (list && !answered) {
    if (!list->shown()) {  // closed some other way: no choice
      list->Cancel();
      break;
    }
    Fl::wait(0.1);
  }
  return result;
}
