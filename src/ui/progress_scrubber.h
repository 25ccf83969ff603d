// The strip at the bottom of a playing media picture: the play position as a bar; a press on the bar
// seeks to that fraction of the media, a press on the button at its left pauses or resumes.
#pragma once
#include <FL/Fl_Widget.H>

#include <functional>

class ProgressScrubber : public Fl_Widget {
 public:
  static constexpr int kHeight = 26, kButtonWidth = 26;
  ProgressScrubber(int x, int y, int w, int h);
  // The position as a fraction of the media (negative: unknown, as for a live stream).
  void SetPosition(double fraction, bool paused);
  double Position() const { return fraction_; }
  std::function<void(double fraction)> on_seek;
  std::function<void()> on_pause;
  int handle(int event) override;
  void draw() override;

 private:
  double fraction_ = 0;
  bool paused_ = false;
};
