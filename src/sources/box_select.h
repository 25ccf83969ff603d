// "Box Select": a rectangle of the screen chosen with the mouse on a still picture of the whole screen,
// as a desktop source address ("desktop://x,y,w,h" in interface units). The program's own windows are
// iconified first so that the picture shows what lies beneath them.
#pragma once
#include <FL/Fl_Double_Window.H>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Fl_Widget_Tracker;
class Fl_Window;

// Windows watched so that one deleted meanwhile is known to be gone (its watch then holds null).
using WindowWatches = std::vector<std::unique_ptr<Fl_Widget_Tracker>>;

// The still picture: the left button draws the box (press at one corner, drag or release at the
// other), the right button accepts it, Escape gives up. The box is drawn in the highlight colour.
class BoxSelectWindow : public Fl_Double_Window {
 public:
  // `rgb`: the screen picture, width x height x 3 bytes (red, green, blue), copied. `done` gets the
  // address, or "" when given up; the windows in `restore` are shown again first.
  BoxSelectWindow(int width, int height, const unsigned char* rgb, WindowWatches restore,
                  std::function<void(const std::string&)> done);
  ~BoxSelectWindow() override;

  int handle(int event) override;
  void draw() override;

  // The box in window pixels, normalised (left, top, width, height); width or height 0 when none.
  void Box(int& left, int& top, int& width, int& height) const;
  // The address of the box ("" for a box of no area, which is not accepted).
  std::string Address() const;
  void Accept();
  void Cancel();

 private:
  void Finish(const std::string& address);
  std::vector<unsigned char> picture_;
  WindowWatches restore_;
  std::function<void(const std::string&)> done_;
  bool drawing_ = false, has_box_ = false, finished_ = false;
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
};

// Iconifies the shown windows in `windows`, reads the whole screen after one second and opens the
// still picture over it. Returns at once; `done` is called when the box is accepted or given up.
void box_select(std::vector<Fl_Window*> windows, std::function<void(const std::string&)> done);
// The same, waiting for the answer: the address, or "" when given up or the screen could not be read.
std::string box_select_wait(std::vector<Fl_Window*> windows);
