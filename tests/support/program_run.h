// Runs the real tavrik binary for system tests: its own working folder, chosen arguments and
// environment, standard output and error in files, and X helpers through xdotool.
#pragma once
#include <sys/types.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

std::string read_file(const std::string& path);
std::string shell_output(const std::string& command);
std::vector<std::string> split_lines(const std::string& text);
// The colour at x, y of an X window, read back from the X server, as "#RRGGBB" (empty on failure).
std::string window_pixel(unsigned long window, int x, int y);
// The colour once it is `want`, or the last one read when it is not within `timeout_ms`: for a change
// that shows after a cycle or two of the program.
std::string window_pixel_becomes(unsigned long window, int x, int y, const std::string& want, int timeout_ms);
// The whole picture of a window in one read: width, height and rgb bytes (empty on failure).
struct WindowPicture {
  int width = 0, height = 0;
  std::string rgb;
  // How many pixels of the rectangle lie within `tolerance` of the colour in every channel.
  int CountNear(int x0, int y0, int w, int h, int r, int g, int b, int tolerance = 40) const;
};
WindowPicture window_picture(unsigned long window);
// The colours of one row of a window, left to right, as "#RRGGBB".
std::vector<std::string> window_row(unsigned long window, int y, int width);
// The colours of every third row from y0 to y1 of a window, x0 to x1 of each, one after the other: a
// fingerprint of what that part of the window shows.
std::vector<std::string> window_area(unsigned long window, int x0, int x1, int y0, int y1);
// Pointer actions inside a window (coordinates relative to it): a click of `button` (4/5: the wheel).
void window_click(unsigned long window, int x, int y, int button = 1);
// The pointer moved to x, y of a window, without a click (panels show while the pointer is over them).
void window_pointer(unsigned long window, int x, int y);

// Waits `ms` milliseconds.
void pause_ms(int ms);
// Clicks the record button of the thumbnail in `row` (the panel's rows are 112 pixels high).
void press_record(unsigned long window, int row);
// The paths of the files in `dir` whose names start with `prefix`.
std::vector<std::string> files_starting(const std::string& dir, const std::string& prefix);

// Skips a test that needs the X server and other services when they are not running.
#define REQUIRE_DISPLAY() \
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test services (tests/harness/with_services.sh)"

class ProgramRun;
// Moves the pointer off the panels, presses Escape twice and expects the program to end with 0.
void exit_with_escape(ProgramRun& run, unsigned long window);

class ProgramRun {
 public:
  ProgramRun();
  ~ProgramRun();

  // Starts the program in the working folder; `env` entries override (an empty value unsets).
  void Start(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env = {});
  // Waits for the program to end; -1 when it did not within the time (it is then killed).
  int Wait(int timeout_ms);
  bool Exited() const;
  pid_t Pid() const { return pid_; }

  // The X window titled exactly `title` of this process, or 0 after `timeout_ms`.
  unsigned long FindWindow(const std::string& title, int timeout_ms);
  void Key(unsigned long window, const std::string& key);
  // Waits until `file` in the working folder contains `text`.
  bool WaitForText(const std::string& file, const std::string& text, int timeout_ms);
  // Buttons found through the widget dump (start the program with TAVRIK_WIDGET_DUMP set to
  // Dir() + "/widgets.txt"): the label and place of the last line of a button path, and a click on
  // its centre. False / empty when the path is not in the dump.
  bool ButtonPlace(const std::string& path, std::string* label, int* x, int* y, int* w, int* h) const;
  std::string ButtonLabel(const std::string& path) const;
  bool ClickButton(const std::string& path, int button = 1);

  const std::string& Dir() const { return dir_; }
  std::string Out() const { return read_file(dir_ + "/stdout.txt"); }
  std::string Err() const { return read_file(dir_ + "/stderr.txt"); }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};
