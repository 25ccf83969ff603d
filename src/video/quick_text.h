// The quick text of a "Text" region command: a multi-line input laid over the picture whose value is
// drawn into the source's frame (so it is recorded) instead of on the screen.
#pragma once
#include <opencv2/core/mat.hpp>

#include <FL/Fl_Multiline_Input.H>

#include <functional>

#include "video/quick_text_draw.h"

class QuickText : public Fl_Multiline_Input {
 public:
  // Edits `settings` (owned by the caller; null edits nothing). The widget's position over the
  // picture is the text's position in the frame.
  QuickText(int x, int y, int w, int h, QuickTextSettings* settings = nullptr);

  void set_settings(QuickTextSettings* settings);
  QuickTextSettings* settings() const { return settings_; }
  // Takes the settings' text and look into the input after they were changed elsewhere.
  void reflect();
  // Called after each edit of the value, once the settings hold the new text.
  void on_change(std::function<void()> callback) { on_change_ = std::move(callback); }

  // The character the drawn cursor stands before while the input has the focus; -1 without focus.
  int cursor_index() const;

  // Draws the settings' text onto the host's frame at (x() - origin_x, y() - origin_y + size), with
  // the cursor while the input has the focus. `frame` is the picture cr draws on ("[reset]" fills it).
  TextDrawResult Draw(cv::Mat& frame, cairo_t* cr, int origin_x, int origin_y);
  // The same with the source's expansion context and text environment.
  TextDrawResult Draw(cairo_t* cr, int origin_x, int origin_y, const ExpandContext& context,
                      TextEnvironment& environment);

  int handle(int event) override;

 protected:
  // Nothing of the input itself is shown: the text appears in the picture.
  void draw() override {}

 private:
  void take_value();

  QuickTextSettings* settings_ = nullptr;
  std::function<void()> on_change_;
};
