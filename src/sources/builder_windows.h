// The small windows that compose addresses awkward to type (a camera with a pixel format, a chat, a web
// page with style text, a split layout, a clock or timer, an alert, an audio input) and the window that
// renames the displayed source. Each hands its result to a callback; none keeps any other state.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "ui/drag_window.h"
#include "ui/widget_actions.h"

class Fl_Box;
class Fl_Check_Button;
class Fl_Input;
class Fl_Int_Input;
class Fl_Multiline_Input;
class Fl_Round_Button;
class Fl_Scroll;
class Fl_RGB_Image;

using AddressSink = std::function<void(const std::string& address)>;

// A picked camera: "/dev/video" + number with its card name and pixel formats.
struct CameraChoice {
  std::string device, card;
  std::vector<uint32_t> codes;
  std::vector<std::string> descriptions;
};
// The cameras /dev/video0 to /dev/video127 that report a card name, at most 128.
std::vector<CameraChoice> probe_camera_choices();

// "Select Camera": a heading per camera and a button per pixel format; built anew each time.
class SelectCameraWindow : public DragWindow {
 public:
  SelectCameraWindow(const std::vector<CameraChoice>& cameras, AddressSink done);
  // What choosing format `format` of camera `camera` does.
  void Choose(int camera, int format);
  int ButtonCount() const { return static_cast<int>(addresses_.size()); }
  const std::string& AddressOf(int button) const { return addresses_[static_cast<size_t>(button)]; }

 private:
  std::vector<std::string> addresses_;
  std::vector<std::vector<int>> index_;  // camera, format -> button
  AddressSink done_;
  WidgetActions actions_;
};

// A form of one-line inputs with a message line and "Accept"/"Cancel".
class FormWindow : public DragWindow {
 public:
  FormWindow(int w, int h, const char* title);
  Fl_Box* Message() const { return message_; }
  void Say(const std::string& text);
  virtual void Accept() = 0;

 protected:
  void AddButtons(int y);
  Fl_Box* message_ = nullptr;
  std::string message_text_;
  WidgetActions actions_;
};

class SpecifyIRCWindow : public FormWindow {
 public:
  SpecifyIRCWindow();
  void Open(AddressSink done);
  void Accept() override;
  Fl_Input *server, *port, *user, *password, *channel;

 private:
  AddressSink done_;
};

class SpecifyURLWindow : public FormWindow {
 public:
  SpecifyURLWindow();
  void Open(AddressSink done);
  void Accept() override;
  Fl_Input* url;
  Fl_Multiline_Input* css;

 private:
  AddressSink done_;
};

class TimerSetupWindow : public FormWindow {
 public:
  TimerSetupWindow();
  void Open(AddressSink done);
  void Accept() override;
  Fl_Round_Button *clock, *timer;
  Fl_Check_Button* military;
  Fl_Round_Button* formats[3];
  Fl_Input *start, *stop;

 private:
  AddressSink done_;
};

class AlertSetupWindow : public FormWindow {
 public:
  // `choose_file(title, pattern)` asks for a file ("" when cancelled).
  explicit AlertSetupWindow(std::function<std::string(const char*, const char*)> choose_file);
  void Open(AddressSink done);
  void Accept() override;
  Fl_Input *text_file, *audio_file, *duration;
  Fl_Round_Button *when_changed, *on_creation;
  Fl_Round_Button *all, *last_line, *first_line;
  Fl_Check_Button* opaque;

 private:
  std::function<std::string(const char*, const char*)> choose_file_;
  AddressSink done_;
};

// The list of sound inputs for "Audio": choosing one puts "audio://" and its name into the field.
class AudioInputWindow : public DragWindow {
 public:
  AudioInputWindow(const std::vector<std::string>& names, AddressSink done);
  void Choose(int i);
  int Count() const { return static_cast<int>(names_.size()); }

 private:
  std::vector<std::string> names_;
  AddressSink done_;
  WidgetActions actions_;
};

// "Source Select": columns, rows and a name per tile, kept from one opening to the next.
class SourceSelectWindow : public DragWindow {
 public:
  struct Picture {
    std::string label;  // the source's alias ("[blank]" for the empty picture)
    std::vector<unsigned char> rgb;  // 300 wide
    int height = 0;
  };
  SourceSelectWindow();
  ~SourceSelectWindow() override;
  // Opens with the pictures of the sources now (the caller ran their capture step).
  void Open(std::vector<Picture> pictures, AddressSink done);
  void SetGrid(int columns, int rows);
  void MoveCursor(int column, int row);
  // Choosing picture `i`: its label into the cursor cell, the cursor to the next cell.
  void Choose(int i);
  void Accept();
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int CursorColumn() const { return cursor_column_; }
  int CursorRow() const { return cursor_row_; }
  const std::string& Cell(int column, int row) const;
  int handle(int event) override;
  void draw() override;

 private:
  void BuildPictures();
  int columns_ = 2, rows_ = 2, cursor_column_ = 0, cursor_row_ = 0;
  std::vector<std::string> cells_;  // row by row, at most 128
  std::vector<Picture> pictures_;
  std::vector<Fl_RGB_Image*> images_;
  Fl_Int_Input *columns_input_, *rows_input_;
  Fl_Scroll* scroll_;
  Fl_Box* message_;
  std::string message_text_;
  AddressSink done_;
  WidgetActions actions_;
};

// "Aliases": renames the displayed source.
class AliasWindow : public DragWindow {
 public:
  explicit AliasWindow(std::function<void(const std::string& alias)> apply);
  void Open(const std::string& alias);
  void Accept();
  Fl_Input* alias;

 private:
  std::function<void(const std::string&)> apply_;
  WidgetActions actions_;
};
