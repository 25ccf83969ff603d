// "Window Select": finds the address ("window://<identifier>") of a client window, by its exact title
// or from a list of the client windows with a preview of each. The New Source window puts the result
// into its address field.
#pragma once
#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>
#include <vector>

class Fl_Scroll;
class Fl_RGB_Image;

using AddressCallback = std::function<void(const std::string& address)>;

// "window://<identifier>" of the client window whose title is exactly `text` (which may begin with
// "window://"); empty when no window has that title or `text` is empty.
std::string window_address_by_title(const std::string& text);

// The borderless list of client windows (200 wide, at most 800 high, scrolling): a preview of each
// window above its title. Choosing an entry hands "window://<identifier>" to the callback and closes
// the list; Escape closes it without a choice (the callback gets "").
class WindowSelectWindow : public Fl_Double_Window {
 public:
  struct Entry {
    unsigned long window = 0;
    std::string title;  // as listed ("N/A" without a title)
    std::string label;  // as shown: every "@" becomes "_" (the toolkit would read it as a symbol)
  };

  WindowSelectWindow(int x, int y, std::vector<Entry> entries, AddressCallback done);
  ~WindowSelectWindow() override;

  int EntryCount() const { return static_cast<int>(entries_.size()); }
  const Entry& EntryAt(int i) const { return entries_[i]; }
  // What a click on entry i does.
  void Choose(int i);
  void Cancel();
  int handle(int event) override;

  static constexpr int kWidth = 200;
  static constexpr int kMaxHeight = 800;

 private:
  void Finish(const std::string& address);
  std::vector<Entry> entries_;
  std::vector<Fl_RGB_Image*> previews_;
  Fl_Scroll* scroll_ = nullptr;
  AddressCallback done_;
  bool finished_ = false;
};

// The entries of the list: the client windows of the display with their titles.
std::vector<WindowSelectWindow::Entry> window_select_entries();

// With `field_text` naming a window by its exact title, calls `done` with its address at once and
// returns null. Otherwise opens the list at the pointer and returns it (the list deletes itself once
// closed); null, without calling `done`, when there is no client window to list.
WindowSelectWindow* window_select(const std::string& field_text, AddressCallback done);
// The same, waiting for the choice: the address, or "" when nothing was chosen.
std::string window_select_wait(const std::string& field_text);
